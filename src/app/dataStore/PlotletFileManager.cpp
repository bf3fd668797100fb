/*
 * Packs a stored drawing with the files it uses into one exchange archive, and unpacks such
 * archives into the documents folder. Exporting starts from the project document and adds the
 * fonts, hands and music it names and the voice-over kept under its id. Importing and opening for
 * the editor parse the document first, then pass it to installEntries, which plans its writes,
 * holds them against a byte allowance and may change the document's backingTrack. Online saves run
 * through one connector at a time, while deletions may overlap.
 */
#include "app/dataStore/PlotletFileManager.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/PlotletFileStructure.h"
#include "app/dataStore/PlotletManagerEvent.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerData.h"
#include "app/database/ServerDataEvent.h"
#include "app/drawing/CustomHand.h"
#include "app/fontTools/PNFont.h"
#include "app/uploader/UploadVantrel.h"
#include "app/utilities/SecureString.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"
#include "platform/codec/ZipWriter.h"
#include "platform/codec/Utf16.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"
#include "platform/io/StorageFolder.h"
#include "platform/media/Mp3Decoder.h"
#include "platform/net/ProgressEvent.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace {
LogSource source() { return LogSource::ofClass("dataStore::PlotletFileManager"); }

constexpr const char* kSvgNs = "http://www.w3.org/2000/svg";
constexpr const char* kXlinkNs = "http://www.w3.org/1999/xlink";
constexpr const char* kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Archive entries may be large but not without bound.
constexpr std::size_t kEntryLimit = std::size_t(512) << 20;

std::string filePart(const std::string& value) { return DrawGlobals::stripJustFilePart(value); }

// The name an archive entry may be written under in the documents folder,
// or "" (logged) when it would leave the folder or replace a store file.
// Bytes that are not UTF-8 are replaced, not refused.
std::string acceptedName(const std::string& name, const char* what) {
    const std::string repaired = pv::validUtf8(name);
    std::string safe = DrawingData::safeDocumentName(repaired);
    // A name that safeDocumentName would alter is turned away, not written in its altered form.
    // The log shows the name as the archive gave it.
    if (safe.empty() || safe != repaired || !pv::ZipReader::isSafeEntryName(repaired)) {
        SupportLog::report(source(), std::string("refused the ") + what + " entry name \"" + name + "\"", 3);
        return "";
    }
    return safe;
}

// The search starts at index 1, so something must stand before the mark, and the mark need not be
// at the end: "7.pnfont" counts, ".pnfont" alone does not.
bool isFontEntry(const std::string& name) { return name.find(".pnfont", 1) != std::string::npos; }
// A name with both marks, such as "a.hand.pnfont", is a font, so no entry is planned as both
// kinds.
bool isHandEntry(const std::string& name) { return !isFontEntry(name) && name.find(".hand", 1) != std::string::npos; }

// Whether the bytes hold MP3 audio: a sound that does not decode is not
// installed. The first frames are enough to tell.
bool readsAsMp3(const Bytes& bytes) {
    pv::Mp3Decoder decoder;
    std::vector<float> samples;
    const std::size_t head = std::min<std::size_t>(bytes.size(), 64 * 1024);
    decoder.feed(bytes.data(), head, samples);
    // finish is tried only when feeding gave no frame, for a sound so short that the decoder may
    // still be holding its data.
    if (decoder.framesDecoded() == 0) decoder.finish(samples);
    return decoder.framesDecoded() > 0;
}

