/*
 * Checks user-made hands and the store that keeps them, along with the manifest, fonts and image
 * libraries the store loads. A hand is known by the md5 of its pictures, while its unique id names
 * its picture files, and many tests turn on that difference. Hands reach the store from code, from
 * the saved hands file or from a document's XML. Some state belongs to the whole run, so the
 * fixture resets it and tests call resetRun() to stand for a new start.
 */
#include "app/DrawGlobals.h"
#include "app/EmptyHand.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/CustomHand.h"
#include "app/fontTools/PNFont.h"
#include "app/images/EmbedImageLibraries.h"
#include "app/images/ImageLibrary.h"
#include "app/model_support/Judges.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/Base64.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace {
// The picture a record's clip holds in hand1 or hand2, if any.
std::shared_ptr<pv::Bitmap> pictureIn(const CustomHand& h, int which) {
    // The result is null in three cases: no clip was built, the clip is of another type, or its
    // first child is not a bitmap, as with bytes that did not decode.
    auto clip = std::dynamic_pointer_cast<EmptyHand>(h.handAsset);
    if (!clip) return nullptr;
    auto& part = which == 1 ? clip->hand1 : clip->hand2;
    return std::dynamic_pointer_cast<pv::Bitmap>(part->getChildAt(0));
}
// With no picture the answer is a far-off point that no expected place equals, so a comparison
// fails plainly and nothing null is read.
pv::Point placeOf(const CustomHand& h, int which) {
    auto b = pictureIn(h, which);
    return b ? pv::Point(b->x(), b->y()) : pv::Point(-1e9, -1e9);
}

// The home is declared first, so it exists before the paths are set and outlives the other
// members. Tests make their own store, since several must write files before it is created.
struct HandFixture : ::testing::Test {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    HandFixture() {
        CustomHand::resetRun();
        DrawGlobals::setStoragePaths();
    }
    // The second picture may be missing or present but empty, and the two start out as different
    // values; buildHand() drops an empty one.
    std::shared_ptr<CustomHand> userHand(Bytes p1, std::optional<Bytes> p2 = std::nullopt) {
        auto h = std::make_shared<CustomHand>();
        h->handImage1 = std::move(p1);
        h->handImage2 = std::move(p2);
        return h;
    }
};
} // namespace

