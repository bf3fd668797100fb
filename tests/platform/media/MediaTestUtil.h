/*
 * Produces known signals, runs them through the WAV writer and MP3 encoder, and measures how
 * closely a decoded result follows its source. Samples are floats, interleaved when stereo, at
 * 44100 Hz unless a caller says otherwise. A typical path is sine to encodeMp3 to a decoder, then
 * left and bestCorrelation, which searches for the codec's delay. The file and command helpers
 * carry the same bytes to outside programs and back.
 */
#pragma once
// Helpers shared by the sound tests: known signals and their comparison.
#include "platform/core/EventLoop.h"
#include "platform/media/Mp3Encoder.h"
#include "platform/media/WavWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace media_test {

// The sample count is cut to a whole number: 0.5 s at 44100 Hz gives 22050 samples.
inline std::vector<float> sine(double hz, double seconds, double amplitude = 0.5, int rate = 44100) {
    std::vector<float> s(std::size_t(seconds * rate));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = float(amplitude * std::sin(2 * M_PI * hz * double(i) / rate));
    return s;
}

// Best normalised correlation of b against a over lags 0..maxLag (codec delay).
inline double bestCorrelation(const std::vector<float>& a, const std::vector<float>& b, int maxLag, int* lagOut = nullptr) {
    // Stays -1, with lagOut untouched, when no lag gives a usable comparison.
    double best = -1;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double ab = 0, aa = 0, bb = 0;
        // Only the overlap counts; a lag at or past the end of b gives n = 0 instead of wrapping
        // the unsigned subtraction.
        std::size_t n = std::min(a.size(), b.size() > std::size_t(lag) ? b.size() - std::size_t(lag) : 0);
        for (std::size_t i = 0; i < n; ++i) {
            ab += double(a[i]) * b[i + std::size_t(lag)];
            aa += double(a[i]) * a[i];
            bb += double(b[i + std::size_t(lag)]) * b[i + std::size_t(lag)];
        }
        // Silence or an empty overlap has no energy, and the division below would be by zero.
        if (aa <= 0 || bb <= 0) continue;
        double c = ab / std::sqrt(aa * bb);
        // Strictly greater, so the smallest lag wins among equals.
        if (c > best) {
            best = c;
            if (lagOut) *lagOut = lag;
        }
    }
    return best;
}

// Left channel of interleaved stereo.
inline std::vector<float> left(const std::vector<float>& stereo) {
    std::vector<float> l(stereo.size() / 2);
    for (std::size_t i = 0; i < l.size(); ++i) l[i] = stereo[i * 2];
    return l;
}

// Encodes float samples to MP3 through the WAV writer and the encoder,
// pumping the loop until done.
inline std::vector<uint8_t> encodeMp3(pv::EventLoop& loop, const std::vector<float>& samples, int channels,
                                      std::string* error = nullptr) {
    pv::WavWriter writer(44100, channels);
    pv::Mp3Encoder encoder(loop);
    std::string err;
    encoder.start(writer.write(samples, 44100, channels), [&](const std::string& e) { err = e; });
    // The encoder works only while the loop turns. The turn limit ends the wait if neither 100
    // percent nor an error comes.
    for (int i = 0; i < 100000 && encoder.progress() < 100 && err.empty(); ++i) loop.processPending();
    // Written on success too, as an empty text, so an old message does not survive in the caller's
    // string.
    if (error) *error = err;
    return encoder.mp3();
}

inline void writeFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Output of a command (stdout), for outside judges.
inline std::string capture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

} // namespace media_test
