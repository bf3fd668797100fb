/*
 * Pins the AMF3 and AMF0 wire formats down to single bytes, then the remoting packets built on
 * them. Wire data is written as readable text, turned into bytes by a small parser, and compared
 * with what AmfEncoder and AmfPacket produce or fed to the decoders. Golden rows run in both
 * directions, so encoder and decoder are held to the same bytes and not merely to each other.
 * Further tests feed malformed, deeply nested or expanding input and expect an AmfError, or a
 * false result from tryDecode.
 */
#include "CraftedAmf.h"

#include "platform/net/AmfDecoder.h"
#include "platform/net/AmfEncoder.h"
#include "platform/net/AmfError.h"
#include "platform/net/AmfPacket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace pv;

namespace {

// "04 81 00" -> bytes; spaces ignored, quoted runs are ASCII.
std::vector<uint8_t> bytes(const std::string& text) {
    // Hex digits must come in pairs and quoted runs must be closed; a quoted run cannot itself
    // contain a quote.
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            std::size_t end = text.find('\'', i + 1);
            for (std::size_t j = i + 1; j < end; ++j) out.push_back(uint8_t(text[j]));
            i = end + 1;
        } else {
            // Two digits are taken at a time, so '0B01' without a space would also give two bytes.
            // stoul throws on text that is not hex, which fails the test.
            out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

std::vector<uint8_t> encode3(const AmfValue& v) {
    AmfEncoder e;
    e.writeAmf3(v);
    // take() hands over the finished buffer, so a fresh encoder with empty reference tables serves
    // each call.
    return e.take();
}

AmfValue decode3(const std::vector<uint8_t>& b) {
    AmfDecoder d(b.data(), b.size());
    AmfValue v = d.readAmf3();
    // Catches a decoder that returns the right value but stops short of the end of its input.
    EXPECT_EQ(d.remaining(), 0u) << "bytes left after the value";
    return v;
}

// One value and its exact AMF3 encoding, written in the notation that bytes() parses.
struct Golden {
    const char* name;
    AmfValue value;
    const char* wire;
};

std::vector<Golden> goldenValues() {
    // AMF3 integers carry 7 bits per byte with the high bit meaning more follows, except that a
    // fourth byte carries 8: 128 gives 81 00, and 2097152 gives 80 C0 80 00. Lengths are shifted
    // left by one with the low bit set for inline data, so 'hello' has 5 << 1 | 1 = 0B. Sealed
    // traits hold the member count above four flag bits: two members give 2 << 4 | 3 = 23.
    return {
        {"undefined", AmfValue(), "00"},
        {"null", AmfValue(nullptr), "01"},
        {"false", AmfValue(false), "02"},
        {"true", AmfValue(true), "03"},
        {"int 0", AmfValue(0), "04 00"},
        {"int 127", AmfValue(127), "04 7F"},
        {"int 128", AmfValue(128), "04 81 00"},
        {"int 16383", AmfValue(16383), "04 FF 7F"},
        {"int 16384", AmfValue(16384), "04 81 80 00"},
        {"int 2097151", AmfValue(2097151), "04 FF FF 7F"},
        {"int 2097152", AmfValue(2097152), "04 80 C0 80 00"},
        {"int max 29-bit", AmfValue(268435455), "04 BF FF FF FF"},
        {"int -1", AmfValue(-1), "04 FF FF FF FF"},
        {"int min 29-bit", AmfValue(-268435456), "04 C0 80 80 00"},
        {"double 1.5", AmfValue(1.5), "05 3F F8 00 00 00 00 00 00"},
        {"double -0.0", AmfValue(-0.0), "05 80 00 00 00 00 00 00 00"},
        {"empty string", AmfValue(""), "06 01"},
        {"string", AmfValue("hello"), "06 0B 'hello'"},
        {"utf-8 string", AmfValue("\xC3\xA9"), "06 05 C3 A9"},
        {"date", AmfValue(AmfDate{1.0}), "08 01 3F F0 00 00 00 00 00 00"},
        {"byte array", AmfValue(AmfBytes{1, 2, 3}), "0C 07 01 02 03"},
        {"dense array", AmfValue::list({1, "a"}), "09 05 01 04 01 06 03 'a'"},
        {"associative array", AmfValue(AmfArray({AmfValue(true)}, {{"k", AmfValue("v")}})),
         "09 03 03 'k' 06 03 'v' 01 03"},
        {"anonymous object", AmfValue(AmfObject::anonymous({{"a", 1}})), "0A 0B 01 03 'a' 04 01 01"},
        {"typed object", AmfValue(AmfObject::typed("Foo", {{"x", 1}, {"y", "s"}})),
         "0A 23 07 'Foo' 03 'x' 03 'y' 04 01 06 03 's'"},
    };
}

} // namespace

TEST(AmfCodec, GoldenValuesEncodeAndDecode) {
    for (auto& g : goldenValues()) {
        SCOPED_TRACE(g.name);
        EXPECT_EQ(encode3(g.value), bytes(g.wire));
        EXPECT_EQ(decode3(bytes(g.wire)), g.value);
    }
}

// The 29-bit signed range is -268435456 to 268435455, so the two values here lie one step outside
// it at either end and must take the double marker 05.
TEST(AmfCodec, IntegersOutsideTwentyNineBitsTravelAsDoubles) {
    // 2^28 = 0x41B0000000000000
    EXPECT_EQ(encode3(AmfValue(268435456)), bytes("05 41 B0 00 00 00 00 00 00"));
    EXPECT_EQ(encode3(AmfValue(-268435457)).front(), 0x05);
    EXPECT_EQ(decode3(bytes("05 41 B0 00 00 00 00 00 00")), AmfValue(268435456.0));
    // Unsigned ids above 2^31 stay exact as doubles.
    EXPECT_EQ(AmfValue(uint32_t(4000000000u)), AmfValue(4000000000.0));
    // A small unsigned value compares equal to the plain integer, so the constructor does not turn
    // all unsigned input into doubles.
    EXPECT_EQ(AmfValue(uint32_t(5)), AmfValue(5));
}

TEST(AmfCodec, RepeatedStringsAndTraitsAreSentByReference) {
    // Both rows share class and member names, so the second can reuse the first one's traits; the
    // repeated 'hello' also exercises the string table inside an object.
    auto row = [](int n) { return AmfValue(AmfObject::typed("Row", {{"name", "hello"}, {"n", n}})); };
    AmfValue v = AmfValue::list({"hello", row(1), row(2)});
    // Second "hello" -> string ref 0 (06 00); second Row -> traits ref 0 (0A 01).
    auto want = bytes("09 07 01 06 0B 'hello' "
                      "0A 23 07 'Row' 09 'name' 03 'n' 06 00 04 01 "
                      "0A 01 06 00 04 02");
    // A reference is an index with the low flag bit clear: string 0 is 0 << 1 = 00. A traits
    // reference has the inline-object bit set and the next bit clear: 0 << 2 | 1 = 01.
    EXPECT_EQ(encode3(v), want);
    EXPECT_EQ(decode3(want), v);
}

// An array takes its slot in the object table before its elements are read, hence index 0 for the
// outer one. The reference to object 1 is 1 << 1 = 02.
TEST(AmfCodec, DecodesObjectReferencesAsCopies) {
    // [obj, ref-to-obj]: the array is object 0, the anonymous object is 1 -> "0A 02".
    AmfValue v = decode3(bytes("09 05 01 0A 0B 01 03 'a' 04 07 01 0A 02"));
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.asArray().dense.size(), 2u);
    EXPECT_EQ(v.asArray().dense[0], v.asArray().dense[1]);
    EXPECT_EQ(v.at(1)->get("a")->asInt(), 7);
}

