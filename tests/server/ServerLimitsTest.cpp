// The login failure limit and the daily detail-page allowance.

#include <chrono>

#include <gtest/gtest.h>

#include "server/domain/DailyBudget.h"
#include "server/domain/LoginLimiter.h"

using namespace zorvane::server;
using namespace std::chrono_literals;

namespace {

// Fixture that shares one limiter and one fixed instant across the steps of each LoginLimiter
// test.
class LoginLimiterTest : public testing::Test
{
protected:
    // Records `times` failures for the pair, all at m_now, so they fall inside one window.
    void fail(const char* user, const char* address, int times)
    {
        for (int i = 0; i < times; ++i) {
            m_limiter.recordFailure(user, address, m_now);
        }
    }

    // The limit is 3 failures per 60 s window. m_now is the clock's zero point and never moves, so
    // expiry is tested by adding offsets to it.
    LoginLimiter m_limiter{3, 60s};
    LoginLimiter::Clock::time_point m_now{};
};

TEST_F(LoginLimiterTest, BlocksAUserAfterTheFailuresFromAnyAddress)
{
    fail("alice", "10.0.0.1", 2);
    EXPECT_TRUE(m_limiter.allowed("alice", "10.0.0.9", m_now));
    // This third failure uses another spelling and address, yet 2 + 1 reaches the limit of 3, so
    // the user count ignores case and address.
    fail("Alice", "10.0.0.2", 1);
    EXPECT_FALSE(m_limiter.allowed("ALICE", "10.0.0.9", m_now));
    EXPECT_TRUE(m_limiter.allowed("bob", "10.0.0.9", m_now));
}

TEST_F(LoginLimiterTest, BlocksAnAddressAfterTheFailuresForAnyUser)
{
    fail("a", "10.0.0.1", 1);
    fail("b", "10.0.0.1", 1);
    fail("c", "10.0.0.1", 1);
    // Three users failing once each from one address reach 3 for that address, which blocks even a
    // user with no failures of their own.
    EXPECT_FALSE(m_limiter.allowed("d", "10.0.0.1", m_now));
    EXPECT_TRUE(m_limiter.allowed("d", "10.0.0.2", m_now));
}

TEST_F(LoginLimiterTest, FailuresExpireAfterTheWindow)
{
    fail("alice", "10.0.0.1", 3);
    // The failures were at m_now: still counted 59 s later, no longer at exactly 60 s.
    EXPECT_FALSE(m_limiter.allowed("alice", "10.0.0.1", m_now + 59s));
    EXPECT_TRUE(m_limiter.allowed("alice", "10.0.0.1", m_now + 60s));
}

TEST(DailyBudgetTest, CountsPerAddressAndStartsAgainNextDay)
{
    DailyBudget budget(2);
    // Each address may take 2. The refused third and fourth takes leave "a" refused, "b" keeps its
    // own count, and moving the second argument from 100 to 101 starts "a" over.
    EXPECT_TRUE(budget.take("a", 100));
    EXPECT_TRUE(budget.take("a", 100));
    EXPECT_FALSE(budget.take("a", 100));
    EXPECT_FALSE(budget.take("a", 100));
    EXPECT_TRUE(budget.take("b", 100));
    EXPECT_TRUE(budget.take("a", 101));
}

TEST(DailyBudgetTest, ZeroAllowsNothing)
{
    DailyBudget budget(0);
    EXPECT_FALSE(budget.take("a", 1));
}

TEST(DailyBudgetTest, DayChangesAtMidnightUtc)
{
    // One day is 86400 seconds from the zero point: 86399 is still day 0, and 86400 begins day 1.
    EXPECT_EQ(DailyBudget::dayOf(86399), 0);
    EXPECT_EQ(DailyBudget::dayOf(86400), 1);
}

} // namespace
