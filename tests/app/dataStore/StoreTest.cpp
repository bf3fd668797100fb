/*
 * Runs the project store against a temporary home: the index of projects, the project files with
 * their thumbnails and voiceovers, the backup and the cleanup. Tests build a PlainCanvas, hand it
 * to DrawingData for saving, and then look at the index in memory and at the files on disk. A
 * restart is played by calling openOrCreateData again, which has to come before saves that update
 * the index. Time comes from a clock moved by hand, which makes IDs taken from it predictable.
 */
#include "PlainCanvas.h"
#include "app/DrawGlobals.h"
#include "app/dataStore/DrawingData.h"
#include "app/drawing/CustomHand.h"
#include "app/model_support/Judges.h"
#include "app/soundTools/BackingTrack.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"
#include "platform/codec/Zlib.h"
#include "platform/display/ImageDecoder.h"
#include "platform/io/Files.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {
// Member order counts: the loop takes the clock, so the clock is built first and destroyed later.
// The store is created in the constructor body, once the storage paths are set.
struct StoreFixture : ::testing::Test {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::unique_ptr<AppData> store;
    StoreFixture() {
        CustomHand::resetRun();
        DrawGlobals::setStoragePaths();
        store = std::make_unique<AppData>();
        // The index is static; dropping it keeps the projects of an earlier test out of this one.
        DrawingData::xmlDrawData.reset();
    }
    ~StoreFixture() override { DrawingData::xmlDrawData.reset(); }
    std::filesystem::path docs(const std::string& n) { return home.path() / "Documents" / n; }
    // Lists titles in index order from the copy in memory, so the index must have been opened. An
    // item without a title gives an empty string.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (auto item : DrawingData::xmlDrawData->child("data").children("item")) out.push_back(item.child("title").text().get());
        return out;
    }
    // An id of 0 stands for a project not saved yet; the first save or backup gives it one. The
    // changes are set last, so that the new elements are marked too.
    std::unique_ptr<PlainCanvas> canvasWith(const std::string& name, uint32_t id, int elements) {
        auto c = std::make_unique<PlainCanvas>(*store);
        c->project.drawingName = name;
        c->project.uniqueID = id;
        for (int i = 0; i < elements; ++i) c->project.elements.push_back(std::make_unique<ElementProperties>("drawing"));
        c->setChanges(true);
        return c;
    }
};
} // namespace

TEST_F(StoreFixture, FirstRunWritesAnEmptyIndex) {
    // A missing index is handled as a rebuild, which finds no projects here.
    DrawingData::openOrCreateData();
    EXPECT_TRUE(capture.contains("XMLDRAWING DATA ISSUE!? REBUILD: By Design?"));
    std::string text = DrawGlobals::docsPath(DrawingData::DRAW_DATA).readTextFile();
    EXPECT_EQ(text.rfind("<data", 0), 0u) << text; // no declaration
    EXPECT_TRUE(titles().empty());
    model_judges::expectXmlOk(docs(DrawingData::DRAW_DATA));
}

