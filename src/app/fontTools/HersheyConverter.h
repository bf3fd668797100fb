#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

// Turns a Hershey font in the ".jhf" text form into a handwriting font
// document of glyph form 2 (path data per glyph). Each glyph carries its
// drawn size (strokes included) as sizX/sizY, its place below the capital
// line as offsetY and its advance beyond that size as offsetX.
class HersheyConverter {
public:
    struct Options {
        std::string fontName;
        uint32_t uniqueCode = 0;
        double scale = 1.6;     // pixels per Hershey unit
        double lineWidth = 2;   // the glyphs' stroke width
        double capitalTop = -12; // Hershey y of the capital line
    };

    // The "font" document; none when no glyph could be read.
    static std::optional<std::string> convert(const std::string& jhf, const Options& options);
    // The .pnfont bytes (a zip holding "font.xml").
    static std::optional<std::vector<uint8_t>> pnfont(const std::string& jhf, const Options& options);

    struct Glyph {
        int left = 0, right = 0;
        // Strokes of (x, y) points in Hershey units.
        std::vector<std::vector<std::pair<int, int>>> strokes;
    };
    // The glyphs in file order (the first is the space, code 32); a record
    // that cannot be read ends the list.
    static std::vector<Glyph> parse(const std::string& jhf);
};
