#include "platform/codec/Utf16.h"

#include <gtest/gtest.h>

namespace {

// "a", e-acute (2 bytes), euro sign (3 bytes), U+1F600 (4 bytes, a pair).
const std::string kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";

TEST(Utf16, ConvertsBothWays)
{
    std::u16string units = pv::toUtf16(kMixed);
    ASSERT_EQ(units.size(), 6u);
    EXPECT_EQ(units[3], 0xD83D);
    EXPECT_EQ(units[4], 0xDE00);
    EXPECT_EQ(pv::fromUtf16(units), kMixed);
    EXPECT_EQ(pv::utf16Length(kMixed), 6u);
}

TEST(Utf16, CutNeverSplitsAPair)
{
    const std::pair<std::size_t, std::string> cases[] = {
        {0, ""},
        {1, "a"},
        {3, "a\xC3\xA9\xE2\x82\xAC"},
        {4, "a\xC3\xA9\xE2\x82\xAC"}, // inside the pair: stop before it
        {5, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {99, kMixed},
    };
    for (const auto& [n, want] : cases)
        EXPECT_EQ(pv::utf16Cut(kMixed, n), want) << n;
    EXPECT_EQ(pv::utf16Substring(kMixed, 4, 2), "z"); // starts inside the pair
    EXPECT_EQ(pv::utf16Substring(kMixed, 1, 2), "\xC3\xA9\xE2\x82\xAC");
}

TEST(Utf16, MalformedInputBecomesReplacementCharacters)
{
    // Truncated 3-byte sequence, a stray continuation byte, an encoded surrogate.
    std::u16string units = pv::toUtf16("x\xE2\x82" "y\x80" "\xED\xA0\x80");
    EXPECT_EQ(units, std::u16string(u"x\uFFFD\uFFFDy\uFFFD\uFFFD\uFFFD\uFFFD"));
    // A lone high surrogate at the end, and a lone low one.
    EXPECT_EQ(pv::fromUtf16(std::u16string{u'a', char16_t(0xD800)}), "a\xEF\xBF\xBD");
    EXPECT_EQ(pv::fromUtf16(std::u16string{char16_t(0xDC00), u'b'}), "\xEF\xBF\xBD" "b");
    // Cuts of malformed text still produce valid UTF-8.
    EXPECT_EQ(pv::utf16Cut("\xFF" "a", 2), "\xEF\xBF\xBD" "a");
}

TEST(Utf16, ValidUtf8ReplacesOnlyBadBytes)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"plain.mp3", "plain.mp3"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5 \xEF\xBF\xBD", "caf\xC3\xA9 \xF0\x9F\x8E\xB5 \xEF\xBF\xBD"}, // kept whole
        {"b\xFF\xFE.x", "b\xEF\xBF\xBD\xEF\xBF\xBD.x"},
        {"\x80x", "\xEF\xBF\xBDx"},                 // lone continuation byte
        {"x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut sequence: each byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},    // overlong "/"
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(pv::validUtf8(c.in), c.out) << c.in;
}

} // namespace
