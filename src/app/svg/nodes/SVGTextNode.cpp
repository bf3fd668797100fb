/*
 * Lays out text either as text fields or as copies of SVG font glyphs, depending on whether the
 * font family is registered with the root. Parsing the children gathers the characters, and
 * addTextChunks then splits them by the x and y lists and moves a pen from chunk to chunk. New
 * text fields wait in textFields until draw puts them in place of the old ones. New glyph copies
 * stay hidden until the last of them has drawn, when onDrawGlyph swaps them for the old set. A
 * font registered later under the same family name triggers a redraw.
 */
#include "app/svg/nodes/SVGTextNode.h"

#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGFontNode.h"
#include "app/svg/nodes/SVGGlyphNode.h"
#include "app/svg/nodes/SVGSVGNode.h"
#include "app/svg/utils/SVGUnits.h"

#include "platform/codec/NumberText.h"
#include "platform/codec/Xml.h"
#include "platform/text/TextField.h"
#include "platform/text/TextFormat.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// The characters of UTF-8 text, each kept whole (a pair of UTF-16 units is never split).
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xC3 shifted by 5 is 6, so two bytes; 0xE2 shifted by 4
        // is 14, so three. A byte that fits no pattern stands alone, which keeps the loop moving.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        // A sequence cut off at the end of the text is shortened to what is there.
        len = std::min(len, text.size() - i);
        out.push_back(text.substr(i, len));
        i += len;
    }
    return out;
}

// Splits a list at commas and blanks: "10,20 30" gives three entries, and a blank string gives
// none.
std::vector<std::string> entries(std::string text) {
    std::replace(text.begin(), text.end(), ',', ' ');
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string e; in >> e;) out.push_back(e);
    return out;
}

std::string numberText(double v) { return pv::numberToString(v); }

} // namespace

SVGTextNode::SVGTextNode(Kind kind, SVGSVGNode* root, pugi::xml_node element, SVGNode* source)
    : SVGNode(kind, root, element, source) {}

SVGTextNode::~SVGTextNode() = default;

void SVGTextNode::registerSelf() {
    SVGNode::registerSelf();
    // Listening starts here because the font may be registered after this text has been laid out.
    if (svgRoot) svgRoot->registerFontListener(this);
}

void SVGTextNode::onRegisterFont(const std::string& name) {
    Value family = getStyleOrAttr("font-family");
    // The whole family value must equal the name; a list of families does not match one of its
    // members.
    if (family && *family == name) invalidateDisplay();
}

void SVGTextNode::invalidateDisplay() {
    SVGNode::invalidateDisplay();
    // Every draw reads the characters and lays them out again.
    childrenParsed_ = false;
}

void SVGTextNode::setText(const std::string& text) {
    _text = text;
    while (pugi::xml_node child = element_.first_child()) element_.remove_child(child);
    if (!text.empty()) element_.append_child(pugi::node_pcdata).set_value(text.c_str());
}

void SVGTextNode::parseChildren() {
    childrenParsed_ = true;
    // Runs of character data arrive trimmed, and runs of only blanks not at
    // all, as the document reader of stored pictures delivered them.
    auto trimmed = [](std::string_view run) {
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        std::size_t a = 0, b = run.size();
        while (a < b && blank(run[a])) ++a;
        while (b > a && blank(run[b - 1])) --b;
        return std::string(run.substr(a, b - a));
    };
    std::string collected;
    std::string direct;
    bool hasData = false;
    for (pugi::xml_node child : element_.children()) {
        if (child.type() == pugi::node_element) {
            if (pv::Xml::localName(child.name()) == "__text") collected += child.text().get();
            if (auto node = parseNode(child)) addSVGChild(std::move(node));
        } else if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            // Each run is trimmed by itself, so " Hello " and " you " join to "Helloyou".
            direct += trimmed(child.value());
            hasData = true;
        }
    }
    // Character data found directly in the element wins over text gathered from __text children.
    // The chunks are cut from _text, so it has to be set first.
    setText(hasData ? direct : collected);
    addTextChunks();
}

