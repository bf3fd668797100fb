#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Thrown by ByteBuffer reads that would go past the end (and by a UTF
// string too long for its 16-bit length prefix). Decoders of outside bytes
// catch it and report the input as bad.
class ByteBufferError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A growable byte array with a read/write position, like the runtime's
// byte arrays: writes at the position overwrite or extend, reads advance
// it. Multi-byte values use the buffer's endianness (big-endian unless set).
class ByteBuffer {
public:
    enum class Endian { Big, Little };

    ByteBuffer() = default;
    explicit ByteBuffer(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
    ByteBuffer(const void* data, std::size_t size);
    static ByteBuffer fromString(std::string_view bytes) { return ByteBuffer(bytes.data(), bytes.size()); }

    const std::vector<std::uint8_t>& bytes() const { return data_; }
    std::vector<std::uint8_t> takeBytes();
    std::string_view view() const;
    std::string toString() const { return std::string(view()); }
    const std::uint8_t* data() const { return data_.data(); }
    std::size_t size() const { return data_.size(); }
    // Truncates or zero-extends; the position is clamped to the new size.
    void resize(std::size_t size);
    void clear();

    std::size_t position() const { return pos_; }
    // May be set past the end: the next write zero-fills the gap, a read throws.
    void setPosition(std::size_t pos) { pos_ = pos; }
    std::size_t bytesAvailable() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }

    Endian endian() const { return endian_; }
    void setEndian(Endian e) { endian_ = e; }

    void writeBool(bool v) { writeU8(v ? 1 : 0); }
    void writeU8(std::uint8_t v);
    void writeI8(std::int8_t v) { writeU8(static_cast<std::uint8_t>(v)); }
    void writeU16(std::uint16_t v) { writeUInt(v, 2); }
    void writeI16(std::int16_t v) { writeUInt(static_cast<std::uint16_t>(v), 2); }
    void writeU32(std::uint32_t v) { writeUInt(v, 4); }
    void writeI32(std::int32_t v) { writeUInt(static_cast<std::uint32_t>(v), 4); }
    void writeU64(std::uint64_t v) { writeUInt(v, 8); }
    void writeI64(std::int64_t v) { writeUInt(static_cast<std::uint64_t>(v), 8); }
    void writeFloat(float v);
    void writeDouble(double v);
    // UTF-8 bytes behind an unsigned 16-bit byte count; throws when longer than 65535.
    void writeUtf(std::string_view text);
    // UTF-8 bytes without a length.
    void writeUtfBytes(std::string_view text) { writeBytes(text.data(), text.size()); }
    void writeBytes(const void* data, std::size_t size);
    void writeBytes(const std::vector<std::uint8_t>& bytes) { writeBytes(bytes.data(), bytes.size()); }

    bool readBool() { return readU8() != 0; }
    std::uint8_t readU8();
    std::int8_t readI8() { return static_cast<std::int8_t>(readU8()); }
    std::uint16_t readU16() { return static_cast<std::uint16_t>(readUInt(2)); }
    std::int16_t readI16() { return static_cast<std::int16_t>(readUInt(2)); }
    std::uint32_t readU32() { return static_cast<std::uint32_t>(readUInt(4)); }
    std::int32_t readI32() { return static_cast<std::int32_t>(readUInt(4)); }
    std::uint64_t readU64() { return readUInt(8); }
    std::int64_t readI64() { return static_cast<std::int64_t>(readUInt(8)); }
    float readFloat();
    double readDouble();
    std::string readUtf();
    std::string readUtfBytes(std::size_t size);
    std::vector<std::uint8_t> readBytes(std::size_t size);
    void readBytes(void* out, std::size_t size);

private:
    void writeUInt(std::uint64_t v, int size);
    std::uint64_t readUInt(int size);
    void need(std::size_t size) const;

    std::vector<std::uint8_t> data_;
    std::size_t pos_ = 0;
    Endian endian_ = Endian::Big;
};

} // namespace pv
