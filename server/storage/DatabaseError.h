// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Error raised by the database wrappers of every engine: the engine's message.

#include <stdexcept>
#include <string>

namespace zorvane::server {

class DatabaseError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace zorvane::server
