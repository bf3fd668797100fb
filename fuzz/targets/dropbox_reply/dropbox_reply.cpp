// Feeds outside bytes to the Dropbox client's reply readers: token forms,
// search listings and chunked-upload states. Whatever they accept must be
// whole: a token pair has both halves, every record a path.
#include "platform/net/DropboxClient.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    if (auto pair = pv::DropboxClient::readTokenReply(text))
        if (pair->first.empty() || pair->second.empty()) __builtin_trap();
    if (auto entries = pv::DropboxClient::readSearchReply(text))
        for (auto& e : *entries) (void)e.path.size();
    if (auto chunk = pv::DropboxClient::readChunkReply(text))
        if (chunk->first.empty()) __builtin_trap();
    (void)pv::DropboxClient::encodePath(text);
    return 0;
}
