// SPDX-License-Identifier: GPL-3.0-or-later
// What the server answers its operators: GET /healthz for load balancers (no budget, no
// limit, 503 when the database goes) and GET /metrics in the Prometheus text format,
// checked by Debian's Prometheus parser, for loopback and the ranges of --metrics-from.

#include "server/http/OperatorEndpoints.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ServedCatalogue.h"
#include "server/domain/Catalogue.h"
#include "server/domain/ClientAddress.h"
#include "server/storage/Connection.h"
#include "server/storage/ConnectionPool.h"
#include "support/LoopbackClient.h"
#include "support/ServerProcess.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

using namespace zorvane::server;

namespace {

/// A server on a database with five resources named "lake ...".
class OperatorEndpointsTest : public ServedCatalogue
{
protected:
    void SetUp() override
    {
        // Five resources, "lake 0.mkv" to "lake 4.mkv", with sizes 2000 to 2004. The options set a
        // search budget of 10, a detail budget of 1 and a 2048-byte body bound, so the metrics
        // test can provoke one refusal of each kind.
        serve({"lake", 5, 2000, 'C'},
              {"--search-limit", "10", "--detail-limit", "1", "--max-body", "2048"});
    }

    // Sends a GET with no body from `from`, which is loopback by default. A request that could not
    // be sent becomes a default-constructed reply, so callers read its fields without checking the
    // optional.
    LoopbackReply get(int port, const std::string& target, const std::string& from = "127.0.0.1")
    {
        return sendRequest({from, port, "GET", target, {}}).value_or(LoopbackReply{});
    }

    /// Runs the format check on `text`: its output, and its exit status in `status`.
    std::string checkFormat(const std::string& text, int& status) const
    {
        // The text goes through a file so the checker can read it on stdin. The 2>&1 folds the
        // checker's error messages into the returned output, which the assertions print on
        // failure.
        const std::string input = m_folder.file("metrics.txt");
        std::ofstream(input, std::ios::binary) << text;
        const std::string command =
            std::string("/usr/bin/python3 '") + ZORVANE_CHECK_METRICS + "' < '" + input + "' 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        std::string output;
        char buffer[4096];
        // Reads until fread returns 0, which happens at the end of the output or on a read error.
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, n);
        }
        // pclose gives the shell's wait status, which is 0 only when the checker exited with 0.
        status = pclose(pipe);
        return output;
    }

    // Holds metrics.txt. Each fixture instance gets its own folder.
    TempFolder m_folder;
};

TEST_F(OperatorEndpointsTest, HealthAnswersOnBothPortsWithoutLimits)
{
    // More checks from one address than any budget or limit of the run allows.
    for (int i = 0; i < 30; ++i) {
        // Thirty rounds on both listeners make sixty checks from 127.0.0.9. That is well past the
        // search limit of 10 and the detail limit of 1.
        for (const int port : {m_server->servicePort(), m_server->sitePort()}) {
            const LoopbackReply reply = get(port, "/healthz", "127.0.0.9");
            ASSERT_EQ(reply.status, 200) << i;
            EXPECT_EQ(reply.body, "ok\n");
        }
    }
    // The search budget of 127.0.0.9 is whole.
    const auto search = sendRequest(
        {"127.0.0.9", m_server->servicePort(), "POST", "/PellowinSearch", searchBody("lake")});
    // A 200 here shows that the health checks drew nothing from this address's search budget.
    ASSERT_TRUE(search);
    EXPECT_EQ(search->status, 200);
}

TEST_F(OperatorEndpointsTest, HealthSaysWhenTheDatabaseIsGone)
{
    if (!TestDatabase::onPostgres()) {
        GTEST_SKIP() << "an SQLite file stays readable to the process that has it open";
    }
    // The database name is whatever follows the last '/' of the address. The drop runs through the
    // "postgres" database at the same prefix, and FORCE ends the server's open sessions so the
    // drop is not refused.
    const std::string address = m_database.address();
    const std::string name = address.substr(address.rfind('/') + 1);
    openConnection(address.substr(0, address.rfind('/') + 1) + "postgres")
        ->exec("DROP DATABASE " + name + " WITH (FORCE)");
    // The server's next query fails, so health answers 503 and logs the failure.
    const LoopbackReply reply = get(m_server->servicePort(), "/healthz");
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(reply.body, "database unavailable\n");
    EXPECT_NE(m_server->log().find("health check failed"), std::string::npos) << m_server->log();
}

