// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: errors escaping event handlers end in a message box, and
// Terminate() ends the program's loops and refuses the workers' late messages.

#include <atomic>
#include <stdexcept>
#include <thread>

#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "core/platform/Automation.h"
#include "core/platform/Messages.h"
#include "gui/platform/Application.h"
#include "support/gui/MessageRecorder.h"

using zorvane::platform::Application;
using zorvane::testing::MessageRecorder;

namespace {

// Checks that an exception escaping an event handler is expected to end as one recorded message
// box instead of leaving the handler. The cases are a direct sendEvent, a posted event, a button's
// clicked slot and a worker's SendMessage handler, and in each the sender still gets an answer.
// Thrower and throwKind raise each error kind from a user event, and execGuarded runs the loop
// behind a one-minute exit guard. The last two slots depend on running in order after the rest:
// the first calls Terminate() from inside exec() and then checks that messages are refused, and
// the second checks that exec() returns 0 at once after that.
enum class Thrown
{
    RuntimeError,
    AutomationError,
    NonStandard,
};

// Raises the error named by kind with text as its message; NonStandard throws an int, so the
// handler sees something not derived from std::exception. The final throw is reached only for a
// value outside the three cases, which keeps the function noreturn.
[[noreturn]] void throwKind(Thrown kind, const QString& text)
{
    switch (kind) {
    case Thrown::RuntimeError:
        throw std::runtime_error(text.toStdString());
    case Thrown::AutomationError:
        throw zorvane::platform::AutomationError(text.toStdString());
    case Thrown::NonStandard:
        throw 42;
    }
    throw 0;
}

/// Throws from its event handler when it receives a user event.
class Thrower : public QObject
{
public:
    Thrower(Thrown kind, QString text) : m_kind(kind), m_text(std::move(text)) {}
    // Counts user events that reached the handler, so a test can wait for a posted event to be
    // processed even though its handler throws.
    int delivered = 0;

protected:
    bool event(QEvent* e) override
    {
        // Only QEvent::User throws; every other event goes to QObject::event unchanged.
        if (e->type() == QEvent::User) {
            ++delivered;
            throwKind(m_kind, m_text);
        }
        return QObject::event(e);
    }

private:
    Thrown m_kind;
    QString m_text;
};

/// Application::exec(), ended with 1 by a guard should nothing else end it.
int execGuarded()
{
    // qApp is the context of the lambda, so exit(1) runs on the main thread; a result of 1 from
    // exec() therefore means nothing else ended the loop within 60000 ms.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(1); });
    guard.start(60000);
    return Application::exec();
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapingErrorIsShown_data()
    {
        // Each row gives the error kind, the text it carries and the box text expected; an error
        // that is not a std::exception has no text of its own, so that row expects the fixed
        // "Unknown error".
        QTest::addColumn<Thrown>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("runtime error") << Thrown::RuntimeError << "剪贴板忙"
                                       << "剪贴板忙";
        QTest::newRow("automation error")
            << Thrown::AutomationError << "Class not registered (ThunderAgent.Agent.1)"
            << "Class not registered (ThunderAgent.Agent.1)";
        QTest::newRow("not a standard error") << Thrown::NonStandard << ""
                                              << "Unknown error";
    }

    void escapingErrorIsShown()
    {
        QFETCH(Thrown, kind);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // boxes is declared before both throwers, so it is in place for both deliveries below.
        const MessageRecorder boxes;

        Thrower sent(kind, text);
        QEvent direct(QEvent::User);
        // sendEvent delivers at once; reaching this check at all shows the exception did not leave
        // sendEvent, and the false result shows the event counted as not handled.
        QVERIFY(!QCoreApplication::sendEvent(&sent, &direct));

        Thrower posted(kind, text);
        QCoreApplication::postEvent(&posted, new QEvent(QEvent::User));
        // A posted event is handled only when the event loop runs, so QTRY_COMPARE spins the loop
        // until the counter reaches 1.
        QTRY_COMPARE(posted.delivered, 1);

        // Two identical texts: one box for the sent event and one for the posted one, with the
        // title checked on the first.
        QCOMPARE(boxes.texts(), (QStringList{shown, shown}));
        QCOMPARE(boxes.seen().front().title, QStringLiteral("提示"));
    }

    void clickHandlerErrorLeavesWindowWorking()
    {
        const MessageRecorder boxes;
        QPushButton button(QStringLiteral("迅雷下载"));
        int clicks = 0;
        // The slot throws only on the first click; the second click reaching the slot shows the
        // button still works after the error, and only one box is recorded.
        connect(&button, &QPushButton::clicked, &button, [&clicks] {
            if (++clicks == 1) {
                throw zorvane::platform::AutomationError(
                    "Class not registered (ThunderAgent.Agent.1)");
            }
        });
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 2);
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("Class not registered (ThunderAgent.Agent.1)")});
    }

    void workerMessageHandlerErrorIsShownAndSenderReleased()
    {
        const MessageRecorder boxes;
        zorvane::platform::MessageWindow window;
        window.setHandler(1028, [](zorvane::platform::WParam, zorvane::platform::LParam) {
            throw std::runtime_error("handler failed");
        });
        std::atomic<bool> released{false};
        auto result = zorvane::platform::SendResult::NotDelivered;
        // The main thread must keep processing events for message 1028 to be handled, so it polls
        // the flag with QTRY_VERIFY_WITH_TIMEOUT and joins only once the worker has returned.
        std::thread worker([&] {
            result = zorvane::platform::SendMessage(window.handle(), 1028, 1, 0);
            released = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(released.load(), 30000);
        worker.join();
        // Delivered even though the handler threw: the sender is released with a result.
        QCOMPARE(result, zorvane::platform::SendResult::Delivered);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("handler failed")});
    }

    // The remaining cases end the application's loop; they run last.
    void terminateEndsRunningLoopAndShutsMessagesOff()
    {
        // Holds only if no earlier slot terminated the application, which is why these cases come
        // last.
        QVERIFY(!Application::Terminated());
        zorvane::platform::MessageWindow window;
        window.setHandler(1026, [](zorvane::platform::WParam, zorvane::platform::LParam) {});

        // Queued with a zero-delay timer so Terminate runs from inside the loop that execGuarded
        // starts below.
        QTimer::singleShot(0, qApp, [] { Application::Terminate(); });

        // 0 rather than the guard's 1 shows that Terminate ended the running loop.
        QCOMPARE(execGuarded(), 0);
        QVERIFY(Application::Terminated());
        QVERIFY(zorvane::platform::isShuttingDown());
        // After shutdown, a message to a live window that has a handler for it is refused rather
        // than delivered.
        QCOMPARE(zorvane::platform::SendMessage(window.handle(), 1026, 0, 1),
                 zorvane::platform::SendResult::NotDelivered);
    }

    void execAfterTerminateReturnsAtOnce()
    {
        // Relies on the previous slot having terminated the application; exec() then returns 0
        // without waiting for the guard.
        QVERIFY(Application::Terminated());
        QCOMPARE(execGuarded(), 0);
    }
};

int main(int argc, char** argv)
{
    // The Application must exist before qExec runs the slots, since they use qApp and its handling
    // of escaping errors.
    Application app(argc, argv);
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
