/*
 * Keeps a list of favourite pictures, newest first, with the list in an XML file and the pictures
 * and thumbnails together in one folder. The constructor reads the list and trims it; adding a new
 * picture puts an entry at the front, trims the tail and saves. Code that alters the list after
 * reading sets changed_, without which saveFavourites() does nothing. Thumbnails are made by
 * loaders that finish later through the event loop, and loaders_ holds them until then.
 */
#include "app/images/ImageFavourites.h"

#include "app/DrawGlobals.h"
#include "app/drawing/TimeIdIssuer.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Digest.h"
#include "platform/core/EventLoop.h"
#include "platform/io/Files.h"

#include <pugixml.hpp>

#include <algorithm>
#include <functional>
#include <cctype>
#include <sstream>
#include <unordered_set>

namespace {

const LogSource& source() {
    static const LogSource s = LogSource::ofClass("images::ImageFavourites");
    return s;
}

// Ids of additions: two in one millisecond must not share a file name.
TimeIdIssuer& issuer() {
    static TimeIdIssuer i;
    return i;
}

// The order must match the array in field(), which pairs names and members by index; reading and
// saving both count to 10, so a new field needs a change in those loops too.
const char* const kFields[] = {"uniqueID", "md5",       "tags",       "description", "title",
                               "type",     "filename",  "thumbnail",  "nativePath",  "url"};

std::string* field(FavouriteEntry& e, int i) {
    std::string* all[] = {&e.uniqueID, &e.md5,   &e.tags,       &e.description, &e.title,
                          &e.type,     &e.filename, &e.thumbnail, &e.nativePath,  &e.url};
    return all[i];
}

std::string lower(std::string s) {
    // The cast matters: tolower() is undefined for negative values, which a plain char above 127
    // can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

ImageFavourites::ImageFavourites()
    : favouritesFolder(DrawGlobals::docsPath(FOLDER).path()), listFile_(DrawGlobals::docsPath(FAVOURITESDB)) {
    try {
        // A failure here is reported and the constructor goes on to read the list.
        if (!favouritesFolder.isDirectory()) favouritesFolder.createDirectory();
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("Cannot make the favourites folder: ") + e.what(), 4);
    }
    read();
    trim();
}

ImageFavourites::~ImageFavourites() { *alive_ = false; }

FilePro ImageFavourites::inFolder(const std::string& name) const {
    return FilePro((favouritesFolder.file() / pv::Files::safeName(name)).string());
}

// photo.v2.png gives photo.v2.thumb, and a name without a dot just gets the ending. Pictures that
// differ only in type would share a thumbnail name.
std::string ImageFavourites::thumbNameOf(const std::string& filename) {
    auto dot = filename.rfind('.');
    return (dot == std::string::npos ? filename : filename.substr(0, dot)) + ".thumb";
}

void ImageFavourites::read() {
    favourites.clear();
    if (!listFile_.exists()) {
        // Marks the empty list as changed, so the constructor's trim() writes a first file.
        changed_ = true;
        return;
    }
    const std::string text = listFile_.readTextFile();
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    pugi::xml_node root = doc.child("data");
    if (!r || !root) {
        // Keep what was there for the user to recover; the list starts again.
        const std::string why = r ? "no data element" : r.description();
        try {
            listFile_.copyTo(FilePro(listFile_.path() + DAMAGED_SUFFIX));
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("Cannot keep the damaged favourites list: ") + e.what(), 4);
        }
        SupportLog::report(source(),
                           "The favourites list is damaged (" + why + "); kept as " + FAVOURITESDB + DAMAGED_SUFFIX +
                               ", starting an empty list",
                           3);
        changed_ = true;
        return;
    }
    for (pugi::xml_node item : root.children("item")) {
        FavouriteEntry e;
        // A missing element reads as an empty string, so an incomplete item still becomes an
        // entry.
        for (int i = 0; i < 10; ++i) *field(e, i) = item.child(kFields[i]).text().as_string();
        // Names from the file never reach outside the folder.
        if (!e.filename.empty()) e.filename = pv::Files::safeName(e.filename);
        favourites.push_back(std::move(e));
    }
}