TEST_F(StoreFixture, SaveListOpenAndRebuild) {
    DrawingData::openOrCreateData();
    auto canvas = canvasWith("First", 0, 2);
    canvas->setFolderName("mixed Case");
    DrawingData::saveDrawingXMLToFile(*canvas, "First");
    // The save wrote the new ID back into the canvas. The next save therefore updates the same
    // entry and leaves one title, not two.
    uint32_t id = canvas->uniqueID();
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(canvas->changes());
    DrawingData::saveDrawingXMLToFile(*canvas, "First again");
    EXPECT_EQ(titles(), std::vector<std::string>{"First again"});
    auto item = DrawingData::findItem(id);
    EXPECT_STREQ(item.child("folderName").text().get(), "MIXED CASE");
    EXPECT_EQ(std::string(item.child("enclosure").attribute("url").value()), std::to_string(id) + ".drawing");
    EXPECT_EQ(std::string(pv::Xml::child(item, DrawingData::MEDIA_NS, "thumbnail").attribute("url").value()),
              std::to_string(id) + ".drawing.thumb");
    // The project file: a zip with the single entry "drawing".
    auto file = docs(std::to_string(id) + ".drawing");
    model_judges::expectZipOk(file);
    auto bytes = DrawGlobals::docsPath(file.filename().string()).readFile();
    pv::ZipReader zip{pv::ByteView(*bytes)};
    EXPECT_EQ(zip.names(), std::vector<std::string>{"drawing"});
    auto doc = DrawingData::readDrawingFileToXML(DrawGlobals::docsPath(file.filename().string()));
    PlainCanvas opened(*store);
    opened.createFromXML(*doc);
    EXPECT_EQ(opened.project.drawingName, "First again");
    EXPECT_EQ(opened.project.elements.size(), 2u);
    // The element IDs must survive the file, not just the number of elements.
    EXPECT_EQ(opened.project.elements[0]->elementID, canvas->project.elements[0]->elementID);
    auto thumb = pv::ImageDecoder::decode(*DrawGlobals::docsPath(std::to_string(id) + ".drawing.thumb").readFile());
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb.format, pv::ImageDecoder::Format::PNG);
    EXPECT_EQ(thumb.bitmap->width(), 734);
    EXPECT_EQ(thumb.bitmap->height(), 416);
    model_judges::expectXmlTextOk(pv::toString(*zip.read("drawing")), "drawing.xml");

    // Two more projects; the index is lost; a restart lists all three.
    clock.advance(10);
    DrawingData::saveDrawingXMLToFile(*canvasWith("Second", 0, 1), "Second");
    // The clock stands still unless moved. An ID taken from the current milliseconds would
    // otherwise be the same for two projects.
    clock.advance(10);
    DrawingData::saveDrawingXMLToFile(*canvasWith("Third", 0, 0), "Third");
    // Only the index goes; the rebuild has to find the three projects from their own files.
    DrawGlobals::docsPath(DrawingData::DRAW_DATA).deleteFile();
    DrawingData::openOrCreateData();
    auto t = titles();
    // The test does not depend on the order in which a rebuild finds the files.
    std::sort(t.begin(), t.end());
    EXPECT_EQ(t, (std::vector<std::string>{"First again", "Second", "Third"}));
    // Folder names do not come back in a rebuild: "MIXED CASE" was in the lost index, and now
    // reads as blank.
    for (auto i : DrawingData::xmlDrawData->child("data").children("item")) EXPECT_STREQ(i.child("folderName").text().get(), "");
    model_judges::expectXmlOk(docs(DrawingData::DRAW_DATA));
}

TEST_F(StoreFixture, OpeningTheIndexRemovesWhatKilledSavesLeft) {
    DrawingData::openOrCreateData();
    auto canvas = canvasWith("Kept", 0, 1);
    DrawingData::saveDrawingXMLToFile(*canvas, "Kept");
    std::string project = std::to_string(canvas->uniqueID()) + ".drawing";
    auto projectBytes = DrawGlobals::docsPath(project).readFile();
    // What a save killed between its write and its rename leaves.
    std::vector<std::filesystem::path> leftovers = {docs(project + ".tmp-Ab12Cd"),
                                                    docs(std::string(DrawingData::DRAW_DATA) + ".tmp-zz99ZZ"),
                                                    home.path() / "Library" / "Caches" / "backup.plotlet.tmp-q1w2e3"};
    for (auto& p : leftovers) pv::Files::write(p, *projectBytes);
    // Looks much like a leftover but must stay, so the cleanup cannot go by ".tmp-" in the name
    // alone.
    pv::Files::write(docs("notes.tmp-1"), "a user's file");

    DrawingData::openOrCreateData();
    for (auto& p : leftovers) {
        EXPECT_FALSE(pv::Files::exists(p)) << p;
        EXPECT_TRUE(capture.contains("removed the leftover temporary file " + p.filename().string())) << p;
    }
    EXPECT_TRUE(pv::Files::exists(docs("notes.tmp-1")));
    // The real project stands beside its leftover and must keep its exact bytes.
    EXPECT_EQ(DrawGlobals::docsPath(project).readFile(), projectBytes);
    EXPECT_EQ(titles(), std::vector<std::string>{"Kept"});
}

