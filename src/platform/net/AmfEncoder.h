#pragma once
#include "platform/net/AmfValue.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace pv {

// Writes AMF3 values (and the few AMF0 forms the remoting envelope needs)
// into a byte vector. Strings and traits already written are sent as
// references; the tables last until resetReferences(), which the envelope
// calls for each header and message body.
class AmfEncoder {
public:
    void writeAmf3(const AmfValue& v);
    // AMF0 "switch to AMF3" marker followed by the AMF3 value.
    void writeAvmPlus(const AmfValue& v);
    // AMF0 strict array whose elements are AMF3 values: how call arguments travel.
    void writeArgumentList(const std::vector<AmfValue>& args);

    void writeU8(uint8_t v) { out_.push_back(v); }
    void writeU16(uint16_t v);
    void writeU32(uint32_t v);
    void writeDouble(double v);
    // AMF0 short string (u16 length, then UTF-8); throws AmfError above 65535 bytes.
    void writeUtf8Short(const std::string& s);
    void writeBytes(const uint8_t* data, std::size_t n) { out_.insert(out_.end(), data, data + n); }
    // Overwrites four bytes already written (a length known only afterwards).
    void patchU32(std::size_t at, uint32_t v);

    void resetReferences();
    const std::vector<uint8_t>& bytes() const { return out_; }
    std::vector<uint8_t> take() { return std::move(out_); }
    void clear() { out_.clear(); resetReferences(); }

private:
    void writeU29(uint32_t v);
    void writeString(const std::string& s); // UTF-8-vr: reference or inline
    void writeObject(const AmfObject& o);
    void writeArray(const AmfArray& a);

    std::vector<uint8_t> out_;
    std::unordered_map<std::string, uint32_t> strings_;
    std::unordered_map<std::string, uint32_t> traits_;
};

} // namespace pv
