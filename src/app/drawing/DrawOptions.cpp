/*
 * Holds the drawing options as plain values and carries them to and from a "drawingOptions" XML
 * node; the string form and the copy both go through that node, so writer and reader must agree on
 * element names.
 */
#include "app/drawing/DrawOptions.h"

#include "app/utilities/XmlValues.h"
#include "platform/codec/Xml.h"

void DrawOptions::reset() {
    threeDMode = false;
    vignette = 0;
    xPerspective = yPerspective = zPerspective = 0;
    paperStyle = 1;
    paperColour = 16777215;
    loopSound = false;
    zoomAtEnd = true;
}

pugi::xml_node DrawOptions::getAsXML(pugi::xml_node parent) const {
    // The node belongs to the parent's document, so the returned handle is usable only while that
    // document lives.
    auto n = parent.append_child("drawingOptions");
    XmlValues::addInt(n, "paperStyle", paperStyle);
    XmlValues::addInt(n, "paperColour", paperColour);
    XmlValues::addFlag(n, "threeDMode", threeDMode);
    XmlValues::addFlag(n, "loopSound", loopSound);
    XmlValues::addFlag(n, "zoomAtEnd", zoomAtEnd);
    XmlValues::addNumber(n, "vignette", vignette);
    XmlValues::addNumber(n, "xPerspective", xPerspective);
    XmlValues::addNumber(n, "yPerspective", yPerspective);
    XmlValues::addNumber(n, "zPerspective", zPerspective);
    return n;
}

std::string DrawOptions::getAsXMLString() const {
    pugi::xml_document doc;
    return pv::Xml::toString(getAsXML(doc));
}

void DrawOptions::setFromXML(const pugi::xml_node& n) {
    paperStyle = XmlValues::integer(n, "paperStyle");
    paperColour = XmlValues::integer(n, "paperColour");
    threeDMode = XmlValues::flag(n, "threeDMode");
    loopSound = XmlValues::flag(n, "loopSound");
    std::string zoom = XmlValues::text(n, "zoomAtEnd");
    // An empty text gives true, the same value reset() sets; otherwise only the exact text "yes"
    // gives true, so "no" or "Yes" gives false.
    zoomAtEnd = zoom.empty() ? true : zoom == "yes";
    vignette = XmlValues::number(n, "vignette");
    xPerspective = XmlValues::number(n, "xPerspective");
    yPerspective = XmlValues::number(n, "yPerspective");
    zPerspective = XmlValues::number(n, "zPerspective");
}

DrawOptions DrawOptions::clone() const {
    // A field left out of getAsXML() or setFromXML() would not reach the copy.
    pugi::xml_document doc;
    DrawOptions copy;
    copy.setFromXML(getAsXML(doc));
    return copy;
}
