/*
 * Loads an embedded font file for the names Block and Outline, and answers any other name with the
 * caller's fallback.
 */
#include "app/fontTools/FontV1Compatible.h"

#include "app/dataStore/FilePro.h"
#include "app/fontTools/PNFont.h"

std::string FontV1Compatible::embeddedFontPath(const std::string& name) {
    return std::string(PENVELLA_RESOURCE_DIR) + "/fonts/" + name + ".pnfont";
}

std::shared_ptr<PNFont> FontV1Compatible::getOldFont(const std::string& name, std::shared_ptr<PNFont> fallback) {
    if (name == "Block" || name == "Outline") {
        std::string file = name == "Block" ? "block" : "outline";
        auto font = PNFont::createFromFile(FilePro(embeddedFontPath(file)), name, false);
        if (!font) return nullptr;
        // Listed under its old name, so PNFont::getFontByName finds it next time without loading
        // the file again.
        PNFont::fonts.push_back(font);
        return font;
    }
    return fallback;
}
