#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BookClip;
class BookText;
class ShineMP3Encoder;
class SoundMan;

// The recording dialog: a tap on the microphone records from microphone 0
// with a running clock; the tick encodes the recording to MP3 and tells the
// bytes as VoiceoverDialog::MSG_MP3_VOICEOVER. Closing it at any point, even while it
// encodes, discards the work and tells nothing.
class RecordVoiceover : public DialogBase {
public:
    static constexpr double kClockIntervalMs = 250;

    RecordVoiceover();
    ~RecordVoiceover() override;

    void hide(bool animated = true) override;

    // Test access.
    BookClip* recordButton() const { return recordButton_.get(); }
    BookClip* recordingPicture() const { return recordingNow_.get(); }
    BookText* message() const { return message_.get(); }
    SoundMan* recorder() const { return soundMan_.get(); }
    ShineMP3Encoder* encoder() const { return encoder_.get(); }
    bool recordingStarted() const { return startTime_.has_value(); }

private:
    void startRecording();
    void finishRecording();
    void stopSoundMan();
    void stopClock();
    void clockTick();

    std::shared_ptr<BookClip> recordButton_;
    std::shared_ptr<BookClip> recordingNow_;
    std::shared_ptr<BookText> message_;
    std::unique_ptr<ShineMP3Encoder> encoder_;
    std::unique_ptr<SoundMan> soundMan_;
    std::optional<std::vector<float>> samples_;
    std::optional<double> startTime_;
    uint32_t clock_ = 0;
    pv::Connections listening_;
};
