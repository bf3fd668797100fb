/*
 * Covers how fonts are read, written and looked up. Small font documents given as text go through
 * PNFont::createFromXML, and the tests then look at the resulting characters, the text or zip
 * written back, and the shared list PNFont::fonts. The fixture supplies a temporary home, a log
 * capture and a manually driven clock, and empties the shared list after each test.
 */
#include "app/fontTools/FontV1Compatible.h"
#include "app/fontTools/PNFont.h"
#include "app/model_support/Judges.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"
#include "platform/codec/ZipWriter.h"
#include "platform/core/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {
struct FontFixture : ::testing::Test {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    // Built on the clock, which must therefore be declared before it.
    pv::EventLoop loop{clock};
    // The list is static, so fonts left in it would change the lookups of the next test.
    ~FontFixture() override { PNFont::fonts.clear(); }
    // The flag keep decides how the font is written later: true keeps the form of the source
    // document, false has it rebuilt in the current form.
    std::shared_ptr<PNFont> fromText(const std::string& text, bool keep = true) {
        pugi::xml_document d;
        EXPECT_TRUE(pv::Xml::parse(d, text));
        return PNFont::createFromXML(d, "", keep);
    }
};
// The SVG is escaped because it sits inside an attribute value; parsing the font document turns it
// back into markup.
const char* kGlyph = "&lt;svg xmlns=&quot;http://www.w3.org/2000/svg&quot;&gt;&lt;path d=&quot;M0 0 L1 1&quot;/&gt;&lt;/svg&gt;";
} // namespace

TEST_F(FontFixture, TheThreeGlyphForms) {
    auto form2 = fromText(R"(<font fontName="F2" ver="2" filled="yes" lineWidth="3.5" uniqueCode="0"><character charCode="65" svgXML="M0 0 L5 5" sizX="10" sizY="20" offsetX="2" offsetY="3" overhang="-1"/></font>)");
    ASSERT_TRUE(form2);
    EXPECT_EQ(form2->spaceWidth, 0);
    // A uniqueCode of 0 counts as none and is replaced by the clock's milliseconds cut to 32 bits.
    // The clock does not move by itself, so the value can be compared exactly.
    EXPECT_EQ(form2->uniqueCode, uint32_t(uint64_t(clock.epochMs())));
    auto path = form2->characters[0].svgXML->child("svg").child("path");
    EXPECT_STREQ(path.attribute("fill").value(), "#000000");
    EXPECT_STREQ(path.attribute("stroke-width").value(), "3.5");
    // In version 2 svgXML holds bare path data, and reading wraps it in an svg element with the
    // font's fill and line width.
    EXPECT_STREQ(path.attribute("d").value(), "M0 0 L5 5");
    EXPECT_STREQ(form2->characters[0].svgXML->child("svg").attribute("viewBox").value(), "0 0 800 600");
    EXPECT_EQ(form2->characters[0].offset, pv::Point(2, 3));
    EXPECT_EQ(form2->characters[0].overhang, 0);
    auto unfilled = fromText(R"(<font ver="2"><character svgXML="M0 0"/></font>)");
    EXPECT_STREQ(unfilled->characters[0].svgXML->child("svg").child("path").attribute("fill").value(), "none");

    auto form21 = fromText(std::string(R"(<font fontName="F21" ver="21" spaceWidth="9"><character charCode="66" sizX="4" sizY="5" offsetX="7" advance="3" overhang="2" svgXML=")") + kGlyph + "\"/></font>");
    ASSERT_TRUE(form21);
    // Version 21 ignores offsetX, advance and overhang although the text gives all three; the same
    // attributes without a version, further down, are honoured.
    EXPECT_EQ(form21->characters[0].offset, pv::Point(0, 0));
    EXPECT_FALSE(form21->characters[0].advance);
    EXPECT_EQ(form21->characters[0].overhang, 0);
    EXPECT_TRUE(form21->characters[0].svgXML->child("svg"));

    auto other = fromText(std::string(R"(<font fontName="G" uniqueCode="42"><character charCode="67" sizX="4" sizY="5" offsetX="7" advance="3" overhang="2" svgXML=")") + kGlyph + "\"/></font>");
    EXPECT_EQ(other->uniqueCode, 42u);
    EXPECT_EQ(*other->characters[0].advance, 3);
    EXPECT_EQ(other->characters[0].overhang, 2);
    // The lookup returns a pointer into the font's own character list, not a copy.
    EXPECT_EQ(other->getCharacter(67), &other->characters[0]);
    EXPECT_EQ(other->getCharacter(68), nullptr);

    // Unescaped, this glyph is an unclosed tag. One bad glyph makes the whole font fail with a
    // null result and a log entry.
    EXPECT_FALSE(fromText(R"(<font><character svgXML="&lt;svg"/></font>)"));
    EXPECT_TRUE(capture.contains("createFromXML: "));
}

