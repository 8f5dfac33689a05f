// SPDX-License-Identifier: GPL-3.0-or-later
// The service reply from a hostile or broken service: nesting far deeper than any stack,
// and members of every JSON type. Nothing may recurse over the reply's depth.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "core/session/ServiceReply.h"

namespace {

constexpr int kDeep = 300000;

/// `depth` arrays (or objects with the member "a") nested in one another.
std::string nested(int depth, bool objects)
{
    // The reserve covers the longest case: each object level adds the five characters of the
    // opener and one closer, so depth 2 with objects gives {"a":{"a":1}}, 13 characters, within 2
    // * 6 + 2 = 14.
    std::string text;
    text.reserve(static_cast<std::size_t>(depth) * 6 + 2);
    for (int i = 0; i < depth; ++i) {
        text += objects ? "{\"a\":" : "[";
    }
    text += "1";
    for (int i = 0; i < depth; ++i) {
        text += objects ? "}" : "]";
    }
    return text;
}

// Converts the UTF-8 test text to a QString; an empty optional stands for a text that is no reply
// at all, while an engaged one holds every element read.
std::optional<std::vector<TServiceItem>> parse(const std::string& reply)
{
    return ParseServiceReply(QString::fromStdString(reply));
}

// Chooses whether the deep value is built from arrays or from objects; `name` becomes the suffix
// of each instantiated test's name.
struct DeepCase
{
    const char* name;
    bool objects;
};

// Lets googletest print a case by its name rather than dumping the struct's bytes.
void PrintTo(const DeepCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeepReply : public testing::TestWithParam<DeepCase>
{
protected:
    // Builds the whole deep text again on each call, which is 600001 characters for arrays and
    // 1800001 for objects.
    std::string deep() const { return nested(kDeep, GetParam().objects); }
};

// Element 0 is an empty object in these replies, so the member under test is always in element 1;
// the members after the deep value must still be read.
TEST_P(DeepReply, InTheNameGivesEmptyText)
{
    const auto items = parse(R"([{},{"DIT_NAME":)" + deep() +
                             R"(,"DIT_ED2K":"ed2k://|file|a|1|A|/","DIT_SIZE":"1"}])");
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(items->at(1).Name, QString());
    EXPECT_EQ(items->at(1).Ed2k, QStringLiteral("ed2k://|file|a|1|A|/"));
    EXPECT_EQ(items->at(1).Size, QStringLiteral("1"));
}

TEST_P(DeepReply, InEveryReadMemberGivesEmptyTexts)
{
    const auto items = parse(R"([{},{"DIT_NAME":)" + deep() + R"(,"DIT_ED2K":)" + deep() +
                             R"(,"DIT_SIZE":)" + deep() + "}]");
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    EXPECT_TRUE(items->at(1).Name.isEmpty());
    EXPECT_TRUE(items->at(1).Ed2k.isEmpty());
    EXPECT_TRUE(items->at(1).Size.isEmpty());
}

TEST_P(DeepReply, InAnotherMemberLeavesTheOthers)
{
    // The deep values sit under members the item never reads, and a numeric size still arrives as
    // the text "2048".
    const auto items = parse(R"([{"x":)" + deep() + R"(},{"y":)" + deep() +
                             R"(,"DIT_NAME":"电影","DIT_SIZE":2048}])");
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ(items->at(1).Name, QStringLiteral("电影"));
    EXPECT_EQ(items->at(1).Size, QStringLiteral("2048"));
}

TEST_P(DeepReply, AsAnElementIsAnEmptyItem)
{
    // A deep value standing as an element of its own still yields an item, so three items come
    // back and the one after it keeps its name.
    const auto items = parse("[{}," + deep() + R"(,{"DIT_NAME":"n"}])");
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 3u);
    EXPECT_TRUE(items->at(1).Name.isEmpty());
    EXPECT_EQ(items->at(2).Name, QStringLiteral("n"));
}

TEST_P(DeepReply, UnclosedIsNoReply)
{
    // Half of the deep text holds only openers and no closer: 300000 brackets for arrays, or
    // 180000 openers for objects.
    const std::string open = deep().substr(0, deep().size() / 2);
    EXPECT_FALSE(parse(R"([{},{"DIT_NAME":)" + open).has_value());
    // The same unclosed text as the whole reply, not inside a member, must fail too.
    EXPECT_FALSE(parse("[" + open).has_value());
}

// The third argument names the two instances "Arrays" and "Objects" from each case's name.
INSTANTIATE_TEST_SUITE_P(Nesting, DeepReply,
                         testing::Values(DeepCase{"Arrays", false}, DeepCase{"Objects", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DeepReply, WholeReplyNestedIsAnArrayOfOneEmptyItem)
{
    // The outermost bracket is taken as the reply's array, and everything inside it is its one
    // element.
    const auto items = parse(nested(kDeep, false));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1u);
    EXPECT_TRUE(items->at(0).Name.isEmpty());
}

TEST(DeepReply, WholeReplyAsDeepObjectIsNoReply)
{
    // An object at the top is not accepted as a reply, however it nests.
    EXPECT_FALSE(parse(nested(kDeep, true)).has_value());
}

// A member becomes text only when it is a string, a number or a boolean.
struct MemberCase
{
    const char* name;
    const char* json;
    const char* expected;
};

void PrintTo(const MemberCase& c, std::ostream* os)
{
    *os << c.name;
}

class MemberText : public testing::TestWithParam<MemberCase>
{};

TEST_P(MemberText, OfEveryJsonType)
{
    // The same value is tried under each of the three read members in turn.
    for (const char* member : {"DIT_NAME", "DIT_ED2K", "DIT_SIZE"}) {
        const auto items =
            parse(std::string(R"([{},{")") + member + R"(":)" + GetParam().json + "}]");
        ASSERT_TRUE(items.has_value()) << member;
        ASSERT_EQ(items->size(), 2u);
        const TServiceItem& item = items->at(1);
        // Picks the item's field that belongs to the member being tried.
        const QString& text = std::string(member) == "DIT_NAME"   ? item.Name
                              : std::string(member) == "DIT_ED2K" ? item.Ed2k
                                                                  : item.Size;
        EXPECT_EQ(text, QString::fromUtf8(GetParam().expected)) << member;
    }
}

// Float expects "1500.0" for 1.5e3, and Large is 2^64 - 1 kept whole as text; LastOfTwoWins
// injects members, so for DIT_NAME the element becomes {"DIT_NAME":"first","DIT_NAME":"x",...} and
// the later "x" is what counts.
INSTANTIATE_TEST_SUITE_P(
    Types, MemberText,
    testing::Values(MemberCase{"String", R"("a\tb")", "a\tb"},
                    MemberCase{"EmptyString", R"("")", ""}, MemberCase{"Unsigned", "2048", "2048"},
                    MemberCase{"Negative", "-5", "-5"},
                    MemberCase{"Large", "18446744073709551615", "18446744073709551615"},
                    MemberCase{"Float", "1.5e3", "1500.0"}, MemberCase{"True", "true", "true"},
                    MemberCase{"False", "false", "false"}, MemberCase{"Null", "null", ""},
                    MemberCase{"EmptyArray", "[]", ""}, MemberCase{"Array", R"([1,"a"])", ""},
                    MemberCase{"EmptyObject", "{}", ""},
                    MemberCase{"Object", R"({"DIT_NAME":"inner"})", ""},
                    MemberCase{"LastOfTwoWins",
                               R"("first","DIT_NAME":"x","DIT_ED2K":"x","DIT_SIZE":"x")", "x"}),
    [](const auto& info) { return std::string(info.param.name); });

// Members of nested objects never count as the element's own.
TEST(MemberText, NestedMembersAreNotTheElements)
{
    // DIT_NAME and DIT_SIZE appear only inside the object under "x", so only the element's own
    // DIT_ED2K fills a field.
    const auto items = parse(R"([{},{"x":{"DIT_NAME":"inner","DIT_SIZE":1},"DIT_ED2K":"e"}])");
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 2u);
    EXPECT_TRUE(items->at(1).Name.isEmpty());
    EXPECT_TRUE(items->at(1).Size.isEmpty());
    EXPECT_EQ(items->at(1).Ed2k, QStringLiteral("e"));
}

// --- Replies that flood ---

struct CapCase
{
    const char* name;
    std::string reply;
    // Passed as the cap to ReadServiceReply; element 0 is never counted against it.
    int most;                 ///< elements read after element 0
    std::optional<int> items; ///< elements read, element 0 included; none: no reply
    // Whether reading stopped at the cap with elements still left in the reply.
    bool cut;
};

void PrintTo(const CapCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyCap : public ::testing::TestWithParam<CapCase>
{};

/// Element 0, then `count` copies of `element`, then `tail`.
std::string repeated(int count, const std::string& element, const std::string& tail = "]")
{
    // Every reply built here starts with the element {"count":0}; the copies follow it, each after
    // a comma.
    std::string text = "[{\"count\":0}";
    for (int i = 0; i < count; ++i) {
        text += "," + element;
    }
    return text + tail;
}

TEST_P(ReplyCap, ReadsNoFurtherThanTheCap)
{
    const CapCase& c = GetParam();
    // Reads the reply with the case's cap instead of the default.
    const auto reply = ReadServiceReply(QString::fromStdString(c.reply), c.most);
    ASSERT_EQ(reply.has_value(), c.items.has_value());
    if (reply) {
        EXPECT_EQ(static_cast<int>(reply->Items.size()), *c.items);
        EXPECT_EQ(reply->Cut, c.cut);
    }
}

// OneBeyond shows that four elements after element 0 with a cap of 3 give 4 items and a cut;
// ArraysCount shows that an array element counts once. The broken cases show that text past the
// cap is never parsed, while broken text before the cap makes the whole reply fail.
INSTANTIATE_TEST_SUITE_P(
    Caps, ReplyCap,
    ::testing::Values(
        CapCase{"UpToTheCap", repeated(3, "{}"), 3, 4, false},
        CapCase{"OneBeyond", repeated(4, "{}"), 3, 4, true},
        CapCase{"ScalarsCount", repeated(20000, "0"), 1000, 1001, true},
        CapCase{"ArraysCount", repeated(5, "[1,2]"), 2, 3, true},
        CapCase{"BrokenAfterTheCapIsNotRead", repeated(5, "{}", ",{,,not json"), 5, 6, true},
        CapCase{"BrokenBeforeTheCapIsNoReply", repeated(2, "{}", ",{,,"), 5, std::nullopt, false},
        CapCase{"DefaultCapIsAThousand", repeated(1000, "{}"), kMostServiceElements, 1001, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplyCap, TellsObjectsFromOtherElements)
{
    // With no cap given, the default cap applies; element 0 here is {"count":3}, an object.
    const auto reply = ReadServiceReply(QStringLiteral(
        R"([{"count":3},{"DIT_ED2K":"ed2k://x"},0,"text",[{"DIT_ED2K":"y"}],null,{}])"));
    ASSERT_TRUE(reply);
    std::vector<bool> objects;
    for (const TServiceItem& item : reply->Items) {
        objects.push_back(item.Object);
    }
    // Only JSON objects have Object set: the number, the string, the array and null do not, while
    // the empty object {} does.
    EXPECT_EQ(objects, (std::vector<bool>{true, true, false, false, false, false, true}));
    EXPECT_EQ(reply->Items[1].Ed2k, QStringLiteral("ed2k://x"));
    EXPECT_TRUE(reply->Items[1].HasEd2k);
    EXPECT_FALSE(reply->Items[6].HasEd2k) << "{} has no link member";
    EXPECT_TRUE(reply->Items[4].Ed2k.isEmpty()) << "a link inside an array is no element's";
}

} // namespace
