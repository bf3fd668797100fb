/*
 * Checks the image picker, from its pure search and naming helpers to whole picks that end in a
 * bus message. The fixture builds image libraries as in-memory catalogues, local ones backed by
 * files in the cache folder and online ones by a fake server on its own threads, and records the
 * answers in told. Listing, hiding and saving follow the simulated clock of loop.advance, while
 * server traffic takes real time and is awaited with runUntil. Most dialog tests therefore add
 * libraries first, then open the picker, advance until the listing is done, and act on its cells.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/images/ImageFavourites.h"
#include "app/images/ImageLibrary.h"
#include "app/screens/edit/images/BrowseImages.h"
#include "app/screens/edit/images/CameraRollChooser.h"
#include "app/screens/edit/images/ImageItem.h"
#include "app/screens/edit/images/LoadImageFromURL.h"
#include "app/screens/edit/images/MobileCamera.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/ui/controls/text/SearchControl.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/io/FileUrl.h"
#include "platform/io/Files.h"
#include "platform/net/FakeServer.h"

#include <pugixml.hpp>

#include <atomic>
#include <fstream>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {

// The longest a test waits for something that depends on server threads. It is a ceiling, so a
// passing test normally ends its wait much sooner.
constexpr double kBound = 15000;

std::vector<uint8_t> pngBytes(uint32_t argb = 0xFF336699) {
    return pv::PNGEncoder::encode(*pv::BitmapData::create(6, 4, true, argb));
}
// n changes one coordinate, so files made with different numbers differ in content and can be told
// apart.
std::string svgText(int n) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"20\"><path d=\"M0 0 L" +
           std::to_string(n) + " 10\" stroke=\"#000\"/></svg>";
}
std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }
// The explicit length is needed because the data contains zero bytes; built from the literal
// alone, the string would end at the first of them.
const std::string kGif("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13);

void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    // An output stream does not create folders, so the parents have to exist before the file is
    // opened.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Item {
    std::string title, tags, description, file;
    std::string thumb; // "" for none
};

// Builds the catalogue XML by plain joining, without escaping, so titles, tags and file names
// given here must not contain characters such as & or <.
std::string catalogue(const std::vector<Item>& items) {
    std::string x = "<data xmlns:media=\"http://search.yahoo.com/mrss/\">";
    for (const auto& i : items) {
        x += "<item><title>" + i.title + "</title><tags>" + i.tags + "</tags><description>" + i.description +
             "</description><enclosure url=\"" + i.file + "\"/>";
        if (!i.thumb.empty()) x += "<media:thumbnail url=\"" + i.thumb + "\"/>";
        x += "</item>";
    }
    return x + "</data>";
}

class BrowseImagesDialogTest : public UiTest {
protected:
    BrowseImagesDialogTest() {
        // The storage paths must be set before a test calls localLibrary, which puts its files
        // under iPadPathCache.
        DrawGlobals::setStoragePaths();
        DrawGlobals::appData = &app;
        DrawGlobals::connection = true;
        VantrelBus::init();
        for (const char* id : {BrowseImages::MSG_IMAGE_SVG_BYTES_ADD, BrowseImages::MSG_IMAGE_SVG_BYTES_REPLACE,
                               BrowseImages::MSG_IMAGE_BITMAP_BYTES_ADD, BrowseImages::MSG_IMAGE_BITMAP_BYTES_REPLACE,
                               BrowseImages::MSG_IMAGE_GIF_BYTES_ADD, BrowseImages::MSG_IMAGE_GIF_BYTES_REPLACE}) {
            // The handler keeps its own copy of the name and stores it with the bytes, so one list
            // shows both which message came and in what order.
            std::string name = id;
            VantrelBus::listen(id, VantrelBus::fn([this, name](const BusData& d) {
                                   told.emplace_back(name, std::any_cast<std::vector<uint8_t>>(d));
                               }));
        }
        server.server().Get(R"(/lib/(.*))", [this](const httplib::Request& req, httplib::Response& r) {
            {
                // Handlers run on the server's threads while the test reads the counts on its own,
                // so both sides take hitsMutex.
                std::lock_guard lock(hitsMutex);
                ++hits_[req.matches[1].str()];
            }
            // The name alone decides the kind of answer, and a name with neither .png nor .gif
            // gets a drawing. A query is not part of the matched path, so drawing.svg?v=2 is
            // served and counted as drawing.svg.
            const std::string name = req.matches[1].str();
            if (name.find(".png") != std::string::npos) {
                const auto b = pngBytes();
                r.set_content(std::string(b.begin(), b.end()), "image/png");
            } else if (name.find(".gif") != std::string::npos) {
                r.set_content(kGif, "image/gif");
            } else {
                r.set_content(svgText(3), "image/svg+xml");
            }
        });
        server.server().Get("/hang.png", [this](const httplib::Request&, httplib::Response& r) {
            while (!stopHang) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // This handler holds its request open until stopHang is set, which gives a test a
            // fetch that is reliably still under way.
            r.status = 404;
        });
        server.start();
    }
    ~BrowseImagesDialogTest() override {
        // Order matters here. The hanging handler is released first, because stopping the server
        // waits for its threads. The picker is then hidden and dropped, and the loop runs on so
        // that its remaining timers fire while appData still points to a live object.
        stopHang = true;
        if (picker && !picker->hiding()) picker->hide(false);
        picker.reset();
        loop.advance(1000);
        // These are globals and app is a member of this fixture, so the pointer must not outlive
        // it.
        DrawGlobals::appData = nullptr;
        DrawGlobals::connection = false;
    }

    // A built-in library in the cache folder; its files are written there.
    std::shared_ptr<ImageLibrary> localLibrary(const std::string& title, const std::vector<Item>& items) {
        // The last argument marks the library as built in. The catalogue is loaded straight into
        // infoXML, so the list itself is not read from disk.
        auto lib = std::make_shared<ImageLibrary>(title, DrawGlobals::iPadPathCache, title + ".xml", "", true);
        lib->infoXML->load_string(catalogue(items).c_str());
        const fs::path folder = *pv::FileUrl::toPath(lib->fullURL);
        for (const auto& i : items) {
            // Names containing ".." stay in the catalogue but get no file, so the fixture does not
            // write outside the library's folder.
            if (i.file.find("..") == std::string::npos) writeFile(folder / i.file, bytesOf(svgText(5)));
            if (!i.thumb.empty() && i.thumb.find("..") == std::string::npos) writeFile(folder / i.thumb, pngBytes());
        }
        app.imageLibraries.push_back(lib);
        return lib;
    }
    std::shared_ptr<ImageLibrary> onlineLibrary(const std::string& title, const std::vector<Item>& items) {
        // The base address is the server's /lib/ route, which answers any name, so an online
        // library needs no files of its own.
        auto lib = std::make_shared<ImageLibrary>(title, server.url("/lib/"), title + ".xml", "", false);
        lib->infoXML->load_string(catalogue(items).c_str());
        app.imageLibraries.push_back(lib);
        return lib;
    }

    void open(bool add = true) {
        // add chooses between the two families of answers: the ADD messages when true, the REPLACE
        // messages when false. Assigning the member lets go of the picker from an earlier round of
        // a loop.
        picker = std::make_shared<BrowseImages>(add);
        stage().addChild(picker);
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (auto* c : picker->cells()) out.push_back(c->internalName);
        return out;
    }
    std::vector<std::string> folders() {
        std::vector<std::string> out;
        for (int i = 0; i < picker->grid().itemCount(); ++i) out.push_back(picker->grid().getItem(i)->folderName);
        return out;
    }
    // Throws when no cell has the name, so a wrong listing fails with that name in the message. If
    // several cells share a name, the first is returned.
    ScrollGridItem& cellNamed(const std::string& name) {
        for (int i = 0; i < picker->grid().itemCount(); ++i) {
            auto item = picker->grid().getItem(i);
            if (auto* c = dynamic_cast<ImageItem*>(item->displayObject.get()); c && c->internalName == name) return *item;
        }
        throw std::runtime_error("no cell " + name);
    }
    void search(const std::string& text) {
        picker->searchBox().input().setText(text);
        // Calls the search directly, so the result can be checked at once without advancing the
        // clock.
        picker->doSearch();
    }
    // Runs until the pick has been answered or shown as a failure.
    void settlePick() {
        // No loader at all counts as finished. A failed ASSERT leaves just this helper, so callers
        // still check told or the error dialog themselves. The 20 ms afterwards let the outcome be
        // delivered.
        ASSERT_TRUE(loop.runUntil([&] { return !picker->urlLoader() || !picker->urlLoader()->loading(); }, kBound));
        loop.advance(20);
    }
    bool errorShown() {
        // The picker itself is left out, so its own title cannot be taken for an error message.
        for (auto* d : DialogBase::dialogsOpen())
            if (d != picker.get() && d->titleLabel() && d->titleLabel()->text() == "Error") return true;
        return false;
    }

    // The requests the server saw, by file name (its threads write it).
    std::map<std::string, int> hits() {
        // Returns a copy made under the lock, which the caller can examine while the server goes
        // on counting.
        std::lock_guard lock(hitsMutex);
        return hits_;
    }

    AppData app;
    std::atomic<bool> stopHang{false};
    std::mutex hitsMutex;
    std::map<std::string, int> hits_;
    std::shared_ptr<BrowseImages> picker;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> told;
    // Last: its threads stop before the data its handlers write goes.
    testing_support::FakeServer server;
};

} // namespace

TEST(BrowseImagesSearchWords, NormalisationSplitsTrimsAndLowerCases) {
    // Blanks, tabs, line breaks, commas, full stops, semicolons and plus signs all separate words,
    // and empty pieces are dropped. So ",cat" gives one word, and text made of separators alone
    // gives none.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"  Arrows ", {"arrows"}},
        {",cat", {"cat"}},
        {"red, Car", {"red", "car"}},
        {"a.b;c+d", {"a", "b", "c", "d"}},
        {"\t\n", {}},
        {"two  blanks", {"two", "blanks"}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(BrowseImages::searchWords(text), want) << text;
}

TEST(BrowseImagesSearchWords, PluralsLoseOneFinalSPerStepWhileLongerThanTwo) {
    // "bus" has three letters and becomes "bu"; "as" has two and stays. One call takes a single s
    // from a word, so "glasss" needs two calls to reach "glas". The result says whether any word
    // changed, which tells a caller when another round is pointless.
    std::vector<std::string> w = {"glasss", "bus", "as", "cats"};
    EXPECT_TRUE(BrowseImages::dropPlurals(w));
    EXPECT_EQ(w, (std::vector<std::string>{"glass", "bu", "as", "cat"}));
    EXPECT_TRUE(BrowseImages::dropPlurals(w));
    EXPECT_EQ(w, (std::vector<std::string>{"glas", "bu", "as", "cat"}));
    std::vector<std::string> none = {"dog", "as"};
    EXPECT_FALSE(BrowseImages::dropPlurals(none));
}

TEST(BrowseImagesSearchWords, MatchesTagsTitleAndDescriptionWordsWhateverTheirCase) {
    pugi::xml_document doc;
    doc.load_string("<item><title>Big Red Arrow</title><tags>Direction,Way Sign</tags>"
                    "<description>points to the RIGHT</description></item>");
    // All the words have to match. Tags are split at commas only, so "way sign" is found as a
    // whole tag while "way" is not, whereas single words of the title and description count. An
    // empty word list matches nothing, so a blank search does not list everything.
    const auto item = doc.child("item");
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"direction"}, true}, // a tag stored with a capital (it never matched before)
        {{"way sign"}, true},  {{"arrow", "red"}, true}, {{"right"}, true},
        {{"arrow", "blue"}, false}, {{"way"}, false}, {{}, false},
    };
    for (const auto& [words, want] : cases)
        EXPECT_EQ(BrowseImages::itemMatches(item, words), want) << (words.empty() ? "" : words[0]);
}

TEST(BrowseImagesSearchWords, LibraryTitlesBecomeFolderNames) {
    // The title is lower-cased before "images" is taken out, as "IMAGES" shows, and repeated
    // occurrences all go. The blanks left at the ends are trimmed. An empty result is allowed and
    // means no folder name.
    const std::pair<const char*, const char*> cases[] = {
        {"Arrows", "arrows"}, {"Business Images", "business"}, {"IMAGES", ""}, {" People images ", "people"},
        {"imagesimages", ""},
    };
    for (const auto& [title, want] : cases) EXPECT_EQ(BrowseImages::folderNameOf(title), want) << title;
}

TEST(BrowseImagesSearchWords, CatalogueNamesStayInsideALocalLibrary) {
    testing_support::TempHome home;
    // The log is checked at the end, so lines left by earlier tests must be cleared first.
    SupportLog::resetRun();
    const std::string base = "/store/Library/Caches/arrows_20/";
    EXPECT_EQ(BrowseImages::fileAddress(base, "sub/a b.svg"), "file:///store/Library/Caches/arrows_20/sub/a%20b.svg");
    // The containment rule is for local bases; with a web address the name is joined on unchanged.
    EXPECT_EQ(BrowseImages::fileAddress("https://host/lib/", "../x.svg"), "https://host/lib/../x.svg");
    // A base that is already a file address keeps its %20 and is not encoded a second time, while
    // the name's blank is encoded. localFile goes the other way and gives a plain path with real
    // blanks.
    EXPECT_EQ(BrowseImages::fileAddress("file:///a%20b/lib/", "c d.svg"), "file:///a%20b/lib/c%20d.svg");
    EXPECT_EQ(BrowseImages::localFile("file:///a%20b/lib/", "c d.svg"), "/a b/lib/c d.svg");
    for (const std::string base : {"/store/Library/Caches/arrows_20/", "file:///store/"})
    for (const char* bad : {"../x.svg", "a/../../x.svg", "/etc/passwd", "..", ".", "./", "a\\..\\x.svg", ""}) {
        // The refused names step up with either kind of slash, begin at the root, or name no file
        // at all. "a/../../x.svg" goes down one level and up two, so it ends outside although it
        // starts inside. Both kinds of base must refuse all of them.
        EXPECT_EQ(BrowseImages::fileAddress(base, bad), std::nullopt) << bad;
        EXPECT_EQ(BrowseImages::localFile(base, bad), std::nullopt) << bad;
    }
    EXPECT_NE(SupportLog::getLog().find("outside its library"), std::string::npos);
}

TEST_F(BrowseImagesDialogTest, AnEmptyRecentListOpensTheLibrariesAndDisablesItsButton) {
    localLibrary("Arrows", {{"Left", "arrow", "", "left.svg", "left.png"}});
    open();
    loop.advance(10);
    EXPECT_FALSE(picker->favButton().enabled());
    EXPECT_TRUE(picker->libraryButton().highlight());
    EXPECT_EQ(names(), (std::vector<std::string>{"Left"}));
}

TEST_F(BrowseImagesDialogTest, RecentImagesSkipMissingFilesAndMakeThumbnailsOneEvery100ms) {
    {
        // This object is confined to a block, so the picker reads the saved list from disk instead
        // of sharing it. The 500 ms give the list time to be written.
        ImageFavourites f;
        for (int i = 0; i < 4; ++i) f.addToFavourtiesFile(bytesOf(svgText(i + 1)));
        loop.advance(500);
        ASSERT_EQ(f.favourites.size(), 4u);
        // Newest first: entry 1 loses its picture, entries 0 and 2 their thumbnails.
        fs::remove(f.favouritesFolder.file() / f.favourites[1].filename);
        fs::remove(f.favouritesFolder.file() / f.favourites[0].thumbnail);
        fs::remove(f.favouritesFolder.file() / f.favourites[2].thumbnail);
    }
    // Entry 0 is listed at once, and making its thumbnail starts a 100 ms pause. At 100 ms entry 1
    // is passed over for its missing file and entry 2 gets a thumbnail, which starts another
    // pause. At 200 ms entry 3, whose thumbnail exists, completes the three cells.
    open();
    EXPECT_EQ(picker->cells().size(), 1u); // the first needed a thumbnail: a pause follows
    loop.advance(99);
    EXPECT_EQ(picker->cells().size(), 1u);
    loop.advance(1);
    EXPECT_EQ(picker->cells().size(), 2u); // the missing one skipped, the third needed one again
    loop.advance(100);
    EXPECT_EQ(picker->cells().size(), 3u);
    EXPECT_TRUE(picker->favButton().highlight());
    EXPECT_FALSE(picker->listingPending());
    loop.advance(500);
    ImageFavourites again;
    ASSERT_EQ(again.favourites.size(), 4u); // the list keeps the missing entry
    // The two thumbnails removed above must exist on disk again, so that the next opening need not
    // make them.
    for (size_t i : {0u, 2u}) EXPECT_TRUE(fs::exists(again.favouritesFolder.file() / fs::path(again.favourites[i].thumbnail).filename()));
}

TEST_F(BrowseImagesDialogTest, LibrariesComeOnePer50msInFoldersOfTheirReducedNames) {
    localLibrary("Arrows", {{"Left", "arrow", "", "left.svg", "left.png"}, {"Up", "arrow", "", "up.svg", ""}});
    localLibrary("ARROWS images", {{"Down", "arrow", "", "down.svg", "down.png"}});
    localLibrary("Images", {{"Top", "x", "", "top.svg", "top.png"}});
    onlineLibrary("Online shapes", {{"Star", "star", "", "star.svg", "star.png"}});
    // Set before opening, since the online library is expected to add nothing to the listing while
    // offline.
    DrawGlobals::connection = false;
    open();
    // The first library is listed within 10 ms, and one more follows in each further 50 ms.
    // "Arrows" and "ARROWS images" both reduce to "arrows" and share a folder, while "Images"
    // reduces to an empty name.
    loop.advance(10);
    EXPECT_EQ(names(), (std::vector<std::string>{"Left", "Up"}));
    loop.advance(50);
    EXPECT_EQ(names().size(), 3u);
    loop.advance(50);
    loop.advance(50); // the online library takes its turn and lists nothing offline
    EXPECT_EQ(names(), (std::vector<std::string>{"Left", "Up", "Down", "Top"}));
    EXPECT_EQ(folders(), (std::vector<std::string>{"arrows", "arrows", "arrows", ""}));
    EXPECT_FALSE(picker->listingPending());
}

TEST_F(BrowseImagesDialogTest, OnlineThumbnailsWaitForTheirFolder) {
    onlineLibrary("Online shapes", {{"Star", "star", "", "star.svg", "star.png"}, {"Moon", "moon", "", "moon.svg", "moon.png"}});
    onlineLibrary("Online people", {{"Ann", "girl", "", "ann.svg", "ann.png"}});
    open();
    loop.advance(400);
    ASSERT_EQ(names().size(), 3u);
    // The condition is never true, so this just lets real time pass. A request sent too early
    // would have reached the server by then, which loop.advance alone could not show.
    loop.runUntil([&] { return false; }, 200);
    EXPECT_TRUE(hits().empty());
    // Open the first folder tile.
    auto& tiles = picker->grid().laidTiles();
    ASSERT_EQ(tiles.size(), 2u);
    press(*tiles[0]);
    ASSERT_TRUE(loop.runUntil([&] { return hits().size() == 2; }, kBound));
    // Waits on after the two expected requests, so that a late one for the closed folder would be
    // counted too.
    loop.runUntil([&] { return false; }, 200);
    EXPECT_EQ(hits().count("star.png"), 1u);
    EXPECT_EQ(hits().count("moon.png"), 1u);
    EXPECT_EQ(hits().count("ann.png"), 0u);
}

TEST_F(BrowseImagesDialogTest, ASearchListsEachItemOnceAndAppendsTheSingularsMatches) {
    localLibrary("Animals", {{"Cats", "cats", "", "cats.svg", ""},
                            {"Cat", "cat", "", "cat.svg", ""},
                            {"Both", "cats,cat", "", "both.svg", ""},
                            {"Dog", "dog", "a small cat", "dog.svg", ""}});
    onlineLibrary("More", {{"Wild Cat", "", "", "wild.svg", "wild.png"}});
    DrawGlobals::connection = false; // a search still covers every library
    open();
    loop.advance(400);
    search("  CATS ");
    // The search first runs for "cats" and finds Cats and Both, then for "cat" and finds Cat,
    // Both, Dog through its description, and Wild Cat through its title. Both is already listed
    // and keeps its first place, so the singular's matches are added behind.
    EXPECT_EQ(names(), (std::vector<std::string>{"Cats", "Both", "Cat", "Dog", "Wild Cat"}));
    EXPECT_FALSE(picker->emptyMessage().visible());
    EXPECT_FALSE(picker->searchBox().input().error());
}

TEST_F(BrowseImagesDialogTest, ShortFirstWordsAreRefusedAndNoMatchShowsThePlaces) {
    localLibrary("Animals", {{"Cat", "cat", "", "cat.svg", ""}});
    open();
    loop.advance(400);
    // The first word needs at least three letters, counted after separators are removed. "ab
    // catalogue" is refused in spite of its long second word, and ", ab" because its first real
    // word is "ab"; ",cat" below passes.
    for (const char* text : {"ca", "ab catalogue", ", ab"}) {
        search(text);
        EXPECT_TRUE(picker->searchBox().input().error()) << text;
        EXPECT_EQ(picker->grid().itemCount(), 0) << text;
    }
    search(",cat");
    EXPECT_EQ(names(), (std::vector<std::string>{"Cat"}));
    search("zebra");
    // A search without matches hides the grid and shows the message in its place, and the input is
    // not marked as wrong merely for finding nothing.
    EXPECT_FALSE(picker->grid().visible());
    EXPECT_TRUE(picker->emptyMessage().visible());
}

TEST_F(BrowseImagesDialogTest, CatalogueNamesLeavingTheFolderAreSkipped) {
    localLibrary("Arrows", {{"Bad", "arrow", "", "../../Documents/pnsettings.xml", ""},
                           {"BadThumb", "arrow", "", "ok.svg", "../secret.png"},
                           {"Good", "arrow", "", "good.svg", "good.png"}});
    open();
    loop.advance(400);
    // An item whose picture leaves the folder is dropped altogether. One whose thumbnail alone
    // does so stays listed, because the picture can still be used.
    EXPECT_EQ(names(), (std::vector<std::string>{"BadThumb", "Good"}));
    EXPECT_TRUE(logHas("outside its library"));
}

TEST_F(BrowseImagesDialogTest, PicksAnswerByKindAndModeAndAddToTheRecentImages) {
    onlineLibrary("Web", {{"Drawing", "d", "", "drawing.svg?v=2", "d.png"},
                         {"Photo", "p", "", "photo.png", "p.png"},
                         {"Anim", "a", "", "anim.gif", "a.png"}});
    struct Case {
        bool add;
        const char* cell;
        const char* id;
        size_t recentAdded;
    } cases[] = {
        {true, "Drawing", BrowseImages::MSG_IMAGE_SVG_BYTES_ADD, 1},
        {false, "Drawing", BrowseImages::MSG_IMAGE_SVG_BYTES_REPLACE, 1},
        {true, "Photo", BrowseImages::MSG_IMAGE_BITMAP_BYTES_ADD, 0},
        {false, "Photo", BrowseImages::MSG_IMAGE_BITMAP_BYTES_REPLACE, 0},
        {true, "Anim", BrowseImages::MSG_IMAGE_GIF_BYTES_ADD, 1},
        {false, "Anim", BrowseImages::MSG_IMAGE_GIF_BYTES_REPLACE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell + std::string(c.add ? " add" : " replace"));
        const fs::path docs = *pv::FileUrl::toPath(DrawGlobals::iPadPathDocs);
        // The recent images are deleted before each round, so the count at the end belongs to this
        // pick alone.
        fs::remove_all(docs / ImageFavourites::FOLDER);
        fs::remove(docs / ImageFavourites::FAVOURITESDB);
        told.clear();
        open(c.add);
        loop.advance(400);
        ASSERT_EQ(names().size(), 3u);
        // The three cells sit in one folder tile, which has to be opened before a cell is picked;
        // the 300 ms let it open.
        press(*picker->grid().laidTiles()[0]); // the folder
        loop.advance(300);
        picker->selectImageItem(cellNamed(c.cell));
        settlePick();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, c.id);
        EXPECT_FALSE(told[0].second.empty());
        EXPECT_TRUE(picker->hiding());
        loop.advance(600);
        // A fresh object reads the list back from disk after 600 ms for saving. Drawings are added
        // in both modes, photos in neither, and the animation when adding but not when replacing.
        EXPECT_EQ(ImageFavourites().favourites.size(), c.recentAdded);
    }
}

TEST_F(BrowseImagesDialogTest, ALocalLibraryCellIsReadThroughItsFileAddress) {
    // The blank in the file name has to be encoded in the address and decoded again for reading.
    // If either step were left out, the file would not be found and told would stay empty.
    localLibrary("Arrows", {{"Left", "arrow", "", "left arrow.svg", "left.png"}});
    open(false);
    loop.advance(400);
    press(*picker->grid().laidTiles()[0]);
    loop.advance(300);
    picker->selectImageItem(cellNamed("Left"));
    settlePick();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, BrowseImages::MSG_IMAGE_SVG_BYTES_REPLACE);
    // These are the bytes localLibrary wrote for the item, so the answer is the file's content
    // unchanged.
    EXPECT_EQ(told[0].second, bytesOf(svgText(5)));
}

TEST_F(BrowseImagesDialogTest, AFailedFetchKeepsThePickerOpenAndTheCrossDuringAFetchTellsNothing) {
    onlineLibrary("Web", {{"Gone", "g", "", "gone.png", ""}});
    open();
    picker->gotImageURL(server.url("/hang.png"));
    loop.advance(50);
    // The fetch must still be running here, or hiding the picker would have nothing to stop.
    ASSERT_TRUE(picker->urlLoader()->loading());
    picker->hide();
    EXPECT_FALSE(picker->urlLoader()->loading());
    // The handler is released after the picker has closed, and real time passes so that its late
    // 404 can arrive. It must cause neither an answer nor an error message.
    stopHang = true;
    loop.runUntil([&] { return false; }, 300);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(errorShown());
    picker.reset();
    loop.advance(600);

    stopHang = false;
    open();
    // Nothing listens on this port, so the connection fails. This time the picker was not closed
    // by the user, so the failure is shown and the picker stays open for another choice.
    picker->gotImageURL("127.0.0.1:" + std::to_string(testing_support::FakeServer::unusedPort()) + "/x.png");
    settlePick();
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(errorShown());
    EXPECT_FALSE(picker->hiding());
}

TEST_F(BrowseImagesDialogTest, TheTypedAddressNeedsAConnection) {
    DrawGlobals::connection = false;
    open();
    loop.advance(600);
    // Counted relative to this moment, since the picker itself is already among the open dialogs.
    const size_t before = DialogBase::dialogsOpen().size();
    picker->getWebURL();
    ASSERT_EQ(DialogBase::dialogsOpen().size(), before + 1);
    EXPECT_EQ(DialogBase::dialogsOpen().back()->titleLabel()->text(), "Picture from the web");
    // No loader exists, so no fetch was begun while offline.
    EXPECT_EQ(picker->urlLoader(), nullptr);
}

TEST_F(BrowseImagesDialogTest, APictureFromThePicturesFolderGoesOutAsABitmapInBlocks) {
    const fs::path pictures = home.path() / "Pictures";
    writeFile(pictures / "old.png", pngBytes(0xFF00FF00));
    writeFile(pictures / "trip" / "beach.png", pngBytes());
    writeFile(pictures / "notes.txt", bytesOf("hello"));
    // Puts old.png two hours back, so the order of the listing does not depend on how quickly the
    // files were written.
    fs::last_write_time(pictures / "old.png", fs::file_time_type::clock::now() - std::chrono::hours(2));
    // Points the pictures folder at the test's own home, so the machine's real pictures are not
    // read. It has to be set before the chooser looks for the folder.
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    open();
    loop.advance(600);
    picker->cameraRollImport();
    CameraRollChooser* chooser = picker->cameraChooser();
    ASSERT_NE(chooser, nullptr);
    loop.advance(600);
    // Two pictures are listed; notes.txt is left out.
    ASSERT_EQ(chooser->cells().size(), 2u);
    EXPECT_EQ(chooser->grid().getItem(0)->folderName, "trip"); // newest first
    EXPECT_EQ(chooser->thumbnailsMade(), 1);                   // the top-level page only
    ScrollGridItem* old = nullptr;
    // The chooser's top level mixes a folder tile with a picture tile, so the tile is found by
    // cell type and name, not by position.
    for (auto& t : chooser->grid().laidTiles())
        if (auto* c = dynamic_cast<ImageItem*>(t->displayObject.get()); c && c->internalName == "old.png") old = t.get();
    ASSERT_NE(old, nullptr);
    press(*old);
    EXPECT_TRUE(chooser->hiding());
    // After 330 ms the picture is still being read in blocks or waiting, so nothing may have been
    // told. The answer comes after the settling and answer delays added below.
    loop.advance(80 * 4 + 10);
    EXPECT_TRUE(told.empty());
    loop.advance(CameraRollChooser::PAGE_SETTLE_MS + BrowseImages::CAMERA_ANSWER_MS);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, BrowseImages::MSG_IMAGE_BITMAP_BYTES_ADD);
    // The bytes sent are those of the file itself and not a newly encoded picture.
    EXPECT_EQ(told[0].second, pngBytes(0xFF00FF00));
    unsetenv("XDG_PICTURES_DIR");
}

TEST_F(BrowseImagesDialogTest, TheCrossDuringAPicturesReadTellsNothing) {
    const fs::path pictures = home.path() / "Pictures";
    writeFile(pictures / "a.png", pngBytes());
    setenv("XDG_PICTURES_DIR", pictures.c_str(), 1);
    open();
    loop.advance(600);
    picker->cameraRollImport();
    loop.advance(600);
    ASSERT_EQ(picker->cameraChooser()->cells().size(), 1u);
    press(*picker->cameraChooser()->grid().laidTiles()[0]);
    // 200 ms is long enough for the read to start and too short for it to finish, which the next
    // line confirms before the picker is closed.
    loop.advance(200);
    ASSERT_TRUE(picker->camera()->reading());
    picker->hide();
    // Far longer than the read and its delays would need, so an answer that had not been cancelled
    // would have appeared by now.
    loop.advance(2000);
    EXPECT_TRUE(told.empty());
    unsetenv("XDG_PICTURES_DIR");
}
