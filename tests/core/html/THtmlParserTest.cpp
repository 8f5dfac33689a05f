// SPDX-License-Identifier: GPL-3.0-or-later
// The scan rules, each as an input page and fragments that its dump must (or must not)
// contain.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlTestSupport.h"

using namespace std::string_literals;
using zorvane::html::test::DumpOf;
using zorvane::html::test::TestName;

namespace {

// One scan rule as data: a page, how to parse it, and what the dump must and must not hold. The
// tags, links, forms, tables and events in the dump refer to entries by their index in the "tags"
// array, counted from 0. For example, in "<b><i></b><u>" the u entry has owner 1, the i tag, which
// shows that the mismatched end tag closed nothing.
struct ParserCase
{
    // Passed to TestName by CaseName to name the instance in test output. It must stay distinct
    // within its suite after that mapping, because gtest rejects repeated parameter names.
    const char* title;
    // Kept as std::string so it can hold NUL bytes. The "NUL bytes" case builds it with the s
    // suffix; a plain literal would end at the first NUL, leaving only "<a".
    std::string html;
    // Selects which entries the parser records. The cases show that pmTextOnly records text runs
    // and comments but no element tags, forms or links. pmTagsOnly records text only inside links,
    // so "a/b" and "tail" are absent while "w/x" is present. pmAll records every text run, blank
    // runs included.
    THtmlParseMethod method;
    // Third argument to DumpOf. The cases that set it expect end tags as entries with "closing":
    // true and an empty source, for example </td>, </tr> and </table> in the table case. Cases
    // that leave it false never rely on such entries.
    bool closing;
    std::vector<std::string> present;
    // A fragment here must occur nowhere in the dump. Broad fragments rule out a whole kind of
    // entry. For example, "tail" shows that text after the last tag is not recorded, and
    // "\"closing\": true" shows that a stray --> in text adds no end entry.
    std::vector<std::string> absent;
};

// Empty fixture whose only job is to bind ParserCase as the parameter type shared by TEST_P and
// every INSTANTIATE_TEST_SUITE_P suite: Boundaries, Tags, Comments, Methods and Structure.
class ParserDumpTest : public testing::TestWithParam<ParserCase>
{};

// Each instance parses one page and checks the dump only by substring search, so a case pins just
// the entries it cares about and ignores the rest. The "empty input" case is the exception: its
// single fragment is the whole dump, so any change to the key order, spacing or line breaks of the
// dump breaks that case.
TEST_P(ParserDumpTest, DumpHoldsExpectedFragments)
{
    // GetParam hands back the ParserCase stored by the suite's Values list. That value outlives
    // the test body, so holding a reference is enough.
    const ParserCase& c = GetParam();
    // Built once and searched for every fragment. Both loops read the same text, so presence and
    // absence are judged against one parse.
    const std::string dump = DumpOf(c.html, c.method, c.closing);
    // A fragment passes if it occurs at least once anywhere; its position and repeat count are not
    // checked. That is why fragments carry neighbouring keys such as name, source, pos and owner:
    // a bare value like "\"source\": \"x\"" could match some other entry.
    for (const std::string& fragment : c.present) {
        // EXPECT rather than ASSERT, so one run reports every missing fragment, not just the
        // first. The message prints the whole dump, so the actual entries can be compared with the
        // expected text.
        EXPECT_NE(dump.find(fragment), std::string::npos) << "missing: " << fragment << "\n"
                                                          << dump;
    }
    // Absent fragments are checked after all present ones. A case may list both kinds, and a
    // failure in one loop does not hide failures in the other.
    for (const std::string& fragment : c.absent) {
        // Same reporting as above: each unexpected fragment is named, followed by the full dump.
        EXPECT_EQ(dump.find(fragment), std::string::npos) << "unexpected: " << fragment << "\n"
                                                          << dump;
    }
}

// Name generator passed as the last argument of each suite. gtest refuses a generated name that
// repeats within the suite or holds characters other than letters, digits and underscores. Titles
// contain spaces and hyphens, so they only work as names after TestName.
std::string CaseName(const testing::TestParamInfo<ParserCase>& info)
{
    // Only the title is used, so two cases with different pages but the same title would collide.
    return TestName(info.param.title);
}

// Empty input, text without tags, cut-off input.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ParserDumpTest,
    testing::Values(
        ParserCase{"empty input",
                   "",
                   pmAll,
                   true,
                   {"{\"length\": 0,\n \"tags\": [],\n \"forms\": [],\n \"links\": [],\n "
                    "\"images\": [],\n \"frames\": [],\n \"metas\": [],\n \"tables\": [],\n "
                    "\"title\": \"\",\n \"author\": \"\",\n \"description\": \"\",\n "
                    "\"keywords\": \"\",\n \"events\": []}\n"},
                   {}},
        ParserCase{"text without tags all", "hello world", pmAll, false, {"\"tags\": [],"}, {}},
        ParserCase{"text without tags text only",
                   "hello > world",
                   pmTextOnly,
                   false,
                   {"\"tags\": [],"},
                   {}},
        ParserCase{"text after the last tag",
                   "<b>x</b>tail",
                   pmAll,
                   false,
                   {"{\"name\": \"\", \"source\": \"x\", \"pos\": 4, \"owner\": 0"},
                   {"tail"}},
        ParserCase{"tag cut off at the end",
                   "<b>x<i",
                   pmAll,
                   false,
                   {"\"source\": \"x\", \"pos\": 4"},
                   {"\"name\": \"i\""}},
        ParserCase{"slash as last character", "<b/", pmAll, false, {"\"tags\": [],"}, {}},
        ParserCase{"empty tags",
                   "<><b></><i>",
                   pmTagsOnly,
                   true,
                   {"{\"name\": \"\", \"source\": \"\", \"pos\": 6, \"owner\": null, "
                    "\"is_text\": false, \"closing\": true",
                    "{\"name\": \"i\", \"source\": \"i\", \"pos\": 12, \"owner\": 0"},
                   {}},
        ParserCase{"NUL bytes",
                   "<a\0b x=\0>\0<i>"s,
                   pmAll,
                   false,
                   {"{\"name\": \"a\\u0000b\", \"source\": \"a\\u0000b x=\\u0000\"",
                    "[\"x\", \"\\u0000\", 8]", "\"source\": \"\\u0000\", \"pos\": 10"},
                   {}}),
    CaseName);

