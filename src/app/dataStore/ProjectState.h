#pragma once
#include "app/drawing/DrawOptions.h"
#include "app/drawing/ElementProperties.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BackingTrack;
class CustomHand;

// What a project canvas holds of its document: the header, the tracks,
// the default hand and the element records in timeline order. The document
// reader fills one; the writer makes a document from one.
struct ProjectState {
    uint32_t uniqueID = 0;
    std::string drawingName;
    std::string drawingDescr;
    std::string drawingTags;
    std::string folderName;
    std::optional<double> lastRenderDateTime;
    DrawOptions options;
    std::shared_ptr<CustomHand> defaultHand;
    std::string defaultHandMD5;
    std::shared_ptr<BackingTrack> backingTrack;
    std::shared_ptr<BackingTrack> voiceoverTrack;
    std::vector<std::unique_ptr<ElementProperties>> elements;
    // The digits of the document's "ver" (0 for a new project).
    uint32_t versionNumber = 0;
};
