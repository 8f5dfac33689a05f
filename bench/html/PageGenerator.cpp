// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageGenerator.h"

#include <cstdint>

namespace zorvane::bench {

namespace {

// A small deterministic generator, so that every run parses the same bytes.
class Random
{
public:
    // One xorshift step on the 32-bit state: three shift-and-xor rounds, so each draw depends only
    // on the fixed seed and the number of draws so far.
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }
    // Maps a draw into 0 to n-1 by remainder, so n must not be 0. For n = 3, a draw of 10 gives 1.
    std::uint32_t Below(std::uint32_t n) { return Next() % n; }

private:
    // Each page function builds its own Random from this seed, so every call starts the same
    // sequence and the same size yields the same page.
    std::uint32_t m_state = 2463534242u;
};

// ASCII words mixed with Chinese ones, so the output carries multi-byte UTF-8 as well as plain
// text.
const char* const kWords[] = {"movie",   "season", "1080p", "x264",   "BluRay", "chinese",
                              "电影",    "第一季", "高清",  "中字",   "合集",   "live",
                              "concert", "album",  "flac",  "完整版", "双语",   "remux"};
const char* const kUnits[] = {"KB", "MB", "GB"};

// Joins count random words with separator between them; a count of 0 gives an empty string, and a
// count of 1 never uses the separator.
std::string Words(Random& random, int count, const char* separator)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            out += separator;
        }
        out += kWords[random.Below(sizeof kWords / sizeof *kWords)];
    }
    return out;
}

// Draws one of three number forms: thousands-separated with two decimals such as 3,456.78, a
// decimal such as 12.5, or a whole number up to 9999; the unit is drawn apart from the number.
std::string SizeLabel(Random& random)
{
    std::string number;
    switch (random.Below(3)) {
    case 0:
        number = std::to_string(1 + random.Below(9)) + "," +
                 std::to_string(100 + random.Below(900)) + "." +
                 std::to_string(10 + random.Below(90));
        break;
    case 1:
        // The fraction is not zero-padded: a draw of 5 gives 12.5, and a draw of 50 gives 12.50.
        number = std::to_string(1 + random.Below(999)) + "." + std::to_string(random.Below(100));
        break;
    default:
        number = std::to_string(1 + random.Below(9999));
        break;
    }
    return "文件大小：" + number + " " + kUnits[random.Below(3)];
}

// Every page opens with the same head: CRLF line ends, meta tags, a stylesheet link, a script
// whose text holds < and &&, and a style rule with >.
std::string Header(const char* title)
{
    return std::string("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n"
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">\r\n"
                       "<meta name=\"keywords\" content=\"ed2k, 资源, search\">\r\n<title>") +
           title +
           "</title>\r\n<link rel=\"stylesheet\" href=\"/s.css\">\r\n"
           "<script type=\"text/javascript\">var i = 0; if (i < 10 && i > -1) { i++; }</script>\r\n"
           "<style>td > a { color: #00c; }</style>\r\n</head>\r\n<body>\r\n";
}

} // namespace

// Rows are added while page plus footer are still shorter than bytes, so the result can pass bytes
// by up to one row of two cells.
std::string PageGenerator::ResultPage(std::size_t bytes)
{
    Random random;
    std::string page = Header("电影 - 资源搜索");
    page += "<table width=\"100%\" border=\"0\"><tr><td><a href=\"/\"><img src=\"/logo.gif\" "
            "alt=\"logo\" width=\"120\" height=\"40\"></a></td>\r\n"
            "<td align=\"right\" nowrap style=\"padding-right:10px\">找到1,234个资源，用时0.02秒"
            "</td></tr></table>\r\n<!-- results begin -->\r\n"
            "<table style=\"width:700px;word-break:break-all;word-wrap:break-word\" border=\"0\" "
            "cellpadding=\"0\" cellspacing=\"0\">\r\n";
    const std::string footer = "</table>\r\n<!-- results end -->\r\n<div class=\"pages\">"
                               "<a href=\"/s.php?w=x&amp;order=0&amp;page=2\">下一页</a></div>\r\n"
                               "</body>\r\n</html>\r\n";
    // Each cell increments id before using it, so the first link points at 100001 and every link
    // on the page has its own id.
    int id = 100000;
    while (page.size() + footer.size() < bytes) {
        page += "<tr>\r\n";
        for (int cell = 0; cell < 2; ++cell) {
            ++id;
            // Mixes a double-quoted href with a single-quoted title, an escaped ampersand in the
            // link, a br after the link and the id repeated inside a comment.
            page += "<td class=\"r\">\r\n\t<a href=\"/d.php?id=" + std::to_string(id) +
                    "&amp;w=" + Words(random, 1, "") + "\" target=\"_blank\" title='" +
                    Words(random, 2, " ") + "'>" + Words(random, 3 + int(random.Below(4)), ".") +
                    ".mkv</a><br>\r\n\t<span class=\"s\">" + SizeLabel(random) +
                    "</span> <!-- id " + std::to_string(id) + " -->\r\n";
            // On average one cell in four gets a small nested table with unquoted attributes.
            if (random.Below(4) == 0) {
                page += "\t<table class=inner><tr><td><font color=#999>" + Words(random, 2, " ") +
                        "</font></td><td>" + std::to_string(random.Below(500)) +
                        " 人下载</td></tr></table>\r\n";
            }
            page += "</td>\r\n";
        }
        page += "</tr>\r\n";
    }
    return page + footer;
}