// Start and end tags, slashes and stray angle brackets.
INSTANTIATE_TEST_SUITE_P(
    Tags, ParserDumpTest,
    testing::Values(
        ParserCase{"self-closing start tag owns nothing",
                   "<div/><p>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"div\", \"source\": \"div\", \"pos\": 7, \"owner\": null",
                    "{\"name\": \"p\", \"source\": \"p\", \"pos\": 10, \"owner\": null"},
                   {}},
        ParserCase{"br with and without slash",
                   "<br/><br><p>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"br\", \"source\": \"br\", \"pos\": 6, \"owner\": null",
                    "{\"name\": \"br\", \"source\": \"br\", \"pos\": 10, \"owner\": null",
                    "{\"name\": \"p\", \"source\": \"p\", \"pos\": 13, \"owner\": null"},
                   {}},
        ParserCase{"unquoted value ending in a slash",
                   "<a href=/x/>t</a><i>",
                   pmTagsOnly,
                   false,
                   {"\"source\": \"a href=/x\"", "[[\"href\", \"/x\", 9]]",
                    "\"links\": [{\"tag\": 0, \"tags\": [], \"link_text\": \"\"}]",
                    "{\"name\": \"i\", \"source\": \"i\", \"pos\": 21, \"owner\": null"},
                   {"\"is_text\": true"}},
        ParserCase{"slash inside a tag name",
                   "<a/b>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"a/b\", \"source\": \"a/b\""},
                   {"\"links\": [{"}},
        ParserCase{"end tag with a blank closes nothing",
                   "<b>x</b ><i>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"i\", \"source\": \"i\", \"pos\": 13, \"owner\": 0"},
                   {}},
        ParserCase{"end tag a with a blank keeps the link",
                   "<a href=x>t</a >u<i>",
                   pmTagsOnly,
                   false,
                   {"\"links\": [{\"tag\": 0, \"tags\": [1, 2, 3], \"link_text\": \"tu\"}]"},
                   {}},
        ParserCase{"mismatched end tag closes nothing",
                   "<b><i></b><u>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"u\", \"source\": \"u\", \"pos\": 14, \"owner\": 1"},
                   {}},
        ParserCase{"closing bracket inside a quoted value",
                   "<a title=\"x>y\">z<i>",
                   pmAll,
                   false,
                   {"\"source\": \"a title=\\\"x\", \"pos\": 13", "[[\"title\", \"x\", 11]]",
                    "{\"name\": \"\", \"source\": \"y\\\"z\", \"pos\": 14, \"owner\": 0, "
                    "\"is_text\": true"},
                   {}},
        ParserCase{"quoted part inside an unquoted value",
                   "<a n=x\"y z\"w v='1'>",
                   pmTagsOnly,
                   false,
                   {"[[\"n\", \"xy z\", 6], [\"w\", \"\", 0], [\"v\", \"1\", 17]]"},
                   {}},
        ParserCase{
            "opening bracket inside a tag is dropped",
            "<a <b>x",
            pmTagsOnly,
            false,
            {"{\"name\": \"a\", \"source\": \"a b\", \"pos\": 7", "\"attrs\": [[\"b\", \"\", 0]]"},
            {}},
        ParserCase{"closing bracket in text is dropped",
                   "<p>a>b<i>",
                   pmAll,
                   false,
                   {"{\"name\": \"\", \"source\": \"ab\", \"pos\": 5, \"owner\": 0"},
                   {}},
        ParserCase{"less-than inside a script starts a tag",
                   "<script>if (a<b) x</script><i>",
                   pmTagsOnly,
                   true,
                   {"{\"name\": \"b) xscript\", \"source\": \"\", \"pos\": 15, \"owner\": null, "
                    "\"is_text\": false, \"closing\": true",
                    "{\"name\": \"i\", \"source\": \"i\", \"pos\": 31, \"owner\": 0"},
                   {}},
        ParserCase{"line breaks and tabs leave the tag source",
                   "<a\r\n\thref=x\ntitle='a\tb'>",
                   pmTagsOnly,
                   false,
                   {"\"source\": \"ahref=xtitle='ab'\"",
                    "[[\"href\", \"x\", 11], [\"title\", \"a\\tb\", 20]]"},
                   {}},
        ParserCase{"character references stay as written",
                   "<a href=\"?a=1&amp;b=2\">&lt;x&gt;</a>",
                   pmTagsOnly,
                   false,
                   {"[[\"href\", \"?a=1&amp;b=2\", 10]]", "\"link_text\": \"&lt;x&gt;\""},
                   {}},
        ParserCase{"doctype has no attributes",
                   "<!DOCTYPE html PUBLIC \"x\"><p>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"!DOCTYPE\", \"source\": \"!DOCTYPE html PUBLIC \\\"x\\\"\", "
                    "\"pos\": 27, \"owner\": null, \"is_text\": false, \"closing\": false, "
                    "\"text\": \"!DOCTYPE html PUBLIC \\\"x\\\"\", \"attrs\": []}",
                    "{\"name\": \"p\", \"source\": \"p\", \"pos\": 30, \"owner\": null"},
                   {}},
        ParserCase{"non-closing names ignore case",
                   "<BR>x<IMG src=a><p>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"p\", \"source\": \"p\", \"pos\": 20, \"owner\": null",
                    "\"images\": [1]"},
                   {}},
        ParserCase{"control characters around a non-closing name",
                   "<img\v><p>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"img\\u000b\"",
                    "{\"name\": \"p\", \"source\": \"p\", \"pos\": 10, \"owner\": null"},
                   {"\"images\": [0]"}},
        ParserCase{"unclosed meta owns what follows",
                   "<meta name=a><p>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"p\", \"source\": \"p\", \"pos\": 17, \"owner\": 0"},
                   {}}),
    CaseName);