// What one archive may still write into the storage folder, and the files
// it wrote, so that an archive stopped part-way leaves nothing behind.
class WriteBudget {
public:
    explicit WriteBudget(std::uint64_t limit) : limit_(limit) {}
    bool take(std::uint64_t bytes) {
        // used_ never exceeds limit_, so the subtraction cannot wrap, while used_ + bytes could.
        // With a limit of 100 and 70 used, 40 is more than the 30 left: the call returns false and
        // used_ stays 70.
        if (bytes > limit_ - used_) return false;
        used_ += bytes;
        return true;
    }
    std::uint64_t limit() const { return limit_; }
    std::uint64_t used() const { return used_; }
    // Call this after a file has been written: removeWritten deletes exactly the files noted here,
    // so one that was there before must not be passed in.
    void wrote(const FilePro& file) { written_.push_back(file); }
    void removeWritten() {
        for (const FilePro& f : written_) {
            // Each file has its own try, so one that cannot be removed is logged and the others
            // still go.
            try {
                f.deleteFile();
            } catch (const std::exception& e) {
                SupportLog::report(source(), "removing " + f.filename() + ": " + e.what(), 4);
            }
        }
        written_.clear();
    }

private:
    std::uint64_t limit_, used_ = 0;
    std::vector<FilePro> written_;
};

void reportOverBudget(const char* where, std::uint64_t bytes, std::uint64_t limit) {
    SupportLog::report(source(),
                       std::string(where) + ": the archive writes " + std::to_string(bytes) +
                           " bytes, more than the " + std::to_string(limit) +
                           " allowed (setting maxArchiveWriteBytes, free space); nothing installed",
                       4);
}

bool endsWithNoCase(const std::string& s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    // tolower needs a value that fits an unsigned char, hence the casts for bytes above 127. For
    // "A.MP3" and ".mp3" the comparison starts at index 5 - 4 = 1 and succeeds.
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower((unsigned char)s[s.size() - tail.size() + i]) != std::tolower((unsigned char)tail[i])) return false;
    return true;
}

// The music file an exchange archive may carry: a plain name in the
// documents folder that is none of the store's own kinds of file.
bool isMusicName(const std::string& part) {
    return !part.empty() && DrawingData::safeDocumentName(part) == part && !DrawingData::isReservedName(part) &&
           endsWithNoCase(part, ".mp3");
}

// Where imported music goes: its own name when that is free (or already
// holds these very bytes), else a fresh name, so that no project, hand,
// font, setting or other file is ever replaced.
std::string musicTarget(const std::string& part, const Bytes& bytes) {
    // Either choice ends in four characters of ".mp3" in some letter case, which the cut into stem
    // and ext below relies on.
    std::string name = isMusicName(part) ? part : "music.mp3";
    auto holdsOther = [&](const std::string& n) {
        FilePro f = DrawGlobals::docsPath(n);
        if (!f.exists()) return false;
        // Differing sizes settle the question without reading the stored file. A file that cannot
        // be read counts as holding something else, so it is not taken over.
        if (f.size() != bytes.size()) return true;
        auto stored = f.readFile();
        return !stored || *stored != bytes;
    };
    std::string stem = name.substr(0, name.size() - 4), ext = name.substr(name.size() - 4);
    // If "song.mp3" holds other bytes, "song-1.mp3" is tried, then "song-2.mp3", until a name is
    // free or already holds these bytes. Importing the same music again therefore adds no further
    // copy.
    for (int n = 1; holdsOther(name); ++n) name = stem + "-" + std::to_string(n) + ext;
    return name;
}

std::shared_ptr<pugi::xml_document> parseDocument(const Bytes& bytes, const char* where) {
    // The document is shared because callers hand it on after this returns. A parse failure is
    // logged under the caller's name and gives nullptr, which exportPlotlet turns into an
    // exception.
    auto doc = std::make_shared<pugi::xml_document>();
    auto result = pv::Xml::parse(*doc, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!result.ok) {
        SupportLog::report(source(), std::string(where) + ": " + result.message, 4);
        return nullptr;
    }
    return doc;
}

