/*
 * Captures sound while "sampleData" has a listener and hands it on as events. listenersChanged()
 * opens or closes the device; an open device comes with a loop poller, whose poll() takes the
 * arrived samples, measures their peak, applies the silence gate and dispatches them. capturing_
 * is set only after a successful open and guards against opening or closing twice.
 */
#include "platform/media/Microphone.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/media/CaptureDevices.h"
#include "platform/media/SampleDataEvent.h"

#include <algorithm>
#include <cmath>

namespace pv {

std::unique_ptr<Microphone> Microphone::get(int index) {
    EventLoop& loop = EventLoop::current();
    return std::make_unique<Microphone>(loop, index, CaptureDevices::of(loop).make(index));
}

Microphone::Microphone(EventLoop& loop, int index, std::unique_ptr<CaptureDevice> device)
    : loop_(loop), index_(index), device_(std::move(device)) {}

// Also drops the poller, whose callback holds `this`.
Microphone::~Microphone() { closeDevice(); }

int Microphone::rateHz(int code) {
    switch (code) {
    case 5: return 5512;
    case 8: return 8000;
    case 11: return 11025;
    case 16: return 16000;
    case 22: return 22050;
    case 44: return 44100;
    default: return 0;
    }
}

void Microphone::setRate(int code) {
    // Zero marks an unknown code. Refusing it here keeps rateCode_ valid, and poll() divides by
    // its rate.
    if (rateHz(code) == 0) {
        Log::warn("Microphone", "unknown rate code " + std::to_string(code) + ", keeping " + std::to_string(rateCode_));
        return;
    }
    if (code == rateCode_) return;
    rateCode_ = code;
    if (capturing_) { // reopen at the new rate
        closeDevice();
        openDevice();
    }
}

void Microphone::setSilenceLevel(double level, int timeoutMs) {
    silenceLevel_ = std::clamp(level, 0.0, 100.0);
    // A negative timeout keeps the current one.
    if (timeoutMs >= 0) silenceTimeoutMs_ = timeoutMs;
    quietMs_ = 0;
}

void Microphone::setLoopBack(bool on) {
    // Playing the microphone to the speaker is never wanted here (it would
    // be recorded again); the request is noted and refused.
    if (on) Log::trace("Microphone", "loop-back is not available; the microphone stays off the speaker");
}

void Microphone::listenersChanged(const std::string& type) {
    if (type != SampleDataEvent::SAMPLE_DATA) return;
    bool wanted = hasEventListener(type);
    if (wanted && !capturing_) openDevice();
    if (!wanted && capturing_) closeDevice();
}

void Microphone::openDevice() {
    if (!device_) {
        Log::warn("Microphone", "no microphone number " + std::to_string(index_));
        return;
    }
    if (!device_->open(rateHz(rateCode_))) return; // the device logs why
    capturing_ = true;
    quietMs_ = 0;
    poller_ = loop_.addPoller([this] { poll(); });
}

void Microphone::closeDevice() {
    // Disconnected first, so no poll reads a closed device.
    poller_.disconnect();
    if (capturing_ && device_) device_->close();
    capturing_ = false;
}

void Microphone::poll() {
    scratch_.clear();
    device_->read(scratch_);
    if (scratch_.empty()) return;
    float peak = 0;
    for (float v : scratch_) peak = std::max(peak, std::abs(v));
    // A peak of 0.05 gives 5, which is under the default level of 10.
    activity_ = std::min(100.0, double(peak) * 100.0);
    if (silenceLevel_ > 0 && activity_ < silenceLevel_) {
        // 800 samples at 8,000 Hz add 100 ms, so with a 2,000 ms timeout 19 such quiet blocks
        // still go out and the 20th is held back. One louder block starts the count again.
        quietMs_ += double(scratch_.size()) * 1000.0 / rateHz(rateCode_);
        if (quietMs_ >= silenceTimeoutMs_) return; // silent: held back
    } else {
        quietMs_ = 0;
    }
    SampleDataEvent e(std::move(scratch_));
    // A moved-from vector has no specified content, so it is replaced by an empty one before
    // listeners run.
    scratch_ = {};
    dispatchEvent(e);
}

} // namespace pv