TEST_F(HandFixture, IdentityNamesAndNodeForms) {
    CustomHand one, two;
    one.handImage1 = Bytes{1, 2};
    two.handImage1 = Bytes{1, 2};
    two.handImage2 = Bytes{3};
    EXPECT_EQ(one.getMD5(), pv::Digest::md5(Bytes{1, 2}));
    // Each picture adds 32 hex digits, so two pictures give 64. The hands share their first
    // picture but still count as different.
    EXPECT_EQ(two.getMD5().size(), 64u);
    EXPECT_FALSE(one.alreadyExist(two));
    CustomHand none;
    EXPECT_EQ(none.getMD5(), "");
    CustomHand builtIn;
    builtIn.setMD5("default_zip");
    builtIn.handImage1 = Bytes{9};
    // A built-in hand keeps its name as its identity: computing the md5 again does not replace it,
    // even though a picture is set.
    builtIn.setMD5();
    EXPECT_EQ(builtIn.getMD5(), "default_zip");
    EXPECT_TRUE(builtIn.builtInHand());

    two.handName = "Two";
    two.uniqueID = 55;
    two.offset1 = pv::Point(100, 100);
    two.offset2 = pv::Point(3.5, -2);
    pugi::xml_document d;
    EXPECT_EQ(pv::Xml::toString(two.getAsXML(d, false)),
              "<customHand handName=\"Two\" md5=\"" + two.getMD5() +
                  "\" handBehind=\"no\" offset1X=\"100\" offset1Y=\"100\" offset2X=\"3.5\" offset2Y=\"-2\" uniqueID=\"55\"/>");
    std::string inlineForm = two.getAsXMLString(true);
    // The inline form carries the pictures as Base64, where Aw== is the single byte 3. It leaves
    // out the unique id, as no picture file needs finding.
    EXPECT_NE(inlineForm.find("handImage1=\"" + pv::Base64::encode(Bytes{1, 2}) + "\" handImage2=\"Aw==\""), std::string::npos);
    EXPECT_EQ(inlineForm.find("uniqueID"), std::string::npos);

    // Reading the inline form keeps the pictures until they are saved;
    // unnamed nodes are numbered.
    pugi::xml_document in;
    // AQI= is the bytes 1 and 2. The second picture is empty, which must come to mean none.
    pv::Xml::parse(in, R"(<customHand handName="" uniqueID="77" handImage1="AQI=" handImage2=""/>)");
    DrawGlobals::docsPath("x"); // folder exists after the first record
    // Plants an old second picture under the same id. Reading the node must not touch it, but
    // saving must remove it, because the record has no second picture.
    CustomHand::pictureFile(77, 2).writeFile({0});
    CustomHand a;
    // The answer is true for a node with inline pictures and false below for one whose pictures
    // are already in files.
    EXPECT_TRUE(a.setFromXML(in.document_element()));
    EXPECT_EQ(a.handName, "Hand 1");
    EXPECT_FALSE(CustomHand::pictureFile(77, 1).exists());
    EXPECT_TRUE(CustomHand::pictureFile(77, 2).exists());
    a.saveFiles();
    EXPECT_EQ(*CustomHand::pictureFile(77, 1).readFile(), (Bytes{1, 2}));
    EXPECT_FALSE(CustomHand::pictureFile(77, 2).exists());
    // The clip is built even though its picture bytes cannot be decoded.
    ASSERT_TRUE(a.handAsset);
    EXPECT_TRUE(std::dynamic_pointer_cast<EmptyHand>(a.handAsset));
    EXPECT_FALSE(pictureIn(a, 1)); // bytes that do not decode show nothing
    pugi::xml_document idx;
    // The name "undefined" counts as no name, and the numbering goes on from the hand before it,
    // giving Hand 2.
    pv::Xml::parse(idx, R"(<customHand handName="undefined" md5="stale" uniqueID="77"/>)");
    CustomHand b;
    EXPECT_FALSE(b.setFromXML(idx.document_element()));
    EXPECT_EQ(b.handName, "Hand 2");
    EXPECT_EQ(b.storedMD5(), "stale"); // not compared with the pictures
    EXPECT_EQ(*b.handImage1, (Bytes{1, 2}));
    pugi::xml_document missing;
    // No picture file exists for id 4, so there is nothing to compute from and the md5 in the node
    // stays as the hand's identity.
    pv::Xml::parse(missing, R"(<customHand handName="M" md5="m" uniqueID="4"/>)");
    CustomHand c;
    c.setFromXML(missing.document_element());
    EXPECT_FALSE(c.handImage1);
    EXPECT_EQ(c.getMD5(), "m");
}

TEST_F(HandFixture, FirstRecordKeepsACopyOfTheOldHandsFile) {
    // The file has to be there before the first record of the run, because making that record is
    // what creates the folder and the copy.
    DrawGlobals::docsPath("customhands.xml").writeTextFile("<hands/>");
    CustomHand h;
    EXPECT_TRUE(CustomHand::handsFolder().isDirectory());
    EXPECT_EQ(DrawGlobals::docsPath("customhands.old").readTextFile(), "<hands/>");
}