// Replaces the value of an escaped declaration `attr=&quot;...&quot;`;
// returns the position just behind it, or npos when there is none.
std::size_t setEscapedValue(std::string& text, const std::string& attr, const std::string& value) {
    const std::string quote = "&quot;";
    std::string key = attr + "=" + quote;
    std::size_t at = 0;
    // The name must stand alone ("xmlns=" is not the tail of "xmlns:xlink=").
    while ((at = text.find(key, at)) != std::string::npos) {
        if (at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\n' || text[at - 1] == '\r') break;
        at += key.size();
    }
    if (at == std::string::npos) return std::string::npos;
    std::size_t start = at + key.size();
    std::size_t end = text.find(quote, start);
    if (end == std::string::npos) return std::string::npos;
    // Setting xmlns to "bc" in " xmlns=&quot;a&quot;" finds the name at 1 and the value at 13. The
    // value's one character is replaced, and the result is 13 + 2 + 6 = 21, just behind the
    // closing quote. Both npos returns above leave the text unchanged.
    text.replace(start, end - start, value);
    return start + value.size() + quote.size();
}

std::string unescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // One pass, going on behind each replaced entity, so a result is not decoded again:
    // "&amp;quot;" becomes "&quot;" and not a quote mark. An ampersand that starts none of the
    // five entities is copied as it is.
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '&') {
            static const std::pair<const char*, char> table[] = {
                {"&quot;", '"'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}, {"&amp;", '&'}};
            bool done = false;
            for (auto& [entity, c] : table) {
                std::size_t n = std::char_traits<char>::length(entity);
                if (s.compare(i, n, entity) == 0) {
                    out.push_back(c);
                    i += n;
                    done = true;
                    break;
                }
            }
            if (done) continue;
        }
        out.push_back(s[i++]);
    }
    return out;
}
} // namespace

PlotletFileManager::PlotletFileManager() = default;

PlotletFileManager::~PlotletFileManager() {
    // The callbacks capture this, so they are disconnected before the members they use are
    // destroyed.
    connectorListeners_.clear();
    deletions_.clear();
}

// ---- export

Bytes PlotletFileManager::exportPlotlet(uint32_t id) {
    // The project document is required, and its absence or damage throws. Fonts, hands and music
    // are extras: a failure there is logged and the archive is made without them. The document's
    // bytes go in as stored, not written anew from the parsed tree.
    std::string base = std::to_string(id);
    FilePro projectFile = DrawGlobals::docsPath(base + ".drawing");
    auto stored = projectFile.readFile();
    if (!stored) throw std::runtime_error("exportPlotlet: no project file " + base + ".drawing");
    pv::ZipReader project(*stored);
    project.setEntryLimit(kEntryLimit);
    std::optional<Bytes> docBytes = project.ok() ? project.readFirst() : std::nullopt;
    if (!docBytes) throw std::runtime_error("exportPlotlet: unreadable project file " + base + ".drawing");
    auto doc = parseDocument(*docBytes, "exportPlotlet");
    if (!doc) throw std::runtime_error("exportPlotlet: the project document does not parse");
    pugi::xml_node root = doc->document_element();

    pv::ZipWriter zip;
    std::set<std::string> names;
    auto add = [&](const std::string& name, pv::ByteView data) {
        // The first entry under a name wins and later ones are dropped, so the archive holds no
        // name twice. The project document goes in first and cannot be displaced.
        if (!names.insert(name).second) return;
        zip.add(name, data);
    };
    add(PROJECT_ENTRY, *docBytes);

    try {
        for (pugi::xml_node child : root.children()) {
            // Only text elements name a font to pack. System fonts are left out, and so are fonts
            // that getFontByName does not find.
            if (std::string(child.attribute("elementType").as_string()) != "text") continue;
            auto font = PNFont::getFontByName(child.attribute("fontName").as_string());
            if (!font || font->system) continue;
            std::string name = std::to_string(font->uniqueCode) + ".pnfont";
            // Several text elements may share a font. add would drop the repeat anyway; checking
            // here saves serialising the font again.
            if (names.count(name)) continue;
            add(name, font->getAsFZipBytes());
        }
    } catch (const std::exception& e) {
        // The try surrounds the whole loop, so the first font that throws also ends the search for
        // further ones. Those already added stay in the archive.
        SupportLog::report(source(), std::string("exportPlotlet saving fonts: ") + e.what(), 4);
    }

    try {
        std::vector<std::string> wanted;
        if (auto a = root.attribute("defaultHandMD5")) wanted.push_back(a.as_string());
        for (pugi::xml_node child : root.children())
            if (auto a = child.attribute("customHandMD5")) wanted.push_back(a.as_string());
        // This lands in the catch just below: without appData the hands are logged as left out and
        // the export goes on.
        if (!wanted.empty() && !DrawGlobals::appData) throw std::runtime_error("no content holder for the hands");
        for (const auto& md5 : wanted) {
            auto hand = DrawGlobals::appData->getHandFromMD5(md5);
            if (!hand || hand->builtInHand()) continue;
            std::string name = hand->getMD5() + ".hand";
            if (names.count(name)) continue;
            add(name, hand->getAsXMLString(true));
        }
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("exportPlotlet saving hands: ") + e.what(), 4);
    }

    try {
        std::string track = root.attribute("backingTrack").as_string();
        if (!track.empty() && track.find("http://") == std::string::npos) {
            std::string part = filePart(track);
            FilePro music = DrawGlobals::docsPath(part);
            if (!part.empty() && music.exists() && !isMusicName(part)) {
                SupportLog::report(source(), "exportPlotlet: the backing track \"" + part + "\" is not a music file; left out", 3);
            } else if (!part.empty() && music.exists()) {
                auto bytes = music.readFile();
                if (!bytes) throw std::runtime_error("cannot read " + part);
                // The entry is named by the encoded file part. installEntries encodes the file
                // part of backingTrack in the same way to find it, so both places must change
                // together.
                add(SecureString::encode(part), *bytes);
            }
        }
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("exportPlotlet saving backing track: ") + e.what(), 4);
    }

    // One voice-over form at most is packed. The samples are preferred, and the MP3 file is used
    // when there are none or they are empty.
    if (auto samples = DrawingData::loadVoiceover(id); samples && !samples->empty()) {
        add(VOICEOVER_DAT, *samples);
    } else if (FilePro mp3 = DrawGlobals::docsPath(base + ".drawing.voiceover.mp3"); mp3.exists()) {
        if (auto bytes = mp3.readFile()) add(VOICEOVER_MP3, *bytes);
    }

    auto out = zip.finish();
    if (!out) throw std::runtime_error("exportPlotlet: " + zip.error());
    return *out;
}