// Comments.
INSTANTIATE_TEST_SUITE_P(
    Comments, ParserDumpTest,
    testing::Values(
        ParserCase{"comment becomes a tag and hides its content",
                   "<b><!-- <i> --><u>",
                   pmTagsOnly,
                   false,
                   {"{\"name\": \"!--\", \"source\": \"!--\", \"pos\": 8, \"owner\": 0, "
                    "\"is_text\": false, \"closing\": false, \"text\": \"!--\", \"attrs\": []}",
                    "{\"name\": \"u\", \"source\": \"u\", \"pos\": 19, \"owner\": 0"},
                   {"\"name\": \"i\""}},
        ParserCase{"unterminated comment hides the rest",
                   "<b><!-- <i>x",
                   pmAll,
                   false,
                   {"\"name\": \"!--\""},
                   {"\"name\": \"i\"", "\"is_text\": true"}},
        ParserCase{"three hyphens do not end a comment",
                   "<!-- a ---><i><!-- --><u>",
                   pmTagsOnly,
                   false,
                   {"\"name\": \"u\""},
                   {"\"name\": \"i\""}},
        ParserCase{"empty comment with four hyphens does not end",
                   "<!----><i>--><u>",
                   pmTagsOnly,
                   false,
                   {"\"name\": \"u\""},
                   {"\"name\": \"i\""}},
        ParserCase{"comment made in text-only parses",
                   "<p>one<!--c--><b>two</b>three<i>",
                   pmTextOnly,
                   false,
                   {"\"tags\": [\n  {\"name\": \"\", \"source\": \"one\", \"pos\": 4, \"owner\": "
                    "null, \"is_text\": true",
                    "{\"name\": \"!--\", \"source\": \"!--\", \"pos\": 11, \"owner\": null",
                    "\"source\": \"two\", \"pos\": 18, \"owner\": null",
                    "\"source\": \"three\", \"pos\": 25, \"owner\": null",
                    "\"forms\": [],\n \"links\": [],\n \"images\": [],\n \"frames\": [],\n "
                    "\"metas\": [],\n \"tables\": [],"},
                   {"\"name\": \"p\"", "\"name\": \"b\"", "\"name\": \"i\""}},
        ParserCase{"comment end recorded",
                   "<b><!--x--><i>",
                   pmTagsOnly,
                   true,
                   {"{\"name\": \"!--\", \"source\": \"\", \"pos\": 9, \"owner\": null, "
                    "\"is_text\": false, \"closing\": true"},
                   {}},
        ParserCase{"end lexem in text records nothing",
                   "<p>a --> b<i>",
                   pmAll,
                   true,
                   {"\"source\": \"a -- b\""},
                   {"\"closing\": true"}},
        ParserCase{"comment inside a link and a cell",
                   "<table><tr><td><a href=x><!--c-->t</a>",
                   pmTagsOnly,
                   false,
                   {"\"cells\": [{\"tag\": 2, \"tags\": [3, 4, 5]}]",
                    "\"links\": [{\"tag\": 3, \"tags\": [4, 5], \"link_text\": \"t\"}]"},
                   {}}),
    CaseName);

