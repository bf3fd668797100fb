#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ServerData;
class UploadVantrel;

namespace pv {
class ZipReader;
}

// The exchange archive: a zip with "project.xml" and what a receiving
// device may lack (fonts, hands, the music file under its scrambled name,
// the voiceover). Builds one from a saved project, uploads it as an online
// project, deletes an online project and reads archives back.
//
// Names from an archive or a document never write outside the documents
// folder nor over the store's own files: such entries are refused and
// logged. A document of more than `DrawGlobals::maxProjectElements`
// elements is refused before it is parsed.
class PlotletFileManager : public pv::EventDispatcher {
public:
    static constexpr const char* PROJECT_ENTRY = "project.xml";
    static constexpr const char* VOICEOVER_DAT = "voiceover.dat";
    static constexpr const char* VOICEOVER_MP3 = "voiceover.mp3";
    static constexpr const char* VOICEOVER_OLD = "voiceover";

    PlotletFileManager();
    ~PlotletFileManager() override;

    // The archive of the saved project. A missing or unreadable project
    // file throws std::runtime_error.
    Bytes exportPlotlet(uint32_t id);
    void saveOnlinePlotlet(const Bytes& archive, const std::string& title, uint32_t id, int shareKind,
                           const std::optional<Bytes>& thumbnail = std::nullopt);
    void deletePlotletOnline(uint32_t id, const std::string& title, const std::string& sharePath);
    // The archive's document as a new project (a new uniqueID), with its
    // voiceover, music, fonts and hands installed; none when the bytes hold
    // no usable document.
    std::shared_ptr<pugi::xml_document> importPlotlet(const Bytes& bytes);
    // The edit screen's reading of a project file or an online project:
    // bytes that are not a zip are a bare document; otherwise the first
    // entry is the document, whose id is kept. None when nothing parses.
    static std::shared_ptr<pugi::xml_document> readForEditor(const Bytes& bytes);

    int progressValue = 0;
    bool uploading() const { return connector_ != nullptr; }
    // Abandons the running upload without an event.
    void cancelOnlineSave();

    // How a "voiceover.dat" entry of a document of this version is filed:
    // the 44.1 kHz form from "ver" digits 223 on, and for documents of this
    // build (which exports 44.1 kHz samples); the older form otherwise.
    static bool voiceoverDatIsNewerForm(const std::string& ver);
    // Puts the SVG namespaces into a drawing text stored with its markup
    // escaped and unescapes it; other texts come back unchanged.
    static std::string repairEscapedDrawing(const std::string& drawingXML);

    // The most one archive may write into the storage folder: the
    // "maxArchiveWriteBytes" setting, and never more than the free space
    // less kFreeSpaceMargin.
    static constexpr std::uint64_t kFreeSpaceMargin = std::uint64_t(256) << 20;
    static std::uint64_t archiveWriteAllowance();

private:
    // Installs what the archive carries besides the document: each file only
    // once it reads, all together within archiveWriteAllowance. False (what
    // was written removed again) when the archive asks for more.
    static bool installEntries(pv::ZipReader& zip, const pugi::xml_node& root, uint32_t id, bool keepExistingVoiceover,
                               bool takeOldVoiceover);
    void endUpload(bool saved);

    std::unique_ptr<UploadVantrel> connector_;
    pv::Connections connectorListeners_;
    // A deletion keeps its caller and listeners until the gateway has answered.
    struct Deletion {
        std::unique_ptr<ServerData> data;
        pv::Connections listeners;
    };
    std::vector<std::unique_ptr<Deletion>> deletions_;
};
