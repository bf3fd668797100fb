#pragma once
#include "app/dataStore/FileStructureVO.h"
#include "app/dataStore/ProjectState.h"

#include <pugixml.hpp>

#include <memory>
#include <string_view>

class AppData;

// The project document: its root "drawing" written from the gathered
// header, and read back by the reading rules (older hand attributes,
// version rules, voiceover lookup, repair of repeated element ids).
class PlotletFileStructure {
public:
    // Appends the root "drawing" to the document and returns it.
    static pugi::xml_node saveDrawingToXML(const FileStructureVO& vo, pugi::xml_document& doc);

    // The header of a project as the canvas gathers it.
    static FileStructureVO gather(ProjectState& project);
    // The whole document of a project.
    static std::unique_ptr<pugi::xml_document> writeProject(ProjectState& project);

    // Reads a document (the root "drawing" or a document holding it). Hands
    // come from and go to the hand store; `loadStartMs` seeds the ids that
    // replace repeated element ids. A document of more elements than
    // `DrawGlobals::maxProjectElements` throws std::runtime_error before
    // anything is read from it.
    static ProjectState readProject(const pugi::xml_node& root, AppData& handStore, double loadStartMs);

    // Whether a document stays within `DrawGlobals::maxProjectElements`
    // elements; a refusal is logged under `where`. The text form counts
    // element start tags before parsing, so that refusing a huge document
    // costs no more than its text.
    static bool elementCountAllowed(const pugi::xml_node& root, const char* where);
    static bool elementCountAllowed(std::string_view documentText, const char* where);

    // Text elements of documents above this version are scaled on load.
    static constexpr uint32_t TEXT_SCALE_VERSION = 229;
    static constexpr double TEXT_SCALE = 0.92;
    // From this version an archive's "voiceover.dat" is the 44.1 kHz form.
    static constexpr uint32_t VOICEOVERX_VERSION = 223;
};