// Appends blocks of six kinds, chosen at random, until page plus footer reach bytes; the last
// block can pass bytes.
std::string PageGenerator::GeneralPage(std::size_t bytes)
{
    Random random;
    std::string page = Header("General page");
    const std::string footer = "</body>\r\n</html>\r\n";
    // n counts blocks and goes into names, ids and links, so these stay distinct within a page.
    int n = 0;
    while (page.size() + footer.size() < bytes) {
        ++n;
        switch (random.Below(6)) {
        case 0: // a form with controls in every quoting style
            page += "<form name=\"f" + std::to_string(n) +
                    "\" action='/post.php' method=post "
                    "enctype=\"multipart/form-data\">\r\n"
                    "  <input type=\"text\" name=q value='" +
                    Words(random, 2, " ") +
                    "' size=30>\r\n"
                    "  <input type=checkbox name=c checked disabled>\r\n"
                    "  <select name=\"s\"><option value=1 selected>one<option value='2'>two"
                    "</select>\r\n  <textarea name = \"t\" rows = 3>" +
                    Words(random, 5, " ") +
                    "</textarea>\r\n  <input type=\"submit\" value=\"Go &raquo;\"/>\r\n</form>\r\n";
            break;
        case 1: // images and links
            page += "<p class=gallery><a href=\"/img/" + std::to_string(n) +
                    ".html\"><img src=\"/img/" + std::to_string(n) + ".jpg\" alt=\"" +
                    Words(random, 2, " ") + "\" width=\"" + std::to_string(random.Below(800)) +
                    "\" height=" + std::to_string(random.Below(600)) + " border=0/></a> " +
                    Words(random, 6, " ") + " &amp; more</p>\r\n";
            break;
        case 2: // a script with markup-like text in it
            page += "<script>\r\nfunction f" + std::to_string(n) +
                    "(a, b) { if (a < b && b > 0) { document.write('<b>' + a + '</b>'); } "
                    "return a <= b; }\r\n</script>\r\n";
            break;
        case 3: { // deep nesting
            // Depth runs from 10 to 49. Even levels open a div and odd ones a span, and closing in
            // reverse order keeps the nesting balanced; with depth 3: div, span, div, words, /div,
            // /span, /div.
            const int depth = 10 + int(random.Below(40));
            for (int d = 0; d < depth; ++d) {
                page += d % 2 == 0 ? "<div class=\"d" + std::to_string(d) + "\">" : "<span>";
            }
            page += Words(random, 4, " ");
            for (int d = depth - 1; d >= 0; --d) {
                page += d % 2 == 0 ? "</div>" : "</span>";
            }
            page += "\r\n";
            break;
        }
        // The li elements are left unclosed, followed by a comment holding the block number and an
        // empty iframe.
        case 4: // a table with nested lists and comments
            page += "<table border=1 cellpadding=\"2\" cellspacing='0' width=\"100%\">"
                    "<tr><th colspan=2>" +
                    Words(random, 2, " ") +
                    "</th></tr>\r\n<tr><td>"
                    "<ul><li>" +
                    Words(random, 3, " ") + "<li>" + Words(random, 3, " ") + "</ul><!-- note " +
                    std::to_string(n) + " --></td><td><iframe src=\"/f" + std::to_string(n) +
                    ".html\" frameborder=0></iframe></td></tr></table>\r\n";
            break;
        // Below(6) gives 0 to 5 and cases 0 to 4 are listed, so only 5 lands here: about one block
        // in six is a paragraph.
        default: // paragraphs of text with inline markup and references
            page += "<p id=p" + std::to_string(n) + " style=\"margin: 0 0 1em 0\">" +
                    Words(random, 8, " ") + " <b>" + Words(random, 2, " ") + "</b> &lt;" +
                    Words(random, 1, "") + "&gt; <i>" + Words(random, 3, " ") + "</i><br/>" +
                    Words(random, 10, " ") + "</p>\r\n";
            break;
        }
    }
    return page + footer;
}

} // namespace zorvane::bench
