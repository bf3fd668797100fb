/*
 * Turns an SVG document into an element record and leaves playing and closing to the base dialog.
 */
#include "app/screens/playback/PreviewPlaySVGXML.h"

#include "app/drawing/ElementProperties.h"

// Static, because the constructor needs the record before the base class is built.
std::shared_ptr<ElementProperties> PreviewPlaySVGXML::recordFor(std::shared_ptr<pugi::xml_document> svg) {
    return std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "Preview", std::move(svg));
}

PreviewPlaySVGXML::PreviewPlaySVGXML(std::shared_ptr<pugi::xml_document> svg, const std::string& handMD5)
    : PreviewPlayElementProperties(recordFor(std::move(svg)), handMD5, "screens.playback::PreviewPlaySVGXML") {}
