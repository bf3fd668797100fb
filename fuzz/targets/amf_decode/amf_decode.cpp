// Feeds outside bytes to the AMF reader as a remoting reply packet and as a
// bare AMF3 value. Anything read must write back to bytes that read back to
// the same bytes again, and nothing may crash or run away with memory.
#include "platform/net/AmfDecoder.h"
#include "platform/net/AmfEncoder.h"
#include "platform/net/AmfError.h"
#include "platform/net/AmfPacket.h"

#include <cstddef>
#include <cstdint>

namespace {

std::vector<uint8_t> encode(const pv::AmfValue& v) {
    pv::AmfEncoder e;
    e.writeAmf3(v);
    return e.take();
}

void roundTrip(const pv::AmfValue& v) {
    std::vector<uint8_t> once;
    try {
        once = encode(v);
    } catch (const pv::AmfError&) {
        return; // values the writer refuses (over its limits) are fine to refuse
    }
    pv::AmfDecoder d(once.data(), once.size());
    pv::AmfValue back = d.readAmf3();
    if (encode(back) != once) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (auto packet = pv::AmfPacket::tryDecode(data, size)) {
        for (auto& m : packet->messages) roundTrip(m.body);
        auto again = packet->encode();
        if (!pv::AmfPacket::tryDecode(again.data(), again.size())) __builtin_trap();
    }
    try {
        pv::AmfDecoder d(data, size);
        roundTrip(d.readAmf3());
    } catch (const pv::AmfError&) {
    }
    return 0;
}
