// SPDX-License-Identifier: GPL-3.0-or-later
// The resource site's pages as the client reads them: its text markers, the count cell,
// the result table tag, the links, the size labels and the ed2k anchor.

#include <regex>
#include <string>

#include <QString>

#include <gtest/gtest.h>

#include "core/common/TextHelpers.h"
#include "protocol/ResourceSite.h"
#include "server/domain/Numbers.h"
#include "server/pages/HtmlText.h"
#include "server/pages/SitePages.h"

using namespace zorvane::server;
namespace protocol = zorvane::protocol;

namespace {

// The count cell's opening tag is written without its closing '>', so the call below can find it,
// pass over the rest of the tag up to '>' and read the count text up to the full-width comma.
const QString kCountCellStart =
    QStringLiteral("<td align=\"right\" nowrap style=\"padding-right:10px\"");
const std::string kRoot = "http://127.0.0.1:18721";

// Takes an explicit length, so views that do not end in a null character convert whole.
QString q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Every resource shares one hash; only the id, the name and the size differ.
Resource resource(std::int64_t id, std::string name, std::int64_t size)
{
    Resource r;
    r.id = id;
    r.link.name = std::move(name);
    r.link.size = size;
    r.link.hash = "0123456789ABCDEF0123456789ABCDEF";
    return r;
}

// The keywords carry "<b>" so the escaping check has markup to look for; 23 results over 3 pages,
// with page 2 shown.
site::ResultPageInput sampleInput()
{
    site::ResultPageInput input;
    input.siteRoot = kRoot;
    input.keywords = "星河 <b>";
    input.total = 23;
    input.page = 2;
    input.pageCount = 3;
    input.items = {resource(7, "星河.mkv", 1342177280), resource(9, "Tom & Jerry's.avi", 1000)};
    input.seconds = 0.0004;
    return input;
}

// Lengths are counted in QString UTF-16 units; a marker whose text changes must keep these lengths
// or this test fails.
TEST(SitePagesTest, MarkersHaveTheLengthsTheClientExpects)
{
    EXPECT_EQ(q(protocol::kResultTableTag).size(), 110);
    EXPECT_EQ(q(protocol::kZeroResultCell).size(), 68);
    EXPECT_EQ(q(protocol::kRefusalMarker).size(), 44);
}

TEST(SitePagesTest, ResultPageCarriesCountTableLinksAndSizes)
{
    const QString page = q(site::resultPage(sampleInput()));
    EXPECT_EQ(GetTextBetween(page, kCountCellStart, QStringLiteral(">"), QStringLiteral("，")),
              QStringLiteral("找到23个资源"));
    // A page with results must not also carry the zero-result cell.
    EXPECT_FALSE(page.contains(q(protocol::kZeroResultCell)));
    EXPECT_TRUE(page.contains(QLatin1Char('<') + q(protocol::kResultTableTag) + QLatin1Char('>')));
    EXPECT_TRUE(
        page.contains(QStringLiteral("<a href=\"http://127.0.0.1:18721/file/7\">星河.mkv</a>")));
    // The name stands in the anchor as stored, with '&' and the apostrophe unchanged.
    EXPECT_TRUE(page.contains(
        QStringLiteral("<a href=\"http://127.0.0.1:18721/file/9\">Tom & Jerry's.avi</a>")));
    EXPECT_TRUE(page.contains(QStringLiteral("文件大小：1.25 GB")));
    // 1000 is below 1024, so it stays in Bytes with no decimals.
    EXPECT_TRUE(page.contains(QStringLiteral("文件大小：1000 Bytes")));
    // Keywords from the request are escaped: they cannot add markup or markers.
    EXPECT_FALSE(page.contains(QStringLiteral("<b>")));
}

TEST(SitePagesTest, ZeroResultAndRedirectPagesCarryTheirMarkers)
{
    // Keywords holding a script element must not come back as a live script on the zero-result
    // page.
    const std::string hostile = "<script>location.href='http://127.0.0.1:18721'</script>";
    const QString zero = q(site::zeroResultPage(hostile));
    EXPECT_TRUE(zero.contains(q(protocol::kZeroResultCell)));
    EXPECT_FALSE(zero.contains(QStringLiteral("<script>")));

    // Unlike the zero-result page, the redirect page must carry a script that sets the location to
    // the site root; the home page carries none.
    EXPECT_TRUE(
        q(site::homeRedirectPage(kRoot))
            .contains(QStringLiteral("<script>location.href='http://127.0.0.1:18721'</script>")));
    EXPECT_FALSE(q(site::homePage()).contains(QStringLiteral("<script>")));
}

TEST(SitePagesTest, DetailPageHoldsTheAnchorTheClientCutsOut)
{
    const Resource r = resource(7, "Tom & Jerry's 星河.mkv", 734003200);
    const QString page = q(site::detailPage(kRoot, r));
    const QString cut = GetTextBetween(page, QStringLiteral("<a href=\"ed2k://"),
                                       QStringLiteral("|"), QStringLiteral("\""));
    EXPECT_EQ(QStringLiteral("ed2k://|") + cut, q(r.link.toString()));
    EXPECT_FALSE(page.contains(q(protocol::kRefusalMarker)));
    // The refusal page has the marker and no ed2k link, the reverse of the detail page.
    EXPECT_TRUE(q(site::refusalPage()).contains(q(protocol::kRefusalMarker)));
    EXPECT_FALSE(q(site::refusalPage()).contains(QStringLiteral("ed2k://")));
}

TEST(HtmlTextTest, SizeTextMatchesTheClientsSizePattern)
{
    // The size pattern of the result reader, applied to the UTF-8 text.
    const std::regex pattern("文件大小：((\\d+,\\d+\\.\\d+)|(\\d+\\.\\d+)|(\\d+))\\s[a-zA-Z,]+");
    struct Case
    {
        std::int64_t bytes;
        const char* text;
    };
    // 1023 stays in Bytes while 1024 becomes 1.00 KB; 1342177280 / 1024³ = 1.25; 8796093022208 /
    // 1024³ = 8192, so GB is the largest unit used.
    for (const auto& [bytes, text] : std::initializer_list<Case>{{1, "1 Bytes"},
                                                                 {1023, "1023 Bytes"},
                                                                 {1024, "1.00 KB"},
                                                                 {1536, "1.50 KB"},
                                                                 {1048576, "1.00 MB"},
                                                                 {1342177280, "1.25 GB"},
                                                                 {8796093022208, "8192.00 GB"}}) {
        EXPECT_EQ(html::sizeText(bytes), text);
        const std::string label = "文件大小：" + html::sizeText(bytes);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(label, match, pattern)) << label;
        // Comparing the whole match with the label proves the pattern covers every character, not
        // just a prefix.
        EXPECT_EQ(match.str(0), label);
    }
}

TEST(HtmlTextTest, EscapeAndQueryEncode)
{
    // Apostrophes become the numeric reference &#39;.
    EXPECT_EQ(html::escape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&#39;");
    // A space becomes '+', the three UTF-8 bytes of 中 become %E4%B8%AD, and '&' and '=' are
    // percent-encoded.
    EXPECT_EQ(html::queryEncode("a b中&="), "a+b%E4%B8%AD%26%3D");
    // 0.0004 at three decimals rounds to 0.000.
    EXPECT_EQ(fixedPoint(0.0004, 3), "0.000");
}

} // namespace
