/*
 * Holds one filter's settings and converts them to and from XML. The constructor settles the
 * defaults, and reading goes through it as well, so a stored -1 also turns into the default for
 * its filter type.
 */
#include "app/drawing/VantrelFilter.h"

#include "app/utilities/XmlValues.h"

VantrelFilter::VantrelFilter(std::string type, double distance_, double amount_, double blurX_, double blurY_,
                             double angle_, int colour_)
    : filterType(std::move(type)), colour(colour_) {
    // These tests use the member because the parameter has just been moved from.
    bool noAmount = filterType == TYPE_GLOW || filterType == TYPE_BRIGHTNESS || filterType == TYPE_SATURATION ||
                    filterType == TYPE_CONTRAST;
    bool noBlur = filterType == TYPE_BLUR;
    distance = distance_ == -1 ? 4 : distance_;
    // With -1 a glow gets 0 and a drop gets 30, so a literal amount of -1 cannot be passed in.
    amount = amount_ == -1 ? (noAmount ? 0 : 30) : amount_;
    // Only the blur type starts from 0 here; the others start from 4.
    blurX = blurX_ == -1 ? (noBlur ? 0 : 4) : blurX_;
    blurY = blurY_ == -1 ? (noBlur ? 0 : 4) : blurY_;
    angle = angle_ == -1 ? 120 : angle_;
}

pugi::xml_node VantrelFilter::getAsXML(pugi::xml_node parent) const {
    auto n = parent.append_child("filter");
    XmlValues::add(n, "filterType", filterType);
    XmlValues::addNumber(n, "distance", distance);
    XmlValues::addNumber(n, "amount", amount);
    XmlValues::addNumber(n, "blurX", blurX);
    XmlValues::addNumber(n, "blurY", blurY);
    XmlValues::addNumber(n, "angle", angle);
    XmlValues::addInt(n, "colour", colour);
    return n;
}

VantrelFilter VantrelFilter::createFromXML(const pugi::xml_node& n) {
    return VantrelFilter(XmlValues::text(n, "filterType"), XmlValues::number(n, "distance"),
                         XmlValues::number(n, "amount"), XmlValues::number(n, "blurX"),
                         XmlValues::number(n, "blurY"), XmlValues::number(n, "angle"),
                         XmlValues::integer(n, "colour"));
}
