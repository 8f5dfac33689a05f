// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace zorvane::bench {

/// A service search reply of `resources` results after its head element, each with a
/// Chinese name, an ed2k link and a size, as the search service sends them.
QString serviceReply(int resources);

/// CPU time of the calling thread in milliseconds: steadier than wall time on a shared
/// machine.
double threadCpuMs();

} // namespace zorvane::bench
