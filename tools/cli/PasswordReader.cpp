// SPDX-License-Identifier: GPL-3.0-or-later
#include "PasswordReader.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace zorvane::cli {

namespace {

/// Turns terminal echo off for its lifetime.
class EchoOff
{
public:
    EchoOff()
    {
        // Echo is changed only when the terminal's settings can be read, and m_active records
        // whether tcsetattr succeeded, so the destructor restores only a change it made.
        if (::tcgetattr(STDIN_FILENO, &m_saved) == 0) {
            termios quiet = m_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH also discards input typed before the prompt, so those keystrokes never
            // become part of the password.
            m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
    }
    ~EchoOff()
    {
        if (m_active) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

std::optional<std::string> readLine()
{
    std::string line;
    int c = 0;
    // A bare line break gives an empty password, while end of input with nothing read gives
    // nullopt; a last line without a line break is still returned.
    bool any = false;
    while ((c = std::fgetc(stdin)) != EOF) {
        any = true;
        if (c == '\n') {
            break;
        }
        line += static_cast<char>(c);
    }
    if (!any) {
        return std::nullopt;
    }
    // Removes one trailing carriage return, so a password piped with CRLF line ends arrives
    // without it.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace

std::optional<QString> ReadPassword()
{
    std::optional<std::string> line;
    if (::isatty(STDIN_FILENO) != 0) {
        std::fputs("Password: ", stderr);
        std::fflush(stderr);
        const EchoOff quiet;
        line = readLine();
        // The user's Enter was not echoed, so this line break ends the prompt line; echo itself
        // comes back when quiet leaves scope just after.
        std::fputs("\n", stderr);
    } else {
        line = readLine();
    }
    if (!line) {
        return std::nullopt;
    }
    return QString::fromStdString(*line);
}

} // namespace zorvane::cli
