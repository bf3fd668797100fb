/*
 * Records speech and hands it on as MP3 bytes over the bus. A press on the microphone picture runs
 * startRecording(), which sets up the recorder and the clock; the tick runs finishRecording(),
 * which wraps the samples as WAV and starts the encoder, whose COMPLETE event tells the bytes and
 * hides the dialog. hide() stops whatever is still running. startTime_ is not cleared once set, so
 * one dialog makes one recording.
 */
#include "app/screens/edit/voice/RecordVoiceover.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/voice/VoiceoverDialog.h"
#include "app/soundTools/ShineMP3Encoder.h"
#include "app/soundTools/SoundMan.h"
#include "app/ui/align/Alignment.h"
#include "app/ui/controls/BookClip.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/media/WavWriter.h"
#include "platform/net/ProgressEvent.h"
#include "platform/shell/MouseEvent.h"

namespace {
const char* const kClassName = "screens.edit.voice::RecordVoiceover";
const IconClass AssetRecordButton{"AssetRecordButton"};
const IconClass AssetRecordingNow{"AssetRecordingNow"};

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

// The picture centred in the content area, its top at y.
void centre(BookClip& clip, double contentWidth, double y) {
    // The qualified call takes DisplayObject's own width, past any override in the clip's class. A
    // picture 160 wide in a content area of 356 lands at x 98.
    clip.setX((contentWidth - clip.pv::DisplayObject::width()) / 2);
    clip.setY(y);
}
} // namespace

RecordVoiceover::RecordVoiceover()
    : DialogBase(IconClass{}, true, true, 396, 390, false, 20, false, true, kClassName) {
    topText(GetText::message("recordvoiceover_record_voiceover"));
    const double contentWidth = 396 - 40;
    recordButton_ = AssetRecordButton.create();
    recordingNow_ = AssetRecordingNow.create();
    centre(*recordButton_, contentWidth, 40);
    centre(*recordingNow_, contentWidth, 40);
    recordingNow_->setVisible(false);
    recordButton_->setButtonMode(true);
    addContentChild(recordButton_);
    addContentChild(recordingNow_);
    message_ = std::make_shared<BookText>(18, ColourPalette::FONT_TOOLBAR_TEXT, true);
    message_->setSelectable(false);
    message_->setMouseEnabled(false);
    message_->setWidth(contentWidth);
    message_->align("center");
    message_->setY(40 + 160 + 20);
    message_->setText(GetText::message("recordvoiceover_tap_mic"));
    addContentChild(message_);
    listening_ += recordButton_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) {
        if (!startTime_ && !hiding()) startRecording();
    });
    addCross();

    encoder_ = std::make_unique<ShineMP3Encoder>();
    listening_ += encoder_->addEventListener(pv::ProgressEvent::PROGRESS, [this](pv::Event& e) {
        // The event's count is read as a percentage, so 45 becomes 0.45.
        setDialogProgress(double(static_cast<pv::ProgressEvent&>(e).bytesLoaded) / 100.0);
    });
    listening_ += encoder_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        // Taken out first, because encoder_ is passed on in the next step and may be empty after
        // it.
        std::vector<uint8_t> mp3 = std::move(encoder_->mp3Data);
        // Dropped after this turn: the driver is still telling its event.
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->postRelease(std::move(encoder_));
        VantrelBus::tell(VoiceoverDialog::MSG_MP3_VOICEOVER, mp3);
        hide();
    });
    // An encoder error leaves the dialog processing until the cross closes it.
}

RecordVoiceover::~RecordVoiceover() {
    // The interval's callback captures this, so it must not outlive the dialog when hide() was
    // never called.
    stopClock();
    soundMan_.reset();
}

void RecordVoiceover::startRecording() {
    recordButton_->setVisible(false);
    recordingNow_->setVisible(true);
    message_->setText(GetText::message("recordvoiceover_recording"));
    addTick([this](pv::MouseEvent*) { finishRecording(); }, false);
    soundMan_ = std::make_unique<SoundMan>();
    soundMan_->startListening(0);
    soundMan_->startRecording();
    auto& loop = pv::EventLoop::current();
    // An optional rather than a plain number, so that a timer reading of 0 still counts as
    // started.
    startTime_ = loop.getTimer();
    clock_ = loop.setInterval([this] { clockTick(); }, kClockIntervalMs);
}

void RecordVoiceover::clockTick() {
    if (!startTime_) return;
    message_->setText(
        DrawGlobals::formatMSAsDescTime(pv::EventLoop::current().getTimer() - *startTime_, true, false));
}

void RecordVoiceover::stopClock() {
    if (clock_)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearInterval(clock_);
    // Zero marks that no interval runs, which makes a second call harmless.
    clock_ = 0;
}

// Both finishRecording() and hide() come through here. The first call resets soundMan_, so a later
// one returns at once and leaves samples_ as it is.
void RecordVoiceover::stopSoundMan() {
    if (!soundMan_) return;
    try {
        // A microphone that never opened recorded nothing, not silence.
        const bool heard = soundMan_->microphone() && soundMan_->microphone()->capturing();
        soundMan_->stopRecording();
        soundMan_->stopListening();
        if (heard) samples_ = std::move(soundMan_->soundData);
    } catch (const std::exception& e) {
        // A throw from the stops skips the move above, so samples_ stays empty and
        // finishRecording() closes the dialog without a result.
        SupportLog::report(source(), std::string("stopSoundMan: ") + e.what(), 4);
    }
    soundMan_.reset();
}

void RecordVoiceover::finishRecording() {
    // Hidden before the work starts, so the tick cannot be pressed again while the encoder runs.
    if (toolbarBottom) toolbarBottom->hideTick();
    botText(GetText::message("recordvoiceover_processing"));
    stopSoundMan();
    stopClock();
    if (!samples_ || !encoder_) {
        hide();
        return;
    }
    // The samples are taken as mono at 44100 a second, so ten seconds are 441000 floats.
    std::vector<uint8_t> wav = pv::WavWriter(44100, 1).write(*samples_, 44100, 1);
    // The encoder works from the WAV bytes alone, so the floats need not stay in memory while it
    // runs.
    samples_.reset();
    encoder_->start(std::move(wav));
}

void RecordVoiceover::hide(bool animated) {
    stopClock();
    stopSoundMan();
    // Must follow stopSoundMan(), which may just have filled samples_.
    samples_.reset();
    // Closing while the encoder works gives up the recording.
    if (encoder_) encoder_->cancel();
    DialogBase::hide(animated);
}
