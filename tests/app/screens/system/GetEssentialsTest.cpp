/*
 * Runs the essentials loader against an HTTP server inside the test process and checks the
 * requests, stored files, project index, image libraries and status texts. A test fills the font,
 * sample and list strings, has manifest() join them, puts bodies on the host and starts the
 * loader. The loader asks for the manifest, builds a queue from it and fetches what is missing or
 * out of date, one request at a time. The loaded message raises a counter that ends the wait, so
 * that counter must be back at zero before another run.
 */
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/images/ImageLibrary.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/GetEssentials.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/net/FakeServer.h"
#include "platform/shell/Application.h"
#include "platform/shell/SystemBrowser.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

using testing_support::FakeServer;

namespace {

// The longest a test waits for the loop to reach a condition; a run that never finishes then fails
// instead of hanging.
constexpr double kBound = 15000;

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A real font from the resources, so that it passes the loader's check. The file must exist, since
// the result is dereferenced at once.
Bytes fontBytes() {
    return *FilePro(std::string(PENVELLA_RESOURCE_DIR) + "/fonts/block.pnfont").readFile();
}
// The smallest project the tests need: a drawing root with just a name, zipped by the app's own
// code.
Bytes projectBytes(const std::string& name) {
    pugi::xml_document d;
    auto root = d.append_child("drawing");
    root.append_attribute("name") = name.c_str();
    return DrawingData::documentToZipBytes(root);
}
Bytes thumbBytes() { return pv::PNGEncoder::encode(pv::BitmapData(8, 4, false, 0xFF336699)); }
// The ver on the root is what a cached list is judged by: a file with 4 against a manifest entry
// with 5 is out of date.
Bytes listBytes(int ver) {
    std::string s = "<data version=\"1.0\" ver=\"" + std::to_string(ver) +
                    "\"><item><title>Cat</title><enclosure url=\"cat.svg\"/></item></data>";
    return Bytes(s.begin(), s.end());
}

// The content host: answers from a table of paths, records every request
// (path and query) and how many ran at once.
class ContentHost {
public:
    ContentHost() {
        // The pattern matches every path, so a request for something not in the table is logged as
        // well and answered with 404.
        server.server().Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& r) {
            int now = ++inFlight;
            // Raises the maximum to `now` unless another thread has already stored as much. A
            // failed exchange reloads m: with now at 2 and m at 1, a 3 stored in between makes m 3
            // and ends the loop.
            for (int m = maxInFlight; now > m && !maxInFlight.compare_exchange_weak(m, now);) {
            }
            std::string query;
            // The parameters arrive decoded, so the log shows values as they were before escaping.
            for (auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
            // Waits before taking the lock, so requests() and put() still work while this answer
            // is held back.
            if (req.path == held) server.waitGate();
            Bytes body;
            int status = 404;
            {
                std::lock_guard lock(mutex);
                log.push_back(req.path + "?" + query);
                if (auto it = files.find(req.path); it != files.end()) {
                    status = 200;
                    body = it->second;
                }
            }
            r.status = status;
            r.set_content(std::string(body.begin(), body.end()), "application/octet-stream");
            // Counted down before the response is sent, so the client's next request cannot
            // overlap with this one in the count.
            --inFlight;
        });
        server.start();
    }
    void put(const std::string& path, const Bytes& b) {
        std::lock_guard lock(mutex);
        files[path] = b;
    }
    void put(const std::string& path, const std::string& s) { put(path, Bytes(s.begin(), s.end())); }
    // Returns a copy, which a test can walk while the server goes on logging.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return log;
    }
    // Ends in a slash, so folder names can be appended directly.
    std::string base() const { return server.url("/"); }

    std::mutex mutex;
    std::map<std::string, Bytes> files;
    std::vector<std::string> log;
    std::atomic<int> inFlight{0}, maxInFlight{0};
    // Read by the handler without the lock, so it has to be set before the first request.
    std::string held; // answered only once the gate opens
    // Last, so the server's thread stops before the data its handlers use goes.
    FakeServer server;
};

