#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace pv {

enum class TextAlign { Left, Center, Right, Justify };

// A text field's format. Unset members leave the field's value alone when
// the format is applied.
struct TextFormat {
    std::optional<std::string> font;
    std::optional<double> size; // pixels
    std::optional<uint32_t> color;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<TextAlign> align;
    std::optional<double> leftMargin;
    std::optional<double> rightMargin;
    std::optional<double> leading; // extra pixels between lines

    // Alignment words "left", "center", "right", "justify" (others: left).
    static TextAlign alignFromWord(const std::string& word);
};

// Metrics of one laid-out line, in the field's coordinates.
struct TextLineMetrics {
    double x = 0;      // left edge of the line's text
    double width = 0;
    double height = 0; // ascent + descent + leading
    double ascent = 0;
    double descent = 0;
    double leading = 0;
};

} // namespace pv
