/*
 * Checks how a drawing project becomes XML and is read back, including older forms of the
 * document. The fixture's write() and read() wrap the two directions, and the tests compare
 * attribute text, the rebuilt project or both. Reading also depends on state outside the document:
 * the hands held by the store and the voiceover files kept under the project's id in a temporary
 * home.
 */
#include "PlainCanvas.h"
#include "app/DrawGlobals.h"
#include "app/dataStore/DrawingData.h"
#include "app/drawing/CustomHand.h"
#include "app/fontTools/PNFont.h"
#include "app/soundTools/BackingTrack.h"
#include "app/model_support/Judges.h"
#include "platform/codec/Base64.h"
#include "platform/codec/Digest.h"

#include <cstring>
#include "platform/codec/Xml.h"
#include "platform/codec/Zlib.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {
// The order of the members matters: the temporary home exists before anything touches a file and
// is removed last, and the loop refers to the clock declared before it.
struct DocFixture : ::testing::Test {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::unique_ptr<AppData> store;
    // The store is made only after the run-wide hand state is reset and the storage paths are set,
    // which is why it is a pointer filled here and not a plain member.
    DocFixture() {
        CustomHand::resetRun();
        DrawGlobals::setStoragePaths();
        store = std::make_unique<AppData>();
    }
    // The last argument, 5000, is where the counter for replacement element ids starts; the test
    // of repeated ids relies on it.
    ProjectState read(const std::string& text) {
        pugi::xml_document d;
        EXPECT_TRUE(pv::Xml::parse(d, text)) << text;
        return PlotletFileStructure::readProject(d, *store, 5000);
    }
    static std::string write(ProjectState& p) { return pv::Xml::toString(*PlotletFileStructure::writeProject(p)); }
};

// The vertical scale is 2 and the horizontal 1, so a rule that changes only the vertical one
// shows. Attributes in extra are pasted in as they are and must already be valid XML.
std::string element(const std::string& type, uint32_t id, const std::string& extra = "") {
    return "<element elementType=\"" + type + "\" elementID=\"" + std::to_string(id) + "\" drawingXML=\"\" scalesX=\"1\" scalesY=\"2\" " + extra + "/>";
}
} // namespace

TEST_F(DocFixture, RootAttributesInOrder) {
    ProjectState p;
    p.uniqueID = 77;
    p.drawingName = "A & B";
    p.defaultHand = store->hands[1];
    std::string s = write(p);
    // Compares everything before the options attribute as one string, so a change of order fails
    // as well as a change of value.
    EXPECT_EQ(s.substr(0, s.find(" options=")),
              R"(<drawing app="Penvella" ver="ver 2.0.2" filever="2" name="A &amp; B" desc="" tags="" uniqueID="77" defaultHandMD5="default_left")");
    EXPECT_NE(s.find(R"(backingTrack="" voiceOver=""/>)"), std::string::npos) << s;
    // A project that was never rendered and has no music leaves these attributes out altogether.
    EXPECT_EQ(s.find("lastRenderDateTime"), std::string::npos);
    EXPECT_EQ(s.find("backingTrackVolume"), std::string::npos);
    model_judges::expectXmlTextOk(s);
}

