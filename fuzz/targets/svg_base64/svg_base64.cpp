// The SVG engine's Base64 codec: any bytes encode and decode back to
// themselves, and any text decodes without harm.
#include "app/svg/utils/Base64.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (Base64::decode(Base64::encode(bytes)) != bytes) std::abort();
    std::vector<uint8_t> loose = Base64::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    if (loose.size() > size) std::abort();
    return 0;
}
