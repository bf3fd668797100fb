#pragma once
#include <pugixml.hpp>

#include <memory>
#include <string>

// One registered image library: a built-in slot installed in the cache
// folder, or an online library whose pictures stay on the images host.
class ImageLibrary {
public:
    ImageLibrary(std::string title, std::string locationURL, std::string libraryFile, std::string packedFile = "",
                 bool local = true);

    std::string title;
    std::string locationURL;
    std::string libraryFile;
    std::string packedFile;
    bool local = true;
    std::string fullURL;
    std::shared_ptr<pugi::xml_document> infoXML;

    // Reads the list file from the cache folder (missing: an empty document).
    void loadLocal();
    // The list's pictures.
    pugi::xml_object_range<pugi::xml_named_node_iterator> items() const;
};
