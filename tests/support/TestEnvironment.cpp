// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <memory>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "core/common/Settings.h"
#include "core/platform/Curl.h"
#include "core/platform/Thread.h"

namespace zorvane::testkit {

namespace {

// Registered once per test binary. gtest runs SetUp before the first test and TearDown after the
// last.
class ApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        zorvane::platform::curlGlobalInit();
        m_application = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }
    void TearDown() override
    {
        // Worker threads are waited for, up to 60 s, before the application object is destroyed.
        zorvane::platform::Thread::waitForAll(std::chrono::seconds(60));
        m_application.reset();
    }

private:
    // argc and argv are members because QCoreApplication needs them to stay valid for its whole
    // lifetime.
    int m_argc = 1;
    char m_name[16] = "worker-tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_application;
};

// gtest owns and deletes the environment.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void pointSettingsAt(const QByteArray& serviceRoot, const QByteArray& siteRoot)
{
    ::setenv("ZORVANE_SERVICE_URL", serviceRoot.constData(), 1);
    ::setenv("ZORVANE_SITE_URL", siteRoot.constData(), 1);
    // setenv's last argument 1 overwrites earlier values. Each call therefore replaces the
    // previous roots before LoadSettings reads them.
    LoadSettings();
}

} // namespace zorvane::testkit