// ---- online save and delete

void PlotletFileManager::saveOnlinePlotlet(const Bytes& archive, const std::string& title, uint32_t id, int shareKind,
                                           const std::optional<Bytes>& thumbnail) {
    // A save still running is cancelled first, since there is one connector and one set of
    // listeners. The listeners are attached before upload starts, so an early failure is heard
    // too.
    cancelOnlineSave();
    connector_ = std::make_unique<UploadVantrel>();
    connectorListeners_ += connector_->addEventListener(PlotletManagerEvent::PLOTLET_ERROR_SAVE,
                                                        [this](pv::Event&) { endUpload(false); });
    connectorListeners_ += connector_->addEventListener(UploadBase::UPLOAD_FAIL, [this](pv::Event&) { endUpload(false); });
    connectorListeners_ += connector_->addEventListener(UploadVantrel::SHARE_CREATED, [this](pv::Event&) { endUpload(true); });
    connectorListeners_ += connector_->on<pv::ProgressEvent>(pv::ProgressEvent::PROGRESS, [this](pv::ProgressEvent& e) {
        // The total may be 0 while the size is unknown, and dividing by it would give no usable
        // percentage. The fraction is cut off: 2 of 3 bytes give 66.
        if (e.bytesTotal > 0) progressValue = int(double(e.bytesLoaded) / double(e.bytesTotal) * 100.0);
    });
    connector_->upload(archive, title, id, shareKind, thumbnail);
}

void PlotletFileManager::endUpload(bool saved) {
    // Clearing the listeners first means that a second result from the same connector is not
    // reported again.
    connectorListeners_.clear();
    if (!connector_) return;
    // The connector is the one telling us; let it finish its turn.
    pv::EventLoop::releaseLater(std::move(connector_));
    // This comes last, when connector_ is already empty, so a listener may start the next save
    // from inside the event.
    dispatchEvent(PlotletManagerEvent(saved ? PlotletManagerEvent::PLOTLET_SAVED : PlotletManagerEvent::PLOTLET_ERROR_SAVE));
}

