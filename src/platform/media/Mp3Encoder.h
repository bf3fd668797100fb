#pragma once
#include "platform/core/Connection.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class EventLoop;

// MP3 encoding of a WAV file (PCM 16-bit, mono or stereo, at a rate the
// encoder takes: 8 to 48 kHz) with libshine, a slice of frames on each turn
// of the loop so the display stays alive. progress() reaches 100 only when
// mp3() holds the whole file; a bad WAV or encoder failure calls the error
// function (from the loop, never inside start()).
class Mp3Encoder {
public:
    using ErrorFn = std::function<void(const std::string&)>;

    explicit Mp3Encoder(EventLoop& loop);
    Mp3Encoder();
    ~Mp3Encoder();
    Mp3Encoder(const Mp3Encoder&) = delete;
    Mp3Encoder& operator=(const Mp3Encoder&) = delete;

    void start(std::vector<uint8_t> wav, ErrorFn onError);
    void cancel();

    int progress() const;
    bool running() const { return running_; }
    const std::vector<uint8_t>& mp3() const { return mp3_; }

    // kbit/s; set before start. Rates the encoder cannot do fall back to 128.
    void setBitrate(int kbps) { bitrate_ = kbps; }
    // MP3 frames encoded per turn of the loop.
    void setFramesPerSlice(int n) { framesPerSlice_ = n > 0 ? n : 1; }

private:
    struct Shine;
    bool parseWav(std::string& error);
    void slice();
    void failLater(const std::string& message);
    void finish();

    EventLoop& loop_;
    std::vector<uint8_t> wav_;
    std::vector<uint8_t> mp3_;
    ErrorFn onError_;
    std::unique_ptr<Shine> shine_;
    Connection poller_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int bitrate_ = 128;
    int framesPerSlice_ = 40;
    int channels_ = 0;
    int rate_ = 0;
    std::size_t dataOffset_ = 0;
    std::size_t dataFrames_ = 0; // PCM frames in the WAV
    std::size_t doneFrames_ = 0;
    bool running_ = false;
    bool finished_ = false;
};

} // namespace pv
