// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user agent the workers must present to the resource site and the login service,
// written out independently of the product's own constant.

#include <string>

namespace zorvane::testkit {

inline const std::string kExpectedBrowserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; WOW64; Trident/4.0; SLCC2; .NET CLR "
    "2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C; .NET4.0E)";

} // namespace zorvane::testkit
