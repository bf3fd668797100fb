// Decodes arbitrary bytes as an animated GIF: any input must end in a status
// (or the file-type error), within the frame memory given here.
#include "app/gif/FileTypeError.h"
#include "app/gif/GIFDecoder.h"
#include "platform/core/Log.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        return true;
    }();
    (void)quiet;
    GIFDecoder d;
    d.setMaxFrameMemory(std::size_t(64) << 20);
    try {
        d.read(pv::ByteView(data, size));
    } catch (const FileTypeError&) {
        return 0;
    }
    std::uint64_t sum = 0;
    for (int i = 0; i < d.getFrameCount(); ++i) {
        const GIFFrame& f = d.getFrame(i);
        if (f.bitmapData) sum += f.bitmapData->getPixel32(0, 0) + std::uint64_t(d.getDelay(i));
    }
    __asm__ volatile("" : : "r"(sum)); // keep the reads
    return 0;
}
