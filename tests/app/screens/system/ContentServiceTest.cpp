// The start-up download against our own content service (the program that
// scripted runs use), so the service's content and the download agree.
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/images/ImageLibrary.h"
#include "app/screens/system/GetEssentials.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"
#include "platform/net/FakeServer.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>

// Runs the start-up download against a local service in a child process and checks which files,
// drawing items and image libraries result. ServiceProcess starts the program, learns its port
// from a file and reads back its request log. Each test points the static download addresses at
// that port, and the fixture puts them back afterwards. The tests download several times with a
// new AppData but the same home directory, so a later start meets the files an earlier one left.
extern char** environ;

namespace {

// Upper limit for one download; passing it fails the wait instead of hanging the test.
constexpr double kBound = 15000;

class ServiceProcess {
public:
    // Starts the service and waits up to ten seconds for its port. A failure is not thrown, so
    // callers must check ok() before they use base().
    explicit ServiceProcess(const std::filesystem::path& dir, std::vector<std::string> extra = {}) {
        portFile_ = dir / "port";
        log_ = dir / "requests.log";
        std::vector<std::string> args = {PENVELLA_FAKE_SERVICES, "--port-file", portFile_.string(), "--log",
                                         log_.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        // The pointers lead into the strings of args, so args must stay unchanged until the
        // process has been spawned. The closing null marks the end of the list.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // Only the child's standard output and error are redirected, which keeps its text out of
        // the test's own output.
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn returns an error number, with 0 for success. On failure pid_ becomes 0,
        // which skips both the wait below and the kill in the destructor.
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&fa);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (pid_ && port_ == 0 && std::chrono::steady_clock::now() < until) {
            std::ifstream in(portFile_);
            // The file may be absent or still empty. The read then fails, port_ stays 0 and the
            // loop tries again after 10 ms.
            if (!(in >> port_)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Waiting after the signal reaps the child and makes sure it has ended before the fixture
    // removes the home that holds its log.
    ~ServiceProcess() {
        if (pid_) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    bool ok() const { return port_ > 0; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Reads the log afresh on each call. Control calls are left out, so misbehave() does not
    // change the counts. The text up to the first space is cut: "GET /a" becomes "/a", while a
    // line without a space is kept whole, because npos + 1 wraps to 0.
    std::vector<std::string> requests() const {
        std::vector<std::string> out;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);)
            if (line.find("/_control/") == std::string::npos) out.push_back(line.substr(line.find(' ') + 1));
        return out;
    }
    // Changes the answer for one path while the service runs. Both values go into the query as
    // they are, so neither may contain "&".
    void misbehave(const std::string& path, const std::string& mode) {
        httplib::Client c("127.0.0.1", port_);
        c.Get("/_control/misbehave?path=" + path + "&mode=" + mode);
    }

private:
    pid_t pid_ = 0;
    int port_ = 0;
    std::filesystem::path portFile_, log_;
};

class ContentServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        VantrelBus::init();
        DrawGlobals::setStoragePaths();
        DrawGlobals::connection = true;
        // This document is static and would carry over from an earlier test, so it is dropped
        // before a new one is opened.
        DrawingData::xmlDrawData.reset();
        DrawingData::openOrCreateData();
        // TearDown restores these by index, so the order here must match the order there.
        saved = {DrawGlobals::URL_CHECK_CONNECTION, AppData::HANDDRAWN_ONLINE, DrawGlobals::URL_ONLINE_IMAGES};
        VantrelBus::listen(GetEssentials::MSG_ESSENTIALS_LOADED, VantrelBus::fn([this](const BusData&) { ++loaded; }));
    }
    // Runs even after a failed ASSERT in the test body, so changed addresses do not leak into the
    // next test.
    void TearDown() override {
        DrawGlobals::URL_CHECK_CONNECTION = saved[0];
        AppData::HANDDRAWN_ONLINE = saved[1];
        DrawGlobals::URL_ONLINE_IMAGES = saved[2];
        DrawGlobals::connection = false;
        DrawingData::xmlDrawData.reset();
        SupportLog::resetRun();
    }
    // The counter is reset first; otherwise the message of an earlier download would end the wait
    // at once. A failed ASSERT leaves only this helper, and the calling test carries on.
    void download(AppData& app) {
        loaded = 0;
        auto geDialog = std::make_shared<GetEssentials>(loop, app);
    GetEssentials& ge = *geDialog;
        ASSERT_TRUE(ge.loadEssentials());
        ASSERT_TRUE(loop.runUntil([&] { return loaded > 0; }, kBound));
    }
    static int onlineCount(const AppData& a) {
        return int(std::count_if(a.imageLibraries.begin(), a.imageLibraries.end(), [](auto& l) { return !l->local; }));
    }

    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    // Members are built in the order they are declared, so clock must stay above the loop that
    // uses it.
    pv::EventLoop loop{clock};
    int loaded = 0;
    std::vector<std::string> saved;
};

} // namespace

TEST_F(ContentServiceTest, FirstAndSecondStart) {
    ServiceProcess service(home.path());
    ASSERT_TRUE(service.ok());
    // The endpoints a scripted run sets with --services (restored in TearDown).
    AppData::HANDDRAWN_ONLINE = service.base() + "/library/penvella20.xml";
    DrawGlobals::URL_ONLINE_IMAGES = service.base() + "/library/images/online/";

    AppData app;
    download(app);
    auto items = DrawingData::xmlDrawData->document_element().children("item");
    ASSERT_EQ(std::distance(items.begin(), items.end()), 3);
    for (uint32_t id : {1001u, 1002u, 1003u}) {
        auto item = DrawingData::findItem(id);
        ASSERT_TRUE(item) << id;
        std::string file = item.child("enclosure").attribute("url").value();
        EXPECT_NO_THROW(DrawingData::readDrawingFileToXML(DrawGlobals::docsPath(file)));
        // A thumbnail lies beside its drawing, under the same name with ".thumb" added.
        auto thumb = pv::ImageDecoder::decode(*DrawGlobals::docsPath(file + ".thumb").readFile());
        ASSERT_TRUE(thumb) << file;
        EXPECT_EQ(thumb.bitmap->width(), DrawGlobals::DRAW_THUMBNAIL_WIDTH);
    }
    EXPECT_TRUE(DrawGlobals::cachePath("1block.pnfont").exists());
    EXPECT_TRUE(DrawGlobals::cachePath("1outline.pnfont").exists());
    EXPECT_EQ(onlineCount(app), 2);
    EXPECT_TRUE(app.getFonts());
    auto tandc = app.data->document_element().child("tandc");
    EXPECT_EQ(std::string(tandc.attribute("download").value()), service.base() + "/library/terms/");

    auto req = service.requests();
    // One manifest, three drawings with their three thumbnails, two fonts and two library lists
    // make 11 requests. As an ASSERT, it also guards the indexing below.
    ASSERT_EQ(req.size(), 1u + 6 + 2 + 2);
    for (auto& r : req) EXPECT_NE(r.find("concurrency=1"), std::string::npos) << r;
    // Order is checked too: the welcome drawing comes straight after the first request, and a
    // library list comes last.
    EXPECT_NE(req[1].find("/library/samples/sample_welcome.drawing?ver=null"), std::string::npos) << req[1];
    EXPECT_NE(req.back().find("/library/lists/nature_online.xml?ver=1"), std::string::npos) << req.back();

    // A second start in the same home adds a single request, 11 to 12, so the stored files are not
    // fetched again, yet both online libraries are there.
    AppData again;
    download(again);
    EXPECT_EQ(service.requests().size(), req.size() + 1);
    EXPECT_EQ(onlineCount(again), 2);
}

TEST_F(ContentServiceTest, MisbehavingFilesAreNotStored) {
    // Each option pairs a path with a way to fail: a font cut short, a page in place of a
    // thumbnail, a damaged list and an error status for a drawing.
    ServiceProcess service(home.path(), {"--misbehave", "/library/fonts/1outline.pnfont=cut", "--misbehave",
                                         "/library/samples/sample_rocket.drawing.thumb=html", "--misbehave",
                                         "/library/lists/nature_online.xml=damaged", "--misbehave",
                                         "/library/samples/sample_growth.drawing=500"});
    ASSERT_TRUE(service.ok());
    AppData::HANDDRAWN_ONLINE = service.base() + "/library/penvella20.xml";
    AppData app;
    download(app);
    EXPECT_FALSE(DrawGlobals::cachePath("1outline.pnfont").exists());
    EXPECT_TRUE(DrawGlobals::cachePath("1block.pnfont").exists());
    // A bad thumbnail does not cost its drawing, which is still stored.
    EXPECT_FALSE(DrawGlobals::docsPath("sample_rocket.drawing.thumb").exists());
    EXPECT_TRUE(DrawGlobals::docsPath("sample_rocket.drawing").exists());
    // A drawing that could not be fetched gets no item in the list, while its neighbour does.
    EXPECT_FALSE(DrawingData::findItem(1003));
    EXPECT_TRUE(DrawingData::findItem(1002));
    // Of the two online libraries, the one with the damaged list is left out.
    EXPECT_EQ(onlineCount(app), 1);

    // A damaged manifest leaves the good cached one in place.
    std::string cached = DrawGlobals::cachePath(AppData::HANDDRAWNDB).readTextFile();
    service.misbehave("/library/penvella20.xml", "damaged");
    AppData again;
    download(again);
    EXPECT_EQ(DrawGlobals::cachePath(AppData::HANDDRAWNDB).readTextFile(), cached);
    // The failed files are asked for again; the font now arrives whole.
    service.misbehave("/library/fonts/1outline.pnfont", "ok");
    AppData third;
    download(third);
    EXPECT_TRUE(DrawGlobals::cachePath("1outline.pnfont").exists());
}