TEST_F(DocFixture, ProjectRoundTripWithOptionsHandsMusicAndVoiceover) {
    // A stored voiceover and a music file for project 31.
    Bytes samples;
    for (float f : {0.5f, -0.25f, 1.0f}) {
        // Samples are stored as 4-byte floats with the highest byte first, whatever the machine's
        // own order: 0.5 is 0x3F000000 and gives 3F 00 00 00.
        uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int s = 24; s >= 0; s -= 8) samples.push_back(uint8_t(u >> s));
    }
    DrawGlobals::docsPath("31.drawing.voiceoverx").writeFile(pv::Zlib::compress(samples));
    DrawGlobals::docsPath("tune.mp3").writeFile({0, 1, 2});

    auto hand = std::make_shared<CustomHand>();
    hand->handImage1 = Bytes{1, 2, 3};
    hand = store->addUpdateHand(hand, true);

    ProjectState p;
    p.uniqueID = 31;
    p.drawingName = "Trip";
    p.drawingDescr = "d";
    p.drawingTags = "t1,t2";
    p.lastRenderDateTime = 1700000000123.0;
    p.options.paperStyle = 4;
    p.options.loopSound = true;
    p.options.zoomAtEnd = false;
    p.defaultHand = hand;
    p.backingTrack = std::make_shared<BackingTrack>("tune.mp3", false, false, TrackInfo("Song", "Me"));
    // Zero has to be told apart from a volume that was never given, or a silenced track would
    // become audible after loading.
    p.backingTrack->setVolume(0);
    // The track has no address. On reading, its sound comes from the voiceover file stored above
    // under the project's id, 31.
    p.voiceoverTrack = std::make_shared<BackingTrack>("", false, true);
    p.voiceoverTrack->setVolume(0.4);
    auto e = std::make_unique<ElementProperties>("drawing");
    e->customHandMD5 = hand->getMD5();
    p.elements.push_back(std::move(e));
    std::string first = write(p);

    auto back = read(first);
    EXPECT_EQ(back.options, p.options);
    EXPECT_EQ(back.defaultHand, hand);
    ASSERT_TRUE(back.backingTrack);
    EXPECT_EQ(back.backingTrack->volume(), 0); // silence survives
    EXPECT_EQ(back.backingTrack->trackInfo, TrackInfo("Song", "Me"));
    EXPECT_EQ(back.backingTrack->url(), DrawGlobals::iPadPathDocs + "tune.mp3");
    ASSERT_TRUE(back.voiceoverTrack);
    EXPECT_TRUE(back.voiceoverTrack->isVoiceOver);
    EXPECT_DOUBLE_EQ(back.voiceoverTrack->volume(), 0.4);
    // Three samples of 4 bytes were stored, played at 44100 a second.
    EXPECT_NEAR(back.voiceoverTrack->lengthInSec(), 3.0 / 44100, 1e-9);
    // Writing the project that was read must give the same text again, which also covers
    // attributes not compared one by one above.
    EXPECT_EQ(write(back), first);
}

TEST_F(DocFixture, VersionRuleScalesTextsAbove229) {
    struct { const char* ver; double scale; } cases[] = {{"ver 2.0.2", 2}, {"ver 2.2.9", 2}, {"ver 2.3.0", 1.84}};
    for (auto& c : cases) {
        auto p = read(std::string("<drawing ver=\"") + c.ver + "\">" + element("text", 1) + element("drawing", 2) + "</drawing>");
        ASSERT_EQ(p.elements.size(), 2u);
        EXPECT_DOUBLE_EQ(p.elements[0]->scales.y, c.scale) << c.ver;
        EXPECT_DOUBLE_EQ(p.elements[1]->scales.y, 2) << c.ver;
    }
}

// The first element keeps id 9, and the next two get 5001 and 5002, counted on from the 5000 that
// read() passes. The reference in morphFromID is not renumbered and still means the first one.
TEST_F(DocFixture, RepeatedIdsGetTheLoadCounter) {
    auto p = read("<drawing>" + element("drawing", 9) + element("drawing", 9) + element("drawing", 9, R"(morphFromID="9")") +
                  "<element elementType=\"drawing\" elementID=\"9\" drawingXML=\"&lt;bad\"/></drawing>");
    ASSERT_EQ(p.elements.size(), 4u);
    EXPECT_EQ(p.elements[0]->elementID, 9u);
    EXPECT_EQ(p.elements[1]->elementID, 5001u);
    EXPECT_EQ(p.elements[2]->elementID, 5002u);
    EXPECT_EQ(p.elements[2]->morphFromID, 9u);
    EXPECT_EQ(p.elements[3]->elementID, 9u); // unparsed content: left as it is
    EXPECT_TRUE(p.elements[3]->contentIsError());
}

TEST_F(DocFixture, OldHandAttributesAndNumbers) {
    CustomHand h;
    h.handName = "Old one";
    h.handImage1 = Bytes{7, 7, 7};
    h.uniqueID = 1234;
    pugi::xml_document hd;
    // The pictures are put inside the node, so the document carries the hand by itself and needs
    // no picture file.
    std::string handText = pv::Xml::toString(h.getAsXML(hd, true));
    pugi::xml_document doc;
    auto root = doc.append_child("drawing");
    root.append_attribute("customHand") = "";
    root.append_attribute("customHand1") = handText.c_str();
    root.append_attribute("customHand3") = handText.c_str(); // after the gap: not read
    // The ids come out as 101, 100 and 98, all different, so no renumbering mixes into this test.
    // Index 1 must give the hand from customHand1, 0 the default right hand and -2 an empty md5.
    for (int idx : {1, 0, -2}) {
        pugi::xml_document ed;
        pv::Xml::parse(ed, element("drawing", uint32_t(100 + idx), "customHandIndex=\"" + std::to_string(idx) + "\""));
        root.append_copy(ed.document_element());
    }
    size_t handsBefore = store->hands.size();
    auto p = PlotletFileStructure::readProject(doc, *store, 1);
    EXPECT_EQ(p.defaultHand, store->hands.front());
    EXPECT_EQ(store->hands.size(), handsBefore + 1);
    std::string md5 = pv::Digest::md5(Bytes{7, 7, 7});
    EXPECT_EQ(p.elements[0]->customHandMD5, md5);
    EXPECT_EQ(p.elements[1]->customHandMD5, "default_right");
    EXPECT_EQ(p.elements[2]->customHandMD5, "");
    // The stored hands file now carries the document's hand.
    EXPECT_NE(DrawGlobals::docsPath("customhands.xml").readTextFile().find(md5), std::string::npos);
    // Written back in the new form.
    EXPECT_NE(write(p).find("defaultHandMD5=\"default_right\""), std::string::npos);
}

