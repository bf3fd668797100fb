#pragma once
#include "app/fontTools/FontCharacter.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FilePro;

// A handwriting font: glyph drawings with a few spacing values, read from
// and written to a zip whose single entry "font.xml" holds the font document.
class PNFont {
public:
    PNFont();

    std::string fontName;
    std::vector<FontCharacter> characters;
    int charSpace = 5;
    int spaceWidth = 25;
    int lineHeight = 5;
    int ver = 0;
    bool system = false;
    uint32_t uniqueCode = 0;
    std::shared_ptr<pugi::xml_document> customXML; // the document as read, when kept

    // The loaded fonts (the first is the fallback of the whole program) and
    // the font last given to a text element.
    static std::vector<std::shared_ptr<PNFont>> fonts;
    static std::shared_ptr<PNFont> lastUsedFont;

    static std::shared_ptr<PNFont> createFromFile(const FilePro& file, const std::string& title = "",
                                                  bool keepDocument = false);
    static std::shared_ptr<PNFont> createFromBytes(const std::vector<uint8_t>& bytes, const std::string& title = "",
                                                   bool keepDocument = false);
    // `root` is the "font" element (or a document holding it).
    static std::shared_ptr<PNFont> createFromXML(const pugi::xml_node& root, const std::string& title = "",
                                                 bool keepDocument = true);
    static std::shared_ptr<PNFont> getFontByName(const std::string& name);
    // The font a record takes when it holds none: the last used, else the first.
    static std::shared_ptr<PNFont> defaultFont();

    const FontCharacter* getCharacter(int code) const;
    // The font document to write; it lives in `holder`.
    pugi::xml_node getAsXML(pugi::xml_document& holder) const;
    std::string getAsXMLString() const;
    std::vector<uint8_t> getAsFZipBytes() const;

    // The SVG document that a glyph of form 2 is built from its path data.
    static std::shared_ptr<pugi::xml_document> buildForm2Glyph(const std::string& pathData, bool filled,
                                                               const std::string& lineWidth);
};
