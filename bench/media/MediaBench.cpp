// Sound hot paths against the libraries alone:
// - mp3_decode_3s: a 3 s MP3 fed to our streaming decoder in 4 KiB pieces
//   (as a download arrives) against one mpg123 feed of the whole file with
//   the same output format: the cost of our streaming and buffering.
// - mix_8_channels_1s: the mixer rendering 1 s of eight playing channels
//   against a plain loop adding eight buffers with their volumes: the cost
//   of channel bookkeeping per frame.
// - mp3_encode_5s: our sliced encoder (WAV parsing, slices on the loop)
//   against a straight libshine loop over the same samples.
#include "platform/core/EventLoop.h"
#include "platform/media/Mixer.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/media/Mp3Encoder.h"
#include "platform/media/Sound.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/WavWriter.h"

#include <benchmark/benchmark.h>
#include <mpg123.h>
extern "C" {
#include <shine/layer3.h>
}

#include <cmath>
#include <vector>

namespace {
// Mono 440 Hz tone at half of full scale, one float per sample. The length is truncated to whole
// samples: sine(3) gives 132300.
std::vector<float> sine(double seconds) {
    std::vector<float> s(std::size_t(seconds * 44100));
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / 44100));
    return s;
}

// Wraps the samples in an in-memory WAV and turns the loop by hand until the encoder reports 100,
// since nothing else here runs it. The result is returned by value because the encoder dies with
// this call.
std::vector<uint8_t> encode(const std::vector<float>& s) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    pv::Mp3Encoder enc(loop);
    enc.start(pv::WavWriter().write(s, 44100, 1), nullptr);
    while (enc.progress() < 100) loop.processPending();
    return enc.mp3();
}

// Encoded on the first call and then kept, so both decode benchmarks work on the same bytes.
const std::vector<uint8_t>& mp3() {
    static const std::vector<uint8_t> bytes = encode(sine(3));
    return bytes;
}

// An output that never pulls sound: pump does nothing, so the frames rendered in MixOurs are the
// ones it asks for itself.
class PullOutput : public pv::AudioOutput {
public:
    void pump(pv::Mixer&) override {}
};

void Mp3DecodeOurs(benchmark::State& state) {
    for (auto _ : state) {
        pv::Mp3Decoder d;
        std::vector<float> out;
        // The last piece is cut to what is left: 10000 bytes would go in as 4096, 4096 and 1808.
        for (std::size_t pos = 0; pos < mp3().size(); pos += 4096)
            d.feed(mp3().data() + pos, std::min<std::size_t>(4096, mp3().size() - pos), out);
        d.finish(out);
        benchmark::DoNotOptimize(out.data());
    }
}

void Mp3DecodeBaseline(benchmark::State& state) {
    mpg123_init();
    for (auto _ : state) {
        mpg123_handle* h = mpg123_new(nullptr, nullptr);
        mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
        // Clears every accepted format first, so the next call leaves one choice and the mono
        // stream comes out as stereo floats at 44100 Hz.
        mpg123_format_none(h);
        mpg123_format(h, 44100, MPG123_STEREO, MPG123_ENC_FLOAT_32);
        mpg123_open_feed(h);
        mpg123_feed(h, mp3().data(), mp3().size());
        std::vector<float> out;
        for (;;) {
            off_t num;
            unsigned char* audio;
            size_t bytes;
            int rc = mpg123_decode_frame(h, &num, &audio, &bytes);
            // Announces the output format before any audio is delivered, so there is nothing to
            // copy yet.
            if (rc == MPG123_NEW_FORMAT) continue;
            // With the whole file already fed, running out of input ends the loop here, as an
            // error would.
            if (rc != MPG123_OK) break;
            const float* f = reinterpret_cast<const float*>(audio);
            // The size is in bytes and a float takes four: a frame of 1152 stereo samples is 9216
            // bytes, or 2304 floats.
            out.insert(out.end(), f, f + bytes / 4);
        }
        benchmark::DoNotOptimize(out.data());
        mpg123_delete(h);
    }
}