TEST_F(StoreFixture, DamagedOrEmptyIndexIsRebuilt) {
    for (const char* text : {"", "<data><item>", "   "}) {
        // Drops the copy in memory, so that the damaged text has to be dealt with.
        DrawingData::xmlDrawData.reset();
        DrawGlobals::docsPath(DrawingData::DRAW_DATA).writeTextFile(text);
        DrawingData::openOrCreateData();
        ASSERT_TRUE(DrawingData::xmlDrawData);
        EXPECT_TRUE(DrawingData::xmlDrawData->child("data")) << "[" << text << "]";
        // Adding an item shows that the rebuilt index can be used, and the file it leaves must be
        // well formed.
        DrawingData::appendItem("x", 1, "1.drawing");
        model_judges::expectXmlOk(docs(DrawingData::DRAW_DATA));
    }
}

TEST_F(StoreFixture, NamesInUseAndDeletion) {
    DrawingData::openOrCreateData();
    // Three names that differ only in case. Adding them is not refused; finding the clash is up to
    // plotletNameInUse.
    DrawingData::addUpdateDrawing(7, "Alpha", "", Bytes{1}, std::nullopt);
    DrawingData::addUpdateDrawing(8, "ALPHA", "", Bytes{1}, Bytes{2});
    DrawingData::addUpdateDrawing(9, "alpha", "", Bytes{1}, std::nullopt);
    // The given ID is left out of the search, so 7 does not clash with itself; 8 and 9 do.
    EXPECT_TRUE(DrawingData::plotletNameInUse("alpha", 7));
    DrawGlobals::docsPath("8.drawing.voiceoverx").writeFile({1});
    DrawGlobals::docsPath("8.drawing.voiceover.mp3").writeFile({1});
    DrawGlobals::docsPath("8.drawing.voiceover").writeFile({1});
    DrawGlobals::cachePath("8.mov").writeFile({1});
    DrawGlobals::docsPath("music.mp3").writeFile({1});
    // Removes each other project of that name, here both 8 and 9, along with the files named after
    // their IDs. The music file carries no project ID and stays.
    DrawingData::deleteIfNameInUse("Alpha", 7);
    EXPECT_EQ(titles(), std::vector<std::string>{"Alpha"});
    EXPECT_FALSE(DrawingData::plotletNameInUse("alpha", 7));
    for (auto n : {"8.drawing", "8.drawing.thumb", "8.drawing.voiceoverx", "8.drawing.voiceover.mp3", "8.drawing.voiceover", "9.drawing"})
        EXPECT_FALSE(DrawGlobals::docsPath(n).exists()) << n;
    EXPECT_FALSE(DrawGlobals::cachePath("8.mov").exists());
    EXPECT_TRUE(DrawGlobals::docsPath("music.mp3").exists());
    DrawingData::deleteDrawing(12345); // not in the index: nothing
    DrawingData::updateProjectsFileFolderFor(7, "Work");
    EXPECT_STREQ(DrawingData::findItem(7).child("folderName").text().get(), "WORK");
}

