/*
 * Keeps each project as a zip file named after its numeric id, with companions such as
 * 42.drawing.thumb beside it, and one XML index in memory that lists titles, folders and file
 * names. openOrCreateData has to run first: until then lookups find nothing and writeDataFile does
 * nothing. A save goes from the canvas to XML, to zip bytes, to the project file and last to the
 * index, which is then rewritten whole. A missing or unreadable index is rebuilt from the project
 * files, which is why id and name are stored in both places. The autosave backup lives apart, in
 * the cache folder.
 */
#include "app/dataStore/DrawingData.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/PlotletFileStructure.h"
#include "app/drawing/ProjectCanvas.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/NumberText.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"
#include "platform/codec/ZipWriter.h"
#include "platform/codec/Zlib.h"
#include "platform/io/Files.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

std::shared_ptr<pugi::xml_document> DrawingData::xmlDrawData;
// In seconds, so 1800 by default. It is read anew at each conversion, and a negative value counts
// as zero there.
double DrawingData::MAX_VOICEOVER_SECONDS = 30 * 60;

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("dataStore::DrawingData");
    return s;
}

// Works byte by byte, so a multi-byte letter is not folded as a whole. The cast matters: passing a
// negative char to toupper is undefined.
std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

uint32_t itemId(const pugi::xml_node& item) {
    return XmlValues::toUint(pv::parseNumber(item.child("uniqueID").text().get()));
}

// Gives a null node while no index is open. Iterating or searching a null node is harmless in
// pugixml, so the lookups below need no check of their own.
pugi::xml_node dataRoot() {
    if (!DrawingData::xmlDrawData) return {};
    return DrawingData::xmlDrawData->child("data");
}

// For writers: creates the document and its root where dataRoot would only return a null node.
pugi::xml_node ensureRoot() {
    if (!DrawingData::xmlDrawData) DrawingData::xmlDrawData = std::make_shared<pugi::xml_document>();
    auto root = dataRoot();
    if (!root) root = DrawingData::xmlDrawData->append_child("data");
    // New entries name the thumbnail with the "media" prefix; an index read
    // from a file may have bound the namespace under another one.
    if (!root.attribute("xmlns:media")) XmlValues::set(root, "xmlns:media", DrawingData::MEDIA_NS);
    return root;
}

// Reuses the first child of that name, so a repeated update replaces the text instead of adding a
// second element.
void setChildText(pugi::xml_node item, const char* name, const std::string& text) {
    auto c = item.child(name);
    if (!c) c = item.append_child(name);
    c.text().set(text.c_str());
}

// 1 GiB, the ceiling for samples after inflating. The older form grows fourfold in conversion, so
// it is held to a quarter of this.
constexpr std::size_t kMaxVoiceoverBytes = std::size_t(1) << 30;
} // namespace

// ---- names

bool DrawingData::isStoreFile(const std::string& name) {
    // Compared without regard to case, so "hands" is refused like "Hands" and cannot land on the
    // same entry where the file system ignores case.
    static const char* own[] = {DRAW_DATA, "customhands.xml", "customhands.old", "pnsettings.xml", "pnfavourites.xml",
                                "penvella20.xml", "supportLog.txt", BACKUP_FILE, "Hands", "Favourites"};
    std::string l = lower(name);
    for (auto* o : own)
        if (l == lower(o)) return true;
    return false;
}

bool DrawingData::isReservedName(const std::string& name) {
    if (isStoreFile(name) || pv::Files::isTemporaryName(name)) return true;
    std::string l = lower(name);
    // ".drawing" is searched for anywhere in the name, not just at the end, so companions such as
    // 42.drawing.voiceoverx are caught as well.
    if (l.empty() || l[0] == '.' || l.find(".drawing") != std::string::npos) return true;
    static const char* kinds[] = {".pnfont", ".hand", ".hand1", ".hand2", ".xml", ".old", ".damaged", ".plotlet",
                                  ".thumb", ".extracting"};
    for (const char* k : kinds) {
        std::string_view kind(k);
        // The length test must come first: for a name shorter than the suffix the subtraction
        // would wrap around and compare would throw. Only endings count, so "a.xml" is reserved
        // but "a.xml.txt" is not.
        if (l.size() >= kind.size() && l.compare(l.size() - kind.size(), kind.size(), kind) == 0) return true;
    }
    return false;
}