void PlotletFileManager::cancelOnlineSave() {
    // The listeners go before cancelUpload, so whatever the connector sends while stopping does
    // not reach endUpload, and a cancelled save reports neither success nor failure.
    connectorListeners_.clear();
    if (!connector_) return;
    connector_->cancelUpload();
    pv::EventLoop::releaseLater(std::move(connector_));
}

void PlotletFileManager::deletePlotletOnline(uint32_t /*id*/, const std::string& title, const std::string& sharePath) {
    std::string share = sharePath;
    // The first ".zip" is cut out wherever it stands: "a/b.zip" becomes "a/b".
    if (auto at = share.find(".zip"); at != std::string::npos) share.erase(at, 4);
    auto deletion = std::make_unique<Deletion>();
    deletion->data = std::make_unique<ServerData>();
    ServerData* raw = deletion->data.get();
    // The caller is the one telling us: it stops being heard and goes on a
    // later turn (nothing posted refers back to this manager).
    auto drop = [this, raw](pv::Event&) {
        auto* loop = pv::EventLoop::currentOrNull();
        if (!loop) return;
        // Several deletions may be under way, so the finished one is found by its ServerData
        // pointer.
        for (auto it = deletions_.begin(); it != deletions_.end(); ++it)
            if ((*it)->data.get() == raw) {
                (*it)->listeners.clear();
                // The object is still dispatching the event, so the loop takes it over before its
                // record is erased; erasing first would destroy it in mid-call. The erase makes
                // the iterator invalid, hence the break.
                loop->postRelease(std::move((*it)->data));
                deletions_.erase(it);
                break;
            }
    };
    deletion->listeners += raw->addEventListener(ServerDataEvent::EVENT_GOT_DATA, drop);
    deletion->listeners += raw->addEventListener(ServerDataEvent::EVENT_CALL_FAILED, drop);
    // The record must be in the list before the call starts, so that drop can find it however soon
    // an answer comes. raw stays valid because the list owns the object.
    deletions_.push_back(std::move(deletion));
    raw->deleteShare(LoginManager::UID, title, share);
}

// ---- reading

bool PlotletFileManager::voiceoverDatIsNewerForm(const std::string& ver) {
    // installEntries picks the voice-over's file ending by this answer: ".drawing.voiceoverx" when
    // true, ".drawing.voiceover" when false. The second test also accepts the program's own
    // DRAWING_VERSION_INFO should its number be below 223.
    uint32_t digits = DrawGlobals::getJustNumbers(ver);
    return digits >= 223 || digits == DrawGlobals::getJustNumbers(DrawGlobals::DRAWING_VERSION_INFO);
}

std::string PlotletFileManager::repairEscapedDrawing(const std::string& drawingXML) {
    // Only a drawing whose default namespace is still written with escaped quotes is repaired.
    // Anything else, and text that mentions "inkscape:", comes back unchanged.
    if (drawingXML.find("xmlns=&quot;") == std::string::npos) return drawingXML;
    if (drawingXML.find("inkscape:") != std::string::npos) return drawingXML;
    std::string text = drawingXML;
    std::size_t behindDefault = setEscapedValue(text, "xmlns", kSvgNs);
    std::size_t behindXlink = setEscapedValue(text, "xmlns:xlink", kXlinkNs);
    // A missing xlink declaration is inserted right behind the default one. behindDefault still
    // fits, because a setEscapedValue call that returns npos has not changed the text. behindXlink
    // is then moved past the insertion, so the next declaration follows it.
    if (behindXlink == std::string::npos && behindDefault != std::string::npos) {
        std::string decl = std::string(" xmlns:xlink=&quot;") + kXlinkNs + "&quot;";
        text.insert(behindDefault, decl);
        behindXlink = behindDefault + decl.size();
    }
    // The check avoids declaring the prefix twice, as a repeated attribute would make the XML
    // ill-formed.
    if (text.find("xmlns:aaa=") == std::string::npos && behindXlink != std::string::npos)
        text.insert(behindXlink, std::string(" xmlns:aaa=&quot;") + kXmlNs + "&quot;");
    return unescape(text);
}

