#pragma once
#include <string>
#include <string_view>

// A reversible additive scramble of a text, not a cipher: each 16-bit unit
// has the matching key character added (modulo 65,536) and the result is
// marked by a leading "¬". It names a project's music file inside an
// exchange archive and reads passwords that older records kept scrambled;
// nothing new is protected with it.
class SecureString {
public:
    SecureString() = delete;

    static constexpr const char* MARKER = "\xC2\xAC"; // U+00AC
    // The key as every earlier build used it; archives name their music
    // entries under it, so a different key cannot find those entries.
    static constexpr const char* DEFAULT_KEY =
        "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzdocJ2isAjIhKtJ0RlgLKOmxgJTeKdNnFRIBXuDL7DxtpYlSXpfKtHF4vUCsMehGAkWvj7FAc9Q";

    // The key is a setting (DEFAULT_KEY unless changed); an empty key is
    // refused and keeps the one in use.
    static const std::string& key();
    static void setKey(std::string key);

    static std::string encode(std::string_view text);
    static std::string decode(std::string_view text);
    static std::u16string encodeUnits(std::u16string_view text);
    static std::u16string decodeUnits(std::u16string_view text);

    // UTF-8 <-> 16-bit units keeping lone surrogates (as their 3-byte
    // generalised form), which a scrambled text may well contain.
    static std::u16string toUnits(std::string_view utf8);
    static std::string fromUnits(std::u16string_view units);
};
