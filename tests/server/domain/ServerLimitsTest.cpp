// SPDX-License-Identifier: GPL-3.0-or-later
// The login failure limit, the per-address event limits, the daily allowances and the
// subject an address counts as, on a real database file; the in-memory request rate.

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "server/domain/ClientAddress.h"
#include "server/domain/DailyBudget.h"
#include "server/domain/EventLimit.h"
#include "server/domain/LoginLimiter.h"
#include "server/domain/RequestRate.h"
#include "server/storage/ConnectionPool.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

// Each test gets its own database file. m_database is declared before m_pool, so it is built first
// and its address is ready when the pool is constructed.
class LimitsTest : public testing::Test
{
protected:
    TestDatabase m_database{"limits.db"};
    ConnectionPool m_pool{m_database.address()};
};

class LoginLimiterTest : public LimitsTest
{
protected:
    // Records `times` failures for one user and address, all at m_now, so every failure of a test
    // starts at the same instant of the window.
    void fail(const char* user, const char* address, int times)
    {
        for (int i = 0; i < times; ++i) {
            m_limiter.recordFailure(user, address, m_now);
        }
    }

    // The tests read 3 as the failures that block and 60 as the window in seconds: three failures
    // at m_now still block at m_now + 59, and no longer at m_now + 60.
    LoginLimiter m_limiter{m_pool, 3, 60};
    // A fixed time in seconds, passed to every call, so no result depends on the wall clock.
    std::int64_t m_now = 1'800'000'000;
};

TEST_F(LoginLimiterTest, BlocksAUserAtOneAddressOnly)
{
    fail("alice", "10.0.0.1", 2);
    EXPECT_TRUE(m_limiter.allowed("alice", "10.0.0.1", m_now));
    fail("Alice", "10.0.0.1", 1);
    EXPECT_FALSE(m_limiter.allowed("ALICE", "10.0.0.1", m_now));
    // Guessing from one address does not lock the account elsewhere.
    EXPECT_TRUE(m_limiter.allowed("alice", "10.0.0.9", m_now));
    fail("alice", "10.0.0.2", 2);
    EXPECT_TRUE(m_limiter.allowed("alice", "10.0.0.2", m_now));
}

// One failure each from three users adds up to three for the address itself, so a fourth user is
// refused there but not at 10.0.0.2.
TEST_F(LoginLimiterTest, BlocksAnAddressAfterTheFailuresForAnyUser)
{
    fail("a", "10.0.0.1", 1);
    fail("b", "10.0.0.1", 1);
    fail("c", "10.0.0.1", 1);
    EXPECT_FALSE(m_limiter.allowed("d", "10.0.0.1", m_now));
    EXPECT_TRUE(m_limiter.allowed("d", "10.0.0.2", m_now));
}

TEST_F(LoginLimiterTest, FailuresExpireAfterTheWindow)
{
    fail("alice", "10.0.0.1", 3);
    EXPECT_FALSE(m_limiter.allowed("alice", "10.0.0.1", m_now + 59));
    EXPECT_TRUE(m_limiter.allowed("alice", "10.0.0.1", m_now + 60));
}

// An attempt from begin counts as a failure until it is reported. After succeeded on the first of
// the three, allowed holds again for the same user and address.
TEST_F(LoginLimiterTest, AnAttemptCountsUntilItSucceeds)
{
    const auto first = m_limiter.begin("alice", "10.0.0.1", m_now);
    const auto second = m_limiter.begin("alice", "10.0.0.1", m_now);
    const auto third = m_limiter.begin("alice", "10.0.0.1", m_now);
    ASSERT_TRUE(first && second && third);
    // Three attempts in flight use up the failures: a fourth is refused at once.
    EXPECT_FALSE(m_limiter.begin("alice", "10.0.0.1", m_now));
    m_limiter.succeeded(*first);
    EXPECT_TRUE(m_limiter.allowed("alice", "10.0.0.1", m_now));
}

