/*
 * Uploads archives, thumbnails and plain files to a local server that records multipart posts,
 * answers with scripted statuses and also carries the gateway. A cloud save runs as a chain:
 * archive, then thumbnail if there is one, then the gateway call that creates the share; a failure
 * at one link stops the rest. The fixture turns events into a list of names, which tests compare
 * before they look at what the server received and what stayed in the cache folder.
 */
#include "app/DrawGlobals.h"
#include "app/dataStore/PlotletManagerEvent.h"
#include "app/database/FakeGateway.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerDataBase.h"
#include "app/uploader/UploadVantrel.h"
#include "app/utilities/SupportLog.h"
#include "support/TempHome.h"

#include "platform/codec/Digest.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/io/Files.h"
#include "platform/io/StorageFolder.h"
#include "platform/net/ProgressEvent.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using testing_support::FakeGateway;
using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000;

// The share service: an upload script taking multipart posts, a few
// answers for the status rules, and the gateway.
class ShareService {
public:
    struct Post {
        std::string field, fileName, content;
    };
    ShareService() {
        auto& s = server.server();
        s.Post("/vantrelupload2.php", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            for (auto& [name, f] : q.files) posts.push_back({name, f.filename, f.content});
            // Statuses are used up one per post, and 200 follows once the list is empty: with
            // {200, 403} the archive is taken and the thumbnail refused.
            r.status = nextStatus.empty() ? 200 : nextStatus.front();
            if (!nextStatus.empty()) nextStatus.erase(nextStatus.begin());
            r.set_content("ok", "text/plain");
        });
        // Registers one answer for POST and GET alike, since a client may switch to GET when it
        // follows a redirect.
        auto status = [&s](const std::string& path, int code, const std::string& location) {
            // Copies code and location, because the handler runs after this call's arguments are
            // gone.
            auto h = [code, location](const httplib::Request&, httplib::Response& r) {
                r.status = code;
                if (!location.empty()) r.set_header("Location", location);
                r.set_content("answer", "text/plain");
            };
            s.Post(path, h);
            s.Get(path, h);
        };
        status("/ok200", 200, "");
        status("/ok201", 201, "");
        status("/redirect", 302, "/landing");
        status("/landing", 200, "");
        status("/redirectToError", 302, "/error500");
        status("/error500", 500, "");
        // An empty location sends no Location header, which makes a 302 that leads nowhere.
        status("/redirectNowhere", 302, "");
        status("/see303", 303, "");
        status("/missing404", 404, "");
        server.start();
    }
    std::vector<Post> received() {
        std::lock_guard lock(mutex);
        return posts;
    }

    FakeServer server;
    FakeGateway gateway{server};
    std::mutex mutex;
    std::vector<Post> posts;
    std::vector<int> nextStatus;
};

class UploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        SupportLog::resetRun();
        LoginManager::reset();
        LoginManager::UID = 7;
        ServerDataBase::SERVICE_HOST = service.server.url("");
        ServerDataBase::resetConnection();
        UploadVantrel::VANTREL_URL = "";
    }
    void TearDown() override {
        LoginManager::reset();
        ServerDataBase::resetConnection();
        SupportLog::resetRun();
    }

    void record(UploadBase& up) {
        for (const char* type : {UploadBase::UPLOAD_START, UploadBase::UPLOAD_COMPLETE, UploadBase::UPLOAD_FAIL,
                                 UploadVantrel::CREATING_SHARE, UploadVantrel::SHARE_CREATED,
                                 PlotletManagerEvent::PLOTLET_ERROR_SAVE})
            listeners += up.addEventListener(type, [this](pv::Event& e) { events.push_back(e.type()); });
        listeners += up.on<pv::ProgressEvent>(pv::ProgressEvent::PROGRESS, [this](pv::ProgressEvent& e) {
            // A run of progress events counts as one entry, because their number depends on how
            // the bytes are split; lastProgress keeps the latest figures.
            if (events.empty() || events.back() != "progress") events.push_back("progress");
            lastProgress = {e.bytesLoaded, e.bytesTotal};
        });
    }
    // upload_complete is no end here, since it comes after the archive and again after the
    // thumbnail. A failed upload sends two events, upload_fail and plotlet_error_save, and the
    // wait may stop at whichever comes first; tests that need the second one call processPending
    // afterwards.
    bool ended() const {
        for (auto& e : events)
            if (e == UploadVantrel::SHARE_CREATED || e == UploadBase::UPLOAD_FAIL ||
                e == PlotletManagerEvent::PLOTLET_ERROR_SAVE)
                return true;
        return false;
    }
    // Leaves out supportLog.txt, which can lie in the same folder and is no upload file.
    std::vector<std::string> cacheFiles() {
        std::vector<std::string> out;
        for (auto& p : pv::Files::list(pv::StorageFolder::caches())) {
            std::string name = p.filename().string();
            if (name != "supportLog.txt") out.push_back(name);
        }
        return out;
    }

    testing_support::TempHome home;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    ShareService service;
    std::vector<std::string> events;
    std::pair<uint64_t, uint64_t> lastProgress;
    pv::Connections listeners;
};

