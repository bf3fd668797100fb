#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace pv {

// Text is UTF-8 everywhere; these helpers serve the places that count
// UTF-16 code units (lengths, cuts, per-character work). Malformed UTF-8
// reads as U+FFFD per bad byte; a lone surrogate writes as U+FFFD.

// Decodes the code point at `pos` and moves `pos` past it (one byte and
// U+FFFD for a malformed sequence). `pos` must be below the text's size.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);

std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view units);

// Length of the text in UTF-16 code units.
std::size_t utf16Length(std::string_view utf8);

// The text with each malformed byte replaced by U+FFFD; valid text comes
// back unchanged.
std::string validUtf8(std::string_view text);

// The first `units` code units of the text, one fewer when the cut would
// fall inside a surrogate pair.
std::string utf16Cut(std::string_view utf8, std::size_t units);

// Code units [start, start + count) of the text, clamped to its length;
// both ends move outward-safe: a start inside a pair moves past it, an end
// inside a pair moves before it.
std::string utf16Substring(std::string_view utf8, std::size_t start, std::size_t count);

} // namespace pv
