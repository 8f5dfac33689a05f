// SPDX-License-Identifier: GPL-3.0-or-later
// The remembered passwords in a real desktop secret store: a Secret Service
// (gnome-keyring-daemon, unlocked for the run) on a D-Bus session of the test's own, made
// by tests/support/secret-service.sh. What is stored comes back, is kept per login name,
// can be replaced and forgotten, sits in the store under the service "Zorvane" where the
// desktop's own tools find it, and never in the client's files.

#include <memory>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "core/common/LogFile.h"
#include "core/login/PasswordStore.h"
#include "core/login/RememberedLogin.h"

using zorvane::login::PasswordStore;
using zorvane::login::RememberedLogin;
using zorvane::login::StoreOutcome;

namespace {

/// How one read ended.
struct ReadAnswer
{
    StoreOutcome outcome = StoreOutcome::Failed;
    QString password;
    QString reason;
};

/// Waits for `spy`'s first signal (the jobs answer through the event loop), bounded.
bool answered(QSignalSpy& spy)
{
    return !spy.isEmpty() || spy.wait(60000);
}

/// The files below `folder` whose bytes hold `needle`.
QStringList filesHolding(const QString& folder, const QByteArray& needle)
{
    QStringList holding;
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle)) {
            holding << file.fileName();
        }
    }
    return holding;
}

/// A Qt event loop for the store's jobs; the client's folders come from secret-service.sh.
class SecretStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QCoreApplication::instance() == nullptr) {
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        }
        ASSERT_FALSE(clientFolder().isEmpty())
            << "run under dbus-run-session -- tests/support/secret-service.sh (ctest does)";
    }
    void TearDown() override
    {
        // The finished jobs delete themselves later: let them, before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QString clientFolder() { return qEnvironmentVariable("ZORVANE_CLIENT_FOLDER"); }

    /// A password no earlier run used, so that finding it anywhere means this run put it
    /// there.
    static QString freshPassword(const QString& stem)
    {
        return stem + QString::number(QRandomGenerator::global()->generate64(), 36);
    }

    static StoreOutcome write(const QString& name, const QString& password)
    {
        PasswordStore store;
        QSignalSpy written(&store, &PasswordStore::writeFinished);
        store.write(name, password);
        EXPECT_TRUE(answered(written));
        if (written.isEmpty()) {
            return StoreOutcome::Failed;
        }
        EXPECT_EQ(written.front().at(0).toString(), name);
        EXPECT_EQ(written.front().at(2).toString(), QString()); // no reason: it worked
        return written.front().at(1).value<StoreOutcome>();
    }

    /// Read through a store of its own: nothing is kept between two stores but the
    /// secret service.
    static ReadAnswer read(const QString& name)
    {
        PasswordStore store;
        QSignalSpy read(&store, &PasswordStore::readFinished);
        store.read(name);
        EXPECT_TRUE(answered(read));
        if (read.isEmpty()) {
            return {};
        }
        EXPECT_EQ(read.front().at(0).toString(), name);
        return {read.front().at(1).value<StoreOutcome>(), read.front().at(2).toString(),
                read.front().at(3).toString()};
    }

    static StoreOutcome remove(const QString& name)
    {
        PasswordStore store;
        QSignalSpy removed(&store, &PasswordStore::removeFinished);
        store.remove(name);
        EXPECT_TRUE(answered(removed));
        return removed.isEmpty() ? StoreOutcome::Failed
                                 : removed.front().at(1).value<StoreOutcome>();
    }

private:
    int m_argc = 1;
    char m_name[20] = "secret-store-test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

TEST_F(SecretStore, AnswersTheProbe)
{
    PasswordStore store;
    QSignalSpy probed(&store, &PasswordStore::probed);
    store.probe();
    ASSERT_TRUE(answered(probed));
    EXPECT_TRUE(probed.front().at(0).toBool()) << probed.front().at(1).toString().toStdString();
    EXPECT_EQ(probed.front().at(1).toString(), QString());
}

TEST_F(SecretStore, StoredPasswordComesBackAsItWas)
{
    // Texts a password may be: Chinese, blanks at the ends, the characters of settings
    // files and URLs, a long one.
    const QString passwords[] = {
        freshPassword(QStringLiteral("S3cr3t-")),
        freshPassword(QStringLiteral("论坛密码 口令")),
        QStringLiteral("  ") + freshPassword(QStringLiteral("blank ends ")) + QStringLiteral(" "),
        freshPassword(QStringLiteral("=;[x]\"'&%+\\/#")),
        freshPassword(QString(300, QLatin1Char('p'))),
    };
    const QString name = QStringLiteral("论坛用户甲");
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        ASSERT_EQ(write(name, password), StoreOutcome::Done);
        const ReadAnswer answer = read(name);
        EXPECT_EQ(answer.outcome, StoreOutcome::Done) << answer.reason.toStdString();
        EXPECT_EQ(answer.password, password);
    }
    EXPECT_EQ(remove(name), StoreOutcome::Done);
}

