// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the client's program course with a scripted user, for the program tests:
//   abandon                 closes the login window without logging in
//   close-while-searching   logs in, starts a search and closes the main window while
//                           the search's worker still runs and its request has reached
//                           the service (the file named by ZORVANE_TEST_SEARCH_MARK exists)
// It reports what happened on standard output.

#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "core/platform/Thread.h"
#include "gui/app/MainForm.h"
#include "gui/app/Program.h"
#include "gui/login/LoginForm.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"

namespace {

void report(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

/// Notes when the main window is first shown.
class ShowWatcher final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<TMainForm*>(watched) && !m_seen) {
            m_seen = true;
            report("main window shown");
        }
        return false;
    }

private:
    bool m_seen = false;
};

template <typename T> T* visibleWindow()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

/// Whether the test's service has seen the search request.
bool searchArrived()
{
    const QByteArray mark = qgetenv("ZORVANE_TEST_SEARCH_MARK");
    return mark.isEmpty() || QFile::exists(QString::fromLocal8Bit(mark));
}

} // namespace

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    const bool abandon = argc > 1 && std::strcmp(argv[1], "abandon") == 0;
    app.installEventFilter(new ShowWatcher(&app));

    bool loggingIn = false;
    bool searched = false;
    bool closing = false;
    QTimer script;
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (auto* login = visibleWindow<TLoginForm>()) {
            if (abandon) {
                login->close();
            } else if (!loggingIn) {
                loggingIn = true;
                login->Login_UserName_Edit->setText(QStringLiteral("user"));
                login->Login_Password_Edit->setText(QStringLiteral("secret"));
                login->Login_Button->click();
            }
            return;
        }
        auto* form = visibleWindow<TMainForm>();
        if (!form || closing) {
            return;
        }
        if (!searched) {
            searched = true;
            form->Search_Edit->setText(QStringLiteral("abc"));
            form->Search_Button->click();
        } else if (zorvane::platform::Thread::activeCount() > 0 && searchArrived()) {
            closing = true;
            std::printf("workers running: %d\n", zorvane::platform::Thread::activeCount());
            report("closing");
            form->close();
        }
    });
    script.start(50);

    const int exitCode = RunProgram();
    report("returned");
    return exitCode;
}
