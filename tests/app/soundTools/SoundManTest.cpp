/*
 * Tests recording from a fake microphone: which settings the device gets, which samples are kept,
 * and how they are brought to 44,100 a second. Samples pushed into the shared device state reach
 * SoundMan when the loop advances, and soundData grows between startRecording and stopRecording.
 * The stop then converts what was captured, so rate and size checks belong after it. A Rig has to
 * exist before the SoundMan, because its constructor installs the fake device factory on the loop.
 */
#include "app/DrawGlobals.h"
#include "app/soundTools/SoundMan.h"
#include "platform/core/EventLoop.h"
#include "platform/media/CaptureDevices.h"
#include "platform/media/FakeCaptureDevice.h"
#include "platform/media/WavWriter.h"
#include "platform/shell/DeviceInfo.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

struct Rig {
    testing_support::LogCapture capture;
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    // Shared with the device the factory makes, so a test can feed samples and read the open flag
    // from outside.
    std::shared_ptr<pv::FakeCaptureDevice::State> mic = std::make_shared<pv::FakeCaptureDevice::State>();
    Rig() {
        pv::CaptureDevices::of(loop).setFactory(
            [state = mic](int) { return std::make_unique<pv::FakeCaptureDevice>(state); });
    }
    // Samples the microphone hears, delivered at the next poll.
    void hear(std::vector<float> samples) {
        mic->pending.insert(mic->pending.end(), samples.begin(), samples.end());
        loop.advance(10);
    }
};

std::vector<float> ramp(std::size_t n) {
    std::vector<float> v(n);
    // Neighbours differ by 0.001, so a sample repeated too often or taken from the wrong place
    // shows up.
    for (std::size_t i = 0; i < n; ++i) v[i] = float(i % 1000) / 1000.0f;
    return v;
}

} // namespace

TEST(SoundMan, ListensWithTheRecorderSettingsAndKeepsOnlyWhatIsRecorded) {
    Rig rig;
    SoundMan man;
    man.startListening();
    ASSERT_NE(man.microphone(), nullptr);
    EXPECT_EQ(man.microphone()->index(), 0);
    EXPECT_EQ(man.microphone()->rate(), 11);
    EXPECT_EQ(man.microphone()->silenceLevel(), 10);
    EXPECT_EQ(man.microphone()->encodeQuality(), 0);
    EXPECT_FALSE(man.microphone()->loopBack());
    EXPECT_TRUE(rig.mic->open);
    EXPECT_EQ(rig.mic->rateHz, 11025);
    rig.hear(std::vector<float>(100, 0.5f)); // before recording: not kept
    man.startRecording();
    EXPECT_EQ(man.microphone()->silenceLevel(), 0); // quiet passages are kept too
    rig.hear(std::vector<float>(3, 0.0f));
    rig.hear({0.25f, -0.5f});
    EXPECT_EQ(man.soundData, (std::vector<float>{0, 0, 0, 0.25f, -0.5f}));
    man.stopRecording();
    EXPECT_FALSE(man.recording());
    EXPECT_EQ(man.soundRate, 44);
    // Five samples at code 11 (11,025 a second) are each repeated four times to reach 44,100,
    // which gives 20.
    EXPECT_EQ(man.soundData.size(), 20u);
    man.stopRecording(); // not recording: nothing changes
    EXPECT_EQ(man.soundData.size(), 20u);
    man.stopListening();
    EXPECT_FALSE(rig.mic->open);
    rig.hear({1, 1, 1});
    EXPECT_EQ(man.soundData.size(), 20u);
}

TEST(SoundMan, TheFirstTabletEncodesAtQualitySix) {
    struct Case {
        const char* os;
        // The model name counts when something stands before it: "XiPad1" matches, while "iPad1"
        // at the very start does not.
        bool first;
    } cases[] = {{"iPhone OS 3.2 iPad1,1", true}, {"iPad1", false}, {"XiPad1", true}, {"Linux 6.1", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.os);
        EXPECT_EQ(DrawGlobals::isiPad1(c.os), c.first);
        Rig rig;
        // Has to be set before startListening, after which the encode quality is read.
        pv::DeviceInfo::of(rig.loop).os = c.os;
        SoundMan man;
        man.startListening();
        EXPECT_EQ(man.microphone()->encodeQuality(), c.first ? 6 : 0);
    }
}

TEST(SoundMan, TwoSecondsAtEveryRateBecome88200Samples) {
    // Rates dividing 44,100 repeat each sample; the others are resampled
    // by their true ratio, so a recording keeps its length.
    struct Case {
        int code;
        std::size_t captured; // two seconds at the code's rate
        int repeats;          // 0: resampled
    } cases[] = {{11, 22050, 4}, {22, 44100, 2}, {44, 88200, 1}, {5, 11024, 0}, {8, 16000, 0}, {16, 32000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Rig rig;
        SoundMan man;
        man.startListening();
        man.microphone()->setRate(c.code);
        man.startRecording();
        auto heard = ramp(c.captured);
        rig.hear(heard);
        man.stopRecording();
        ASSERT_EQ(man.soundData.size(), 88200u);
        EXPECT_EQ(man.soundRate, 44);
        if (c.repeats > 0) {
            // Integer division finds the source: with four repeats, outputs 0 to 3 come from input
            // 0 and output 4 from input 1.
            for (std::size_t i = 0; i < man.soundData.size(); ++i)
                ASSERT_EQ(man.soundData[i], heard[i / std::size_t(c.repeats)]) << i;
        } else {
            // Interpolated: one second in, the value heard one second in.
            EXPECT_NEAR(man.soundData[44100], heard[c.captured / 2], 0.002);
            EXPECT_EQ(man.soundData.front(), heard.front());
        }
    }
    // Two seconds at code 11 make a WAV data chunk of 176,400 bytes.
    auto wav = pv::WavWriter(44100, 1).write(SoundMan::to44k(std::vector<float>(22050, 0.1f), 11), 44100, 1);
    // 22,050 samples become 88,200, at two bytes each, behind a 44-byte WAV header.
    EXPECT_EQ(wav.size(), 44u + 176400u);
}
