#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "app/soundTools/BackingTrack.h"
#include "platform/codec/Zlib.h"
#include "platform/core/EventLoop.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

TEST(BackingTrack, SampleTracks) {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    BackingTrack plain("", false, true);
    EXPECT_EQ(plain.volume(), 1);
    EXPECT_EQ(plain.lengthInSec(), 0);
    plain.createBackingFromBA({0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0, 1, 2}); // does not inflate: 2 samples
    EXPECT_NEAR(plain.lengthInSec(), 2.0 / 44100, 1e-12);
    auto samples = BackingTrack::decodeSamples({0x3F, 0x80, 0, 0, 0xBF, 0x80, 0, 0, 1, 2});
    EXPECT_EQ(samples, (std::vector<float>{1.0f, -1.0f}));
    std::vector<uint8_t> second(44100 * 4, 0);
    BackingTrack packed("", false, true);
    packed.createBackingFromBA(pv::Zlib::compress(second));
    EXPECT_NEAR(packed.lengthInSec(), 1.0, 1e-9);
}

TEST(BackingTrack, AddressTracks) {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    DrawGlobals::setStoragePaths();
    BackingTrack music("song.mp3", false, false, TrackInfo("T", "A"));
    EXPECT_EQ(music.url(), "song.mp3");
    EXPECT_EQ(music.request(), DrawGlobals::iPadPathDocs + "song.mp3");
    EXPECT_EQ(music.lengthInSec(), 0);
    int invalid = 0;
    BackingTrack missing("nothing.mp3", true, false);
    auto c = missing.addEventListener(BackingTrack::INVALID_TRACK, [&](pv::Event&) { ++invalid; });
    EXPECT_TRUE(capture.contains("SoundURL after checkURL: "));
    ASSERT_TRUE(loop.runUntil([&] { return invalid > 0; }, 5000));
    EXPECT_EQ(invalid, 1);
    EXPECT_FALSE(missing.loaded);
    // A local copy of fetched bytes: a time-named file in the documents folder.
    int local = 0;
    auto c2 = music.addEventListener(BackingTrack::GOT_LOCAL_TRACK_DATA, [&](pv::Event&) { ++local; });
    music.createBackingFromBA({1, 2, 3});
    EXPECT_EQ(local, 1);
    EXPECT_EQ(music.url(), std::to_string(DrawGlobals::getTimeUint()) + ".mp3");
    EXPECT_TRUE(DrawGlobals::docsPath(music.url()).exists());
}

TEST(BackingTrack, LoadsFromFileUrlsOnALaterTurn) {
    testing_support::TempHome home;
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    DrawGlobals::setStoragePaths();
    DrawGlobals::docsPath("my song.mp3").writeFile({'n', 'o', 't', ' ', 'm', 'p', '3'});
    int ready = 0, invalid = 0;
    BackingTrack track(DrawGlobals::iPadPathDocs + "my%20song.mp3", true, false);
    auto c1 = track.addEventListener(BackingTrack::TRACK_READY, [&](pv::Event&) { ++ready; });
    auto c2 = track.addEventListener(BackingTrack::INVALID_TRACK, [&](pv::Event&) { ++invalid; });
    EXPECT_EQ(ready + invalid, 0);
    ASSERT_TRUE(loop.runUntil([&] { return ready + invalid > 0; }, 5000));
    EXPECT_EQ(ready + invalid, 1); // the file was read and handed to the decoder
    int folderInvalid = 0;
    BackingTrack folder(DrawGlobals::iPadPathDocs, true, false); // a folder, not a file
    auto c3 = folder.addEventListener(BackingTrack::INVALID_TRACK, [&](pv::Event&) { ++folderInvalid; });
    ASSERT_TRUE(loop.runUntil([&] { return folderInvalid > 0 || folder.loaded; }, 5000));
    EXPECT_FALSE(folder.loaded);
}
