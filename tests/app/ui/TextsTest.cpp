/*
 * Checks how the text classes carry format, size and link behaviour, reading the results from
 * their own accessors. Format settings made after the first text must hold for later text, and
 * margins are stored unevenly between left and right. The link test swaps in its own launcher, so
 * a press is recorded in a list and no browser starts.
 */
#include "UiFixture.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/SimpleText.h"
#include "app/ui/controls/text/TextLink.h"
#include "app/ui/defines/ColourPalette.h"
#include "platform/shell/SystemBrowser.h"

namespace {

class TextsTest : public UiTest {};

TEST_F(TextsTest, BookTextKeepsOneFormatForLaterText) {
    BookText t(16, 0x111111, true);
    EXPECT_EQ(*t.format().font, "EffraLight");
    EXPECT_TRUE(t.embedFonts());
    EXPECT_DOUBLE_EQ(t.sharpness(), -300);
    EXPECT_EQ(*BookText(12, 0).format().font, "Arial");
    t.setText("first");
    // Colour is set between two text writes, so the later append shows whether the format outlives
    // the first one.
    t.setColour(0x00FF00);
    t.setInput(true);
    EXPECT_TRUE(t.input());
    EXPECT_TRUE(t.selectable());
    t.appendText(" more");
    EXPECT_EQ(*t.format().color, 0x00FF00u);
    t.leftMargin(15);
    t.rightMargin(10);
    // The left margin is stored as a tenth of what is written, 15 becoming 1.5, while the right
    // one is stored as given.
    EXPECT_DOUBLE_EQ(*t.format().leftMargin, 1.5);
    EXPECT_DOUBLE_EQ(*t.format().rightMargin, 10);
    t.setInput(false);
    EXPECT_FALSE(t.selectable());
}

TEST_F(TextsTest, SimpleTextIsHtmlOnlyWithALinkAfterItsStart) {
    struct Case {
        const char* text;
        bool html;
    };
    // The second case has its tag at index 0, which does not count as a link, so it stays plain
    // like the third.
    for (Case c : {Case{"see <a href=\"https://example.org\">here</a>", true}, Case{"</a> at the start", false},
                   Case{"plain", false}}) {
        SimpleText s(c.text, 200);
        EXPECT_EQ(s.mouseEnabled(), c.html) << c.text;
        EXPECT_EQ(!s.htmlText().empty(), c.html) << c.text;
        EXPECT_FALSE(s.selectable());
    }
}

TEST_F(TextsTest, SimpleTextHeightsAndMargins) {
    SimpleText one("one line", 200, 14);
    EXPECT_DOUBLE_EQ(one.boxHeight(), 20);
    std::string words;
    for (int i = 0; i < 40; ++i) words += "word ";
    // Forty five-character words cannot fit one line of 200, which forces wrapping and makes the
    // height follow the text plus a gutter above and below.
    SimpleText multi(words, 200, 14, 0, true);
    EXPECT_GT(multi.numLines(), 1);
    EXPECT_NEAR(multi.boxHeight(), multi.textHeight() + 2 * pv::TextField::GUTTER, 1);
    SimpleText margin("m", 200, 14, 10);
    // One margin of 10 acts three ways: it moves the text down by 10, and gives a left margin of 1
    // and a right one of 10.
    EXPECT_DOUBLE_EQ(margin.y(), 10);
    EXPECT_DOUBLE_EQ(*margin.format().leftMargin, 1);
    EXPECT_DOUBLE_EQ(*margin.format().rightMargin, 10);
}

TEST_F(TextsTest, TextLinkOpensOnPressAnywhereOverItsWidth) {
    std::vector<std::string> opened;
    pv::SystemBrowser::of(loop).setLauncher([&](const std::vector<std::string>& argv) {
        // The address is the last launcher argument.
        opened.push_back(argv.back());
        return true;
    });
    auto link = std::make_shared<TextLink>("x", "https://example.org/help", 280);
    stage().addChild(link);
    host.input().pointerMove(270, 10);
    EXPECT_EQ(*link->field().format().color, ColourPalette::LINK_HOVER);
    pressAt({270, 10}); // far right of a one-letter text
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.org/help");
    host.input().pointerMove(600, 300);
    EXPECT_EQ(*link->field().format().color, ColourPalette::LINK_NORMAL);
}

} // namespace
