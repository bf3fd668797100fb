#pragma once
#include "app/dataStore/FilePro.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class ProjectCanvas;

// The user's projects on the device: the project index, one project file
// per project with its thumbnail and voiceover beside it, and the autosave
// backup. Static operations on one index held for the run.
class DrawingData {
public:
    static constexpr const char* DRAW_DATA = "penvellaProjects.xml";
    static constexpr const char* BACKUP_FILE = "backup.plotlet";
    static constexpr const char* DRAWING_ENTRY = "drawing";
    static constexpr const char* MEDIA_NS = "http://search.yahoo.com/mrss/";

    // The index in memory; none until opened.
    static std::shared_ptr<pugi::xml_document> xmlDrawData;

    // Index. Opening it first removes what killed saves left behind.
    static void openOrCreateData();
    static void removeTemporaryLeftovers();
    static void appendItem(const std::string& title, uint32_t id, const std::string& fileName,
                           const std::string& folder = "");
    static void writeDataFile();
    static bool plotletNameInUse(const std::string& name, uint32_t id);
    static void deleteIfNameInUse(const std::string& name, uint32_t id);
    static void updateProjectsFileFolderFor(uint32_t id, const std::string& folder);
    // The index entry of a project; a null node when there is none.
    static pugi::xml_node findItem(uint32_t id);

    // Project files.
    static void saveDrawingXMLToFile(ProjectCanvas& canvas, const std::string& name);
    static Bytes saveCanvasToZIPBytes(ProjectCanvas& canvas, const std::string& name);
    static void addUpdateDrawing(uint32_t id, const std::string& name, const std::string& folder, const Bytes& projectFile,
                                 const std::optional<Bytes>& thumbnail);
    static void makeNewCopyOf(uint32_t id, const std::string& oldName, const std::string& oldFolder = "");
    static void deleteDrawing(uint32_t id);
    // Throws when the file is missing, not a zip or its entry does not parse.
    static std::unique_ptr<pugi::xml_document> readDrawingFileToXML(const FilePro& file);
    static void writeDrawingXMLToFile(const pugi::xml_node& document, const FilePro& file);
    // The bytes of a project file (a zip with the single entry "drawing").
    static Bytes documentToZipBytes(const pugi::xml_node& document);

    // Plain files in the documents folder (or the cache with the flag).
    // Names are reduced to one path component, and a name that would land
    // on the store's own files is refused (an error is thrown).
    static void writeFile(const std::string& name, const Bytes& bytes, bool cache = false);
    static std::optional<Bytes> readFile(const std::string& name);
    static void deleteDataFile(const std::string& name, bool documents = true);
    // The one component a name from a document or an archive may be
    // written under; "" when it must not be written at all.
    static std::string safeDocumentName(const std::string& name);
    static bool isStoreFile(const std::string& name);
    // A name of the kinds the store writes itself: its own files, project
    // files and their companions, fonts, hands, settings, temporaries.
    static bool isReservedName(const std::string& name);

    // Voiceover. The older 11.025 kHz form is converted only up to this
    // length (a setting); a longer one is left unconverted with a log line.
    static double MAX_VOICEOVER_SECONDS;
    static void deleteVoiceover(uint32_t id);
    static std::optional<Bytes> loadVoiceover(uint32_t id);
    static Bytes get44kByteArray(const Bytes& samples);
    // The stored samples of a project as a load reads them: the 44.1 kHz
    // file, else the older form converted once into it (the older file is
    // then deleted); none without either.
    static std::optional<Bytes> voiceoverSamplesForLoad(uint32_t id);

    // Backup.
    static void saveBackup(ProjectCanvas& canvas);
    static void deleteBackup();
    static bool backupExists();
    static std::optional<Bytes> backupBytes();

private:
    static Bytes inflateIfPossible(const Bytes& bytes);
    // The older form's samples at 44.1 kHz; none (logged) past the length cap.
    static std::optional<Bytes> convertOlderVoiceover(const Bytes& stored, uint32_t id);
};
