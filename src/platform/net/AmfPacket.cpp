/*
 * Converts a remoting packet to bytes and back, walking version, headers and messages in the same
 * order both ways, so a layout change in encode needs its twin in decode. writeValue and readValue
 * handle the length-prefixed values and restart the reference tables for each one. Failures travel
 * as AmfError, which tryDecode turns into nullopt plus a text.
 */
#include "platform/net/AmfPacket.h"

#include "platform/net/AmfDecoder.h"
#include "platform/net/AmfEncoder.h"
#include "platform/net/AmfError.h"

namespace pv {
namespace {
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;

void writeValue(AmfEncoder& out, const AmfValue& value, bool argumentList) {
    // Each header and body starts with fresh reference tables.
    out.resetReferences();
    // The size is known only after the value is written, so four bytes are reserved and patched.
    // With lengthAt 10 and a 7-byte value the buffer ends at 21, and 21 - 10 - 4 gives 7.
    std::size_t lengthAt = out.bytes().size();
    out.writeU32(0);
    // Only the dense part goes into an argument list, so an array with named entries takes the
    // other branch to keep them.
    if (argumentList && value.isArray() && value.asArray().assoc.empty())
        out.writeArgumentList(value.asArray().dense);
    else
        out.writeAvmPlus(value);
    out.patchU32(lengthAt, uint32_t(out.bytes().size() - lengthAt - 4));
}

AmfValue readValue(AmfDecoder& in) {
    uint32_t length = in.readU32();
    // The length is an upper bound check only; readAmf0 decides where the value ends.
    if (length != kUnknownLength && length > in.remaining())
        throw AmfError("truncated AMF packet: a value of " + std::to_string(length) + " bytes with " +
                       std::to_string(in.remaining()) + " left");
    in.resetReferences();
    return in.readAmf0();
}
} // namespace

std::vector<uint8_t> AmfPacket::encode() const {
    AmfEncoder out;
    out.writeU16(version);
    // Checked before the casts below, since 65536 would narrow to a count of 0.
    if (headers.size() > 0xFFFF || messages.size() > 0xFFFF) throw AmfError("too many AMF headers or messages");
    out.writeU16(uint16_t(headers.size()));
    for (auto& h : headers) {
        out.writeUtf8Short(h.name);
        out.writeU8(h.mustUnderstand ? 1 : 0);
        writeValue(out, h.value, false);
    }
    out.writeU16(uint16_t(messages.size()));
    for (auto& m : messages) {
        out.writeUtf8Short(m.target);
        out.writeUtf8Short(m.response);
        writeValue(out, m.body, m.argumentList);
    }
    return out.take();
}

AmfPacket AmfPacket::decode(const uint8_t* data, std::size_t size) {
    AmfDecoder in(data, size);
    AmfPacket p;
    p.version = in.readU16();
    if (p.version != 0 && p.version != 3) throw AmfError("unknown AMF packet version " + std::to_string(p.version));
    uint16_t headerCount = in.readU16();
    for (uint16_t i = 0; i < headerCount; ++i) {
        AmfHeader h;
        h.name = in.readUtf8Short();
        h.mustUnderstand = in.readU8() != 0;
        h.value = readValue(in);
        p.headers.push_back(std::move(h));
    }
    uint16_t messageCount = in.readU16();
    for (uint16_t i = 0; i < messageCount; ++i) {
        AmfMessage m;
        m.target = in.readUtf8Short();
        m.response = in.readUtf8Short();
        // A strict array at the top of a body is an argument list.
        std::size_t lengthAt = in.position();
        // Peeks past the four length bytes at the marker without moving the reader; readValue
        // still consumes both.
        if (in.remaining() >= 5) m.argumentList = data[lengthAt + 4] == 0x0A;
        m.body = readValue(in);
        p.messages.push_back(std::move(m));
    }
    return p;
}

std::optional<AmfPacket> AmfPacket::tryDecode(const uint8_t* data, std::size_t size, std::string* error) {
    try {
        // Other exceptions than AmfError pass through, and *error is left untouched on success.
        return decode(data, size);
    } catch (const AmfError& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

} // namespace pv