TEST_F(UploadTest, CloudSaveSendsArchiveThenThumbnailThenRegistersTheShare) {
    UploadVantrel up;
    record(up);
    // 1572864 bytes are 1.5 times 1048576, the figure expected in args[7]. 1.5 has an exact binary
    // form, so comparing doubles with EXPECT_EQ works.
    Bytes archive(1572864, 'z');
    Bytes thumb = {'t', 'h', 'u', 'm', 'b'};
    up.upload(archive, "Tom's trip", 1234, 99, thumb);
    ASSERT_TRUE(loop.runUntil([&] { return ended(); }, kBound));

    std::vector<std::string> expected = {"upload_start", "progress", "upload_complete", "upload_start", "progress",
                                         "upload_complete", "creating_share", "share_created"};
    EXPECT_EQ(events, expected);

    // The two numbers stand in the reverse order of upload's arguments: 1234, 99 gives 7-99-1234,
    // with the user id first. The title enters as a digest, so its blank and apostrophe stay out
    // of the file name.
    std::string name = "7-99-1234-" + pv::Digest::md5("Tom's trip");
    auto posts = service.received();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].field, "file");
    EXPECT_EQ(posts[0].fileName, name + ".zip");
    EXPECT_EQ(posts[0].content.size(), archive.size());
    EXPECT_EQ(posts[1].fileName, name + ".thumb");
    EXPECT_EQ(posts[1].content, "thumb");

    auto calls = service.gateway.received();
    ASSERT_EQ(calls.size(), 1u);
    const auto& call = calls[0].call;
    EXPECT_EQ(call.target, "morvane.createPNShare");
    auto args = call.body.asArray().dense;
    ASSERT_EQ(args.size(), 9u);
    EXPECT_EQ(args[0], pv::AmfValue(7));
    // The apostrophe is doubled for the share record, but not in the text the digest is taken
    // from.
    EXPECT_EQ(args[1], pv::AmfValue("Tom''s trip"));
    EXPECT_EQ(args[2], pv::AmfValue(0));
    EXPECT_EQ(args[3], pv::AmfValue(0));
    EXPECT_EQ(args[4], pv::AmfValue(0));
    EXPECT_EQ(args[5], pv::AmfValue(name + ".zip"));
    EXPECT_EQ(args[6], pv::AmfValue(DrawGlobals::getEnv()));
    EXPECT_EQ(args[7].toNumber(), 1.5);
    EXPECT_EQ(args[8], pv::AmfValue(99));
    // Both files are gone once the save has succeeded; the refusal tests below show what stays
    // otherwise.
    EXPECT_TRUE(cacheFiles().empty());
}

TEST_F(UploadTest, WithoutThumbnailTheShareFollowsTheArchive) {
    UploadVantrel up;
    record(up);
    up.upload(Bytes{'P', 'K'}, "Plain", 5, 99);
    ASSERT_TRUE(loop.runUntil([&] { return ended(); }, kBound));
    EXPECT_EQ(events, (std::vector<std::string>{"upload_start", "progress", "upload_complete", "creating_share",
                                                "share_created"}));
    EXPECT_EQ(service.received().size(), 1u);
}

TEST_F(UploadTest, RefusedArchiveStopsTheSaveAndKeepsTheFile) {
    // The one scripted status goes to the archive, so the thumbnail is never sent and no share is
    // asked for.
    service.nextStatus = {500};
    UploadVantrel up;
    record(up);
    up.upload(Bytes{'P', 'K'}, "Refused", 5, 99, Bytes{'t'});
    ASSERT_TRUE(loop.runUntil([&] { return ended(); }, kBound));
    loop.processPending();
    EXPECT_EQ(events, (std::vector<std::string>{"upload_start", "progress", "upload_fail", "plotlet_error_save"}));
    EXPECT_TRUE(service.gateway.received().empty());
    auto files = cacheFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), UploadVantrel::makeUploadName(7, 99, 5, "Refused") + ".zip"),
              files.end());
}

