/*
 * Turns a run of float samples into a complete WAV file in memory: a 44-byte header, then 16-bit
 * PCM. The output frame count is settled first, since the header's size fields precede the audio.
 * The loop then picks one source frame per output frame, adapts its channels and converts each
 * value.
 */
#include "platform/media/WavWriter.h"

#include <algorithm>
#include <cmath>

namespace pv {
namespace {
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(tag[i]));
}
} // namespace

// Full scale is 32767 on both sides, so -1 becomes -32767, and 0.5 becomes 16384 (16383.5 rounded
// away from zero).
int16_t WavWriter::toPcm16(float v) {
    if (!(v == v)) return 0; // NaN
    v = std::clamp(v, -1.0f, 1.0f);
    return int16_t(std::lround(v * 32767.0f));
}

std::vector<uint8_t> WavWriter::write(const float* samples, std::size_t count, int inputRate, int inputChannels) const {
    int inCh = inputChannels == 2 ? 2 : 1;
    int outCh = channels_ == 2 ? 2 : 1;
    int inRate = inputRate > 0 ? inputRate : rate_;
    std::size_t inFrames = count / std::size_t(inCh);
    std::size_t outFrames = inRate == rate_ ? inFrames : std::size_t(double(inFrames) * rate_ / inRate);

    uint32_t dataBytes = uint32_t(outFrames * std::size_t(outCh) * 2);
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, uint32_t(outCh));
    put32(out, uint32_t(rate_));
    put32(out, uint32_t(rate_ * outCh * 2));
    put16(out, uint32_t(outCh * 2));
    put16(out, 16);
    putTag(out, "data");
    put32(out, dataBytes);

    for (std::size_t f = 0; f < outFrames; ++f) {
        // The position is truncated, not interpolated: from 22050 to 44100 Hz, output frame 199 of
        // a 100-frame input reads frame 99. The cap stops rounding from stepping past the last
        // input frame.
        std::size_t src = inRate == rate_ ? f : std::min(inFrames - 1, std::size_t(double(f) * inRate / rate_));
        const float* frame = samples + src * std::size_t(inCh);
        float l = frame[0];
        float r = inCh == 2 ? frame[1] : frame[0];
        if (outCh == 1) {
            put16(out, uint16_t(toPcm16(inCh == 2 ? (l + r) * 0.5f : l)));
        } else {
            put16(out, uint16_t(toPcm16(l)));
            put16(out, uint16_t(toPcm16(r)));
        }
    }
    return out;
}

} // namespace pv
