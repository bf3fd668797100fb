#pragma once
#include "app/screens/playback/PreviewPlayElementProperties.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

// The preview dialog for a bare SVG document, as a drawing named "Preview".
class PreviewPlaySVGXML : public PreviewPlayElementProperties {
public:
    explicit PreviewPlaySVGXML(std::shared_ptr<pugi::xml_document> svg, const std::string& handMD5 = "default_right");
    static std::shared_ptr<ElementProperties> recordFor(std::shared_ptr<pugi::xml_document> svg);
};
