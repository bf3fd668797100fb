/*
 * Runs project archives through export, import, the editor's reader and the online save and
 * delete, using real files in a temporary home folder. A typical test stores a project as a zipped
 * drawing file, exports it to an archive, imports that or a hand-made one, and checks the returned
 * document, the folder, the font and hand lists and the log. Imports take their new id from the
 * clock, so tests move it by hand to tell one import's files from another's. The online tests add
 * a fake server and gateway on loopback and run the event loop until a result arrives. Fonts,
 * login, connection and log are static state that the fixture resets around a test.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/PlotletFileManager.h"
#include "app/dataStore/PlotletManagerEvent.h"
#include "app/database/FakeGateway.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerDataBase.h"
#include "app/drawing/CustomHand.h"
#include "app/fontTools/PNFont.h"
#include "app/uploader/UploadVantrel.h"
#include "app/utilities/SecureString.h"
#include "app/utilities/SupportLog.h"
#include "support/TempHome.h"

#include "platform/codec/Base64.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"
#include "platform/codec/ZipWriter.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/io/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using testing_support::FakeGateway;
using testing_support::FakeServer;

namespace {

constexpr uint32_t kId = 1700000001;
// Upper limit for waits on the event loop. When it runs out, runUntil gives false and the test
// fails instead of hanging.
constexpr double kBound = 15000;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Entries are written in the order given, and names are not checked here, so tests can pack names
// such as "../x".
Bytes zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    pv::ZipWriter w;
    for (auto& [n, d] : entries) w.add(n, pv::ByteView(d));
    return *w.finish();
}

// Starts a test with three known fonts and two custom hands whose pictures, and so identities,
// differ.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        CustomHand::resetRun();
        LoginManager::reset();
        savedFonts = PNFont::fonts;
        PNFont::fonts.clear();
        auto fallback = std::make_shared<PNFont>();
        fallback->fontName = "Fallback";
        fallback->uniqueCode = 100;
        auto hand1 = std::make_shared<PNFont>();
        hand1->fontName = "Hand1";
        hand1->uniqueCode = 111;
        auto sys = std::make_shared<PNFont>();
        sys->fontName = "Sys";
        sys->system = true;
        sys->uniqueCode = 5;
        // Tests rely on these positions: index 1 is the font that exports carry, and cutting the
        // list to one entry leaves only the fallback.
        PNFont::fonts = {fallback, hand1, sys};

        appData = std::make_unique<AppData>();
        DrawGlobals::appData = appData.get();
        // makeHand adds to appData->hands, so appData has to exist first.
        handA = makeHand("Pen A", 1);
        handB = makeHand("Pen B", 2);
    }
    void TearDown() override {
        // The fixture's appData lives until after TearDown, so the global pointer is cleared
        // before the object goes.
        DrawGlobals::appData = nullptr;
        PNFont::fonts = savedFonts;
        LoginManager::reset();
        ServerDataBase::resetConnection();
        SupportLog::resetRun();
    }

    // Variants 1 and 2 get the ids 901 and 902. The hand is shared with appData->hands, so a test
    // can drop it from that list and still use its MD5.
    std::shared_ptr<CustomHand> makeHand(const std::string& name, int variant) {
        auto h = std::make_shared<CustomHand>();
        h->handName = name;
        h->uniqueID = 900 + uint32_t(variant);
        std::ifstream png(testing_support::fixture("display/palette_trns_2x1.png"), std::ios::binary);
        Bytes image((std::istreambuf_iterator<char>(png)), {});
        image.push_back(uint8_t(variant)); // a distinct picture, so a distinct identity
        h->handImage1 = image;
        // Has to follow the picture: the identity depends on it, and storeProject writes this MD5
        // into the project.
        h->setMD5();
        appData->hands.push_back(h);
        return h;
    }

    // A stored project: three texts in two fonts (one a system font), a
    // default hand, two elements with the same custom hand and one with
    // another, and a music file in the documents folder.
    std::string storeProject(const std::string& backingTrack = "song.mp3", const std::string& ver = "ver 2.0.2") {
        std::string xml = "<drawing app=\"Penvella\" ver=\"" + ver + "\" uniqueID=\"" + std::to_string(kId) +
                          "\" defaultHandMD5=\"" + handA->getMD5() + "\" backingTrack=\"" + backingTrack +
                          "\" voiceOver=\"exists\">"
                          "<element elementType=\"text\" fontName=\"Hand1\" drawingText=\"a\"/>"
                          "<element elementType=\"text\" fontName=\"Sys\" drawingText=\"b\"/>"
                          "<element elementType=\"text\" fontName=\"Hand1\" drawingText=\"c\"/>"
                          "<element elementType=\"drawing\" customHandMD5=\"" + handA->getMD5() + "\"/>"
                          "<element elementType=\"drawing\" customHandMD5=\"" + handB->getMD5() + "\"/>"
                          "<element elementType=\"drawing\" customHandMD5=\"default_right\"/>"
                          "</drawing>";
        pv::ZipWriter w;
        w.add("drawing", pv::ByteView(xml));
        DrawGlobals::docsPath(std::to_string(kId) + ".drawing").writeFile(*w.finish());
        // Written under this fixed name whatever backingTrack says, so a test that names another
        // local track has to store that file itself.
        DrawGlobals::docsPath("song.mp3").writeFile(music);
        return xml;
    }

    // Has a separate zip implementation test the archive, and does nothing where the tool is not
    // installed.
    void checkWithUnzip(const Bytes& archive) {
        if (!testing_support::haveTool("unzip")) return;
        auto path = home.path() / "check.zip";
        pv::Files::write(path, archive);
        std::string cmd = "unzip -tq '" + path.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << "unzip -t refused the archive";
    }

    // Members are built in this order and destroyed in reverse: the folder outlasts the rest, and
    // the clock outlasts the loop that refers to it.
    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::unique_ptr<AppData> appData;
    std::shared_ptr<CustomHand> handA, handB;
    std::vector<std::shared_ptr<PNFont>> savedFonts;
    PlotletFileManager manager;
    // A real MP3: sound files that do not decode are not installed.
    const Bytes music = *pv::Files::read(testing_support::fixture("media/sine440_mono_1s.mp3"));
};

TEST_F(ArchiveTest, ExportCarriesDocumentFontsHandsMusicAndVoiceoverInOrder) {
    std::string xml = storeProject();
    std::string base = std::to_string(kId);
    // Both kinds of voiceover are stored, yet the archive is expected to hold only voiceover.dat:
    // the samples win over the MP3.
    DrawGlobals::docsPath(base + ".drawing.voiceoverx").writeFile(Bytes{0x3F, 0x80, 0, 0, 0x3F, 0, 0, 0});
    DrawGlobals::docsPath(base + ".drawing.voiceover.mp3").writeFile(bytesOf("mp3"));

    Bytes archive = manager.exportPlotlet(kId);
    checkWithUnzip(archive);
    pv::ZipReader zip(archive);
    ASSERT_TRUE(zip.ok());
    // The list is exact, so it also shows what is left out: the system font, the built-in
    // default_right hand, and second copies of Hand1 and handA.
    std::vector<std::string> expected = {"project.xml", "111.pnfont", handA->getMD5() + ".hand",
                                         handB->getMD5() + ".hand", SecureString::encode("song.mp3"), "voiceover.dat"};
    EXPECT_EQ(zip.names(), expected);
    EXPECT_EQ(textOf(*zip.read("project.xml")), xml);
    EXPECT_EQ(*zip.read(SecureString::encode("song.mp3")), music);
    EXPECT_EQ(*zip.read("voiceover.dat"), (Bytes{0x3F, 0x80, 0, 0, 0x3F, 0, 0, 0}));
    // The font travels as its own zip; compare what it holds (zips stamp the time, so bytes may differ).
    pv::ZipReader fontZip{pv::ByteView(*zip.read("111.pnfont"))};
    ASSERT_TRUE(fontZip.ok());
    EXPECT_EQ(fontZip.names(), std::vector<std::string>{"font.xml"});
    EXPECT_EQ(textOf(*fontZip.read("font.xml")), PNFont::fonts[1]->getAsXMLString());
    std::string hand = textOf(*zip.read(handA->getMD5() + ".hand"));
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    EXPECT_EQ(hand.rfind("<customHand", 0), 0u) << hand;
}

TEST_F(ArchiveTest, WebMusicIsLeftOutAndAnMp3VoiceoverTravelsAlone) {
    storeProject("http://music.example/song.mp3");
    // No sample file is stored this time, so the MP3 is the only voiceover to pack.
    DrawGlobals::docsPath(std::to_string(kId) + ".drawing.voiceover.mp3").writeFile(bytesOf("mp3 bytes"));
    Bytes archive = manager.exportPlotlet(kId);
    checkWithUnzip(archive);
    pv::ZipReader zip(archive);
    auto names = zip.names();
    EXPECT_EQ(names.back(), "voiceover.mp3");
    // No entry name may begin with the bytes C2 AC, the UTF-8 form of the not sign.
    for (auto& n : names) EXPECT_EQ(n.rfind("\xC2\xAC", 0), std::string::npos) << n;
}

TEST_F(ArchiveTest, ExportOfAMissingProjectIsAnError) {
    EXPECT_THROW(manager.exportPlotlet(42), std::runtime_error);
}

TEST_F(ArchiveTest, ImportInstallsWhatTheArchiveCarriesUnderANewId) {
    std::string xml = storeProject();
    DrawGlobals::docsPath(std::to_string(kId) + ".drawing.voiceoverx").writeFile(Bytes{1, 2, 3, 4});
    Bytes archive = manager.exportPlotlet(kId);

    // A second device: none of the carried files, fonts or hands.
    for (auto& p : pv::Files::list(home.path() / "Documents"))
        if (!pv::Files::isFolder(p)) pv::Files::remove(p);
    // Keeps the built-in hands and drops handA and handB; the next line keeps just the fallback
    // font.
    appData->hands.resize(CustomHand::NO_OF_FIXED_HANDS);
    PNFont::fonts.resize(1);
    clock.advance(5000);

    auto doc = manager.importPlotlet(archive);
    ASSERT_NE(doc, nullptr);
    // The clock does not move during the import, so reading it now gives the id the import used.
    uint32_t newId = DrawGlobals::getTimeUint();
    EXPECT_EQ(doc->document_element().attribute("uniqueID").as_uint(), newId);
    EXPECT_NE(newId, kId);
    EXPECT_EQ(DrawGlobals::docsPath("song.mp3").readFile(), music);
    // This build's own documents carry 44.1 kHz samples.
    EXPECT_EQ(*DrawGlobals::docsPath(std::to_string(newId) + ".drawing.voiceoverx").readFile(), (Bytes{1, 2, 3, 4}));
    EXPECT_TRUE(DrawGlobals::docsPath("111.pnfont").exists());
    ASSERT_EQ(PNFont::fonts.size(), 2u);
    EXPECT_EQ(PNFont::fonts[1]->uniqueCode, 111u);
    // The two extra hands are handA and handB, which the project refers to by MD5.
    EXPECT_EQ(appData->hands.size(), size_t(CustomHand::NO_OF_FIXED_HANDS) + 2);
}

TEST_F(ArchiveTest, VoiceoverSamplesAreFiledByTheDocumentVersion) {
    struct Case {
        const char* ver;
        const char* suffix;
    };
    // The rule is not a plain "newer than" test: 2.2.3 and 3.0.1 go to voiceoverx and 2.2.2 to
    // voiceover, but 2.0.2, the version this build writes, goes to voiceoverx too.
    const Case cases[] = {{"ver 2.2.3", ".drawing.voiceoverx"}, {"ver 2.2.2", ".drawing.voiceover"},
                          {"ver 3.0.1", ".drawing.voiceoverx"}, {"ver 2.0.2", ".drawing.voiceoverx"}};
    for (const auto& c : cases) {
        // Gives the next import its own id, so a file left by an earlier case cannot satisfy the
        // check.
        clock.advance(1000);
        std::string doc = std::string("<drawing ver=\"") + c.ver + "\" uniqueID=\"1\"/>";
        auto out = manager.importPlotlet(zipOf({{"project.xml", doc}, {"voiceover.dat", "SAMP"}}));
        ASSERT_NE(out, nullptr);
        std::string id = std::to_string(DrawGlobals::getTimeUint());
        EXPECT_TRUE(DrawGlobals::docsPath(id + c.suffix).exists()) << c.ver;
    }
}

TEST_F(ArchiveTest, BackupReadsAsANewProjectAndWritesNoFiles) {
    auto before = pv::Files::list(home.path() / "Documents");
    // The document's entry is called "drawing" here and not "project.xml". It is accepted, and its
    // id 77 is replaced by one from the clock.
    auto out = manager.importPlotlet(zipOf({{"drawing", "<drawing name=\"Backup\" uniqueID=\"77\"/>"}}));
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->document_element().attribute("name").as_string(), "Backup");
    EXPECT_EQ(out->document_element().attribute("uniqueID").as_uint(), DrawGlobals::getTimeUint());
    EXPECT_EQ(pv::Files::list(home.path() / "Documents"), before);
}

TEST_F(ArchiveTest, AFontAlreadyOnTheDeviceIsLeftAlone) {
    // Font 111 is both in the font list and on disk, with content unlike the carried one, so a
    // replaced file or a second list entry would show.
    DrawGlobals::docsPath("111.pnfont").writeFile(bytesOf("mine"));
    auto fontZip = PNFont::fonts[1]->getAsFZipBytes();
    std::size_t before = PNFont::fonts.size();
    auto out = manager.importPlotlet(zipOf({{"project.xml", "<drawing/>"}, {"111.pnfont", textOf(fontZip)}}));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(textOf(*DrawGlobals::docsPath("111.pnfont").readFile()), "mine");
    EXPECT_EQ(PNFont::fonts.size(), before);
}

TEST_F(ArchiveTest, EntryNamesNeverLeaveTheDocumentsFolderOrReplaceStoreFiles) {
    DrawGlobals::docsPath(DrawingData::DRAW_DATA).writeFile(bytesOf("<index/>"));
    auto fontZip = textOf(PNFont::fonts[1]->getAsFZipBytes());
    std::string doc = "<drawing backingTrack=\"penvellaProjects.xml\"/>";
    // The names try a parent folder, a subfolder, a font name built on the project index's name,
    // the index itself as music, and a parent path with no known type.
    Bytes archive = zipOf({{"project.xml", doc},
                           {"../x.pnfont", fontZip},
                           {"fonts/evil.pnfont", fontZip},
                           {"penvellaProjects.xml.pnfont", fontZip},
                           {SecureString::encode("penvellaProjects.xml"), textOf(music) + "overwritten"},
                           {"../x", "outside"}});
    auto out = manager.importPlotlet(archive);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(textOf(*DrawGlobals::docsPath(DrawingData::DRAW_DATA).readFile()), "<index/>");
    // A path of "../x.pnfont" taken from the documents folder would end up here, directly in the
    // home folder.
    EXPECT_FALSE(pv::Files::exists(home.path() / "x.pnfont"));
    EXPECT_FALSE(pv::Files::exists(home.path() / "x"));
    EXPECT_FALSE(pv::Files::exists(home.path() / "Documents" / "fonts"));
    std::string log = SupportLog::getLog();
    EXPECT_NE(log.find("refused the font entry name \"../x.pnfont\""), std::string::npos) << log;
    EXPECT_NE(log.find("the music \"penvellaProjects.xml\" is stored as \"music.mp3\""), std::string::npos) << log;
    // The document has to follow the rename, or the project would point at the index file instead
    // of its music.
    EXPECT_STREQ(out->document_element().attribute("backingTrack").as_string(), "music.mp3");
    EXPECT_NE(log.find("refused the entry name \"../x\""), std::string::npos) << log;
}

TEST_F(ArchiveTest, ImportedMusicNeverReplacesAnotherFile) {
    // Project ids are not secret: an archive can name any stored file.
    DrawGlobals::docsPath("2222.drawing").writeFile(bytesOf("another project"));
    DrawGlobals::docsPath("song.mp3").writeFile(bytesOf("my own song"));
    // Sounds are installed only when they decode: each case's bytes are the
    // fixture MP3 with its own tail.
    auto sound = [&](const std::string& tail) { return textOf(music) + tail; };
    DrawGlobals::docsPath("same.mp3").writeFile(bytesOf(sound("shared song")));
    struct Case {
        const char* track;
        const char* bytes;
        const char* storedAs;
    };
    // The rows depend on their order, because files from earlier rows stay. Row one takes
    // music.mp3, so the next refused names get music-1, music-2 and music-3. Row five repeats row
    // one's bytes and finds music.mp3 already holding them, so no fifth copy appears. A proper
    // music name that is taken keeps its stem: song.mp3 becomes song-1.mp3.
    const Case cases[] = {
        {"2222.drawing", "evil 1", "music.mp3"},         // a project's name
        {"2222.drawing.thumb", "evil 2", "music-1.mp3"}, // a project's companion
        {"111.pnfont", "evil 3", "music-2.mp3"},         // a font's
        {"pnsettings.xml", "evil 4", "music-3.mp3"},     // the settings
        {"2222.drawing", "evil 1", "music.mp3"},         // the same music again: no new copy
        {"song.mp3", "other song", "song-1.mp3"},        // taken by other bytes
        {"same.mp3", "shared song", "same.mp3"},        // the very same file: kept
        {"new.mp3", "fresh", "new.mp3"},                // free
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.track);
        clock.advance(1000);
        std::string doc = std::string("<drawing backingTrack=\"") + c.track + "\"/>";
        auto out = manager.importPlotlet(zipOf({{"project.xml", doc}, {SecureString::encode(c.track), sound(c.bytes)}}));
        ASSERT_NE(out, nullptr);
        // Name and content are checked together, since a right name over another file's bytes
        // would still play the wrong music.
        EXPECT_STREQ(out->document_element().attribute("backingTrack").as_string(), c.storedAs);
        auto stored = DrawGlobals::docsPath(c.storedAs).readFile();
        ASSERT_TRUE(stored);
        EXPECT_EQ(textOf(*stored), sound(c.bytes));
    }
    EXPECT_EQ(textOf(*DrawGlobals::docsPath("2222.drawing").readFile()), "another project");
    EXPECT_EQ(textOf(*DrawGlobals::docsPath("song.mp3").readFile()), "my own song");
    EXPECT_FALSE(DrawGlobals::docsPath("111.pnfont").exists());
    EXPECT_FALSE(DrawGlobals::docsPath("pnsettings.xml").exists());

    // The edit screen's reader follows the same rule.
    auto edited = PlotletFileManager::readForEditor(
        zipOf({{"doc", "<drawing uniqueID=\"5\" backingTrack=\"2222.drawing\"/>"}, {SecureString::encode("2222.drawing"), sound("x")}}));
    ASSERT_NE(edited, nullptr);
    // The names music.mp3 to music-3.mp3 are taken by other bytes, so the next free number is 4.
    EXPECT_STREQ(edited->document_element().attribute("backingTrack").as_string(), "music-4.mp3");
    EXPECT_EQ(textOf(*DrawGlobals::docsPath("2222.drawing").readFile()), "another project");
}

TEST_F(ArchiveTest, AnImportedHandNeverWritesOverAStoredHandsPictures) {
    // Puts the hand's picture on disk under its id, giving the import something it could
    // overwrite.
    appData->addUpdateHand(handA, true);
    auto mine = CustomHand::pictureFile(handA->uniqueID, 1).readFile();
    ASSERT_TRUE(mine);
    // A picture that decodes: hands whose pictures do not read are not installed.
    Bytes picture = *handA->handImage1;
    // One more byte makes the picture differ from the stored one, so the two files can be told
    // apart afterwards.
    picture.push_back('!');
    // The carried hand claims the id of the stored hand but has another picture.
    std::string crafted = "<customHand handName=\"Evil\" uniqueID=\"" + std::to_string(handA->uniqueID) +
                          "\" handImage1=\"" + pv::Base64::encode(picture) + "\"/>";
    std::size_t before = appData->hands.size();
    auto out = manager.importPlotlet(zipOf({{"project.xml", "<drawing/>"}, {"evil.hand", crafted}}));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(CustomHand::pictureFile(handA->uniqueID, 1).readFile(), mine);
    ASSERT_EQ(appData->hands.size(), before + 1);
    auto added = appData->hands.back();
    // The hand is still installed, but under a fresh id, and its picture is filed under that id.
    EXPECT_NE(added->uniqueID, handA->uniqueID);
    EXPECT_EQ(CustomHand::pictureFile(added->uniqueID, 1).readFile(), picture);
}

TEST_F(ArchiveTest, ExportPacksOnlyAMusicFile) {
    // The names cover the app's own stores, a project and a plain text file. Each exists on disk,
    // so it is left out because of its name and not because it is missing.
    for (const char* track : {"penvellaProjects.xml", "pnsettings.xml", "1234.drawing", "customhands.xml", "notes.txt"}) {
        SCOPED_TRACE(track);
        storeProject(track);
        DrawGlobals::docsPath(track).writeFile(bytesOf("private"));
        pv::ZipReader zip(manager.exportPlotlet(kId));
        EXPECT_FALSE(zip.contains(SecureString::encode(track)));
        for (auto& n : zip.names()) EXPECT_EQ(n.rfind("\xC2\xAC", 0), std::string::npos) << n;
        // The log keeps growing through the loop, so the message is looked up with the track's
        // name in it.
        EXPECT_NE(SupportLog::getLog().find(std::string("\"") + track + "\" is not a music file"), std::string::npos);
    }
    // The extension is matched without regard to case. The bytes are no real MP3, so export goes
    // by the name, while import also wants the sound to decode.
    storeProject("Song.MP3");
    DrawGlobals::docsPath("Song.MP3").writeFile(bytesOf("music"));
    pv::ZipReader zip(manager.exportPlotlet(kId));
    EXPECT_TRUE(zip.contains(SecureString::encode("Song.MP3")));
}

TEST_F(ArchiveTest, UnusableArchivesGiveNothingAndEmptyOnesAnEmptyProject) {
    // Bytes that are no zip, and a zip whose document does not parse, both give null. A valid zip
    // without entries gives an empty drawing instead.
    EXPECT_EQ(manager.importPlotlet(bytesOf("<drawing/> not a zip")), nullptr);
    EXPECT_EQ(manager.importPlotlet(zipOf({{"project.xml", "<drawing><unclosed></drawing>"}})), nullptr);
    auto empty = manager.importPlotlet(zipOf({}));
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->document_element().name(), "drawing");
    std::string log = SupportLog::getLog();
    EXPECT_NE(log.find("importPlotlet: not an archive"), std::string::npos);
    EXPECT_NE(log.find("importPlotlet: "), std::string::npos);
}

TEST_F(ArchiveTest, EscapedDrawingsGetTheirNamespacesBack) {
    const std::string svgNs = "http://www.w3.org/2000/svg", xlinkNs = "http://www.w3.org/1999/xlink",
                      xmlNs = "http://www.w3.org/XML/1998/namespace";
    struct Case {
        std::string in, out;
    };
    // In the first case wrong namespace values are replaced and the missing xmlns:aaa is added.
    // The second keeps the value that xmlns:aaa already has. The third, with an inkscape
    // attribute, comes back still escaped, and the fourth is not escaped, so it is left as it is.
    const Case cases[] = {
        {"&lt;svg xmlns=&quot;bad&quot; xmlns:xlink=&quot;worse&quot;&gt;&lt;path d=&quot;M0 0&quot;/&gt;&lt;/svg&gt;",
         "<svg xmlns=\"" + svgNs + "\" xmlns:xlink=\"" + xlinkNs + "\" xmlns:aaa=\"" + xmlNs +
             "\"><path d=\"M0 0\"/></svg>"},
        {"&lt;svg xmlns=&quot;&quot; xmlns:xlink=&quot;&quot; xmlns:aaa=&quot;keep&quot;&gt;&lt;/svg&gt;",
         "<svg xmlns=\"" + svgNs + "\" xmlns:xlink=\"" + xlinkNs + "\" xmlns:aaa=\"keep\"></svg>"},
        {"&lt;svg xmlns=&quot;x&quot; inkscape:version=&quot;1&quot;&gt;&lt;/svg&gt;",
         "&lt;svg xmlns=&quot;x&quot; inkscape:version=&quot;1&quot;&gt;&lt;/svg&gt;"},
        {"<svg xmlns=\"" + svgNs + "\"/>", "<svg xmlns=\"" + svgNs + "\"/>"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlotletFileManager::repairEscapedDrawing(c.in), c.out) << c.in;

    // Through the reader, each drawing text on its own.
    pugi::xml_document doc;
    auto root = doc.append_child("drawing");
    // Writing the document escapes this value once more and parsing takes that layer off again, so
    // the reader meets the text in its escaped form.
    root.append_child("element").append_attribute("drawingXML").set_value(cases[0].in.c_str());
    root.append_child("element").append_attribute("drawingXML").set_value(cases[2].in.c_str());
    auto out = manager.importPlotlet(zipOf({{"project.xml", pv::Xml::toString(doc)}}));
    ASSERT_NE(out, nullptr);
    auto first = out->document_element().first_child();
    EXPECT_EQ(std::string(first.attribute("drawingXML").as_string()), cases[0].out);
    EXPECT_EQ(std::string(first.next_sibling().attribute("drawingXML").as_string()), cases[2].in);
}

TEST_F(ArchiveTest, EditorReaderKeepsTheIdAndExistingVoiceovers) {
    // Stored before reading, under the id the document carries, so the archive's MP3 meets an
    // existing voiceover.
    DrawGlobals::docsPath("55.drawing.voiceover.mp3").writeFile(bytesOf("kept"));
    // The document is found although its entry is called "whatever". Its version 2.2.2 sends the
    // samples to the plain .voiceover file.
    auto doc = PlotletFileManager::readForEditor(zipOf({{"whatever", "<drawing uniqueID=\"55\" ver=\"ver 2.2.2\"/>"},
                                                        {"voiceover.mp3", "new"},
                                                        {"voiceover", "old samples"}}));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->document_element().attribute("uniqueID").as_uint(), 55u);
    EXPECT_EQ(textOf(*DrawGlobals::docsPath("55.drawing.voiceover.mp3").readFile()), "kept");
    EXPECT_EQ(textOf(*DrawGlobals::docsPath("55.drawing.voiceover").readFile()), "old samples");
    // The editor's reader also takes bare XML that is not in a zip, and keeps its id.
    auto bare = PlotletFileManager::readForEditor(bytesOf("<drawing uniqueID=\"9\"/>"));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->document_element().attribute("uniqueID").as_uint(), 9u);
}

// ---- online save and delete against fakes on loopback

class OnlineArchiveTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        // The status is read when a request comes in, so a test can set it after SetUp as long as
        // it does so before uploading.
        server.server().Post("/vantrelupload2.php", [this](const httplib::Request&, httplib::Response& r) {
            r.status = status;
            r.set_content("ok", "text/plain");
        });
        server.start();
        ServerDataBase::SERVICE_HOST = server.url("");
        // Called after the host is changed, so that the next call does not go through a connection
        // from an earlier test.
        ServerDataBase::resetConnection();
        UploadVantrel::VANTREL_URL = "";
        LoginManager::UID = 12;
        for (const char* t : {PlotletManagerEvent::PLOTLET_SAVED, PlotletManagerEvent::PLOTLET_ERROR_SAVE})
            listeners += manager.addEventListener(t, [this](pv::Event& e) { results.push_back(e.type()); });
    }

    FakeServer server;
    FakeGateway gateway{server};
    int status = 200;
    std::vector<std::string> results;
    // Declared last and so destroyed first, while the results its callbacks write to and the
    // manager they listen to still exist.
    pv::Connections listeners;
};

TEST_F(OnlineArchiveTest, SavedOnlineProjectIsAnnouncedOnce) {
    storeProject();
    Bytes archive = manager.exportPlotlet(kId);
    manager.saveOnlinePlotlet(archive, "Trip", kId, 99, Bytes{'j', 'p', 'g'});
    ASSERT_TRUE(loop.runUntil([&] { return !results.empty(); }, kBound));
    // Handles what is still queued, so that a second announcement would show up in the results.
    loop.processPending();
    EXPECT_EQ(results, (std::vector<std::string>{"plotlet_saved"}));
    EXPECT_EQ(manager.progressValue, 100);
    EXPECT_FALSE(manager.uploading());
    auto methods = gateway.methods();
    EXPECT_EQ(methods, (std::vector<std::string>{"morvane.createPNShare"}));
}

TEST_F(OnlineArchiveTest, FailingUploadIsOneSaveError) {
    // The handler now answers the upload with a server error.
    status = 500;
    manager.saveOnlinePlotlet(bytesOf("PK"), "Trip", kId, 99, Bytes{'j'});
    ASSERT_TRUE(loop.runUntil([&] { return !results.empty(); }, kBound));
    // The condition is never true, so this runs the loop for the whole time and gives a second
    // error event the chance to appear.
    loop.runUntil([] { return false; }, 100);
    EXPECT_EQ(results, (std::vector<std::string>{"plotlet_error_save"}));
    // The share is registered only after a successful upload, so a failed one leaves no call at
    // the gateway.
    EXPECT_TRUE(gateway.methods().empty());
}

TEST_F(OnlineArchiveTest, DeleteAsksTheGatewayWithTheShareNameWithoutItsFirstZip) {
    // Only the first ".zip" is cut, so "12-99-5-abc.zip.zip" is sent as "12-99-5-abc.zip". The
    // apostrophe in the title is doubled on the way.
    manager.deletePlotletOnline(kId, "Tom's", "12-99-5-abc.zip.zip");
    ASSERT_TRUE(loop.runUntil([&] { return gateway.received().size() == 1; }, kBound));
    auto args = gateway.received()[0].call.body.asArray().dense;
    ASSERT_EQ(args.size(), 3u);
    // The first argument is the user id that SetUp puts in LoginManager.
    EXPECT_EQ(args[0], pv::AmfValue(12));
    EXPECT_EQ(args[1], pv::AmfValue("Tom''s"));
    EXPECT_EQ(args[2], pv::AmfValue("12-99-5-abc.zip"));
    // The answer reaches the caller, which is then let go; a second deletion works the same.
    loop.runUntil([] { return false; }, 100);
    manager.deletePlotletOnline(kId, "Other", "12-99-6-def.zip");
    ASSERT_TRUE(loop.runUntil([&] { return gateway.received().size() == 2; }, kBound));
    loop.runUntil([] { return false; }, 100);
    EXPECT_EQ(gateway.received()[1].call.body.asArray().dense[2], pv::AmfValue("12-99-6-def"));
    // The listeners cover only the two save events, and a deletion must raise neither.
    EXPECT_TRUE(results.empty());
}

} // namespace
