// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Settings.h"

#include <cctype>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/common/SearchObjList.h"
#include "core/common/SharedRecords.h"

namespace {

/// Sets the two variables for one test and restores the loaded settings afterwards.
class Settings : public ::testing::Test
{
protected:
    // The loaded values are shared by every later test, so they are reloaded here from a clean
    // environment, back to the defaults.
    void TearDown() override
    {
        ::unsetenv("ZORVANE_SERVICE_URL");
        ::unsetenv("ZORVANE_SITE_URL");
        LoadSettings();
    }

    /// Loads the settings with ZORVANE_SERVICE_URL set to `value`; returns what went to
    /// the error stream.
    static std::string loadService(const char* value)
    {
        ::setenv("ZORVANE_SERVICE_URL", value, 1);
        ::testing::internal::CaptureStderr();
        // Capture has to start before the load so that the warning of a refused root lands in the
        // returned text.
        LoadSettings();
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(Settings, DefaultsPointAtTheCompanionServiceOnLoopback)
{
    ::unsetenv("ZORVANE_SERVICE_URL");
    ::unsetenv("ZORVANE_SITE_URL");
    // Both variables are unset, so every value below is a default: each service URL is the root
    // plus its path from Services.h, and the site root uses the next port.
    LoadSettings();
    EXPECT_EQ(ServiceRoot(), "http://127.0.0.1:18720");
    EXPECT_EQ(LoginServiceUrl(), "http://127.0.0.1:18720/Login");
    EXPECT_EQ(StatServiceUrl(), "http://127.0.0.1:18720/Tongji");
    EXPECT_EQ(SearchServiceUrl(), "http://127.0.0.1:18720/PellowinSearch");
    EXPECT_EQ(SiteRoot(), "http://127.0.0.1:18721");
    EXPECT_EQ(PageSize, 10);
}

TEST_F(Settings, EnvironmentReplacesTheRoots)
{
    ::setenv("ZORVANE_SITE_URL", "https://site.example", 1);
    // loadService reloads both roots, so the site variable set just above is picked up by the same
    // load.
    EXPECT_EQ(loadService("http://10.0.0.2:8080"), "");
    EXPECT_EQ(LoginServiceUrl(), "http://10.0.0.2:8080/Login");
    EXPECT_EQ(StatServiceUrl(), "http://10.0.0.2:8080/Tongji");
    EXPECT_EQ(SiteRoot(), "https://site.example");
}

// The values below are refused: a trailing slash, a path, another scheme, no scheme, no host, a
// port of 0, above 65535 or not a number, user info, a query or a blank.
class InvalidRoot : public Settings, public ::testing::WithParamInterface<const char*>
{};

TEST_P(InvalidRoot, KeepsTheDefaultAndWarnsOnce)
{
    const std::string warning = loadService(GetParam());
    EXPECT_EQ(ServiceRoot(), "http://127.0.0.1:18720");
    EXPECT_NE(warning.find("ZORVANE_SERVICE_URL"), std::string::npos) << warning;
    // Exactly one line break means the bad root was reported once, on one line.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
}

/// A readable test name for a root: its letters and digits.
std::string nameOf(const ::testing::TestParamInfo<const char*>& info)
{
    std::string name;
    for (const char* c = info.param; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Values, InvalidRoot,
                         ::testing::Values("http://host/", "http://host/path", "ftp://host",
                                           "127.0.0.1:18720", "http://", "http://host:0",
                                           "http://host:65536", "http://host:port",
                                           "http://user@host", "http://host?q=1", "http://ho st"),
                         nameOf);

class ValidRoot : public Settings, public ::testing::WithParamInterface<const char*>
{};

TEST_P(ValidRoot, IsTaken)
{
    // A valid root is kept exactly as given, an explicit port such as 443 and a bracketed IPv6
    // host included.
    EXPECT_EQ(loadService(GetParam()), "");
    EXPECT_EQ(ServiceRoot(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Values, ValidRoot,
                         ::testing::Values("http://localhost", "https://a-b.example.org:443",
                                           "http://127.0.0.1:1", "http://[::1]:65535"),
                         nameOf);

TEST(SearchObjList, CollectsAddsFromManyThreads)
{
    // SearchObjList is shared by the whole program, so it is cleared before counting and again at
    // the end.
    SearchObjList.Clear();
    constexpr int kThreads = 8;
    constexpr int kAdds = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < kAdds; ++i) {
                SearchObjList.Add(std::make_shared<TSearchObj>());
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // 8 threads times 200 adds gives 1600; both Count and Snapshot must see all of them, so no
    // concurrent add may be lost.
    EXPECT_EQ(SearchObjList.Count(), kThreads * kAdds);
    EXPECT_EQ(SearchObjList.Snapshot().size(), static_cast<size_t>(kThreads * kAdds));
    SearchObjList.Clear();
    EXPECT_EQ(SearchObjList.Count(), 0);
}

TEST(TSearchObj, StartsEmpty)
{
    const TSearchObj obj;
    // A default-constructed object has empty texts, a zero handle, and no failure set in either
    // result type.
    EXPECT_TRUE(obj.Caption.isEmpty() && obj.SearchUrl.isEmpty() && obj.Size.isEmpty() &&
                obj.KeyWords.isEmpty() && obj.Referer.isEmpty() && obj.eMuleAddr.isEmpty());
    EXPECT_EQ(obj.Handle, 0u);
    EXPECT_FALSE(TThreadMessageData{}.Failure.has_value());
    EXPECT_FALSE(TResult{}.Failure.has_value());
}

} // namespace
