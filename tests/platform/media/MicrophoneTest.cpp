/*
 * Drives the microphone through a fake capture device and a manual clock, so sample blocks arrive
 * just when a test says. A test puts samples into the shared fake state and advances the loop; the
 * microphone picks them up and dispatches them to its listeners. Adding a listener is what opens
 * the device, and the fake's open flag, rate and open count show what the microphone asked of it.
 */
#include "platform/core/EventLoop.h"
#include "platform/media/CaptureDevices.h"
#include "platform/media/FakeCaptureDevice.h"
#include "platform/media/Microphone.h"
#include "platform/media/SampleDataEvent.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using pv::FakeCaptureDevice;
using pv::Microphone;
using pv::SampleDataEvent;

namespace {
// The clock stands before the loop because the loop is built on it and must be destroyed first.
// The factory must be in place before a test calls Microphone::get, which asks it for a device.
struct Rig {
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::shared_ptr<FakeCaptureDevice::State> fake = std::make_shared<FakeCaptureDevice::State>();
    std::vector<int> indices;
    Rig() {
        // The lambda keeps this, so a Rig has to stay where it was built. Devices made here share
        // one state, which the test can read and fill from outside.
        pv::CaptureDevices::of(loop).setFactory([this](int index) {
            indices.push_back(index);
            return std::make_unique<FakeCaptureDevice>(fake);
        });
    }
};
} // namespace

TEST(Microphone, CapturesWhileListenedToAtTheRateCode) {
    Rig rig;
    auto mic = Microphone::get(0);
    ASSERT_EQ(rig.indices, std::vector<int>{0});
    mic->setRate(11);
    mic->setSilenceLevel(0);
    // Getting and setting up the microphone does not open the device; the first listener below
    // does.
    EXPECT_FALSE(rig.fake->open);
    std::vector<float> got;
    auto c = mic->on<SampleDataEvent>(SampleDataEvent::SAMPLE_DATA, [&](SampleDataEvent& e) {
        got.insert(got.end(), e.data.begin(), e.data.end());
    });
    EXPECT_TRUE(rig.fake->open);
    EXPECT_EQ(rig.fake->rateHz, 11025);
    rig.fake->pending = {0.0f, 0.0f, 0.0f}; // silence passes at level 0
    rig.loop.advance(10);
    rig.fake->pending = {0.5f, -0.5f};
    rig.loop.advance(10);
    EXPECT_EQ(got, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.5f, -0.5f}));
    // Both samples of the last block have magnitude 0.5, which is 50 on the 0 to 100 scale.
    EXPECT_DOUBLE_EQ(mic->activityLevel(), 50);
    c.disconnect();
    EXPECT_FALSE(rig.fake->open);
    EXPECT_FALSE(mic->capturing());
}

TEST(Microphone, SilenceLevelHoldsBackQuietBlocksAfterTheTimeout) {
    Rig rig;
    auto mic = Microphone::get(0);
    mic->setRate(11);
    mic->setSilenceLevel(10, 100); // 100 ms of quiet before blocks are held back
    int blocks = 0;
    auto c = mic->on<SampleDataEvent>(SampleDataEvent::SAMPLE_DATA, [&](SampleDataEvent&) { ++blocks; });
    auto push = [&](float v, int n) {
        rig.fake->pending.assign(std::size_t(n), v);
        // The clock moves 5 ms per block, however long its audio is, so the timeout has to be
        // counted in samples, not in clock time.
        rig.loop.advance(5);
    };
    // 552 samples at 11025 Hz last 50.07 ms, so two blocks just pass the 100 ms limit; with 551
    // they would stop at 99.95 ms.
    push(0.01f, 552);  // 50 ms quiet: still delivered
    push(0.01f, 552);  // 100 ms quiet: held back
    push(0.01f, 552);
    EXPECT_EQ(blocks, 1);
    push(0.3f, 100);   // speech again
    // The loud block restarted the quiet count, and 100 samples add only about 9 ms.
    push(0.01f, 100);  // short quiet after speech passes
    EXPECT_EQ(blocks, 3);
}

TEST(Microphone, BadRateCodeAndMissingDevice) {
    Rig rig;
    testing_support::LogCapture log;
    auto mic = Microphone::get(3);
    mic->setRate(11);
    // An unknown code is logged and leaves the earlier rate in force.
    mic->setRate(12);
    EXPECT_EQ(mic->rate(), 11);
    EXPECT_TRUE(log.contains("unknown rate code 12"));
    mic->setLoopBack(true);
    EXPECT_FALSE(mic->loopBack());

    rig.fake->available = false;
    auto c = mic->addEventListener(SampleDataEvent::SAMPLE_DATA, [](pv::Event&) {});
    EXPECT_FALSE(mic->capturing());
    rig.loop.advance(100); // nothing polls a device that did not open
}

TEST(Microphone, RateChangeWhileCapturingReopens) {
    Rig rig;
    auto mic = Microphone::get(0);
    auto c = mic->addEventListener(SampleDataEvent::SAMPLE_DATA, [](pv::Event&) {});
    // Without setRate the device opens at 8000 Hz.
    EXPECT_EQ(rig.fake->rateHz, 8000);
    mic->setRate(44);
    EXPECT_EQ(rig.fake->rateHz, 44100);
    EXPECT_EQ(rig.fake->opens, 2);
    EXPECT_TRUE(rig.fake->open);
}
