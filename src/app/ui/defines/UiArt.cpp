/*
 * Finds artwork by name in a built-in table, parses its SVG text and replays its paths as fills
 * into the caller's Graphics. Nothing is kept between calls, so each draw parses the text again.
 * The graphics are not cleared first: several draws into one object add up, and a caller that
 * redraws must clear it.
 */
#include "app/ui/defines/UiArt.h"

#include "app/svg/utils/NodeBounds.h"
#include "app/svg/utils/PathDataReader.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/codec/Xml.h"

#include <cstdlib>
#include <pugixml.hpp>

struct UiArtEntry {
    const char* name;
    std::string_view svg;
};
// The table ends with an entry whose name is null; the loops below stop on it and would run past
// the end without it.
extern const UiArtEntry kUiArtTable[];

namespace {
LogSource source() { return LogSource::ofClass("ui.defines::UiArt"); }

// Takes only the form "#FF5649", which gives 0xFF5649. A short form, a colour word or a missing
// fill gives 0, which is black.
uint32_t parseColour(const std::string& text) {
    if (text.size() == 7 && text[0] == '#') return uint32_t(std::strtoul(text.c_str() + 1, nullptr, 16));
    return 0;
}
} // namespace

std::string_view UiArt::svgOf(const std::string& name) {
    for (const UiArtEntry* e = kUiArtTable; e->name; ++e)
        if (name == e->name) return e->svg;
    return {};
}

std::vector<std::string> UiArt::names() {
    std::vector<std::string> out;
    for (const UiArtEntry* e = kUiArtTable; e->name; ++e) out.emplace_back(e->name);
    return out;
}

bool UiArt::draw(const std::string& name, pv::Graphics& g, double* width, double* height, int pathIndex) {
    std::string_view svg = svgOf(name);
    if (svg.empty()) {
        SupportLog::report(source(), "no artwork named " + name, 2);
        return false;
    }
    pugi::xml_document doc;
    auto parsed = pv::Xml::parse(doc, std::string(svg));
    if (!parsed.ok) {
        SupportLog::report(source(), "artwork " + name + " does not read: " + parsed.message, 2);
        return false;
    }
    pugi::xml_node root = doc.document_element();
    // The size is written before any path is drawn, whatever pathIndex is; the failing returns
    // above leave the caller's values untouched.
    if (width) *width = root.attribute("width").as_double();
    if (height) *height = root.attribute("height").as_double();
    int index = -1;
    // Paths are found at any depth and with any namespace prefix, and are numbered from 0 in
    // document order.
    for (auto xp : root.select_nodes("//*[local-name()='path']")) {
        ++index;
        // Skipped paths still count. A pathIndex past the last path draws nothing, yet the result
        // is true.
        if (pathIndex >= 0 && index != pathIndex) continue;
        pugi::xml_node p = xp.node();
        VectorPath vp;
        NodeBounds bounds;
        PathDataReader reader(vp, bounds);
        reader.read(p.attribute("d").as_string());
        vp.winding = std::string(p.attribute("fill-rule").as_string()) == "evenodd" ? VectorPath::EVEN_ODD
                                                                                    : VectorPath::NON_ZERO;
        // A path without the attribute is opaque; reading the absent value directly would give 0
        // and hide it.
        double alpha = p.attribute("fill-opacity") ? p.attribute("fill-opacity").as_double() : 1.0;
        g.beginFill(parseColour(p.attribute("fill").as_string()), alpha);
        g.drawPath(vp.commands, vp.data, vp.winding == VectorPath::EVEN_ODD ? pv::Winding::EvenOdd : pv::Winding::NonZero);
        g.endFill();
    }
    return true;
}
