#pragma once
#include "app/dataStore/FilePro.h"

#include <pugixml.hpp>

#include <memory>
#include <optional>

// The content of a GIF element: a "data" node whose one attribute "gif"
// holds the GIF file's bytes as Base64.
class GIFtoXML {
public:
    static std::shared_ptr<pugi::xml_document> encode(const Bytes& gif);
    // None when the node holds no readable Base64.
    static std::optional<Bytes> decode(const pugi::xml_node& node);
};
