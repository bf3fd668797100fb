/*
 * Plays sounds on a manual clock and checks positions, repeats, end events and mixed samples
 * without a sound device. Most tests let the loop's time carry the channels along: play starts a
 * channel, advance moves it, and the complete event fires on the way. The volume test instead
 * installs its own output and pulls frames from the mixer directly. Sounds find the mixer through
 * the event loop, so each test creates its loop before calling play.
 */
#include "MediaTestUtil.h"

#include "platform/core/EventLoop.h"
#include "platform/media/Mixer.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"

#include <gtest/gtest.h>

using pv::EventLoop;
using pv::ManualClock;
using pv::Mixer;
using pv::Sound;
using pv::SoundChannel;

namespace {
// An output a test drives by hand: pull() mixes frames into a buffer.
class PullOutput : public pv::AudioOutput {
public:
    // Does nothing when pumped, so frames are mixed only when the test calls pull.
    void pump(Mixer&) override {}
    std::vector<float> pull(Mixer& m, int64_t frames) {
        // Filled with 99 so that samples render leaves unwritten stand out from mixed ones; two
        // floats per frame, left then right.
        std::vector<float> out(std::size_t(frames * 2), 99.0f);
        m.render(out.data(), frames);
        return out;
    }
};

std::vector<float> constant(float v, std::size_t n) { return std::vector<float>(n, v); }
} // namespace

// A 4 s sound played from 1500 ms twice: 2.5 s per play, 5 s in all, each
// repeat back at 1500 ms; the end event comes once, at 5000 ms exactly.
TEST(Mixer, ChannelPositionsFollowTheManualClockAcrossRepeats) {
    ManualClock clock;
    EventLoop loop(clock);
    Sound sound;
    sound.loadSamples(constant(0.1f, 4 * 44100));
    ASSERT_DOUBLE_EQ(sound.length(), 4000);
    auto channel = sound.play(1500, 2);
    ASSERT_TRUE(channel);
    std::vector<double> ends;
    auto c = channel->addEventListener(SoundChannel::SOUND_COMPLETE, [&](pv::Event&) { ends.push_back(clock.nowMs()); });

    struct Step {
        double at;
        double position;
    };
    // Within a pass the position is 1500 plus the time played: 2499 ms gives 3999. At 2500 ms the
    // first pass is over and the position is back at 1500, so 3000 ms gives 2000.
    const Step steps[] = {{0, 1500}, {1000, 2500}, {2499, 3999}, {2500, 1500}, {3000, 2000}, {4999, 3999}};
    for (auto& s : steps) {
        // advance takes a distance, while the steps hold absolute times.
        loop.advance(s.at - clock.nowMs());
        EXPECT_NEAR(channel->position(), s.position, 0.05) << "at " << s.at;
        EXPECT_TRUE(channel->playing()) << "at " << s.at;
    }
    EXPECT_TRUE(ends.empty());
    // One jump from 4999 to 14999 ms; the end must still be stamped 5000, so the loop has to stop
    // the clock at the due time when it runs the event.
    loop.advance(10000);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(ends[0], 5000, 0.01);
    EXPECT_FALSE(channel->playing());
    // After the last pass the position rests at the end of the sound instead of returning to the
    // offset.
    EXPECT_NEAR(channel->position(), 4000, 0.05);
    EXPECT_EQ(Mixer::of(loop).playingCount(), 0u);
}

TEST(Mixer, PlayCountsZeroAndOneBothPlayOnce) {
    for (int plays : {0, 1}) {
        ManualClock clock;
        EventLoop loop(clock);
        Sound sound;
        sound.loadSamples(constant(0.1f, 44100));
        auto ch = sound.play(0, plays);
        int ended = 0;
        auto c = ch->addEventListener(SoundChannel::SOUND_COMPLETE, [&](pv::Event&) { ++ended; });
        // 44100 samples last 1000 ms, so at 999 ms the single pass is still running.
        loop.advance(999);
        EXPECT_EQ(ended, 0);
        loop.advance(5000);
        EXPECT_EQ(ended, 1) << "plays " << plays;
    }
}

TEST(Mixer, OffsetPastTheEndEndsAtOnceAndStopIsSilent) {
    ManualClock clock;
    EventLoop loop(clock);
    Sound sound;
    sound.loadSamples(constant(0.1f, 44100));
    // The offset lies 1000 ms past the end of the sound. Even with three plays asked for, only one
    // end event may come.
    auto past = sound.play(2000, 3);
    int pastEnded = 0;
    auto c1 = past->addEventListener(SoundChannel::SOUND_COMPLETE, [&](pv::Event&) { ++pastEnded; });
    auto stopped = sound.play(0, 1);
    int stoppedEnded = 0;
    auto c2 = stopped->addEventListener(SoundChannel::SOUND_COMPLETE, [&](pv::Event&) { ++stoppedEnded; });
    loop.advance(100);
    EXPECT_EQ(pastEnded, 1);
    stopped->stop();
    EXPECT_FALSE(stopped->playing());
    // stop keeps the position where it was, and the end event does not follow.
    double at = stopped->position();
    loop.advance(5000);
    EXPECT_EQ(stoppedEnded, 0);
    EXPECT_DOUBLE_EQ(stopped->position(), at);
}