TEST_F(OperatorEndpointsTest, MetricsCountRequestsRefusalsAndTheCatalogue)
{
    const int service = m_server->servicePort();
    const int site = m_server->sitePort();
    // Searches until the day's budget of ten results is spent and one is refused (429).
    int answered = 0;
    // Twenty tries bound the loop. `answered` counts the 200s before the first 429, and the two
    // assertions after the loop require at least one answer and a refusal within the tries.
    for (int i = 0; i < 20; ++i) {
        const auto reply =
            sendRequest({"127.0.0.2", service, "POST", "/PellowinSearch", searchBody("lake")});
        ASSERT_TRUE(reply);
        if (reply->status == 429) {
            break;
        }
        ASSERT_EQ(reply->status, 200);
        ++answered;
    }
    ASSERT_GT(answered, 0);
    ASSERT_LT(answered, 20);
    EXPECT_EQ(get(site, "/file/1", "127.0.0.3").status, 200);
    EXPECT_EQ(get(site, "/file/2", "127.0.0.3").status, 200); // the refusal page
    EXPECT_EQ(get(service, "/nothing/here").status, 404);
    // 4096 bytes exceed --max-body 2048, which gives a 413 and one body-too-large refusal.
    EXPECT_EQ(
        sendRequest({"127.0.0.4", service, "POST", "/Tongji", std::string(4096, 'x')})->status,
        413);

    const LoopbackReply metrics = get(service, "/metrics");
    ASSERT_EQ(metrics.status, 200) << metrics.body;
    int status = -1;
    const std::string families = checkFormat(metrics.body, status);
    // Status 0 means the checker accepted the text. Its output lists each family as name and type,
    // and the loop below searches for those pairs.
    ASSERT_EQ(status, 0) << families << "\n" << metrics.body;
    for (const char* family :
         {"zorvane_http_requests counter", "zorvane_http_request_duration_seconds histogram",
          "zorvane_refusals counter", "zorvane_http_connections gauge",
          "zorvane_db_connections gauge", "zorvane_work_jobs gauge",
          "zorvane_catalogue_resources gauge"}) {
        EXPECT_NE(families.find(family), std::string::npos) << family << " in\n" << families;
    }
    const std::string searches = "listener=\"service\",route=\"/PellowinSearch\"";
    // The duration count is answered + 1 because the refused search is timed too. The site route
    // is labelled by its pattern, whose backslash the exposition format writes as two. A path that
    // matches no route is labelled "none".
    const std::vector<std::string> samples = {
        "zorvane_http_requests_total{" + searches + ",status=\"200\"} " + std::to_string(answered) +
            "\n",
        "zorvane_http_requests_total{" + searches + ",status=\"429\"} 1\n",
        "zorvane_http_request_duration_seconds_count{" + searches + "} " +
            std::to_string(answered + 1) + "\n",
        "zorvane_http_requests_total{listener=\"site\",route=\"/file/(\\\\d{1,18})\","
        "status=\"200\"} 2\n",
        "zorvane_http_requests_total{listener=\"service\",route=\"none\",status=\"404\"} 1\n",
        "zorvane_refusals_total{reason=\"search-budget\"} 1\n",
        "zorvane_refusals_total{reason=\"detail-budget\"} 1\n",
        "zorvane_refusals_total{reason=\"body-too-large\"} 1\n",
        "zorvane_catalogue_resources 5\n",
        // Nothing waits once the searches and logins are answered.
        "zorvane_work_jobs{pool=\"search\",state=\"waiting\"} 0\n",
        "zorvane_work_jobs{pool=\"password\",state=\"waiting\"} 0\n",
    };
    for (const std::string& sample : samples) {
        EXPECT_NE(metrics.body.find(sample), std::string::npos) << sample << " in\n"
                                                                << metrics.body;
    }
    // On PostgreSQL the searches kept the rows they read, and the later ones found them.
    if (TestDatabase::onPostgres()) {
        EXPECT_NE(families.find("zorvane_row_cache_lookups counter"), std::string::npos)
            << families;
        // metricSample yields the sample's value when that line exists. Hits above 0 show that
        // later searches reused rows kept by earlier ones.
        const auto hits = metricSample(
            metrics.body, "zorvane_row_cache_lookups_total{pool=\"primary\",result=\"hit\"}");
        ASSERT_TRUE(hits) << metrics.body;
        EXPECT_GT(*hits, 0) << metrics.body;
        // This line must be absent: a row gauge reading 0 would mean nothing was kept.
        EXPECT_EQ(metrics.body.find("zorvane_row_cache_rows{pool=\"primary\"} 0\n"),
                  std::string::npos)
            << metrics.body;
        // The posting lists kept: the resources were added one by one, a segment each,
        // so a common term's blocks run past the first ones the searches read.
        for (const char* family :
             {"zorvane_posting_cache_lists gauge", "zorvane_posting_cache_bytes gauge",
              "zorvane_posting_cache_lookups counter"}) {
            EXPECT_NE(families.find(family), std::string::npos) << family << " in\n" << families;
        }
        EXPECT_TRUE(metricSample(metrics.body, "zorvane_posting_cache_lists{pool=\"primary\"}"))
            << metrics.body;
        EXPECT_TRUE(metricSample(
            metrics.body, "zorvane_posting_cache_lookups_total{pool=\"primary\",result=\"miss\"}"))
            << metrics.body;
    } else {
        // Without PostgreSQL, no cache family is exported at all.
        EXPECT_EQ(metrics.body.find("zorvane_row_cache"), std::string::npos) << metrics.body;
        EXPECT_EQ(metrics.body.find("zorvane_posting_cache"), std::string::npos) << metrics.body;
    }
    // The scrape itself is a connection open now.
    EXPECT_EQ(metrics.body.find("zorvane_http_connections{listener=\"service\"} 0\n"),
              std::string::npos);
}