class GetEssentialsTest : public ::testing::Test {
protected:
    // The storage paths are set before the project index is opened, and the index of an earlier
    // test is dropped first. The manifest address is a static shared by all tests, so it is saved
    // here and put back in TearDown.
    void SetUp() override {
        SupportLog::resetRun();
        VantrelBus::init();
        DrawGlobals::setStoragePaths();
        DrawGlobals::connection = true;
        DrawingData::xmlDrawData.reset();
        DrawingData::openOrCreateData();
        savedManifest = AppData::HANDDRAWN_ONLINE;
        AppData::HANDDRAWN_ONLINE = host.server.url("/library/penvella20.xml");
        VantrelBus::listen(GetEssentials::MSG_ESSENTIALS_LOADED, VantrelBus::fn([this](const BusData&) { ++loaded; }));
    }
    void TearDown() override {
        AppData::HANDDRAWN_ONLINE = savedManifest;
        DrawGlobals::connection = false;
        DrawingData::xmlDrawData.reset();
        SupportLog::resetRun();
    }

    // A manifest on the fake host; `extra` goes inside the root.
    std::string manifest(const std::string& extra) {
        // Takes the three strings as they are at the time of the call; a test that changes them
        // later must build the manifest again. The font version 3 goes in front of each font's
        // file name, so block.pnfont is asked for and cached as 3block.pnfont.
        std::string b = host.base();
        return "<penvella><fonts ver=\"3\">" + fonts + "</fonts><defaultproject path=\"" + b + "samples/\">" + samples +
               "</defaultproject><onlineImages download=\"" + b + "lists/\">" + lists + "</onlineImages>" + extra +
               "</penvella>";
    }
    // An empty `from` means the fonts folder of the fake host; a test passes another address to
    // see how the loader treats it.
    std::string font(const std::string& title, const std::string& file, const std::string& from = "") {
        return "<font title=\"" + title + "\" fontxml=\"" + file + "\" download=\"" +
               (from.empty() ? host.base() + "fonts/" : from) + "\"/>";
    }
    // The id is text, so that a test can pass one that is not a usable number. The url is relative
    // to the path of the defaultproject element.
    static std::string sample(const std::string& title, const std::string& id, const std::string& url) {
        return "<item><title>" + title + "</title><uniqueID>" + id + "</uniqueID><enclosure url=\"" + url +
               "\"/></item>";
    }
    // Unlike fonts, each list has its own version, which goes into the request's query and not
    // into the file name.
    static std::string list(const std::string& file, int ver, const std::string& title) {
        return "<lib infoxml=\"" + file + "\" ver=\"" + std::to_string(ver) + "\" title=\"" + title + "\"/>";
    }

    // Returns at once if `loaded` is still above zero from an earlier run, so it must be reset
    // first.
    void run(GetEssentials& ge) {
        ASSERT_TRUE(ge.loadEssentials());
        ASSERT_TRUE(loop.runUntil([&] { return loaded > 0; }, kBound));
    }
    bool logHas(const std::string& s) { return SupportLog::getLog().find(s) != std::string::npos; }
    // Leaves out the local libraries, which are present whatever the manifest says.
    std::vector<std::string> onlineTitles() {
        std::vector<std::string> t;
        for (auto& l : app.imageLibraries)
            if (!l->local) t.push_back(l->title);
        return t;
    }

    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    // Built from the clock, which therefore has to be declared before it.
    pv::EventLoop loop{clock};
    ContentHost host;
    AppData app;
    int loaded = 0;
    std::string fonts, samples, lists, savedManifest;
};

} // namespace

