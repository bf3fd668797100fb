/*
 * Decodes AMF0 and AMF3 by moving one cursor, pos_, over bytes the caller keeps alive. A marker
 * byte selects the reader, and containers recurse through readAmf3 or readAmf0, which bound the
 * nesting. Lengths pass need() before bytes are touched, and memory is charged to spend().
 * Strings, objects and traits enter their tables in the order they are met, because later
 * references name them by that number; an entry added too early, too late or twice would shift the
 * ones after it. Failures leave as AmfError.
 */
#include "platform/net/AmfDecoder.h"

#include "platform/net/AmfError.h"

#include <algorithm>
#include <cstring>

namespace pv {
namespace {
std::string hex(unsigned v) {
    static const char digits[] = "0123456789abcdef";
    std::string s = "0x";
    s += digits[(v >> 4) & 15];
    s += digits[v & 15];
    return s;
}
} // namespace

// Lives for one readAmf3 or readAmf0 call, so depth_ counts the values currently open. With the
// default limit of 96, the 97th nested value throws. The "switch to AMF3" marker uses two levels,
// one in each reader.
class AmfDecoder::DepthGuard {
public:
    explicit DepthGuard(AmfDecoder& d) : d_(d) {
        if (++d_.depth_ > d_.limits_.maxDepth)
            throw AmfError("AMF data nested deeper than " + std::to_string(d_.limits_.maxDepth) + " levels");
        // Charged even for a one-byte null, so a long run of tiny values still counts against the
        // memory limit.
        d_.spend(sizeof(AmfValue));
    }
    ~DepthGuard() { --d_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    AmfDecoder& d_;
};

AmfDecoder::AmfDecoder(const uint8_t* data, std::size_t size) : AmfDecoder(data, size, Limits{}) {}

// The bytes are not copied and must stay in place and unchanged while decoding, as AMF3 references
// go back to read them again. Null data counts as empty, so the first read throws.
AmfDecoder::AmfDecoder(const uint8_t* data, std::size_t size, Limits limits)
    : data_(data), size_(data ? size : 0), limits_(limits) {}

// Comparing with what remains, rather than adding n to pos_, keeps a huge n from wrapping around.
void AmfDecoder::need(std::size_t n, const char* what) {
    if (n > remaining())
        throw AmfError(std::string("truncated AMF data: ") + what + " needs " + std::to_string(n) +
                       " bytes at offset " + std::to_string(pos_) + ", " + std::to_string(remaining()) + " left");
}

// The total only grows: nothing is given back when a value is dropped, and resetReferences()
// leaves it alone, so the limit covers the decoder's whole life.
void AmfDecoder::spend(std::size_t bytes) {
    spent_ += bytes;
    if (spent_ > limits_.maxExpandedBytes) throw AmfError("AMF data expands beyond the decoder's memory limit");
}

uint8_t AmfDecoder::readU8() {
    need(1, "byte");
    return data_[pos_++];
}

uint64_t AmfDecoder::readBigEndian(std::size_t n, const char* what) {
    need(n, what);
    uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = v << 8 | data_[pos_ + i];
    pos_ += n;
    return v;
}

uint16_t AmfDecoder::readU16() { return uint16_t(readBigEndian(2, "16-bit number")); }

uint32_t AmfDecoder::readU32() { return uint32_t(readBigEndian(4, "32-bit number")); }

double AmfDecoder::readDouble() {
    uint64_t bits = readBigEndian(8, "double");
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::string AmfDecoder::readBytesAsString(std::size_t n, const char* what) {
    need(n, what);
    spend(n);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
}

std::string AmfDecoder::readUtf8Short() { return readBytesAsString(readU16(), "string"); }

// The first three bytes give 7 bits each, with the high bit meaning more follows; a fourth gives
// all 8, making 29. For example, 0x81 0x00 is 1 << 7 | 0 = 128.
uint32_t AmfDecoder::readU29() {
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i) {
        uint8_t b = readU8();
        if (!(b & 0x80)) return v << 7 | b;
        v = v << 7 | (b & 0x7F);
    }
    return v << 8 | readU8();
}

void AmfDecoder::resetReferences() {
    strings3_.clear();
    objects3_.clear();
    traits3_.clear();
    objects0_.clear();
}

// Takes the number before the contents are read, so an outer object gets 0 and one inside it gets
// 1. Callers hold an index rather than a pointer, because nested values may grow the vector.
std::size_t AmfDecoder::reserveEntry(std::vector<Entry>& table) {
    spend(sizeof(Entry));
    table.emplace_back();
    return table.size() - 1;
}

void AmfDecoder::fillEntry(std::vector<Entry>& table, std::size_t slot, const AmfValue& v, std::size_t cost) {
    spend(cost); // the table keeps its own copy
    table[slot].value = v;
    table[slot].cost = cost;
    table[slot].ready = true;
}

// The result is a fresh copy, so the target's recorded cost is charged on each use. An entry that
// is not ready belongs to an object that is still open around this reference.
AmfValue AmfDecoder::fromTable(std::vector<Entry>& table, uint32_t index, const char* what) {
    if (index >= table.size())
        throw AmfError(std::string("AMF ") + what + " reference " + std::to_string(index) + " out of range (" +
                       std::to_string(table.size()) + " known)");
    if (!table[index].ready) throw AmfError("AMF reference to an object still being read (cyclic data)");
    spend(table[index].cost);
    return table[index].value;
}

// A clear low bit means a table index, a set one an inline byte length: 0x06 is string 3, while
// 0x07 is followed by 3 bytes.
std::string AmfDecoder::readString3() {
    uint32_t ref = readU29();
    if (!(ref & 1)) {
        uint32_t index = ref >> 1;
        if (index >= strings3_.size())
            throw AmfError("AMF string reference " + std::to_string(index) + " out of range (" +
                           std::to_string(strings3_.size()) + " known)");
        spend(strings3_[index].size());
        return strings3_[index];
    }
    std::string s = readBytesAsString(ref >> 1, "string");
    // Empty strings take no number, in step with the encoder. During a replay the string was
    // already entered the first time, and adding it again would shift later indices.
    if (!s.empty() && !replaying_) {
        spend(s.size());
        strings3_.push_back(s);
    }
    return s;
}

// Records where the value's header starts, past the marker. In a replay it returns SIZE_MAX, which
// ready3() ignores, since the value already has its slot.
std::size_t AmfDecoder::reserve3(uint8_t marker, std::size_t start) {
    if (replaying_) return SIZE_MAX;
    spend(sizeof(Ref3));
    objects3_.push_back({start, marker, false});
    return objects3_.size() - 1;
}

void AmfDecoder::ready3(std::size_t slot) {
    if (slot != SIZE_MAX) objects3_[slot].ready = true;
}

AmfValue AmfDecoder::refer3(uint32_t index) {
    if (index >= objects3_.size())
        throw AmfError("AMF object reference " + std::to_string(index) + " out of range (" +
                       std::to_string(objects3_.size()) + " known)");
    const Ref3 ref = objects3_[index];
    if (!ref.ready) throw AmfError("AMF reference to an object still being read (cyclic data)");
    // Read it again where it was written; what that costs is spent again,
    // so a reference bomb meets the memory limit like any large value.
    std::size_t pos = pos_;
    // A replayed object may itself hold references. Restoring the earlier flag, instead of
    // clearing it, keeps the outer replay from adding entries when the inner one returns.
    bool replaying = replaying_;
    pos_ = ref.start;
    replaying_ = true;
    // Slots are made only for inline values, so the header read here has its low bit set and does
    // not lead straight back to refer3().
    AmfValue v = readComplex3(ref.marker);
    pos_ = pos;
    replaying_ = replaying;
    return v;
}

// Dates, byte arrays and XML share one table with arrays and objects, so each must take a slot
// even if nothing refers to it. A reference is read with the marker stored in its slot, not the
// one passed here.
AmfValue AmfDecoder::readComplex3(uint8_t marker) {
    std::size_t start = pos_;
    uint32_t ref = readU29();
    if (!(ref & 1)) return refer3(ref >> 1);
    switch (marker) {
    case 0x09: return readArray3(start, ref);
    case 0x0A: return readObject3(start, ref);
    case 0x08: {
        std::size_t slot = reserve3(marker, start);
        double ms = readDouble();
        ready3(slot);
        return AmfValue(AmfDate{ms});
    }
    case 0x0C: {
        std::size_t n = ref >> 1;
        // Checked before the copy, so a false length cannot cause a large allocation.
        need(n, "byte array");
        spend(n);
        std::size_t slot = reserve3(marker, start);
        AmfBytes bytes(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        ready3(slot);
        return AmfValue(std::move(bytes));
    }
    default: { // XML documents arrive as their text
        std::size_t slot = reserve3(marker, start);
        std::string text = readBytesAsString(ref >> 1, "XML text");
        ready3(slot);
        return AmfValue(std::move(text));
    }
    }
}

// The header counts only the dense elements. The named entries come first and end at an empty key,
// so they must be read before the count is used.
AmfValue AmfDecoder::readArray3(std::size_t start, uint32_t ref) {
    std::size_t count = ref >> 1;
    std::size_t slot = reserve3(0x09, start);
    AmfArray a;
    for (;;) {
        std::string key = readString3();
        if (key.empty()) break;
        AmfValue v = readAmf3();
        a.assoc.push_back({std::move(key), std::move(v)});
    }
    // Each element takes at least one byte, so the input bounds the reservation.
    need(count, "array elements");
    a.dense.reserve(count);
    for (std::size_t i = 0; i < count; ++i) a.dense.push_back(readAmf3());
    ready3(slot);
    return AmfValue(std::move(a));
}

// The low bits of ref choose the layout: bit 1 inline traits, bit 2 externalizable, bit 3 dynamic,
// and the rest the sealed count. 0x2B is thus new dynamic traits with 2 sealed names, and 0x05
// reuses traits 1.
AmfValue AmfDecoder::readObject3(std::size_t start, uint32_t ref) {
    Traits traits;
    if (!(ref & 2)) {
        uint32_t index = ref >> 2;
        if (index >= traits3_.size())
            throw AmfError("AMF traits reference " + std::to_string(index) + " out of range (" +
                           std::to_string(traits3_.size()) + " known)");
        // A copy: members may add traits and move the table.
        traits = traits3_[index];
        // Every reuse copies the class and member names: charge their bytes.
        spend(traits.cost);
    } else if (ref & 4) {
        traits.externalizable = true;
        traits.className = readString3();
        traits.cost = sizeof(Traits) + traits.className.size();
        spend(traits.cost);
        if (!replaying_) traits3_.push_back(traits);
    } else {
        traits.dynamic = (ref & 8) != 0;
        std::size_t count = ref >> 4;
        traits.className = readString3();
        // Each name takes at least one byte, so the remaining input bounds the reservation below.
        need(count, "sealed member names");
        traits.sealed.reserve(count);
        traits.cost = sizeof(Traits) + traits.className.size();
        for (std::size_t i = 0; i < count; ++i) {
            traits.sealed.push_back(readString3());
            traits.cost += sizeof(std::string) + traits.sealed.back().size();
        }
        // readString3() has already charged the name bytes. traits.cost includes them because a
        // later reuse copies the names without reading them.
        spend(sizeof(Traits) + count * sizeof(std::string));
        // Entered before any member value is read, so a nested object of the same class can
        // already refer to these traits.
        if (!replaying_) traits3_.push_back(traits);
    }

    std::size_t slot = reserve3(0x0A, start);
    AmfValue value;
    if (traits.externalizable) {
        // The collection wrappers of the common gateways carry one plain value.
        if (traits.className != "flex.messaging.io.ArrayCollection" &&
            traits.className != "flex.messaging.io.ObjectProxy")
            throw AmfError("AMF externalizable class '" + traits.className + "' cannot be read");
        // The wrapper disappears from the result but keeps its slot, so a later reference to it
        // yields the inner value too.
        value = readAmf3();
    } else {
        AmfObject o;
        o.className = std::move(traits.className);
        o.dynamic = traits.dynamic;
        o.sealed.reserve(traits.sealed.size());
        // The names can be moved out because traits is a local copy; the table keeps its own.
        for (auto& name : traits.sealed) {
            AmfValue v = readAmf3();
            o.sealed.push_back({std::move(name), std::move(v)});
        }
        if (traits.dynamic) {
            for (;;) {
                std::string key = readString3();
                if (key.empty()) break;
                AmfValue v = readAmf3();
                o.dynamicMembers.push_back({std::move(key), std::move(v)});
            }
        }
        value = AmfValue(std::move(o));
    }
    ready3(slot);
    return value;
}

AmfValue AmfDecoder::readAmf3() {
    DepthGuard guard(*this);
    uint8_t marker = readU8();
    switch (marker) {
    case 0x00: return AmfValue();
    case 0x01: return AmfValue(nullptr);
    case 0x02: return AmfValue(false);
    case 0x03: return AmfValue(true);
    case 0x04: {
        uint32_t v = readU29();
        // Bit 28 is the sign of a 29-bit number: 0x1FFFFFFF becomes 536870911 - 536870912 = -1.
        return AmfValue(int((v & 0x10000000) ? int32_t(v) - (1 << 29) : int32_t(v)));
    }
    case 0x05: return AmfValue(readDouble());
    case 0x06: return AmfValue(readString3());
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C: return readComplex3(marker);
    default:
        throw AmfError("unsupported AMF3 marker " + hex(marker) + " at offset " + std::to_string(pos_ - 1));
    }
}

// An empty name only ends the list when the end marker 0x09 follows it; anything else throws.
std::vector<AmfMember> AmfDecoder::readAmf0Pairs() {
    std::vector<AmfMember> members;
    for (;;) {
        std::string name = readUtf8Short();
        if (name.empty()) {
            uint8_t end = readU8();
            if (end != 0x09) throw AmfError("AMF0 object member without a name at offset " + std::to_string(pos_ - 1));
            return members;
        }
        AmfValue v = readAmf0();
        members.push_back({std::move(name), std::move(v)});
    }
}

AmfValue AmfDecoder::readAmf0() {
    DepthGuard guard(*this);
    uint8_t marker = readU8();
    switch (marker) {
    case 0x00: return AmfValue(readDouble());
    case 0x01: return AmfValue(readU8() != 0);
    case 0x02: return AmfValue(readUtf8Short());
    case 0x03:
    case 0x08:
    case 0x10: {
        std::string className;
        if (marker == 0x10) className = readUtf8Short();
        if (marker == 0x08) readU32(); // count hint; the pairs end with the end marker
        std::size_t slot = reserveEntry(objects0_);
        std::size_t before = spent_;
        AmfValue v;
        if (marker == 0x08) {
            AmfArray a;
            a.assoc = readAmf0Pairs();
            v = AmfValue(std::move(a));
        } else if (marker == 0x10) {
            v = AmfValue(AmfObject::typed(std::move(className), readAmf0Pairs()));
        } else {
            v = AmfValue(AmfObject::anonymous(readAmf0Pairs()));
        }
        // The difference is what reading the contents spent, and becomes the price of each later
        // reference.
        fillEntry(objects0_, slot, v, spent_ - before);
        return v;
    }
    case 0x05: return AmfValue(nullptr);
    case 0x06:
    case 0x0D: return AmfValue();
    case 0x07: return fromTable(objects0_, readU16(), "object");
    case 0x0A: {
        std::size_t count = readU32();
        std::size_t slot = reserveEntry(objects0_);
        std::size_t before = spent_;
        // An element needs at least its marker byte, so a count above the bytes left is refused
        // before reserve().
        need(count, "array elements");
        AmfArray a;
        a.dense.reserve(count);
        for (std::size_t i = 0; i < count; ++i) a.dense.push_back(readAmf0());
        AmfValue v(std::move(a));
        fillEntry(objects0_, slot, v, spent_ - before);
        return v;
    }
    case 0x0B: {
        double ms = readDouble();
        readU16(); // time zone, always 0 in practice and ignored by readers
        return AmfValue(AmfDate{ms});
    }
    case 0x0C:
    case 0x0F: return AmfValue(readBytesAsString(readU32(), "long string"));
    // From here the value uses the AMF3 tables; objects0_ gains no entry.
    case 0x11: return readAmf3();
    default:
        throw AmfError("unsupported AMF0 marker " + hex(marker) + " at offset " + std::to_string(pos_ - 1));
    }
}

} // namespace pv
