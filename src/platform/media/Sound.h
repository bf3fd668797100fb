#pragma once
#include "platform/core/EventDispatcher.h"
#include "platform/net/HttpRequest.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/media/SoundBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class HttpTransfer;
class SoundChannel;

// Decoded audio that can be played on channels and read back as samples.
// Sources: an MP3 from a web or file:// address (decoded as the download
// grows, playable while it loads), MP3 bytes in memory or fed by the
// caller, or raw mono float samples at 44.1 kHz. Events: "open" when a
// stream begins, "progress" (ProgressEvent) as bytes arrive, "complete"
// once everything has decoded, "ioError" (IOErrorEvent) when the load fails
// or holds no MP3: the sound then keeps what decoded (silence when nothing).
class Sound : public EventDispatcher {
public:
    static constexpr const char* OPEN = "open";
    static constexpr const char* PROGRESS = "progress";
    static constexpr const char* COMPLETE = "complete";
    static constexpr const char* IO_ERROR = "ioError";

    Sound();
    ~Sound() override;

    // Loads an MP3 from an address (http, https or file://), asynchronously.
    void load(const HttpRequest& request);
    void load(const std::string& url) { load(HttpRequest(url)); }
    // A whole MP3 file in memory; "complete" or "ioError" before returning.
    void loadMp3(const std::vector<uint8_t>& bytes);
    // Streamed MP3: begin, append chunks as they arrive, then end or fail.
    void beginStream(const std::string& url, int64_t bytesTotal = -1);
    void appendStream(const uint8_t* data, std::size_t size);
    void endStream();
    void failStream(const std::string& message);
    // Raw mono samples at 44.1 kHz.
    void loadSamples(const float* mono, std::size_t count);
    void loadSamples(const std::vector<float>& mono) { loadSamples(mono.data(), mono.size()); }

    // Frees the audio. Channels already playing finish what was decoded.
    void close();

    // Length in ms of what has decoded so far.
    double length() const { return buffer_ ? buffer_->lengthMs() : 0; }
    int64_t frames() const { return buffer_ ? buffer_->frames() : 0; }
    bool loading() const { return buffer_ && !buffer_->complete; }
    bool failed() const { return failed_; }
    const std::string& url() const { return url_; }
    const std::string& errorText() const { return error_; }
    int64_t bytesLoaded() const { return bytesLoaded_; }
    int64_t bytesTotal() const { return bytesTotal_; }

    // Appends up to frames stereo pairs (left, right) from startFrame (-1:
    // where the previous extraction ended) to target; returns the pairs given.
    std::size_t extract(std::vector<float>& target, std::size_t frames, int64_t startFrame = -1);

    // Starts a channel on the current loop's mixer; nullptr when there is
    // nothing to play (closed, or a failed load that decoded nothing).
    std::shared_ptr<SoundChannel> play(double startMs = 0, int plays = 0, double volume = 1);

    std::shared_ptr<const SoundBuffer> buffer() const { return buffer_; }

private:
    void fail(const std::string& message, int status = 0);
    void finishLoad();
    void feedFromTransfer();

    std::shared_ptr<SoundBuffer> buffer_;
    std::unique_ptr<Mp3Decoder> decoder_;
    std::unique_ptr<HttpTransfer> transfer_;
    std::size_t fed_ = 0;
    bool refused_ = false; // an HTTP error status: the body is not audio
    std::string url_;
    std::string error_;
    bool failed_ = false;
    int64_t bytesLoaded_ = 0;
    int64_t bytesTotal_ = -1;
    int64_t extractPos_ = 0;
};

} // namespace pv
