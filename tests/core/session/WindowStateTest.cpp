// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window remembers between runs: it comes back as saved, and a settings
// file the window did not write gives the defaults.

#include "core/session/WindowState.h"

#include <cstdlib>
#include <ostream>
#include <string>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "core/common/ClientSettings.h"

using zorvane::ClientSettings;
using zorvane::session::ListOrder;
using zorvane::session::WindowState;

namespace {

/// XDG_CONFIG_HOME in a fresh folder while it lives.
class WindowStateTest : public testing::Test
{
protected:
    // Points XDG_CONFIG_HOME at a fresh temporary folder, so ClientSettings and WindowState::load
    // see only what this test writes. The ASSERT ends the test before setenv if the folder could
    // not be made.
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        ::setenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()).constData(), 1);
    }
    // Unsets the variable so nothing after this fixture reads a folder that m_config removes when
    // it is destroyed.
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    /// Writes `value` under `key` as another program (or a damaged file) might have.
    static void write(const char* key, const QVariant& value)
    {
        // Goes through ClientSettings, so the value lands in the same file WindowState reads. sync
        // writes it out before the next load.
        const auto settings = ClientSettings::open();
        settings->setValue(QLatin1String(key), value);
        settings->sync();
    }

private:
    // Owned by the fixture, so the folder and every settings file in it live exactly as long as
    // one test.
    QTemporaryDir m_config;
};

// No settings file exists yet, so load must fall back to empty geometry, search mode 0, AsFound
// order and not reversed.
TEST_F(WindowStateTest, NothingSavedGivesTheDefaults)
{
    const WindowState state = WindowState::load();
    EXPECT_TRUE(state.Geometry.isEmpty());
    EXPECT_EQ(state.SearchMode, 0);
    EXPECT_EQ(state.Order, ListOrder::AsFound);
    EXPECT_FALSE(state.OrderReversed);
}

TEST_F(WindowStateTest, ComesBackAsSaved)
{
    // Each order makes a full round trip. AsFound comes last, so its save of OrderReversed = false
    // must overwrite the true saved by the two turns before it.
    for (const ListOrder order : {ListOrder::BySize, ListOrder::ByName, ListOrder::AsFound}) {
        WindowState saved;
        // The geometry is treated as opaque bytes: the test only checks that the same eight bytes
        // come back.
        saved.Geometry = QByteArray("\x01\xd9\xd0\xcb\x00\x03\x00\x00", 8);
        saved.SearchMode = 1;
        saved.Order = order;
        saved.OrderReversed = order != ListOrder::AsFound;
        ASSERT_TRUE(saved.save());
        const WindowState loaded = WindowState::load();
        EXPECT_EQ(loaded.Geometry, saved.Geometry);
        EXPECT_EQ(loaded.SearchMode, 1);
        EXPECT_EQ(loaded.Order, order);
        EXPECT_EQ(loaded.OrderReversed, saved.OrderReversed);
    }
    // The login's keys in the same file are left alone.
    write("login/name", QStringLiteral("星河旅人"));
    // Saving the window state must leave another key of the shared settings file as it was. Here
    // that key is the login name written just before.
    WindowState{}.save();
    EXPECT_EQ(ClientSettings::open()->value(QStringLiteral("login/name")).toString(),
              QStringLiteral("星河旅人"));
}

// One damaged value: `key` is overwritten with `value` after a valid save, and `name` labels the
// case.
struct DamagedCase
{
    const char* name;
    const char* key;
    QVariant value;
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedValues : public WindowStateTest, public testing::WithParamInterface<DamagedCase>
{};

TEST_P(DamagedValues, GiveTheDefaults)
{
    // Non-default values are saved first, so a default after load shows the damaged value was
    // rejected, not that nothing was saved.
    WindowState saved;
    saved.SearchMode = 1;
    saved.Order = ListOrder::BySize;
    ASSERT_TRUE(saved.save());
    write(GetParam().key, GetParam().value);
    const WindowState loaded = WindowState::load();
    // Only the defaults of the damaged key are checked: a bad search mode gives 0, and a bad order
    // gives AsFound, not reversed.
    if (QLatin1String(GetParam().key) == QLatin1String(WindowState::kSearchModeKey)) {
        EXPECT_EQ(loaded.SearchMode, 0);
    } else {
        EXPECT_EQ(loaded.Order, ListOrder::AsFound);
        EXPECT_FALSE(loaded.OrderReversed);
    }
}

// Modes 2 and -1 lie on either side of the accepted 0 and 1. The order cases cover an unknown name
// and an empty string.
INSTANTIATE_TEST_SUITE_P(
    Values, DamagedValues,
    testing::Values(DamagedCase{"ModeTooLarge", WindowState::kSearchModeKey, 2},
                    DamagedCase{"ModeNegative", WindowState::kSearchModeKey, -1},
                    DamagedCase{"ModeNotANumber", WindowState::kSearchModeKey,
                                QStringLiteral("powerful")},
                    DamagedCase{"UnknownOrder", WindowState::kOrderKey, QStringLiteral("byDate")},
                    DamagedCase{"EmptyOrder", WindowState::kOrderKey, QString()}),
    [](const testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

TEST_F(WindowStateTest, AnUnreadableFileGivesTheDefaults)
{
    WindowState saved;
    saved.SearchMode = 1;
    ASSERT_TRUE(saved.save());
    // The settings file written by save is truncated and replaced with 24 bytes that are not a
    // valid settings file. load must then give search mode 0 rather than the 1 saved before.
    QFile file(ClientSettings::path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\x00\xff[window\nsearchMode=\x01\x02", 24);
    file.close();
    EXPECT_EQ(WindowState::load().SearchMode, 0);
}

} // namespace