TEST_F(StoreFixture, RenameKeepsTheOldVersion) {
    DrawingData::openOrCreateData();
    auto canvas = canvasWith("Old title", 500, 1);
    DrawingData::saveDrawingXMLToFile(*canvas, "Old title");
    DrawGlobals::docsPath("500.drawing.voiceoverx").writeFile({1, 2, 3, 4});
    // Exists only in memory so far: the file on disk still holds one element.
    canvas->project.elements.push_back(std::make_unique<ElementProperties>("text"));
    clock.advance(1000);
    // Has to run before the save below, which overwrites 500.drawing. The copy takes the stored
    // version with one element, while project 500 goes on under the new title with two.
    DrawingData::makeNewCopyOf(500, "Old title", "base");
    DrawingData::saveDrawingXMLToFile(*canvas, "New title");
    // The clock has not moved since the copy was made, so the same ID can be worked out here.
    // Going through uint64_t keeps the low 32 bits of a time too large for uint32_t; converting an
    // oversized floating value directly would be undefined.
    uint32_t copyId = uint32_t(uint64_t(clock.epochMs()));
    EXPECT_EQ(titles(), (std::vector<std::string>{"New title", "Old title"}));
    auto copy = DrawingData::readDrawingFileToXML(DrawGlobals::docsPath(std::to_string(copyId) + ".drawing"));
    EXPECT_STREQ(copy->child("drawing").attribute("name").value(), "Old title");
    // The ID inside the copied document must change too, or two files would claim to be project
    // 500.
    EXPECT_EQ(XmlValues::uinteger(copy->child("drawing"), "uniqueID"), copyId);
    EXPECT_EQ(std::distance(copy->child("drawing").children("element").begin(), copy->child("drawing").children("element").end()), 1);
    EXPECT_TRUE(DrawGlobals::docsPath(std::to_string(copyId) + ".drawing.thumb").exists());
    EXPECT_TRUE(DrawGlobals::docsPath(std::to_string(copyId) + ".drawing.voiceoverx").exists());
    EXPECT_STREQ(DrawingData::findItem(copyId).child("folderName").text().get(), "base");
    model_judges::expectZipOk(docs(std::to_string(copyId) + ".drawing"));
}

TEST_F(StoreFixture, VoiceoverForms) {
    Bytes older{0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0, 0xAA}; // two samples and a stray byte
    Bytes converted = DrawingData::get44kByteArray(older);
    // Each four-byte sample is repeated four times: 2 x 4 x 4 = 32 bytes, with the stray ninth
    // byte dropped.
    ASSERT_EQ(converted.size(), 32u);
    // Bytes 12 to 15 are the last repeat of the first sample and 16 to 19 the first repeat of the
    // second, so the two checks meet at the border.
    EXPECT_EQ(Bytes(converted.begin() + 12, converted.begin() + 16), Bytes(older.begin(), older.begin() + 4));
    EXPECT_EQ(Bytes(converted.begin() + 16, converted.begin() + 20), Bytes(older.begin() + 4, older.begin() + 8));
    DrawGlobals::docsPath("3.drawing.voiceover.mp3").writeFile({1});
    // An MP3 alone does not count as a stored voiceover.
    EXPECT_FALSE(DrawingData::loadVoiceover(3));
    DrawGlobals::docsPath("4.drawing.voiceover").writeFile(older);
    EXPECT_EQ(DrawingData::loadVoiceover(4)->size(), 32u);
    EXPECT_TRUE(DrawGlobals::docsPath("4.drawing.voiceover").exists()); // nothing changed
}

