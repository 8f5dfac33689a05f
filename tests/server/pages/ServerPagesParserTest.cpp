// SPDX-License-Identifier: GPL-3.0-or-later
// The result page read back exactly as the powerful search reads it: the client's HTML
// parser finds the result table by its tag text, and each cell gives the link text, the
// detail address and the size label.

#include <string>

#include <QString>

#include <gtest/gtest.h>

#include "core/html/THtmlParser.h"
#include "core/html/THtmlTags.h"
#include "core/workers/ExtractPageThread.h"
#include "protocol/ResourceSite.h"
#include "server/pages/SitePages.h"

using namespace zorvane::server;
namespace protocol = zorvane::protocol;

namespace {

TEST(SitePagesParserTest, EveryResultComesBackThroughTheClientsParser)
{
    site::ResultPageInput input;
    input.siteRoot = "http://127.0.0.1:18721";
    input.keywords = "星河";
    input.total = 3;
    // Sizes pick each unit: 1342177280 / 1024³ = 1.25 GB, 1536 / 1024 = 1.50 KB, and 800 stays in
    // Bytes; the second name holds '&' and quotes that must survive the round trip.
    const std::vector<std::pair<std::string, std::int64_t>> names = {
        {"[星河的归途][2020][1080p].mp4", 1342177280},
        {"Tom & Jerry's 'best'.avi", 1536},
        {"星河第01集.mp4", 800}};
    // Ids start at 40 and rise by one, so the detail addresses checked below end in 40, 41 and 42.
    std::int64_t id = 40;
    for (const auto& [name, size] : names) {
        Resource r;
        r.id = id++;
        r.link.name = name;
        r.link.size = size;
        r.link.hash = "0123456789ABCDEF0123456789ABCDEF";
        input.items.push_back(r);
    }
    const QString page = QString::fromStdString(site::resultPage(input));

    THtmlParser parser;
    parser.Parse(page);
    const QString tableTag = QString::fromUtf8(
        protocol::kResultTableTag.data(), static_cast<qsizetype>(protocol::kResultTableTag.size()));
    int matchingTables = 0;
    std::vector<QString> captions, addresses, sizes;
    for (int t = 0; t < parser.Tables().Count(); ++t) {
        const THtmlTable* table = parser.Tables().Items(t);
        // Only tables whose tag text equals the protocol's result-table tag, ignoring case, are
        // read; every other table on the page is skipped.
        if (table->TagSource().compare(tableTag, Qt::CaseInsensitive) != 0) {
            continue;
        }
        ++matchingTables;
        for (int r = 0; r < table->Rows().Count(); ++r) {
            const THtmlTableRow* row = table->Rows().Items(r);
            for (int c = 0; c < row->Cells().Count(); ++c) {
                const THtmlTableCell* cell = row->Cells().Items(c);
                // A size text is taken from every cell of the result table, so the count of three
                // checked below also means one cell per result.
                sizes.push_back(ExtractSizeText(cell->InnerTextPos(), parser.HTML()));
                for (int k = 0; k < cell->Tags().Count(); ++k) {
                    const THtmlTag* tag = cell->Tags().Items(k);
                    // Only anchors are read; their text must come back equal to the raw name and
                    // their href must be the detail address.
                    if (tag->Name().compare(QStringLiteral("a"), Qt::CaseInsensitive) == 0) {
                        captions.push_back(tag->Text());
                        addresses.push_back(tag->AttributeValue(u"href"));
                    }
                }
            }
        }
    }
    // Exactly one table on the page may carry the result-table tag.
    EXPECT_EQ(matchingTables, 1);
    ASSERT_EQ(captions.size(), 3u);
    ASSERT_EQ(sizes.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(captions[i], QString::fromStdString(names[i].first));
        EXPECT_EQ(addresses[i],
                  QStringLiteral("http://127.0.0.1:18721/file/%1").arg(40 + static_cast<int>(i)));
    }
    EXPECT_EQ(sizes[0], QStringLiteral("文件大小：1.25 GB"));
    EXPECT_EQ(sizes[1], QStringLiteral("文件大小：1.50 KB"));
    EXPECT_EQ(sizes[2], QStringLiteral("文件大小：800 Bytes"));
}

} // namespace
