/*
 * Reads and writes integers, floats, strings and raw bytes at one position shared by both
 * directions. Writes end in writeBytes, which overwrites or grows the vector and then moves the
 * position; multi-byte numbers are first split by writeUInt in the current byte order. Reads ask
 * need for the full size before touching data, so a read that throws leaves the position where it
 * was. Set the endianness before the first multi-byte value, as the bytes do not record it.
 */
#include "platform/codec/ByteBuffer.h"

#include <cstring>

namespace pv {

ByteBuffer::ByteBuffer(const void* data, std::size_t size)
    : data_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size)
{
}

std::vector<std::uint8_t> ByteBuffer::takeBytes()
{
    // The move leaves the vector empty, so the position goes back to 0 for the buffer to be used
    // again; the endianness stays.
    pos_ = 0;
    return std::move(data_);
}

std::string_view ByteBuffer::view() const
{
    return std::string_view(reinterpret_cast<const char*>(data_.data()), data_.size());
}

void ByteBuffer::resize(std::size_t size)
{
    data_.resize(size);
    if (pos_ > size)
        pos_ = size;
}

void ByteBuffer::clear()
{
    data_.clear();
    pos_ = 0;
}

void ByteBuffer::writeBytes(const void* data, std::size_t size)
{
    // A position set far past the end must not wrap the end of the write.
    if (size > data_.max_size() || pos_ > data_.max_size() - size)
        throw ByteBufferError("ByteBuffer: write of " + std::to_string(size) + " bytes at position "
                              + std::to_string(pos_) + " passes the largest possible size");
    // A position past the end is filled with zeros by resize: two bytes written at position 10 of
    // a 4-byte buffer make it 12 long, with bytes 4 to 9 zero.
    if (pos_ + size > data_.size())
        data_.resize(pos_ + size);
    // An empty source may have a null pointer, which memcpy must not be given even for zero bytes.
    if (size)
        std::memcpy(data_.data() + pos_, data, size);
    pos_ += size;
}

void ByteBuffer::writeU8(std::uint8_t v)
{
    writeBytes(&v, 1);
}

void ByteBuffer::writeUInt(std::uint64_t v, int size)
{
    // Holds the widest value, so size must be at most 8.
    std::uint8_t b[8];
    for (int i = 0; i < size; ++i) {
        // For 0x1234 in two bytes, big-endian shifts by 8 then 0 (12 34), little-endian by 0 then
        // 8 (34 12).
        int shift = endian_ == Endian::Big ? 8 * (size - 1 - i) : 8 * i;
        b[i] = static_cast<std::uint8_t>(v >> shift);
    }
    writeBytes(b, static_cast<std::size_t>(size));
}

void ByteBuffer::writeFloat(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    writeUInt(bits, 4);
}

void ByteBuffer::writeDouble(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    writeUInt(bits, 8);
}

void ByteBuffer::writeUtf(std::string_view text)
{
    // Checked before the length goes out, so a refused string leaves the buffer unchanged.
    if (text.size() > 0xFFFF)
        throw ByteBufferError("ByteBuffer: string of " + std::to_string(text.size())
                              + " bytes does not fit a 16-bit length");
    writeU16(static_cast<std::uint16_t>(text.size()));
    writeUtfBytes(text);
}

void ByteBuffer::need(std::size_t size) const
{
    // The position may lie past the end, so that is tested first; otherwise the subtraction would
    // wrap. Comparing with the remainder also avoids overflow in pos_ + size.
    if (pos_ > data_.size() || size > data_.size() - pos_)
        throw ByteBufferError("ByteBuffer: read of " + std::to_string(size) + " bytes at position "
                              + std::to_string(pos_) + " passes the end (" + std::to_string(data_.size())
                              + " bytes)");
}

std::uint8_t ByteBuffer::readU8()
{
    need(1);
    return data_[pos_++];
}

std::uint64_t ByteBuffer::readUInt(int size)
{
    need(static_cast<std::size_t>(size));
    std::uint64_t v = 0;
    for (int i = 0; i < size; ++i) {
        int shift = endian_ == Endian::Big ? 8 * (size - 1 - i) : 8 * i;
        // Widened before the shift, since a byte promoted to int cannot be shifted by up to 56
        // bits.
        v |= static_cast<std::uint64_t>(data_[pos_ + static_cast<std::size_t>(i)]) << shift;
    }
    pos_ += static_cast<std::size_t>(size);
    return v;
}

float ByteBuffer::readFloat()
{
    std::uint32_t bits = static_cast<std::uint32_t>(readUInt(4));
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

double ByteBuffer::readDouble()
{
    std::uint64_t bits = readUInt(8);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string ByteBuffer::readUtf()
{
    std::size_t start = pos_;
    std::uint16_t len = readU16();
    try {
        return readUtfBytes(len);
    } catch (...) {
        // The length was already consumed, so the position is put back in front of it and the
        // whole string counts as unread.
        pos_ = start;
        throw;
    }
}

std::string ByteBuffer::readUtfBytes(std::size_t size)
{
    need(size);
    std::string s(reinterpret_cast<const char*>(data_.data() + pos_), size);
    pos_ += size;
    return s;
}

std::vector<std::uint8_t> ByteBuffer::readBytes(std::size_t size)
{
    need(size);
    std::vector<std::uint8_t> out(data_.begin() + static_cast<std::ptrdiff_t>(pos_),
                                  data_.begin() + static_cast<std::ptrdiff_t>(pos_ + size));
    pos_ += size;
    return out;
}

void ByteBuffer::readBytes(void* out, std::size_t size)
{
    need(size);
    if (size)
        std::memcpy(out, data_.data() + pos_, size);
    pos_ += size;
}

} // namespace pv
