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
        std::size_t cost = 0; // what each copy of these traits takes in memory
    };
    // AMF0 references are rare; their table keeps a copy of each value.
    struct Entry {
        AmfValue value;
        std::size_t cost = 0;
        bool ready = false;
    };
    // AMF3 references are common (rows, repeated objects). The table keeps
    // where each object was written and reads it again when referred to,
    // without adding to the tables (the entries it made the first time are
    // all there, at the same indices).
    struct Ref3 {
        std::size_t start; // offset of the object's U29 header
        uint8_t marker;
        bool ready;
    };
    class DepthGuard;

    void need(std::size_t n, const char* what);
    uint64_t readBigEndian(std::size_t n, const char* what); // n <= 8
    void spend(std::size_t bytes);
    uint32_t readU29();
    std::string readBytesAsString(std::size_t n, const char* what);
    std::string readString3();
    AmfValue readComplex3(uint8_t marker); // at the U29 header of an object-table value
    AmfValue readObject3(std::size_t start, uint32_t ref);
    AmfValue readArray3(std::size_t start, uint32_t ref);
    AmfValue refer3(uint32_t index);
    std::size_t reserve3(uint8_t marker, std::size_t start);
    void ready3(std::size_t slot);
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
    std::vector<Ref3> objects3_;
    bool replaying_ = false;
    std::vector<Traits> traits3_;
    std::vector<Entry> objects0_;
};

} // namespace pv
