/*
 * Encodes a 16-bit PCM WAV to MP3 with libshine in small steps. start() drops an earlier run, has
 * parseWav() locate the samples and settle the bitrate, then opens the encoder and registers
 * slice() as a loop poller. Each slice() moves doneFrames_ toward dataFrames_, and the one that
 * gets there calls finish(), which flushes, completes the last frame and lets the encoder go.
 * Failures go through failLater(), which posts the callback to the loop.
 */
#include "platform/media/Mp3Encoder.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

extern "C" {
#include <shine/layer3.h>
}

#include <algorithm>
#include <cstring>

namespace pv {

struct Mp3Encoder::Shine {
    shine_t handle = nullptr;
    int samplesPerPass = 0;
    ~Shine() {
        if (handle) shine_close(handle);
    }
};

namespace {
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Length of the layer III frame whose header starts at p, or 0.
std::size_t frameLength(const uint8_t* p) {
    // Rows follow the header's version bits; row 1 is the reserved version, refused below before
    // its zeros could be a divisor.
    static const int rates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    static const int kbps1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int kbps2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
    int version = (p[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    int rateIndex = (p[2] >> 2) & 3;
    if (version == 1 || rateIndex == 3) return 0;
    int rate = rates[version][rateIndex];
    int kbps = (version == 3 ? kbps1 : kbps2)[p[2] >> 4];
    if (kbps == 0) return 0;
    int padding = (p[2] >> 1) & 1;
    // An MPEG-1 frame holds 1152 samples, the lower versions 576, hence 144 or 72 (samples / 8).
    // At 128 kbit/s and 44100 Hz: 144 * 128000 / 44100 = 417 after truncation, or 418 with the
    // padding bit.
    return std::size_t((version == 3 ? 144 : 72) * kbps * 1000 / rate + padding);
}

// The encoder's flush can leave the last frame a byte or so short of what
// its header announces; strict decoders then reject that frame.
void completeLastFrame(std::vector<uint8_t>& mp3) {
    std::size_t pos = 0;
    while (pos + 4 <= mp3.size()) {
        std::size_t len = frameLength(mp3.data() + pos);
        if (len == 0) return;
        if (pos + len > mp3.size()) {
            // Frames before this one fit whole. With 415 bytes left of a 417-byte frame, two zero
            // bytes are added.
            mp3.resize(pos + len, 0);
            return;
        }
        pos += len;
    }
}
} // namespace

Mp3Encoder::Mp3Encoder(EventLoop& loop) : loop_(loop) {}
Mp3Encoder::Mp3Encoder() : loop_(EventLoop::current()) {}

// A failure posted by failLater() may still be queued; it holds its own reference to this flag and
// sees false instead of using a destroyed object.
Mp3Encoder::~Mp3Encoder() { *alive_ = false; }

int Mp3Encoder::progress() const {
    if (finished_) return 100;
    if (dataFrames_ == 0) return 0;
    // 99 at most until the flushed tail is in mp3().
    return std::min(99, int(doneFrames_ * 100 / dataFrames_));
}

// Walks the RIFF chunks up to the first data chunk and fills channels_, rate_, dataOffset_ and
// dataFrames_. Chunks it does not know are skipped by their size.
bool Mp3Encoder::parseWav(std::string& error) {
    const auto& w = wav_;
    if (w.size() < 12 || std::memcmp(w.data(), "RIFF", 4) != 0 || std::memcmp(w.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    bool haveFmt = false;
    int format = 0, bits = 0;
    std::size_t pos = 12;
    while (pos + 8 <= w.size()) {
        const uint8_t* chunk = w.data() + pos;
        std::size_t size = le32(chunk + 4);
        std::size_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16 && body + 16 <= w.size()) {
            format = le16(w.data() + body);
            channels_ = le16(w.data() + body + 2);
            rate_ = int(le32(w.data() + body + 4));
            bits = le16(w.data() + body + 14);
            // In the extensible format the real format code is the first two bytes of the
            // sub-format GUID, 24 bytes into the chunk body.
            if (format == 0xFFFE && size >= 40 && body + 26 <= w.size()) format = le16(w.data() + body + 24);
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt) {
                error = "data chunk before the format chunk";
                return false;
            }
            dataOffset_ = body;
            std::size_t available = w.size() - body;
            std::size_t bytes = std::min(size, available); // a short file keeps what it has
            if (format != 1 || bits != 16) {
                error = "only 16-bit PCM can be encoded";
                return false;
            }
            if (channels_ != 1 && channels_ != 2) {
                error = "unsupported channel count " + std::to_string(channels_);
                return false;
            }
            // The fallback replaces bitrate_ itself, since start() passes that to the encoder; 64
            // serves sample rates that cannot take 128.
            if (shine_check_config(rate_, bitrate_) < 0) {
                if (shine_check_config(rate_, 128) >= 0) {
                    bitrate_ = 128;
                } else if (shine_check_config(rate_, 64) >= 0) {
                    bitrate_ = 64;
                } else {
                    error = "unsupported sample rate " + std::to_string(rate_);
                    return false;
                }
            }
            // Two bytes per sample and channel; a partial frame is dropped, so 10 stereo bytes
            // make 2 frames.
            dataFrames_ = bytes / std::size_t(2 * channels_);
            return true;
        }
        // Chunks are padded to an even length: after a size of 5 the next header is 6 bytes past
        // the body's start.
        pos = body + size + (size & 1);
    }
    error = "no data chunk";
    return false;
}

void Mp3Encoder::start(std::vector<uint8_t> wav, ErrorFn onError) {
    // Without this, a WAV that fails to parse would leave the previous run's poller going.
    cancel();
    wav_ = std::move(wav);
    mp3_.clear();
    onError_ = std::move(onError);
    finished_ = false;
    doneFrames_ = dataFrames_ = 0;
    std::string error;
    if (!parseWav(error)) {
        failLater(error);
        return;
    }
    shine_config_t config{};
    shine_set_config_mpeg_defaults(&config.mpeg);
    config.wave.channels = channels_ == 2 ? PCM_STEREO : PCM_MONO;
    config.wave.samplerate = rate_;
    config.mpeg.mode = channels_ == 2 ? JOINT_STEREO : MONO;
    config.mpeg.bitr = bitrate_;
    shine_ = std::make_unique<Shine>();
    shine_->handle = shine_initialise(&config);
    if (!shine_->handle) {
        shine_.reset();
        failLater("the encoder could not start");
        return;
    }
    shine_->samplesPerPass = shine_samples_per_pass(shine_->handle);
    running_ = true;
    poller_ = loop_.addPoller([this] { slice(); });
}

void Mp3Encoder::cancel() {
    poller_.disconnect();
    shine_.reset();
    running_ = false;
}

void Mp3Encoder::failLater(const std::string& message) {
    Log::write(Log::InvalidData, "Mp3Encoder", message);
    running_ = false;
    auto alive = alive_;
    loop_.post([this, alive, message] {
        if (*alive && onError_) onError_(message);
    });
}

void Mp3Encoder::slice() {
    if (!shine_) return;
    const int spp = shine_->samplesPerPass;
    std::vector<int16_t> pcm(std::size_t(spp * channels_));
    const uint8_t* data = wav_.data() + dataOffset_;
    // One second at 44.1 kHz with 1152 samples per pass takes 39 passes, the last with 324 real
    // frames, so it fits in one slice of the default 40.
    for (int n = 0; n < framesPerSlice_ && doneFrames_ < dataFrames_; ++n) {
        std::size_t count = std::min<std::size_t>(std::size_t(spp), dataFrames_ - doneFrames_);
        std::fill(pcm.begin(), pcm.end(), int16_t(0)); // the last pass is padded with silence
        const uint8_t* src = data + doneFrames_ * std::size_t(2 * channels_);
        for (std::size_t i = 0; i < count * std::size_t(channels_); ++i) pcm[i] = int16_t(le16(src + i * 2));
        int written = 0;
        unsigned char* out = shine_encode_buffer_interleaved(shine_->handle, pcm.data(), &written);
        if (out && written > 0) mp3_.insert(mp3_.end(), out, out + written);
        doneFrames_ += count;
    }
    // An empty data chunk gets here with 0 >= 0 and finishes on the first turn.
    if (doneFrames_ >= dataFrames_) finish();
}

// Runs inside the poller's own call, from slice(). The flushed bytes sit in libshine's memory, so
// they are copied before shine_ is reset; finished_ is what lets progress() report 100.
void Mp3Encoder::finish() {
    int written = 0;
    unsigned char* out = shine_flush(shine_->handle, &written);
    if (out && written > 0) mp3_.insert(mp3_.end(), out, out + written);
    completeLastFrame(mp3_);
    poller_.disconnect();
    shine_.reset();
    running_ = false;
    finished_ = true;
}

} // namespace pv