TEST_F(UploadTest, RefusedThumbnailFailsAfterTheArchiveWasSent) {
    service.nextStatus = {200, 403};
    UploadVantrel up;
    record(up);
    up.upload(Bytes{'P', 'K'}, "Thumb", 5, 99, Bytes{'t'});
    ASSERT_TRUE(loop.runUntil([&] { return ended(); }, kBound));
    loop.processPending();
    EXPECT_EQ(events.back(), "plotlet_error_save");
    EXPECT_TRUE(service.gateway.received().empty());
    auto files = cacheFiles();
    // The accepted archive's file is already gone; the refused thumbnail's file is the only one
    // left.
    EXPECT_EQ(files, (std::vector<std::string>{UploadVantrel::makeUploadName(7, 99, 5, "Thumb") + ".thumb"}));
}

TEST_F(UploadTest, TransportErrorOfTheArchiveIsASaveError) {
    UploadVantrel::VANTREL_URL = "http://127.0.0.1:1/vantrelupload2.php";
    UploadVantrel up;
    record(up);
    up.upload(Bytes{'P', 'K'}, "Down", 5, 99);
    ASSERT_TRUE(loop.runUntil([&] { return ended(); }, kBound));
    loop.processPending();
    // With no connection there is no progress, and the two failure events come in the opposite
    // order to a refused upload: here plotlet_error_save is first.
    EXPECT_EQ(events, (std::vector<std::string>{"upload_start", "plotlet_error_save", "upload_fail"}));
    EXPECT_FALSE(up.file.has_value());
}

TEST_F(UploadTest, ShareRecordThatFailsIsASaveError) {
    // No gateway under this host: the files arrive, the share call is refused.
    ServerDataBase::SERVICE_HOST = service.server.url("/error500");
    ServerDataBase::resetConnection();
    UploadVantrel::VANTREL_URL = service.server.url("/vantrelupload2.php");
    UploadVantrel up;
    record(up);
    up.upload(Bytes{'P', 'K'}, "NoShare", 5, 99);
    ASSERT_TRUE(loop.runUntil([&] { return ended(); }, kBound));
    EXPECT_EQ(events.back(), "plotlet_error_save");
    EXPECT_EQ(std::count(events.begin(), events.end(), "share_created"), 0);
}

TEST_F(UploadTest, OnlyASuccessfulFinalAnswerCompletesAnUpload) {
    struct Case {
        const char* path;
        bool complete;
    };
    // Redirects are followed and the last answer counts: /redirect ends at /landing with 200,
    // /redirectToError at 500. A 302 or 303 without a target is itself the last answer and fails.
    const Case cases[] = {
        {"/ok200", true},          {"/ok201", true},          {"/redirect", true},
        {"/redirectToError", false}, {"/redirectNowhere", false}, {"/see303", false},
        {"/missing404", false},    {"/error500", false},
    };
    // Written once and sent by all eight cases, so an upload through UploadBase must leave its
    // file in place, unlike a successful cloud save.
    FilePro f = DrawGlobals::cachePath("payload.bin");
    f.writeFile(Bytes{'x', 'y'});
    for (const auto& c : cases) {
        events.clear();
        listeners.clear();
        UploadBase up;
        record(up);
        // A plain upload creates no share, so ended() would not see a success; this wait names
        // both ends itself.
        up.startUpload(f, service.server.url(c.path));
        ASSERT_TRUE(loop.runUntil([&] { return std::count(events.begin(), events.end(), "upload_complete") ||
                                                std::count(events.begin(), events.end(), "upload_fail"); },
                                  kBound))
            << c.path;
        loop.processPending();
        bool complete = std::count(events.begin(), events.end(), "upload_complete") == 1;
        bool failed = std::count(events.begin(), events.end(), "upload_fail") == 1;
        EXPECT_EQ(complete, c.complete) << c.path;
        EXPECT_EQ(failed, !c.complete) << c.path;
        if (!c.complete) {
            EXPECT_EQ(events.back(), "plotlet_error_save") << c.path;
        }
    }
}

TEST_F(UploadTest, CancelWhenIdleOrTwiceDoesNothing) {
    UploadBase up;
    record(up);
    up.cancelUpload();
    up.cancelUpload();
    FilePro f = DrawGlobals::cachePath("payload.bin");
    f.writeFile(Bytes{'x'});
    up.startUpload(f, service.server.url("/ok200"));
    up.cancelUpload();
    up.cancelUpload();
    // The condition never holds, so the loop runs for the whole 200 and late events of the
    // cancelled upload would show.
    loop.runUntil([] { return false; }, 200);
    // upload_start was sent before the cancel; neither completion nor failure may follow it, and
    // the file is let go.
    EXPECT_EQ(events, (std::vector<std::string>{"upload_start"}));
    EXPECT_FALSE(up.file.has_value());
}

} // namespace
