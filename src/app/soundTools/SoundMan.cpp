/*
 * Collects microphone samples while a recording runs and converts them to one fixed rate at its
 * end. startListening() must come first to open the microphone; its listener stays connected
 * between recordings and drops samples unless recording_ is set. startRecording() empties the
 * buffer, and stopRecording() resamples it in place.
 */
#include "app/soundTools/SoundMan.h"

#include "app/DrawGlobals.h"
#include "platform/core/EventLoop.h"
#include "platform/media/SampleDataEvent.h"
#include "platform/shell/DeviceInfo.h"

#include <cmath>

SoundMan::SoundMan() = default;

SoundMan::~SoundMan() { stopListening(); }

void SoundMan::startListening(int32_t index) {
    stopListening();
    microphone_ = pv::Microphone::get(index);
    microphone_->setRate(11);
    microphone_->setEncodeQuality(DrawGlobals::isiPad1(pv::DeviceInfo::of(pv::EventLoop::current()).os) ? 6 : 0);
    microphone_->setLoopBack(false);
    microphone_->setSilenceLevel(10);
    sampleData_ = microphone_->addEventListener(pv::SampleDataEvent::SAMPLE_DATA, [this](pv::Event& e) {
        if (!recording_) return;
        const auto& data = static_cast<pv::SampleDataEvent&>(e).data;
        soundData.insert(soundData.end(), data.begin(), data.end());
    });
}

void SoundMan::startRecording() {
    recording_ = true;
    if (microphone_) microphone_->setSilenceLevel(0);
    soundData.clear();
}

void SoundMan::stopRecording() {
    // A second stop must not convert the samples again.
    if (!recording_) return;
    recording_ = false;
    soundRate = microphone_ ? microphone_->rate() : 44;
    soundData = to44k(soundData, soundRate);
    soundRate = 44;
}

void SoundMan::stopListening() { sampleData_.disconnect(); }

std::vector<float> SoundMan::to44k(const std::vector<float>& in, int rateCode) {
    if (rateCode == 44) return in;
    const int hz = pv::Microphone::rateHz(rateCode);
    if (hz <= 0 || in.empty()) return in;
    std::vector<float> out;
    if (44100 % hz == 0) {
        // Whole numbers n from 0 below 44 / code: 4 at 11, 2 at 22.
        const int repeats = (44 + rateCode - 1) / rateCode;
        out.reserve(in.size() * std::size_t(repeats));
        for (float v : in) out.insert(out.end(), std::size_t(repeats), v);
        return out;
    }
    // Linear interpolation at the true ratio.
    const double step = double(hz) / 44100.0;
    // The output length follows the true ratio: 800 samples at 8000 Hz become 800 * 44100 / 8000 =
    // 4410.
    const auto count = std::size_t(std::llround(double(in.size()) * 44100.0 / hz));
    out.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        double at = double(i) * step;
        auto j = std::size_t(at);
        // Positions at or past the last sample have no right neighbour to blend with, so they hold
        // the last value.
        if (j + 1 >= in.size()) {
            out[i] = in.back();
            continue;
        }
        double f = at - double(j);
        out[i] = float(in[j] * (1 - f) + in[j + 1] * f);
    }
    return out;
}
