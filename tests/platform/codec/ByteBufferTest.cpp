/*
 * Pins the byte layout, cursor rules and bounds checks of a growable byte buffer in which reads
 * and writes share one position. The layout tests write a sequence, compare the raw bytes as hex,
 * then rewind with setPosition(0) to read the values back in the order written. The failure tests
 * check that a refused read leaves the position alone, and that a refused write leaves both
 * position and contents alone.
 */
#include "platform/codec/ByteBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

std::string hex(const pv::ByteBuffer& b)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::uint8_t c : b.bytes()) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

TEST(ByteBuffer, GoldenBytesInBothByteOrders)
{
    for (auto endian : {pv::ByteBuffer::Endian::Big, pv::ByteBuffer::Endian::Little}) {
        pv::ByteBuffer b;
        b.setEndian(endian);
        b.writeU16(0x0102);
        b.writeI32(-2);
        b.writeU64(0x0102030405060708ull);
        b.writeFloat(1.5f);
        b.writeDouble(-0.1);
        const bool big = endian == pv::ByteBuffer::Endian::Big;
        // Each value is reversed on its own while the values keep their order: -2 is fffffffe in
        // big endian and feffffff in little.
        EXPECT_EQ(hex(b), big ? "0102fffffffe01020304050607083fc00000bfb999999999999a"
                              : "0201feffffff08070605040302010000c03f9a9999999999b9bf");
        b.setPosition(0);
        EXPECT_EQ(b.readU16(), 0x0102);
        EXPECT_EQ(b.readI32(), -2);
        EXPECT_EQ(b.readU64(), 0x0102030405060708ull);
        EXPECT_EQ(b.readFloat(), 1.5f);
        EXPECT_EQ(b.readDouble(), -0.1);
        EXPECT_EQ(b.bytesAvailable(), 0u);
    }
}

TEST(ByteBuffer, UtfStringsWithAndWithoutLength)
{
    pv::ByteBuffer b;
    b.writeUtf("h\xC3\xA9");
    b.writeUtfBytes("ok");
    // The length prefix counts bytes, not characters: "h" plus a two-byte letter gives 0003.
    // writeUtfBytes stores no length, so its reader has to pass the 2.
    EXPECT_EQ(hex(b), "000368c3a96f6b");
    b.setPosition(0);
    EXPECT_EQ(b.readUtf(), "h\xC3\xA9");
    EXPECT_EQ(b.readUtfBytes(2), "ok");
    // 70000 does not fit the two-byte length prefix, whose maximum is 65535.
    EXPECT_THROW(b.writeUtf(std::string(70000, 'x')), pv::ByteBufferError);
}

TEST(ByteBuffer, WritesOverwriteExtendAndZeroFillGaps)
{
    pv::ByteBuffer b;
    b.writeU32(0xAABBCCDD);
    b.setPosition(1);
    b.writeU8(0x11);
    EXPECT_EQ(hex(b), "aa11ccdd");
    // Moving past the end is allowed and adds nothing by itself; the write then fills bytes 4 and
    // 5 with zeros. Shrinking to 2 later pulls the position back from 7.
    b.setPosition(6);
    b.writeU8(0x22);
    EXPECT_EQ(hex(b), "aa11ccdd000022");
    b.resize(2);
    EXPECT_EQ(b.position(), 2u);
}

TEST(ByteBuffer, ReadsPastTheEndThrowAndKeepThePosition)
{
    // The explicit length keeps the leading zero byte, and splitting the literal stops "abc" from
    // being read as more hex digits.
    pv::ByteBuffer b = pv::ByteBuffer::fromString(std::string("\x00\x05" "abc", 5));
    EXPECT_THROW(b.readUtf(), pv::ByteBufferError); // claims 5 bytes, 3 present
    EXPECT_EQ(b.position(), 0u);
    b.setPosition(3);
    EXPECT_THROW(b.readU32(), pv::ByteBufferError);
    EXPECT_EQ(b.position(), 3u);
    // 3 + SIZE_MAX wraps to 2, which a plain end-against-size comparison would accept.
    EXPECT_THROW(b.readBytes(std::size_t(-1)), pv::ByteBufferError);
    b.setPosition(100);
    EXPECT_THROW(b.readU8(), pv::ByteBufferError);
    EXPECT_EQ(b.bytesAvailable(), 0u);
}

TEST(ByteBuffer, WritesWhoseEndWouldWrapAreRefused)
{
    struct Case {
        std::size_t position;
        std::size_t bytes;
    };
    // The sums wrap to 0, 1, 0 and 2, all within the four-byte buffer, so a check on the sum alone
    // would let these writes through.
    const Case cases[] = {
        {SIZE_MAX, 1},
        {SIZE_MAX - 2, 4},
        {SIZE_MAX / 2 + 1, SIZE_MAX / 2 + 1},
        {4, SIZE_MAX - 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.position) + " + " + std::to_string(c.bytes));
        pv::ByteBuffer b = pv::ByteBuffer::fromString("abcd");
        b.setPosition(c.position);
        char byte = 'x';
        if (c.bytes == 4)
            EXPECT_THROW(b.writeU32(7), pv::ByteBufferError);
        else if (c.bytes == 1)
            EXPECT_THROW(b.writeU8(7), pv::ByteBufferError);
        else
            EXPECT_THROW(b.writeBytes(&byte, c.bytes), pv::ByteBufferError);
        EXPECT_EQ(b.toString(), "abcd");
        EXPECT_EQ(b.position(), c.position);
    }
}

} // namespace