// The failures at ::10 and ::ffff:0:1 both fall in 2001:db8:1:2::/64 and make three. So c is
// refused anywhere in that network, but not in 2001:db8:1:3::/64.
TEST_F(LoginLimiterTest, AnIpv6NetworkCountsAsOneAddress)
{
    fail("a", "2001:db8:1:2::10", 2);
    fail("b", "2001:db8:1:2:ffff::1", 1);
    EXPECT_FALSE(m_limiter.allowed("c", "2001:db8:1:2::99", m_now));
    EXPECT_TRUE(m_limiter.allowed("c", "2001:db8:1:3::10", m_now));
}

// An IPv4-mapped address counts as its IPv4 address and IPv6 counts as its /64. Text that does not
// parse, the empty string included, is its own subject.
TEST(ClientAddressTest, SubjectsOfAddresses)
{
    const struct
    {
        const char* address;
        const char* subject;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(limitSubject(c.address), c.subject) << c.address;
    }
}

// Worked through: at t + 3600 the take at t has left the window, leaving only t + 10, so a take is
// allowed. At t + 3605 both t + 10 and t + 3600 remain, which makes two, so it is refused. The
// refused take at t + 20 counted for nothing. A limit of 0 refuses from the start.
TEST_F(LimitsTest, EventLimitCountsWithinTheWindow)
{
    EventLimit limit(m_pool, "test", 2, 3600);
    const std::int64_t t = 1'800'000'000;
    EXPECT_TRUE(limit.wouldAllow("a", t));
    EXPECT_TRUE(limit.take("a", t));
    EXPECT_TRUE(limit.take("a", t + 10));
    EXPECT_FALSE(limit.wouldAllow("a", t + 20));
    EXPECT_FALSE(limit.take("a", t + 20));
    EXPECT_TRUE(limit.take("b", t + 20));
    EXPECT_TRUE(limit.take("a", t + 3600)); // the first has left the window
    EXPECT_FALSE(limit.take("a", t + 3605));

    EventLimit closed(m_pool, "closed", 0, 3600);
    EXPECT_FALSE(closed.take("a", t));
}

// The second argument of take is a day number. The count of "a" starts again on day 101, and "b"
// has a count of its own.
TEST_F(LimitsTest, DailyBudgetCountsPerAddressAndStartsAgainNextDay)
{
    DailyBudget budget(m_pool, "test", 2);
    EXPECT_TRUE(budget.take("a", 100));
    EXPECT_TRUE(budget.take("a", 100));
    EXPECT_FALSE(budget.take("a", 100));
    EXPECT_FALSE(budget.take("a", 100));
    EXPECT_TRUE(budget.take("b", 100));
    EXPECT_TRUE(budget.take("a", 101));
}

TEST_F(LimitsTest, DailyBudgetZeroAllowsNothing)
{
    DailyBudget budget(m_pool, "test", 0);
    EXPECT_FALSE(budget.take("a", 1));
}

// takeUpTo grants the smaller of the request and what is left of that day: 250 − 200 leaves 50,
// and giving back 150 makes 200 left.
TEST_F(LimitsTest, DailyBudgetGrantsWhatIsLeft)
{
    DailyBudget budget(m_pool, "test", 250);
    EXPECT_EQ(budget.takeUpTo("a", 7, 200), 200);
    budget.giveBack("a", 7, 150); // 50 used, 200 left
    EXPECT_EQ(budget.takeUpTo("a", 7, 150), 150);
    EXPECT_EQ(budget.takeUpTo("a", 7, 200), 50);
    EXPECT_EQ(budget.takeUpTo("a", 7, 200), 0);
    budget.giveBack("a", 6, 10); // a day that is over: nothing comes back
    EXPECT_EQ(budget.takeUpTo("a", 7, 1), 0);
    EXPECT_EQ(budget.takeUpTo("a", 8, 1), 1);
}