TEST_F(GetEssentialsTest, FirstRunFetchesEachFileOnceInQueueOrder) {
    samples = sample("Welcome", "101", "welcome.drawing");
    fonts = font("Block", "block.pnfont") + font("Outline", "outline.pnfont");
    lists = list("animals.xml", 4, "Animals") + list("tools.xml", 2, "Tools");
    host.put("/library/penvella20.xml", manifest(""));
    host.put("/samples/welcome.drawing", projectBytes("Welcome"));
    host.put("/samples/welcome.drawing.thumb", thumbBytes());
    host.put("/fonts/3block.pnfont", fontBytes());
    host.put("/fonts/3outline.pnfont", fontBytes());
    host.put("/lists/animals.xml", listBytes(4));
    host.put("/lists/tools.xml", listBytes(2));

    auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
    EXPECT_EQ(ge.statusText(), GetText::message("getessentials_checking_new_content"));
    bool awakeWhileWorking = false;
    // Samples the keep-awake state at each change and remembers whether it was ever on, since it
    // is off again by the end of the run.
    ge.onChanged = [&] { awakeWhileWorking = awakeWhileWorking || pv::Application::of(loop).keepAwake(); };
    run(ge);

    auto req = host.requests();
    ASSERT_EQ(req.size(), 7u);
    // The number after u= is not predictable, so only its form is checked.
    EXPECT_TRUE(std::regex_match(req[0], std::regex(R"(/library/penvella20\.xml\?u=\d+\.\d+)"))) << req[0];
    // Samples come first, each followed by its thumbnail, then fonts, then lists. Only lists send
    // a real version; the others send the word null.
    EXPECT_EQ(std::vector<std::string>(req.begin() + 1, req.end()),
              (std::vector<std::string>{"/samples/welcome.drawing?ver=null", "/samples/welcome.drawing.thumb?ver=null",
                                        "/fonts/3block.pnfont?ver=null", "/fonts/3outline.pnfont?ver=null",
                                        "/lists/animals.xml?ver=4", "/lists/tools.xml?ver=2"}));
    // Never more than one request at a time, which is what makes the order above dependable.
    EXPECT_EQ(host.maxInFlight, 1);
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(awakeWhileWorking);
    EXPECT_FALSE(pv::Application::of(loop).keepAwake());
    EXPECT_EQ(ge.total(), 10); // four downloads counted twice, two lists once
    EXPECT_TRUE(DrawGlobals::cachePath(AppData::HANDDRAWNDB).exists());
    EXPECT_TRUE(DrawGlobals::docsPath("welcome.drawing").exists());
    EXPECT_TRUE(DrawGlobals::docsPath("welcome.drawing.thumb").exists());
    EXPECT_TRUE(DrawGlobals::cachePath("3outline.pnfont").exists());
    // The loader's titles carry an added suffix that the manifest does not have.
    EXPECT_EQ(onlineTitles(), (std::vector<std::string>{"Animals (online)", "Tools (online)"}));
    auto item = DrawingData::findItem(101);
    ASSERT_TRUE(item);
    EXPECT_STREQ(item.child("title").text().get(), "Welcome");
    EXPECT_NE(DrawGlobals::docsPath(DrawingData::DRAW_DATA).readTextFile().find("welcome.drawing"), std::string::npos);

    // Second start: only the manifest is asked for; the lists are current.
    loaded = 0;
    // Fresh app data makes this like a new start that has only the stored files to build on.
    AppData again;
    auto secondDialog = std::make_shared<GetEssentials>(loop, again);
    GetEssentials& second = *secondDialog;
    ASSERT_TRUE(second.loadEssentials());
    ASSERT_TRUE(loop.runUntil([&] { return loaded > 0; }, kBound));
    // Seven requests from the first run plus one for the manifest. The index has an entry, the
    // fonts are cached and the lists match versions 4 and 2, so nothing else is fetched.
    EXPECT_EQ(host.requests().size(), 8u);
    EXPECT_EQ(host.requests().back().rfind("/library/penvella20.xml?u=", 0), 0u);
    EXPECT_EQ(std::count_if(again.imageLibraries.begin(), again.imageLibraries.end(),
                            [](auto& l) { return !l->local; }),
              2);
    // The sample must not be indexed a second time.
    EXPECT_EQ(std::distance(DrawingData::xmlDrawData->document_element().children("item").begin(),
                            DrawingData::xmlDrawData->document_element().children("item").end()),
              1);
}

