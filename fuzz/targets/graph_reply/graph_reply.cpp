// Feeds outside bytes to the social network's upload reply reader: only a
// JSON object with a video id is accepted.
#include "app/uploader/UploadFacebook.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto id = UploadFacebook::readUploadReply(text))
        if (id->empty()) __builtin_trap();
    return 0;
}