TEST_F(HandFixture, StoreAddsLooksUpAndSavesHands) {
    AppData store;
    // These are the built-in hands. Tests below count from here, so the first user hand sits at
    // index 6.
    ASSERT_EQ(store.hands.size(), 6u);
    EXPECT_EQ(store.hands[2]->getMD5(), "default_nohand");
    EXPECT_EQ(store.hands[0]->handName, "Default");
    // An unknown md5 is answered with the default hand and not with null.
    EXPECT_EQ(store.getHandFromMD5("nope"), store.hands[0]);

    // A built-in hand is never written, so adding one with saving asked for does not even create
    // the file.
    store.addUpdateHand(store.hands[3], true);
    EXPECT_FALSE(DrawGlobals::docsPath("customhands.xml").exists());

    // Three records with the same picture have the same md5, so the store sees them as one hand.
    // The first two are pushed in directly to get equal entries at 6 and 7.
    auto first = userHand({1}), second = userHand({1}), third = userHand({1});
    store.hands.push_back(first);
    store.hands.push_back(second);
    // With the last argument true an equal hand already in the list is returned and the new one is
    // not taken.
    EXPECT_EQ(store.addUpdateHand(third, false, true), second); // the later equal one answers
    // Without that argument the new record takes the place of the later equal entry, index 7, and
    // the one at 6 stays.
    EXPECT_EQ(store.addUpdateHand(third, false), third);
    EXPECT_EQ(store.hands[7], third);
    EXPECT_EQ(store.hands[6], first);

    auto named = userHand({0xC3, 0xA9});
    // C3 A9 is é in UTF-8, character 233. The file must hold it as a numeric reference, so that
    // every byte stays below 0x80.
    named->handName = "Caf\xC3\xA9";
    store.addUpdateHand(named, true);
    std::string file = DrawGlobals::docsPath("customhands.xml").readTextFile();
    EXPECT_EQ(file.rfind("<hands>", 0), 0u) << file;
    EXPECT_NE(file.find("Caf&#233;"), std::string::npos);
    for (unsigned char ch : file) EXPECT_LT(ch, 0x80);
    model_judges::expectXmlOk(home.path() / "Documents/customhands.xml");

    // Cuts the list back to the built-in hands, which leaves nothing to write but the empty root
    // element.
    store.hands.resize(6);
    store.saveHands();
    EXPECT_EQ(DrawGlobals::docsPath("customhands.xml").readTextFile(), "<hands/>");
}

TEST_F(HandFixture, HandsFromOutsideNeverWriteOverAnotherHandsPictures) {
    AppData store;
    auto mine = userHand({1, 1});
    mine->uniqueID = 500;
    store.addUpdateHand(mine, true);
    ASSERT_EQ(*CustomHand::pictureFile(500, 1).readFile(), (Bytes{1, 1}));
    // An orphaned picture file is someone's too: never written over.
    CustomHand::pictureFile(600, 1).writeFile({6});

    // One node as a document from elsewhere might bring it, and whether the store should take it
    // as a new hand.
    struct Case {
        const char* node;
        bool added;
    };
    // The pictures decode to 2,2 then 3,3 then 1,1. The first two are new but carry ids whose
    // files are taken, while the third has a free id but the picture of the hand already stored.
    const Case cases[] = {
        {R"(<customHand handName="Other" uniqueID="500" handImage1="AgI="/>)", true},  // another hand's id
        {R"(<customHand handName="Orphan" uniqueID="600" handImage1="AwM="/>)", true}, // an orphan's id
        {R"(<customHand handName="Same" uniqueID="700" handImage1="AQE="/>)", false},  // mine again
    };
    // The rows share one store on purpose: after each of them the files of 500 and 600 must still
    // hold their first bytes.
    for (auto& c : cases) {
        SCOPED_TRACE(c.node);
        std::size_t before = store.hands.size();
        pugi::xml_document d;
        pv::Xml::parse(d, c.node);
        auto h = std::make_shared<CustomHand>();
        h->setFromXML(d.document_element());
        auto kept = store.addUpdateHand(h, true, true);
        EXPECT_EQ(*CustomHand::pictureFile(500, 1).readFile(), (Bytes{1, 1}));
        EXPECT_EQ(*CustomHand::pictureFile(600, 1).readFile(), (Bytes{6}));
        // The equal hand is answered with the stored one, so its own id 700 must not leave a
        // picture file behind.
        EXPECT_FALSE(CustomHand::pictureFile(700, 1).exists());
        EXPECT_EQ(store.hands.size(), before + (c.added ? 1 : 0));
        if (c.added) {
            EXPECT_EQ(kept, h);
            // A taken id is exchanged for another before saving, and the pictures then go under
            // the new one.
            EXPECT_NE(h->uniqueID, 500u);
            EXPECT_NE(h->uniqueID, 600u);
            EXPECT_EQ(*CustomHand::pictureFile(h->uniqueID, 1).readFile(), *h->handImage1);
        } else {
            EXPECT_EQ(kept, mine);
        }
    }
}

