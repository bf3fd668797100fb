#pragma once
#include "app/dataStore/FilePro.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AnySnapshotLoader;

// One recently used picture: its copy in the favourites folder and the
// small picture beside it.
struct FavouriteEntry {
    std::string uniqueID;
    std::string md5;
    std::string tags;
    std::string description;
    std::string title;
    std::string type;
    std::string filename;
    std::string thumbnail;
    std::string nativePath;
    std::string url;
};

// The pictures the user recently put into projects, newest first, at most
// 100, each copied into the favourites folder with a 120 x 120 thumbnail.
// The list lives in the documents folder.
class ImageFavourites {
public:
    static constexpr const char* FAVOURITESDB = "pnfavourites.xml";
    static constexpr const char* DAMAGED_SUFFIX = ".damaged";
    static constexpr const char* FOLDER = "Favourites";
    static constexpr std::size_t MAX_FAVOURITES = 100;
    static constexpr int THUMB_SIDE = 120;

    ImageFavourites();
    ~ImageFavourites();

    // Adds the picture, or moves its entry to the front. Write failures of
    // the picture throw.
    void addToFavourtiesFile(const Bytes& bytes, const std::string& type = "svg",
                             const std::optional<Bytes>& thumbnailSource = std::nullopt);
    // Starts the small picture of a picture file; answers its full path.
    std::string createThumbnail(const FilePro& file);
    void saveFavourites();
    void deleteAll();

    std::vector<FavouriteEntry> favourites;
    FilePro favouritesFolder;
    bool changed() const { return changed_; }
    // An entry was edited in place (its thumbnail made again, say).
    void markChanged() { changed_ = true; }
    // The list file's text for the current list.
    std::string listText() const;
    // Loaders still writing their small picture.
    std::size_t pendingThumbnails() const { return loaders_.size(); }
    // Keeps a store whose owner is going alive until its small pictures are
    // written (at most 30 s).
    static void finishInBackground(std::shared_ptr<ImageFavourites> store);

private:
    void read();
    void trim();
    FilePro inFolder(const std::string& name) const;
    static std::string thumbNameOf(const std::string& filename);
    void startThumbnail(const Bytes& source, bool bitmap, const FilePro& output);
    void deleteEntryFiles(const FavouriteEntry& e, const std::string& context);

    FilePro listFile_;
    bool changed_ = false;
    struct Pending {
        std::shared_ptr<AnySnapshotLoader> loader;
        std::filesystem::path output;
    };
    std::vector<Pending> loaders_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