TEST(Mixer, MixesChannelsWithTheirVolumes) {
    ManualClock clock;
    EventLoop loop(clock);
    auto out = std::make_unique<PullOutput>();
    // The mixer takes ownership below; this plain pointer is valid only as long as the mixer keeps
    // the output.
    auto* pull = out.get();
    Mixer& mixer = Mixer::of(loop);
    mixer.setOutput(std::move(out));

    Sound a, b;
    a.loadSamples(constant(0.5f, 100));
    std::vector<float> stereo = {0.2f, -0.2f, 0.2f, -0.2f};
    b.loadSamples(constant(0.25f, 10));
    auto ca = a.play(0, 1, 0.5);
    auto cb = b.play(0, 1, 1.0);
    auto mixed = pull->pull(mixer, 20);
    // a gives 0.5 * 0.5 = 0.25 and b gives 0.25 * 1.0 = 0.25; a mono sound goes to both sides.
    EXPECT_FLOAT_EQ(mixed[0], 0.25f + 0.25f);
    EXPECT_FLOAT_EQ(mixed[1], 0.25f + 0.25f);
    // b holds ten frames, so frame 10, at index 20, is the first without it.
    EXPECT_FLOAT_EQ(mixed[2 * 10], 0.25f); // b has ended
    // Volume 0 mutes but does not end: a has used 25 of its 100 frames and still counts as
    // playing.
    ca->setVolume(0);
    mixed = pull->pull(mixer, 5);
    EXPECT_FLOAT_EQ(mixed[0], 0.0f);
    EXPECT_EQ(mixer.playingCount(), 1u);
}

// A download that grows: the channel waits at the end of what has decoded
// instead of ending, and plays on once more arrives.
TEST(Mixer, ChannelOnAGrowingStreamWaitsForMoreInsteadOfEnding) {
    ManualClock clock;
    EventLoop loop(clock);
    auto mp3 = media_test::encodeMp3(loop, media_test::sine(440, 3.0), 1);
    ASSERT_GT(mp3.size(), 4000u);
    Sound sound;
    int progress = 0, complete = 0;
    auto c1 = sound.addEventListener(Sound::PROGRESS, [&](pv::Event&) { ++progress; });
    auto c2 = sound.addEventListener(Sound::COMPLETE, [&](pv::Event&) { ++complete; });
    sound.beginStream("http://127.0.0.1/voice.mp3", int64_t(mp3.size()));
    std::size_t fed = 4000;
    sound.appendStream(mp3.data(), fed);
    double firstLength = sound.length();
    EXPECT_GT(firstLength, 0);
    EXPECT_LT(firstLength, 1000);
    auto ch = sound.play(0, 1);
    ASSERT_TRUE(ch);
    int ended = 0;
    auto c3 = ch->addEventListener(SoundChannel::SOUND_COMPLETE, [&](pv::Event&) { ++ended; });
    // Longer than what has decoded, which is under one second, so the channel runs dry here.
    loop.advance(2000);
    EXPECT_EQ(ended, 0);
    EXPECT_NEAR(ch->position(), firstLength, 0.1); // held at the end of the data
    while (fed < mp3.size()) {
        std::size_t n = std::min<std::size_t>(3000, mp3.size() - fed);
        sound.appendStream(mp3.data() + fed, n);
        fed += n;
    }
    sound.endStream();
    EXPECT_EQ(complete, 1);
    EXPECT_GE(progress, 2);
    EXPECT_GT(sound.length(), 3000);
    // The channel goes on from firstLength when data arrives, so the rest lasts length minus
    // firstLength. The wait stops 10 ms short of that, and the next 20 ms cross the end.
    loop.advance(sound.length() - firstLength - 10);
    EXPECT_EQ(ended, 0);
    loop.advance(20);
    EXPECT_EQ(ended, 1);
}

TEST(Mixer, ChannelsOutlivingTheirLoopAreSafe) {
    std::shared_ptr<SoundChannel> ch;
    {
        ManualClock clock;
        EventLoop loop(clock);
        Sound sound;
        sound.loadSamples(constant(0.1f, 44100));
        // The channel alone leaves the block; sound, loop and clock are destroyed. It must then
        // report that it is not playing, and stop and position must still work.
        ch = sound.play();
    }
    EXPECT_FALSE(ch->playing());
    ch->stop();
    EXPECT_GE(ch->position(), 0);
}