// Checks the reduced name, not the one passed in, since dropping folders may be what turns it into
// a store file's name. This is narrower than isReservedName: an ordinary project file name passes.
std::string DrawingData::safeDocumentName(const std::string& name) {
    std::string part = pv::Files::safeName(name, "");
    if (part.empty() || isStoreFile(part)) return "";
    return part;
}

void DrawingData::writeFile(const std::string& name, const Bytes& bytes, bool cache) {
    std::string part = safeDocumentName(name);
    if (part.empty()) {
        SupportLog::report(source(), "writeFile: refused the name " + name, 3);
        throw std::runtime_error("writeFile: refused the name " + name);
    }
    (cache ? DrawGlobals::cachePath(part) : DrawGlobals::docsPath(part)).writeFile(bytes);
}

// Turns a thrown read error into a log line and an empty result, so callers can't tell a failed
// read from an absent file.
std::optional<Bytes> DrawingData::readFile(const std::string& name) {
    try {
        return DrawGlobals::docsPath(name).readFile();
    } catch (const std::exception& e) {
        SupportLog::report(source(), "readFile: " + name + ": " + e.what(), 4);
        return std::nullopt;
    }
}

// Failures are logged and not thrown, so a caller deleting several files carries on with the rest.
void DrawingData::deleteDataFile(const std::string& name, bool documents) {
    try {
        (documents ? DrawGlobals::docsPath(name) : DrawGlobals::cachePath(name)).deleteFile();
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("deleteDataFile: ") + e.what(), 4);
    }
}

// ---- index

void DrawingData::removeTemporaryLeftovers() {
    // Each save killed mid-way leaves its temporary copy; nothing is being
    // written while the index opens, so all of them are leftovers.
    for (const FilePro& folder : {DrawGlobals::docsPath(""), DrawGlobals::cachePath("")}) {
        // Caught per folder, so trouble in the documents folder doesn't keep the cache folder from
        // being cleared.
        try {
            for (auto& name : pv::Files::removeTemporaries(folder.file()))
                SupportLog::report(source(), "removed the leftover temporary file " + name, 1);
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("removeTemporaryLeftovers: ") + e.what(), 4);
        }
    }
}

void DrawingData::openOrCreateData() {
    removeTemporaryLeftovers();
    xmlDrawData.reset();
    FilePro file = DrawGlobals::docsPath(DRAW_DATA);
    bool damaged = false;
    if (file.exists()) {
        try {
            auto bytes = file.readFile();
            auto doc = std::make_shared<pugi::xml_document>();
            auto r = pv::Xml::parse(*doc, bytes ? pv::ByteView(*bytes).text() : std::string_view());
            if (!r) throw std::runtime_error(r.message);
            // A file that parses but lacks the root counts as damaged too. xmlDrawData is set only
            // after both checks, so a failure leaves it null and leads into the rebuild.
            if (!doc->child("data")) throw std::runtime_error("no data root");
            xmlDrawData = doc;
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("openOrCreateData: ") + e.what(), 4);
            damaged = true;
        }
    }
    if (xmlDrawData) return;
    if (damaged) {
        // Keep the damaged index beside the new one; it may hold folder names.
        try {
            file.copyTo(DrawGlobals::docsPath(std::string(DRAW_DATA) + ".damaged"));
        } catch (...) {
        }
    }
    SupportLog::report(source(), "XMLDRAWING DATA ISSUE!? REBUILD: By Design?", 3);
    xmlDrawData = std::make_shared<pugi::xml_document>();
    ensureRoot();
    for (auto& f : DrawGlobals::docsPath("").listDirectory()) {
        // The extension is what follows the last dot, so 42.drawing is taken while
        // 42.drawing.thumb is passed over.
        if (f.extension() != "drawing" || f.isDirectory()) continue;
        // One unreadable project is logged and skipped; its file stays on disk without an index
        // entry. Rebuilt entries have an empty folder name, because only title and id are taken
        // from the project's root element.
        try {
            auto doc = readDrawingFileToXML(f);
            auto root = doc->child("drawing");
            appendItem(root.attribute("name").value(), XmlValues::uinteger(root, "uniqueID"),
                       f.file().filename().string());
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("openOrCreateData: ") + f.file().filename().string() + ": " + e.what(), 4);
        }
    }
    writeDataFile();
}