// Saving rewrites the whole hands file from the list. The hands of the earlier run must therefore
// be in the list before the first save, even when openData() fails, or that save would drop them.
TEST_F(HandFixture, StoredHandsSurviveARunWithoutAManifest) {
    {
        AppData first;
        first.addUpdateHand(userHand({4, 4}), true);
    }
    // Stands for a new start of the program: state kept for the run is cleared while the files
    // stay.
    CustomHand::resetRun();
    AppData second; // no manifest cached: openData is never reached
    EXPECT_FALSE(second.openData());
    second.addUpdateHand(userHand({5, 5}), true);
    std::string file = DrawGlobals::docsPath("customhands.xml").readTextFile();
    EXPECT_NE(file.find(pv::Digest::md5(Bytes{4, 4})), std::string::npos);
    EXPECT_NE(file.find(pv::Digest::md5(Bytes{5, 5})), std::string::npos);
}

TEST_F(HandFixture, OldInlineHandsFileIsRewrittenInTheFileForm) {
    DrawGlobals::docsPath("customhands.xml")
        .writeTextFile(R"(<hands><customHand handName="In" uniqueID="91" handImage1="CQk="/></hands>)");
    // openData() fails without a cached manifest, so the smallest one is put there to let it go on
    // to the hands.
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile("<manifest/>");
    AppData store;
    EXPECT_TRUE(store.openData());
    // Six built-in hands plus the one from the file, whose CQk= decodes to the bytes 9 and 9.
    ASSERT_EQ(store.hands.size(), 7u);
    EXPECT_EQ(store.hands[6]->getMD5(), pv::Digest::md5(Bytes{9, 9}));
    std::string file = DrawGlobals::docsPath("customhands.xml").readTextFile();
    // The picture has moved out to its own file. The node keeps id 91, because that number is now
    // the only way to find it.
    EXPECT_EQ(file.find("handImage1"), std::string::npos);
    EXPECT_NE(file.find("uniqueID=\"91\""), std::string::npos);
    EXPECT_TRUE(CustomHand::pictureFile(91, 1).exists());
}