TEST_F(GetEssentialsTest, CountsTotalsAndFileNumbers) {
    // Two fonts to fetch and three lists, one of them out of date: 2 x 2 + 3.
    fonts = font("A", "a.pnfont") + font("B", "b.pnfont");
    lists = list("l1.xml", 1, "L1") + list("l2.xml", 5, "L2") + list("l3.xml", 1, "L3");
    // The cached versions are 1, 4 and 1 against 1, 5 and 1 in the manifest, so only the second
    // list needs loading.
    DrawGlobals::cachePath("l1.xml").writeFile(listBytes(1));
    DrawGlobals::cachePath("l2.xml").writeFile(listBytes(4));
    DrawGlobals::cachePath("l3.xml").writeFile(listBytes(1));
    // Written straight into the cache and opened from there, so the queue can be built without a
    // request.
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile(manifest(""));
    ASSERT_TRUE(app.openData());
    auto countingDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& counting = *countingDialog;
    counting.buildQueue();
    EXPECT_EQ(counting.total(), 7);
    // Current lists are queued as well, although nothing has to be fetched for them.
    ASSERT_EQ(counting.queue().size(), 5u);
    EXPECT_TRUE(counting.queue()[3].needsLoading);  // l2: 4 against 5
    EXPECT_FALSE(counting.queue()[2].needsLoading); // l1 current

    // Two fonts present, a third missing, one current list: N runs past M.
    fonts = font("A", "a.pnfont") + font("B", "b.pnfont") + font("C", "c.pnfont");
    lists = list("l1.xml", 1, "L1");
    // With A and B cached, only C is fetched. The total is then 3: two for C and one for the
    // current list.
    DrawGlobals::cachePath("3a.pnfont").writeFile(fontBytes());
    DrawGlobals::cachePath("3b.pnfont").writeFile(fontBytes());
    host.put("/library/penvella20.xml", manifest(""));
    host.put("/fonts/3c.pnfont", fontBytes());
    std::vector<std::string> texts;
    auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
    // Keeps a text only when it differs from the last one, so repeated notices do not fill the
    // list.
    ge.onChanged = [&] {
        if (texts.empty() || texts.back() != ge.statusText()) texts.push_back(ge.statusText());
    };
    run(ge);
    std::string dl = GetText::message("getessentials_downloading_file");
    // The two present fonts have already moved the number from 1 to 3, though they add nothing to
    // the total.
    EXPECT_NE(std::find(texts.begin(), texts.end(), dl + " 3 of 3.  C font"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), dl + " 4 of 3.  C font - extracting"), texts.end());
    // The number starts at 1 and rises once for each of the four entries: two present fonts, the
    // fetched one and the current list.
    EXPECT_EQ(ge.fileNumber(), 5);
    EXPECT_EQ(onlineTitles(), (std::vector<std::string>{"L1 (online)"}));
}

TEST_F(GetEssentialsTest, StatusLines) {
    std::string dl = GetText::message("getessentials_downloading_file");
    EXPECT_EQ(GetEssentials::statusLine("X", 2, 7), dl + " 2 of 7.  X");
    // With no file number or no total there is nothing to count, so the label stands alone.
    EXPECT_EQ(GetEssentials::statusLine("X", 0, 7), "X");
    EXPECT_EQ(GetEssentials::statusLine("X", 2, 0), "X");
}