SVGNode::Value SVGTextNode::getAttribute(const std::string& name, const Value& fallback, bool inherit,
                                         bool useStyle) const {
    // The node itself is placed by the first entry: "10 20 30" reads as "10". The remaining
    // entries are used in addTextChunks. A value that is present but blank gives an empty string,
    // not the fallback.
    if (name == "x" || name == "y") {
        Value v = SVGNode::getAttribute(name, fallback, inherit, false);
        if (!v) return v;
        std::vector<std::string> e = entries(*v);
        return e.empty() ? Value(std::string()) : Value(e.front());
    }
    // Glyph copies are scaled down with the font size, so the stroke is widened beforehand: 2 at
    // size 32 becomes 64, which a scale of 32/1024 brings back to 2.
    if (name == "stroke-width" && font) {
        Value v = SVGNode::getAttribute(name, fallback, inherit, useStyle);
        if (!v) return v;
        double size = SVGUnits::parseNum(SVGNode::getStyleOrAttr("font-size"));
        if (!(size > 0) || !std::isfinite(size)) size = 12;
        return numberText(SVGUnits::parseNum(v) * 1024 / size);
    }
    return SVGNode::getAttribute(name, fallback, inherit, useStyle);
}

void SVGTextNode::loadAttribute(const std::string& name) {
    SVGNode::loadAttribute(name);
    // A span's own x and y are absolute in its parent text's coordinates.
    if (kind_ != Kind::Tspan || !svgParent || (svgParent->kind() != Kind::Text && svgParent->kind() != Kind::Tspan))
        return;
    auto* parent = static_cast<SVGTextNode*>(svgParent);
    // Applies only to an x written on the span itself. If the base has placed the span at 30 and
    // the parent's first x is 10, the sprite ends at 20 inside the parent.
    if (name == "x" && element_.attribute("x")) drawSprite->setX(drawSprite->x() - parent->firstEntry("x"));
    if (name == "y" && element_.attribute("y")) drawSprite->setY(drawSprite->y() - parent->firstEntry("y"));
}

double SVGTextNode::firstEntry(const char* name) const {
    std::vector<std::string> e = entries(element_.attribute(name).value());
    if (e.empty()) return 0;
    const double v = SVGUnits::parseNumPct(e.front(), name[0] == 'x' ? 1024 : 768);
    return std::isfinite(v) ? v : 0;
}

// Missing, zero, negative and non-finite sizes become 12, so callers may divide by the result.
// Sizes in points are converted with the viewer's dots per inch, or 96 without a viewer.
double SVGTextNode::fontSize() const {
    Value fs = getStyleOrAttr("font-size");
    if (!fs) return 12;
    double size = SVGUnits::parseNum(fs);
    if (SVGUnits::getType(fs) == SVGUnits::PT) size = SVGUnits::pointsToPixels(size, viewer_ ? viewer_->dotsPerInch : 96);
    return size > 0 && std::isfinite(size) ? size : 12;
}

void SVGTextNode::removeOldTextFields() {
    // The parent is checked because a field may no longer hang in this sprite; removal applies to
    // its own children.
    for (auto& f : shownFields_)
        if (f->parent() == drawSprite.get()) drawSprite->removeChild(f.get());
    shownFields_.clear();
}

void SVGTextNode::removeGlyphClone(SVGNode* copy) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == copy; });
    if (it == children_.end()) return;
    copy->releaseSubtree();
    if (copy->topSprite && copy->topSprite->parent()) copy->topSprite->parent()->removeChild(copy->topSprite.get());
    copy->svgParent = nullptr;
    // Ownership moves to a local first, so the copy leaves children_ before it is destroyed at the
    // end of the function and its address stays valid for the comparison below.
    std::unique_ptr<SVGNode> gone = std::move(*it);
    children_.erase(it);
    if (lastGlyph == copy) lastGlyph = nullptr;
}

void SVGTextNode::removeOldSVGFontGlyphs() {
    // Collected first, because removeGlyphClone erases from children_ and would upset a loop over
    // it.
    std::vector<SVGNode*> copies;
    for (const auto& c : children_)
        if (c->isClone() && (c->kind() == Kind::Glyph || c->kind() == Kind::MissingGlyph)) copies.push_back(c.get());
    for (SVGNode* c : copies) removeGlyphClone(c);
}