// Loads everything from one manifest: hints, fonts and image libraries. Font files are looked for
// under the version followed by the file name, here 3 and a.pnfont, so 3a.pnfont.
TEST_F(HandFixture, ManifestFontsAndLibraries) {
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile(
        R"(<m><fonts ver="3"><font title="Hand A" fontxml="a.pnfont"/><font title="Gone" fontxml="gone.pnfont"/></fonts>)"
        R"(<didyouknow><mobile><hint>One</hint><hint>Two</hint></mobile></didyouknow>)"
        R"(<offlineImages><library android="yes"/><library android="yes"/><library android="no"/></offlineImages></m>)");
    auto block = FilePro(std::string(PENVELLA_RESOURCE_DIR) + "/fonts/block.pnfont").readFile();
    ASSERT_TRUE(block);
    DrawGlobals::cachePath("3a.pnfont").writeFile(*block);
    // The same font data lies in the documents folder as a user's font. It appears as Block, while
    // the cached one takes the title from the manifest, and only the user's one has customXML set.
    DrawGlobals::docsPath("123.pnfont").writeFile(*block);
    AppData store;
    ASSERT_TRUE(store.openData());
    store.initHints();
    EXPECT_EQ(store.hints, (std::vector<std::string>{"One", "Two"}));
    // The font titled Gone has no cached file, and that alone does not count as a failure.
    EXPECT_TRUE(store.getFonts());
    ASSERT_EQ(PNFont::fonts.size(), 2u);
    EXPECT_EQ(PNFont::fonts[0]->fontName, "Hand A");
    EXPECT_TRUE(PNFont::fonts[0]->system);
    EXPECT_FALSE(PNFont::fonts[0]->customXML);
    EXPECT_EQ(PNFont::fonts[1]->fontName, "Block");
    EXPECT_TRUE(PNFont::fonts[1]->customXML);
    // The font list is static and would otherwise carry over into the next test; clearing it also
    // makes room for nothing but what that test loads.
    PNFont::fonts.clear();

    EmbedImageLibraries::installAndRegister(store);
    // Each library gets a place in the list whether or not it was installed, so slot n is found at
    // index n - 1. The manifest has entries for just the first three slots.
    ASSERT_EQ(store.imageLibraries.size(), 12u);
    EXPECT_EQ(store.imageLibraries[1]->title, "Business Icons");
    EXPECT_EQ(store.imageLibraries[1]->fullURL, DrawGlobals::iPadPathCache + "businessicons_20/");
    EXPECT_TRUE(DrawGlobals::cachePathRaw("businessicons_20/business_20_00.svg").exists());
    model_judges::expectXmlOk(home.path() / "Library/Caches/businessicons_20.xml");
    EXPECT_FALSE(DrawGlobals::cachePath("callout_20.xml").exists()); // "no"
    EXPECT_FALSE(DrawGlobals::cachePath("money_20.xml").exists());   // beyond the entries
    EXPECT_EQ(std::distance(store.imageLibraries[0]->items().begin(), store.imageLibraries[0]->items().end()), 20);
    // Slot 3 is marked "no" and was never installed, so it is listed with no items.
    EXPECT_EQ(store.imageLibraries[2]->items().begin(), store.imageLibraries[2]->items().end());
    store.addImageLibraryOnline("Web", "web.xml");
    EXPECT_EQ(store.imageLibraries.back()->fullURL, DrawGlobals::URL_ONLINE_IMAGES);
}

// A damaged cached font is removed and the others still load; the answer
// says something failed, so the controller tells the user.
TEST_F(HandFixture, DamagedManifestFontIsSkippedAndRemoved) {
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile(
        R"(<m><fonts ver="3"><font title="Bad" fontxml="bad.pnfont"/><font title="Good" fontxml="good.pnfont"/></fonts></m>)");
    auto block = FilePro(std::string(PENVELLA_RESOURCE_DIR) + "/fonts/block.pnfont").readFile();
    ASSERT_TRUE(block);
    // Half of a good font file gives data that begins correctly but cannot be read to its end.
    Bytes cut(block->begin(), block->begin() + long(block->size() / 2));
    DrawGlobals::cachePath("3bad.pnfont").writeFile(cut);
    DrawGlobals::cachePath("3good.pnfont").writeFile(*block);
    DrawGlobals::docsPath("7.pnfont").writeFile(*block);
    AppData store;
    ASSERT_TRUE(store.openData());
    // The answer is false although two fonts did load: it tells that something was damaged, not
    // that nothing is usable.
    EXPECT_FALSE(store.getFonts());
    ASSERT_EQ(PNFont::fonts.size(), 2u);
    EXPECT_EQ(PNFont::fonts[0]->fontName, "Good");
    EXPECT_EQ(PNFont::fonts[1]->fontName, "Block");
    EXPECT_FALSE(DrawGlobals::cachePath("3bad.pnfont").exists());
    // The next start finds nothing damaged.
    EXPECT_TRUE(store.getFonts());
    PNFont::fonts.clear();
}

#include "app/dataStore/SelectProject.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"