// Bodies that are not what their kind must be are failed requests: nothing
// stored, nothing registered or indexed, a log line, and asked again at the
// next start.
TEST_F(GetEssentialsTest, OnlyBodiesThatPassTheirCheckAreStored) {
    samples = sample("Bad", "7", "bad.drawing") + sample("Good", "8", "good.drawing");
    fonts = font("Junk", "junk.pnfont") + font("Empty", "empty.pnfont");
    lists = list("page.xml", 1, "Page");
    host.put("/library/penvella20.xml", manifest(""));
    // Starts with the ZIP signature but breaks off after it, so a look at the first bytes alone
    // would let it through.
    host.put("/samples/bad.drawing", std::string("PK\x03\x04 cut"));
    host.put("/samples/bad.drawing.thumb", std::string("<html>not a picture</html>"));
    host.put("/samples/good.drawing", projectBytes("Good"));
    host.put("/samples/good.drawing.thumb", thumbBytes());
    host.put("/fonts/3junk.pnfont", std::string("junk"));
    // This path is in the host's table, so it is answered with 200; the empty body is the only
    // reason to refuse it.
    host.put("/fonts/3empty.pnfont", std::string());
    host.put("/lists/page.xml", std::string("<html><body>Error"));
    auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
    run(ge);
    for (auto f : {"bad.drawing", "bad.drawing.thumb"}) EXPECT_FALSE(DrawGlobals::docsPath(f).exists()) << f;
    for (auto f : {"3junk.pnfont", "3empty.pnfont", "page.xml"}) EXPECT_FALSE(DrawGlobals::cachePath(f).exists()) << f;
    // A refused entry does not stop the queue: the sample after it is still stored and indexed.
    EXPECT_TRUE(DrawGlobals::docsPath("good.drawing").exists());
    EXPECT_FALSE(DrawingData::findItem(7));
    EXPECT_TRUE(DrawingData::findItem(8));
    EXPECT_TRUE(onlineTitles().empty());
    EXPECT_TRUE(logHas("download: 3empty.pnfont: not stored: empty body"));
    EXPECT_TRUE(logHas("download: page.xml: not stored"));
    EXPECT_EQ(ge.fileNumber(), 1 + 2); // only the good sample's two files counted
}

TEST_F(GetEssentialsTest, ManifestThatIsNotOneLeavesTheCacheAlone) {
    const std::string cached = manifest("<didyouknow><mobile><hint>Tip</hint></mobile></didyouknow>");
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile(cached);
    // Four bodies that must be refused: a web page, XML with another root, nothing at all, and the
    // first half of a good manifest.
    for (std::string body : {std::string("<html><body>Portal</body></html>"), std::string("<?xml version=\"1.0\"?><wrong/>"),
                             std::string(), cached.substr(0, cached.size() / 2)}) {
        host.put("/library/penvella20.xml", body);
        loaded = 0;
        AppData a;
        auto geDialog = std::make_shared<GetEssentials>(loop, a);
    GetEssentials& ge = *geDialog;
        ASSERT_TRUE(ge.loadEssentials());
        ASSERT_TRUE(loop.runUntil([&] { return loaded > 0; }, kBound));
        EXPECT_EQ(DrawGlobals::cachePath(AppData::HANDDRAWNDB).readTextFile(), cached) << body;
        // The hint exists only in the cached manifest, so finding it shows that the run carried on
        // from the cache.
        EXPECT_EQ(a.hints, std::vector<std::string>{"Tip"});
    }
}

// Addresses and names from the manifest: only http and https are asked for,
// and names never reach outside their folder or onto the store's own files.
TEST_F(GetEssentialsTest, HostileAddressesAndNames) {
    // The first sample is named like a store file, the second has letters after its number, and
    // the third has an id beyond the 32-bit range.
    samples = sample("Index", "5", "penvellaProjects.xml") + sample("Junk id", "12ab", "x.drawing") +
              sample("Too big", "99999999999", "y.drawing");
    fonts = font("Local", "passwd", "file:///etc/") + font("Climb", "../x.pnfont");
    lists = list("../../evil.xml", 1, "Evil") + list("penvella20.xml", 1, "Manifest");
    host.put("/library/penvella20.xml", manifest(""));
    // Both bodies are valid for their kind, so the content check cannot be what keeps them from
    // being stored.
    host.put("/fonts/3../x.pnfont", fontBytes());
    host.put("/lists/../../evil.xml", listBytes(1));
    auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
    run(ge);
    for (auto& r : host.requests()) EXPECT_EQ(r.find("passwd"), std::string::npos) << r;
    EXPECT_FALSE(DrawingData::findItem(5));
    // An id of 12ab must not be read as 12.
    EXPECT_FALSE(DrawingData::findItem(12));
    EXPECT_EQ(DrawingData::xmlDrawData->document_element().child("item"), pugi::xml_node());
    // These are places above the storage folders where a name with ../ in it could end up.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "x.pnfont"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "Library" / "x.pnfont"));
    // The log names the file with the font version in front, hence the 3.
    EXPECT_TRUE(logHas("refused the address of 3passwd"));
    // The manifest stays the manifest.
    std::string m = DrawGlobals::cachePath(AppData::HANDDRAWNDB).readTextFile();
    EXPECT_NE(m.find("<penvella>"), std::string::npos);
    // The & and = in the version are escaped, so it cannot add a parameter of its own, and the #
    // in the file name cannot cut the address short.
    EXPECT_EQ(GetEssentials::entryURL({.ver = std::string("1&x=y"), .file = "a b#c.xml", .downloadPath = "https://h/"}),
              "https://h/a%20b%23c.xml?ver=1%26x%3Dy");
}

