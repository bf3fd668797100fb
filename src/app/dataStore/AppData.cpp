/*
 * Holds the content manifest and what is read with it: hints, fonts, image libraries and the list
 * of hands. The built-in hands sit at the front of that list and the stored ones follow, an order
 * that resetting relies on. Construction fills the hands before any manifest is read; openData
 * then loads the cached manifest and rebuilds the stored hands, while initHints and getFonts read
 * from the manifest in memory. Changes to hands go through addUpdateHand, which can write the
 * picture files and the hands file.
 */
#include "app/dataStore/AppData.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/DrawingData.h"
#include "app/drawing/CustomHand.h"
#include "app/fontTools/PNFont.h"
#include "app/images/ImageLibrary.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Xml.h"
#include "platform/io/Files.h"

#include <stdexcept>

std::string AppData::HANDDRAWN_ONLINE = "https://content.penvella.example/library/penvella20.xml";

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("dataStore::AppData");
    return s;
}

struct BuiltIn {
    const char* id;
    const char* name;
};
// The order here becomes the order in the hands list, and the first entry is what getHandFromMD5
// falls back to. The array length is fixed by NO_OF_FIXED_HANDS, so a missing row would leave null
// pointers.
constexpr BuiltIn kBuiltIns[CustomHand::NO_OF_FIXED_HANDS] = {
    {CustomHand::DEFAULT_RIGHT, "Default"},          {CustomHand::DEFAULT_LEFT, "Default (Left)"},
    {CustomHand::DEFAULT_NOHAND, "No Hand"},         {CustomHand::DEFAULT_SLICER, "default_slicer"},
    {CustomHand::DEFAULT_STITCH, "default_stitch"}, {CustomHand::DEFAULT_ZIP, "default_zip"},
};
} // namespace

AppData::AppData() {
    resetHands();
    // The stored hands join the list at once, so that a run whose manifest
    // cannot be read never saves the hands file without them.
    readStoredHands();
}

AppData::~AppData() = default;

void AppData::readStoredHands() {
    // Set before reading because setupHands may call saveHands, which would otherwise start this
    // read again.
    storedHandsRead_ = true;
    try {
        setupHands(getHandsXMLAsBA(), true);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("setupHands: ") + e.what(), 4);
    }
}

bool AppData::existsLocally() const { return DrawGlobals::cachePath(HANDDRAWNDB).exists(); }

bool AppData::openData() {
    try {
        auto bytes = DrawGlobals::cachePath(HANDDRAWNDB).readFile();
        if (!bytes) throw std::runtime_error("no cached manifest");
        // Parsing goes into a new document, so a missing or broken file leaves the current
        // manifest in place.
        auto doc = std::make_shared<pugi::xml_document>();
        auto r = pv::Xml::parse(*doc, pv::ByteView(*bytes).text());
        if (!r) throw std::runtime_error(r.message);
        data = doc;
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("openData: ") + e.what(), 4);
        return false;
    }
    try {
        // Without append the list is first cut back to the built-ins, so hands already read by the
        // constructor do not appear twice. A failure here is only logged: the manifest is loaded
        // and the result stays true.
        if (auto hb = getHandsXMLAsBA()) setupHands(hb);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("setupHands: ") + e.what(), 4);
    }
    return true;
}

void AppData::createLocalVersion(const Bytes& bytes, const std::string& fileName, bool inDocuments) {
    // Names come from the manifest: one component, never one of the store's own files.
    std::string part = pv::Files::safeName(fileName, "");
    // The manifest is the one store file this method may write, and only in the cache folder; the
    // same name aimed at the documents folder goes through the isStoreFile check.
    bool manifest = !inDocuments && part == HANDDRAWNDB;
    if (part.empty() || (!manifest && DrawingData::isStoreFile(part))) {
        SupportLog::report(source(), "createLocalVersion: refused the name " + fileName, 3);
        throw std::runtime_error("createLocalVersion: refused the name " + fileName);
    }
    FilePro f = inDocuments ? DrawGlobals::docsPath(part) : DrawGlobals::cachePath(part);
    f.writeFile(bytes);
    if (manifest) {
        auto doc = std::make_shared<pugi::xml_document>();
        auto r = pv::Xml::parse(*doc, pv::ByteView(bytes).text());
        // The manifest in memory is swapped only after a clean parse; otherwise the previous one
        // stays in use.
        if (r)
            data = doc;
        else
            SupportLog::report(source(), "createLocalVersion: " + r.message, 4);
    }
}

