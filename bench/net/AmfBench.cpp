// AMF remoting codec: encoding a representative call (a share record with
// ints, texts, a real number) and decoding a representative reply (a list
// of 100 row objects, each a names list and a values list, as the gateway
// answers table queries), both in and out.
//
// No packaged AMF library exists to compare with, so the baseline is the
// same value tree through MessagePack with nlohmann-json, a general binary
// serialiser of the same shape of data: it tells whether our codec is in
// the league of an ordinary, well-kept one. MessagePack has no reference
// tables, so the baseline writes the repeated names and row shapes in full
// while ours writes them once and refers back; the work per value is
// otherwise alike (markers, lengths, big-endian numbers, UTF-8 copies).
#include "platform/net/AmfPacket.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using namespace pv;
using nlohmann::json;

namespace {

const int kRows = 100;

std::string rowUrl(int i) { return "12-99-" + std::to_string(1700000000 + i) + "-0cc175b9c0f1b6a831c399e269772661.zip"; }
std::string rowTitle(int i) { return "My project number " + std::to_string(i); }
const char* kDate = "2026-12-26 05:00:00";

AmfPacket callPacket() {
    AmfPacket p;
    p.messages.push_back({"morvane.createPNShare", "/7",
                          AmfValue::list({12, "It''s my project", 0, 0, 0, rowUrl(1),
                                          "Desktop Linux 6.1, 1920x1080, lang en", 1.5, 99}),
                          true});
    return p;
}

json callJson() {
    return json::array({12, "It''s my project", 0, 0, 0, rowUrl(1), "Desktop Linux 6.1, 1920x1080, lang en", 1.5, 99});
}

AmfPacket replyPacket() {
    std::vector<AmfValue> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back(AmfObject::anonymous(
            {{"names", AmfValue::list({"PNCode", "PresURL", "ShareName", "DateCreated"})},
             {"values", AmfValue::list({99, rowUrl(i), rowTitle(i), kDate})}}));
    AmfPacket p;
    p.messages.push_back({"/7/onResult", "null", AmfValue::list(std::move(rows)), false});
    return p;
}

json replyJson() {
    json rows = json::array();
    for (int i = 0; i < kRows; ++i)
        rows.push_back({{"names", {"PNCode", "PresURL", "ShareName", "DateCreated"}},
                        {"values", {99, rowUrl(i), rowTitle(i), kDate}}});
    return rows;
}

void amf_encode_call_ours(benchmark::State& state) {
    AmfPacket p = callPacket();
    for (auto _ : state) benchmark::DoNotOptimize(p.encode());
}
void amf_encode_call_baseline(benchmark::State& state) {
    json j = callJson();
    for (auto _ : state) benchmark::DoNotOptimize(json::to_msgpack(j));
}

void amf_encode_reply_ours(benchmark::State& state) {
    AmfPacket p = replyPacket();
    for (auto _ : state) benchmark::DoNotOptimize(p.encode());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.encode().size()));
}
void amf_encode_reply_baseline(benchmark::State& state) {
    json j = replyJson();
    for (auto _ : state) benchmark::DoNotOptimize(json::to_msgpack(j));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(json::to_msgpack(j).size()));
}

void amf_decode_reply_ours(benchmark::State& state) {
    auto bytes = replyPacket().encode();
    for (auto _ : state) benchmark::DoNotOptimize(AmfPacket::decode(bytes.data(), bytes.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
void amf_decode_reply_baseline(benchmark::State& state) {
    auto bytes = json::to_msgpack(replyJson());
    for (auto _ : state) benchmark::DoNotOptimize(json::from_msgpack(bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void amf_decode_call_ours(benchmark::State& state) {
    auto bytes = callPacket().encode();
    for (auto _ : state) benchmark::DoNotOptimize(AmfPacket::decode(bytes.data(), bytes.size()));
}
void amf_decode_call_baseline(benchmark::State& state) {
    auto bytes = json::to_msgpack(callJson());
    for (auto _ : state) benchmark::DoNotOptimize(json::from_msgpack(bytes));
}

} // namespace

BENCHMARK(amf_encode_call_ours)->Name("amf_encode_call/ours");
BENCHMARK(amf_encode_call_baseline)->Name("amf_encode_call/baseline");
BENCHMARK(amf_decode_call_ours)->Name("amf_decode_call/ours");
BENCHMARK(amf_decode_call_baseline)->Name("amf_decode_call/baseline");
BENCHMARK(amf_encode_reply_ours)->Name("amf_encode_reply_100_rows/ours");
BENCHMARK(amf_encode_reply_baseline)->Name("amf_encode_reply_100_rows/baseline");
BENCHMARK(amf_decode_reply_ours)->Name("amf_decode_reply_100_rows/ours");
BENCHMARK(amf_decode_reply_baseline)->Name("amf_decode_reply_100_rows/baseline");
BENCHMARK_MAIN();