void MixOurs(benchmark::State& state) {
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    pv::Mixer& mixer = pv::Mixer::of(loop);
    mixer.setOutput(std::make_unique<PullOutput>());
    pv::Sound sound;
    sound.loadSamples(sine(2));
    std::vector<std::shared_ptr<pv::SoundChannel>> channels;
    std::vector<float> out(2 * 1024);
    for (auto _ : state) {
        // Replacing the eight channels is set-up, kept off the clock so that only rendering is
        // timed.
        state.PauseTiming();
        channels.clear();
        // Starts are staggered by 10 per channel and volumes run from 0.1 to 0.8, which the
        // baseline mirrors with steps of 441 samples (10 ms) and the same volumes.
        for (int i = 0; i < 8; ++i) channels.push_back(sound.play(i * 10.0, 1, 0.1 * (i + 1)));
        state.ResumeTiming();
        // Whole blocks only: 44 calls render 45056 frames, slightly over a second. The baseline
        // loop has the same bounds.
        for (int f = 0; f < 44100; f += 1024) mixer.render(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
}

void MixBaseline(benchmark::State& state) {
    auto s = sine(2);
    std::vector<float> out(2 * 1024);
    for (auto _ : state) {
        for (int f = 0; f < 44100; f += 1024) {
            // The channels are added onto the buffer, so the previous block has to be wiped first.
            std::fill(out.begin(), out.end(), 0.0f);
            for (int c = 0; c < 8; ++c) {
                float vol = 0.1f * float(c + 1);
                // The highest index read is 7 * 441 + 44032 + 1023 = 48142, well inside the 88200
                // samples of the two-second tone.
                std::size_t start = std::size_t(c) * 441 + std::size_t(f);
                for (int i = 0; i < 1024; ++i) {
                    float v = s[start + std::size_t(i)] * vol;
                    out[std::size_t(i) * 2] += v;
                    out[std::size_t(i) * 2 + 1] += v;
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void EncodeOurs(benchmark::State& state) {
    // The WAV is built once outside the timed loop; parsing it is part of start and is timed.
    auto wav = pv::WavWriter().write(sine(5), 44100, 1);
    pv::ManualClock clock;
    pv::EventLoop loop(clock);
    for (auto _ : state) {
        pv::Mp3Encoder enc(loop);
        enc.start(wav, nullptr);
        while (enc.progress() < 100) loop.processPending();
        benchmark::DoNotOptimize(enc.mp3().data());
    }
}

void EncodeBaseline(benchmark::State& state) {
    auto s = sine(5);
    std::vector<int16_t> pcm(s.size());
    // Converted before timing starts, so the loop below measures libshine and the copying around
    // it.
    for (std::size_t i = 0; i < s.size(); ++i) pcm[i] = pv::WavWriter::toPcm16(s[i]);
    for (auto _ : state) {
        shine_config_t config{};
        // Fills in the MPEG defaults, so the mode and bitrate must be set after it or they would
        // be overwritten.
        shine_set_config_mpeg_defaults(&config.mpeg);
        config.wave.channels = PCM_MONO;
        config.wave.samplerate = 44100;
        config.mpeg.mode = MONO;
        config.mpeg.bitr = 128;
        shine_t sh = shine_initialise(&config);
        int spp = shine_samples_per_pass(sh);
        std::vector<uint8_t> out;
        std::vector<int16_t> frame(static_cast<std::size_t>(spp));
        for (std::size_t pos = 0; pos < pcm.size(); pos += std::size_t(spp)) {
            // Zeroes pad a short last pass. With 1152 samples per pass, 220500 samples take 192
            // passes, and the last holds 468 samples and 684 zeroes.
            std::fill(frame.begin(), frame.end(), int16_t(0));
            std::copy(pcm.begin() + long(pos), pcm.begin() + long(std::min(pcm.size(), pos + std::size_t(spp))), frame.begin());
            int written = 0;
            unsigned char* data = shine_encode_buffer_interleaved(sh, frame.data(), &written);
            // The returned buffer belongs to the encoder and is reused by the next call, so its
            // bytes are copied out at once.
            out.insert(out.end(), data, data + written);
        }
        int written = 0;
        // Collects what the encoder still holds; it must come before shine_close, which frees that
        // buffer.
        unsigned char* data = shine_flush(sh, &written);
        out.insert(out.end(), data, data + written);
        shine_close(sh);
        benchmark::DoNotOptimize(out.data());
    }
}
} // namespace

BENCHMARK(Mp3DecodeOurs)->Name("mp3_decode_3s/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Mp3DecodeBaseline)->Name("mp3_decode_3s/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(MixOurs)->Name("mix_8_channels_1s/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(MixBaseline)->Name("mix_8_channels_1s/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeOurs)->Name("mp3_encode_5s/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeBaseline)->Name("mp3_encode_5s/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