TEST_F(SecretStore, RemovedPasswordIsForgotten)
{
    const QString name = QStringLiteral("alice");
    ASSERT_EQ(write(name, freshPassword(QStringLiteral("pw-"))), StoreOutcome::Done);
    EXPECT_EQ(remove(name), StoreOutcome::Done);

    const ReadAnswer answer = read(name);
    EXPECT_EQ(answer.outcome, StoreOutcome::NotFound) << answer.reason.toStdString();
    EXPECT_EQ(answer.password, QString());
    // Forgetting it again is no failure.
    EXPECT_NE(remove(name), StoreOutcome::Failed);
    // A name never stored is not found, and is no failure either.
    EXPECT_EQ(read(QStringLiteral("never-stored")).outcome, StoreOutcome::NotFound);
}

TEST_F(SecretStore, EachUserHasHisOwnPassword)
{
    const QString alice = QStringLiteral("alice"), bob = QStringLiteral("bob"),
                  aliceCased = QStringLiteral("Alice");
    const QString alicePassword = freshPassword(QStringLiteral("alice-"));
    const QString bobPassword = freshPassword(QStringLiteral("bob-"));
    ASSERT_EQ(write(alice, alicePassword), StoreOutcome::Done);
    ASSERT_EQ(write(bob, bobPassword), StoreOutcome::Done);
    EXPECT_EQ(read(alice).password, alicePassword);
    EXPECT_EQ(read(bob).password, bobPassword);
    EXPECT_EQ(read(aliceCased).outcome, StoreOutcome::NotFound); // names are not folded

    // A new password replaces the old one of that user only.
    const QString newAlicePassword = freshPassword(QStringLiteral("alice-new-"));
    ASSERT_EQ(write(alice, newAlicePassword), StoreOutcome::Done);
    EXPECT_EQ(read(alice).password, newAlicePassword);
    EXPECT_EQ(read(bob).password, bobPassword);

    // Forgetting one forgets only that one.
    EXPECT_EQ(remove(alice), StoreOutcome::Done);
    EXPECT_EQ(read(alice).outcome, StoreOutcome::NotFound);
    EXPECT_EQ(read(bob).password, bobPassword);
    EXPECT_EQ(remove(bob), StoreOutcome::Done);
}

// The password sits in the desktop's secret service under the service "Zorvane" and the
// login name, where its own tools find it (secret-tool reads it as Seahorse would).
TEST_F(SecretStore, DesktopToolsFindItUnderZorvane)
{
    const QString password = freshPassword(QStringLiteral("seen-by-the-desktop-"));
    ASSERT_EQ(write(QStringLiteral("carol"), password), StoreOutcome::Done);

    QProcess lookup;
    lookup.start(QStringLiteral("secret-tool"),
                 {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Zorvane"),
                  QStringLiteral("user"), QStringLiteral("carol")});
    ASSERT_TRUE(lookup.waitForStarted(10000)) << "secret-tool (libsecret-tools) is missing";
    ASSERT_TRUE(lookup.waitForFinished(30000));
    EXPECT_EQ(lookup.exitCode(), 0) << lookup.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(lookup.readAllStandardOutput()), password);
    EXPECT_EQ(remove(QStringLiteral("carol")), StoreOutcome::Done);
}

TEST_F(SecretStore, NothingOfThePasswordInTheClientsFiles)
{
    const QString password = freshPassword(QStringLiteral("never-in-a-file-口令-"));
    // What a successful login with 记住密码 leaves: the name and the choice in the
    // settings file, the password in the store.
    ASSERT_TRUE((RememberedLogin{QStringLiteral("dave"), true}).save());
    ASSERT_EQ(write(QStringLiteral("dave"), password), StoreOutcome::Done);
    ASSERT_EQ(read(QStringLiteral("dave")).password, password);

    const QString tail = password.right(12); // its random part, in other encodings too
    const QByteArray needles[] = {
        password.toUtf8(),
        tail.toLatin1(),
        QByteArray(reinterpret_cast<const char*>(tail.utf16()), tail.size() * 2),
    };
    for (const QString& folder : {clientFolder(), LogFolder()}) {
        for (const QByteArray& needle : needles) {
            const QStringList holding = filesHolding(folder, needle);
            EXPECT_TRUE(holding.isEmpty()) << holding.join(QLatin1Char(' ')).toStdString();
        }
    }
    // The settings file was written (the search above had something to search).
    EXPECT_EQ(RememberedLogin::load().name, QStringLiteral("dave"));
    EXPECT_EQ(remove(QStringLiteral("dave")), StoreOutcome::Done);
}

} // namespace