// A picture's place is its offset minus 100 on each axis: (100, 100) gives (0, 0) and (110, 90)
// gives (10, -10).
TEST_F(HandFixture, PicturesArePlacedAtTheirOffsets) {
    pv::BitmapData red(3, 2, true, 0xFFFF0000), blue(5, 4, true, 0xFF0000FF);
    auto one = userHand(pv::PNGEncoder::encode(red), Bytes{});
    one->offset1 = pv::Point(100, 100);
    one->buildHand();
    EXPECT_FALSE(one->handImage2); // an empty second picture is dropped
    ASSERT_TRUE(one->handAsset && pictureIn(*one, 1));
    EXPECT_EQ(pictureIn(*one, 1)->bitmapData()->width(), 3);
    EXPECT_EQ(placeOf(*one, 1), pv::Point(0, 0));
    EXPECT_EQ(one->getMD5().size(), 32u);

    auto two = userHand(pv::PNGEncoder::encode(red), pv::PNGEncoder::encode(blue));
    two->offset1 = pv::Point(110, 90);
    two->buildHand();
    ASSERT_TRUE(pictureIn(*two, 2));
    EXPECT_EQ(placeOf(*two, 2), pv::Point(10, -10)); // no second offset: picture 1's place
    auto firstClip = two->handAsset;
    // A second offset of zero is a value in its own right and gives (-100, -100). It must not be
    // taken for an unset one, which would follow picture 1.
    two->offset2 = pv::Point(0, 0);
    two->buildHand();
    EXPECT_EQ(two->handAsset, firstClip); // the clip is reused
    EXPECT_EQ(placeOf(*two, 2), pv::Point(-100, -100));

    auto undecodable = userHand(Bytes{1, 2, 3});
    // Bytes that are no picture still count for identity: nothing is shown, but the md5 is
    // computed from them.
    undecodable->buildHand();
    EXPECT_FALSE(pictureIn(*undecodable, 1));
    EXPECT_EQ(undecodable->getMD5(), pv::Digest::md5(Bytes{1, 2, 3}));
    CustomHand builtIn;
    builtIn.setMD5(CustomHand::DEFAULT_SLICER);
    builtIn.buildHand();
    // A built-in hand uses the clip that belongs to its name and does not build one of its own.
    EXPECT_EQ(builtIn.handAsset, CustomHand::builtInClip("default_slicer"));
    EXPECT_EQ(builtIn.handAsset->currentFrame(), 1);
}

TEST_F(HandFixture, ManifestStoredAsReceivedAndBadHandsFiles) {
    AppData store;
    EXPECT_FALSE(store.existsLocally());
    // Storing the manifest also parses it into the store's held document, which the later writes
    // under other names must leave alone.
    store.createLocalVersion(Bytes{'<', 'm', '/', '>'});
    EXPECT_TRUE(store.existsLocally());
    ASSERT_TRUE(store.data);
    EXPECT_TRUE(store.data->child("m"));
    store.createLocalVersion(Bytes{'x'}, "lib.xml");
    EXPECT_EQ(*DrawGlobals::cachePath("lib.xml").readFile(), Bytes{'x'});
    EXPECT_TRUE(store.data->child("m")); // only the manifest replaces the held document
    // With the last argument true the file goes to the documents folder, where the user's work
    // lies. Names of the program's own files and a bare parent folder are therefore refused.
    for (auto* bad : {"penvellaProjects.xml", "supportLog.txt", "..", "customhands.xml"})
        EXPECT_THROW(store.createLocalVersion(Bytes{'x'}, bad, true), std::runtime_error) << bad;
    // The extension is enough for a refusal here, in the cache folder too.
    EXPECT_THROW(store.createLocalVersion(Bytes{'x'}, "backup.plotlet"), std::runtime_error);
    // Only the last part of the path counts: the file lands as 3a.pnfont directly in the documents
    // folder, and the step up through ".." has no effect.
    store.createLocalVersion(Bytes{'y'}, "../fonts/3a.pnfont", true);
    EXPECT_EQ(*DrawGlobals::docsPath("3a.pnfont").readFile(), Bytes{'y'});
    bool called = false;
    store.addLibOnly("Web", "web.xml", "web.xml", [&] { called = true; });
    // No loop is run in between, so the callback has to come before addLibOnly() returns.
    EXPECT_TRUE(called);
    EXPECT_EQ(store.imageLibraries.back()->title, "Web");

    // Broken XML is logged without an exception, and the built-in hands stay in place.
    store.setupHands(Bytes{'<', 'h'});
    EXPECT_TRUE(capture.contains("setupHands: "));
    EXPECT_EQ(store.hands.size(), 6u);
}

