// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/platform/Application.h"

#include <atomic>
#include <exception>

#include "core/platform/Curl.h"
#include "core/platform/Messages.h"
#include "core/platform/ThunderAgent.h"
#include "gui/platform/Skin.h"
#include "gui/platform/SkinMessage.h"

namespace zorvane::platform {

namespace {

// Atomic, so Terminated() can be read from any thread; only Terminate() sets it, and nothing
// clears it.
std::atomic<bool> g_terminated{false};

void showError(const QString& text)
{
    SkinMessage::ShowMessage(nullptr, text);
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    // libcurl is set up before the skin and the Thunder agent, ahead of any window or worker.
    curlGlobalInit();
    applySkin(*this);
    RegisterThunderAgentOnDemand();
    // Runs when the loop is about to quit and again in the destructor, so it may run twice on a
    // normal exit.
    connect(this, &QCoreApplication::aboutToQuit, this, [] { beginShutdown(); });
}

Application::~Application()
{
    beginShutdown();
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        // An exception thrown in the receiver's handler stops here; the message box it opens runs
        // its own event loop inside this call.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    } catch (...) {
        showError(QStringLiteral("Unknown error"));
    }
    // Reached only after an exception; the event is then reported as not handled.
    return false;
}

void Application::Terminate()
{
    // Set before exit(), so a later exec() or any check of Terminated() sees it.
    g_terminated = true;
    // exit() leaves every running event loop of the GUI thread, modal ones included;
    // with no loop running yet, exec() sees the flag.
    QCoreApplication::exit(0);
}

bool Application::Terminated()
{
    return g_terminated;
}

int Application::exec()
{
    // For example, when the login window was closed before the main loop started, this returns 0
    // without entering the loop.
    if (Terminated()) {
        return 0;
    }
    return QApplication::exec();
}

} // namespace zorvane::platform