TEST(AmfCodec, ReadsTheCollectionWrappersOfCommonGateways) {
    // Externalizable ArrayCollection (traits 07) wrapping [1].
    std::string cls = "flex.messaging.io.ArrayCollection"; // 33 bytes -> 0x43
    auto wire = bytes("0A 07 43 '" + cls + "' 09 03 01 04 01");
    // The wrapper vanishes in decoding: the result equals the inner array, not an object that
    // holds it.
    EXPECT_EQ(decode3(wire), AmfValue::list({1}));
}

TEST(AmfCodec, BadInputGivesAClearError) {
    struct Case {
        const char* name;
        const char* wire;
        const char* fragment;
    };
    // Reference rows name an index that was not yet defined: 06 02 is string 2 >> 1 = 1 with an
    // empty table. The huge counts are checked against the bytes at hand: BF FF FF FF is
    // 268435455, an inline count of 134217727 with one byte behind it. The cyclic row is an array
    // whose one element refers to object 0, the array itself, which cannot be expanded into a
    // copy.
    const Case cases[] = {
        {"empty", "", "truncated"},
        {"truncated double", "05 3F F8 00", "truncated"},
        {"truncated string", "06 0B 'hel'", "truncated"},
        {"truncated U29", "04 FF", "truncated"},
        {"string ref out of range", "06 02", "string reference 1 out of range"},
        {"object ref out of range", "0A 04", "object reference 2 out of range"},
        {"traits ref out of range", "0A 05", "traits reference 1 out of range"},
        {"huge dense count", "09 BF FF FF FF 01", "truncated"},
        {"huge byte array", "0C BF FF FF FF", "truncated"},
        {"huge sealed count", "0A BF FF FF F3 01", "truncated"},
        {"cyclic array", "09 03 01 09 00", "cyclic"},
        {"vector marker", "0D 01", "unsupported AMF3 marker 0x0d"},
        {"unknown externalizable", "0A 07 07 'Foo' 01", "externalizable class 'Foo'"},
        {"unterminated object", "0A 0B 01 03 'a' 04 01", "truncated"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = bytes(c.wire);
        AmfDecoder d(b.data(), b.size());
        try {
            d.readAmf3();
            // Reached when readAmf3 returns normally. An exception of another type is not caught
            // here and fails the test through gtest.
            ADD_FAILURE() << "no error";
        } catch (const AmfError& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
        }
    }
}

TEST(AmfCodec, DeepNestingIsRefused) {
    std::vector<uint8_t> b;
    // Each round opens an array with one dense element and no associative part, so the next round
    // becomes its child. The final null completes the input, so the refusal cannot be put down to
    // truncation.
    for (int i = 0; i < 10000; ++i) b.insert(b.end(), {0x09, 0x03, 0x01});
    b.push_back(0x01);
    AmfDecoder d(b.data(), b.size());
    EXPECT_THROW(d.readAmf3(), AmfError);
}

TEST(AmfCodec, ReferenceExpansionIsBudgeted) {
    // One outer array (object 0) of ["xxxx"] (object 1) followed by arrays
    // that each hold two references to the element before: element k would
    // expand to 2^k copies, about 2^40 from a couple of hundred bytes.
    const int levels = 40;
    // The outer count is 41 << 1 | 1 = 83, still below 0x80 and thus a single byte. More than 62
    // levels would need a longer form here.
    std::vector<uint8_t> wire = {0x09, uint8_t(((levels + 1) << 1) | 1), 0x01, 0x09, 0x03, 0x01, 0x06, 0x09,
                                 'x', 'x', 'x', 'x'};
    // Element k is object k + 1 and refers twice to object k, encoded as k << 1. At 7 bytes a
    // level the input is 12 + 40 * 7 = 292 bytes.
    for (int k = 1; k <= levels; ++k) wire.insert(wire.end(), {0x09, 0x05, 0x01, 0x09, uint8_t(k << 1), 0x09, uint8_t(k << 1)});
    AmfDecoder::Limits limits;
    // 8 MiB, far below the full expansion, so the decoder must stop while copying.
    limits.maxExpandedBytes = 8u << 20;
    AmfDecoder d(wire.data(), wire.size(), limits);
    try {
        d.readAmf3();
        ADD_FAILURE() << "no error";
    } catch (const AmfError& e) {
        EXPECT_NE(std::string(e.what()).find("memory limit"), std::string::npos) << e.what();
    }
}

TEST(AmfCodec, ReusedTraitsAreChargedTheNamesTheyCopy) {
    // About 110 KB on the wire that would decode to some 100 MB of member names.
    auto wire = testing_support::traitReuseValue(10, 10000, 1000);
    // Keeps the premise honest: ten names of 10000 bytes are sent once, and each of the 1000
    // further objects adds 12 bytes, while decoding would copy 1001 * 100000 bytes of names.
    ASSERT_LT(wire.size(), 120u * 1024);
    AmfDecoder d(wire.data(), wire.size());
    try {
        d.readAmf3();
        ADD_FAILURE() << "no error";
    } catch (const AmfError& e) {
        EXPECT_NE(std::string(e.what()).find("memory limit"), std::string::npos) << e.what();
    }
    // The same shape within the budget still decodes, names and all.
    auto small = testing_support::traitReuseValue(3, 20, 50);
    AmfDecoder ok(small.data(), small.size());
    AmfValue v = ok.readAmf3();
    // 50 copies after the first object make index 50 the last one, which got its names through the
    // traits reference.
    ASSERT_EQ(v.at(50)->asObject().sealed.size(), 3u);
    EXPECT_EQ(v.at(50)->asObject().sealed[2].name, "2mmmmmmmmmmmmmmmmmmm");
}

TEST(AmfCodec, Amf0ValuesDecode) {
    struct Case {
        const char* name;
        const char* wire;
        AmfValue value;
    };
    // AMF0 lengths are plain big-endian counts without a flag bit, and objects end with an empty
    // name and 09. In the reference row the strict array is object 0 and the empty object 1, which
    // 07 00 01 repeats. Marker 11 switches to AMF3 for one value.
    const Case cases[] = {
        {"number", "00 3F F8 00 00 00 00 00 00", AmfValue(1.5)},
        {"boolean", "01 01", AmfValue(true)},
        {"string", "02 00 02 'hi'", AmfValue("hi")},
        {"null", "05", AmfValue(nullptr)},
        {"undefined", "06", AmfValue()},
        {"object", "03 00 01 'a' 02 00 01 'b' 00 00 09", AmfValue(AmfObject::anonymous({{"a", "b"}}))},
        {"typed object", "10 00 01 'T' 00 01 'x' 01 00 00 00 09", AmfValue(AmfObject::typed("T", {{"x", false}}))},
        {"ecma array", "08 00 00 00 01 00 01 'k' 05 00 00 09", AmfValue(AmfArray({}, {{"k", AmfValue(nullptr)}}))},
        {"strict array", "0A 00 00 00 02 05 06", AmfValue::list({nullptr, AmfValue()})},
        {"reference", "0A 00 00 00 02 03 00 00 09 07 00 01",
         AmfValue::list({AmfObject::anonymous({}), AmfObject::anonymous({})})},
        {"date", "0B 3F F0 00 00 00 00 00 00 00 00", AmfValue(AmfDate{1.0})},
        {"long string", "0C 00 00 00 01 'z'", AmfValue("z")},
        {"switch to AMF3", "11 04 05", AmfValue(5)},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = bytes(c.wire);
        AmfDecoder d(b.data(), b.size());
        EXPECT_EQ(d.readAmf0(), c.value);
        EXPECT_EQ(d.remaining(), 0u);
    }
}

TEST(AmfPacketTest, CallPacketGoldenBytes) {
    AmfPacket p;
    p.messages.push_back({"svc.echo", "/1", AmfValue::list({"hi", 5}), true});
    // The body length 0D covers 5 bytes of strict-array header, 5 for 'hi' and 3 for the integer.
    // With argumentList set, the arguments sit in an AMF0 strict array and each is wrapped in
    // marker 11.
    auto want = bytes("00 03 00 00 00 01 "
                      "00 08 'svc.echo' 00 02 '/1' 00 00 00 0D "
                      "0A 00 00 00 02 11 06 05 'hi' 11 04 05");
    EXPECT_EQ(p.encode(), want);
    auto back = AmfPacket::decode(want.data(), want.size());
    ASSERT_EQ(back.messages.size(), 1u);
    EXPECT_EQ(back.messages[0].target, "svc.echo");
    EXPECT_EQ(back.messages[0].response, "/1");
    // The flag does not travel by itself; decoding recovers it from the strict array that forms
    // the body.
    EXPECT_TRUE(back.messages[0].argumentList);
    EXPECT_EQ(back.messages[0].body, AmfValue::list({"hi", 5}));
}

TEST(AmfPacketTest, ReferenceTablesSpanOneBodyAndRestartForTheNext) {
    AmfPacket p;
    p.messages.push_back({"a", "/1", AmfValue::list({"same", "same"}), true});
    p.messages.push_back({"b", "/2", AmfValue::list({"same"}), true});
    auto wire = p.encode();
    // Body 1: "same" inline then a reference; body 2 starts afresh with it inline.
    auto body1 = bytes("0A 00 00 00 02 11 06 09 'same' 11 06 00");
    auto body2 = bytes("0A 00 00 00 01 11 06 09 'same'");
    // Searching for the body bytes leaves the packet framing around them to the golden test above.
    EXPECT_NE(std::search(wire.begin(), wire.end(), body1.begin(), body1.end()), wire.end());
    EXPECT_NE(std::search(wire.begin(), wire.end(), body2.begin(), body2.end()), wire.end());
    auto back = AmfPacket::decode(wire.data(), wire.size());
    EXPECT_EQ(back.messages[0].body, p.messages[0].body);
    EXPECT_EQ(back.messages[1].body, p.messages[1].body);
}

TEST(AmfPacketTest, ReplyWithHeaderAndUnknownLengthDecodes) {
    // A length of FF FF FF FF means unknown, so the decoder must find where the header value and
    // the body end from the values themselves. The message count follows directly after the
    // header's 11 03.
    auto wire = bytes("00 03 00 01 00 01 'h' 00 FF FF FF FF 11 03 "
                      "00 01 00 0B '/1/onResult' 00 04 'null' FF FF FF FF 11 0A 0B 01 03 'a' 04 01 01");
    auto p = AmfPacket::decode(wire.data(), wire.size());
    ASSERT_EQ(p.headers.size(), 1u);
    EXPECT_EQ(p.headers[0].name, "h");
    EXPECT_EQ(p.headers[0].value, AmfValue(true));
    ASSERT_EQ(p.messages.size(), 1u);
    EXPECT_EQ(p.messages[0].target, "/1/onResult");
    // The body is a single AMF3 object and not a strict array, so it does not count as an argument
    // list.
    EXPECT_FALSE(p.messages[0].argumentList);
    EXPECT_EQ(p.messages[0].body.get("a")->asInt(), 1);
}

TEST(AmfPacketTest, TruncatedRepliesFailAtEveryCut) {
    AmfPacket p;
    p.messages.push_back({"/1/onResult", "null",
                          AmfValue::list({AmfObject::typed("Row", {{"names", AmfValue::list({"UID"})},
                                                                   {"values", AmfValue::list({42})}})}),
                          false});
    auto wire = p.encode();
    // Runs from empty input to one byte short of complete. The error string is new for each cut,
    // so a message from an earlier cut cannot satisfy the check.
    for (std::size_t cut = 0; cut < wire.size(); ++cut) {
        std::string error;
        EXPECT_FALSE(AmfPacket::tryDecode(wire.data(), cut, &error)) << "cut at " << cut;
        EXPECT_FALSE(error.empty());
    }
    // Proves the uncut bytes are valid, so the failures above come from the cuts.
    EXPECT_TRUE(AmfPacket::tryDecode(wire.data(), wire.size()));
}

TEST(AmfPacketTest, UnknownVersionIsRefused) {
    // Version 7 with no headers and no messages: the rest is well formed, leaving the version as
    // the reason for refusal.
    auto wire = bytes("00 07 00 00 00 00");
    std::string error;
    EXPECT_FALSE(AmfPacket::tryDecode(wire.data(), wire.size(), &error));
    EXPECT_NE(error.find("version"), std::string::npos);
}