TEST_F(LimitsTest, DailyBudgetIsSharedThroughTheDatabase)
{
    // Two servers on one database: each takes its portions from the shared count, and
    // together they never grant more than the allowance.
    const auto first = std::make_unique<DailyBudget>(m_pool, "test", 100);
    DailyBudget second(m_pool, "test", 100);
    std::int64_t granted = 0;
    for (int i = 0; i < 60; ++i) {
        granted += first->takeUpTo("a", 7, 1) + second.takeUpTo("a", 7, 1);
    }
    // Two instances make 120 requests of one unit each, but the shared count in the database holds
    // the grants to exactly 100.
    EXPECT_EQ(granted, 100);
    EXPECT_EQ(second.takeUpTo("b", 7, 100), 100);

    // What one server took but did not use goes back when it stops.
    DailyBudget third(m_pool, "test", 100);
    {
        DailyBudget leaving(m_pool, "test", 100);
        EXPECT_EQ(leaving.takeUpTo("c", 7, 1), 1); // takes a portion of 5
    }
    // 100 minus the single unit "leaving" used; the other four of its portion went back when it
    // was destroyed.
    EXPECT_EQ(third.takeUpTo("c", 7, 100), 99);
}

struct RateStep
{
    const char* label;
    const char* address;
    double at; ///< seconds
    bool allowed;
};

TEST(RequestRateTest, BurstsThenEarnsBackAtTheRate)
{
    RequestRate rate(6); // a burst of 6, then one every 10 s
    const RateStep steps[] = {
        {"burst_1", "192.0.2.1", 0, true},
        {"burst_2", "192.0.2.1", 0, true},
        {"burst_3", "192.0.2.1", 0, true},
        {"burst_4", "192.0.2.1", 1, true},
        {"burst_5", "192.0.2.1", 1, true},
        {"burst_6", "192.0.2.1", 1, true},
        {"spent", "192.0.2.1", 2, false},
        {"refused_takes_nothing", "192.0.2.1", 9.9, false},
        {"one_earned_back", "192.0.2.1", 10.5, true},
        {"not_two", "192.0.2.1", 10.6, false},
        {"other_address", "192.0.2.2", 10.6, true},
        {"same_ipv6_network", "2001:db8::1", 11, true},
        {"clock_going_back_earns_nothing", "192.0.2.1", 5, false},
        // After a long silence no more than the burst.
        {"full_again_1", "192.0.2.1", 1000, true},
    };
    // Nothing is earned between 0 and 9.9, so that take is refused. By 10.5 one unit is earned and
    // spent, so at 10.6 none is left.
    for (const RateStep& step : steps) {
        EXPECT_EQ(rate.take(step.address, step.at), step.allowed) << step.label;
    }
    // At 1000 the burst is back to six. full_again_1 and these five spend it, the seventh is
    // refused, and the next unit is 10 s away.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(rate.take("192.0.2.1", 1000)) << i;
    }
    EXPECT_FALSE(rate.take("192.0.2.1", 1000));
    EXPECT_NEAR(rate.waitSeconds("192.0.2.1", 1000), 10, 0.01);
    // 2001:db8::1 took one unit at 11. These five addresses share its /64, so together they spend
    // its six and ::99 is refused.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(rate.take("2001:db8::" + std::to_string(i + 2), 11)) << i; // one /64
    }
    EXPECT_FALSE(rate.take("2001:db8::99", 11));
    // A rate of 0 refuses even the first request.
    EXPECT_FALSE(RequestRate(0).take("192.0.2.1", 0));
}

TEST(RequestRateTest, RemembersABoundedNumberOfAddresses)
{
    // A burst of 1, and at most 2 addresses remembered. A forgotten address returns with a full
    // burst.
    RequestRate rate(1, 2);
    EXPECT_TRUE(rate.take("192.0.2.1", 0));
    EXPECT_TRUE(rate.take("192.0.2.2", 0));
    EXPECT_FALSE(rate.take("192.0.2.2", 1)); // remembered: 192.0.2.2 is the newest
    EXPECT_TRUE(rate.take("192.0.2.3", 1));  // 192.0.2.1, the oldest, is forgotten...
    EXPECT_TRUE(rate.take("192.0.2.1", 2));  // ...and starts again with a full burst
    EXPECT_FALSE(rate.take("192.0.2.1", 3));
}

TEST(DailyBudgetTest, DayChangesAtMidnightUtc)
{
    // Days are whole multiples of 86400 seconds, so 86399 is still day 0.
    EXPECT_EQ(DailyBudget::dayOf(86399), 0);
    EXPECT_EQ(DailyBudget::dayOf(86400), 1);
}

} // namespace