TEST_F(DocFixture, DefaultsForMissingAndDamagedHeader) {
    // The options text breaks off inside an attribute, so it cannot be parsed: that is logged and
    // the default options stand. The unknown md5 falls back to the first hand, and a volume
    // without a track name makes no track.
    auto p = read(R"(<drawing defaultHandMD5="nobody" options="&lt;drawingOptions paperStyle=" backingTrackVolume="0"/>)");
    EXPECT_EQ(p.options, DrawOptions());
    EXPECT_TRUE(capture.contains("options"));
    EXPECT_EQ(p.defaultHand, store->hands.front());
    EXPECT_EQ(p.defaultHandMD5, "default_right");
    EXPECT_FALSE(p.backingTrack);
    EXPECT_FALSE(p.voiceoverTrack);
    EXPECT_TRUE(p.elements.empty());
    auto q = read(R"(<drawing lastRenderDateTime="12345" voiceOver="x" uniqueID="8"/>)");
    EXPECT_FALSE(q.voiceoverTrack); // nothing stored
    EXPECT_NE(write(q).find("lastRenderDateTime=\"12345\""), std::string::npos);
}

TEST_F(DocFixture, OlderVoiceoverIsConvertedOnce) {
    Bytes older;
    // The last byte of each sample is its number, so the samples differ and the check below can
    // tell which one landed where.
    for (int i = 0; i < 5; ++i)
        for (uint8_t b : {uint8_t(0x3F), uint8_t(0x80), uint8_t(0), uint8_t(i)}) older.push_back(b);
    DrawGlobals::docsPath("8.drawing.voiceover").writeFile(pv::Zlib::compress(older));
    auto p = read(R"(<drawing voiceOver="exists" uniqueID="8"/>)");
    ASSERT_TRUE(p.voiceoverTrack);
    // The old file goes once the new one is written, so a later load has nothing left to convert.
    EXPECT_FALSE(DrawGlobals::docsPath("8.drawing.voiceover").exists());
    auto x = DrawGlobals::docsPath("8.drawing.voiceoverx").readFile();
    ASSERT_TRUE(x);
    auto plain = pv::Zlib::uncompress(*x, 1 << 20);
    ASSERT_TRUE(plain);
    // Five old samples become 20, four for each one.
    EXPECT_EQ(plain->size(), 4 * older.size());
    // Old sample 3 starts at byte 12, so its first new sample must start at 4 x 12 = 48.
    EXPECT_EQ(Bytes(plain->begin() + 48, plain->begin() + 52), Bytes(older.begin() + 12, older.begin() + 16));
    EXPECT_NEAR(p.voiceoverTrack->lengthInSec(), 20.0 / 44100, 1e-9);
}

// Only the part after the last slash is written, with its %20 left as it is. Reading puts the
// documents folder in front, so the project no longer points at the web address.
TEST_F(DocFixture, MusicIsWrittenByItsFileNameOnly) {
    ProjectState p;
    p.backingTrack = std::make_shared<BackingTrack>("https://music.example/lib/song%201.mp3", false, false);
    std::string s = write(p);
    EXPECT_NE(s.find(R"(backingTrack="song%201.mp3" backingTrackVolume="1" backingTrackTitle="" backingTrackAuthor="")"), std::string::npos) << s;
    auto back = read(s);
    ASSERT_TRUE(back.backingTrack);
    EXPECT_EQ(back.backingTrack->url(), DrawGlobals::iPadPathDocs + "song%201.mp3");
    // Both forms pass here: no track info at all, or info with an empty name.
    EXPECT_FALSE(back.backingTrack->trackInfo.has_value() && !back.backingTrack->trackInfo->trackName.empty());
}