// A record without a thumbnail gives no bytes. Otherwise the JPEG is decoded again to show that
// its format and width are right.
TEST(SelectProjectRecord, ThumbnailAsJpeg) {
    SelectProject none;
    EXPECT_FALSE(none.getThumbnailAsBytes());
    SelectProject p("file:///x.drawing", "T", "", "", 5, true, pv::BitmapData::create(734, 416, false, 0xFF336699));
    auto jpeg = p.getThumbnailAsBytes();
    ASSERT_TRUE(jpeg);
    auto back = pv::ImageDecoder::decode(*jpeg);
    EXPECT_EQ(back.format, pv::ImageDecoder::Format::JPEG);
    EXPECT_EQ(back.bitmap->width(), 734);
}

// Manifest entries match slots by position. An installed list is replaced when its slot is wanted
// and its version differs from the embedded one, and it is left alone when the slot is not wanted.
TEST_F(HandFixture, InstalledSlotsAreKeptOrReplacedByVersion) {
    // An earlier run installed slot 1 and slot 3 with other versions.
    DrawGlobals::cachePath("arrows_20.xml").writeTextFile(R"(<data ver="3"><item><title>old</title></item></data>)");
    // A picture beside the list of slot 1 shows that the folder, too, is left as it was.
    DrawGlobals::cachePathRaw("arrows_20/kept.svg").writeTextFile("<svg/>");
    // 99 is higher than the embedded version 4, so a rule that replaced only older lists would
    // keep this one and fail the check below.
    DrawGlobals::cachePath("business_20.xml").writeTextFile(R"(<data ver="99"/>)");
    DrawGlobals::cachePath("callout_20.xml").writeTextFile("<data ver=");
    // Slot 1 is refused, slot 2 has no attribute, and slots 3 and 4 are wanted.
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile(
        R"(<m><offlineImages><library android="no"/><library/><library android="yes"/><library android="yes"/></offlineImages></m>)");
    AppData store;
    ASSERT_TRUE(store.openData());
    EmbedImageLibraries::installAndRegister(store);
    // Slot 1 not wanted: its earlier installation is still offered, unchanged.
    EXPECT_STREQ(store.imageLibraries[0]->items().begin()->child("title").text().get(), "old");
    // Slot 3 wanted with a higher installed version: replaced by the embedded one.
    EXPECT_EQ(XmlValues::integer(store.imageLibraries[2]->infoXML->document_element(), "ver"), 4);
    EXPECT_NE(DrawGlobals::cachePath("business_20.xml").readTextFile().find("ver=\"4\""), std::string::npos);
    // Slot 4 wanted with an unreadable list: logged and installed again.
    EXPECT_TRUE(capture.contains("Invalid library file"));
    EXPECT_EQ(std::distance(store.imageLibraries[3]->items().begin(), store.imageLibraries[3]->items().end()), 20);
    EXPECT_TRUE(DrawGlobals::cachePathRaw("arrows_20/kept.svg").exists());
    // Slots run from 1 to 12. A number past the end gives an empty name and 0 gives no library, so
    // callers get an empty answer and no exception.
    EXPECT_EQ(EmbedImageLibraries::getLibraryName(13), "");
    EXPECT_FALSE(EmbedImageLibraries::getLibrary(0, true));
}
