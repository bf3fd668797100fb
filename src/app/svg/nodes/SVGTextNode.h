#pragma once
#include "app/svg/core/SVGNode.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv {
class TextField;
}
class SVGFontNode;

// A text or tspan element: its characters laid out in chunks by its x and
// y lists, as text fields in a device font, or as copies of the glyphs of
// an SVG font of the document registered under its font family.
class SVGTextNode : public SVGNode {
public:
    SVGTextNode(Kind kind, SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr);
    ~SVGTextNode() override;
    const char* className() const override { return kind_ == Kind::Tspan ? "SVGTspanNode" : "SVGTextNode"; }

    void onRegisterFont(const std::string& name) override;
    void invalidateDisplay() override;
    bool hasText() const override { return true; }
    void setText(const std::string& text) override;
    std::string getText() const override { return _text; }
    void parseChildren() override;
    Value getAttribute(const std::string& name, const Value& fallback = std::nullopt, bool inherit = true,
                       bool useStyle = false) const override;
    void draw() override;
    void registerSelf() override;
    void loadAttribute(const std::string& name) override;

    void removeOldTextFields();
    void removeGlyphClone(SVGNode* copy);
    void removeOldSVGFontGlyphs();
    void addTextChunks();
    void onDrawGlyph(SVGNode* copy);
    bool isSkewed() const;

    std::string _text;
    SVGFontNode* font = nullptr;
    std::optional<std::vector<std::shared_ptr<pv::TextField>>> textFields;
    std::optional<std::vector<SVGNode*>> newGlyphs;
    SVGNode* lastGlyph = nullptr;
    bool addedTextChunks = false;
    // Recorded only: text fields turn in 2D here.
    bool skewed = false;

private:
    struct Pen {
        double x = 0, y = 0, firstX = 0, firstY = 0;
    };
    void addTextFieldChunk(const std::string& chunk, Pen& pen, double size, const Value& colour, const Value& weight,
                           const Value& anchor, const Value& family);
    void addSVGFontChunk(const std::vector<std::string>& chunk, Pen& pen, double size, const Value& colour,
                         const Value& anchor);
    double fontSize() const;
    // The first entry of the node's own "x" or "y", 0 when there is none.
    double firstEntry(const char* name) const;
    std::vector<std::shared_ptr<pv::TextField>> shownFields_;
};

class SVGDOMTextNode : public SVGNode {
public:
    SVGDOMTextNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr)
        : SVGNode(Kind::DomText, root, element, source) {}
    const char* className() const override { return "SVGDOMTextNode"; }
    std::string nodeValue() const { return element_.text().get(); }
    void createSVGSprites() override {}
    void generateGraphicsCommands() override { _graphicsCommands.clear(); }
    void draw() override {}
};
