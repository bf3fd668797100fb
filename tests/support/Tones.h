/*
 * Makes test sounds: a sine wave as float samples, and the same wave wrapped as WAV and encoded to
 * MP3. Encoding proceeds on the given loop, so mp3Tone runs that loop itself and returns only when
 * the result is ready.
 */
#pragma once
#include "platform/core/EventLoop.h"
#include "platform/media/Mp3Encoder.h"
#include "platform/media/WavWriter.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace testing_support {

// Mono sine samples at 44.1 kHz.
inline std::vector<float> tone(double hz, double seconds, double level = 0.5, int rate = 44100) {
    // The count is cut to whole samples: 0.5 seconds gives 22050.
    std::vector<float> out(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = float(level * std::sin(2 * M_PI * hz * double(i) / rate));
    return out;
}

// An MP3 file of a mono tone, encoded on the given loop.
inline std::vector<uint8_t> mp3Tone(pv::EventLoop& loop, double hz, double seconds, double level = 0.5) {
    // The rate here must equal tone's default, or the pitch and length would change.
    auto wav = pv::WavWriter(44100, 1).write(tone(hz, seconds, level), 44100, 1);
    pv::Mp3Encoder encoder(loop);
    encoder.setFramesPerSlice(1000);
    std::string error;
    encoder.start(std::move(wav), [&](const std::string& e) { error = e; });
    // Waiting ends at full progress, at an error or at the time limit; only the first returns
    // data.
    if (!loop.runUntil([&] { return encoder.progress() >= 100 || !error.empty(); }, 20000) || !error.empty())
        throw std::runtime_error("mp3Tone: " + error);
    return encoder.mp3();
}

} // namespace testing_support