std::string ImageFavourites::listText() const {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("data");
    for (const auto& entry : favourites) {
        FavouriteEntry e = entry;
        pugi::xml_node item = root.append_child("item");
        for (int i = 0; i < 10; ++i) {
            pugi::xml_node child = item.append_child(kFields[i]);
            if (!field(e, i)->empty()) child.text().set(field(e, i)->c_str());
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

void ImageFavourites::saveFavourites() {
    if (!changed_) return;
    changed_ = false;
    const std::string text = listText();
    if (listFile_.exists() && listFile_.readTextFile() == text) return;
    listFile_.writeTextFile(text);
}

void ImageFavourites::deleteEntryFiles(const FavouriteEntry& e, const std::string& context) {
    if (e.filename.empty()) return;
    try {
        FilePro picture = inFolder(e.filename);
        if (picture.exists()) picture.deleteFile();
        // The thumbnail is found from the picture's name, not from the entry's thumbnail field.
        FilePro thumb = inFolder(thumbNameOf(pv::Files::safeName(e.filename)));
        // A small picture still being made would reappear after the deletion.
        std::erase_if(loaders_, [&](const Pending& p) {
            if (p.output != thumb.file()) return false;
            p.loader->kill();
            return true;
        });
        if (thumb.exists()) thumb.deleteFile();
    } catch (const std::exception& ex) {
        // Reported and not passed on, so that a caller going through many entries carries on with
        // the next.
        SupportLog::report(source(), context + ex.what(), 4);
    }
}

void ImageFavourites::trim() {
    if (favourites.size() > MAX_FAVOURITES) {
        std::unordered_set<std::string> kept;
        // Two entries can name the same picture; files that a kept entry still uses must outlast
        // the dropped one.
        for (std::size_t i = 0; i < MAX_FAVOURITES; ++i) kept.insert(pv::Files::safeName(favourites[i].filename));
        for (std::size_t i = MAX_FAVOURITES; i < favourites.size(); ++i) {
            const auto& e = favourites[i];
            if (e.filename.empty() || kept.count(pv::Files::safeName(e.filename))) continue;
            deleteEntryFiles(e, "Cannot delete a trimmed favourite: ");
        }
        favourites.resize(MAX_FAVOURITES);
        changed_ = true;
    }
    try {
        saveFavourites();
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("Cannot save favourites: ") + e.what(), 4);
    }
}

void ImageFavourites::startThumbnail(const Bytes& bytes, bool bitmap, const FilePro& output) {
    auto loader = std::make_shared<AnySnapshotLoader>(THUMB_SIDE, THUMB_SIDE, true);
    // The listener gets a bare pointer for comparing; a shared one stored inside the loader would
    // keep the loader alive for good.
    AnySnapshotLoader* raw = loader.get();
    // Expires when the store lets go of its flag, so a loader that finishes after the store is
    // gone returns before touching this.
    std::weak_ptr<bool> alive = alive_;
    auto done = [this, alive, raw](pv::Event&) {
        if (alive.expired()) return;
        auto it = std::find_if(loaders_.begin(), loaders_.end(), [raw](auto& p) { return p.loader.get() == raw; });
        if (it == loaders_.end()) return;
        // Released on the next turn: this runs inside the loader's own dispatch.
        pv::EventLoop::current().post([held = it->loader] {});
        loaders_.erase(it);
    };
    loader->addEventListener(pv::Event::COMPLETE, done).detach();
    loader->addEventListener(AnySnapshotLoader::IO_ERROR, done).detach();
    // Listed before loading starts, so that a loader reporting at once finds its own entry.
    loaders_.push_back({loader, output.file()});
    loader->loadFromBytes(bytes, bitmap, output);
}

void ImageFavourites::addToFavourtiesFile(const Bytes& bytes, const std::string& type,
                                          const std::optional<Bytes>& thumbnailSource) {
    const std::string digest = pv::Digest::md5(bytes);
    const std::string kind = lower(type);
    // The same bytes count as the same picture whatever their type, and move to the front in place
    // of a second copy.
    auto found = std::find_if(favourites.begin(), favourites.end(),
                              [&](const FavouriteEntry& e) { return e.md5 == digest; });
    if (found != favourites.end()) {
        // A copy, because erasing and inserting below make the iterator invalid.
        FavouriteEntry e = *found;
        const bool missing = e.filename.empty() || !inFolder(e.filename).exists();
        if (found != favourites.begin()) {
            favourites.erase(found);
            favourites.insert(favourites.begin(), e);
            changed_ = true;
        }
        if (missing) {
            // The picture was removed behind our back: make both files again.
            if (e.filename.empty()) {
                e.filename = "image-" + e.uniqueID + "." + (e.type.empty() ? kind : e.type);
                // The entry is at the front by now, so the copy's changes are carried over there.
                favourites.front().filename = e.filename;
                changed_ = true;
            }
            FilePro picture = inFolder(e.filename);
            picture.writeFile(bytes);
            e.thumbnail = thumbNameOf(pv::Files::safeName(e.filename));
            if (favourites.front().thumbnail != e.thumbnail) {
                favourites.front().thumbnail = e.thumbnail;
                changed_ = true;
            }
            startThumbnail(thumbnailSource ? *thumbnailSource : bytes, thumbnailSource.has_value(),
                           inFolder(e.thumbnail));
        }
        if (changed_) saveFavourites();
        return;
    }

    std::unordered_set<std::string> used;
    for (const auto& e : favourites) used.insert(e.uniqueID);
    uint32_t id = issuer().next();
    // The disk is checked as well as the list, so that a file left over from an entry no longer
    // listed is not overwritten.
    auto inUse = [&](uint32_t candidate) {
        const std::string s = std::to_string(candidate);
        return used.count(s) || inFolder("image-" + s + "." + kind).exists() || inFolder("image-" + s + ".thumb").exists();
    };
    while (inUse(id)) id = issuer().next(id);
    const std::string uid = std::to_string(id);

    FavouriteEntry e;
    e.uniqueID = uid;
    e.md5 = digest;
    e.type = kind;
    e.filename = "image-" + uid + "." + kind;
    e.thumbnail = "image-" + uid + ".thumb";
    FilePro picture = inFolder(e.filename);
    // Written before the entry is inserted: if this throws, the list does not name a picture that
    // was not saved.
    picture.writeFile(bytes);
    e.nativePath = picture.file().string();
    e.url = e.nativePath;
    startThumbnail(thumbnailSource ? *thumbnailSource : bytes, thumbnailSource.has_value(), inFolder(e.thumbnail));
    favourites.insert(favourites.begin(), std::move(e));
    changed_ = true;
    trim();
}

// Returns the path at once; the file appears when the loader has finished. photo.png gives
// photo.thumb, and the path comes back even if the picture cannot be read.
std::string ImageFavourites::createThumbnail(const FilePro& file) {
    const std::string path = file.file().string();
    const std::string ext = lower(file.extension());
    std::string out = path;
    if (!ext.empty()) out = path.substr(0, path.size() - ext.size() - 1);
    out += ".thumb";
    auto bytes = file.readFile();
    if (!bytes) {
        SupportLog::report(source(), "No picture file for a thumbnail: " + path, 3);
        return out;
    }
    startThumbnail(*bytes, ext != "svg", FilePro(out));
    return out;
}

void ImageFavourites::deleteAll() {
    // Files go first, while the entries still name them.
    for (const auto& e : favourites) deleteEntryFiles(e, "deleteAll History: ");
    favourites.clear();
    changed_ = true;
    saveFavourites();
}

void ImageFavourites::finishInBackground(std::shared_ptr<ImageFavourites> store) {
    if (!store || store->pendingThumbnails() == 0) return;
    auto* loop = pv::EventLoop::currentOrNull();
    if (!loop) return;
    // The function holds the store and a pointer to itself, which keeps both alive between
    // timeouts. It looks every 50 ms and starts with 600 tries, so it gives up after about 30
    // seconds.
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [store, step, loop](int left) mutable {
        if (store->pendingThumbnails() == 0 || left <= 0) {
            store.reset();
            // Clearing the function breaks that circle, but would destroy it while it runs, so it
            // waits for a later turn of the loop.
            loop->post([step] { *step = nullptr; });
            return;
        }
        loop->setTimeout([step, left] { if (*step) (*step)(left - 1); }, 50);
    };
    (*step)(600);
}
