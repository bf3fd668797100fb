/*
 * Runs one MP3 encoding job on the event loop. start() drops any earlier job, hands the WAV bytes
 * to a new encoder and arms a single delay timer, which in turn arms a repeating poll that reports
 * progress until it reaches 100. Finishing, failing and cancelling all pass through stopTimers(),
 * so no poll is left running after them.
 */
#include "app/soundTools/ShineMP3Encoder.h"

#include "platform/core/EventLoop.h"
#include "platform/net/ProgressEvent.h"

ShineMP3Encoder::ShineMP3Encoder() = default;

ShineMP3Encoder::~ShineMP3Encoder() { cancel(); }

void ShineMP3Encoder::start(std::vector<uint8_t> wav) {
    cancel();
    wavData = std::move(wav);
    mp3Data.clear();
    failed_ = false;
    encoder_ = std::make_unique<pv::Mp3Encoder>();
    // The encoder reports failures from the loop, never inside start().
    encoder_->start(wavData, [this](const std::string& text) { shineError(text); });
    startTimer_ = pv::EventLoop::current().setTimeout(
        [this] {
            startTimer_ = 0;
            if (failed_) return;
            pollTimer_ = pv::EventLoop::current().setInterval([this] { poll(); }, kPollMs);
        },
        kStartDelayMs);
}

void ShineMP3Encoder::poll() {
    int progress = 0;
    try {
        progress = encoder_ ? encoder_->progress() : 0;
    } catch (const std::exception&) {
        progress = 0;
    }
    pv::ProgressEvent report(uint64_t(progress), 100);
    if (progress >= 100) {
        stopTimers();
        // Filled before COMPLETE goes out, so a listener finds the whole file in mp3Data.
        mp3Data = encoder_->mp3();
        dispatchEvent(report);
        dispatchEvent(pv::Event(pv::Event::COMPLETE));
        return;
    }
    dispatchEvent(report);
}

void ShineMP3Encoder::shineError(const std::string& text) {
    failed_ = true;
    stopTimers();
    ErrorText e(text);
    dispatchEvent(e);
}

void ShineMP3Encoder::stopTimers() {
    // The destructor comes through here too, possibly when no loop is current any more.
    if (auto* loop = pv::EventLoop::currentOrNull()) {
        if (startTimer_) loop->clearTimeout(startTimer_);
        if (pollTimer_) loop->clearInterval(pollTimer_);
    }
    startTimer_ = pollTimer_ = 0;
}

void ShineMP3Encoder::cancel() {
    stopTimers();
    if (encoder_) encoder_->cancel();
    encoder_.reset();
}