void AppData::initHints() {
    // Cleared first, so calling again does not double the hints and having no manifest gives an
    // empty list.
    hints.clear();
    if (!data) return;
    auto root = data->document_element();
    for (auto dyk : root.children("didyouknow"))
        for (auto mobile : dyk.children("mobile"))
            for (auto hint : mobile.children("hint")) hints.push_back(hint.text().get());
}

// Rebuilds the font list, manifest fonts first and then the .pnfont files in the documents folder.
// False means there is no manifest or a damaged font was found; a font file that is merely absent
// is skipped and does not change the result.
bool AppData::getFonts() {
    PNFont::fonts.clear();
    if (!data) return false;
    auto fonts = data->document_element().child("fonts");
    std::string ver = fonts.attribute("ver").value();
    bool allRead = true;
    for (auto f : fonts.children("font")) {
        // The version is part of the file name: ver "3" with fontxml "a.xml" looks for "3a.xml",
        // so a new version no longer matches the old files.
        FilePro file = DrawGlobals::cachePath(ver + f.attribute("fontxml").value());
        if (!file.exists()) continue;
        auto font = PNFont::createFromFile(file, f.attribute("title").value(), false);
        if (!font) {
            // A damaged download must not stop the other fonts, nor stay to
            // fail every later start: it is fetched again next time.
            SupportLog::report(source(), "getFonts: damaged font file removed: " + file.filename(), 4);
            try {
                file.deleteFile();
            } catch (const std::exception& e) {
                SupportLog::report(source(), std::string("getFonts: ") + e.what(), 4);
            }
            allRead = false;
            continue;
        }
        font->system = true;
        PNFont::fonts.push_back(font);
    }
    for (auto& file : DrawGlobals::docsPath("").listDirectory()) {
        if (file.extension() != "pnfont" || file.isDirectory()) continue;
        if (auto font = PNFont::createFromFile(file, "", true)) PNFont::fonts.push_back(font);
    }
    return allRead;
}

void AppData::addImageLibraryLocally(const std::string& title, const std::string& listFile) {
    auto lib = std::make_shared<ImageLibrary>(title, DrawGlobals::iPadPathCache, listFile, "", true);
    imageLibraries.push_back(lib);
    lib->loadLocal();
}

void AppData::addImageLibraryOnline(const std::string& title, const std::string& listFile) {
    auto lib = std::make_shared<ImageLibrary>(title, DrawGlobals::URL_ONLINE_IMAGES, listFile, "", false);
    imageLibraries.push_back(lib);
    lib->loadLocal();
}

void AppData::addLibOnly(const std::string& title, const std::string& listFile, const std::string&,
                         const std::function<void()>& done) {
    addImageLibraryOnline(title, listFile);
    // The callback runs before this method returns, so the caller must have its state ready
    // beforehand.
    if (done) done();
}

void AppData::resetHands() {
    if (hands.size() >= size_t(CustomHand::NO_OF_FIXED_HANDS)) {
        // Relies on the built-ins being at the front: with six of them and three stored hands,
        // nine entries shrink to the first six. The built-in objects are kept, not rebuilt.
        hands.resize(CustomHand::NO_OF_FIXED_HANDS);
        return;
    }
    hands.clear();
    for (const auto& b : kBuiltIns) {
        auto h = std::make_shared<CustomHand>();
        h->setMD5(b.id);
        h->handName = b.name;
        h->buildHand();
        hands.push_back(h);
    }
}

