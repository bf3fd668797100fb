// Feeds outside bytes to the video-site connector's reply readers: the
// sign-in reply, the upload-token document and the upload's redirect.
// What they accept must be usable: a web address and a token, an id.
#include "app/uploader/UploadYouTube.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto auth = UploadYouTube::readAuth(text))
        if (auth->empty() || auth->find_first_of("\r\n") != std::string::npos) __builtin_trap();
    if (auto token = UploadYouTube::readUploadToken(text)) {
        if (token->second.empty()) __builtin_trap();
        if (token->first.rfind("http://", 0) != 0 && token->first.rfind("https://", 0) != 0) __builtin_trap();
    }
    const std::string home = "https://home.example/";
    if (auto id = UploadYouTube::readUploadResult(text, home))
        if (id->empty() || text.rfind(home, 0) != 0) __builtin_trap();
    return 0;
}
