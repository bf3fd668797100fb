#pragma once
#include "platform/media/AudioRing.h"
#include "platform/media/CaptureDevice.h"

#include <cstdint>

namespace pv {

// Microphone number `index` through SDL2 capture. SDL's callback thread
// only fills the ring; the loop drains it.
class SdlCaptureDevice final : public CaptureDevice {
public:
    explicit SdlCaptureDevice(int index) : index_(index) {}
    ~SdlCaptureDevice() override;

    bool open(int rateHz) override;
    void close() override;
    void read(std::vector<float>& out) override;

private:
    static void callback(void* self, uint8_t* stream, int len);

    int index_;
    uint32_t device_ = 0;
    bool subsystem_ = false;
    AudioRing ring_{44100 * 4};
};

} // namespace pv