TEST_F(GetEssentialsTest, SamplesOnlyForAnEmptyIndexAndEachOnceItsFileIsThere) {
    samples = sample("Here", "1", "here.drawing") + sample("Fails", "2", "fails.drawing");
    host.put("/library/penvella20.xml", manifest(""));
    // Both files of this sample are already in place, while the index is still empty.
    DrawGlobals::docsPath("here.drawing").writeFile(projectBytes("Here"));
    DrawGlobals::docsPath("here.drawing.thumb").writeFile(thumbBytes());
    auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
    run(ge);
    // The present sample is indexed without a fetch; the failed one is not.
    EXPECT_TRUE(DrawingData::findItem(1));
    EXPECT_FALSE(DrawingData::findItem(2));
    auto req = host.requests();
    EXPECT_EQ(req.size(), 3u); // manifest, the failing document and thumbnail
    for (auto& r : req) EXPECT_EQ(r.find("here.drawing"), std::string::npos) << r;

    // A project index with an entry: no sample is queued at all.
    loaded = 0;
    AppData a;
    auto secondDialog = std::make_shared<GetEssentials>(loop, a);
    GetEssentials& second = *secondDialog;
    run(second);
    // Three requests before and one for the manifest now. The entry for the first sample keeps the
    // failed one from being queued again.
    EXPECT_EQ(host.requests().size(), 4u);
}

TEST_F(GetEssentialsTest, OfflineAnswers) {
    DrawGlobals::connection = false;
    {
        auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
        // With neither a connection nor a cached manifest there is nothing to work from, so the
        // call returns false and the device is not kept awake.
        EXPECT_FALSE(ge.loadEssentials());
        EXPECT_EQ(ge.statusText(), GetText::message("getessentials_connection_required"));
        EXPECT_FALSE(pv::Application::of(loop).keepAwake());
    }
    // A damaged cached manifest offline: the same text, logged once per run.
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile("<penvella><fonts");
    auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
    std::vector<std::string> urls;
    pv::SystemBrowser::of(loop).setLauncher([&](const std::vector<std::string>& argv) {
        urls.push_back(argv.back());
        return true;
    });
    ge.openHelp(); // the help works while waiting
    EXPECT_FALSE(ge.loadEssentials());
    // The second call takes the same path again, which shows below that the line is logged only
    // once.
    EXPECT_FALSE(ge.loadEssentials());
    EXPECT_EQ(ge.statusText(), GetText::message("getessentials_connection_required"));
    std::string log = SupportLog::getLog();
    std::string line = "cached manifest cannot be read while offline";
    auto first = log.find(line);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(line, first + 1), std::string::npos);
    EXPECT_EQ(urls, std::vector<std::string>{DrawGlobals::URL_HELP});
    EXPECT_TRUE(host.requests().empty());

    // A readable cached manifest offline: the work runs from it.
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile(manifest(""));
    // The same dialog can be started again after a refused start, once the cache holds a readable
    // manifest.
    EXPECT_TRUE(ge.loadEssentials());
    ASSERT_TRUE(loop.runUntil([&] { return loaded > 0; }, kBound));
    // This manifest names no lists, so these libraries are there without any online one.
    EXPECT_EQ(app.imageLibraries.size(), 12u);
}

