/*
 * Compares what TandCs::simplify returns with exact expected strings. A table pairs small pages
 * with their reduced form, and a second test feeds in bytes that are not text and a page of 1.2
 * million characters. The calls are static and take nothing but the page, so rows can be added or
 * moved freely.
 */
#include "app/screens/system/TandCs.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct Case {
    const char* what;
    const char* page;
    const char* reduced;
};

const Case kCases[] = {
    {"page tags go; the head's title before the first div goes with it",
     "<html><head><title>T</title></head><body><div>Hi</div></body></html>", "<div>Hi</div>"},
    {"without a div the title text stays", "<html><head><title>T</title></head><body>Hi</body></html>",
     "<title>T</title>Hi"},
    {"a div at the very start keeps what follows", "<div>a</div><div>b</div>", "<div>a</div><div>b</div>"},
    {"lists lose their ul tags only", "<ul><li>x</li></ul>", "<li>x</li>"},
    {"strong becomes b", "<strong>bold</strong>", "<b>bold</b>"},
    {"align attributes are neutralised", "<div align=\"center\">c</div>", "<div none=\"center\">c</div>"},
    {"a heading with attributes becomes a sized paragraph that closes into nothing",
     "<h1 class=\"t\">Terms</h1>", "<p font-size=\"16\" class=\"t\">Terms"},
    {"a paragraph opens with two breaks and its closing disappears", "<p>One</p><p>Two</p>",
     "<br><br>One<br><br>Two"},
    {"h2 and h3 become two breaks each", "<h2>A</h2><h3>B</h3>", "<br><br>A<br><br>B"},
    {"four blanks become one", "a    b", "a b"},
    {"eight blanks become two", "a        b", "a  b"},
    {"line feeds vanish without a blank", "a\nb\n", "ab"},
    {"a carriage return between blanks leaves one blank", "a \r b", "a b"},
    {"blanks around breaks go", "x <br> y", "x<br><br>y"},
    {"an anchor starts two new lines", "x<a name=\"s2\">", "x<br><br><a name=\"s2\">"},
    {"strong tags with attributes are left alone", "<strong class=\"k\">k</strong>", "<strong class=\"k\">k</b>"},
    {"empty page", "", ""},
    {"an unclosed page is reduced as far as it goes", "<html><body><p>cut", "<br><br>cut"},
};
} // namespace

TEST(TandCsSimplify, TableOfPages) {
    // Streaming the row's description names the failing page, and EXPECT_EQ lets the remaining
    // rows run.
    for (const auto& c : kCases) EXPECT_EQ(TandCs::simplify(c.page), c.reduced) << c.what;
}

TEST(TandCsSimplify, BinaryAndLargePagesPassThroughWhole) {
    // The length must be given: built from the bare literal, the string would end at its first
    // zero byte and be empty.
    std::string binary("\0\x01\xff<p>\0", 7);
    std::string out = TandCs::simplify(binary);
    // The three bytes of the p tag become eight, so 7 - 3 + 8 = 12.
    EXPECT_EQ(out, std::string("\0\x01\xff<br><br>\0", 12));
    std::string big;
    for (int i = 0; i < 100000; ++i) big += "<p>line</p>\n";
    out = TandCs::simplify(big);
    // Each row loses its closing tag and line feed and keeps 12 characters.
    EXPECT_EQ(out.size(), 100000u * std::string("<br><br>line").size());
}