std::uint64_t PlotletFileManager::archiveWriteAllowance() {
    // The smaller of the setting and the free space less a margin. Free space at or below the
    // margin gives 0, where a plain unsigned subtraction would wrap to a huge allowance. If the
    // free space is unknown, the setting alone decides.
    std::uint64_t limit = DrawGlobals::maxArchiveWriteBytes;
    if (auto free = pv::StorageFolder::freeSpace())
        limit = std::min(limit, *free > kFreeSpaceMargin ? *free - kFreeSpaceMargin : 0);
    return limit;
}

bool PlotletFileManager::installEntries(pv::ZipReader& zip, const pugi::xml_node& root, uint32_t id,
                                        bool keepExistingVoiceover, bool takeOldVoiceover) {
    // Works in three stages: plan the entries, hold their stated sizes against the allowance, then
    // read, check and write them one by one. The result is false only when the allowance is
    // exceeded. An entry that fails for another reason is logged and passed over.
    std::string base = std::to_string(id);
    // Fonts are checked, and logged, where they are installed; a hand goes
    // into the hand store whatever its entry is called.
    for (const auto& name : zip.names())
        if (!isFontEntry(name) && !isHandEntry(name) &&
            (!pv::ZipReader::isSafeEntryName(name) || DrawingData::isStoreFile(filePart(name))))
            SupportLog::report(source(), "refused the entry name \"" + name + "\"", 3);

    // Everything to install, planned before anything is written so that
    // the entries' stated sizes can be held against the allowance.
    enum class Kind { Voiceover, VoiceoverMp3, Music, Font, Hand };
    struct Install {
        Kind kind;
        std::size_t entry;
        std::string target; // in the documents folder; "" for a hand
    };
    std::vector<Install> plan;
    const std::vector<std::string> names = zip.names();
    // Of several entries with the same name the first is taken.
    auto indexOf = [&](const std::string& entry) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == entry) return i;
        return std::nullopt;
    };
    auto planFile = [&](Kind kind, const std::string& entry, const std::string& target) {
        auto index = indexOf(entry);
        if (!index) return;
        // With keepExistingVoiceover a voice-over already in the documents folder wins over the
        // archive's, so opening a project does not replace it. The test runs while planning,
        // before this call has written anything.
        if (keepExistingVoiceover && DrawGlobals::docsPath(target).exists()) return;
        plan.push_back({kind, *index, target});
    };
    std::string ver = root.attribute("ver").as_string();
    planFile(Kind::VoiceoverMp3, VOICEOVER_MP3, base + ".drawing.voiceover.mp3");
    planFile(Kind::Voiceover, VOICEOVER_DAT,
             base + (voiceoverDatIsNewerForm(ver) ? ".drawing.voiceoverx" : ".drawing.voiceover"));
    if (takeOldVoiceover) planFile(Kind::Voiceover, VOICEOVER_OLD, base + ".drawing.voiceover");

    // The music's target is chosen once its bytes are known (musicTarget).
    std::string track = root.attribute("backingTrack").as_string();
    std::string musicPart = filePart(track);
    // An empty track name is skipped. Otherwise the entry is sought under the encoded name that
    // exportPlotlet gives it.
    if (!musicPart.empty())
        if (auto index = indexOf(SecureString::encode(musicPart))) plan.push_back({Kind::Music, *index, ""});
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        if (isFontEntry(name)) {
            std::string safe = acceptedName(name, "font");
            // A font file already in the folder under this name is kept, and the archive's is not
            // planned.
            if (safe.empty() || DrawGlobals::docsPath(safe).exists()) continue;
            plan.push_back({Kind::Font, i, safe});
        } else if (isHandEntry(name) && DrawGlobals::appData) {
            // Without appData there is no hand store to receive a hand, so such entries are not
            // planned.
            plan.push_back({Kind::Hand, i, ""});
        }
    }

    WriteBudget budget(archiveWriteAllowance());
    std::uint64_t stated = 0;
    for (const Install& item : plan) {
        // Saturating: stated sizes may be anything up to 2^64.
        const std::uint64_t size = zip.entrySize(item.entry).value_or(0);
        stated = size > UINT64_MAX - stated ? UINT64_MAX : stated + size;
    }
    // With a limit of 100, stated sizes of 60, 30 and 20 add up to 110, and the archive is refused
    // before anything is written.
    if (stated > budget.limit()) {
        reportOverBudget("installEntries", stated, budget.limit());
        return false;
    }

    for (const Install& item : plan) {
        const std::string& name = names[item.entry];
        try {
            // Read by index and not by name: among entries of the same name, this is the one whose
            // size was counted above.
            auto bytes = zip.readAt(item.entry);
            if (!bytes) {
                SupportLog::report(source(), "entry " + name + " not installed: " + zip.error(), 3);
                continue;
            }
            // The stated sizes may lie, and the free space shrink meanwhile.
            if (!budget.take(bytes->size())) {
                reportOverBudget("installEntries", budget.used() + bytes->size(), budget.limit());
                budget.removeWritten();
                return false;
            }
            if ((item.kind == Kind::VoiceoverMp3 || item.kind == Kind::Music) && !readsAsMp3(*bytes)) {
                SupportLog::report(source(), "sound entry " + name + " does not decode; not installed", 3);
                continue;
            }
            switch (item.kind) {
            // Already checked as MP3 above; the shared write below the switch stores it.
            case Kind::VoiceoverMp3:
                break;
            case Kind::Music: {
                // Bytes that are not UTF-8 in the document's name are replaced.
                const std::string part = pv::validUtf8(musicPart);
                std::string target = musicTarget(part, *bytes);
                if (target != musicPart) {
                    SupportLog::report(source(), "the music \"" + musicPart + "\" is stored as \"" + target + "\"", 1);
                    // root is a handle into the caller's document, so this changes the document
                    // that importPlotlet or readForEditor returns. Without it the drawing would
                    // still name a file other than the one stored.
                    root.attribute("backingTrack").set_value(target.c_str());
                }
                FilePro file = DrawGlobals::docsPath(target);
                if (file.exists()) continue; // the same bytes, stored before
                file.writeFile(*bytes);
                budget.wrote(file);
                continue;
            }
            case Kind::Font: {
                // The font is read before anything is written, so bytes that make no font do not
                // reach the folder. Once written, it also joins PNFont::fonts, the list of this
                // run.
                auto loaded = PNFont::createFromBytes(*bytes, "", true);
                if (!loaded) {
                    SupportLog::report(source(), "font entry " + name + " cannot be read; not installed", 3);
                    continue;
                }
                FilePro file = DrawGlobals::docsPath(item.target);
                if (file.exists()) continue; // an entry of the same name came first
                file.writeFile(*bytes);
                budget.wrote(file);
                PNFont::fonts.push_back(loaded);
                continue;
            }
            case Kind::Hand: {
                pugi::xml_document doc;
                if (!pv::Xml::parse(doc, pv::ByteView(*bytes).text()).ok) {
                    SupportLog::report(source(), "hand entry " + name + " does not parse", 3);
                    continue;
                }
                auto h = std::make_shared<CustomHand>();
                // An archive's hand carries its pictures; the first must show.
                if (!h->setFromXML(doc.document_element()) || !h->handImage1 || !pv::ImageDecoder::decode(*h->handImage1)) {
                    SupportLog::report(source(), "hand entry " + name + " holds no hand picture that reads; not installed", 3);
                    continue;
                }
                DrawGlobals::appData->addUpdateHand(h, true, true);
                continue;
            }
            case Kind::Voiceover:
                break;
            }
            FilePro file = DrawGlobals::docsPath(item.target);
            file.writeFile(*bytes);
            budget.wrote(file);
        } catch (const std::exception& e) {
            // The try covers a single entry, so an exception costs only that entry and the loop
            // goes on.
            SupportLog::report(source(), "installing " + name + ": " + e.what(), 4);
        }
    }
    return true;
}

