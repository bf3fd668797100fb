#pragma once
#include "platform/core/Connection.h"
#include "platform/media/Microphone.h"

#include <cstdint>
#include <memory>
#include <vector>

// The microphone recorder: captures mono samples and brings them to
// 44,100 samples per second when recording stops.
class SoundMan {
public:
    SoundMan();
    ~SoundMan();
    SoundMan(const SoundMan&) = delete;
    SoundMan& operator=(const SoundMan&) = delete;

    // Mono float samples; at 44,100 a second after stopRecording.
    std::vector<float> soundData;
    // The microphone's rate code of soundData (11, 22, 44...); 44 after stopRecording.
    int32_t soundRate = 44;

    void startListening(int32_t index = 0);
    void startRecording();
    void stopRecording();
    void stopListening();

    bool recording() const { return recording_; }
    pv::Microphone* microphone() const { return microphone_.get(); }

    // Samples at a rate code brought to 44,100 a second: codes dividing
    // 44,100 (11, 22) repeat each sample, the others (5, 8, 16) are
    // resampled by their true ratio so the recording keeps its length.
    static std::vector<float> to44k(const std::vector<float>& samples, int rateCode);

private:
    std::unique_ptr<pv::Microphone> microphone_;
    pv::Connection sampleData_;
    bool recording_ = false;
};
