/*
 * Tests two picture sources that report success through a COMPLETE event: LoadImageFromURL, fed by
 * a local server or by files, and MobileCamera, fed by files in a temporary home. Both fixtures
 * count completions, so a test can tell success from silence. Fetches need real time and are
 * awaited with runUntil, while the camera's steps are driven by loop.advance and can be checked to
 * the millisecond. Failed fetches are recognised by the text of the dialog they open, which
 * boxText collects.
 */
#include "app/ui/UiFixture.h"

#include "app/screens/edit/images/LoadImageFromURL.h"
#include "app/screens/edit/images/MobileCamera.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Event.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/io/StorageFolder.h"
#include "platform/net/FakeServer.h"
#include "support/TempHome.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <numeric>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr double kBound = 15000; // real milliseconds; only reached when something is broken

std::vector<uint8_t> pngBytes() { return pv::PNGEncoder::encode(*pv::BitmapData::create(4, 3, true, 0xFF336699)); }

void writeFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    // An ofstream does not create folders; without this the write would fail silently.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Every text shown in the newest open dialog.
std::string boxText() {
    auto& open = DialogBase::dialogsOpen();
    if (open.empty()) return {};
    std::string all;
    // A std::function, because the lambda has to call itself for nested containers. The bar after
    // each text marks its end, so a search for "Error|" needs a text that ends in that word.
    std::function<void(pv::DisplayObject&)> walk = [&](pv::DisplayObject& o) {
        if (auto* t = dynamic_cast<BookText*>(&o)) all += t->text() + "|";
        if (auto* c = dynamic_cast<pv::DisplayObjectContainer*>(&o))
            for (auto& child : c->children()) walk(*child);
    };
    walk(*open.back());
    return all;
}

class LoadImageFromURLTest : public UiTest {
protected:
    LoadImageFromURLTest() {
        server.server().Get("/pic.png", [this](const httplib::Request&, httplib::Response& r) {
            const auto b = pngBytes();
            r.set_content(std::string(b.begin(), b.end()), "image/png");
        });
        server.server().Get("/anim", [](const httplib::Request&, httplib::Response& r) {
            // The length is given because the bytes include zeros, at which a plain C string would
            // stop.
            r.set_content(std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 13), "image/gif");
        });
        // The name says PNG but the body is SVG, with an XML declaration and a comment before the
        // svg tag, so neither the name nor the first tag settles the kind.
        server.server().Get("/drawing.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<?xml version=\"1.0\"?>\n<!-- x -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>",
                          "image/svg+xml");
        });
        // Answers with the default success status, so only the body can show that this is no
        // picture.
        server.server().Get("/page.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("<html><body>Not found</body></html>", "text/html");
        });
        server.server().Get("/missing.png", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        server.server().Get("/broken.png", [](const httplib::Request&, httplib::Response& r) { r.status = 500; });
        server.server().Get("/tolocal.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("file:///etc/passwd");
        });
        // Announces one byte more than MAX_BYTES and sends it in blocks of at most 65536 bytes, so
        // the whole body is never held in one string. Returning the result of write ends the
        // transfer once the client has gone.
        server.server().Get("/huge.png", [](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(LoadImageFromURL::MAX_BYTES + 1, "image/png",
                                   [](size_t, size_t length, httplib::DataSink& sink) {
                                       std::string block(std::min<size_t>(length, 65536), '\0');
                                       return sink.write(block.data(), block.size());
                                   });
        });
        server.start();
        done = loader.addEventListener(pv::Event::COMPLETE, [this](pv::Event&) { ++completes; });
    }

    // Runs until the fetch has ended one way or the other.
    void finish() {
        // A failed ASSERT leaves only this helper, so the calling test still carries on with its
        // own checks.
        ASSERT_TRUE(loop.runUntil([&] { return !loader.loading(); }, kBound));
        loop.advance(10);
    }

    testing_support::TempHome home;
    testing_support::FakeServer server;
    LoadImageFromURL loader;
    pv::Connection done;
    int completes = 0;
};

} // namespace

