#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The SVG engine's Base64 codec (standard alphabet, "=" padding). Its text
// breaks a line after the characters of every 64th input byte, and its
// decoder skips anything outside the alphabet and stops at the first "=".
// Stored documents hold its text, so both quirks stay.
class Base64 {
public:
    static std::string encode(const std::vector<uint8_t>& bytes);
    static std::string encode(const uint8_t* data, std::size_t size);
    static std::vector<uint8_t> decode(std::string_view text);
};
