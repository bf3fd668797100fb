/*
 * Loads handwriting fonts and writes them back as XML or as a zip. Loading goes from file to
 * bytes, from bytes to the XML in the zip's first entry, and from XML to a font with one small SVG
 * document per glyph; bad input is logged and gives null. Lookups by name and the default font use
 * a shared list, which the loading methods do not fill, so their caller has to add the font.
 * Saving builds the XML from the fields or updates a kept copy of the loaded XML.
 */
#include "app/fontTools/PNFont.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "app/fontTools/FontV1Compatible.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/NumberText.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"
#include "platform/codec/ZipWriter.h"

#include <stdexcept>

// The order counts: the first font of a name wins a lookup, and the front one is the fallback.
std::vector<std::shared_ptr<PNFont>> PNFont::fonts;
std::shared_ptr<PNFont> PNFont::lastUsedFont;

namespace {
// Made on first use, so it does not depend on the order in which static objects are set up.
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("fontTools::PNFont");
    return s;
}
} // namespace

// This code stands unless the loaded XML brings one other than 0.
PNFont::PNFont() : uniqueCode(DrawGlobals::getTimeUint()) {}

std::shared_ptr<PNFont> PNFont::createFromFile(const FilePro& file, const std::string& title, bool keep) {
    try {
        auto bytes = file.readFile();
        // Caught below, so a missing file ends as a log entry and null like the other failures.
        if (!bytes) throw std::runtime_error("no such file " + file.path());
        return createFromBytes(*bytes, title, keep);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("createFromFile: ") + e.what(), 4);
        return nullptr;
    }
}

std::shared_ptr<PNFont> PNFont::createFromBytes(const std::vector<uint8_t>& bytes, const std::string& title,
                                                bool keep) {
    pv::ZipReader zip{pv::ByteView(bytes)};
    if (!zip.ok()) {
        SupportLog::report(source(), "createFromFile: " + zip.error(), 4);
        return nullptr;
    }
    // The entry's name is not checked, so the font has to come first in the zip.
    auto entry = zip.readFirst();
    if (!entry) {
        SupportLog::report(source(), "createFromFile: " + (zip.error().empty() ? std::string("no entry") : zip.error()), 4);
        return nullptr;
    }
    pugi::xml_document doc;
    auto r = pv::Xml::parse(doc, pv::ByteView(*entry).text());
    if (!r) {
        SupportLog::report(source(), "createFromFile: " + r.message, 4);
        return nullptr;
    }
    return createFromXML(doc, title, keep);
}

// Puts bare path data into a whole SVG document, so that these glyphs have the same shape in
// memory as those stored as full SVG.
std::shared_ptr<pugi::xml_document> PNFont::buildForm2Glyph(const std::string& pathData, bool filled,
                                                const std::string& lineWidth) {
    auto doc = std::make_shared<pugi::xml_document>();
    auto svg = doc->append_child("svg");
    XmlValues::set(svg, "xmlns", "http://www.w3.org/2000/svg");
    XmlValues::set(svg, "xmlns:xlink", "http://www.w3.org/1999/xlink");
    XmlValues::set(svg, "xmlns:aaa", pv::Xml::kXmlNamespace);
    XmlValues::set(svg, "version", "1.1");
    XmlValues::set(svg, "id", "Layer_1");
    XmlValues::set(svg, "x", "0px");
    XmlValues::set(svg, "y", "0px");
    XmlValues::set(svg, "width", "800px");
    XmlValues::set(svg, "height", "600px");
    XmlValues::set(svg, "viewBox", "0 0 800 600");
    XmlValues::set(svg, "enable-background", "new 0 0 800 600");
    XmlValues::set(svg, "xml:space", "preserve");
    auto path = svg.append_child("path");
    XmlValues::set(path, "fill", filled ? "#000000" : "none");
    XmlValues::set(path, "stroke", "#000000");
    XmlValues::set(path, "stroke-width", lineWidth);
    XmlValues::set(path, "d", pathData);
    return doc;
}

