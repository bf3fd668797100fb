/*
 * Feeds sounds directly with samples, whole MP3s or stream pieces and checks extraction, failure
 * and closing, mostly without any network. loadSamples and loadMp3 finish within the call, so
 * results and events can be checked on the next line, whereas playback needs the loop to advance.
 * Positions and counts in extract are frames, and its output is stereo pairs even for a mono
 * source. Several tests follow a channel after its sound has failed or closed.
 */
#include "MediaTestUtil.h"

#include "platform/core/EventLoop.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

using pv::Sound;

TEST(Sound, ExtractGivesStereoPairsFromAPositionAndCountsThem) {
    Sound sound;
    std::vector<float> mono = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    sound.loadSamples(mono);
    std::vector<float> out;
    // Two frames from frame 1 on: 0.2 and 0.3, each written to both sides.
    EXPECT_EQ(sound.extract(out, 2, 1), 2u);
    EXPECT_EQ(out, (std::vector<float>{0.2f, 0.2f, 0.3f, 0.3f}));
    // -1 goes on where the last one ended; the end gives fewer than asked.
    EXPECT_EQ(sound.extract(out, 10, -1), 2u);
    // extract appends: four floats from the first call and four from the second.
    EXPECT_EQ(out.size(), 8u);
    EXPECT_FLOAT_EQ(out[6], 0.5f);
    // 5 is exactly the end and 99 is far past it; both give no frames and leave out as it was.
    EXPECT_EQ(sound.extract(out, 10, 5), 0u);
    EXPECT_EQ(sound.extract(out, 10, 99), 0u);
    EXPECT_EQ(out.size(), 8u);
}

TEST(Sound, Mp3ExtractionKeepsBothChannels) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    std::vector<float> stereo;
    for (float v : media_test::sine(440, 0.5)) {
        stereo.push_back(v);
        // The right side is the left one inverted. Mixing the two together would cancel them to
        // silence, which the energy check below would catch.
        stereo.push_back(-v);
    }
    auto mp3 = media_test::encodeMp3(loop, stereo, 2);
    Sound sound;
    sound.loadMp3(mp3);
    ASSERT_FALSE(sound.failed()) << sound.errorText();
    EXPECT_NEAR(sound.length(), 500, 60);
    std::vector<float> out;
    // Asks for far more than there is; the count returned is what the sound really holds.
    auto n = sound.extract(out, 1000000, 0);
    EXPECT_EQ(int64_t(n), sound.frames());
    double sum = 0, energy = 0;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        sum += out[i] + out[i + 1]; // opposite channels cancel
        energy += std::abs(out[i]);
    }
    // The mean magnitude of a sine with amplitude 0.5 is about 0.32, so 0.2 leaves room for
    // padding and coding loss.
    EXPECT_GT(energy / double(n), 0.2);
    EXPECT_LT(std::abs(sum) / double(n), 0.05);
}

// Bad MP3 bytes: a log line, an "ioError", a silent sound that refuses to
// play; a file cut short plays what it holds.
TEST(Sound, CorruptAndTruncatedMp3) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    {
        testing_support::LogCapture log;
        Sound sound;
        int errors = 0, completes = 0;
        auto c1 = sound.addEventListener(Sound::IO_ERROR, [&](pv::Event&) { ++errors; });
        auto c2 = sound.addEventListener(Sound::COMPLETE, [&](pv::Event&) { ++completes; });
        std::vector<uint8_t> junk(5000, 0x00);
        // Every byte set here stands between zeros, so the run of eleven set bits that starts an
        // MP3 frame cannot occur.
        for (std::size_t i = 0; i < junk.size(); i += 7) junk[i] = uint8_t(i);
        sound.loadMp3(junk);
        // The error event has already come when loadMp3 returns, which is why the listeners are
        // attached before it.
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(completes, 0);
        EXPECT_TRUE(sound.failed());
        EXPECT_TRUE(log.any(pv::Log::InvalidData));
        EXPECT_TRUE(log.contains("no MP3"));
        EXPECT_EQ(sound.length(), 0);
        EXPECT_FALSE(sound.play());
        std::vector<float> out;
        EXPECT_EQ(sound.extract(out, 100, 0), 0u);
    }
    {
        auto mp3 = media_test::encodeMp3(loop, media_test::sine(440, 2.0), 1);
        // Half the bytes of a 2 s tone should decode to about 1 s, and the cut itself is not an
        // error.
        mp3.resize(mp3.size() / 2);
        Sound sound;
        int completes = 0;
        auto c = sound.addEventListener(Sound::COMPLETE, [&](pv::Event&) { ++completes; });
        sound.loadMp3(mp3);
        EXPECT_EQ(completes, 1);
        EXPECT_NEAR(sound.length(), 1000, 100);
        EXPECT_TRUE(sound.play());
    }
}