std::shared_ptr<pugi::xml_document> PlotletFileManager::importPlotlet(const Bytes& bytes) {
    // Brings an archive in as a new drawing with an id of its own. Unlike readForEditor it accepts
    // nothing but an archive. It gives nullptr when the archive or document cannot be read, the
    // element count is refused or the allowance is exceeded.
    pv::ZipReader zip(bytes);
    zip.setEntryLimit(kEntryLimit);
    if (!zip.ok()) {
        SupportLog::report(source(), "importPlotlet: not an archive: " + zip.error(), 4);
        return nullptr;
    }
    std::shared_ptr<pugi::xml_document> doc;
    // An archive without entries is accepted as an empty drawing.
    if (zip.count() == 0) {
        doc = std::make_shared<pugi::xml_document>();
        doc->append_child("drawing");
    } else {
        std::optional<Bytes> docBytes;
        // The project entry is preferred, then the entry name of a stored drawing, and last
        // whatever entry comes first.
        if (zip.contains(PROJECT_ENTRY))
            docBytes = zip.read(PROJECT_ENTRY);
        else if (zip.contains(DrawingData::DRAWING_ENTRY))
            docBytes = zip.read(DrawingData::DRAWING_ENTRY);
        else
            docBytes = zip.readFirst();
        if (!docBytes) {
            SupportLog::report(source(), "importPlotlet: " + zip.error(), 4);
            return nullptr;
        }
        // The count is checked on the raw text, so a refused document is turned away before a tree
        // is built for it.
        if (!PlotletFileStructure::elementCountAllowed(pv::ByteView(*docBytes).text(), "importPlotlet")) return nullptr;
        doc = parseDocument(*docBytes, "importPlotlet");
        if (!doc) return nullptr;
    }
    pugi::xml_node root = doc->document_element();
    for (pugi::xml_node child : root.children()) {
        pugi::xml_attribute a = child.attribute("drawingXML");
        if (!a) continue;
        std::string repaired = repairEscapedDrawing(a.as_string());
        // The attribute is written back only if the repair changed it.
        if (repaired != a.as_string()) a.set_value(repaired.c_str());
    }
    // The new id comes from the clock and replaces the one in the document. It has to be set
    // before installEntries, which names the voice-over files by it, so that they belong to the
    // imported drawing and not to the one it was exported from.
    uint32_t id = DrawGlobals::getTimeUint();
    if (pugi::xml_attribute a = root.attribute("uniqueID"))
        a.set_value(std::to_string(id).c_str());
    else
        root.append_attribute("uniqueID").set_value(std::to_string(id).c_str());
    if (!installEntries(zip, root, id, false, false)) return nullptr;
    return doc;
}

