/*
 * Checks the conversion of Hershey stroke fonts into the program's own font format. One test
 * parses a tiny hand-written source, converts it and loads the result through PNFont, so that the
 * metrics are checked as the program will see them. The other converts the installed source files
 * again and compares the result with the bundled fonts; with an environment variable set it
 * rewrites those fonts first.
 */
#include "app/fontTools/HersheyConverter.h"
#include "app/fontTools/PNFont.h"
#include "platform/codec/ZipReader.h"
#include "platform/io/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// The bundled handwriting fonts and the Hershey files they are made from.
struct Made {
    const char* source;
    const char* file;
    const char* name;
    uint32_t code;
};
const Made kFonts[] = {
    {"scripts.jhf", "script.pnfont", "Handwriting Script", 1201},
    {"cursive.jhf", "cursive.pnfont", "Handwriting Cursive", 1202},
    {"futural.jhf", "plain.pnfont", "Handwriting Plain", 1203},
};
const std::string kHershey = "/usr/share/hershey-fonts/";
const std::string kOut = std::string(PENVELLA_RESOURCE_DIR) + "/fonts/handwriting/";

// Comparing the inner text keeps differences in the zip container out of the result. An unreadable
// archive and a missing entry both give an empty text.
std::string fontXml(const std::vector<uint8_t>& zip) {
    pv::ZipReader reader{pv::ByteView(zip)};
    if (!reader.ok()) return "";
    auto entry = reader.read("font.xml");
    return entry ? std::string(entry->begin(), entry->end()) : "";
}

} // namespace

TEST(HersheyConverter, ReadsRecordsAcrossLinesWithPenUps) {
    // The space, then "!" as two strokes, its record wrapped onto a second line.
    const std::string jhf = "12345  1JZ\n"
                            "12346  8MWRFRT\n RRYQZ\nRZRY\n";
    auto glyphs = HersheyConverter::parse(jhf);
    ASSERT_EQ(glyphs.size(), 2u);
    // A letter's value is its distance from R: J lies 8 before it and Z 8 after it.
    EXPECT_EQ(glyphs[0].left, -8);
    EXPECT_EQ(glyphs[0].right, 8);
    ASSERT_EQ(glyphs[1].strokes.size(), 2u);
    // RF and RT give 0,-12 and 0,2. The pair of a space and R lifts the pen, and RY QZ RZ RY form
    // the second stroke of four points.
    EXPECT_EQ(glyphs[1].strokes[0], (std::vector<std::pair<int, int>>{{0, -12}, {0, 2}}));
    EXPECT_EQ(glyphs[1].strokes[1].size(), 4u);

    HersheyConverter::Options o;
    o.fontName = "T";
    o.scale = 2;
    o.lineWidth = 2;
    auto text = HersheyConverter::convert(jhf, o);
    ASSERT_TRUE(text);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(text->c_str()));
    auto font = PNFont::createFromXML(doc);
    ASSERT_TRUE(font);
    // The bounds -8 and 8 are 16 units apart, doubled by the scale.
    EXPECT_EQ(font->spaceWidth, 32);
    const FontCharacter* bang = font->getCharacter('!');
    ASSERT_TRUE(bang);
    // Drawn size: ink 1 x 20 units at scale 2 plus the stroke.
    EXPECT_EQ(bang->siz, pv::Point(2 * 1 + 2, 2 * 20 + 2));
    EXPECT_EQ(bang->offset.y, -1);                // the ink starts on the capital line
    // The ink starts at -1 (Q) and the right bound is 5 (W), hence 6 units or 12 scaled; less the
    // drawn width of 4 that leaves 8.
    EXPECT_EQ(bang->offset.x, 2 * 6 - bang->siz.x); // the advance from the ink to the right bound
    EXPECT_EQ(bang->overhang, 0);
}

TEST(HersheyConverter, BundledFontsAreMadeFromTheDebianFiles) {
    if (!std::filesystem::exists(kHershey + "scripts.jhf")) GTEST_SKIP() << "hershey-fonts-data is not installed";
    const bool write = std::getenv("PENVELLA_WRITE_HANDWRITING_FONTS") != nullptr;
    for (const Made& m : kFonts) {
        HersheyConverter::Options o;
        o.fontName = m.name;
        o.uniqueCode = m.code;
        auto jhf = pv::Files::readText(kHershey + m.source);
        auto bytes = HersheyConverter::pnfont(jhf, o);
        ASSERT_TRUE(bytes) << m.source;
        // Writing comes before reading, so a run with the variable set compares the files it has
        // just made.
        if (write) pv::Files::write(kOut + m.file, *bytes);
        auto committed = pv::Files::read(kOut + m.file);
        ASSERT_TRUE(committed) << m.file;
        EXPECT_EQ(fontXml(*committed), fontXml(*bytes)) << m.file << " is out of date: scripts/make-handwriting-fonts";
        auto font = PNFont::createFromBytes(*committed);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName, m.name);
        for (int c : {'A', 'z', '0', '?'}) {
            const FontCharacter* ch = font->getCharacter(c);
            ASSERT_TRUE(ch) << m.file << " " << char(c);
            EXPECT_GT(ch->siz.x, 0);
            EXPECT_GT(ch->siz.y, 0);
        }
        // Lower case stands lower in the line than the capitals' top.
        EXPECT_GT(font->getCharacter('a')->offset.y, font->getCharacter('A')->offset.y);
    }
}
