#pragma once
#include <memory>
#include <string>

class PNFont;

// Maps the font names of the first version to fonts that still exist.
class FontV1Compatible {
public:
    static std::shared_ptr<PNFont> getOldFont(const std::string& name, std::shared_ptr<PNFont> fallback);
    // Where the two embedded fonts behind "Block" and "Outline" lie.
    static std::string embeddedFontPath(const std::string& name);
};
