/*
 * Exercises font lookup and the text field: layout, auto-sizing, editing, HTML, scrolling, drawing
 * and pointer selection. Expected positions are seldom written as numbers; they are derived from
 * widths measured on a second field with the same font, so the tests do not hang on exact glyph
 * sizes. Interactive tests put a field on the stage of a Scene and act through its
 * InputDispatcher, so typed text and keys reach the field only while it has focus. The number 2
 * that recurs in positions is the gutter on each side of the text, and 4 is both gutters together.
 */
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/InputDispatcher.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/SystemBrowser.h"
#include "platform/shell/TextEvent.h"
#include "platform/text/FontLibrary.h"
#include "platform/text/TextField.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace pv;

namespace {
// Sets the font source and format before the text, so that the text is laid out with them from the
// start.
std::shared_ptr<TextField> field(const std::string& text, double size = 14, bool embedded = false) {
    auto f = TextField::create();
    TextFormat fmt;
    fmt.font = embedded ? "EffraLight" : "Arial";
    fmt.size = size;
    f->setEmbedFonts(embedded);
    f->setTextFormat(fmt);
    f->setText(text);
    return f;
}

// Measures text on a field of its own without word wrap, which serves as the yardstick for
// positions inside other fields. The size must match that of the field under test.
double widthOf(const std::string& text, double size = 14) {
    auto f = field(text, size);
    return f->textWidth();
}

// Keeps a stage, its input and a recording browser launcher together. The launcher captures this,
// so a Scene must not be copied or moved.
struct Scene {
    ManualClock clock;
    EventLoop loop{clock};
    std::shared_ptr<Stage> stage = std::make_shared<Stage>(800, 600);
    InputDispatcher input{*stage};
    // One entry for each launch, holding its full argument list.
    std::vector<std::vector<std::string>> launched;
    Scene() {
        SystemBrowser::of(loop).setLauncher([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    // Goes to the object with focus; without a focused field the text changes nothing.
    void type(const std::string& s) { input.textInput(s); }
    // Presses and releases one key with Shift optionally held. The modifiers are cleared
    // afterwards, or Shift would carry over into the next key or pointer call.
    void key(uint32_t code, bool shift = false) {
        input.setModifiers({false, shift, false});
        input.keyDown(code);
        input.keyUp(code);
        input.setModifiers({});
    }
};
} // namespace

TEST(FontLibrary, BundledFacesLoadAndStandInsAreUsed) {
    EXPECT_TRUE(FontLibrary::instance().bundledFontsLoaded());
    // "Arial" as a device font is the bundled stand-in, whatever the machine has.
    auto arial = field("The quick brown fox", 20);
    auto stand = TextField::create();
    TextFormat f;
    f.font = "Liberation Sans";
    f.size = 20;
    stand->setTextFormat(f);
    stand->setText("The quick brown fox");
    EXPECT_NEAR(arial->textWidth(), stand->textWidth(), 0.01);
    // The embedded interface face is a different (light) face.
    auto embedded = field("The quick brown fox", 20, true);
    EXPECT_GT(embedded->textWidth(), 50);
    // The same words at the same size differ in width by more than one unit, which shows that
    // another face was used.
    EXPECT_GT(std::abs(embedded->textWidth() - arial->textWidth()), 1.0);
}

TEST(FontLibrary, FamilyListsMapEachName) {
    auto face = FontLibrary::instance().resolve("'Arial', sans-serif", false, false);
    EXPECT_EQ(face.family, "Liberation Sans,sans-serif");
    EXPECT_EQ(FontLibrary::instance().resolve("Arial", true, false).family, "Liberation Sans");
    EXPECT_EQ(FontLibrary::instance().resolve("DejaVu Serif", false, false).family, "DejaVu Serif");
}

TEST(FontLibrary, MissingFontsFallBackWithALogLine) {
    testing_support::LogCapture log;
    auto f = TextField::create();
    f->setEmbedFonts(true);
    TextFormat fmt;
    fmt.font = "NoSuchFace";
    f->setTextFormat(fmt);
    f->setText("still shown");
    // The missing face must not leave the text invisible: it still has a measured width.
    EXPECT_GT(f->textWidth(), 10);
    EXPECT_TRUE(log.contains("\"NoSuchFace\" is not embedded"));

    // A separate library on a folder that does not exist, so the shared instance used by the other
    // tests keeps its fonts.
    FontLibrary empty("/nonexistent/fonts");
    EXPECT_FALSE(empty.bundledFontsLoaded());
    EXPECT_TRUE(log.contains("no bundled fonts"));
    // Even without bundled fonts there must be a context to lay text out with.
    EXPECT_NE(empty.context(true), nullptr);
}

// Greedy word wrap from measured word runs gives the line count Pango must
// agree with; each line fits the width inside the gutters.
TEST(TextField, WrappedParagraphHasTheExpectedLines) {
    std::vector<std::string> words;
    std::istringstream in("The terms of use explain what you may do with the drawings you make and share with "
                          "other people, and what we do with the details you give us when you sign in");
    for (std::string w; in >> w;) words.push_back(w);
    // Rebuilt with single spaces, so that the string matches the words the loop below measures.
    std::string text;
    for (auto& w : words) text += (text.empty() ? "" : " ") + w;

    for (double width : {120.0, 200.0, 333.0}) {
        SCOPED_TRACE(width);
        int expected = 0;
        std::string line;
        for (auto& w : words) {
            std::string candidate = line.empty() ? w : line + " " + w;
            // The usable width is the box less both gutters: at 120 a line breaks once it would
            // exceed 116. A word on an empty line is accepted whatever its width, so the count
            // cannot loop on a long word.
            if (!line.empty() && widthOf(candidate) > width - 4) {
                ++expected;
                // The word that did not fit opens the next line.
                line = w;
            } else {
                line = candidate;
            }
        }
        // The loop counts a line only when the next one starts, so the last line is added here.
        ++expected;
        auto f = field(text);
        f->setWidth(width);
        f->setMultiline(true);
        f->setWordWrap(true);
        EXPECT_EQ(f->numLines(), expected);
        std::string joined;
        for (int i = 0; i < f->numLines(); ++i) {
            EXPECT_LE(f->lineMetrics(i).width, width - 4 + 0.01);
            // Joining the lines must give back the whole text, so the space at which a line breaks
            // has to remain in the text of one of the lines.
            joined += f->lineText(i);
        }
        EXPECT_EQ(joined, text);
    }
    // "\r\n" counts as one break, not two.
    EXPECT_EQ(field("one\ntwo\r\nthree")->numLines(), 3);
    // An empty field still has one line, which gives the caret a place.
    EXPECT_EQ(field("")->numLines(), 1);
}

TEST(TextField, LineMetricsAndAlignment) {
    auto f = field("Hello", 20);
    f->setWidth(300);
    auto m = f->lineMetrics(0);
    EXPECT_GT(m.ascent, 10);
    EXPECT_GT(m.descent, 2);
    EXPECT_NEAR(m.ascent + m.descent, m.height, 0.01);
    EXPECT_NEAR(m.width, f->textWidth(), 0.01);
    // The left gutter: left-aligned text without a margin starts at 2.
    EXPECT_DOUBLE_EQ(m.x, 2);
    TextFormat right;
    right.align = TextAlign::Right;
    right.rightMargin = 10;
    f->setTextFormat(right);
    // The right edge of the text is the width less the gutter and the margin: 300 - 2 - 10 = 288.
    EXPECT_NEAR(f->lineMetrics(0).x + f->lineMetrics(0).width, 300 - 2 - 10, 0.01);
    testing_support::LogCapture log;
    // A line number out of range gives zero metrics and a log line, not a failure.
    EXPECT_EQ(f->lineMetrics(5).height, 0);
    EXPECT_TRUE(log.contains("no line 5"));
}

TEST(TextField, AutoSizeKeepsItsAnchor) {
    struct Case {
        TextFieldAutoSize mode;
        // The share of the box width at which the fixed point lies, so x + anchor * width must
        // stay the same when the box grows.
        double anchor; // 0 left edge, 0.5 centre, 1 right edge stays
    };
    for (auto c : {Case{TextFieldAutoSize::Left, 0}, Case{TextFieldAutoSize::Center, 0.5},
                   Case{TextFieldAutoSize::Right, 1}}) {
        auto f = field("", 16);
        f->setX(300);
        f->setWidth(100);
        f->setAutoSize(c.mode);
        // Taken after setAutoSize, which may already have resized the empty box, so that only the
        // effect of the new text is compared.
        double before = f->x() + c.anchor * f->boxWidth();
        f->setText("A rather longer label than the box");
        EXPECT_NEAR(f->boxWidth(), f->textWidth() + 4, 0.01);
        EXPECT_GT(f->boxWidth(), 100);
        EXPECT_NEAR(f->x() + c.anchor * f->boxWidth(), before, 0.01);
        EXPECT_NEAR(f->boxHeight(), f->textHeight() + 4, 0.01);
        if (c.mode == TextFieldAutoSize::Right) {
            // The right edge is held and the box grew, so the left edge has to move to the left.
            EXPECT_LT(f->x(), 300);
        }
    }
    // Wrapped auto-size keeps the width and fits the height to the text.
    auto w = field("one two three four five six seven eight nine ten eleven twelve");
    w->setWidth(80);
    w->setWordWrap(true);
    w->setMultiline(true);
    // Much taller than the text, so the height check below passes only if auto-size also shrinks
    // the box.
    w->setHeight(900);
    w->setAutoSize(TextFieldAutoSize::Left);
    EXPECT_DOUBLE_EQ(w->boxWidth(), 80);
    EXPECT_NEAR(w->boxHeight(), w->textHeight() + 4, 0.01);
    EXPECT_GT(w->numLines(), 2);
}

TEST(TextField, PasswordShowsBulletsAndKeepsTheText) {
    auto f = field("s3cret");
    f->setDisplayAsPassword(true);
    EXPECT_EQ(f->text(), "s3cret");
    // One bullet for each of the six characters. Only the display changes; text() still returns
    // what was set.
    EXPECT_EQ(f->displayedText(), "••••••");
    EXPECT_EQ(f->lineText(0), "••••••");
    // Layout works on the bullets, so the width gives the width of the bullets and not of the
    // hidden letters.
    EXPECT_NEAR(f->textWidth(), widthOf("••••••"), 0.01);
}

TEST(TextField, TypingHonoursMaxCharsSelectionAndKeys) {
    Scene s;
    auto f = field("");
    s.stage->addChild(f);
    f->setType(TextFieldType::Input);
    f->setMaxChars(6);
    int changes = 0;
    auto c = f->addEventListener(Event::CHANGE, [&](Event&) { ++changes; });
    f->setFocus();
    // Text that is too long is cut to the room left and not refused as a whole: the first six
    // characters stay.
    s.type("abcdefgh");
    EXPECT_EQ(f->text(), "abcdef");
    s.type("x");
    EXPECT_EQ(f->text(), "abcdef");
    EXPECT_EQ(changes, 1); // the refused character is no edit
    s.key(Keys::BACKSPACE);
    EXPECT_EQ(f->text(), "abcde");
    s.key(Keys::LEFT);
    s.key(Keys::LEFT);
    // The text is "abcde" with the caret at 5. Two steps left bring it to 3, and the step with
    // Shift extends the selection to 2, which covers "c".
    s.key(Keys::LEFT, true); // select "c"
    EXPECT_EQ(f->selectionBeginIndex(), 2);
    EXPECT_EQ(f->selectionEndIndex(), 3);
    // Five characters less the selected one leave four, so both new ones fit the limit of six.
    s.type("XY"); // replaces the selection; room for two with maxChars 6
    EXPECT_EQ(f->text(), "abXYde");
    s.key(Keys::HOME);
    s.key(Keys::DELETE);
    EXPECT_EQ(f->text(), "bXYde");
    s.key(Keys::ENTER); // single line: nothing
    s.key(9999);        // an unknown key: nothing
    EXPECT_EQ(f->text(), "bXYde");
    // The four edits are the first typing, Backspace, the replaced selection and Delete. Caret
    // moves and ignored keys send no change event.
    EXPECT_EQ(changes, 4);
    f->setText("code may write more than maxChars");
    // Setting the text from code sends no change event either.
    EXPECT_EQ(changes, 4);

    // Multiline takes Enter; a listener can keep typed text out.
    f->setMultiline(true);
    f->setMaxChars(0);
    f->setText("ab");
    // Places the caret after "ab", so that Enter adds its break at the end.
    f->setSelection(2, 2);
    s.key(Keys::ENTER);
    s.type("c");
    EXPECT_EQ(f->text(), "ab\nc");
    EXPECT_EQ(f->numLines(), 2);
    // The listener sits on the stage, above the field, so the field may insert the text only after
    // the event has been heard that far up.
    auto veto = s.stage->addEventListener(TextEvent::TEXT_INPUT, [](Event& e) { e.preventDefault(); });
    s.type("z");
    EXPECT_EQ(f->text(), "ab\nc");
}

TEST(TextField, ReadOnlyFieldsDoNotEdit) {
    Scene s;
    auto f = field("fixed");
    s.stage->addChild(f);
    f->setSelectable(false);
    // Focus is given on purpose, so that the input does arrive and it is the field that declines
    // it.
    f->setFocus();
    s.type("x");
    s.key(Keys::BACKSPACE);
    EXPECT_EQ(f->text(), "fixed");
    EXPECT_EQ(f->requestSoftKeyboard(), false);
}

TEST(TextField, HtmlSubsetLinksAndStyles) {
    Scene s;
    auto f = field("");
    f->setWidth(600);
    s.stage->addChild(f);
    f->setHtmlText("<p font-size=\"16\">Read the <a href=\"https://example.org/terms\">terms <b>of use</b></a></p>"
                   "<a name=\"top\"></a>and &amp; more<br>line &#233;");
    // The end of the paragraph and the br each become a line break, and named and numeric entities
    // are decoded: 233 is é.
    EXPECT_EQ(f->text(), "Read the terms of use\nand & more\nline é");
    ASSERT_EQ(f->links().size(), 2u);
    EXPECT_EQ(f->links()[0].href, "https://example.org/terms");
    // "Read the " is 9 characters, so the link starts at 9; "terms of use" adds 12, which puts the
    // end, exclusive, at 21. The bold part inside does not split the link.
    EXPECT_EQ(f->links()[0].beginChar, 9u);
    EXPECT_EQ(f->links()[0].endChar, 21u);
    // An anchor with a name but no address is listed too.
    EXPECT_EQ(f->links()[1].name, "top");
    EXPECT_EQ(f->numLines(), 3);

    // Find the link by pointing at it: the middle of "terms" on line 0.
    double x = f->lineMetrics(0).x + widthOf("Read the te", 16);
    // The top gutter plus half the line's height: the vertical middle of the first line.
    double y = 2 + f->lineMetrics(0).height / 2;
    auto link = f->linkAt(x, y);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->href, "https://example.org/terms");
    // Three units into the line lies on "Read", before the link, so nothing is found.
    EXPECT_FALSE(f->linkAt(f->lineMetrics(0).x + 3, y));
    s.input.pointerDown(x, y);
    s.input.pointerUp(x, y);
    ASSERT_EQ(s.launched.size(), 1u);
    EXPECT_EQ(s.launched[0], (std::vector<std::string>{"xdg-open", "https://example.org/terms"}));

    // event: links are reported, not opened.
    f->setHtmlText("<a href=\"event:help\">help</a>");
    // Receives only what follows "event:" in the address.
    std::string reported;
    auto c = f->on<TextEvent>(TextEvent::LINK, [&](TextEvent& e) { reported = e.text; });
    // A little inside the gutters, so it hits the first letters of a text that is all link.
    s.input.pointerDown(6, 8);
    s.input.pointerUp(6, 8);
    EXPECT_EQ(reported, "help");
    // Still the one launch from before: an event link does not reach the browser.
    EXPECT_EQ(s.launched.size(), 1u);

    // Links reach the web and mail, never the local disk.
    for (const char* href : {"file:///etc/passwd", "FILE:///home", "mailto:a@example.org"}) {
        SCOPED_TRACE(href);
        // A new capture for each address, so that a message from an earlier pass cannot satisfy
        // the check.
        testing_support::LogCapture log;
        f->setHtmlText(std::string("<a href=\"") + href + "\">here</a>");
        // SystemBrowser::open accepts file addresses, so the refusal has to come from the text
        // field. The upper-case entry checks that the scheme is compared without regard to case.
        std::size_t before = s.launched.size();
        s.input.pointerDown(6, 8);
        s.input.pointerUp(6, 8);
        bool mail = std::string(href).rfind("mailto:", 0) == 0;
        EXPECT_EQ(s.launched.size(), before + (mail ? 1 : 0));
        EXPECT_EQ(log.contains("not opened"), !mail);
    }
}

TEST(TextField, BrokenHtmlIsLoggedAndShown) {
    struct Case {
        const char* html;
        const char* text;
        // Null means that no particular message is expected; the log is then not checked.
        const char* logged;
    };
    // Closing tags without a partner are dropped, and unknown entities stay as typed. In the
    // second case the wrong closing tag does not end the bold part, so that is reported as never
    // closed. A "<" before a space is plain text, and a tag cut off at the end is shown as it
    // stands.
    const Case cases[] = {
        {"<b>bold <i>both", "bold both", "never closed"},
        {"a <b>b</i> c", "a b c", "never closed"},
        {"x < y <b", "x < y <b", "unfinished tag"},
        {"</p></b>plain", "plain", nullptr},
        {"&bogus; &#xZZ; &", "&bogus; &#xZZ; &", nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.html);
        testing_support::LogCapture log;
        auto f = field("");
        f->setHtmlText(c.html);
        EXPECT_EQ(f->text(), c.text);
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        EXPECT_GE(f->numLines(), 1);
    }
}

TEST(TextField, ScrollsByLinesWithinRange) {
    std::string text;
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\n";
    // Thirty numbered lines, each with a break, and this one make 31.
    text += "last";
    auto f = field(text);
    f->setMultiline(true);
    f->setHeight(100);
    EXPECT_EQ(f->numLines(), 31);
    // Lines are numbered from 1, so at the top the last visible line is also the number of visible
    // lines.
    int visible = f->bottomScrollV();
    EXPECT_GT(visible, 3);
    EXPECT_EQ(f->maxScrollV(), 31 - visible + 1);
    f->setScrollV(f->scrollV() + 20);
    EXPECT_EQ(f->scrollV(), 21);
    // 21 + 20 = 41 is past the end and is held at the maximum.
    f->setScrollV(f->scrollV() + 20);
    EXPECT_EQ(f->scrollV(), f->maxScrollV());
    EXPECT_EQ(f->bottomScrollV(), 31);
    // Values below the range are held at 1, the first line.
    f->setScrollV(-5);
    EXPECT_EQ(f->scrollV(), 1);
}

TEST(TextField, DrawsItsTextInItsColour) {
    auto stage = std::make_shared<Stage>(200, 60);
    auto f = field("Hello world", 24);
    f->setWidth(200);
    f->setHeight(60);
    stage->addChild(f);
    TextFormat red;
    red.color = 0xFF0000;
    f->setTextFormat(red); // after the text: the whole text takes it
    auto bmp = stage->renderToBitmap();
    // Counts clear red apart from any other ink, to show both that text was drawn and that none of
    // it kept the old colour.
    int redPixels = 0, otherInk = 0;
    for (int y = 0; y < bmp->height(); ++y)
        for (int x = 0; x < bmp->width(); ++x) {
            uint32_t p = bmp->getPixel(x, y);
            int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Smoothed glyph edges blend red with white, as in 0xFF8080. Such pixels are too pale
            // for the red count, but red still leads, so the next branch does not take them for
            // other ink.
            if (r > 200 && g < 60 && b < 60) ++redPixels;
            else if (p != 0xFFFFFF && !(r > g && r > b)) ++otherInk;
        }
    EXPECT_GT(redPixels, 100);
    EXPECT_EQ(otherInk, 0);
}

TEST(TextField, FocusRedrawsForTheCaret) {
    Scene s;
    auto f = field("abc");
    f->setType(TextFieldType::Input);
    s.stage->addChild(f);
    // The stage's change counter stands for a needed redraw. The test compares only for a
    // difference, since one focus change may count more than once.
    auto before = s.stage->changeCount();
    s.input.pointerDown(5, 5);
    EXPECT_TRUE(f->hasFocus());
    EXPECT_NE(s.stage->changeCount(), before);
    // Read again, so that losing focus has to cause a change of its own.
    before = s.stage->changeCount();
    s.input.pointerDown(700, 500); // the bare stage takes the focus away
    EXPECT_FALSE(f->hasFocus());
    EXPECT_NE(s.stage->changeCount(), before);
}

TEST(TextField, PointerSelectsAndArrowsMoveBetweenLines) {
    Scene s;
    auto f = field("first line\nsecond line", 16);
    f->setType(TextFieldType::Input);
    f->setMultiline(true);
    f->setWidth(300);
    f->setHeight(100);
    s.stage->addChild(f);
    double y0 = 2 + f->lineMetrics(0).height / 2;
    // The second line starts one line height lower, so that height comes on top of the gutter and
    // half of the second line.
    double y1 = 2 + f->lineMetrics(0).height + f->lineMetrics(1).height / 2;
    // Press before "line" on the first line, drag to the middle of the second.
    double x = f->lineMetrics(0).x + widthOf("first ", 16);
    s.input.pointerDown(x, y0);
    s.input.pointerMove(f->lineMetrics(1).x + widthOf("second", 16), y1);
    s.input.pointerUp(f->lineMetrics(1).x + widthOf("second", 16), y1);
    // "first " is 6 characters. "first line" and its break take 11, and "second" adds 6, which
    // gives 17.
    EXPECT_EQ(f->selectionBeginIndex(), 6);
    EXPECT_EQ(f->selectionEndIndex(), 17);
    // Up from the caret (after "second") lands under the same x on line 1.
    double caretX = f->lineMetrics(1).x + widthOf("second", 16);
    // Gives a negative value when there is no character at the point, which happens if the second
    // line's caret lies beyond the shorter first line.
    int expectedUp = f->charIndexAtPoint(caretX, y0);
    if (expectedUp < 0) expectedUp = 10; // past the end of the shorter line
    s.key(Keys::UP);
    // One step of tolerance: the lookup names the character under the point, while the caret may
    // settle on either side of it.
    EXPECT_NEAR(f->caretIndex(), expectedUp, 1);
    s.key(Keys::END);
    EXPECT_EQ(f->caretIndex(), 10); // before the break, still on line 1
    s.key(Keys::DOWN); // under the end of "first line", inside "second line"
    // The second line runs from 11 to 22; a caret strictly between shows that Down kept the
    // horizontal position and did not jump to an end of the line.
    EXPECT_GT(f->caretIndex(), 11);
    EXPECT_LT(f->caretIndex(), 22);
    s.key(Keys::HOME);
    EXPECT_EQ(f->caretIndex(), 11);
    s.key(Keys::UP);
    EXPECT_EQ(f->caretIndex(), 0);
    // A field that is not selectable does not select by pointer.
    f->setType(TextFieldType::Dynamic);
    f->setSelectable(false);
    s.input.pointerDown(x, y0);
    s.input.pointerMove(x + 40, y1);
    // Equal ends mean that the selection is empty, wherever the caret may be.
    EXPECT_EQ(f->selectionBeginIndex(), f->selectionEndIndex());
}

TEST(TextField, EndOfAWrappedLineStaysOnIt) {
    Scene s;
    auto f = field("alpha beta gamma delta epsilon zeta eta theta", 16);
    f->setType(TextFieldType::Input);
    f->setWordWrap(true);
    f->setMultiline(true);
    // Narrow enough to wrap the text, which the assertion below makes sure of before the caret is
    // tested.
    f->setWidth(120);
    s.stage->addChild(f);
    ASSERT_GT(f->numLines(), 1);
    f->setFocus();
    f->setSelection(0, 0);
    s.key(Keys::END);
    std::string first = f->lineText(0);
    // A wrapped line's text may end with the space at which it broke, and the index after that
    // space already belongs to the next line. End must stop before it: for "alpha beta " with 11
    // characters the caret is at 10.
    EXPECT_EQ(f->caretIndex(), int(first.size()) - (first.back() == ' ' ? 1 : 0));
    // Home has to return to 0, which shows that the caret still counted as being on the first line
    // and had not slipped to the second.
    s.key(Keys::HOME);
    EXPECT_EQ(f->caretIndex(), 0);
}
