/*
 * Checks digests, Base64 and zlib compression against published vectors, round trips and damaged
 * input. Base64 decoding and zlib decompression return a result that tests false on failure, so
 * the tests check it before using the data. Decompression also takes an output limit, and may take
 * a place for the error text. Random data comes from fixed seeds, so each run sees the same bytes.
 */
#include "platform/codec/Base64.h"
#include "platform/codec/Digest.h"
#include "platform/codec/Zlib.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(Digest, KnownVectors)
{
    EXPECT_EQ(pv::Digest::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(pv::Digest::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(pv::Digest::sha1("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(pv::Digest::sha1(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // RFC 2202 cases 2 and 6 (key longer than the block).
    EXPECT_EQ(pv::Digest::hmacSha1("Jefe", "what do ya want for nothing?"),
              "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_EQ(pv::Digest::hmacSha1(pv::Bytes(80, 0xAA), "Test Using Larger Than Block-Size Key - Hash Key First"),
              "aa4ae5e15272d00e95705637ce8a3b55ed402112");
    EXPECT_EQ(pv::Digest::hmacSha1("", ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
    // The raw form is 20 bytes, half the length of the 40-digit hex text.
    EXPECT_EQ(pv::Digest::hmacSha1Bytes("Jefe", "what do ya want for nothing?").size(), 20u);
}

TEST(Base64, Rfc4648Vectors)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (auto [plain, coded] : cases) {
        EXPECT_EQ(pv::Base64::encode(plain), coded);
        auto back = pv::Base64::decode(coded);
        ASSERT_TRUE(back) << coded;
        EXPECT_EQ(pv::toString(*back), plain);
    }
    // All byte values go through once, and 256 = 85 * 3 + 1, so the last group also needs "=="
    // padding.
    pv::Bytes all(256);
    for (int i = 0; i < 256; ++i)
        all[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(*pv::Base64::decode(pv::Base64::encode(all)), all);
    EXPECT_EQ(pv::toString(*pv::Base64::decode("Zm9v\r\nYmFy\n")), "foobar");
}

TEST(Base64, BadInputIsRejected)
{
    // "Zh==" and "Zm9=" have the right length and padding but leave non-zero bits after the last
    // whole byte. Others break the length, put data after padding, or use "-" from the URL
    // alphabet.
    const char* bad[] = {"Zm9", "Zm9vY", "Zm9vYg=", "Zm=v", "Z===", "=Zm9", "Zm9v!A==", "Zg==Zg==", "Zh==", "Zm9=",
                         "Zm-v"};
    for (const char* text : bad)
        EXPECT_FALSE(pv::Base64::decode(text)) << text;
}

TEST(Zlib, RoundTripInBothFormats)
{
    std::mt19937 rng(3);
    std::string data;
    // Four equally likely letters carry two bits per byte, so a packed size below half the input
    // is a loose bound.
    for (int i = 0; i < 300000; ++i)
        data += static_cast<char>('a' + rng() % 4);
    for (auto format : {pv::Zlib::Format::Zlib, pv::Zlib::Format::RawDeflate}) {
        pv::Bytes packed = pv::Zlib::compress(data, format);
        EXPECT_LT(packed.size(), data.size() / 2);
        // The limit equals the exact output size, and the format has to match the one used to
        // compress.
        auto back = pv::Zlib::uncompress(packed, data.size(), nullptr, format);
        ASSERT_TRUE(back);
        EXPECT_EQ(pv::toString(*back), data);
    }
    pv::Bytes empty = pv::Zlib::compress("");
    EXPECT_EQ(empty[0], 0x78); // zlib header
    // Empty output fits a limit of 0, so success with no bytes stays distinct from failure.
    EXPECT_EQ(pv::Zlib::uncompress(empty, 0)->size(), 0u);
}

TEST(Zlib, OutputSpanningManyStepsStaysWhole)
{
    // Incompressible bytes, so the output outgrows its first buffer too;
    // steps far below zlib's 32-bit counters stand in for 4 GiB streams.
    std::mt19937 rng(5);
    std::string data;
    for (int i = 0; i < 200000; ++i)
        data += static_cast<char>(rng());
    // A step of 1 drives the compression loop through its smallest pieces. The result has to be
    // one ordinary stream, since uncompress is not told the step.
    for (std::size_t step : {std::size_t(1), std::size_t(7), std::size_t(4096)}) {
        SCOPED_TRACE(step);
        pv::Bytes packed = pv::Zlib::compress(data, pv::Zlib::Format::Zlib, step);
        EXPECT_GT(packed.size(), data.size());
        auto back = pv::Zlib::uncompress(packed, data.size());
        ASSERT_TRUE(back);
        EXPECT_EQ(pv::toString(*back), data);
    }
}

TEST(Zlib, BadStreamsAndBombsAreRefused)
{
    std::string error;
    pv::Bytes bomb = pv::Zlib::compress(std::string(20 << 20, '\0'));
    ASSERT_LT(bomb.size(), 64u << 10);
    EXPECT_FALSE(pv::Zlib::uncompress(bomb, 1 << 20, &error));
    EXPECT_NE(error.find("limit"), std::string::npos);
    EXPECT_TRUE(pv::Zlib::uncompress(bomb, 20 << 20)); // exactly at the cap is fine

    pv::Bytes packed = pv::Zlib::compress("hello hello hello hello");
    // Six bytes cover the four-byte checksum and the last two bytes of deflate data, so the input
    // runs out before the stream ends.
    pv::Bytes truncated(packed.begin(), packed.end() - 6);
    EXPECT_FALSE(pv::Zlib::uncompress(truncated, 1000, &error));
    EXPECT_NE(error.find("truncated"), std::string::npos);

    pv::Bytes badChecksum = packed;
    // The last byte belongs to the checksum, so the data itself still inflates and only the final
    // comparison can fail.
    badChecksum.back() ^= 1;
    EXPECT_FALSE(pv::Zlib::uncompress(badChecksum, 1000, &error));
    EXPECT_FALSE(pv::Zlib::uncompress("plain text, not zlib", 1000, &error));
    EXPECT_FALSE(pv::Zlib::uncompress("", 1000, &error));
}

} // namespace
