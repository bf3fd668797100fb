/*
 * Drives FileUpload against a local FakeServer and checks which events it raises, in what order,
 * and what the server received. The fixture sets up routes that echo, redirect, refuse or stall,
 * and writes one file to send. In each test an UploadRecorder turns the events into a list and
 * sets `finished` at the end, which is what runUntil waits for. The test thread runs the loop
 * while handlers answer on the server's threads, so state shared between them has to be atomic or
 * locked.
 */
#include "FakeServer.h"
#include "support/OpenFiles.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/net/DataEvent.h"
#include "platform/net/FileUpload.h"
#include "platform/net/HttpStatusEvent.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

using namespace pv;
using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000;

// Must be built before upload() is called, or early events would be missed. Its handlers capture
// `this`, so it must not be copied or moved afterwards.
struct UploadRecorder {
    std::vector<std::string> events;
    std::string response;
    std::string error;
    // Stays 0 when no status event arrived.
    int status = 0;
    bool redirected = false;
    uint64_t lastSent = 0, lastTotal = 0;
    // Set by both endings, success and error, so a wait on it also returns when an upload fails
    // unexpectedly.
    bool finished = false;
    Connections c;

    explicit UploadRecorder(FileUpload& u) {
        c += u.addEventListener(Event::OPEN, [this](Event&) { events.push_back("open"); });
        c += u.on<ProgressEvent>(ProgressEvent::PROGRESS, [this](ProgressEvent& e) {
            // How many progress events arrive depends on timing, so a run of them is listed once.
            // That keeps the joined list comparable, while the byte counts still follow the latest
            // event.
            if (events.empty() || events.back() != "progress") events.push_back("progress");
            lastSent = e.bytesLoaded;
            lastTotal = e.bytesTotal;
        });
        c += u.on<HttpStatusEvent>(HttpStatusEvent::HTTP_STATUS, [this](HttpStatusEvent& e) {
            events.push_back("status " + std::to_string(e.status));
            status = e.status;
            redirected = e.redirected;
        });
        c += u.on<DataEvent>(Event::COMPLETE, [this](DataEvent& e) {
            events.push_back("complete");
            response = e.data;
            finished = true;
        });
        c += u.on<IOErrorEvent>(IOErrorEvent::IO_ERROR, [this](IOErrorEvent& e) {
            events.push_back("ioError");
            error = e.text;
            finished = true;
        });
    }
    std::string joined() const {
        std::string s;
        for (auto& e : events) s += (s.empty() ? "" : ", ") + e;
        return s;
    }
};

class FileUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = server.server();
        // Echoes what the parser found, so the client's reply shows whether the multipart body was
        // readable. Without a file part it returns the Content-Type, which reveals a missing
        // boundary. A missing title comes back empty.
        auto receive = [](const httplib::Request& q, httplib::Response& r) {
            if (!q.has_file("file")) {
                r.status = 400;
                r.set_content("no file part; type=" + q.get_header_value("Content-Type"), "text/plain");
                return;
            }
            auto f = q.get_file_value("file");
            auto extra = q.get_file_value("title");
            r.set_content("name=" + f.filename + ";size=" + std::to_string(f.content.size()) +
                              ";first=" + f.content.substr(0, 5) + ";title=" + extra.content,
                          "text/plain");
        };
        s.Post("/upload", receive);
        // /landing is registered for GET only, so following this 302 means switching from POST to
        // GET. The target is relative, which leaves the client to resolve it.
        s.Post("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/landing", 302); });
        s.Get("/landing", [this](const httplib::Request&, httplib::Response& r) {
            ++landings;
            r.set_content("landing page", "text/html");
        });
        s.Post("/refuse", [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
        // The body has been received by the time the handler waits, so an upload can be fully sent
        // and still have no answer.
        s.Post("/hold", [this](const httplib::Request&, httplib::Response& r) {
            server.waitGate();
            r.set_content("late", "text/plain");
        });
        server.start();
        file = (home.path() / "project.zip").string();
        // Four bytes go in front of 200000, giving the 200004 the tests expect. The temporary
        // stream closes at the end of the statement, so the file is complete on disk before any
        // upload.
        std::ofstream(file, std::ios::binary) << std::string(200000, 'z').insert(0, "PK\x03\x04");
    }

    // The loop is built from the clock, so the clock has to be declared first.
    ManualClock clock;
    EventLoop loop{clock};
    FakeServer server;
    testing_support::TempHome home;
    std::string file;
    // Incremented on a server thread and read by the test.
    std::atomic<int> landings{0};
};

} // namespace