// Parse methods and document texts.
INSTANTIATE_TEST_SUITE_P(
    Methods, ParserDumpTest,
    testing::Values(ParserCase{"tags only records text inside links only",
                               "<p>a/b<a href=x>w/x</a>tail<i>",
                               pmTagsOnly,
                               false,
                               {"{\"name\": \"\", \"source\": \"w/x\", \"pos\": 17, \"owner\": 1, "
                                "\"is_text\": true"},
                               {"a/b", "tail"}},
                    ParserCase{"all records blank runs",
                               "<p> </p>\n<b>",
                               pmAll,
                               false,
                               {"\"source\": \" \", \"pos\": 4, \"owner\": 0",
                                "\"source\": \"\\n\", \"pos\": 9, \"owner\": null"},
                               {}},
                    ParserCase{
                        "document texts in all",
                        "<title>My Title </title><meta name=\"AUTHOR\" content=\"Ann\">"
                        "<meta name=description content=D><meta name=keywords content=\"k\">"
                        "<meta name=keywords content=\"second\"><meta name=other>",
                        pmAll,
                        false,
                        {"\"title\": \"My Title \",\n \"author\": \"Ann\",\n \"description\": "
                         "\"D\",\n \"keywords\": \"k\",",
                         "\"metas\": [2, 3, 4, 5, 6]"},
                        {}},
                    ParserCase{"no title in tags only",
                               "<title>T</title><meta name=author content=A>",
                               pmTagsOnly,
                               false,
                               {"\"title\": \"\",\n \"author\": \"A\","},
                               {}},
                    ParserCase{"no title or metas in text only",
                               "<title>T</title><meta name=author content=A>",
                               pmTextOnly,
                               false,
                               {"\"title\": \"\",\n \"author\": \"\","},
                               {}}),
    CaseName);