TEST_F(LoadImageFromURLTest, TheKindComesFromTheBytes) {
    struct Case {
        const char* path;
        // A GIF counts as a bitmap too, so it sets both flags, while an SVG sets neither.
        bool bitmap, gif;
    } cases[] = {{"/pic.png", true, false}, {"/anim", true, true}, {"/drawing.png", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // One loader and one counter serve all rows, so the count starts afresh for each.
        completes = 0;
        loader.load(server.url(c.path));
        EXPECT_TRUE(loader.loading());
        finish();
        EXPECT_EQ(completes, 1);
        EXPECT_EQ(loader.isBitmap, c.bitmap);
        EXPECT_EQ(loader.isGIF, c.gif);
        EXPECT_FALSE(loader.data.empty());
        EXPECT_TRUE(DialogBase::dialogsOpen().empty());
    }
}

TEST_F(LoadImageFromURLTest, FailuresShowTheirReasonAndTellNothing) {
    // The last row's path begins with the storage root but climbs out through "..", so comparing
    // the start of the text would not be enough to refuse it.
    struct Case {
        std::string address;
        std::string reason; // a part of the text after the prefix
    } cases[] = {
        {server.url("/page.png"), "not a picture"},
        {server.url("/missing.png"), "404"},
        {server.url("/broken.png"), "500"},
        {server.url("/tolocal.png"), ""},
        {server.url("/huge.png"), ""},
        {"http://127.0.0.1:" + std::to_string(testing_support::FakeServer::unusedPort()) + "/x.png", ""},
        {"ftp://127.0.0.1/x.png", "not a web address"},
        {"file:///etc/passwd", "libraries"},
        {"file://" + (pv::StorageFolder::root() / ".." / "outside.png").string(), "libraries"},
    };
    // The counter is not reset between rows: one completion would also fail every row after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        loader.load(c.address);
        finish();
        EXPECT_EQ(completes, 0);
        ASSERT_EQ(DialogBase::dialogsOpen().size(), 1u);
        const std::string text = boxText();
        EXPECT_NE(text.find("Error|"), std::string::npos) << text;
        EXPECT_NE(text.find(LoadImageFromURL::ERROR_PREFIX), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_TRUE(loader.data.empty());
        // Closed so that the next row again finds exactly one dialog, its own.
        DialogBase::dialogsOpen().back()->hide(false);
    }
}

TEST_F(LoadImageFromURLTest, LibraryFilesLoadAndACancelledFetchTellsNothing) {
    const fs::path inside = pv::StorageFolder::root() / "Libraries" / "a b.png";
    writeFile(inside, pngBytes());
    // The file's name holds a real space while the address has %20, so the loader must decode the
    // path before opening it.
    loader.load("file://" + (pv::StorageFolder::root() / "Libraries" / "a%20b.png").string());
    finish();
    EXPECT_EQ(completes, 1);
    EXPECT_TRUE(loader.isBitmap);

    // A link inside the storage folder leading out of it is refused.
    fs::create_symlink("/etc/hostname", pv::StorageFolder::root() / "Libraries" / "out.png");
    // By its text this path lies inside the root, so the refusal depends on following the link to
    // its target.
    EXPECT_FALSE(LoadImageFromURL::fileAddressAllowed(
        "file://" + (pv::StorageFolder::root() / "Libraries" / "out.png").string()));
    EXPECT_TRUE(LoadImageFromURL::fileAddressAllowed("file://" + inside.string()));

    completes = 0;
    loader.load(server.url("/pic.png"));
    loader.cancel();
    EXPECT_FALSE(loader.loading());
    // The condition is never true, so this simply lets 300 ms pass, time enough for a late local
    // reply to show itself if the cancel had not held.
    loop.runUntil([] { return false; }, 300);
    loop.advance(100);
    EXPECT_EQ(completes, 0);
    EXPECT_TRUE(DialogBase::dialogsOpen().empty());
}

namespace {

class MobileCameraTest : public UiTest {
protected:
    MobileCameraTest() {
        done = camera.addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
            ++completes;
            // Taken inside the listener, so it is the loop time of the event itself and not of the
            // end of an advance.
            completedAt = loop.getTimer();
        });
    }
    testing_support::TempHome home;
    MobileCamera camera;
    pv::Connection done;
    int completes = 0;
    double completedAt = -1;
};

} // namespace