TEST_F(StoreFixture, OlderVoiceoverIsConvertedOnlyUpToTheLengthCap) {
    // A tiny stored file may inflate to any size: the cap holds before the
    // fourfold copy is made. One second here stands for the half hour.
    double saved = DrawingData::MAX_VOICEOVER_SECONDS;
    DrawingData::MAX_VOICEOVER_SECONDS = 1;
    // 11025 samples of four bytes make 44100 bytes, which grow to 176400 once converted.
    const std::size_t oneSecond = 11025 * 4;
    struct Case {
        const char* name;
        Bytes stored;
        bool converted;
    };
    // The cases that go over do so by a single sample, four bytes, which pins the cap to its exact
    // edge for deflated and plain files alike.
    const Case cases[] = {
        {"deflated, within", pv::Zlib::compress(std::string(oneSecond, '\0')), true},
        {"deflated, over", pv::Zlib::compress(std::string(oneSecond + 4, '\0')), false},
        {"plain, within", Bytes(oneSecond, 1), true},
        {"plain, over", Bytes(oneSecond + 4, 1), false},
    };
    uint32_t id = 40;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each case its own files, 41 to 44, so that a converted file from one cannot serve
        // another.
        ++id;
        std::string base = std::to_string(id) + ".drawing.voiceover";
        DrawGlobals::docsPath(base).writeFile(c.stored);
        auto loaded = DrawingData::loadVoiceover(id);
        auto forLoad = DrawingData::voiceoverSamplesForLoad(id);
        EXPECT_EQ(loaded.has_value(), c.converted);
        EXPECT_EQ(forLoad.has_value(), c.converted);
        if (c.converted) {
            EXPECT_EQ(loaded->size(), 4 * oneSecond);
            // The converted samples go to a file of their own, with an x added to the name.
            EXPECT_TRUE(DrawGlobals::docsPath(base + "x").exists());
        } else {
            EXPECT_TRUE(capture.contains("the older voiceover of " + std::to_string(id) + " is longer than 1 seconds"));
            EXPECT_TRUE(DrawGlobals::docsPath(base).exists()); // kept for a later, larger setting
            EXPECT_FALSE(DrawGlobals::docsPath(base + "x").exists());
        }
    }
    // The cap is static and would stay at one second for later tests. The checks above are
    // EXPECTs, so a failed one does not skip this line.
    DrawingData::MAX_VOICEOVER_SECONDS = saved;
}

TEST_F(StoreFixture, BackupOnlyWithChanges) {
    auto canvas = canvasWith("B", 0, 1);
    canvas->setChanges(false);
    DrawingData::saveBackup(*canvas);
    EXPECT_FALSE(DrawingData::backupExists());
    // One changed element is enough; the canvas flag itself is still false.
    canvas->project.elements[0]->changes = true;
    DrawingData::saveBackup(*canvas);
    EXPECT_TRUE(DrawingData::backupExists());
    // A backup also gives an unsaved project its ID.
    EXPECT_NE(canvas->uniqueID(), 0u);
    model_judges::expectZipOk(home.path() / "Library/Caches/backup.plotlet");
    DrawingData::openOrCreateData();
    DrawingData::saveDrawingXMLToFile(*canvas, "B");
    // A proper save makes the backup needless and removes it.
    EXPECT_FALSE(DrawingData::backupExists());
}

TEST_F(StoreFixture, NamesFromDocumentsStayInTheirFolder) {
    DrawingData::openOrCreateData();
    std::string index = DrawGlobals::docsPath(DrawingData::DRAW_DATA).readTextFile();
    // Besides names of files the store uses itself, this covers the empty name, the parent folder
    // and a path that ends in a slash, whose last component is empty.
    for (const char* bad : {"penvellaProjects.xml", "..", "", "customhands.XML", "Hands", "x/../"}) {
        EXPECT_THROW(DrawingData::writeFile(bad, Bytes{1}), std::runtime_error) << bad;
    }
    // The refusal must come before any byte is written: the index is unchanged.
    EXPECT_EQ(DrawGlobals::docsPath(DrawingData::DRAW_DATA).readTextFile(), index);
    DrawingData::writeFile("../../escape.mp3", Bytes{1}); // reduced to its last component
    // From Documents, two steps up lead to the parent of the home folder, where the file would
    // land if the path were followed.
    EXPECT_FALSE(std::filesystem::exists(home.path().parent_path() / "escape.mp3"));
    EXPECT_TRUE(DrawGlobals::docsPath("escape.mp3").exists());
    DrawingData::writeFile("sub/dir/song.mp3", Bytes{5});
    EXPECT_EQ(*DrawGlobals::docsPath("song.mp3").readFile(), Bytes{5});
}

