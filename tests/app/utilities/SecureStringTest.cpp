/*
 * Pins down the text scramble: a marker unit goes in front, then each UTF-16 unit has a key
 * character added to it, with the key repeating. The tests compare single units with the rule, run
 * round trips in both the unit and UTF-8 forms, and fix the default result by digest. The key is
 * shared static state, so the fixture restores the default after each test.
 */
#include "app/utilities/SecureString.h"
#include "platform/codec/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class SecureStringTest : public ::testing::Test {
protected:
    void TearDown() override { SecureString::setKey(SecureString::DEFAULT_KEY); }
};

TEST_F(SecureStringTest, EncodeAddsTheKeyUnitByUnitBehindTheMarker) {
    const std::string key = SecureString::DEFAULT_KEY;
    ASSERT_EQ(key.size(), 113u);
    std::u16string plain = u"ab\u00e9";
    // Three units become four: the marker sits at index 0, so plain unit i lands at index i + 1
    // and uses key character i.
    std::u16string enc = SecureString::encodeUnits(plain);
    ASSERT_EQ(enc.size(), 4u);
    EXPECT_EQ(enc[0], 0x00AC);
    EXPECT_EQ(enc[1], char16_t(u'a' + key[0]));
    EXPECT_EQ(enc[2], char16_t(u'b' + key[1]));
    EXPECT_EQ(enc[3], char16_t(0xE9 + key[2]));
}

TEST_F(SecureStringTest, RoundTripsAndEdgeTexts) {
    std::u16string longText;
    // At 300 units the text is longer than the 113 character key, which therefore restarts at
    // units 113 and 226.
    for (int i = 0; i < 300; ++i) longText.push_back(char16_t(u'a' + i % 26));
    const std::u16string cases[] = {
        u"",
        u"music file.mp3",
        longText,
        std::u16string(1, char16_t(0xFFFF)) + u"\uFFFE\uD7A3x",
        u"\u00ACalready marked",
        u"\U0001F3B5 song.mp3",
    };
    for (const auto& t : cases) {
        auto enc = SecureString::encodeUnits(t);
        // The marker always adds exactly one unit, even to a text that already begins with it. The
        // song title with the emoji counts two units for it, a surrogate pair.
        EXPECT_EQ(enc.size(), t.size() + 1);
        EXPECT_EQ(SecureString::decodeUnits(enc), t);
        // The UTF-8 form keeps every unit, lone surrogates included.
        std::string utf8 = SecureString::fromUnits(t);
        EXPECT_EQ(SecureString::decode(SecureString::encode(utf8)), utf8);
        EXPECT_EQ(SecureString::toUnits(SecureString::encode(utf8)), enc);
    }
}

TEST_F(SecureStringTest, WrapsModulo65536AndRestartsTheKeyAfter113Units) {
    const std::string key = SecureString::DEFAULT_KEY;
    // One unit longer than the key, to reach the restart. Unit 113 is found at enc[114] because of
    // the marker, and 113 % 113 = 0 selects the first key character.
    std::u16string t(114, char16_t(0xFFFF));
    auto enc = SecureString::encodeUnits(t);
    EXPECT_EQ(enc[1], char16_t(key[0] - 1));     // 65535 + k wraps to k - 1
    EXPECT_EQ(enc[114], char16_t(key[0] - 1));   // unit 113 uses key character 0 again
    EXPECT_EQ(enc[113], char16_t(key[112] - 1));
}

TEST_F(SecureStringTest, MarkerRules) {
    EXPECT_EQ(SecureString::encode(""), "\xC2\xAC");
    EXPECT_EQ(SecureString::decode("\xC2\xAC"), "");
    // Without the marker in front, decode hands the text back unchanged.
    EXPECT_EQ(SecureString::decode("plainPassword"), "plainPassword");
    // The literal is split because a, b and c are hex digits and would be read as part of the \xAC
    // escape. Marked input is encoded again like other text, so one decode takes off just one
    // layer.
    std::string twice = SecureString::encode("\xC2\xAC" "abc");
    EXPECT_EQ(twice.substr(0, 2), "\xC2\xAC");
    EXPECT_EQ(SecureString::decode(twice), "\xC2\xAC" "abc");
}

TEST_F(SecureStringTest, KeyIsASettingWhoseDefaultReadsOldTexts) {
    std::string old = SecureString::encode("track.mp3");
    SecureString::setKey("OtherKey123");
    // The key is not stored with the text: a text made under one key does not read back under
    // another, and does again once the first key is set.
    EXPECT_NE(SecureString::decode(old), "track.mp3");
    EXPECT_EQ(SecureString::decode(SecureString::encode("track.mp3")), "track.mp3");
    SecureString::setKey("");
    EXPECT_EQ(SecureString::key(), "OtherKey123");
    SecureString::setKey(SecureString::DEFAULT_KEY);
    EXPECT_EQ(SecureString::decode(old), "track.mp3");
}

// Archives already out there name their music entries with this scramble:
// the default key and the algorithm must never drift (values worked out
// by hand from the additive rule, not by this code).
TEST_F(SecureStringTest, DefaultScrambleIsPinned) {
    // Checking the key on its own separates the causes: if only the second digest fails, the
    // algorithm or the UTF-8 form has changed, not the key.
    EXPECT_EQ(pv::Digest::md5(std::string(SecureString::DEFAULT_KEY)), "bc2675bed9334fb9211a6c21971e6e8f");
    EXPECT_EQ(pv::Digest::md5(SecureString::encode("Backing Track 1.mp3")), "a40925251d37590336bbf86693ac3a04");
}

} // namespace
