#include "platform/media/Mp3Decoder.h"

#include "platform/media/SoundBuffer.h"

#include <mpg123.h>

#include <mutex>

namespace pv {
namespace {
void initOnce() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
}
} // namespace

Mp3Decoder::Mp3Decoder() {
    initOnce();
    int err = MPG123_OK;
    handle_ = mpg123_new(nullptr, &err);
    if (!handle_) {
        error_ = std::string("cannot create decoder: ") + mpg123_plain_strerror(err);
        return;
    }
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Junk between frames (tags, a damaged stretch) is skipped, however long.
    mpg123_param(handle_, MPG123_RESYNC_LIMIT, -1, 0);
    // Only one output format, so mpg123 converts channels and resamples.
    // (MPG123_FORCE_RATE would resample even 44.1 kHz streams; format
    // negotiation alone resamples only the streams that need it.)
    mpg123_format_none(handle_);
    mpg123_format(handle_, SoundBuffer::RATE, MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (mpg123_open_feed(handle_) != MPG123_OK) {
        error_ = std::string("cannot open feed: ") + mpg123_strerror(handle_);
        mpg123_delete(handle_);
        handle_ = nullptr;
    }
}

Mp3Decoder::~Mp3Decoder() {
    if (handle_) {
        mpg123_close(handle_);
        mpg123_delete(handle_);
    }
}

bool Mp3Decoder::feed(const uint8_t* data, std::size_t size, std::vector<float>& out) {
    if (!handle_) return false;
    if (size > 0 && mpg123_feed(handle_, data, size) != MPG123_OK) {
        error_ = std::string("feed failed: ") + mpg123_strerror(handle_);
        return false;
    }
    return drain(out);
}

bool Mp3Decoder::finish(std::vector<float>& out) {
    // Zero bytes hold no sync word; they only show the library where the
    // last frame ends. More than the largest frame.
    static const std::vector<uint8_t> tail(2048, 0);
    if (!handle_) return false;
    if (mpg123_feed(handle_, tail.data(), tail.size()) == MPG123_OK) drain(out);
    error_.clear(); // failing to sync in the padding is expected
    return true;
}

bool Mp3Decoder::drain(std::vector<float>& out) {
    for (;;) {
        off_t frameNum = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        int rc = mpg123_decode_frame(handle_, &frameNum, &audio, &bytes);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(handle_, &rate, &channels, &encoding);
            mpg123_frameinfo info{};
            if (mpg123_info(handle_, &info) == MPG123_OK) sourceRate_ = info.rate;
            continue;
        }
        if (rc == MPG123_OK) {
            ++framesDecoded_;
            const float* f = reinterpret_cast<const float*>(audio);
            out.insert(out.end(), f, f + bytes / sizeof(float));
            continue;
        }
        if (rc == MPG123_NEED_MORE || rc == MPG123_DONE) return true;
        error_ = std::string("decoding failed: ") + mpg123_strerror(handle_);
        return false;
    }
}

std::vector<float> Mp3Decoder::decode(const std::vector<uint8_t>& bytes, std::string* error) {
    Mp3Decoder decoder;
    std::vector<float> out;
    bool ok = decoder.feed(bytes.data(), bytes.size(), out) && decoder.finish(out);
    if (decoder.framesDecoded() == 0) {
        if (error) *error = ok ? "no MP3 frame in the data" : decoder.error();
        return {};
    }
    if (!ok && error) *error = decoder.error();
    return out;
}

} // namespace pv
