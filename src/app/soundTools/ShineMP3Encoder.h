#pragma once
#include "platform/core/EventDispatcher.h"
#include "platform/media/Mp3Encoder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Drives the MP3 encoder over a WAV file: after a 3 s start it polls the
// encoder's progress every 150 ms, telling "progress" (ProgressEvent,
// percent of 100) each time and "complete" at 100, when mp3Data holds the
// whole file; an encoder failure is told as "error" (ErrorText). Dropping
// the driver, or cancel(), stops the work and tells nothing more.
class ShineMP3Encoder : public pv::EventDispatcher {
public:
    static constexpr const char* ERROR = "error";
    static constexpr double kStartDelayMs = 3000;
    static constexpr double kPollMs = 150;

    // The text of an encoder failure.
    class ErrorText : public pv::Event {
    public:
        explicit ErrorText(std::string t) : pv::Event(ERROR), text(std::move(t)) {}
        PV_EVENT_CLONE(ErrorText)
        std::string text;
    };

    ShineMP3Encoder();
    ~ShineMP3Encoder() override;

    std::vector<uint8_t> wavData;
    std::vector<uint8_t> mp3Data;

    void start(std::vector<uint8_t> wav);
    void shineError(const std::string& text);
    void cancel();
    bool polling() const { return pollTimer_ != 0; }

private:
    void poll();
    void stopTimers();

    std::unique_ptr<pv::Mp3Encoder> encoder_;
    uint32_t startTimer_ = 0;
    uint32_t pollTimer_ = 0;
    bool failed_ = false;
};