TEST(Sound, FailedStreamKeepsWhatDecodedAndLetsChannelsEnd) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    auto mp3 = media_test::encodeMp3(loop, media_test::sine(440, 2.0), 1);
    testing_support::LogCapture log;
    Sound sound;
    sound.beginStream("http://127.0.0.1/x.mp3");
    sound.appendStream(mp3.data(), mp3.size() / 2);
    auto ch = sound.play();
    int ended = 0;
    auto c = ch->addEventListener(pv::SoundChannel::SOUND_COMPLETE, [&](pv::Event&) { ++ended; });
    // A channel waits at the end of a stream that is still open. The failure tells it that no more
    // will come, so it can play what has decoded and then end.
    sound.failStream("connection reset");
    EXPECT_TRUE(log.contains("connection reset"));
    EXPECT_TRUE(log.contains("http://127.0.0.1/x.mp3"));
    // The length is that of the decoded part; 50 ms more carries the clock past its end.
    loop.advance(sound.length() + 50);
    EXPECT_EQ(ended, 1);
}

TEST(Sound, CloseLetsPlayingChannelsFinishAndRefusesNewOnes) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    Sound sound;
    sound.loadSamples(std::vector<float>(44100, 0.1f));
    auto ch = sound.play();
    sound.close();
    // The sound itself is empty at once, yet the channel started before close still plays its full
    // second and sends its end event.
    EXPECT_EQ(sound.length(), 0);
    EXPECT_FALSE(sound.play());
    int ended = 0;
    auto c = ch->addEventListener(pv::SoundChannel::SOUND_COMPLETE, [&](pv::Event&) { ++ended; });
    loop.advance(1001);
    EXPECT_EQ(ended, 1);
}

// The committed fixture: what other tests may play.
TEST(Sound, FixtureSineDecodes) {
    auto bytes = media_test::readFile(testing_support::fixture("media/sine440_mono_1s.mp3"));
    Sound sound;
    sound.loadMp3(bytes);
    ASSERT_FALSE(sound.failed());
    // 39 frames of 1152 samples: one second, 44100 samples, rounded up to whole frames.
    EXPECT_EQ(sound.frames(), 44928);
    std::vector<float> out;
    sound.extract(out, 50000, 0);
    EXPECT_GT(media_test::bestCorrelation(media_test::sine(440, 1.0), media_test::left(out), 3000), 0.9);
}

TEST(Sound, WithoutALoopNothingPlaysAndNothingThrows) {
    testing_support::LogCapture log;
    // No event loop exists in this test, so play has nothing to run on and returns an empty
    // channel.
    Sound sound;
    sound.loadSamples(std::vector<float>(100, 0.1f));
    EXPECT_FALSE(sound.play());
    sound.load("http://127.0.0.1:9/x.mp3");
    // The load has failed by the time the call returns; there is no loop through which an error
    // could arrive later.
    EXPECT_TRUE(sound.failed());
    EXPECT_TRUE(log.contains("without an event loop"));
}