// Changes memory only and doesn't look for an existing entry with this id; callers check that
// where needed and call writeDataFile afterwards.
void DrawingData::appendItem(const std::string& title, uint32_t id, const std::string& fileName,
                             const std::string& folder) {
    auto root = ensureRoot();
    auto item = root.append_child("item");
    item.append_child("title").text().set(title.c_str());
    item.append_child("folderName").text().set(folder.c_str());
    item.append_child("uniqueID").text().set(std::to_string(id).c_str());
    XmlValues::set(item.append_child("enclosure"), "url", fileName);
    XmlValues::set(item.append_child("media:thumbnail"), "url", fileName + ".thumb");
}

void DrawingData::writeDataFile() {
    if (!xmlDrawData) return;
    DrawGlobals::docsPath(DRAW_DATA).writeTextFile(pv::Xml::toString(*xmlDrawData));
}

// Runs through the whole list without stopping, so if an id occurs twice the last entry wins.
pugi::xml_node DrawingData::findItem(uint32_t id) {
    pugi::xml_node found;
    for (auto item : dataRoot().children("item"))
        if (itemId(item) == id) found = item;
    return found;
}

// The project's own entry is exempt, so saving again under the same title is no clash. Case is
// ignored.
bool DrawingData::plotletNameInUse(const std::string& name, uint32_t id) {
    std::string l = lower(name);
    for (auto item : dataRoot().children("item"))
        if (itemId(item) != id && lower(item.child("title").text().get()) == l) return true;
    return false;
}

void DrawingData::deleteIfNameInUse(const std::string& name, uint32_t id) {
    std::string l = lower(name);
    // The ids are gathered first because deleteDrawing removes nodes from the very list being
    // walked.
    std::vector<uint32_t> ids;
    for (auto item : dataRoot().children("item"))
        if (itemId(item) != id && lower(item.child("title").text().get()) == l) ids.push_back(itemId(item));
    for (auto other : ids) deleteDrawing(other);
}

// Touches the index alone, not the project file. The folder is stored in upper case, as
// addUpdateDrawing does.
void DrawingData::updateProjectsFileFolderFor(uint32_t id, const std::string& folder) {
    auto item = findItem(id);
    if (!item) return;
    setChildText(item, "folderName", upper(folder));
    writeDataFile();
}

// ---- project files

Bytes DrawingData::documentToZipBytes(const pugi::xml_node& document) {
    pv::ZipWriter zip;
    zip.add(DRAWING_ENTRY, pv::ByteView(pv::Xml::toString(document)));
    auto bytes = zip.finish();
    if (!bytes) throw std::runtime_error("zip: " + zip.error());
    return *bytes;
}

// Takes the first zip entry whatever its name. The element count is checked on the raw text before
// parsing, so an oversized document is turned away before its tree is built.
std::unique_ptr<pugi::xml_document> DrawingData::readDrawingFileToXML(const FilePro& file) {
    auto bytes = file.readFile();
    if (!bytes) throw std::runtime_error("missing " + file.path());
    pv::ZipReader zip{pv::ByteView(*bytes)};
    if (!zip.ok()) throw std::runtime_error("not a project file: " + zip.error());
    auto entry = zip.readFirst();
    if (!entry) throw std::runtime_error("no document: " + zip.error());
    if (!PlotletFileStructure::elementCountAllowed(pv::ByteView(*entry).text(), "readDrawingFileToXML"))
        throw std::runtime_error("the document holds too many elements");
    auto doc = std::make_unique<pugi::xml_document>();
    auto r = pv::Xml::parse(*doc, pv::ByteView(*entry).text());
    if (!r) throw std::runtime_error(r.message);
    return doc;
}

void DrawingData::writeDrawingXMLToFile(const pugi::xml_node& document, const FilePro& file) {
    file.writeFile(documentToZipBytes(document));
}

// The canvas carries the given name only while its XML is made; its own name is put back on
// success and on a throw alike. An id assigned here stays on the canvas, and saveDrawingXMLToFile
// relies on that when it passes the id on.
Bytes DrawingData::saveCanvasToZIPBytes(ProjectCanvas& canvas, const std::string& name) {
    std::string own = canvas.drawingName();
    if (canvas.uniqueID() == 0) canvas.setUniqueID(DrawGlobals::getTimeUint());
    canvas.setDrawingName(name);
    std::unique_ptr<pugi::xml_document> doc;
    try {
        doc = canvas.getXML();
    } catch (...) {
        canvas.setDrawingName(own);
        throw;
    }
    canvas.setDrawingName(own);
    return documentToZipBytes(*doc);
}

