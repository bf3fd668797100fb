// Feeds outside bytes to the image decoder (PNG, JPEG, first GIF frame).
// Nothing may crash; a decoded bitmap must survive a PNG round trip.
#include "platform/core/Log.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        pv::Log::setStderrLevel(pv::Log::Error + 1);
        return true;
    }();
    (void)quiet;
    auto r = pv::ImageDecoder::decode(data, size);
    if (!r) return 0;
    auto png = pv::PNGEncoder::encode(*r.bitmap);
    auto back = pv::ImageDecoder::decode(png);
    if (!back || back.bitmap->width() != r.bitmap->width() || back.bitmap->height() != r.bitmap->height())
        __builtin_trap();
    return 0;
}
