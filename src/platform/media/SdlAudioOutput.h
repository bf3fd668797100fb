#pragma once
#include "platform/media/AudioOutput.h"
#include "platform/media/AudioRing.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pv {

// The sound device through SDL2. The loop thread mixes a little ahead into
// a ring (about 60 ms); SDL's callback thread only drains it and plays
// silence when it runs dry. Positions therefore run up to that much ahead
// of what is heard.
class SdlAudioOutput final : public AudioOutput {
public:
    // nullptr (and a log line) when no device can be opened.
    static std::unique_ptr<SdlAudioOutput> open();
    ~SdlAudioOutput() override;

    void pump(Mixer& mixer) override;

private:
    SdlAudioOutput() = default;
    static void callback(void* self, uint8_t* stream, int len);

    uint32_t device_ = 0;
    AudioRing ring_{2 * 8192};
    std::vector<float> scratch_;
};

} // namespace pv