std::shared_ptr<pugi::xml_document> PlotletFileManager::readForEditor(const Bytes& bytes) {
    pv::ZipReader zip(bytes);
    zip.setEntryLimit(kEntryLimit);
    // Bytes that are not an archive are tried as a plain XML document. There are no entries to
    // install then.
    if (!zip.ok()) {
        if (!PlotletFileStructure::elementCountAllowed(pv::ByteView(bytes).text(), "readForEditor")) return nullptr;
        return parseDocument(bytes, "readForEditor");
    }
    // The document is taken from the first entry whatever its name, as exportPlotlet does with a
    // project file.
    auto docBytes = zip.readFirst();
    if (!docBytes) {
        SupportLog::report(source(), "readForEditor: " + zip.error(), 4);
        return nullptr;
    }
    if (!PlotletFileStructure::elementCountAllowed(pv::ByteView(*docBytes).text(), "readForEditor")) return nullptr;
    auto doc = parseDocument(*docBytes, "readForEditor");
    if (!doc) return nullptr;
    pugi::xml_node root = doc->document_element();
    // The drawing keeps its own id here, since it is opened and not copied, and its voice-over
    // files are looked up under that id.
    uint32_t id = uint32_t(root.attribute("uniqueID").as_ullong());
    // The first flag keeps voice-over files that are already in the folder, the second also
    // accepts the VOICEOVER_OLD entry. The document is returned only after this, because the call
    // may rename its backing track.
    if (!installEntries(zip, root, id, true, true)) return nullptr;
    return doc;
}
