#pragma once
#include "platform/net/AmfValue.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pv {

// Reads AMF0 and AMF3 values from bytes that came from outside. Every
// length is checked against what is left, nesting is bounded, and the
// memory that references may expand into is budgeted, so truncated or
// hostile input ends in an AmfError, never a crash or a huge allocation.
class AmfDecoder {
public:
    struct Limits {
        std::size_t maxDepth = 96;
        // Rough bytes the decoded values may occupy (references copy their target).
        std::size_t maxExpandedBytes = 64u << 20;
    };

    AmfDecoder(const uint8_t* data, std::size_t size);
    AmfDecoder(const uint8_t* data, std::size_t size, Limits limits);

    AmfValue readAmf3();
    // An AMF0 value; the "switch to AMF3" marker continues in AMF3.
    AmfValue readAmf0();

    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    double readDouble();
    std::string readUtf8Short(); // u16 length, then bytes

    // Forgets the reference tables (the envelope does so per header and body).
    void resetReferences();
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return size_ - pos_; }

private:
    struct Traits {
        std::string className;
        std::vector<std::string> sealed;
        bool dynamic = false;
        bool externalizable = false;
    };
    struct Entry {
        AmfValue value;
        std::size_t cost = 0;
        bool ready = false;
    };
    class DepthGuard;

    void need(std::size_t n, const char* what);
    void spend(std::size_t bytes);
    uint32_t readU29();
    std::string readBytesAsString(std::size_t n, const char* what);
    std::string readString3();
    AmfValue readObject3();
    AmfValue readArray3();
    AmfValue fromTable(std::vector<Entry>& table, uint32_t index, const char* what);
    std::size_t reserveEntry(std::vector<Entry>& table);
    void fillEntry(std::vector<Entry>& table, std::size_t slot, const AmfValue& v, std::size_t cost);
    std::vector<AmfMember> readAmf0Pairs();

    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    Limits limits_;
    std::size_t depth_ = 0;
    std::size_t spent_ = 0;

    std::vector<std::string> strings3_;
    std::vector<Entry> objects3_;
    std::vector<Traits> traits3_;
    std::vector<Entry> objects0_;
};

} // namespace pv
