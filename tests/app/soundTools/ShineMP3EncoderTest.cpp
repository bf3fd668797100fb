/*
 * Drives the MP3 encoder on a hand-advanced clock and checks when it tells progress, completion
 * and errors. A test builds clock, loop and encoder in that order, lets a Heard collect the events
 * with their times, calls start with WAV bytes and then advances the loop, since nothing is told
 * before the loop turns. The first poll is due 3000 + 150 ms after start and further ones follow
 * every 150 ms until the encoding is complete.
 */
#include "app/soundTools/ShineMP3Encoder.h"
#include "platform/core/EventLoop.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/media/WavWriter.h"
#include "platform/net/ProgressEvent.h"
#include "support/Tones.h"

#include <gtest/gtest.h>

namespace {

struct Heard {
    std::vector<std::pair<uint64_t, double>> progress; // (percent, time)
    // Stays negative until COMPLETE arrives, which lets a test tell a run that never completed
    // from one with a time.
    double completeAt = -1;
    std::vector<std::string> errors;
    // The handlers write into this object through a captured pointer, so a Heard must not be moved
    // or die while its encoder can still dispatch.
    pv::Connections c;
    void listen(ShineMP3Encoder& e, pv::ManualClock& clock) {
        c += e.addEventListener(pv::ProgressEvent::PROGRESS, [this, &clock](pv::Event& ev) {
            auto& p = static_cast<pv::ProgressEvent&>(ev);
            EXPECT_EQ(p.bytesTotal, 100u);
            progress.emplace_back(p.bytesLoaded, clock.nowMs());
        });
        c += e.addEventListener(pv::Event::COMPLETE, [this, &clock](pv::Event&) { completeAt = clock.nowMs(); });
        c += e.addEventListener(ShineMP3Encoder::ERROR, [this](pv::Event& ev) {
            errors.push_back(static_cast<ShineMP3Encoder::ErrorText&>(ev).text);
        });
    }
};

std::vector<uint8_t> wavOf(double seconds) {
    return pv::WavWriter(44100, 1).write(testing_support::tone(440, seconds), 44100, 1);
}

} // namespace

TEST(ShineMP3Encoder, PollsFromThreeSecondsOnAndCompletesWithTheWholeFile) {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    ShineMP3Encoder encoder;
    Heard heard;
    heard.listen(encoder, clock);
    encoder.start(wavOf(0.5));
    EXPECT_TRUE(encoder.mp3Data.empty());
    EXPECT_EQ(encoder.wavData, wavOf(0.5));
    // One millisecond short of 3150, so the next single step shows the exact moment of the first
    // poll.
    loop.advance(3149); // the encoder finishes long before the first poll
    EXPECT_TRUE(heard.progress.empty());
    loop.advance(1);
    ASSERT_EQ(heard.progress.size(), 1u);
    EXPECT_EQ(heard.progress[0], (std::pair<uint64_t, double>{100, 3150}));
    EXPECT_EQ(heard.completeAt, 3150);
    EXPECT_FALSE(encoder.polling());
    auto decoded = pv::Mp3Decoder::decode(encoder.mp3Data);
    // The decoder gives two values per sample, hence the halving. Half a second at 44,100 is
    // 22,050 samples, and the tolerance is two MP3 frames of 1152 samples, because encoding pads
    // to whole frames.
    EXPECT_NEAR(double(decoded.size() / 2), 22050, 2 * 1152);
    // Room for six more polls at 150 ms, none of which may come after completion.
    loop.advance(1000);
    EXPECT_EQ(heard.progress.size(), 1u);
}

TEST(ShineMP3Encoder, ReportsGrowingProgressEvery150ms) {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    ShineMP3Encoder encoder;
    Heard heard;
    heard.listen(encoder, clock);
    // Few turns of the loop: each poll sees what a few slices encoded.
    loop.setFrameRate(1);
    encoder.start(wavOf(20));
    loop.advance(3000);
    // The cap of 2000 turns, 300 seconds of clock time, makes a stuck encoder fail the next check
    // instead of hanging the test.
    for (int i = 0; i < 2000 && heard.completeAt < 0; ++i) loop.advance(150);
    ASSERT_GT(heard.completeAt, 0);
    ASSERT_GE(heard.progress.size(), 1u);
    for (std::size_t i = 0; i < heard.progress.size(); ++i) {
        EXPECT_DOUBLE_EQ(heard.progress[i].second, 3150 + 150.0 * double(i));
        if (i) {
            EXPECT_GE(heard.progress[i].first, heard.progress[i - 1].first);
        }
    }
    EXPECT_EQ(heard.progress.back().first, 100u);
    // Without these two bounds a single report of 100 percent would satisfy the checks above, and
    // growth would go untested.
    EXPECT_GT(heard.progress.size(), 3u);
    EXPECT_LT(heard.progress.front().first, 50u);
}

TEST(ShineMP3Encoder, AnEarlyErrorKeepsThePollFromStarting) {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    ShineMP3Encoder encoder;
    Heard heard;
    heard.listen(encoder, clock);
    encoder.start({'n', 'o', 't', ' ', 'a', ' ', 'w', 'a', 'v'});
    EXPECT_TRUE(heard.errors.empty()); // told from the loop, not inside start
    loop.advance(100);
    ASSERT_EQ(heard.errors.size(), 1u);
    loop.advance(10000);
    EXPECT_TRUE(heard.progress.empty());
    EXPECT_LT(heard.completeAt, 0);
    EXPECT_FALSE(encoder.polling());
}

TEST(ShineMP3Encoder, CancelOrDropTellsNothingMore) {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    Heard heard;
    {
        ShineMP3Encoder encoder;
        heard.listen(encoder, clock);
        encoder.start(wavOf(1));
        // Past the first poll at 3150, so reports may already exist; that is why counts are
        // compared instead of expecting none.
        loop.advance(3200);
        encoder.cancel();
        const auto told = heard.progress.size();
        loop.advance(2000);
        EXPECT_EQ(heard.progress.size(), told);
        encoder.start(wavOf(1));
        // Well before the second run's first poll, so the encoder is destroyed with its wait still
        // pending.
        loop.advance(1000);
    } // dropped while waiting to poll
    const auto told = heard.progress.size();
    loop.advance(5000);
    EXPECT_EQ(heard.progress.size(), told);
    EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST(ShineMP3Encoder, AnEmptyRecordingStillCompletes) {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    ShineMP3Encoder encoder;
    Heard heard;
    heard.listen(encoder, clock);
    encoder.start(wavOf(0));
    loop.advance(3150);
    EXPECT_TRUE(heard.errors.empty());
    EXPECT_EQ(heard.completeAt, 3150);
}