TEST_F(FontFixture, WritingKeptAndRebuiltDocuments) {
    auto kept = fromText(R"(<font fontName="K" ver="2" filled="yes" lineWidth="2" spaceWidth="3"><character charCode="65" svgXML="M0 0"/></font>)", true);
    kept->fontName = "Renamed";
    std::string text = kept->getAsXMLString();
    EXPECT_NE(text.find(R"(ver="2" filled="yes" lineWidth="2")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"(svgXML="M0 0")"), std::string::npos);
    // The source names no charSpace, so the 5 is a default that writing adds.
    EXPECT_NE(text.find(R"(charSpace="5")"), std::string::npos);
    // The kept document does not freeze the name: the current value is written.
    EXPECT_NE(text.find(R"(fontName="Renamed")"), std::string::npos);

    auto old = fromText(R"(<font fontName="O" ver="2" lineWidth="2"><character charCode="65" svgXML="M0 0 L3 3" sizX="1" sizY="2"/></font>)", false);
    auto zipped = old->getAsFZipBytes();
    model_judges::expectZipBytesOk(zipped, "font.zip");
    pv::ZipReader zip{pv::ByteView(zipped)};
    EXPECT_EQ(zip.names(), std::vector<std::string>{"font.xml"});
    std::string written = pv::toString(*zip.read("font.xml"));
    EXPECT_EQ(written.find("ver="), std::string::npos);
    // Searching backwards from position 0 can only match at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(written.rfind(R"(<font uniqueCode=")", 0), 0u) << written;
    model_judges::expectXmlTextOk(written);
    auto again = PNFont::createFromBytes(zipped);
    ASSERT_TRUE(again);
    // The bare path became a full SVG on the first read, and that form must survive the trip
    // through the zip unchanged.
    EXPECT_EQ(pv::Xml::toString(*again->characters[0].svgXML), pv::Xml::toString(*old->characters[0].svgXML));
    EXPECT_FALSE(PNFont::createFromBytes({1, 2, 3}));
    EXPECT_TRUE(capture.contains("createFromFile: "));
}

TEST_F(FontFixture, LookupAndOldNames) {
    PNFont::fonts = {fromText(R"(<font fontName="First"/>)"), fromText(R"(<font fontName="Block2"/>)")};
    EXPECT_EQ(PNFont::getFontByName("Block2"), PNFont::fonts[1]);
    // Names are case-sensitive, and an unknown name falls back on the first font in the list.
    EXPECT_EQ(PNFont::getFontByName("block2"), PNFont::fonts[0]);
    EXPECT_EQ(PNFont::getFontByName("Script"), PNFont::fonts[0]);
    EXPECT_EQ(PNFont::getFontByName("Marker"), PNFont::fonts[0]);
    auto outline = PNFont::getFontByName("Outline");
    ASSERT_TRUE(outline);
    EXPECT_EQ(outline->fontName, "Outline");
    // The first request for Outline added the font to the list; the second must find that same
    // object, so the list grows by one only.
    EXPECT_EQ(PNFont::getFontByName("Outline"), outline);
    EXPECT_EQ(PNFont::fonts.size(), 3u);
    auto block = PNFont::getFontByName("Block");
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->getCharacter('A'));
    EXPECT_EQ(PNFont::fonts.size(), 4u);
}
