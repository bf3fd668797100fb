/*
 * Checks a file handle on real files in a temporary home and its uploads against a local HTTP
 * server. The upload tests run the event loop until an event or a state shows the end, because
 * results arrive only while the loop runs. Listeners are shared between copies of a handle, and a
 * handler may start another upload or destroy the handle.
 */
#include "app/dataStore/FilePro.h"
#include "platform/core/EventLoop.h"
#include "platform/net/FakeServer.h"
#include "platform/net/HttpStatusEvent.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(FilePro, ReadWriteAppendDelete) {
    testing_support::TempHome home;
    FilePro f("Documents/a.bin");
    EXPECT_FALSE(f.exists());
    EXPECT_EQ(f.size(), 0u);
    EXPECT_EQ(f.readTextFile(), "");
    EXPECT_FALSE(f.readFile());
    f.deleteFile(); // missing: nothing
    // Writing no bytes still creates the file, so an empty file and a missing one differ in
    // exists() though both have size 0.
    f.writeFile({});
    EXPECT_TRUE(f.exists());
    EXPECT_EQ(f.size(), 0u);
    f.writeFile({1, 2});
    f.writeFile({3}, true);
    EXPECT_EQ(*f.readFile(), (Bytes{1, 2, 3}));
    f.writeFile({9});
    EXPECT_EQ(*f.readFile(), (Bytes{9}));
    // Neither of the inner folders exists yet, so the first append has to create them. Each append
    // ends its text with a newline.
    FilePro t("Library/Caches/deep/er/log.txt");
    t.appendTextFile("one");
    t.appendTextFile("two");
    EXPECT_EQ(t.readTextFile(), "one\ntwo\n");
    EXPECT_EQ(FilePro("Documents/x.y").filename(), "x.y");
    EXPECT_EQ(FilePro("x.y").filename(), "x.y");
    EXPECT_EQ(FilePro("Documents/a.bin").extension(), "bin");
    auto abs = home.path() / "elsewhere.txt";
    FilePro a(abs.string());
    a.writeTextFile("z");
    EXPECT_EQ(a.file(), abs);
    EXPECT_TRUE(std::filesystem::exists(abs));
    f.deleteFile();
    EXPECT_FALSE(f.exists());
    // Replacing leaves no temporary file beside the target.
    f.writeFile({1});
    f.writeFile({2});
    int entries = 0;
    // The folder should hold a.bin alone; a temporary file left by either write would make the
    // count 2.
    for (auto& e : std::filesystem::directory_iterator(home.path() / "Documents")) (void)e, ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(FilePro, UploadListenersSeeTheUploadsEvents) {
    testing_support::TempHome home;
    pv::EventLoop loop;
    testing_support::FakeServer server;
    std::string received;
    server.server().Post("/up", [&](const httplib::Request& req, httplib::Response& res) {
        if (req.has_file("file")) received = req.get_file_value("file").content;
        res.set_content("ok", "text/plain");
    });
    server.start();
    FilePro f("Library/Caches/share.zip");
    f.writeFile({'P', 'K', 1, 2});
    FilePro other = f; // copies share the listeners
    std::vector<std::string> seen;
    int status = 0;
    pv::Connections c;
    for (const char* type : {"progress", "httpStatus", "complete", "ioError"})
        c += other.addEventListener(type, [&, type](pv::Event& e) {
            seen.push_back(type);
            if (auto* s = dynamic_cast<pv::HttpStatusEvent*>(&e)) status = s->status;
        });
    f.upload(server.url("/up"), "file");
    // Waits for either ending, so a failed upload shows at once in the checks below and not after
    // the 10 seconds run out.
    loop.runUntil([&] { return !seen.empty() && (seen.back() == "complete" || seen.back() == "ioError"); }, 10000);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "complete");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, std::string("PK\x01\x02"));
    c.clear();
    seen.clear();
    f.upload(server.url("/up"), "file");
    // With the listeners gone no event can tell the end, so the wait asks the handle itself.
    loop.runUntil([&] { return !f.uploading(); }, 10000);
    EXPECT_TRUE(seen.empty()); // listeners removed: nothing delivered
}

// The first completion starts a second upload from inside its own dispatch, and the second
// completion destroys the handle. That makes two hits on the server and two completions, with
// nothing touched after it is freed.
TEST(FilePro, UploadAgainFromItsOwnCompletion) {
    testing_support::TempHome home;
    pv::EventLoop loop;
    testing_support::FakeServer server;
    int hits = 0;
    server.server().Post("/up", [&](const httplib::Request&, httplib::Response& res) {
        ++hits;
        res.set_content("ok", "text/plain");
    });
    server.start();
    auto f = std::make_unique<FilePro>("Library/Caches/again.zip");
    f->writeFile({1});
    int completes = 0;
    auto c = f->addEventListener("complete", [&](pv::Event&) {
        if (++completes == 1)
            f->upload(server.url("/up"), "file"); // replaces the upload that is dispatching
        else
            f.reset(); // the last handle goes while its upload dispatches
    });
    f->upload(server.url("/up"), "file");
    EXPECT_TRUE(loop.runUntil([&] { return completes == 2; }, 10000));
    // Lets work still queued by the finished uploads run now that the handle is gone, before the
    // hits are counted.
    loop.processPending();
    EXPECT_EQ(hits, 2);
}