TEST_F(MobileCameraTest, PicturesArriveAQuarterPerStep) {
    struct Case {
        size_t size;
        // A block is a quarter of the size, rounded down. For 10 bytes that is 2, so four blocks
        // cover 8 and a fifth takes the rest; 8 and 80 divide evenly and need four.
        std::vector<uint32_t> blocks;
    } cases[] = {{10, {2, 2, 2, 2, 2}}, {8, {2, 2, 2, 2}}, {80, {20, 20, 20, 20}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The eight bytes of the PNG signature are enough for the file to be accepted; the rest is
        // filler up to the wanted size.
        std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        bytes.resize(c.size, 7);
        const fs::path p = home.path() / ("p" + std::to_string(c.size) + ".png");
        writeFile(p, bytes);
        completes = 0;
        const double start = loop.getTimer();
        ASSERT_TRUE(camera.readChosen(p));
        EXPECT_EQ(camera.eachBlock, c.blocks[0]);
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            // Steps come every 80 ms. At 79 ms into a step nextPos still holds the sum of the
            // earlier blocks, for 10 bytes 0, 2, 4, 6 and 8 in turn; the one extra millisecond
            // lets the next block in.
            loop.advance(79);
            EXPECT_EQ(camera.nextPos, i == 0 ? 0u : std::accumulate(c.blocks.begin(), c.blocks.begin() + long(i), 0u));
            loop.advance(1);
        }
        EXPECT_EQ(completes, 1);
        // Completion comes with the last block and not a step later: five blocks end at 400 ms,
        // four at 320.
        EXPECT_EQ(completedAt - start, 80.0 * c.blocks.size());
        EXPECT_EQ(camera.data, bytes);
    }

    // Cancelled half way: nothing is told.
    completes = 0;
    ASSERT_TRUE(camera.readChosen(home.path() / "p80.png"));
    // Uses the file left by the last row. By 170 ms the steps at 80 and 160 have run, so 40 of 80
    // bytes are in when the cancel comes.
    loop.advance(170);
    camera.cancel();
    loop.advance(1000);
    EXPECT_EQ(completes, 0);
}

TEST_F(MobileCameraTest, OnlyPictureFilesAreListedAndRead) {
    const fs::path pics = home.path() / "Pictures";
    const auto png = pngBytes();
    writeFile(pics / "old.png", png);
    writeFile(pics / "trip" / "new.png", png);
    writeFile(pics / "notes.txt", {'h', 'i'});
    // The extension fits but the content does not, so listing has to look at the bytes as well as
    // the name.
    writeFile(pics / "fake.png", {'<', 'h', 't', 'm', 'l', '>'});
    // Marks the depth limit: a picture three folders down is listed, one four down is not.
    writeFile(pics / "a" / "b" / "c" / "deep.png", png);
    writeFile(pics / "a" / "b" / "c" / "d" / "deeper.png", png);
    // Reachable from the pictures folder only through a linked directory, which the listing does
    // not follow.
    writeFile(home.path() / "elsewhere" / "linked.png", png);
    fs::create_directory_symlink(home.path() / "elsewhere", pics / "link");
    ::mkfifo((pics / "pipe.png").c_str(), 0600);
    // With deep.png left at the present time, the three listed files have clearly different ages,
    // and newest first gives new.png, deep.png, old.png.
    fs::last_write_time(pics / "old.png", fs::file_time_type::clock::now() - std::chrono::hours(48));
    fs::last_write_time(pics / "trip" / "new.png", fs::file_time_type::clock::now() + std::chrono::hours(1));

    const auto list = MobileCamera::listPictures(pics);
    std::vector<std::string> names;
    for (const auto& p : list) names.push_back(p.path.filename().string());
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    EXPECT_EQ(names.front(), "new.png");
    EXPECT_EQ(list.front().folder, "trip");
    EXPECT_EQ(names.back(), "old.png");
    EXPECT_NE(std::find(names.begin(), names.end(), "deep.png"), names.end());

    // Opening a pipe that has no writer would normally block, so it must be turned down before any
    // such read or the test would hang here.
    EXPECT_FALSE(camera.readChosen(pics / "pipe.png"));
    EXPECT_FALSE(camera.readChosen(pics / "gone.png"));
    EXPECT_FALSE(camera.readChosen(pics / "notes.txt"));
    // Far longer than a small file takes to arrive, so a read begun in spite of the refusal would
    // have completed by now.
    loop.advance(1000);
    EXPECT_EQ(completes, 0);

    ::setenv("XDG_PICTURES_DIR", pics.c_str(), 1);
    // EXPECT rather than ASSERT lets the test go on after a mismatch, so the variable is still
    // unset for later tests in the same process.
    EXPECT_EQ(MobileCamera::picturesFolder(), pics);
    ::unsetenv("XDG_PICTURES_DIR");
}