std::shared_ptr<PNFont> PNFont::createFromXML(const pugi::xml_node& given, const std::string& title, bool keep) {
    try {
        pugi::xml_node root = given;
        // A document may have a declaration or comments before its root, so the first element is
        // looked for.
        if (given.type() == pugi::node_document) root = given.find_child([](pugi::xml_node c) { return c.type() == pugi::node_element; });
        if (!root) throw std::runtime_error("no font element");
        auto font = std::make_shared<PNFont>();
        // The caller's title wins over the stored name; getOldFont relies on this to list a font
        // under its old name.
        font->fontName = title.empty() ? XmlValues::text(root, "fontName") : title;
        uint32_t code = XmlValues::uinteger(root, "uniqueCode");
        if (code != 0) font->uniqueCode = code;
        font->spaceWidth = XmlValues::integer(root, "spaceWidth");
        font->lineHeight = XmlValues::integer(root, "lineHeight");
        font->ver = XmlValues::integer(root, "ver");
        font->system = XmlValues::flag(root, "system");
        bool filled = XmlValues::flag(root, "filled");
        std::string lineWidth = pv::numberToString(XmlValues::number(root, "lineWidth"));
        for (auto c : root.children()) {
            if (c.type() != pugi::node_element) continue;
            FontCharacter ch;
            ch.charCode = XmlValues::integer(c, "charCode");
            ch.siz = pv::Point(XmlValues::number(c, "sizX"), XmlValues::number(c, "sizY"));
            std::string svgText = XmlValues::text(c, "svgXML");
            // Form 2 keeps only path data in svgXML, the other forms a complete SVG text.
            if (font->ver == 2) {
                ch.svgXML = buildForm2Glyph(svgText, filled, lineWidth);
            } else {
                ch.svgXML = std::make_shared<pugi::xml_document>();
                auto r = pv::Xml::parse(*ch.svgXML, svgText);
                // One unreadable glyph gives up the whole font.
                if (!r) throw std::runtime_error("glyph " + std::to_string(ch.charCode) + ": " + r.message);
            }
            if (font->ver != 21) {
                ch.offset = pv::Point(XmlValues::number(c, "offsetX"), XmlValues::number(c, "offsetY"));
                // Left unset when absent, so that a missing advance differs from one of 0.
                if (XmlValues::has(c, "advance")) ch.advance = XmlValues::number(c, "advance");
                double over = XmlValues::number(c, "overhang");
                if (over > 0) ch.overhang = over;
            }
            font->characters.push_back(std::move(ch));
        }
        if (keep) {
            // The copy keeps what is not stored in the font itself, such as the filled attribute,
            // so getAsXML can write it again.
            font->customXML = std::make_shared<pugi::xml_document>();
            font->customXML->append_copy(root);
        }
        return font;
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("createFromXML: ") + e.what(), 4);
        return nullptr;
    }
}

std::shared_ptr<PNFont> PNFont::getFontByName(const std::string& name) {
    for (auto& f : fonts)
        if (f && f->fontName == name) return f;
    // This may load a font and add it to the list. The result is null if an embedded file fails to
    // load, or for other names when the list is empty.
    return FontV1Compatible::getOldFont(name, fonts.empty() ? nullptr : fonts.front());
}

std::shared_ptr<PNFont> PNFont::defaultFont() {
    if (lastUsedFont) return lastUsedFont;
    return fonts.empty() ? nullptr : fonts.front();
}

// The pointer leads into this font's own list, so it must not outlive the font. If a code is
// listed twice, the first one counts.
const FontCharacter* PNFont::getCharacter(int code) const {
    for (auto& c : characters)
        if (c.charCode == code) return &c;
    return nullptr;
}

// The returned node belongs to holder, whose former content is cleared, and is valid only while
// holder lives and is not reset.
pugi::xml_node PNFont::getAsXML(pugi::xml_document& holder) const {
    holder.reset();
    if (customXML) {
        // Working on a copy leaves customXML as it is; its first child is the font element that
        // createFromXML put there.
        holder.reset(*customXML);
        auto n = holder.first_child();
        XmlValues::setInt(n, "uniqueCode", uniqueCode);
        XmlValues::set(n, "fontName", fontName);
        XmlValues::setInt(n, "charSpace", charSpace);
        XmlValues::setInt(n, "spaceWidth", spaceWidth);
        XmlValues::setInt(n, "lineHeight", lineHeight);
        XmlValues::setFlag(n, "system", system);
        return n;
    }
    auto n = holder.append_child("font");
    XmlValues::addInt(n, "uniqueCode", uniqueCode);
    XmlValues::add(n, "fontName", fontName);
    XmlValues::addInt(n, "charSpace", charSpace);
    XmlValues::addInt(n, "spaceWidth", spaceWidth);
    XmlValues::addInt(n, "lineHeight", lineHeight);
    XmlValues::addFlag(n, "system", system);
    for (auto& ch : characters) {
        auto c = n.append_child("character");
        XmlValues::addInt(c, "charCode", ch.charCode);
        XmlValues::addNumber(c, "offsetX", ch.offset.x);
        XmlValues::addNumber(c, "offsetY", ch.offset.y);
        if (ch.advance) XmlValues::addNumber(c, "advance", *ch.advance);
        XmlValues::addNumber(c, "sizX", ch.siz.x);
        XmlValues::addNumber(c, "sizY", ch.siz.y);
        // Written as a full SVG text, also for a glyph that came in as bare path data.
        XmlValues::add(c, "svgXML", ch.svgXML ? pv::Xml::toString(*ch.svgXML) : std::string());
    }
    return n;
}

std::string PNFont::getAsXMLString() const {
    pugi::xml_document holder;
    getAsXML(holder);
    return pv::Xml::toString(holder);
}

std::vector<uint8_t> PNFont::getAsFZipBytes() const {
    pv::ZipWriter zip;
    zip.add("font.xml", pv::ByteView(getAsXMLString()));
    auto bytes = zip.finish();
    // A failed save throws, unlike a failed load, which returns null.
    if (!bytes) throw std::runtime_error("getAsFZipBytes: " + zip.error());
    return *bytes;
}
