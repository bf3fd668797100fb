#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace pv {

// Incremental MP3 decoding with libmpg123: bytes go in as they arrive (a
// growing download or a whole file), interleaved stereo float samples at
// 44.1 kHz come out, whatever the stream's own rate and channel count.
class Mp3Decoder {
public:
    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    // Feeds bytes and appends every sample that can be decoded so far.
    // False on a hard decoding error (see error()); samples decoded before
    // it stay in out.
    bool feed(const uint8_t* data, std::size_t size, std::vector<float>& out);
    // The input has ended: decodes the last frame, which the library holds
    // back until it sees what follows it.
    bool finish(std::vector<float>& out);

    // MP3 frames decoded so far; 0 after a whole input means it held no MP3.
    int64_t framesDecoded() const { return framesDecoded_; }
    // The stream's own sample rate (0 before the first frame).
    long sourceRate() const { return sourceRate_; }
    const std::string& error() const { return error_; }

    // Whole-buffer convenience: the samples, or empty with *error set when
    // no frame could be decoded.
    static std::vector<float> decode(const std::vector<uint8_t>& bytes, std::string* error = nullptr);

private:
    bool drain(std::vector<float>& out);

    mpg123_handle_struct* handle_ = nullptr;
    int64_t framesDecoded_ = 0;
    long sourceRate_ = 0;
    std::string error_;
};

} // namespace pv
