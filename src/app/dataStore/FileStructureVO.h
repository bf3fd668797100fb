#pragma once
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The project header gathered for writing the root "drawing" node.
struct FileStructureVO {
    std::string app;
    std::string version;
    int fileVersion = 0;
    std::string drawingName;
    std::string drawingDescr;
    std::string drawingTags;
    uint32_t uniqueID = 0;
    std::optional<double> lastRenderDateTime;
    std::string defaultHandMD5;
    std::string options; // serialised "drawingOptions" node
    std::string backingTrack;
    double backingTrackVolume = 1;
    std::string backingTrackTitle;
    std::string backingTrackAuthor;
    double voiceOverVolume = 1;
    std::string voiceOver; // "exists" or ""
    // The element nodes in timeline order (each a document holding one "element").
    std::vector<std::shared_ptr<pugi::xml_document>> elementsXML;
};
