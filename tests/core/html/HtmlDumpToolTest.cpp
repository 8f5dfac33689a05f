// SPDX-License-Identifier: GPL-3.0-or-later
// The htmldump command as a user runs it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// Outcome of one htmldump run. exitCode stays -1 unless the process exited normally, so a crash
// cannot pass for the 0 or 2 that the tests expect.
struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program at the build-time HTMLDUMP_PATH and collects both output streams once it has
// ended.
RunResult RunDump(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(HTMLDUMP_PATH), arguments);
    // If the program does not finish within 60 seconds, the test fails here, but whatever was
    // already printed is still returned.
    EXPECT_TRUE(process.waitForFinished(60000));
    // After a crash, exitCode() carries no meaning, so it is mapped to -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

TEST(HtmldumpToolTest, PrintsJsonWithKeysInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("page.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // "é" as UTF-8, then a byte that is not UTF-8 at all.
    file.write("<title>caf\xC3\xA9 \xFF</title><a href=x>t</a>");
    file.close();

    const RunResult run = RunDump({QStringLiteral("--method"), QStringLiteral("all"),
                                   QStringLiteral("--closing"), file.fileName()});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // ordered_json keeps the keys in the order the tool printed them. A plain json object would
    // sort them, which would make the key-order check meaningless.
    const auto json = nlohmann::ordered_json::parse(run.out.toStdString());
    std::vector<std::string> keys;
    for (const auto& item : json.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"length", "tags", "forms", "links", "images",
                                              "frames", "metas", "tables", "title", "author",
                                              "description", "keywords", "events"}));
    // The valid UTF-8 "é" passes through unchanged, while the stray 0xFF byte comes back as the
    // Unicode replacement character.
    EXPECT_EQ(json["title"], "caf\xC3\xA9 \xEF\xBF\xBD");
    EXPECT_EQ(json["tags"].size(), 6u); // title, text, </title>, a, text, </a>
    EXPECT_EQ(json["tags"][5]["closing"], true);
    EXPECT_EQ(json["links"][0]["link_text"], "t");
    // The serialized first tag is compared as a prefix, so the field order and values are checked
    // exactly. "<title>" has seven characters, so the 1-based position just past its '>' is 8.
    const std::string firstTagKeys = json["tags"][0].dump();
    EXPECT_EQ(
        firstTagKeys.rfind("{\"name\":\"title\",\"source\":\"title\",\"pos\":8,\"owner\":null,"
                           "\"is_text\":false,\"closing\":false,\"text\":",
                           0),
        0u)
        << firstTagKeys;
}

TEST(HtmldumpToolTest, DefaultsToTagsWithoutClosingTags)
{
    // With only a file argument the output must equal result_page.json byte for byte.
    // HtmlFixtureTest checks that same file with pmTagsOnly and no closing tags, so those must be
    // the tool's defaults.
    const RunResult run = RunDump({QStringLiteral(HTML_FIXTURE_DIR "/result_page.html")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile expected(QStringLiteral(HTML_FIXTURE_DIR "/result_page.json"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(run.out.toStdString(), expected.readAll().toStdString());
}

struct FailureCase
{
    const char* title;
    QStringList arguments;
};

class HtmldumpFailureTest : public testing::TestWithParam<FailureCase>
{};

// Every bad invocation must exit with 2, print nothing to standard output and explain itself on
// standard error.
TEST_P(HtmldumpFailureTest, ExitsWithTwoAndAMessage)
{
    const RunResult run = RunDump(GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_FALSE(run.err.isEmpty());
}

// The cases are a missing path, a directory given as the page, no argument at all, an unknown
// --method value and an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Failures, HtmldumpFailureTest,
    testing::Values(FailureCase{"missing_file", {QStringLiteral("/nonexistent/dir/page.html")}},
                    FailureCase{"directory", {QDir::tempPath()}}, FailureCase{"no_file", {}},
                    FailureCase{"bad_method",
                                {QStringLiteral("--method"), QStringLiteral("fast"),
                                 QStringLiteral(HTML_FIXTURE_DIR "/result_page.html")}},
                    FailureCase{"unknown_option",
                                {QStringLiteral("--fast"),
                                 QStringLiteral(HTML_FIXTURE_DIR "/result_page.html")}}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.title); });

} // namespace