void DrawingData::saveDrawingXMLToFile(ProjectCanvas& canvas, const std::string& name) {
    // Set before the call below, which restores whatever name it finds, so the canvas keeps the
    // new name after the save.
    canvas.setDrawingName(name);
    Bytes bytes = saveCanvasToZIPBytes(canvas, name);
    std::optional<Bytes> thumb = canvas.takeThumbnailSnapshot();
    // An empty snapshot counts as none, so the thumbnail file from an earlier save is kept rather
    // than overwritten with nothing.
    if (thumb && thumb->empty()) thumb.reset();
    addUpdateDrawing(canvas.uniqueID(), name, canvas.folderName(), bytes, thumb);
    // The backup and the changes flag are cleared only once the project is stored; if a write
    // above throws, both remain.
    deleteBackup();
    canvas.setChanges(false);
}

void DrawingData::addUpdateDrawing(uint32_t id, const std::string& name, const std::string& folder,
                                   const Bytes& projectFile, const std::optional<Bytes>& thumbnail) {
    std::string file = std::to_string(id) + ".drawing";
    // The project file goes first: if this throws, the index has not been altered and names no
    // file that was never written.
    DrawGlobals::docsPath(file).writeFile(projectFile);
    auto item = findItem(id);
    if (item) {
        setChildText(item, "title", name);
        setChildText(item, "folderName", upper(folder));
    } else {
        appendItem(name, id, file, upper(folder));
    }
    if (thumbnail) DrawGlobals::docsPath(file + ".thumb").writeFile(*thumbnail);
    writeDataFile();
}

void DrawingData::makeNewCopyOf(uint32_t id, const std::string& oldName, const std::string& oldFolder) {
    uint32_t newId = DrawGlobals::getTimeUint();
    // The id comes from the clock and could equal the source's, which would copy the project onto
    // itself.
    if (newId == id) ++newId;
    std::string oldPrefix = std::to_string(id) + ".";
    std::string newStem = std::to_string(newId);
    for (auto& f : DrawGlobals::docsPath("").listDirectory()) {
        std::string name = f.file().filename().string();
        // The dot is part of the prefix, so copying project 42 leaves 420.drawing alone.
        if (name.rfind(oldPrefix, 0) != 0 || f.isDirectory()) continue;
        // Keeps everything from the dot on: with ids 42 and 99, "42.drawing.thumb" loses its first
        // two characters and becomes "99.drawing.thumb".
        f.copyTo(DrawGlobals::docsPath(newStem + name.substr(oldPrefix.size() - 1)));
    }
    FilePro copy = DrawGlobals::docsPath(newStem + ".drawing");
    if (!copy.exists()) return;
    // The copied file still holds the source's id and name. Both are rewritten inside it, since an
    // index rebuild reads them from there.
    auto doc = readDrawingFileToXML(copy);
    auto root = doc->child("drawing");
    XmlValues::setInt(root, "uniqueID", newId);
    XmlValues::set(root, "name", oldName);
    writeDrawingXMLToFile(*doc, copy);
    appendItem(oldName, newId, newStem + ".drawing", oldFolder);
    writeDataFile();
}

// An id without an index entry is ignored, and its files are left alone. The index is saved before
// any file goes, so if that write throws, the files are still there.
void DrawingData::deleteDrawing(uint32_t id) {
    if (!xmlDrawData) return;
    auto item = findItem(id);
    if (!item) return;
    item.parent().remove_child(item);
    writeDataFile();
    std::string s = std::to_string(id);
    for (const char* ext : {".mov", ".flv", ".mp3"}) deleteDataFile(s + ext, false);
    deleteDataFile(s + ".drawing");
    deleteDataFile(s + ".drawing.thumb");
    deleteVoiceover(id);
}

// ---- voiceover

void DrawingData::deleteVoiceover(uint32_t id) {
    std::string s = std::to_string(id);
    deleteDataFile(s + ".drawing.voiceover");
    deleteDataFile(s + ".drawing.voiceoverx");
    deleteDataFile(s + ".drawing.voiceover.mp3");
}