TEST_F(StoreFixture, IndexWithAnotherPrefixStaysWellFormed) {
    DrawGlobals::docsPath(DrawingData::DRAW_DATA)
        .writeTextFile(R"(<data xmlns:m="http://search.yahoo.com/mrss/"><item><title>A</title><folderName/><uniqueID>3</uniqueID><enclosure url="3.drawing"/><m:thumbnail url="3.drawing.thumb"/></item></data>)");
    DrawingData::openOrCreateData();
    EXPECT_EQ(titles(), std::vector<std::string>{"A"});
    // Found by namespace, not by prefix: the file binds it to "m".
    EXPECT_TRUE(pv::Xml::child(DrawingData::findItem(3), DrawingData::MEDIA_NS, "thumbnail"));
    DrawingData::addUpdateDrawing(4, "B", "", Bytes{1}, std::nullopt);
    // The new item has to use a prefix that this document declares, or the written index would not
    // be well formed.
    model_judges::expectXmlOk(docs(DrawingData::DRAW_DATA));
    EXPECT_TRUE(pv::Xml::child(DrawingData::findItem(4), DrawingData::MEDIA_NS, "thumbnail"));
}

TEST_F(StoreFixture, WholeProjectSurvivesSaveListAndOpen) {
    DrawingData::openOrCreateData();
    DrawGlobals::docsPath("theme.mp3").writeFile({1, 2, 3});
    auto canvas = canvasWith("Everything", 900, 0);
    canvas->project.options.paperColour = 0x223344;
    canvas->project.options.vignette = 1;
    auto hand = std::make_shared<CustomHand>();
    hand->handImage1 = Bytes{6, 6};
    hand->handName = "Mine";
    // The project takes the hand that the store returns, as the store may already know it.
    canvas->project.defaultHand = store->addUpdateHand(hand, true);
    canvas->project.backingTrack = std::make_shared<BackingTrack>("theme.mp3", false, false, TrackInfo("Theme", "Band"));
    canvas->project.backingTrack->setVolume(0.3);
    DrawGlobals::docsPath("900.drawing.voiceoverx").writeFile(Bytes(8, 0));
    canvas->project.voiceoverTrack = std::make_shared<BackingTrack>("", false, true);
    canvas->project.voiceoverTrack->createBackingFromBA(Bytes(8, 0));
    auto text = std::make_unique<ElementProperties>("text", "", nullptr, "Hi");
    text->customHandMD5 = "default_left";
    text->filters = {VantrelFilter("glow", -1, 5, -1, -1, -1, 0xFF0000)};
    canvas->project.elements.push_back(std::move(text));
    // Taken before the save as the text to compare with. The name and a non-zero ID are already
    // set, so the save has neither to fill in.
    auto saved = canvas->getXML();
    DrawingData::saveDrawingXMLToFile(*canvas, "Everything");

    // A new run: the index is read again and the project opened from it.
    DrawingData::openOrCreateData();
    auto item = DrawingData::findItem(900);
    ASSERT_TRUE(item);
    EXPECT_STREQ(item.child("title").text().get(), "Everything");
    auto file = DrawGlobals::docsPath(item.child("enclosure").attribute("url").value());
    // Together with the new AppData this forgets the hands known so far, so "Mine" has to come
    // from the project file.
    CustomHand::resetRun();
    AppData nextRun;
    PlainCanvas opened(nextRun);
    // The document returned here is a temporary that lives until the end of the statement, long
    // enough for the call. PlainCanvas keeps the project it reads, not the node.
    opened.createFromXML(*DrawingData::readDrawingFileToXML(file));
    EXPECT_EQ(opened.project.defaultHand->getMD5(), hand->getMD5());
    EXPECT_EQ(opened.project.defaultHand->handName, "Mine");
    EXPECT_EQ(opened.project.options, canvas->project.options);
    ASSERT_TRUE(opened.project.voiceoverTrack);
    EXPECT_DOUBLE_EQ(opened.project.backingTrack->volume(), 0.3);
    // Comparing the whole text also covers parts without a check of their own, such as the text
    // element and its filter.
    EXPECT_EQ(pv::Xml::toString(*opened.getXML()), pv::Xml::toString(*saved));
    EXPECT_FALSE(opened.changes());
}