// Reads stored hands into the list, after the built-ins or, with append, after whatever is there.
// Absent bytes change nothing, not even the existing list.
void AppData::setupHands(const std::optional<Bytes>& bytes, bool append) {
    if (!bytes) return;
    storedHandsRead_ = true;
    if (!append) resetHands();
    pugi::xml_document doc;
    auto r = pv::Xml::parse(doc, pv::ByteView(*bytes).text());
    if (!r) {
        SupportLog::report(source(), "setupHands: " + r.message, 4);
        return;
    }
    bool rewrite = false;
    try {
        for (auto n : doc.document_element().children("customHand")) {
            auto h = std::make_shared<CustomHand>();
            // A true result asks for the hand's files to be written and, once after the loop, for
            // the hands file to be saved again.
            if (h->setFromXML(n)) {
                h->saveFiles();
                rewrite = true;
            }
            hands.push_back(h);
        }
    } catch (const std::exception& e) {
        // Hands read before the failing one stay in the list.
        SupportLog::report(source(), std::string("setupHands: ") + e.what(), 4);
    }
    if (rewrite) saveHands();
}

void AppData::saveHands() {
    if (!storedHandsRead_) readStoredHands();
    pugi::xml_document doc;
    auto root = doc.append_child("hands");
    for (auto& h : hands)
        if (h && !h->builtInHand()) h->getAsXML(root, false);
    std::string text = pv::Xml::toString(doc, pv::Xml::Format{false, true});
    DrawGlobals::docsPath(HANDHANDSDB).writeTextFile(text);
}

// Adds a hand or puts it in the place of an equal one, and returns the hand that is now in the
// list. With keepExisting an equal hand wins: it is returned and nothing is changed or saved.
std::shared_ptr<CustomHand> AppData::addUpdateHand(std::shared_ptr<CustomHand> hand, bool save, bool keepExisting) {
    if (!hand) return nullptr;
    int equal = -1;
    for (size_t i = 0; i < hands.size(); ++i)
        if (hands[i] && hands[i]->alreadyExist(*hand)) equal = int(i);
    if (keepExisting && equal >= 0) return hands[size_t(equal)];
    std::shared_ptr<CustomHand> replaced = equal >= 0 ? hands[size_t(equal)] : nullptr;
    if (save && !hand->builtInHand()) {
        // The id names the picture files: an id from an archive or a document
        // may be another hand's, whose pictures must stay.
        auto taken = [&](uint32_t id) {
            for (auto& h : hands)
                if (h && h != hand && h != replaced && h->uniqueID == id) return true;
            // A replaced hand's files may be overwritten: if it has id 7 and the new hand also has
            // 7, the id stays. If another listed hand uses 7, or files for 7 exist that are not
            // the replaced hand's, a fresh id is drawn until one is free.
            bool ownFiles = replaced && replaced->uniqueID == id;
            return !ownFiles && (CustomHand::pictureFile(id, 1).exists() || CustomHand::pictureFile(id, 2).exists());
        };
        while (taken(hand->uniqueID)) hand->uniqueID = CustomHand::freshId();
    }
    if (equal < 0)
        hands.push_back(hand);
    else
        hands[size_t(equal)] = hand;
    if (save && !hand->builtInHand()) {
        hand->buildHand();
        hand->setMD5();
        hand->saveFiles();
        // Must follow the insertion above, since saveHands writes out the list.
        saveHands();
    }
    return hand;
}

std::shared_ptr<CustomHand> AppData::getHandFromMD5(const std::string& id) {
    for (auto& h : hands)
        if (h && h->getMD5() == id) return h;
    // An unknown id yields the first hand instead of null, so callers can't tell a match from the
    // fallback; null comes only from an empty list.
    return hands.empty() ? nullptr : hands.front();
}

std::optional<Bytes> AppData::getHandsXMLAsBA() {
    auto f = DrawGlobals::docsPath(HANDHANDSDB);
    if (!f.exists()) return std::nullopt;
    return f.readFile();
}
