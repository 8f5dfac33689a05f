// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many result pages a powerful search requests at a time: the key
// "search/pagesInFlight" of the client's settings file (ClientSettings), from 1 (one page
// after the other) to TZYHExtractPageThread::kMostPagesInFlight. A missing key or one that
// is not a whole number gives TZYHExtractPageThread::kDefaultPagesInFlight; a number out of
// range gives the nearest allowed.

inline constexpr const char* kPagesInFlightKey = "search/pagesInFlight";

/// Read from the settings file on every call.
int PagesInFlightSetting();
