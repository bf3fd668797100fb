#pragma once
#include "platform/display/Point.h"

#include <pugixml.hpp>

#include <memory>
#include <optional>

// One glyph of a handwriting font: a small SVG drawing with its size and
// spacing.
class FontCharacter {
public:
    int charCode = 0;
    std::shared_ptr<pugi::xml_document> svgXML; // the glyph's whole SVG document
    pv::Point offset;
    std::optional<double> advance;
    pv::Point siz;
    double overhang = 0;
};
