#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/core/EventDispatcher.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Matrix.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pv {
class DisplayObject;
class Sound;
} // namespace pv
class WriteMOV;

// Between the render driver and the movie writer: mixes the music and the
// voiceover into "render.mixedaudio.dat" (stereo big-endian floats at
// 44.1 kHz, the last 3 s faded out), then stores one frame of the capture
// view per driver step. The movie is written under a temporary name and
// only becomes the output file once it is complete. An I/O failure stops
// the capture, deletes its files and is told as CAPTURE_FAILED.
class CaptureVideo : public pv::EventDispatcher {
public:
    static constexpr const char* READY_TO_CAPTURE = "ready_to_capture";
    static constexpr const char* CAPTURE_COMPLETE = "video_capture_all_done";
    static constexpr const char* CAPTURE_FAILED = "video_capture_failed";
    static constexpr uint32_t audioFrameSizeForSecond = 352800;
    static constexpr uint32_t secsInEachBlock = 5;
    static constexpr uint32_t framesInEachBlock = 44100 * secsInEachBlock;
    static constexpr uint32_t skippedFrames = 400;
    static constexpr const char* MIXED_AUDIO_FILENAME = "render.mixedaudio.dat";

    CaptureVideo(const std::string& outputFileName, int width, int height, int timeInSeconds, double canvasX,
                 double canvasY, const std::string& format, std::shared_ptr<pv::Sound> music, uint32_t musicVolume,
                 std::shared_ptr<pv::Sound> voice, uint32_t voiceVolume, bool loopSound);
    ~CaptureVideo() override;
    CaptureVideo(const CaptureVideo&) = delete;
    CaptureVideo& operator=(const CaptureVideo&) = delete;

    void prepare();
    void captureThis(pv::DisplayObject& view);
    void saveAndClose();
    void cancelled();

    bool capturing = false;
    std::shared_ptr<pv::BitmapData> drawData;

    int timeInSeconds() const { return timeInSeconds_; }
    int numAudioBlocksToRender() const { return numAudioBlocksToRender_; }
    int numAudioBlocksRendered() const { return numAudioBlocksRendered_; }
    // Blocks mixed so far (the count above stops at N + 1).
    int blocksMixed() const { return blocksMixed_; }
    double mixedAudioLength() const { return mixedAudioLength_; }
    bool mixing() const { return mixing_; }
    const std::string& failure() const { return failure_; }
    FilePro file() const;
    FilePro mixedAudioFile() const;
    // Where the movie grows until it is complete.
    FilePro partialFile() const;

private:
    void doAudioBlock();
    void scheduleBlock();
    void prepared();
    bool addFade();
    void fail(const std::string& what);
    void removeMixedAudio();
    void closeMixStream();

    std::string outputFileName_;
    int outputWidth_, outputHeight_;
    int timeInSeconds_;
    pv::Matrix drawTransform_;
    std::shared_ptr<pv::Sound> soundData_, voiceSoundData_;
    uint32_t audioTrackVolume_, voiceTrackVolume_;
    bool loopSound_;
    int64_t audioBlockPosition_ = 0, voiceBlockPosition_ = 0;
    int numAudioBlocksToRender_ = 0, numAudioBlocksRendered_ = 0, blocksMixed_ = 0;
    bool musicGoesOn_ = false, voiceGoesOn_ = false;
    double mixedAudioLength_ = 0;
    bool mixing_ = false;
    bool withSound_ = false;
    bool done_ = false;
    std::string failure_;
    std::FILE* mixStream_ = nullptr;
    std::unique_ptr<WriteMOV> mov_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<float> music_, voice_;
    std::vector<uint8_t> out_;
    bool loggedNonFinite_ = false;
};
