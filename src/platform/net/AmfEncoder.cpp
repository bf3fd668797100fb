/*
 * Appends AMF values to out_, mostly as AMF3, with AMF0 helpers for the surrounding data.
 * writeAmf3 picks the marker from the value's type, and arrays and objects call it again for their
 * contents. Two maps, strings_ and traits_, number strings and class layouts in the order they are
 * first written, and repeats become references to those numbers. Objects, arrays, dates and byte
 * arrays are written out in full each time.
 */
#include "platform/net/AmfEncoder.h"

#include "platform/net/AmfError.h"

#include <cstring>

namespace pv {
namespace {
// Integers travel as 29-bit two's complement, so the range is -268435456 to 268435455.
constexpr int32_t kIntMin = -(1 << 28);
constexpr int32_t kIntMax = (1 << 28) - 1;
constexpr uint32_t kU29Max = (1u << 29) - 1;
// Inline lengths and counts share the U29 with one or more flag bits.
constexpr std::size_t kMaxInline = (1u << 28) - 1;

enum Marker : uint8_t {
    Undefined = 0x00, Null = 0x01, False = 0x02, True = 0x03, Integer = 0x04, Double = 0x05,
    String = 0x06, Date = 0x08, Array = 0x09, Object = 0x0A, ByteArray = 0x0C,
};

// Keeps the shifted length within 29 bits: the largest, 268435455, becomes 536870911 with its
// flag, which is exactly kU29Max. Anything longer would lose its top bits in writeU29().
void checkInline(std::size_t n, const char* what) {
    if (n > kMaxInline) throw AmfError(std::string("AMF3 ") + what + " too long to encode");
}
} // namespace

void AmfEncoder::writeU16(uint16_t v) {
    out_.push_back(uint8_t(v >> 8));
    out_.push_back(uint8_t(v));
}

void AmfEncoder::writeU32(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out_.push_back(uint8_t(v >> shift));
}

// Overwrites four bytes already written, for a length known only once its body is done; out_ does
// not grow.
void AmfEncoder::patchU32(std::size_t at, uint32_t v) {
    if (at + 4 > out_.size()) throw AmfError("AMF length patch outside the written bytes");
    for (int i = 0; i < 4; ++i) out_[at + i] = uint8_t(v >> (24 - 8 * i));
}

void AmfEncoder::writeDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8) out_.push_back(uint8_t(bits >> shift));
}

