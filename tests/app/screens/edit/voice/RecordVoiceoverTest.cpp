/*
 * Runs the voice recording dialog against a fake microphone, from the record button to the
 * finished MP3. Samples pushed into the shared microphone state reach the recorder; the tick turns
 * them into WAV data for the encoder, and the MP3 bytes come back over the bus into told. Time
 * moves only when a test advances the loop, so clock texts and encoding can be checked at chosen
 * moments. The other tests leave this path early: by closing, by ticking without samples, with no
 * microphone, or with an encoder error.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/voice/RecordVoiceover.h"
#include "app/screens/edit/voice/VoiceoverDialog.h"
#include "app/soundTools/ShineMP3Encoder.h"
#include "app/soundTools/SoundMan.h"
#include "app/ui/controls/BookClip.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/IconClass.h"
#include "app/ui/controls/BookButton.h"
#include "platform/media/CaptureDevices.h"
#include "platform/media/FakeCaptureDevice.h"
#include "platform/media/Mp3Decoder.h"
#include "support/Tones.h"

#include <any>

namespace {

class RecordVoiceoverTest : public UiTest {
protected:
    RecordVoiceoverTest() {
        VantrelBus::init();
        VantrelBus::listen(VoiceoverDialog::MSG_MP3_VOICEOVER, VantrelBus::fn([this](const BusData& d) {
                               told.push_back(std::any_cast<std::vector<uint8_t>>(d));
                           }));
        // Each device made here shares the one mic state, which lets the tests feed samples and
        // read back whether the device is open and at what rate. It is set before the dialog
        // exists, so the dialog's recorder gets the fake.
        pv::CaptureDevices::of(loop).setFactory(
            [state = mic](int) { return std::make_unique<pv::FakeCaptureDevice>(state); });
        dialog = std::make_shared<RecordVoiceover>();
        stage().addChild(dialog);
        loop.advance(600); // faded in
    }

    // The bottom bar's buttons by icon.
    BookButton* button(const IconClass& icon) {
        for (auto& child : dialog->toolbarBottom->children())
            if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon && b->visible()) return b;
        return nullptr;
    }
    // Queues the samples and runs the loop for 10 ms so that they are picked up. Those 10 ms also
    // count on the dialog's clock.
    void hear(std::vector<float> samples) {
        mic->pending.insert(mic->pending.end(), samples.begin(), samples.end());
        loop.advance(10);
    }
    std::string message() { return dialog->message()->text(); }

    std::shared_ptr<pv::FakeCaptureDevice::State> mic = std::make_shared<pv::FakeCaptureDevice::State>();
    std::shared_ptr<RecordVoiceover> dialog;
    std::vector<std::vector<uint8_t>> told;
};

} // namespace

TEST_F(RecordVoiceoverTest, RecordsShowsItsClockEncodesAndTellsTheMp3) {
    EXPECT_EQ(dialog->width(), 396);
    EXPECT_EQ(dialog->height(), 390);
    EXPECT_EQ(dialog->titleLabel()->text(), GetText::message("recordvoiceover_record_voiceover"));
    EXPECT_EQ(message(), GetText::message("recordvoiceover_tap_mic"));
    EXPECT_TRUE(dialog->recordButton()->visible());
    EXPECT_FALSE(dialog->recordingPicture()->visible());
    ASSERT_NE(button(IconCross), nullptr);
    EXPECT_EQ(button(IconTick), nullptr);

    press(*dialog->recordButton());
    ASSERT_TRUE(dialog->recordingStarted());
    EXPECT_FALSE(dialog->recordButton()->visible());
    EXPECT_TRUE(dialog->recordingPicture()->visible());
    EXPECT_EQ(message(), GetText::message("recordvoiceover_recording"));
    ASSERT_NE(button(IconTick), nullptr);
    EXPECT_TRUE(mic->open);
    EXPECT_EQ(mic->rateHz, 11025);

    // The clock's first tick comes 250 ms after the start.
    loop.advance(249);
    EXPECT_EQ(message(), GetText::message("recordvoiceover_recording"));
    loop.advance(1);
    EXPECT_EQ(message(), DrawGlobals::formatMSAsDescTime(250, true, false));
    auto tone = testing_support::tone(440, 2, 0.5, 11025);
    hear(tone);
    // 250 ms for the first tick and 10 ms inside hear have already passed, so this brings the
    // recording to 64,750 ms. The text expected is 65 seconds, so 64.75 is not cut down to 64.
    loop.advance(64750 - 260);
    EXPECT_EQ(message(), "1 min, 5 seconds");

    press(*button(IconTick));
    EXPECT_EQ(button(IconTick), nullptr);
    ASSERT_NE(dialog->statusLabel(), nullptr);
    loop.advance(600);
    EXPECT_EQ(dialog->statusLabel()->text(), GetText::message("recordvoiceover_processing"));
    EXPECT_FALSE(mic->open);
    EXPECT_EQ(dialog->recorder(), nullptr);
    ASSERT_NE(dialog->encoder(), nullptr);
    // Two seconds at 11,025 a second: 88,200 samples, a data chunk of 176,400 bytes.
    EXPECT_EQ(dialog->encoder()->wavData.size(), 44u + 176400u);
    // Read after the tick and compared again after three more seconds, when a clock still running
    // would show a later time.
    const std::string clock = message();
    EXPECT_TRUE(told.empty());
    loop.advance(3000);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(message(), clock); // the clock stopped
    auto decoded = pv::Mp3Decoder::decode(told[0]);
    // An MP3 frame holds 1152 samples, and encoding pads to whole frames, so the length may differ
    // by up to three frames, 3456 samples. The size is halved because the decoded values come in
    // pairs, one for each channel.
    EXPECT_NEAR(double(decoded.size() / 2), 88200, 3 * 1152);
    EXPECT_TRUE(dialog->hiding());
    loop.advance(1000);
    EXPECT_EQ(dialog->parent(), nullptr);
    // Still one message after the dialog has left the stage: closing does not send the recording a
    // second time.
    EXPECT_EQ(told.size(), 1u);
}

// The cross must drop the work at either stage, recording or encoding. Each round opens its own
// dialog, since the one before has closed.
TEST_F(RecordVoiceoverTest, ClosingDiscardsTheWorkAndTellsNothing) {
    struct Case {
        const char* name;
        bool tick; // cross after the tick, while encoding
    } cases[] = {{"while recording", false}, {"while encoding", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog = std::make_shared<RecordVoiceover>();
        stage().addChild(dialog);
        loop.advance(600);
        press(*dialog->recordButton());
        hear(std::vector<float>(11025, 0.25f));
        if (c.tick) {
            press(*button(IconTick));
            ASSERT_NE(dialog->encoder(), nullptr);
        }
        press(*button(IconCross));
        EXPECT_FALSE(mic->open); // the recorder stopped listening
        EXPECT_EQ(dialog->recorder(), nullptr);
        // Much longer than the 3 seconds in which the two-second recording above is encoded, so a
        // result from work that was not dropped would show up in told.
        loop.advance(10000);
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(dialog->parent(), nullptr);
    }
}

// The tick can come before any sample has arrived. The WAV data is then just its header, and
// encoding it still ends in one message.
TEST_F(RecordVoiceoverTest, TickRightAfterTheStartStillEncodes) {
    press(*dialog->recordButton());
    press(*button(IconTick));
    ASSERT_NE(dialog->encoder(), nullptr);
    EXPECT_EQ(dialog->encoder()->wavData.size(), 44u); // no samples yet
    loop.advance(3200);
    EXPECT_EQ(told.size(), 1u);
}

// The dialog goes into its recording state even when the device fails to open, so the tick is
// there to press. With no recording behind it, the tick closes the dialog without starting the
// encoder.
TEST_F(RecordVoiceoverTest, AMicrophoneThatCannotOpenRecordsNothing) {
    mic->available = false;
    press(*dialog->recordButton());
    loop.advance(1000);
    press(*button(IconTick));
    EXPECT_TRUE(dialog->hiding()); // nothing to encode: closed without telling
    loop.advance(5000);
    EXPECT_TRUE(told.empty());
}

TEST_F(RecordVoiceoverTest, AnEncoderErrorKeepsTheDialogProcessing) {
    press(*dialog->recordButton());
    hear(std::vector<float>(1000, 0.1f));
    press(*button(IconTick));
    ASSERT_NE(dialog->encoder(), nullptr);
    // Reports the failure by hand while the encoder is at work. The dialog neither tells nor
    // closes by itself afterwards; the cross remains the way out.
    dialog->encoder()->shineError("encoder failed");
    loop.advance(10000);
    EXPECT_TRUE(told.empty());
    EXPECT_FALSE(dialog->hiding());
    press(*button(IconCross));
    EXPECT_TRUE(dialog->hiding());
}
