/*
 * Sends sines through WAV writer, MP3 encoder and decoder and compares what comes back in length
 * and shape. Encoding runs in slices on the event loop, so a test starts the encoder and then
 * turns the loop until progress reaches 100 or an error arrives. Since a codec adds delay and
 * fills up whole frames, lengths are checked within a few frames and shapes by the best
 * correlation over a range of lags. Damaged inputs check that errors come as text through the
 * callback or the error argument.
 */
#include "MediaTestUtil.h"

#include "platform/core/EventLoop.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/media/Mp3Encoder.h"
#include "platform/media/WavWriter.h"
#include "support/LogCapture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace media_test;

namespace {
// Samples per channel in one MPEG-1 Layer III frame, the step in which encoded lengths grow.
constexpr int kFrame = 1152;
}

struct RoundTripCase {
    const char* name;
    int channels;
    double seconds;
};

class Mp3RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// A known sine through our WAV writer and the encoder comes back from both
// libmpg123 and ffmpeg with its length (whole frames plus the codec delay)
// and its shape.
TEST_P(Mp3RoundTrip, SineDecodesBackWithLengthAndShape) {
    const auto& c = GetParam();
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    auto mono = sine(440, c.seconds);
    std::vector<float> input = mono;
    // Each sample goes to both sides, so the left channel can later be compared with the mono
    // source.
    if (c.channels == 2) {
        input.clear();
        for (float v : mono) {
            input.push_back(v);
            input.push_back(v);
        }
    }
    std::string error;
    auto mp3 = encodeMp3(loop, input, c.channels, &error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_GT(mp3.size(), 100u);

    auto decoded = pv::Mp3Decoder::decode(mp3, &error);
    ASSERT_TRUE(error.empty()) << error;
    // The decoder gives interleaved stereo for mono input too, hence the halving.
    std::size_t frames = decoded.size() / 2;
    // Rounds up to whole frames: 44100 samples need 39 frames, which is 44928 samples.
    std::size_t wholeFrames = (mono.size() + kFrame - 1) / kFrame * kFrame;
    EXPECT_GE(frames, mono.size());
    EXPECT_LE(frames, wholeFrames + 2 * kFrame) << "decoded " << frames << " of " << mono.size();
    int lag = 0;
    // The lag range of 3000 samples takes up the codec delay, which would otherwise put the two
    // sines out of step.
    EXPECT_GT(bestCorrelation(mono, left(decoded), 3000, &lag), 0.9);

    // From here on an outside decoder judges the same bytes. Without it the test is reported as
    // skipped, though the checks above have already run.
    if (!testing_support::haveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg missing";
    testing_support::TempHome home;
    auto in = home.path() / "sine.mp3";
    auto out = home.path() / "sine.f32";
    writeFile(in, mp3);
    // Asks for raw 32-bit little-endian floats in mono, which the memcpy below can take over
    // directly on a little-endian host.
    std::string cmd = "ffmpeg -v error -y -i '" + in.string() + "' -f f32le -ac 1 -ar 44100 '" + out.string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto raw = readFile(out);
    std::vector<float> judged(raw.size() / 4);
    std::memcpy(judged.data(), raw.data(), judged.size() * 4);
    EXPECT_GE(judged.size() + kFrame, mono.size()); // ffmpeg trims the decoder delay
    EXPECT_LE(judged.size(), wholeFrames + 2 * kFrame);
    EXPECT_GT(bestCorrelation(mono, judged, 3000), 0.9);
}

// The third argument turns each case's name into the test's suffix, so names must differ and hold
// only letters, digits and underscores. The 0.1 s case is 4410 samples, less than four frames.
INSTANTIATE_TEST_SUITE_P(Sines, Mp3RoundTrip,
                         ::testing::Values(RoundTripCase{"mono_1s", 1, 1.0}, RoundTripCase{"stereo_2s", 2, 2.0},
                                           RoundTripCase{"mono_short", 1, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mp3Encoder, WorksInSlicesSoTheLoopStaysAlive) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    pv::WavWriter writer;
    pv::Mp3Encoder encoder(loop);
    encoder.setFramesPerSlice(5);
    bool failed = false;
    encoder.start(writer.write(sine(440, 2.0), 44100, 1), [&](const std::string&) { failed = true; });
    // start only prepares the work; progress stays 0 until the loop turns.
    EXPECT_EQ(encoder.progress(), 0);
    std::vector<int> seen;
    for (int turn = 0; turn < 1000 && encoder.progress() < 100; ++turn) {
        loop.processPending();
        seen.push_back(encoder.progress());
    }
    EXPECT_FALSE(failed);
    ASSERT_EQ(seen.back(), 100);
    // 2 s are 77 frames: at 5 a turn that takes 16 turns, each one reporting more.
    EXPECT_EQ(seen.size(), 16u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    // The first turn encodes 5 of 77 frames, about 6 percent.
    EXPECT_LT(seen.front(), 10);
    EXPECT_FALSE(encoder.running());
}

TEST(Mp3Encoder, BadWavReportsThroughTheLoopNotInsideStart) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* fragment;
    };
    pv::WavWriter writer;
    auto good = writer.write(sine(440, 0.1), 44100, 1);
    auto eightBit = good;
    eightBit[34] = 8; // bits per sample
    auto oddRate = good;
    // The rate is stored low byte first: 0xAC44 is 44100, and changing the low byte makes 0xAC11.
    oddRate[24] = 0x11; // 44100 -> 44049
    // The header-only case keeps 36 bytes, which ends right before the data chunk begins.
    std::vector<Case> cases = {
        {"empty", {}, "RIFF"},
        {"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, "RIFF"},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 36), "no data"},
        {"8-bit", eightBit, "16-bit"},
        {"odd rate", oddRate, "rate"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        pv::ManualClock clock;
        pv::EventLoop loop(clock);
        testing_support::LogCapture log;
        pv::Mp3Encoder encoder(loop);
        std::string error;
        encoder.start(c.bytes, [&](const std::string& e) { error = e; });
        // start has returned and the callback must not have run yet; the next loop turn delivers
        // the error. A caller can thus finish its own setup before hearing of a failure.
        EXPECT_TRUE(error.empty());
        loop.processPending();
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_TRUE(log.contains(c.fragment));
        EXPECT_EQ(encoder.progress(), 0);
        EXPECT_TRUE(encoder.mp3().empty());
    }
}

TEST(Mp3Encoder, TruncatedDataChunkEncodesWhatIsThere) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    pv::WavWriter writer;
    auto wav = writer.write(sine(440, 1.0), 44100, 1);
    // 44 header bytes plus 44100 data bytes, which are 22050 samples of 16 bits.
    wav.resize(44 + 44100); // half a second; the header still says one
    pv::Mp3Encoder encoder(loop);
    std::string error;
    encoder.start(wav, [&](const std::string& e) { error = e; });
    for (int i = 0; i < 1000 && encoder.progress() < 100; ++i) loop.processPending();
    EXPECT_TRUE(error.empty());
    auto decoded = pv::Mp3Decoder::decode(encoder.mp3());
    // Three frames of slack cover the rounding to whole frames and the codec delay.
    EXPECT_NEAR(double(decoded.size() / 2), 22050.0, 3 * kFrame);
}

TEST(Mp3Decoder, CorruptInputGivesNoSamplesAndATextNotACrash) {
    std::vector<uint8_t> noise(20000);
    // A fixed seed gives the same noise in every run. The bytes come from the middle bits because
    // the low bits of such a generator repeat quickly.
    uint32_t x = 12345;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    std::string error;
    auto none = pv::Mp3Decoder::decode(noise, &error);
    // Random bytes may hold a stray sync word; what matters is that nothing
    // crashes and an empty result comes with a reason.
    if (none.empty()) {
        EXPECT_FALSE(error.empty());
    }
    // Cleared so that the text checked below can only come from the empty input.
    error.clear();
    EXPECT_TRUE(pv::Mp3Decoder::decode({}, &error).empty());
    EXPECT_FALSE(error.empty());
}

TEST(Mp3Decoder, LowRateStreamIsResampledTo44k) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    // 22.05 kHz mono, 1 s: comes out as 1 s at 44.1 kHz stereo.
    auto s = sine(440, 1.0, 0.5, 22050);
    pv::WavWriter writer(22050, 1);
    pv::Mp3Encoder encoder(loop);
    std::string error;
    encoder.start(writer.write(s, 22050, 1), [&](const std::string& e) { error = e; });
    for (int i = 0; i < 1000 && encoder.progress() < 100; ++i) loop.processPending();
    ASSERT_TRUE(error.empty()) << error;
    pv::Mp3Decoder decoder;
    std::vector<float> out;
    ASSERT_TRUE(decoder.feed(encoder.mp3().data(), encoder.mp3().size(), out));
    // Reports the rate of the stream itself, although the samples in out are already at 44.1 kHz.
    EXPECT_EQ(decoder.sourceRate(), 22050);
    EXPECT_NEAR(double(out.size() / 2), 44100.0, 4 * kFrame);
    // Compared with a sine made at 44.1 kHz. The lag range is wider here because each sample of
    // delay at 22.05 kHz becomes two after resampling.
    EXPECT_GT(bestCorrelation(sine(440, 1.0), left(out), 4000), 0.9);
}
