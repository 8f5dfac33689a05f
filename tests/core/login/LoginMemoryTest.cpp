// SPDX-License-Identifier: GPL-3.0-or-later
// What is remembered of a login: the name in the settings file, the password only in the
// secret store, and a store that does not answer failing each operation with a reason.

#include <cstdlib>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/common/ClientSettings.h"
#include "core/login/PasswordStore.h"
#include "core/login/RememberedLogin.h"

using zorvane::login::PasswordStore;
using zorvane::login::RememberedLogin;
using zorvane::login::StoreOutcome;

namespace {

/// A Qt event loop for the store's jobs, XDG_CONFIG_HOME in a fresh folder, and a
/// session bus address that leads nowhere: no secret store answers, whatever the machine.
class LoginMemory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QCoreApplication::instance() == nullptr) {
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
        }
        ASSERT_TRUE(m_config.isValid());
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()).constData(), 1);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvane-test-bus", 1);
    }
    void TearDown() override
    {
        // The finished jobs delete themselves later: let them, before the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ::unsetenv("XDG_CONFIG_HOME");
    }

    static QByteArray settingsFile()
    {
        QFile file(zorvane::ClientSettings::path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    /// Waits for `spy`'s first signal (the jobs answer through the event loop).
    static bool answered(QSignalSpy& spy) { return !spy.isEmpty() || spy.wait(60000); }

    QTemporaryDir m_config;

private:
    int m_argc = 1;
    char m_name[20] = "login-memory-test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

TEST_F(LoginMemory, NothingRememberedWithoutAFile)
{
    const RememberedLogin remembered = RememberedLogin::load();
    EXPECT_TRUE(remembered.name.isEmpty());
    EXPECT_FALSE(remembered.rememberPassword);
}

TEST_F(LoginMemory, NameAndChoiceComeBackUnderTheirKeys)
{
    const RememberedLogin saved{QStringLiteral("论坛用户甲 = [x]; ok"), true};
    ASSERT_TRUE(saved.save());
    const RememberedLogin loaded = RememberedLogin::load();
    EXPECT_EQ(loaded.name, saved.name);
    EXPECT_TRUE(loaded.rememberPassword);

    const auto settings = zorvane::ClientSettings::open();
    EXPECT_EQ(settings->value("login/name").toString(), saved.name);
    EXPECT_TRUE(settings->value("login/rememberPassword").toBool());
    // Keys of other parts of the client in the same file survive a save.
    settings->setValue("mainWindow/sortOrder", 2);
    settings->sync();
    ASSERT_TRUE((RememberedLogin{QStringLiteral("bob"), false}).save());
    EXPECT_EQ(zorvane::ClientSettings::open()->value("mainWindow/sortOrder").toInt(), 2);
    EXPECT_EQ(RememberedLogin::load().name, QStringLiteral("bob"));
}

TEST_F(LoginMemory, UnwritableFolderIsReportedNotThrown)
{
    // The config folder is a file: nothing can be written below it.
    QFile blocker(m_config.path() + "/zorvane");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE((RememberedLogin{QStringLiteral("alice"), false}).save());
    EXPECT_TRUE(RememberedLogin::load().name.isEmpty());
}

TEST_F(LoginMemory, GarbageFileGivesTheDefaults)
{
    QDir().mkpath(m_config.path() + "/zorvane");
    QSaveFile file(zorvane::ClientSettings::path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    static constexpr char kGarbage[] = "\x00\xff[[[login\n=\n\x01";
    file.write(QByteArray(kGarbage, sizeof kGarbage - 1));
    ASSERT_TRUE(file.commit());
    const RememberedLogin loaded = RememberedLogin::load();
    EXPECT_TRUE(loaded.name.isEmpty());
    EXPECT_FALSE(loaded.rememberPassword);
}

// With no session bus every operation fails, with a reason, through its signal.
TEST_F(LoginMemory, StoreWithoutBusFailsEveryOperationWithAReason)
{
    PasswordStore store;
    EXPECT_EQ(store.service(), QStringLiteral("Zorvane"));

    QSignalSpy probed(&store, &PasswordStore::probed);
    store.probe();
    ASSERT_TRUE(answered(probed));
    EXPECT_FALSE(probed.front().at(0).toBool());
    EXPECT_FALSE(probed.front().at(1).toString().isEmpty());

    QSignalSpy read(&store, &PasswordStore::readFinished);
    store.read(QStringLiteral("alice"));
    ASSERT_TRUE(answered(read));
    EXPECT_EQ(read.front().at(0).toString(), QStringLiteral("alice"));
    EXPECT_EQ(read.front().at(1).value<StoreOutcome>(), StoreOutcome::Failed);
    EXPECT_TRUE(read.front().at(2).toString().isEmpty());
    EXPECT_FALSE(read.front().at(3).toString().isEmpty());

    QSignalSpy written(&store, &PasswordStore::writeFinished);
    store.write(QStringLiteral("alice"), QStringLiteral("S3cr3t"));
    ASSERT_TRUE(answered(written));
    EXPECT_EQ(written.front().at(1).value<StoreOutcome>(), StoreOutcome::Failed);
    EXPECT_FALSE(written.front().at(2).toString().contains(QStringLiteral("S3cr3t")));

    QSignalSpy removed(&store, &PasswordStore::removeFinished);
    store.remove(QStringLiteral("alice"));
    ASSERT_TRUE(answered(removed));
    EXPECT_EQ(removed.front().at(1).value<StoreOutcome>(), StoreOutcome::Failed);

    // Never a plain-file fallback.
    EXPECT_FALSE(settingsFile().contains("S3cr3t"));
}

// A store that goes while its jobs run drops their answers; the jobs end on their own.
TEST_F(LoginMemory, StoreGoneBeforeItsAnswers)
{
    std::optional<PasswordStore> store(std::in_place);
    store->probe();
    store->write(QStringLiteral("alice"), QStringLiteral("pw"));
    store.reset();
    PasswordStore witness;
    QSignalSpy probed(&witness, &PasswordStore::probed);
    witness.probe(); // queued after the others
    ASSERT_TRUE(answered(probed));
}

} // namespace
