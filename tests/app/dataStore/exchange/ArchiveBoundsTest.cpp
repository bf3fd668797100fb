/*
 * Builds small zip archives in memory and hands them to the project readers to check what those
 * refuse, what they install in the documents folder and what they log. The fixture gives a test
 * its own home folder, a clock moved by hand and one fallback font, then keeps a valid font, hand
 * and MP3 as strings for packing into archives. The tests lower limits held in DrawGlobals, import
 * an archive, and compare the folder, the font and hand lists and the support log with what they
 * held before. Fonts, limits and log are shared static state, so setup and teardown have to put
 * them back.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/PlotletFileManager.h"
#include "app/dataStore/PlotletFileStructure.h"
#include "app/drawing/CustomHand.h"
#include "app/fontTools/PNFont.h"
#include "app/utilities/SecureString.h"
#include "app/utilities/SupportLog.h"
#include "support/TempHome.h"

#include "platform/codec/ZipWriter.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/io/Files.h"
#include "platform/io/StorageFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    pv::ZipWriter w;
    for (auto& [n, d] : entries) w.add(n, pv::ByteView(d));
    return *w.finish();
}

// Rewrites the uncompressed size the archive states for one entry, in its
// local and its central header: a small archive that claims a large entry.
Bytes claimingSize(Bytes zip, const std::string& entry, std::uint32_t size) {
    // Writes the value low byte first, as zip headers store numbers: 0xF0000000 goes in as 00 00
    // 00 F0.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) zip[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    auto nameAt = [&](std::size_t at) { return std::string(zip.begin() + long(at), zip.begin() + long(at + entry.size())); };
    // The bound leaves room for a 46-byte central header plus the name, so no access runs past the
    // end. Local headers are 30 bytes and have central headers after them, so the bound does not
    // miss them.
    for (std::size_t i = 0; i + 46 + entry.size() <= zip.size(); ++i) {
        if (zip[i] != 'P' || zip[i + 1] != 'K') continue;
        // A local header starts with PK 3 4 and keeps the size at offset 22 and the name at 30; a
        // central one starts with PK 1 2 and keeps them at 24 and 46. Comparing the name leaves
        // the other entries' sizes alone. Data and checksum stay as they were, so only the claim
        // changes.
        if (zip[i + 2] == 3 && zip[i + 3] == 4 && nameAt(i + 30) == entry) put32(i + 22, size);
        if (zip[i + 2] == 1 && zip[i + 3] == 2 && nameAt(i + 46) == entry) put32(i + 24, size);
    }
    return zip;
}

// The attrs text is pasted straight after the id's closing quote, so it has to begin with a space.
// With zero elements the result is still a well-formed drawing.
std::string documentOf(std::size_t elements, const std::string& attrs = "") {
    std::string xml = "<drawing ver=\"ver 2.0.2\" uniqueID=\"55\"" + attrs + ">";
    for (std::size_t i = 0; i < elements; ++i)
        xml += "<element elementType=\"drawing\" elementID=\"" + std::to_string(i + 1) + "\"/>";
    return xml + "</drawing>";
}

class ArchiveBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        CustomHand::resetRun();
        // The font list is static and outlives the test, so it is kept here and put back in
        // TearDown.
        savedFonts = PNFont::fonts;
        auto fallback = std::make_shared<PNFont>();
        fallback->fontName = "Fallback";
        fallback->uniqueCode = 100;
        PNFont::fonts = {fallback};
        appData = std::make_unique<AppData>();
        DrawGlobals::appData = appData.get();
        // A new AppData may already hold hands, so tests count imported hands relative to this
        // number.
        handsBefore = appData->hands.size();

        // This font is turned into bytes but not added to PNFont::fonts, so a second font in that
        // list can only have come from an import.
        PNFont font;
        font.fontName = "Carried";
        font.uniqueCode = 321;
        fontBytes = textOf(font.getAsFZipBytes());
        CustomHand hand;
        hand.handName = "Carried hand";
        hand.uniqueID = 4242;
        hand.handImage1 = *pv::Files::read(testing_support::fixture("display/palette_trns_2x1.png"));
        // The MD5 is set after the picture is in place and before the hand is written out as XML.
        hand.setMD5();
        handXml = hand.getAsXMLString(true);
        mp3 = textOf(*pv::Files::read(testing_support::fixture("media/sine440_mono_1s.mp3")));
    }
    void TearDown() override {
        // appData is destroyed after TearDown, so the global pointer is cleared first and does not
        // dangle.
        DrawGlobals::appData = nullptr;
        PNFont::fonts = savedFonts;
        DrawGlobals::resetDefaults();
        SupportLog::resetRun();
    }
    std::vector<std::string> documents() const {
        std::vector<std::string> names;
        for (auto& p : pv::Files::list(home.path() / "Documents")) names.push_back(p.filename().string());
        return names;
    }
    // Counts occurrences of the fragment, not lines: two on one line give 2. A test therefore
    // passes text that occurs once per message.
    int linesWith(const std::string& fragment) const {
        std::string log = SupportLog::getLog();
        int n = 0;
        for (std::size_t at = log.find(fragment); at != std::string::npos; at = log.find(fragment, at + 1)) ++n;
        return n;
    }

    // The order matters: the home folder is created first and removed last, and the loop takes a
    // reference to the clock declared above it.
    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::unique_ptr<AppData> appData;
    std::size_t handsBefore = 0;
    std::vector<std::shared_ptr<PNFont>> savedFonts;
    std::string fontBytes, handXml, mp3;
    PlotletFileManager manager;
};

// Every reader of a project document refuses one of more elements than the
// setting allows before building anything from it, and writes nothing.
TEST_F(ArchiveBoundsTest, DocumentsOverTheElementCapAreRefusedEverywhere) {
    DrawGlobals::maxProjectElements = 5;
    const std::string atCap = documentOf(5), overCap = documentOf(6);
    // Tags that only begin like an element do not count.
    const std::string lookalikes = "<drawing uniqueID=\"55\">" + std::string(40, ' ') +
                                   "<elements/><elementary/><elements/><elementary/><elements/><elementary/></drawing>";
    // The voiceover and the font are there so that an import that went ahead would leave traces: a
    // new file and a second font.
    auto carrying = [&](const std::string& doc) {
        return zipOf({{"project.xml", doc}, {"voiceover.dat", "SAMPLES!"}, {"321.pnfont", fontBytes}});
    };
    const auto before = documents();

    // Three refusals, by the importer and by the editor's reader with a zip and with bare XML,
    // give the three log lines counted below.
    EXPECT_EQ(manager.importPlotlet(carrying(overCap)), nullptr);
    EXPECT_EQ(PlotletFileManager::readForEditor(carrying(overCap)), nullptr);
    EXPECT_EQ(PlotletFileManager::readForEditor(Bytes(overCap.begin(), overCap.end())), nullptr);
    EXPECT_EQ(documents(), before);
    EXPECT_EQ(PNFont::fonts.size(), 1u);
    EXPECT_EQ(linesWith("holds more than 5 elements"), 3);

    pv::ZipWriter project;
    project.add(DrawingData::DRAWING_ENTRY, pv::ByteView(overCap));
    DrawGlobals::docsPath("9.drawing").writeFile(*project.finish());
    // Reading a stored project reports the excess by throwing, where the archive readers return
    // null.
    EXPECT_THROW(DrawingData::readDrawingFileToXML(DrawGlobals::docsPath("9.drawing")), std::runtime_error);
    pugi::xml_document parsed;
    ASSERT_TRUE(parsed.load_string(overCap.c_str()));
    // readProject is given a document that is already parsed, so it has to apply the cap itself.
    EXPECT_THROW(PlotletFileStructure::readProject(parsed, *appData, 1), std::runtime_error);

    // At the cap everything reads as before.
    auto doc = manager.importPlotlet(carrying(atCap));
    ASSERT_NE(doc, nullptr);
    // The same font entry that left no trace in the refused archives is installed now, so the cap
    // alone made the difference.
    EXPECT_TRUE(DrawGlobals::docsPath("321.pnfont").exists());
    ASSERT_TRUE(parsed.load_string(atCap.c_str()));
    EXPECT_EQ(PlotletFileStructure::readProject(parsed, *appData, 1).elements.size(), 5u);
    EXPECT_NE(PlotletFileManager::readForEditor(Bytes(lookalikes.begin(), lookalikes.end())), nullptr);
}

TEST_F(ArchiveBoundsTest, ArchivesWritingMoreThanTheAllowanceInstallNothing) {
    DrawGlobals::maxArchiveWriteBytes = 4000;
    const std::string samples(3000, 's');
    // Together the entries pass the allowance; the voiceover alone does not.
    Bytes tooMuch = zipOf({{"project.xml", documentOf(1)}, {"voiceover.dat", samples}, {"321.pnfont", fontBytes},
                           {"pad.pnfont", std::string(2000, 'p')}});
    const auto before = documents();
    EXPECT_EQ(manager.importPlotlet(tooMuch), nullptr);
    EXPECT_EQ(PlotletFileManager::readForEditor(tooMuch), nullptr);
    EXPECT_EQ(documents(), before);
    EXPECT_EQ(PNFont::fonts.size(), 1u);
    EXPECT_EQ(linesWith("allowed (setting maxArchiveWriteBytes, free space); nothing installed"), 2);

    ASSERT_NE(manager.importPlotlet(zipOf({{"project.xml", documentOf(1)}, {"voiceover.dat", samples}})), nullptr);
    // The new project's id is the clock's current time. The clock stands still between import and
    // check, so the file name can be worked out here.
    EXPECT_EQ(DrawGlobals::docsPath(std::to_string(DrawGlobals::getTimeUint()) + ".drawing.voiceoverx").readFile(),
              Bytes(samples.begin(), samples.end()));

    // A stated size is enough to refuse: nothing is read to find out.
    DrawGlobals::maxArchiveWriteBytes = DrawGlobals::kDefaultMaxArchiveWriteBytes;
    // A later time gives the next import a different id from the project just installed.
    clock.advance(1000);
    // The entry holds 3000 bytes but claims 0xF0000000, which is 4,026,531,840 or 3.75 GiB.
    Bytes claims = claimingSize(zipOf({{"project.xml", documentOf(1)}, {"voiceover.dat", samples}}), "voiceover.dat",
                                0xF0000000u);
    EXPECT_EQ(manager.importPlotlet(claims), nullptr);
    EXPECT_EQ(linesWith("nothing installed"), 3);
}

TEST_F(ArchiveBoundsTest, AllowanceKeepsAMarginOfTheFreeSpace) {
    auto free = pv::StorageFolder::freeSpace();
    ASSERT_TRUE(free);
    const std::uint64_t allowance = PlotletFileManager::archiveWriteAllowance();
    EXPECT_LE(allowance, DrawGlobals::kDefaultMaxArchiveWriteBytes);
    // The sizes are unsigned, so a disk with less free space than the margin has to give 0; a
    // plain subtraction would wrap round to a huge allowance.
    EXPECT_LE(allowance, *free > PlotletFileManager::kFreeSpaceMargin ? *free - PlotletFileManager::kFreeSpaceMargin : 0);
    DrawGlobals::maxArchiveWriteBytes = 123;
    // The small setting decides only when the disk has that much left beyond the margin, so the
    // exact value is checked only then.
    if (*free > PlotletFileManager::kFreeSpaceMargin + 123) {
        EXPECT_EQ(PlotletFileManager::archiveWriteAllowance(), 123u);
    }
}

// Fonts, hands and sounds that do not read are never installed; those that
// do are, beside them.
TEST_F(ArchiveBoundsTest, OnlyFilesThatReadAreInstalled) {
    const std::string noPicture = "<customHand handName=\"Empty\" uniqueID=\"77\" md5=\"abc\"/>";
    // The attribute is present and is valid Base64, but its bytes are not a picture. This takes a
    // different path from the hand above, which has no picture at all.
    const std::string notAPicture = "<customHand handName=\"Text\" uniqueID=\"78\" handImage1=\"ZXZpbA==\"/>";
    // The document names the music in plain text, while the archive holds it under the encoded
    // form of that name.
    Bytes archive = zipOf({{"project.xml", documentOf(0, " backingTrack=\"song.mp3\"")},
                           {"voiceover.mp3", "not an mp3 at all"},
                           {SecureString::encode("song.mp3"), "neither is this"},
                           {"9.pnfont", "junk"},
                           {"321.pnfont", fontBytes},
                           {"bad.hand", noPicture},
                           {"text.hand", notAPicture},
                           {"worse.hand", "<unclosed"},
                           {"good.hand", handXml}});
    auto doc = manager.importPlotlet(archive);
    ASSERT_NE(doc, nullptr);
    const std::string id = std::to_string(DrawGlobals::getTimeUint());
    EXPECT_FALSE(DrawGlobals::docsPath(id + ".drawing.voiceover.mp3").exists());
    EXPECT_FALSE(DrawGlobals::docsPath("song.mp3").exists());
    EXPECT_FALSE(DrawGlobals::docsPath("9.pnfont").exists());
    EXPECT_TRUE(DrawGlobals::docsPath("321.pnfont").exists());
    // Index 0 is the fallback from SetUp, so the carried font lands at index 1 and the junk one
    // adds nothing.
    ASSERT_EQ(PNFont::fonts.size(), 2u);
    EXPECT_EQ(PNFont::fonts[1]->uniqueCode, 321u);
    ASSERT_EQ(appData->hands.size(), handsBefore + 1);
    EXPECT_EQ(appData->hands.back()->handName, "Carried hand");
    // One line is for the voiceover and one for the music.
    EXPECT_EQ(linesWith("does not decode; not installed"), 2);
    EXPECT_EQ(linesWith("font entry 9.pnfont cannot be read; not installed"), 1);
    EXPECT_EQ(linesWith("hand entry bad.hand holds no hand picture that reads"), 1);
    EXPECT_EQ(linesWith("hand entry text.hand holds no hand picture that reads"), 1);
    // The hand's XML parses and gives id 78, so this shows that the refusal leaves no picture file
    // behind under that id.
    EXPECT_FALSE(CustomHand::pictureFile(78, 1).exists());
    EXPECT_EQ(linesWith("hand entry worse.hand does not parse"), 1);

    // A real MP3 voiceover is installed.
    clock.advance(1000);
    ASSERT_NE(manager.importPlotlet(zipOf({{"project.xml", documentOf(0)}, {"voiceover.mp3", mp3}})), nullptr);
    EXPECT_TRUE(DrawGlobals::docsPath(std::to_string(DrawGlobals::getTimeUint()) + ".drawing.voiceover.mp3").exists());
}

TEST_F(ArchiveBoundsTest, EntryNamesAreRefusedOnceOrRepaired) {
    // The music's name comes from the document, whose text may hold any bytes.
    const std::string badUtf8 = "b\xff\xfe.mp3";
    // The bytes FF and FE cannot occur in UTF-8. Each becomes the replacement character U+FFFD,
    // written EF BF BD, so two of them appear in the stored name.
    Bytes archive = zipOf({{"project.xml", documentOf(0, " backingTrack=\"" + badUtf8 + "\"")},
                           {SecureString::encode(badUtf8), mp3},
                           {"c:evil.pnfont", fontBytes}});
    ASSERT_NE(manager.importPlotlet(archive), nullptr);
    // Refused and not written, with one line.
    EXPECT_FALSE(DrawGlobals::docsPath("c:evil.pnfont").exists());
    EXPECT_EQ(linesWith("c:evil.pnfont"), 1);
    EXPECT_EQ(PNFont::fonts.size(), 1u);
    // Written with the bad bytes replaced.
    EXPECT_TRUE(DrawGlobals::docsPath("b\xEF\xBF\xBD\xEF\xBF\xBD.mp3").exists());
    EXPECT_FALSE(pv::Files::exists(home.path() / "Documents" / badUtf8));
}

TEST_F(ArchiveBoundsTest, AnEntryTooLargeToReadIsLogged) {
    // The stated size passes the allowance but not the per-entry limit.
    if (PlotletFileManager::archiveWriteAllowance() < 0x30000000u) GTEST_SKIP() << "too little free space";
    Bytes archive = claimingSize(zipOf({{"project.xml", documentOf(0)}, {"voiceover.dat", "SAMP"}}), "voiceover.dat",
                                 0x30000000u);
    // One unreadable entry does not fail the import: the project is returned without its
    // voiceover.
    ASSERT_NE(manager.importPlotlet(archive), nullptr);
    EXPECT_FALSE(DrawGlobals::docsPath(std::to_string(DrawGlobals::getTimeUint()) + ".drawing.voiceoverx").exists());
    EXPECT_EQ(linesWith("entry voiceover.dat not installed"), 1);
}

} // namespace
