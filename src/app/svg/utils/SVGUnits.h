#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

// Number, length and colour readers of the SVG engine. The engine works in
// plain user units: a unit after a number is dropped, a percentage is a
// share of a base that the caller names. Colours are 24-bit RGB held in a
// double so that "not a colour" can be NaN (drawn as black).
class SVGUnits {
public:
    // Unit kinds as getType answers them.
    static constexpr int UNKNOWN = 0;
    static constexpr int USER = 1;
    static constexpr int EM = 2;
    static constexpr int EX = 3;
    static constexpr int PX = 4;
    static constexpr int PT = 5;
    static constexpr int PC = 6;
    static constexpr int CM = 7;
    static constexpr int MM = 8;
    static constexpr int IN = 9;
    static constexpr int PERCENT = 10;

    // The 147 colour keywords, keyed by their lower-case names (exact match).
    static const std::unordered_map<std::string, uint32_t>& colors();

    static double parseNum(const std::optional<std::string>& value);
    static double parseNum(std::string_view value);
    static double parseNum(double value) { return value != value ? 0.0 : value; }
    static double parseNumPct(const std::optional<std::string>& value, double base);

    static double getColor(const std::optional<std::string>& text);
    static std::pair<double, double> getColorAndAlpha(const std::optional<std::string>& text);
    static bool isColor(std::string_view text);
    static int getType(const std::optional<std::string>& value);
    static double pointsToPixels(double points, double dotsPerInch);
    static std::optional<std::string> trim(const std::optional<std::string>& text);
    static uint32_t rgbToNumber(uint32_t red, uint32_t green, uint32_t blue);
};