void AmfEncoder::writeUtf8Short(const std::string& s) {
    if (s.size() > 0xFFFF) throw AmfError("AMF0 string longer than 65535 bytes");
    writeU16(uint16_t(s.size()));
    writeBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Uses the shortest form: 300 becomes 0x82 0x2C. The mask cuts negative integers to 29 bits, so -1
// becomes four 0xFF bytes. In the longest form the last byte carries 8 bits, hence the shifts by
// 22, 15 and 8.
void AmfEncoder::writeU29(uint32_t v) {
    v &= kU29Max;
    if (v < 0x80) {
        out_.push_back(uint8_t(v));
    } else if (v < 0x4000) {
        out_.push_back(uint8_t(0x80 | (v >> 7)));
        out_.push_back(uint8_t(v & 0x7F));
    } else if (v < 0x200000) {
        out_.push_back(uint8_t(0x80 | (v >> 14)));
        out_.push_back(uint8_t(0x80 | ((v >> 7) & 0x7F)));
        out_.push_back(uint8_t(v & 0x7F));
    } else {
        out_.push_back(uint8_t(0x80 | (v >> 22)));
        out_.push_back(uint8_t(0x80 | ((v >> 15) & 0x7F)));
        out_.push_back(uint8_t(0x80 | ((v >> 8) & 0x7F)));
        out_.push_back(uint8_t(v & 0xFF));
    }
}

void AmfEncoder::writeString(const std::string& s) {
    if (s.empty()) {
        writeU29(1); // the empty string is never a reference
        return;
    }
    checkInline(s.size(), "string");
    // The size before insertion is the new string's number, so the third distinct string gets 2
    // and its repeats are written as 0x04. The empty string must stay out of this map, as the
    // decoder does not number it.
    auto [it, added] = strings_.try_emplace(s, uint32_t(strings_.size()));
    if (!added) {
        writeU29(it->second << 1);
        return;
    }
    writeU29(uint32_t(s.size() << 1) | 1);
    writeBytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

void AmfEncoder::writeArray(const AmfArray& a) {
    checkInline(a.dense.size(), "array");
    writeU29(uint32_t(a.dense.size() << 1) | 1);
    for (auto& m : a.assoc) {
        // An empty name marks the end of the named entries, so one here would make a reader take
        // the rest for dense elements.
        if (m.name.empty()) throw AmfError("AMF3 array entry with an empty name");
        writeString(m.name);
        writeAmf3(m.value);
    }
    writeString("");
    for (auto& v : a.dense) writeAmf3(v);
}

void AmfEncoder::writeObject(const AmfObject& o) {
    // Traits are identified by class, dynamic flag and sealed names.
    std::string key = o.className;
    key += o.dynamic ? "\1" : "\2";
    for (auto& m : o.sealed) {
        key += m.name;
        // The separator keeps the sealed names "ab", "c" apart from "a", "bc", which would
        // otherwise share one key and the wrong traits.
        key += '\0';
    }
    if (o.sealed.size() > (kU29Max >> 4)) throw AmfError("AMF3 object has too many sealed members");
    auto [it, added] = traits_.try_emplace(std::move(key), uint32_t(traits_.size()));
    if (!added) {
        // Bit 0 marks an inline object and the clear bit 1 a traits reference, so traits 1 gives
        // 0x05.
        writeU29((it->second << 2) | 0x01);
    } else {
        // Two sealed members on a dynamic class give 0x20 | 0x08 | 0x03 = 0x2B.
        writeU29(uint32_t(o.sealed.size() << 4) | (o.dynamic ? 0x08 : 0) | 0x03);
        writeString(o.className);
        for (auto& m : o.sealed) writeString(m.name);
    }
    // Values carry no names here; they must follow the order in which the traits listed them.
    for (auto& m : o.sealed) writeAmf3(m.value);
    if (o.dynamic) {
        for (auto& m : o.dynamicMembers) {
            if (m.name.empty()) throw AmfError("AMF3 dynamic member with an empty name");
            writeString(m.name);
            writeAmf3(m.value);
        }
        writeString("");
    } else if (!o.dynamicMembers.empty()) {
        throw AmfError("AMF3 sealed class '" + o.className + "' given dynamic members");
    }
}

void AmfEncoder::writeAmf3(const AmfValue& v) {
    struct Visitor {
        AmfEncoder& e;
        void operator()(const AmfUndefined&) { e.writeU8(Undefined); }
        void operator()(std::nullptr_t) { e.writeU8(Null); }
        void operator()(bool b) { e.writeU8(b ? True : False); }
        void operator()(int32_t i) {
            // Integers outside the range go out as doubles, which hold any int32_t exactly, so
            // 268435456 is read back as a double.
            if (i >= kIntMin && i <= kIntMax) {
                e.writeU8(Integer);
                e.writeU29(uint32_t(i));
            } else {
                e.writeU8(Double);
                e.writeDouble(i);
            }
        }
        void operator()(double d) {
            e.writeU8(Double);
            e.writeDouble(d);
        }
        void operator()(const std::string& s) {
            e.writeU8(String);
            e.writeString(s);
        }
        void operator()(const AmfDate& d) {
            e.writeU8(Date);
            // A bare inline flag; for a date the other header bits carry nothing.
            e.writeU29(1);
            e.writeDouble(d.ms);
        }
        void operator()(const AmfBytes& b) {
            checkInline(b.size(), "byte array");
            e.writeU8(ByteArray);
            e.writeU29(uint32_t(b.size() << 1) | 1);
            e.writeBytes(b.data(), b.size());
        }
        void operator()(const AmfArray& a) {
            e.writeU8(Array);
            e.writeArray(a);
        }
        void operator()(const AmfObject& o) {
            e.writeU8(Object);
            e.writeObject(o);
        }
    };
    std::visit(Visitor{*this}, v.variant());
}

void AmfEncoder::writeAvmPlus(const AmfValue& v) {
    writeU8(0x11);
    writeAmf3(v);
}

// Each argument switches to AMF3 separately, yet all share the string and traits numbering, so a
// later one may refer to a string from an earlier one.
void AmfEncoder::writeArgumentList(const std::vector<AmfValue>& args) {
    writeU8(0x0A); // AMF0 strict array
    writeU32(uint32_t(args.size()));
    for (auto& a : args) writeAvmPlus(a);
}

// Must happen at the same points in the data where the reader clears its tables, or references
// would name the wrong entries. The bytes in out_ stay.
void AmfEncoder::resetReferences() {
    strings_.clear();
    traits_.clear();
}

} // namespace pv