void SVGTextNode::addTextChunks() {
    Value family = getStyleOrAttr("font-family");
    SVGNode* found = family ? svgRoot->getFont(*family) : nullptr;
    // The kind is checked before the cast; a missing or different node means ordinary text fields.
    font = found && found->kind() == Kind::Font ? static_cast<SVGFontNode*>(found) : nullptr;
    textFields.emplace();
    if (font) {
        removeOldTextFields();
        // Earlier glyph copies stay on show for now and are removed once the new set has drawn.
        newGlyphs.emplace();
    } else {
        removeOldSVGFontGlyphs();
        newGlyphs.reset();
    }
    const double size = fontSize();
    Value colour = getStyleOrAttr("fill");
    if (colour && *colour == "currentColor") colour = getStyleOrAttr("color");
    const Value weight = getStyleOrAttr("font-weight");
    const Value anchor = getStyleOrAttr("text-anchor");
    const std::vector<std::string> xs = entries(element_.attribute("x") ? element_.attribute("x").value() : "0");
    const std::vector<std::string> ys = entries(element_.attribute("y") ? element_.attribute("y").value() : "0");
    auto read = [](const std::string& e, double base) {
        // Entries with units read as lengths.
        const double v = SVGUnits::parseNumPct(e, base);
        return std::isfinite(v) ? v : 0.0;
    };
    Pen pen;
    // The node's sprite already stands at the first entry, so the chunks are later placed relative
    // to firstX and firstY.
    pen.firstX = pen.x = xs.empty() ? 0 : read(xs[0], 1024);
    pen.firstY = pen.y = ys.empty() ? 0 : read(ys[0], 768);
    const std::vector<std::string> chars = characters(_text);
    // Each listed position starts a chunk, but there are never more chunks than characters.
    // "Hello" with three x entries gives "H", "e" and "llo".
    const std::size_t n = std::min(std::max(xs.size(), ys.size()), chars.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Past the end of the shorter list, the pen keeps the coordinate the previous chunk left.
        if (i < xs.size()) pen.x = read(xs[i], 1024);
        if (i < ys.size()) pen.y = read(ys[i], 768);
        std::vector<std::string> chunk;
        if (i + 1 == n) chunk.assign(chars.begin() + long(i), chars.end());
        else chunk.push_back(chars[i]);
        if (font) {
            addSVGFontChunk(chunk, pen, size, colour, anchor);
        } else {
            std::string text;
            for (const auto& c : chunk) text += c;
            addTextFieldChunk(text, pen, size, colour, weight, anchor, family);
        }
    }
    // With no chunk there is no last glyph to set off the swap, so old copies are removed at once.
    if (n == 0) removeOldSVGFontGlyphs();
    addedTextChunks = true;
}

void SVGTextNode::addTextFieldChunk(const std::string& chunk, Pen& pen, double size, const Value& colour,
                                    const Value& weight, const Value& anchor, const Value& family) {
    auto field = std::make_shared<pv::TextField>();
    field->setAutoSize(pv::TextFieldAutoSize::Left);
    field->setEmbedFonts(false);
    pv::TextFormat format;
    // Measured at size 100 and scaled afterwards: a font size of 16 gives a scale of 0.16.
    format.size = 100;
    format.bold = weight && *weight != "normal";
    if (family) {
        std::string name = *family;
        // Single quotes around a family name are not part of the font's name.
        name.erase(std::remove(name.begin(), name.end(), '\''), name.end());
        format.font = name;
    }
    if (colour) {
        const double c = SVGUnits::getColor(colour);
        // A colour that is no colour: black.
        format.color = std::isfinite(c) ? uint32_t(c) & 0xFFFFFF : 0;
    }
    field->setTextFormat(format);
    field->setText(chunk);
    const double s = size / 100;
    const double fieldWidth = field->width();
    const pv::TextLineMetrics m = field->lineMetrics(0);
    double xOffset = -2, advance = m.width * s;
    if (anchor && *anchor == "middle") {
        xOffset = -fieldWidth / 2;
        advance = m.width * s / 2;
    } else if (anchor && *anchor == "end") {
        xOffset = 2 - fieldWidth;
        advance = 0;
    }
    // Lifts the field by the ascent and 2 more, so that the baseline rather than the top edge
    // meets the pen.
    const double yOffset = -m.ascent - 2;
    field->setScaleX(s);
    field->setScaleY(s);
    field->setX(s * xOffset + (pen.x - pen.firstX));
    field->setY(s * yOffset + (pen.y - pen.firstY));
    pen.x += advance;
    textFields->push_back(std::move(field));
}

