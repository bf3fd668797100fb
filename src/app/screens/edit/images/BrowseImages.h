#pragma once
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <pugixml.hpp>

#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class BookButton;
class CameraRollChooser;
class ImageFavourites;
class ImageItem;
class ImageLibrary;
class LoadImageFromURL;
class MobileCamera;
class ScrollGrid;
class ScrollGridItem;
class SearchControl;
class UploadDropBox;

// The image picker: recently used images, the libraries (one folder each),
// a keyword search over every catalogue, the user's Dropbox, the Pictures
// folder and typed web addresses. It answers once over the bus with the
// picture's bytes, by kind and mode, and closes.
class BrowseImages : public DialogBase {
public:
    static constexpr const char* MSG_IMAGE_SVG_BYTES_ADD = "msg_image_svg_bytes_add";
    static constexpr const char* MSG_IMAGE_SVG_BYTES_REPLACE = "msg_image_svg_bytes_replace";
    static constexpr const char* MSG_IMAGE_BITMAP_BYTES_ADD = "msg_image_bitmap_bytes_add";
    static constexpr const char* MSG_IMAGE_BITMAP_BYTES_REPLACE = "msg_image_bitmap_bytes_replace";
    static constexpr const char* MSG_IMAGE_GIF_BYTES_ADD = "msg_image_gif_bytes_add";
    static constexpr const char* MSG_IMAGE_GIF_BYTES_REPLACE = "msg_image_gif_bytes_replace";
    // Cell kinds: they steer a pick and are never told.
    static constexpr const char* MSG_IMAGE_URL_READY = "msg_image_url_ready";
    static constexpr const char* MSG_IMAGE_SVG_BYTES_READY = "msg_image_svg_bytes_ready";
    static constexpr const char* MSG_IMAGE_BITMAP_BYTES_READY = "msg_image_bitmap_bytes_ready";

    static constexpr double DIALOG_WIDTH = 660;
    static constexpr double DIALOG_HEIGHT = 500;
    static constexpr double FAVOURITE_STEP_MS = 100;
    static constexpr double LIBRARY_STEP_MS = 50;
    static constexpr double CAMERA_ANSWER_MS = 500;

    static std::string SVG_SITE_NAME;
    static std::string SVG_SITE_URL;
    static std::string OPEN_CLIPART_URL;
    static std::string WEB_SEARCH_URL;
    // The prompt of the typed-address dialog.
    static std::string SAMPLE_ADDRESS;

    explicit BrowseImages(bool addMode);
    ~BrowseImages() override;

    const bool addMode;

    void hide(bool animated = true) override;
    void alignControls() override;

    void showFavourites();
    void showBaseLibrary();
    void doSearch();
    void selectImageItem(ScrollGridItem& item);
    void cameraRollImport();
    void getWebURL();
    void gotImageURL(const std::string& typed);
    void getDropBoxImages();
    // The three outside searches: 0 the SVG clip-art site, 1 the open
    // clip-art site, 2 the web image search.
    void outsideSearch(int site);

    // A typed address: one that begins with "http://" or "https://" (any
    // case) as it is, any other with "http://" in front; trimmed.
    static std::string webAddress(std::string_view typed);
    // Catalogue file names and search texts for an address: letters,
    // digits and @*_+-./ stay, every other byte of the UTF-8 text becomes
    // "%" and two upper-case hexadecimal digits.
    static std::string escape(std::string_view text);
    // The address of a catalogue file: the base and the escaped name, a
    // local base as a file:// address. None for a name that could leave a
    // local library folder (logged).
    static std::optional<std::string> fileAddress(const std::string& base, const std::string& name);
    // The local file of a catalogue name, none as above.
    static std::optional<std::string> localFile(const std::string& base, const std::string& name);
    // The search text as words: trimmed, lower-cased, ",.;+" as blanks.
    static std::vector<std::string> searchWords(std::string_view text);
    // Takes a final "s" off every word longer than 2; whether any changed.
    static bool dropPlurals(std::vector<std::string>& words);
    // Every word is one of the item's tags, title words or description
    // words, all compared lower-cased.
    static bool itemMatches(const pugi::xml_node& item, const std::vector<std::string>& words);
    // A library title as a grid folder: lower-cased, "images" removed, trimmed.
    static std::string folderNameOf(const std::string& title);

    // Test access.
    ScrollGrid& grid() const { return *grid_; }
    SearchControl& searchBox() const { return *search_; }
    BookButton& favButton() const { return *favButton_; }
    BookButton& libraryButton() const { return *libraryButton_; }
    pv::Sprite& emptyMessage() const { return *emptyMessage_; }
    ImageFavourites& favourites() const { return *fav_; }
    std::vector<ImageItem*> cells() const;
    LoadImageFromURL* urlLoader() const { return loadImageFromURL_.get(); }
    CameraRollChooser* cameraChooser() const { return chooser_.get(); }
    MobileCamera* camera() const { return mobileCamera_.get(); }
    bool listingPending() const { return timeout_ != 0; }

private:
    void startView(bool clearSearch);
    void schedule(std::function<void()> step, double delayMs);
    void cancelTimeout();
    void nextFavourite();
    void nextLibrary();
    void changeFolder(const std::string& folder, const std::vector<std::shared_ptr<ScrollGridItem>>& items);
    std::shared_ptr<ImageItem> createImageItemFromXMLItem(const pugi::xml_node& item, const std::string& base,
                                                           bool loadNow);
    void searchPass(const std::vector<std::string>& words);
    void fetch(const std::string& address);
    void answer(std::vector<uint8_t> bytes, bool gif, bool bitmap);
    void gotDropBoxFiles();

    std::shared_ptr<ImageFavourites> fav_;
    std::shared_ptr<SearchControl> search_;
    std::shared_ptr<BookButton> favButton_, libraryButton_;
    std::shared_ptr<ScrollGrid> grid_;
    std::shared_ptr<pv::Sprite> emptyMessage_;
    std::shared_ptr<pv::Sprite> topRow_;
    uint32_t timeout_ = 0;
    uint32_t cameraTimer_ = 0;
    size_t favToLoad_ = 0;
    bool favLoading_ = false;
    bool anyNewThumbnails_ = false;
    bool anyFavourite_ = false;
    size_t baseLibraryIndex_ = 0;
    std::vector<std::shared_ptr<ImageLibrary>> libraries_;
    std::unique_ptr<MobileCamera> mobileCamera_;
    std::shared_ptr<CameraRollChooser> chooser_;
    std::unique_ptr<LoadImageFromURL> loadImageFromURL_;
    std::unique_ptr<UploadDropBox> dropBox_;
    bool answered_ = false;
    pv::Connections listening_;
    pv::Connections dropBoxListening_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