TEST_F(GetEssentialsTest, HintsEveryTwentySecondsWhileWorking) {
    lists = list("slow.xml", 1, "Slow");
    host.put("/library/penvella20.xml",
             manifest("<didyouknow><mobile><hint>One</hint><hint>Two</hint></mobile></didyouknow>"));
    // The list is held until the hints have shown.
    host.put("/lists/slow.xml", listBytes(1));
    host.held = "/lists/slow.xml";
    auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
    ASSERT_TRUE(ge.loadEssentials());
    // Once the list's title shows, the loader is waiting for the held answer, and the steps below
    // can count hint time.
    ASSERT_TRUE(loop.runUntil([&] { return ge.statusText().find("Slow (online)") != std::string::npos; }, kBound));
    // One step short of twenty seconds the file is still shown; the next single step brings the
    // first hint.
    loop.advance(19999);
    EXPECT_NE(ge.statusText().find("Slow (online)"), std::string::npos);
    loop.advance(1);
    EXPECT_EQ(ge.statusText(), "One");
    loop.advance(20000);
    EXPECT_EQ(ge.statusText(), "Two");
    // After the last hint the first one comes round again.
    loop.advance(20000);
    EXPECT_EQ(ge.statusText(), "One");
    host.server.openGate();
    ASSERT_TRUE(loop.runUntil([&] { return loaded > 0; }, kBound));
    // Three more hint periods go by, enough to show a timer that was still running.
    loop.advance(60000);
    EXPECT_NE(ge.statusText().find("Slow (online) - extracting"), std::string::npos); // no hints after the end
}

TEST_F(GetEssentialsTest, OutOfDateListWhoseFetchFailsIsNotRegistered) {
    lists = list("old.xml", 3, "Old");
    // The cache holds version 2, the manifest asks for 3 and the host has no such file, so the
    // fetch ends in a 404.
    DrawGlobals::cachePath("old.xml").writeFile(listBytes(2));
    host.put("/library/penvella20.xml", manifest(""));
    auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
    run(ge);
    EXPECT_TRUE(onlineTitles().empty());
    // The old copy stays on disk unchanged; it is just not offered as a library.
    EXPECT_EQ(str(*DrawGlobals::cachePath("old.xml").readFile()), str(listBytes(2)));
}

// A manifest cut anywhere is never kept: only the whole document passes.
TEST_F(GetEssentialsTest, ManifestCutAtEveryByteIsRefused) {
    fonts = font("Block", "block.pnfont");
    samples = sample("S", "1", "s.drawing");
    lists = list("l.xml", 1, "L");
    std::string whole = manifest("<didyouknow><mobile><hint>Tip</hint></mobile></didyouknow>");
    std::string why;
    // Tries each length from empty up to the whole text less its last byte, so even a missing
    // final > must be noticed.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        Bytes cut(whole.begin(), whole.begin() + long(n));
        EXPECT_FALSE(GetEssentials::usableManifest(cut, why)) << n;
    }
    // Shows that the refusals above come from the cut and not from the manifest's contents.
    EXPECT_TRUE(GetEssentials::usableManifest(Bytes(whole.begin(), whole.end()), why)) << why;
}

// Huge lists in a manifest only make a long queue, counted as usual.
TEST_F(GetEssentialsTest, HugeCountsMakeALongQueue) {
    for (int i = 0; i < 5000; ++i) fonts += font("F" + std::to_string(i), std::to_string(i) + ".pnfont");
    for (int i = 0; i < 5000; ++i) lists += list("l" + std::to_string(i) + ".xml", i, "L");
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile(manifest(""));
    ASSERT_TRUE(app.openData());
    auto dialog = std::make_shared<GetEssentials>(loop, app);
    // The queue is built but never run, so none of these files is asked for.
    dialog->buildQueue();
    EXPECT_EQ(dialog->queue().size(), 10000u);
    // None of the fonts is cached, so each counts twice, while a list counts once: 10000 + 5000.
    EXPECT_EQ(dialog->total(), 5000 * 2 + 5000);
}
