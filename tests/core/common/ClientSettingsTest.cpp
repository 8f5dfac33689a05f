// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/ClientSettings.h"

#include <cstdlib>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// XDG_CONFIG_HOME pointed at a fresh folder for one test.
class ClientSettingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()).constData(), 1);
    }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    static ino_t inodeOf(const QString& path)
    {
        struct stat info
        {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }

    QTemporaryDir m_config;
};

TEST_F(ClientSettingsFile, LivesInTheZorvaneConfigFolderAsIni)
{
    EXPECT_EQ(zorvane::ClientSettings::path(), m_config.path() + "/zorvane/zorvane.conf");
    const auto settings = zorvane::ClientSettings::open();
    EXPECT_EQ(settings->fileName(), zorvane::ClientSettings::path());
    EXPECT_EQ(settings->format(), QSettings::IniFormat);
    EXPECT_TRUE(settings->isAtomicSyncRequired());

    settings->setValue("group/key", QStringLiteral("值"));
    settings->sync();
    ASSERT_EQ(settings->status(), QSettings::NoError);
    QFile file(zorvane::ClientSettings::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)); // the folder was made
    EXPECT_TRUE(file.readAll().contains("[group]"));
}

TEST_F(ClientSettingsFile, FollowsTheEnvironmentOnEveryCall)
{
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(zorvane::ClientSettings::path(), QDir::homePath() + "/.config/zorvane/zorvane.conf");
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1); // not absolute: ignored
    EXPECT_EQ(zorvane::ClientSettings::path(), QDir::homePath() + "/.config/zorvane/zorvane.conf");
}

// A crash mid-write must leave the old file or the new one: every save writes a new file
// and renames it over the old one, never rewriting the old one in place.
TEST_F(ClientSettingsFile, EverySaveReplacesTheFileByRename)
{
    const QString path = zorvane::ClientSettings::path();
    {
        const auto settings = zorvane::ClientSettings::open();
        settings->setValue("a", 1);
    }
    const ino_t first = inodeOf(path);
    ASSERT_NE(first, ino_t(0));
    {
        const auto settings = zorvane::ClientSettings::open();
        settings->setValue("a", 2);
    }
    const ino_t second = inodeOf(path);
    EXPECT_NE(second, first);
    EXPECT_EQ(zorvane::ClientSettings::open()->value("a").toInt(), 2);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(m_config.path() + "/zorvane").entryList(QDir::Files | QDir::Hidden),
              QStringList{"zorvane.conf"});
}

} // namespace