void SVGTextNode::addSVGFontChunk(const std::vector<std::string>& chunk, Pen& pen, double size, const Value& colour,
                                  const Value& anchor) {
    std::vector<SVGGlyphNode*> glyphs;
    double W = 0;
    for (const std::string& c : chunk) {
        SVGNode* g = font->getGlyph(c);
        // A character without a glyph or a missing glyph is skipped.
        if (!g) continue;
        auto* glyph = static_cast<SVGGlyphNode*>(g);
        glyphs.push_back(glyph);
        // Widths add up in font units; k below converts them to text units.
        W += glyph->advance();
    }
    const double k = size / font->getUnitsPerEm();
    double shift = 0, advance = W;
    if (anchor && *anchor == "middle") {
        shift = -W / 2;
        advance = W / 2;
    } else if (anchor && *anchor == "end") {
        shift = -W;
        advance = 0;
    }
    // The copies are scaled by k, so pen distances are divided by it: 10 at a k of 0.02 is 500
    // font units.
    double px = shift + (pen.x - pen.firstX) / k;
    // Negated because the copy's transform flips the y axis.
    const double py = -(pen.y - pen.firstY) / k;
    for (SVGGlyphNode* glyph : glyphs) {
        // When the viewer allows no more nodes, the rest of the chunk is left out, though the pen
        // still advances by the full width.
        if (!viewer_->mayBuildNodeUnder(this)) break;
        // These attributes sit on the shared glyph just for the clone call; clearing them
        // afterwards keeps them out of copies made for other text.
        glyph->copyAttributes.clear();
        if (colour) glyph->copyAttributes.emplace_back("fill", *colour);
        glyph->copyAttributes.emplace_back("transform", "scale(" + numberText(k) + ") scale(1,-1)");
        glyph->copyAttributes.emplace_back("x", numberText(px));
        glyph->copyAttributes.emplace_back("y", numberText(py));
        std::unique_ptr<SVGNode> copy = glyph->clone(this);
        glyph->copyAttributes.clear();
        if (!copy) continue;
        px += glyph->advance();
        // Hidden until onDrawGlyph shows the complete set, so old and new glyphs are not seen
        // together.
        copy->topSprite->setVisible(false);
        SVGNode* raw = copy.get();
        newGlyphs->push_back(raw);
        addSVGChild(std::move(copy));
        lastGlyph = raw;
    }
    pen.x += advance * k;
}

void SVGTextNode::onDrawGlyph(SVGNode* copy) {
    // Does nothing until the last copy of the current set reports, and nothing again once the swap
    // is done.
    if (copy != lastGlyph || !newGlyphs) return;
    std::vector<SVGNode*> old;
    for (const auto& c : children_)
        if (c->isClone() && (c->kind() == Kind::Glyph || c->kind() == Kind::MissingGlyph) &&
            std::find(newGlyphs->begin(), newGlyphs->end(), c.get()) == newGlyphs->end())
            old.push_back(c.get());
    for (SVGNode* c : old) removeGlyphClone(c);
    for (SVGNode* c : *newGlyphs) {
        // Showing the copies must not override a display of "none" set on the glyph itself, so the
        // value is read without inheritance.
        Value display = c->getAttribute("display", std::nullopt, false, true);
        c->topSprite->setVisible(!(display && *display == "none"));
    }
    newGlyphs.reset();
}

// Combines the transforms from this node outwards to the nearest svg element. Rotation counts as
// well: a quarter turn makes b and c non-zero, while scaling and moving leave them 0.
bool SVGTextNode::isSkewed() const {
    pv::Matrix m;
    for (const SVGNode* n = this; n; n = n->svgParent) {
        if (pugi::xml_attribute t = n->xml().attribute("transform")) m.concat(n->parseTransform(t.value()));
        if (n->kind() == Kind::Svg) break;
    }
    return m.b != 0 || m.c != 0;
}

void SVGTextNode::draw() {
    // Covers a draw that comes before any chunks were made; otherwise parseChildren has already
    // laid them out.
    if (!addedTextChunks) addTextChunks();
    SVGNode::draw();
    // Must come before the new fields are recorded in shownFields_, or they would be taken off
    // again.
    removeOldTextFields();
    skewed = isSkewed();
    if (textFields) {
        for (auto& f : *textFields) {
            drawSprite->addChild(f);
            shownFields_.push_back(f);
        }
        textFields.reset();
    }
}
