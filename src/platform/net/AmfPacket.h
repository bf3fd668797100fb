#pragma once
#include "platform/net/AmfValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv {

struct AmfHeader {
    std::string name;
    bool mustUnderstand = false;
    AmfValue value;
};

// One message of a remoting packet: a call ("service.method", response
// "/1") or a reply ("/1/onResult" or "/1/onStatus", response "null").
struct AmfMessage {
    std::string target;
    std::string response;
    AmfValue body;
    // The body is a call's argument list: an AMF0 strict array of AMF3
    // values. Otherwise the body is one AMF3 value.
    bool argumentList = false;
};

// The AMF0 remoting envelope (version 3: values in AMF3). Each header and
// body has its own reference tables.
class AmfPacket {
public:
    uint16_t version = 3;
    std::vector<AmfHeader> headers;
    std::vector<AmfMessage> messages;

    // Throws AmfError for values that cannot be written (names over 65535 bytes...).
    std::vector<uint8_t> encode() const;
    // Throws AmfError for truncated or garbled packets.
    static AmfPacket decode(const uint8_t* data, std::size_t size);
    // Non-throwing form: nullopt and the reason in *error.
    static std::optional<AmfPacket> tryDecode(const uint8_t* data, std::size_t size, std::string* error = nullptr);
};

} // namespace pv