TEST_F(FileUploadTest, SendsTheFileAndFieldsAsMultipart) {
    FileUpload up(loop);
    UploadRecorder rec(up);
    HttpRequest req(server.url("/upload"));
    // Callers name the type without a boundary; the upload must still be readable.
    req.addHeader("Content-Type", "multipart/form-data");
    // The name passed here differs from project.zip on disk, so the echoed name proves that the
    // given one was sent.
    up.upload(req, file, "file", "1-99-7-abc.zip", {{"title", "It's mine"}});
    ASSERT_TRUE(loop.runUntil([&] { return rec.finished; }, kBound)) << rec.joined();
    EXPECT_EQ(rec.joined(), "open, progress, status 200, complete");
    // The first five bytes are the four-byte prefix and one 'z'; as 'z' is no hex digit, the \x04
    // escape ends before it.
    EXPECT_EQ(rec.response, "name=1-99-7-abc.zip;size=200004;first=PK\x03\x04z;title=It's mine");
    EXPECT_EQ(up.responseText(), rec.response);
    // The total covers the whole multipart body, with its boundaries, part headers and the title
    // field, so it exceeds the file's own size.
    EXPECT_GT(rec.lastTotal, 200004u);
    EXPECT_EQ(rec.lastSent, rec.lastTotal);
    EXPECT_FALSE(rec.redirected);
}

TEST_F(FileUploadTest, TheFileBeingSentClosesOnExec) {
    // Uploads run for minutes; a browser started meanwhile must not get the file.
    FileUpload up(loop);
    UploadRecorder rec(up);
    up.upload(HttpRequest(server.url("/upload")), file, "file");
    // Also stops when the upload ends, so a transfer too quick to be seen open does not wait for
    // the whole bound.
    ASSERT_TRUE(loop.runUntil([&] { return !testing_support::openFilesOn(file).empty() || rec.finished; }, kBound));
    for (auto& open : testing_support::openFilesOn(file)) EXPECT_TRUE(open.closeOnExec) << open.fd;
    ASSERT_TRUE(loop.runUntil([&] { return rec.finished; }, kBound)) << rec.joined();
    EXPECT_EQ(rec.events.back(), "complete");
    EXPECT_TRUE(testing_support::openFilesOn(file).empty());
}

TEST_F(FileUploadTest, RedirectIsReportedAsSuch) {
    FileUpload up(loop);
    UploadRecorder rec(up);
    up.upload(HttpRequest(server.url("/moved")), file, "file");
    ASSERT_TRUE(loop.runUntil([&] { return rec.finished; }, kBound));
    // The final answer is the page redirected to, and the caller can see that.
    EXPECT_EQ(rec.status, 200);
    EXPECT_TRUE(rec.redirected);
    EXPECT_TRUE(up.redirected());
    EXPECT_EQ(rec.response, "landing page");
    // Empty, because the redirect was followed and none is left for the caller to act on.
    EXPECT_EQ(up.redirectTarget(), "");

    FileUpload noFollow(loop);
    UploadRecorder rec2(noFollow);
    HttpRequest req(server.url("/moved"));
    req.followRedirects = false;
    noFollow.upload(req, file, "file");
    ASSERT_TRUE(loop.runUntil([&] { return rec2.finished; }, kBound));
    EXPECT_EQ(rec2.status, 302);
    EXPECT_FALSE(rec2.redirected);
    // Where it pointed, resolved, and never fetched.
    EXPECT_EQ(noFollow.redirectTarget(), server.url("/landing"));
    EXPECT_EQ(landings, 1); // the followed one only
}

TEST_F(FileUploadTest, FailuresEndInIoError) {
    struct Case {
        const char* name;
        std::string path;
        std::string url;
        std::string events;
    };
    // A refusal comes after the body was sent, so open, progress and the status precede the error.
    // The other two fail before any connection opens and show the error alone.
    const Case cases[] = {
        {"refused by the server", file, server.url("/refuse"), "open, progress, status 500, ioError"},
        {"missing file", (home.path() / "none.zip").string(), server.url("/upload"), "ioError"},
        {"local file as target", file, "file://" + file, "ioError"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileUpload up(loop);
        UploadRecorder rec(up);
        up.upload(HttpRequest(c.url), c.path, "file");
        ASSERT_TRUE(loop.runUntil([&] { return rec.finished; }, kBound));
        EXPECT_EQ(rec.joined(), c.events);
        EXPECT_FALSE(rec.error.empty());
    }
}

TEST_F(FileUploadTest, CancelStopsTheUploadSilently) {
    FileUpload up(loop);
    UploadRecorder rec(up);
    bool sentAll = false;
    auto c = up.on<ProgressEvent>(ProgressEvent::PROGRESS, [&](ProgressEvent& e) {
        // The check for a non-zero total keeps an early event with 0 of 0 bytes from counting as
        // finished.
        if (e.bytesTotal && e.bytesLoaded == e.bytesTotal) sentAll = true;
    });
    up.upload(HttpRequest(server.url("/hold")), file, "file");
    // Cancelling once everything is sent puts the upload at a known point: only the reply is
    // outstanding, and the gate holds it back.
    ASSERT_TRUE(loop.runUntil([&] { return sentAll; }, kBound));
    up.cancel();
    up.cancel(); // twice is harmless
    EXPECT_FALSE(up.uploading());
    // The held reply is released after the cancel, so a transfer still listening would now get its
    // status and complete events.
    server.openGate();
    // Another transfer on the same loop runs to its end; the cancelled one stays quiet.
    FileUpload other(loop);
    UploadRecorder otherRec(other);
    other.upload(HttpRequest(server.url("/upload")), file, "file");
    ASSERT_TRUE(loop.runUntil([&] { return otherRec.finished; }, kBound));
    EXPECT_EQ(rec.joined(), "open, progress");
}
