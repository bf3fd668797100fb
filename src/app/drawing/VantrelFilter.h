#pragma once
#include <pugixml.hpp>

#include <string>

// One visual filter of an element, and its "filter" node.
class VantrelFilter {
public:
    static constexpr const char* TYPE_BLUR = "blur";
    static constexpr const char* TYPE_GLOW = "glow";
    static constexpr const char* TYPE_DROP = "drop";
    static constexpr const char* TYPE_INNER = "inner";
    static constexpr const char* TYPE_BEVEL = "bevel";
    static constexpr const char* TYPE_BRIGHTNESS = "brightness";
    static constexpr const char* TYPE_CONTRAST = "contrast";
    static constexpr const char* TYPE_SATURATION = "saturation";

    // A value of -1 takes the kind's default.
    explicit VantrelFilter(std::string filterType = "", double distance = -1, double amount = -1,
                           double blurX = -1, double blurY = -1, double angle = -1, int colour = 0);

    std::string filterType;
    double distance = 0;
    double amount = 0;
    double blurX = 0;
    double blurY = 0;
    double angle = 0;
    int colour = 0;

    // Appends the "filter" node to the parent and returns it.
    pugi::xml_node getAsXML(pugi::xml_node parent) const;
    static VantrelFilter createFromXML(const pugi::xml_node& node);

    bool operator==(const VantrelFilter&) const = default;
};
