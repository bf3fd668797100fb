/*
 * Reads Hershey glyph records and writes them as a font document, or as a zip holding it. parse
 * joins text lines into whole records and splits each into bounds and pen strokes; convert scales
 * these to pixels, measures the ink and writes a character element per drawn glyph; pnfont zips
 * that text. Character codes come from a glyph's place in the list, not from the number in its
 * record, so the order of the records matters.
 */
#include "app/fontTools/HersheyConverter.h"

#include "platform/codec/NumberText.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

std::string num(double v) { return pv::numberToString(std::round(v * 100) / 100); }

} // namespace

std::vector<HersheyConverter::Glyph> HersheyConverter::parse(const std::string& jhf) {
    // A record: 5 columns of number, 3 of vertex count (the bounds pair
    // included), then the pairs as letters offset from 'R'; " R" lifts the
    // pen. Long records continue on the next lines.
    std::vector<Glyph> out;
    std::string flat;
    std::istringstream lines(jhf);
    std::string line;
    std::vector<std::string> records;
    // 0 while waiting for a record's first line, otherwise the characters the record needs: a
    // count of 9 gives 8 + 18 = 26.
    size_t expected = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (expected == 0) {
            if (line.size() < 8) continue;
            const int count = std::atoi(line.substr(5, 3).c_str());
            // atoi gives 0 for text that is no number, so reading stops there with the records
            // found so far.
            if (count <= 0) break;
            expected = 8 + size_t(count) * 2;
            flat = line;
        } else {
            flat += line;
        }
        if (flat.size() >= expected) {
            records.push_back(flat.substr(0, expected));
            expected = 0;
        }
    }
    for (const std::string& r : records) {
        Glyph g;
        // A count of at least 1 means the bounds pair is there. The letters M and W give -5 and 5,
        // a width of 10.
        g.left = r[8] - 'R';
        g.right = r[9] - 'R';
        std::vector<std::pair<int, int>> stroke;
        for (size_t i = 10; i + 1 < r.size(); i += 2) {
            if (r[i] == ' ' && r[i + 1] == 'R') {
                if (!stroke.empty()) g.strokes.push_back(stroke);
                stroke.clear();
                continue;
            }
            stroke.emplace_back(r[i] - 'R', r[i + 1] - 'R');
        }
        // The last stroke has no pen lift after it.
        if (!stroke.empty()) g.strokes.push_back(stroke);
        out.push_back(std::move(g));
    }
    return out;
}

std::optional<std::string> HersheyConverter::convert(const std::string& jhf, const Options& o) {
    const std::vector<Glyph> glyphs = parse(jhf);
    if (glyphs.empty()) return std::nullopt;
    pugi::xml_document doc;
    auto font = doc.append_child("font");
    font.append_attribute("fontName") = o.fontName.c_str();
    font.append_attribute("uniqueCode") = std::to_string(o.uniqueCode).c_str();
    // The first glyph serves only for this width: bounds 16 units apart at scale 1.6 give 25.6,
    // written as 26.
    const double space = (glyphs[0].right - glyphs[0].left) * o.scale;
    font.append_attribute("spaceWidth") = std::to_string(int(std::lround(space))).c_str();
    font.append_attribute("lineHeight") = "10";
    font.append_attribute("ver") = "2";
    font.append_attribute("system") = "yes";
    font.append_attribute("filled") = "no";
    font.append_attribute("lineWidth") = num(o.lineWidth).c_str();
    font.append_attribute("charSpace") = "5";
    // Glyph i gets code i + 32, up to 126. One without strokes is left out but still uses up its
    // code.
    for (size_t i = 1; i < glyphs.size() && i + 32 < 127; ++i) {
        const Glyph& g = glyphs[i];
        if (g.strokes.empty()) continue;
        int minX = 1 << 20, minY = 1 << 20, maxX = -(1 << 20), maxY = -(1 << 20);
        for (auto& s : g.strokes)
            for (auto [x, y] : s) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        // Path in pixels with the ink's top-left (less half a stroke) at 0, 0.
        const double half = o.lineWidth / 2;
        std::string d;
        for (auto& s : g.strokes)
            for (size_t k = 0; k < s.size(); ++k) {
                if (!d.empty()) d += ' ';
                d += k == 0 ? 'M' : 'L';
                // With ink from -5 to 5, scale 1.6 and line width 2, x runs from 1 to 17 in a
                // drawing 18 wide.
                d += num((s[k].first - minX) * o.scale + half) + ' ' + num((s[k].second - minY) * o.scale + half);
            }
        const double sizX = (maxX - minX) * o.scale + o.lineWidth;
        const double sizY = (maxY - minY) * o.scale + o.lineWidth;
        // Ink left of the glyph's origin hangs over the previous glyph.
        const double overhang = std::max(0, g.left - minX) * o.scale;
        // Empty space left of the ink is not counted: bounds -5 and 5 with ink from -3 to 3 give 8
        // * 1.6 = 12.8. At line width 2 the drawing is 11.6 wide, so offsetX becomes 1.2.
        const double advance = (g.right - std::max(g.left, minX)) * o.scale;
        auto c = font.append_child("character");
        c.append_attribute("charCode") = std::to_string(int(i) + 32).c_str();
        c.append_attribute("svgXML") = d.c_str();
        c.append_attribute("sizX") = num(sizX).c_str();
        c.append_attribute("sizY") = num(sizY).c_str();
        c.append_attribute("offsetX") = num(advance - sizX).c_str();
        c.append_attribute("offsetY") = num((minY - o.capitalTop) * o.scale - half).c_str();
        if (overhang > 0) c.append_attribute("overhang") = num(overhang).c_str();
    }
    return pv::Xml::toString(doc);
}

std::optional<std::vector<uint8_t>> HersheyConverter::pnfont(const std::string& jhf, const Options& o) {
    auto text = convert(jhf, o);
    if (!text) return std::nullopt;
    pv::ZipWriter zip;
    zip.add("font.xml", pv::ByteView(*text));
    return zip.finish();
}
