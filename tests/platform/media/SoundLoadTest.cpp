/*
 * Loads sounds by URL from a local HTTP server and from files, and checks which events follow.
 * load returns at once; the bytes, progress and final event come while the loop runs, so tests
 * attach listeners first and then call runUntil with a time limit. The playback clock is manual,
 * but this waiting takes real time because the I/O is real.
 */
#include "MediaTestUtil.h"

#include "platform/core/EventLoop.h"
#include "platform/io/FileUrl.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"
#include "platform/net/FakeServer.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using pv::Sound;

namespace {
constexpr double kBound = 10000; // real milliseconds: a generous bound for loopback I/O
}

// An MP3 served in small pieces decodes as it arrives: the sound grows
// with the progress events, is playable before the end, and completes.
TEST(SoundLoad, StreamsAnMp3FromTheNetwork) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    // Declared before the server, whose handler reads it by reference, so it is destroyed after
    // it.
    auto mp3 = media_test::encodeMp3(loop, media_test::sine(440, 3.0), 1);
    testing_support::FakeServer server;
    server.server().Get("/music.mp3", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(mp3.size(), "audio/mpeg", [&](size_t offset, size_t length, httplib::DataSink& sink) {
            // Writes at most 2000 bytes per call. The library calls again with the new offset
            // until the whole size is sent, which makes the body arrive in pieces.
            sink.write(reinterpret_cast<const char*>(mp3.data()) + offset, std::min<size_t>(length, 2000));
            return true;
        });
    });
    server.start();

    Sound sound;
    std::vector<double> lengths;
    bool complete = false, failed = false;
    uint64_t lastLoaded = 0;
    auto a = sound.on<pv::ProgressEvent>(Sound::PROGRESS, [&](pv::ProgressEvent& e) {
        lengths.push_back(sound.length());
        lastLoaded = e.bytesLoaded;
    });
    auto b = sound.addEventListener(Sound::COMPLETE, [&](pv::Event&) { complete = true; });
    auto c = sound.addEventListener(Sound::IO_ERROR, [&](pv::Event&) { failed = true; });
    sound.load(server.url("/music.mp3"));
    EXPECT_TRUE(sound.loading());
    // Nothing has decoded yet, since the loop has not turned since load.
    EXPECT_EQ(sound.length(), 0);
    // Waits for either outcome, so a failed load ends the wait at once instead of using up the
    // limit.
    ASSERT_TRUE(loop.runUntil([&] { return complete || failed; }, kBound));
    EXPECT_TRUE(complete);
    EXPECT_EQ(lastLoaded, mp3.size());
    // Lengths noted at each progress event must not shrink as more data decodes.
    EXPECT_TRUE(std::is_sorted(lengths.begin(), lengths.end()));
    // One frame lasts about 26 ms, so 60 ms allows for a little over two frames of padding and
    // delay.
    EXPECT_NEAR(sound.length(), 3000, 60);
    EXPECT_FALSE(sound.loading());
    EXPECT_TRUE(sound.play());
}

TEST(SoundLoad, ErrorPagesAndMissingFilesAreIoErrors) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    testing_support::FakeServer server;
    server.server().Get("/gone.mp3", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        // An error page made of MP3-looking bytes must not be played.
        res.set_content(std::string(4000, '\xFF'), "audio/mpeg");
    });
    server.start();
    testing_support::LogCapture log;
    // The URLs are built after the server has started. An HTTP error status and a file that does
    // not exist must end the same way: an error text, no samples, no playback and a log line with
    // the URL.
    for (std::string url : {server.url("/gone.mp3"), std::string("file:///nonexistent/voice.mp3")}) {
        SCOPED_TRACE(url);
        // A new sound for each URL, so nothing from the first failure can satisfy the second
        // round.
        Sound sound;
        std::string error;
        auto c = sound.on<pv::IOErrorEvent>(Sound::IO_ERROR, [&](pv::IOErrorEvent& e) { error = e.text; });
        sound.load(url);
        ASSERT_TRUE(loop.runUntil([&] { return !error.empty(); }, kBound));
        EXPECT_EQ(sound.length(), 0);
        EXPECT_FALSE(sound.play());
        EXPECT_TRUE(log.contains(url));
    }
    // The log spans both rounds, so the status line of the first is still there.
    EXPECT_TRUE(log.contains("HTTP status 404"));
}

TEST(SoundLoad, ReadsFileUrls) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    testing_support::TempHome home;
    // The space in the name has to survive the way from path to URL and back to a path.
    auto path = home.path() / "voice over.mp3";
    media_test::writeFile(path, media_test::encodeMp3(loop, media_test::sine(300, 1.0), 1));
    Sound sound;
    bool done = false;
    auto c = sound.addEventListener(Sound::COMPLETE, [&](pv::Event&) { done = true; });
    sound.load(pv::FileUrl::fromPath(path));
    ASSERT_TRUE(loop.runUntil([&] { return done; }, kBound));
    EXPECT_NEAR(sound.length(), 1000, 60);
}

TEST(SoundLoad, CloseStopsADownload) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    testing_support::FakeServer server;
    server.server().Get("/slow.mp3", [](const httplib::Request&, httplib::Response& res) {
        // Zero bytes hold no MP3 frame, so a download that went on would be expected to end in an
        // error, which is counted below.
        res.set_content(std::string(1000, '\0'), "audio/mpeg");
    });
    server.start();
    Sound sound;
    int events = 0;
    auto a = sound.addEventListener(Sound::COMPLETE, [&](pv::Event&) { ++events; });
    auto b = sound.addEventListener(Sound::IO_ERROR, [&](pv::Event&) { ++events; });
    sound.load(server.url("/slow.mp3"));
    // Closed before the loop has turned once, while the request may still be under way.
    sound.close();
    // The condition is never true, so this runs the loop for the full 200 ms and gives a late
    // event time to show up.
    loop.runUntil([] { return false; }, 200);
    EXPECT_EQ(events, 0);
}