// Forms, links and tables.
INSTANTIATE_TEST_SUITE_P(
    Structure, ParserDumpTest,
    testing::Values(
        ParserCase{"controls join the innermost open form",
                   "<input name=a><form id=1><div><form id=2><select><textarea>",
                   pmTagsOnly,
                   false,
                   {"\"forms\": [{\"tag\": 1, \"controls\": []}, {\"tag\": 3, \"controls\": [4, "
                    "5]}]",
                    "[\"ParseFormControl\", 3, 4]"},
                   {"[\"ParseFormControl\", 1"}},
        ParserCase{"control deep inside a form",
                   "<form><div><p><input><FORM></form><INPUT>",
                   pmTagsOnly,
                   false,
                   {"\"forms\": [{\"tag\": 0, \"controls\": [3, 5]}, {\"tag\": 4, \"controls\": "
                    "[]}]"},
                   {}},
        ParserCase{"closed form takes no more controls",
                   "<form><input></form><input>",
                   pmTagsOnly,
                   false,
                   {"\"forms\": [{\"tag\": 0, \"controls\": [1]}]"},
                   {}},
        ParserCase{"link inside a link",
                   "<a href=1>x<a href=2>y<b>z</a>w<i>",
                   pmTagsOnly,
                   false,
                   {"\"links\": [{\"tag\": 0, \"tags\": [1, 2], \"link_text\": \"x\"}, "
                    "{\"tag\": 2, \"tags\": [3, 4, 5], \"link_text\": \"yz\"}]"},
                   {"\"source\": \"w\""}},
        ParserCase{"self-closing link ends the current link",
                   "<a href=1>x<a name=2/>y<i>",
                   pmTagsOnly,
                   false,
                   {"\"links\": [{\"tag\": 0, \"tags\": [1, 2], \"link_text\": \"x\"}, "
                    "{\"tag\": 2, \"tags\": [], \"link_text\": \"\"}]"},
                   {"\"source\": \"y\""}},
        ParserCase{"closing tags of a table",
                   "<table><tr><td>x</td></tr></table>",
                   pmTagsOnly,
                   true,
                   {"{\"name\": \"td\", \"source\": \"\", \"pos\": 17, \"owner\": 1, \"is_text\": "
                    "false, \"closing\": true, \"text\": \"\", \"attrs\": []}",
                    "{\"name\": \"tr\", \"source\": \"\", \"pos\": 22, \"owner\": 0",
                    "{\"name\": \"table\", \"source\": \"\", \"pos\": 27, \"owner\": null",
                    "\"cells\": [{\"tag\": 2, \"tags\": []}]"},
                   {"[\"ParseTag\", 3]", "[\"ParseTag\", 4]", "[\"ParseTag\", 5]"}},
        ParserCase{"content after a cell end stays in the cell",
                   "<table><tr><td>a</td><b>x</b><td>y",
                   pmTagsOnly,
                   false,
                   {"\"cells\": [{\"tag\": 2, \"tags\": [3]}, {\"tag\": 4, \"tags\": []}]"},
                   {}},
        ParserCase{"row before a table and cell before a row",
                   "<tr><td><table><td><tr>",
                   pmTagsOnly,
                   false,
                   {"\"tables\": [{\"tag\": 2, \"rows\": [{\"tag\": 4, \"cells\": []}]}]",
                    "[\"ParseTableRow\", 2, 4]"},
                   {"[\"ParseTableCell\"", "[\"ParseTableRow\", 0"}},
        ParserCase{"table nested in a cell",
                   "<table><tr><td><table><tr><td>in</td></tr></table><b></td></tr></table>",
                   pmTagsOnly,
                   false,
                   {"\"tables\": [{\"tag\": 0, \"rows\": [{\"tag\": 1, \"cells\": [{\"tag\": 2, "
                    "\"tags\": [3, 6]}]}]}, {\"tag\": 3, \"rows\": [{\"tag\": 4, \"cells\": "
                    "[{\"tag\": 5, \"tags\": []}]}]}]",
                    "[\"ParseTag\", 3],\n  [\"ParseTable\", 3],\n  [\"ParseTableCellTag\", 0, 1, "
                    "2, 3]"},
                   {}},
        ParserCase{"end tag table closes only the top element",
                   "<table><tr><td><table></td><tr><td>x",
                   pmTagsOnly,
                   false,
                   {"\"tables\": [{\"tag\": 0, \"rows\": [{\"tag\": 1, \"cells\": [{\"tag\": 2, "
                    "\"tags\": [3]}]}]}, {\"tag\": 3, \"rows\": [{\"tag\": 4, \"cells\": "
                    "[{\"tag\": 5, \"tags\": []}]}]}]"},
                   {}},
        ParserCase{"events of one element in a cell",
                   "<table><tr><td><form><input a=1 b=2><a href=x>",
                   pmTagsOnly,
                   false,
                   {"[\"ParseTag\", 3],\n  [\"ParseForm\", 3],\n  [\"ParseTableCellTag\", 0, 1, "
                    "2, 3],\n  [\"ParseAttribute\", 4, 0],\n  [\"ParseAttribute\", 4, 1],\n  "
                    "[\"ParseTag\", 4],\n  [\"ParseFormControl\", 3, 4],\n  "
                    "[\"ParseTableCellTag\", 0, 1, 2, 4],\n  [\"ParseAttribute\", 5, 0],\n  "
                    "[\"ParseTag\", 5],\n  [\"ParseLink\", 5],\n  [\"ParseTableCellTag\", 0, 1, "
                    "2, 5]\n ]}"},
                   {}},
        ParserCase{"events of rows cells and text",
                   "<table><tr><td>x<b>",
                   pmAll,
                   false,
                   {"[\"ParseTag\", 0],\n  [\"ParseTable\", 0],\n  [\"ParseTag\", 1],\n  "
                    "[\"ParseTableRow\", 0, 1],\n  [\"ParseTag\", 2],\n  [\"ParseTableCell\", 0, "
                    "1, 2],\n  [\"ParseTag\", 3],\n  [\"ParseTableCellTag\", 0, 1, 2, 3],\n  "
                    "[\"ParseTag\", 4],\n  [\"ParseTableCellTag\", 0, 1, 2, 4]\n ]}"},
                   {}},
        ParserCase{
            "frames and images",
            "<frame src=a><iframe src=b><IMG src=c>",
            pmTagsOnly,
            false,
            {"\"images\": [2],\n \"frames\": [0, 1]", "[\"ParseFrame\", 1]", "[\"ParseImage\", 2]"},
            {}}),
    CaseName);

} // namespace
