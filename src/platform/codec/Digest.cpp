/*
 * Computes MD5, SHA-1 and HMAC-SHA1 with one-shot OpenSSL calls. Results land in a stack buffer
 * large enough for any OpenSSL digest, and the length OpenSSL reports decides how much is used.
 * The text forms all pass through hex, and a failing OpenSSL call throws std::runtime_error.
 */
#include "platform/codec/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <stdexcept>

namespace pv {

namespace {

std::string digestHex(const EVP_MD* md, ByteView data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1)
        throw std::runtime_error("digest failed");
    return Digest::hex(ByteView(out, len));
}

} // namespace

std::string Digest::md5(ByteView data) { return digestHex(EVP_md5(), data); }

std::string Digest::sha1(ByteView data) { return digestHex(EVP_sha1(), data); }

Bytes Digest::hmacSha1Bytes(ByteView key, ByteView data)
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // An empty view may hold a null pointer; this byte gives HMAC a valid address to go with
    // length 0.
    static const unsigned char none = 0;
    if (!HMAC(EVP_sha1(), key.size() ? key.data() : &none, static_cast<int>(key.size()),
              data.size() ? data.data() : &none, data.size(), out, &len))
        throw std::runtime_error("HMAC-SHA1 failed");
    return Bytes(out, out + len);
}

std::string Digest::hmacSha1(ByteView key, ByteView data) { return hex(hmacSha1Bytes(key, data)); }

std::string Digest::hex(ByteView bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // High half first: 0xAF becomes "af".
        s += digits[bytes.data()[i] >> 4];
        s += digits[bytes.data()[i] & 15];
    }
    return s;
}

} // namespace pv