TEST(MetricsAccessTest, LoopbackAndTheGivenRangesOnly)
{
    const MetricsAccess loopbackOnly;
    const MetricsAccess wider({*AddressRange::parse("192.0.2.0/24"),
                               *AddressRange::parse("2001:db8:1::/48"),
                               *AddressRange::parse("198.51.100.7")});
    struct Case
    {
        const char* address;
        bool loopbackOnly;
        bool wider;
    };
    const Case cases[] = {
        {"127.0.0.1", true, true},
        {"127.8.9.10", true, true},
        {"::1", true, true},
        {"::ffff:127.0.0.1", true, true},
        {"192.0.2.7", false, true},
        {"::ffff:192.0.2.200", false, true},
        {"192.0.3.1", false, false},
        {"2001:db8:1:ffff::1", false, true},
        {"2001:db8:2::1", false, false},
        {"198.51.100.7", false, true},
        {"198.51.100.8", false, false},
        {"not an address", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(loopbackOnly.allows(c.address), c.loopbackOnly) << c.address;
        EXPECT_EQ(wider.allows(c.address), c.wider) << c.address;
    }
    // Rejected forms: prefixes above 32 or 128, an empty or non-numeric prefix, a shortened dotted
    // address, a hostname, a missing address, and empty text.
    for (const char* wrong : {"192.0.2.0/33", "2001:db8::/129", "192.0.2.0/", "192.0.2.0/x",
                              "192.0.2/24", "host.example/24", "/24", ""}) {
        EXPECT_FALSE(AddressRange::parse(wrong)) << wrong;
    }
    // A zero-length prefix matches every IPv4 address.
    EXPECT_TRUE(AddressRange::parse("0.0.0.0/0")->contains("203.0.113.5"));
}

} // namespace