// Data that doesn't inflate, or would pass the 1 GiB ceiling, comes back as it was stored.
Bytes DrawingData::inflateIfPossible(const Bytes& bytes) {
    auto out = pv::Zlib::uncompress(bytes, kMaxVoiceoverBytes);
    return out ? std::move(*out) : bytes;
}

// Raises the rate from 11,025 to 44,100 by repeating each four-byte sample, without smoothing: A B
// becomes A A A A B B B B. Ten bytes hold two whole samples and give 32 bytes.
Bytes DrawingData::get44kByteArray(const Bytes& samples) {
    std::size_t count = samples.size() / 4; // a trailing part sample is dropped
    Bytes out;
    out.reserve(count * 16);
    for (std::size_t i = 0; i < count; ++i)
        for (int k = 0; k < 4; ++k) out.insert(out.end(), samples.begin() + long(i * 4), samples.begin() + long(i * 4 + 4));
    return out;
}

std::optional<Bytes> DrawingData::convertOlderVoiceover(const Bytes& stored, uint32_t id) {
    // Four bytes a sample at 11,025 samples a second, each written four times.
    double seconds = std::max(0.0, MAX_VOICEOVER_SECONDS);
    // At the default 1800 seconds this is 79,380,000 bytes, which become 317,520,000 after
    // conversion.
    std::size_t cap = std::size_t(std::min(seconds * 11025.0 * 4.0, double(kMaxVoiceoverBytes / 4)));
    std::string error;
    auto inflated = pv::Zlib::uncompress(stored, cap, &error);
    // A failed inflate has two meanings: the data is too long, or it was never compressed. The
    // error text tells them apart, and in the second case the stored bytes are used as raw samples
    // if they fit the cap.
    bool tooLong = inflated ? false : error.find("exceeds the limit") != std::string::npos || stored.size() > cap;
    if (tooLong) {
        SupportLog::report(source(), "the older voiceover of " + std::to_string(id) + " is longer than " +
                                         pv::numberToString(seconds) + " seconds; not converted", 3);
        return std::nullopt;
    }
    return get44kByteArray(inflated ? *inflated : stored);
}

// Returns inflated samples and leaves the files as they are, unlike voiceoverSamplesForLoad, which
// returns compressed bytes it has just converted and replaces the older file.
std::optional<Bytes> DrawingData::loadVoiceover(uint32_t id) {
    std::string s = std::to_string(id);
    if (auto old = readFile(s + ".drawing.voiceover")) return convertOlderVoiceover(*old, id);
    if (auto x = readFile(s + ".drawing.voiceoverx")) return inflateIfPossible(*x);
    return std::nullopt;
}

std::optional<Bytes> DrawingData::voiceoverSamplesForLoad(uint32_t id) {
    std::string s = std::to_string(id);
    if (auto x = readFile(s + ".drawing.voiceoverx")) return x;
    auto old = readFile(s + ".drawing.voiceover");
    if (!old) return std::nullopt;
    auto samples = convertOlderVoiceover(*old, id);
    if (!samples) return std::nullopt;
    Bytes converted = pv::Zlib::compress(*samples);
    try {
        // The new file is written before the older one is deleted, so a failed write loses
        // nothing. The converted bytes are returned even then, and the next load converts again.
        DrawGlobals::docsPath(s + ".drawing.voiceoverx").writeFile(converted);
        deleteDataFile(s + ".drawing.voiceover");
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("voiceover conversion: ") + e.what(), 4);
    }
    return converted;
}

// ---- backup

void DrawingData::saveBackup(ProjectCanvas& canvas) {
    // A half-built project would stand in for the whole one at the next start.
    if (!canvas.changes() || canvas.loading()) return;
    // Assigned before the XML is made, so the backup carries the same id that a later save of this
    // canvas will use.
    if (canvas.uniqueID() == 0) canvas.setUniqueID(DrawGlobals::getTimeUint());
    auto doc = canvas.getXML();
    DrawGlobals::cachePath(BACKUP_FILE).writeFile(documentToZipBytes(*doc));
}

void DrawingData::deleteBackup() { deleteDataFile(BACKUP_FILE, false); }
bool DrawingData::backupExists() { return DrawGlobals::cachePath(BACKUP_FILE).exists(); }
std::optional<Bytes> DrawingData::backupBytes() { return DrawGlobals::cachePath(BACKUP_FILE).readFile(); }
