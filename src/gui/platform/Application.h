// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application object of the desktop client.
//
// Creating it initialises libcurl, applies the skin and registers the Thunder agent, which
// is created only when an ed2k handler is installed (looked up at creation, not here). Errors
// escaping an event handler end in notify(), which shows their text in a message box instead of
// letting them tear the program down. When the application shuts down, platform::beginShutdown()
// refuses further sends of the workers.

#include <QApplication>

namespace zorvane::platform {

class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int& argc, char** argv);
    ~Application() override;

    /// Delivers the event; an error escaping the receiver's handler is shown in a
    /// SkinMessage box and the event counts as not handled.
    bool notify(QObject* receiver, QEvent* event) override;

    /// Asks the application to end: quits the running event loops and makes a later
    /// exec() return at once.
    static void Terminate();
    /// True once Terminate() was called.
    static bool Terminated();

    /// Runs the event loop; returns 0 at once when Terminated().
    static int exec();
};

} // namespace zorvane::platform
