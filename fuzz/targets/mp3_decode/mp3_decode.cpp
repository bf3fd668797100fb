// MP3 bytes from outside (music and voiceover downloads) through the
// streaming decoder, fed in uneven pieces as a download arrives.
#include "platform/media/Mp3Decoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    pv::Mp3Decoder decoder;
    std::vector<float> out;
    std::size_t pos = 0, step = 1;
    while (pos < size) {
        std::size_t n = std::min(step, size - pos);
        if (!decoder.feed(data + pos, n, out)) break;
        pos += n;
        step = step * 3 + 1;
    }
    decoder.finish(out);
    if (out.size() % 2) std::abort(); // always whole stereo pairs
    return 0;
}
