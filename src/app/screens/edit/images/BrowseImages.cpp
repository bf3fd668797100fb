/*
 * Offers pictures from recent images, built-in libraries, a search, the camera folder, Dropbox and
 * a typed web address, and sends the bytes of the chosen one over the bus. The views share one
 * grid and one timer slot; startView resets both, so starting a view ends the walk of the one
 * before. Whatever the source, the bytes reach answer, which runs once, tells the add or replace
 * message and hides the dialog. Callbacks that may arrive late test a weak token, hiding() or
 * answered_ before acting. hide stops the timers and loads still under way.
 */
#include "app/screens/edit/images/BrowseImages.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/GoogleLog.h"
#include "app/images/ImageFavourites.h"
#include "app/images/ImageLibrary.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/images/CameraRollChooser.h"
#include "app/screens/edit/images/ImageItem.h"
#include "app/screens/edit/images/LoadImageFromURL.h"
#include "app/screens/edit/images/MobileCamera.h"
#include "app/screens/system/InputDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/CircleButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/SearchControl.h"
#include "app/ui/controls/text/SimpleText.h"
#include "app/ui/controls/text/TextLink.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/ui/utilities/AnySnapshotLoader.h"
#include "app/uploader/UploadDropBox.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/io/FileUrl.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/shell/SystemBrowser.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>

// The site addresses carry no trailing slash because outsideSearch appends a path that starts with
// one.
std::string BrowseImages::SVG_SITE_NAME = "Free SVG pictures";
std::string BrowseImages::SVG_SITE_URL = "https://freesvg.org";
std::string BrowseImages::OPEN_CLIPART_URL = "https://openclipart.org";
std::string BrowseImages::WEB_SEARCH_URL = "https://www.google.com";
std::string BrowseImages::SAMPLE_ADDRESS = "www.example.org/pictures/house.svg";

namespace {
const char* const kClassName = "screens.edit.images::BrowseImages";

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

constexpr double kTopRow = 50;

// Ignores the case of s but not of prefix, so the prefix must be given in lower case.
bool beginsWith(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: tolower is undefined for negative char values, which
    // bytes above 127 can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmedLow(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
    return std::string(s);
}

// Drops empty pieces, so "a,,b" gives "a" and "b", and a text made of separators alone gives an
// empty list.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> out;
    std::string word;
    std::istringstream in(text);
    while (std::getline(in, word, at))
        if (!word.empty()) out.push_back(word);
    return out;
}

// The media thumbnail of a catalogue item, whatever prefix its namespace has.
pugi::xml_node thumbnailOf(const pugi::xml_node& item) {
    for (pugi::xml_node c : item.children()) {
        std::string_view n = c.name();
        // ":thumbnail" is 10 characters long, so "media:thumbnail" matches by its last 10; the
        // size test asks for at least one character of prefix before the colon.
        if (n == "thumbnail" || (n.size() > 10 && n.substr(n.size() - 10) == ":thumbnail")) return c;
    }
    return {};
}

bool isWeb(const std::string& base) { return beginsWith(base, "http"); }

// A Dropbox file's download: the payload of its cell.
struct DropBoxDownload {
    std::unique_ptr<pv::URLLoader> loader;
    // Stays false until the loader completes; selectImageItem ignores a tap on the cell before
    // that.
    bool done = false;
    std::vector<uint8_t> bytes;
    // Declared after loader and so destroyed before it: the listener, which uses a raw pointer to
    // this struct, is gone before the loader is.
    pv::Connections listening;
};
} // namespace

// ---- helpers -------------------------------------------------------------

std::string BrowseImages::webAddress(std::string_view typed) {
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front()))) typed.remove_prefix(1);
    while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) typed.remove_suffix(1);
    // Only a leading scheme counts: "file:///x#http://" must not pass as a web address.
    if (beginsWith(typed, "http://") || beginsWith(typed, "https://")) return std::string(typed);
    return "http://" + std::string(typed);
}

// Percent-encodes byte by byte, so a UTF-8 letter of two bytes becomes two %XX groups. A space
// (0x20) gives hex[2] and hex[0], "%20". The slash is kept so that paths keep their folders. A
// percent sign itself becomes "%25", so the text must not be escaped already.
std::string BrowseImages::escape(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 128) {
            out += char(c);
            continue;
        }
        switch (c) {
        case '@': case '*': case '_': case '+': case '-': case '.': case '/': out += char(c); continue;
        default: break;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Joins a catalogue name to a library base on disk, or gives nothing when the name is refused or a
// file URL has no path. "birds/owl.svg" and "./owl.svg" pass; "/owl.svg", "birds/../owl.svg" and
// "." do not.
std::optional<std::string> BrowseImages::localFile(const std::string& base, const std::string& name) {
    // A library's names are plain relative paths inside its own folder.
    bool bad = name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
               name.find('\0') != std::string::npos;
    bool named = false;
    for (const auto& part : split(name, '/')) {
        if (part == "..") bad = true;
        // At least one part must be something other than "."; otherwise the name would point at
        // the folder itself.
        if (part != ".") named = true;
    }
    bad = bad || !named;
    if (bad) {
        SupportLog::report(source(), "A catalogue name outside its library is skipped: " + name, 3);
        return std::nullopt;
    }
    if (pv::FileUrl::isFileUrl(base)) {
        auto folder = pv::FileUrl::toPath(base);
        if (!folder) return std::nullopt;
        std::string path = folder->string();
        if (!path.empty() && path.back() != '/') path += '/';
        return path + name;
    }
    // A base that is a plain path is joined as it stands, so it must already end with its
    // separator.
    return base + name;
}

// Gives the address a cell is loaded from. A web base takes the escaped name directly, while other
// bases first pass the name check in localFile. A plain path becomes a file address, with "a
// b.svg" ending as "a%20b.svg".
std::optional<std::string> BrowseImages::fileAddress(const std::string& base, const std::string& name) {
    if (isWeb(base)) return base + escape(name);
    auto file = localFile(base, name);
    if (!file) return std::nullopt;
    // The path found by localFile served only as the check here, since the base is already in URL
    // form.
    if (pv::FileUrl::isFileUrl(base)) return base + escape(name);
    return "file://" + escape(*file);
}

// Cuts typed text into lower-case words: "Cat, dog;fish" becomes "cat", "dog" and "fish". Text of
// blanks or of these separators alone gives an empty list, which doSearch reports as an error.
std::vector<std::string> BrowseImages::searchWords(std::string_view text) {
    std::string t = lower(trimmedLow(text));
    for (char& c : t)
        if (c == ',' || c == '.' || c == ';' || c == '+') c = ' ';
    return split(t, ' ');
}

// Takes one trailing "s" off each word longer than two letters and tells whether a word changed.
// doSearch repeats its pass while this is true: "grass" is tried as "grass", "gras" and "gra".
// Words get shorter each time, so the repetition ends.
bool BrowseImages::dropPlurals(std::vector<std::string>& words) {
    bool changed = false;
    for (auto& w : words)
        if (w.size() > 2 && w.back() == 's') {
            w.pop_back();
            changed = true;
        }
    return changed;
}

// Each search word must equal a whole tag, title word or description word, though different words
// may be found in different places. Parts of words do not count: "cat" does not match "cats". An
// empty list matches nothing rather than everything.
bool BrowseImages::itemMatches(const pugi::xml_node& item, const std::vector<std::string>& words) {
    if (words.empty()) return false;
    const auto tags = split(lower(item.child("tags").text().as_string()), ',');
    const auto title = split(lower(item.child("title").text().as_string()), ' ');
    const auto description = split(lower(item.child("description").text().as_string()), ' ');
    for (const auto& w : words) {
        auto in = [&](const std::vector<std::string>& list) { return std::find(list.begin(), list.end(), w) != list.end(); };
        if (!in(tags) && !in(title) && !in(description)) return false;
    }
    return true;
}

// Makes a grid folder name from a library title by removing "images" wherever it stands and
// trimming the rest: "Animal Images" becomes "animal". A title with nothing else in it gives an
// empty name.
std::string BrowseImages::folderNameOf(const std::string& title) {
    std::string t = lower(title);
    for (size_t at; (at = t.find("images")) != std::string::npos;) t.erase(at, 6);
    const size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    return t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
}

// ---- the dialog ----------------------------------------------------------

BrowseImages::BrowseImages(bool add)
    : DialogBase(IconPicture, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName),
      addMode(add) {
    // Must exist before showFavourites runs at the end of this constructor.
    fav_ = std::make_shared<ImageFavourites>();
    mobileCamera_ = std::make_unique<MobileCamera>();
    listening_ += mobileCamera_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        // A camera answer already waiting blocks a second one, so one timer at most is pending.
        if (hiding() || answered_ || cameraTimer_) return;
        GlobalProgress::showProgress(-1);
        std::weak_ptr<bool> alive = alive_;
        cameraTimer_ = pv::EventLoop::current().setTimeout(
            [this, alive] {
                if (alive.expired()) return;
                cameraTimer_ = 0;
                // Asked again here because the dialog may have begun to hide during the delay.
                if (!hiding()) answer(mobileCamera_->data, false, true);
            },
            CAMERA_ANSWER_MS);
    });
    topText(GetText::message(addMode ? "browseimages_add_image" : "browseimages_replace_image"));

    topRow_ = pv::Sprite::create();
    addContentChild(topRow_);
    search_ = std::make_shared<SearchControl>(GetText::message("browseimages_keyword"),
                                              [this](pv::MouseEvent*) { doSearch(); }, "", DIALOG_WIDTH - 40 - 130);
    topRow_->addChild(search_);
    favButton_ = std::make_shared<BookButton>(IconRecent, true, [this](pv::MouseEvent*) { showFavourites(); }, false,
                                              -1, "browseimages_recentlyused");
    libraryButton_ = std::make_shared<BookButton>(IconLibrary, true, [this](pv::MouseEvent*) { showBaseLibrary(); },
                                                  false, -1, "browseimages_baselibrary");
    topRow_->addChild(favButton_);
    topRow_->addChild(libraryButton_);

    grid_ = std::make_shared<ScrollGrid>(
        true, [this](ScrollGridItem& item) { selectImageItem(item); },
        [this](const std::string& folder, const std::vector<std::shared_ptr<ScrollGridItem>>& items) {
            changeFolder(folder, items);
        });
    addContentChild(grid_);

    emptyMessage_ = pv::Sprite::create();
    // Hidden until a search finds nothing; doSearch then shows it in place of the grid.
    emptyMessage_->setVisible(false);
    auto text = std::make_shared<SimpleText>(GetText::message("browseimages_no_images_found"), DIALOG_WIDTH - 40, 14,
                                             0, true, 0x474747);
    emptyMessage_->addChild(text);
    const double xs[] = {16, 152, 288, 420};
    std::shared_ptr<CircleButton> buttons[] = {
        std::make_shared<CircleButton>("", [this](pv::MouseEvent*) { showBaseLibrary(); }, IconLibrary),
        std::make_shared<CircleButton>("", [this](pv::MouseEvent*) { outsideSearch(0); }, IconSearch),
        std::make_shared<CircleButton>("", [this](pv::MouseEvent*) { outsideSearch(1); }, IconSearch),
        std::make_shared<CircleButton>("", [this](pv::MouseEvent*) { outsideSearch(2); }, IconWeb),
    };
    for (int i = 0; i < 4; ++i) {
        buttons[i]->setX(xs[i]);
        buttons[i]->setY(50);
        emptyMessage_->addChild(buttons[i]);
    }
    addContentChild(emptyMessage_);

    addBottomButton(std::make_shared<BookButton>(IconCamera, true, [this](pv::MouseEvent*) { cameraRollImport(); },
                                                 false, -1, "buttonhint_browseimage_camera"),
                    "align_left");
    addBottomButton(std::make_shared<BookButton>(IconCloudBox, true, [this](pv::MouseEvent*) { getDropBoxImages(); },
                                                 false, -1, "buttonhint_browseimage_dropbox"),
                    "align_left");
    addBottomButton(std::make_shared<BookButton>(IconWeb, true, [this](pv::MouseEvent*) { getWebURL(); }, false, -1,
                                                 "buttonhint_browseimage_weburl"),
                    "align_left");
    if (toolbarBottom) toolbarBottom->addButton(std::make_shared<TextLink>(SVG_SITE_NAME, SVG_SITE_URL, 150), "align_left");
    addCross();

    // Comes last because it uses the grid, the search field and the buttons made above.
    showFavourites();
}

BrowseImages::~BrowseImages() {
    *alive_ = false;
    // Hands the favourites over, so work still open there does not need this dialog to stay alive.
    ImageFavourites::finishInBackground(std::move(fav_));
    cancelTimeout();
    if (cameraTimer_)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(cameraTimer_);
}

void BrowseImages::alignControls() {
    DialogBase::alignControls();
    if (!grid_) return;
    const double w = content().width(), h = content().height();
    // Leaves a gap of 10 between the two buttons: this one ends at w - SIDE - 10 and the library
    // button starts at w - SIDE.
    favButton_->setX(w - 2 * BookButton::SIDE - 10);
    libraryButton_->setX(w - BookButton::SIDE);
    emptyMessage_->setY(70);
    grid_->setY(kTopRow + 10);
    grid_->setWidth(std::max(1.0, w));
    // The grid starts at 60, so it gets the content height less 60; the floor of 1 keeps a very
    // small dialog from giving a zero or negative size.
    grid_->setHeight(std::max(1.0, h - kTopRow - 10));
}

// Items whose display object is not an ImageItem are left out. The pointers are borrowed and hold
// only while the grid keeps the items.
std::vector<ImageItem*> BrowseImages::cells() const {
    std::vector<ImageItem*> out;
    for (int i = 0; i < grid_->itemCount(); ++i)
        if (auto* cell = dynamic_cast<ImageItem*>(grid_->getItem(i)->displayObject.get())) out.push_back(cell);
    return out;
}

// There is one slot: scheduling a step drops the one still waiting, so the favourites walk and the
// library walk cannot run side by side. The id is zeroed before the step runs, because the step
// may schedule its own successor and that id has to survive.
void BrowseImages::schedule(std::function<void()> step, double delayMs) {
    cancelTimeout();
    std::weak_ptr<bool> alive = alive_;
    timeout_ = pv::EventLoop::current().setTimeout(
        [this, alive, step = std::move(step)] {
            if (alive.expired()) return;
            timeout_ = 0;
            step();
        },
        delayMs);
}

void BrowseImages::cancelTimeout() {
    if (!timeout_) return;
    if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(timeout_);
    timeout_ = 0;
}

// Common start of the views. The timer goes first, so that a step of the previous view cannot add
// cells to the cleared grid. If the favourites walk was cut short, its closing progress report is
// made here, since nextFavourite will not reach its end.
void BrowseImages::startView(bool clearSearch) {
    cancelTimeout();
    if (favLoading_) {
        favLoading_ = false;
        GlobalProgress::showProgress(1);
    }
    grid_->clear();
    grid_->setVisible(true);
    emptyMessage_->setVisible(false);
    favButton_->setHighlight(false);
    libraryButton_->setHighlight(false);
    if (clearSearch) search_->clear();
}

// Recent images, one entry at a time; making a missing thumbnail pauses.
void BrowseImages::showFavourites() {
    if (hiding()) return;
    startView(true);
    favToLoad_ = 0;
    favLoading_ = true;
    anyNewThumbnails_ = false;
    anyFavourite_ = false;
    nextFavourite();
}

// Entries with a thumbnail are added in one go within the loop. One without gets its thumbnail
// made here, and the method then returns and resumes from the timer, with favToLoad_ holding the
// place. The end below is therefore reached in the last of possibly several calls.
void BrowseImages::nextFavourite() {
    namespace fs = std::filesystem;
    while (favToLoad_ < fav_->favourites.size()) {
        const size_t index = favToLoad_++;
        FavouriteEntry& e = fav_->favourites[index];
        const fs::path picture = fav_->favouritesFolder.file() / e.filename;
        std::error_code ec;
        // An entry without a name or whose file is gone is passed over but stays in the list.
        if (e.filename.empty() || !fs::is_regular_file(picture, ec)) continue;
        auto cell = std::make_shared<ImageItem>(MSG_IMAGE_URL_READY, pv::FileUrl::fromPath(picture), e.filename);
        grid_->addItem(std::make_shared<ScrollGridItem>(cell));
        anyFavourite_ = true;
        fs::path thumb = e.thumbnail;
        // A stored relative thumbnail path is taken from the favourites folder, not from the
        // working directory.
        if (!thumb.empty() && thumb.is_relative()) thumb = fav_->favouritesFolder.file() / thumb;
        if (!e.thumbnail.empty() && fs::is_regular_file(thumb, ec)) {
            cell->asl->loadFromFile(FilePro(thumb.string()));
            continue;
        }
        // This cell shows the full picture for now; the thumbnail made next serves later showings.
        cell->asl->loadFromFile(FilePro(picture.string()));
        e.thumbnail = fav_->createThumbnail(FilePro(picture.string()));
        fav_->markChanged();
        anyNewThumbnails_ = true;
        GlobalProgress::showProgress(double(index) / double(fav_->favourites.size()));
        schedule([this] { nextFavourite(); }, FAVOURITE_STEP_MS);
        return;
    }
    favLoading_ = false;
    // Saves once for the whole walk, and only if a thumbnail was made. A failed save is logged and
    // the cells stay shown.
    if (anyNewThumbnails_) {
        try {
            fav_->saveFavourites();
        } catch (const std::exception& ex) {
            SupportLog::report(source(), std::string("Cannot save favourites: ") + ex.what(), 4);
        }
        GlobalProgress::showProgress(1);
    }
    // With nothing to show, the view falls through to the libraries. favLoading_ is already false,
    // so startView does not report the end of the walk a second time.
    if (!anyFavourite_) {
        favButton_->setEnabled(false);
        showBaseLibrary();
    } else {
        favButton_->setHighlight(true);
    }
}

void BrowseImages::showBaseLibrary() {
    if (hiding()) return;
    startView(true);
    libraryButton_->setHighlight(true);
    GoogleLog::logEvent("images", "base library", "show", 1);
    // The dialog's own list of shared pointers keeps the libraries alive while the timed walk goes
    // through them.
    libraries_ = DrawGlobals::appData ? DrawGlobals::appData->imageLibraries
                                      : std::vector<std::shared_ptr<ImageLibrary>>{};
    baseLibraryIndex_ = 0;
    nextLibrary();
}

// Adds one library per call and then waits for the timer. The first test covers an empty list,
// which would otherwise divide by zero in the progress; the test at the end clears the progress
// right after the last library. With four libraries the progress runs 0.25, 0.5, 0.75 and is then
// cleared.
void BrowseImages::nextLibrary() {
    if (baseLibraryIndex_ >= libraries_.size()) {
        setDialogProgress(0);
        return;
    }
    const size_t index = baseLibraryIndex_++;
    setDialogProgress(double(index + 1) / double(libraries_.size()));
    const auto& lib = libraries_[index];
    // Without a connection, only local libraries are listed.
    if (lib && lib->infoXML && (DrawGlobals::connection || lib->local)) {
        const std::string folder = folderNameOf(lib->title);
        // The cells are made with loadNow false, so web thumbnails are merely set up; changeFolder
        // starts loading them when it is given the items of a folder.
        for (pugi::xml_node item : lib->items())
            if (auto cell = createImageItemFromXMLItem(item, lib->fullURL, false))
                grid_->addItem(std::make_shared<ScrollGridItem>(cell, "", folder));
    }
    if (baseLibraryIndex_ >= libraries_.size()) {
        setDialogProgress(0);
        return;
    }
    schedule([this] { nextLibrary(); }, LIBRARY_STEP_MS);
}

void BrowseImages::changeFolder(const std::string&, const std::vector<std::shared_ptr<ScrollGridItem>>& items) {
    for (const auto& item : items)
        if (auto* cell = dynamic_cast<ImageItem*>(item->displayObject.get()); cell && cell->asl)
            cell->asl->loadBitmapURLNow();
}

// Builds a cell from a catalogue item, or null when the picture's name is refused. A refused
// thumbnail name does not cost the item its place: the cell is returned without a thumbnail.
std::shared_ptr<ImageItem> BrowseImages::createImageItemFromXMLItem(const pugi::xml_node& item,
                                                                     const std::string& base, bool loadNow) {
    auto address = fileAddress(base, item.child("enclosure").attribute("url").as_string());
    if (!address) return nullptr;
    auto cell = std::make_shared<ImageItem>(MSG_IMAGE_URL_READY, *address, item.child("title").text().as_string());
    pugi::xml_node thumb = thumbnailOf(item);
    const std::string thumbName = thumb.attribute("url").as_string();
    if (thumb && !thumbName.empty()) {
        if (isWeb(base)) {
            if (loadNow)
                cell->asl->loadBitmapFromURL(base + escape(thumbName));
            else
                cell->asl->setupBitmapFromURL(base + escape(thumbName));
        } else if (auto file = localFile(base, thumbName)) {
            cell->asl->loadFromFile(FilePro(*file));
        }
    } else {
        // With no thumbnail named, the picture itself is loaded for display, whatever loadNow
        // says.
        cell->asl->loadSVGFromURL(*address);
    }
    return cell;
}

// Searches the libraries with the words as typed, then again with plural endings removed, until
// there is nothing left to remove. For "cats", items holding "cats" come first and those holding
// "cat" after them. It runs in one go, without the timer.
void BrowseImages::doSearch() {
    if (hiding()) return;
    startView(false);
    search_->setError(false);
    const std::string text = search_->searchString();
    std::vector<std::string> words = searchWords(text);
    // Only the length of the first word is tested: "red ox" goes ahead, "ox red" is marked as an
    // error.
    if (words.empty() || words.front().size() < 3) {
        search_->setError(true);
        GoogleLog::logEvent("images", "doSearchERROR", text, 0);
        return;
    }
    libraries_ = DrawGlobals::appData ? DrawGlobals::appData->imageLibraries
                                      : std::vector<std::shared_ptr<ImageLibrary>>{};
    // Holds node identities. They stay valid during the search because libraries_ keeps the
    // documents they belong to.
    std::set<const void*> listed;
    do {
        for (const auto& lib : libraries_) {
            if (!lib || !lib->infoXML) continue;
            for (pugi::xml_node item : lib->items()) {
                // Each item once per search, however many passes match it.
                if (listed.count(item.internal_object()) || !itemMatches(item, words)) continue;
                listed.insert(item.internal_object());
                if (auto cell = createImageItemFromXMLItem(item, lib->fullURL, true))
                    grid_->addItem(std::make_shared<ScrollGridItem>(cell));
            }
        }
    } while (dropPlurals(words));
    if (grid_->itemCount() == 0) {
        grid_->setVisible(false);
        emptyMessage_->setVisible(true);
        GoogleLog::logEvent("images", "doSearchEMPTY", text, 0);
    } else {
        GoogleLog::logEvent("images", "doSearch", text, grid_->itemCount());
    }
}

// Finds out from the cell how to get its bytes. A library or recent picture carries an address
// that still has to be fetched; a Dropbox cell carries its finished download, which goes straight
// to answer.
void BrowseImages::selectImageItem(ScrollGridItem& item) {
    auto* cell = dynamic_cast<ImageItem*>(item.displayObject.get());
    if (!cell || hiding() || answered_) return;
    std::vector<uint8_t> bytes;
    // The pointer form of any_cast gives null for another type, so cells holding an address pass
    // by this block.
    if (auto* download = std::any_cast<std::shared_ptr<DropBoxDownload>>(&cell->selectData)) {
        if (!*download || !(*download)->done) return;
        // Copied before the loaders of the cells are cancelled below.
        bytes = (*download)->bytes;
    }
    for (auto* c : cells()) c->cancelLoader();
    if (cell->selectMessage == MSG_IMAGE_URL_READY) {
        const std::string* address = std::any_cast<std::string>(&cell->selectData);
        if (!address) return;
        GoogleLog::logEvent("images", "loadURL", *address, 1);
        fetch(*address);
    } else if (cell->selectMessage == MSG_IMAGE_SVG_BYTES_READY) {
        GoogleLog::logEvent("images", "loadSVG", cell->internalName, 1);
        answer(std::move(bytes), false, false);
    } else if (cell->selectMessage == MSG_IMAGE_BITMAP_BYTES_READY) {
        std::ostringstream kb;
        kb.precision(17);
        kb << double(bytes.size()) / 1024.0 << "K";
        GoogleLog::logEvent("images", "loadBitmap", kb.str(), 1);
        answer(std::move(bytes), false, true);
    }
}

// Starts a new load and drops the previous one, so the latest choice wins. The old loader is
// cancelled and its destruction is posted to the loop rather than done inside this call.
void BrowseImages::fetch(const std::string& address) {
    if (loadImageFromURL_) {
        loadImageFromURL_->cancel();
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->postRelease(std::move(loadImageFromURL_));
    }
    loadImageFromURL_ = std::make_unique<LoadImageFromURL>();
    LoadImageFromURL* loader = loadImageFromURL_.get();
    listening_ += loader->addEventListener(pv::Event::COMPLETE, [this, loader](pv::Event&) {
        // A completion from a replaced loader no longer matches the current pointer and is
        // ignored.
        if (loader != loadImageFromURL_.get() || hiding()) return;
        answer(loader->data, loader->isGIF, loader->isBitmap);
    });
    loader->load(address);
}

// Single exit for a chosen picture. It takes the bytes by value, so they do not depend on the
// loader or camera that hide cancels. A GIF is put among the recent images only when adding, an
// SVG in both modes, and a bitmap not at all here.
void BrowseImages::answer(std::vector<uint8_t> bytes, bool gif, bool bitmap) {
    if (answered_ || hiding()) return;
    // Set before the bus message goes out, so nothing that message sets off can answer a second
    // time.
    answered_ = true;
    auto remember = [&](const std::string& type, bool withSource) {
        try {
            if (withSource)
                fav_->addToFavourtiesFile(bytes, type, bytes);
            else
                fav_->addToFavourtiesFile(bytes, type);
        } catch (const std::exception& e) {
            // A failure to remember the picture is logged, and the bus message still goes out.
            SupportLog::report(source(), std::string("Cannot add to the recent images: ") + e.what(), 4);
        }
    };
    if (gif) {
        if (addMode) remember("gif", true);
        VantrelBus::tell(addMode ? MSG_IMAGE_GIF_BYTES_ADD : MSG_IMAGE_GIF_BYTES_REPLACE, bytes);
    } else if (bitmap) {
        VantrelBus::tell(addMode ? MSG_IMAGE_BITMAP_BYTES_ADD : MSG_IMAGE_BITMAP_BYTES_REPLACE, bytes);
    } else {
        remember("svg", false);
        VantrelBus::tell(addMode ? MSG_IMAGE_SVG_BYTES_ADD : MSG_IMAGE_SVG_BYTES_REPLACE, bytes);
    }
    hide();
}

// Opens one chooser at a time. The chosen path goes to mobileCamera_, and its COMPLETE event leads
// to the listener set in the constructor, which answers after a short delay.
void BrowseImages::cameraRollImport() {
    if (hiding() || answered_) return;
    if (chooser_ && !chooser_->hiding()) return;
    std::weak_ptr<bool> alive = alive_;
    chooser_ = std::make_shared<CameraRollChooser>(MobileCamera::picturesFolder(), [this, alive](const std::string& path) {
        if (alive.expired() || hiding() || answered_) return;
        mobileCamera_->readChosen(path);
    });
    InstantDialog::showOnDisplayRoot(chooser_);
}

void BrowseImages::getWebURL() {
    if (hiding() || answered_) return;
    if (!DrawGlobals::connection) {
        InstantDialog::show(GetText::message("browseimages_web_url_image"),
                            GetText::message("browseimages_image_no_connection"), false, true);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    InputDialog::show(IconWeb, GetText::message("browseimages_web_url_image"), "eg. " + SAMPLE_ADDRESS,
                      "", [this, alive](const std::string& text) {
                          if (!alive.expired()) gotImageURL(text);
                      });
}

void BrowseImages::gotImageURL(const std::string& typed) {
    if (hiding() || answered_) return;
    // Blank input must stop here, since webAddress would turn it into a bare scheme with no host.
    if (trimmedLow(typed).empty()) return;
    fetch(webAddress(typed));
}

// Opens the typed search on an outside site in the system browser; this dialog stays open.
// Escaping keeps the text inside one query parameter: "cat & dog" becomes "cat%20%26%20dog", so
// the ampersand cannot start a new one.
void BrowseImages::outsideSearch(int site) {
    const std::string text = search_->searchString();
    const std::string q = escape(text);
    std::string action, url;
    switch (site) {
    case 0: action = "searchSVGSite"; url = SVG_SITE_URL + "/search?q=" + q; break;
    case 1: action = "searchOpenClipart"; url = OPEN_CLIPART_URL + "/search/?query=" + q; break;
    default:
        action = "searchWeb";
        url = WEB_SEARCH_URL + "/search?q=" + q + "+svg&safe=active&source=lnms&tbm=isch";
        break;
    }
    GoogleLog::logEvent("images", action, text, 1);
    pv::SystemBrowser::of(pv::EventLoop::current()).open(url);
}

// The uploader is made at first use and its listeners are added in that same block, so repeated
// taps do not double them. If access is already accepted the list is requested at once; otherwise
// the login runs first and LOGIN_OK requests it. In both cases FOUND_FILES leads to
// gotDropBoxFiles.
void BrowseImages::getDropBoxImages() {
    if (hiding() || answered_) return;
    if (!dropBox_) {
        dropBox_ = std::make_unique<UploadDropBox>();
        dropBoxListening_ += dropBox_->addEventListener(UploadDropBox::LOGIN_OK, [this](pv::Event&) {
            if (!hiding()) dropBox_->getImageFileAndFolderList();
        });
        dropBoxListening_ += dropBox_->addEventListener(UploadDropBox::FOUND_FILES, [this](pv::Event&) {
            if (!hiding()) gotDropBoxFiles();
        });
    }
    if (UploadDropBox::checkAccpetState())
        dropBox_->getImageFileAndFolderList();
    else
        dropBox_->testLogin();
}

void BrowseImages::gotDropBoxFiles() {
    bool any = false;
    for (const auto& list : dropBox_->dropBoxFiles) any = any || !list.empty();
    // With no files the current view is left as it is and only a message is shown.
    if (!any) {
        GoogleLog::logEvent("images", "dropbox", "empty", 1);
        InstantDialog::show("Dropbox", "There are no images found in your drop box", true, false);
        return;
    }
    GoogleLog::logEvent("images", "dropbox", "ok", 1);
    search_->clear();
    startView(true);
    for (const auto& list : dropBox_->dropBoxFiles)
        for (const auto& entry : list) {
            // Compared in lower case, so "House.SVG" counts as an SVG too.
            const bool svg = lower(entry.path).find(".svg") != std::string::npos;
            auto download = std::make_shared<DropBoxDownload>();
            auto cell = std::make_shared<ImageItem>(svg ? MSG_IMAGE_SVG_BYTES_READY : MSG_IMAGE_BITMAP_BYTES_READY,
                                                    download, entry.path);
            download->loader = dropBox_->getURL(entry.path);
            // Without a loader the cell is still listed, but done stays false and tapping it has
            // no effect.
            if (download->loader) {
                DropBoxDownload* raw = download.get();
                std::weak_ptr<ImageItem> weakCell = cell;
                // The listener is owned by the download and the cell holds the download, so
                // capturing shared pointers here would form a cycle and neither would be freed.
                // The raw pointer is good as long as the listener exists, and the cell may be
                // gone.
                download->listening += download->loader->addEventListener(pv::Event::COMPLETE, [raw, weakCell, svg](pv::Event&) {
                    raw->bytes = raw->loader->data();
                    raw->done = true;
                    if (auto c = weakCell.lock(); c && c->asl) c->asl->loadFromBytes(raw->bytes, !svg);
                });
            }
            grid_->addItem(std::make_shared<ScrollGridItem>(cell));
        }
}

// Stops what could still report to this dialog, then lets the base class close it. The first test
// makes a repeated call do nothing.
void BrowseImages::hide(bool animated) {
    if (hiding()) return;
    cancelTimeout();
    if (cameraTimer_) {
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(cameraTimer_);
        cameraTimer_ = 0;
    }
    // An unfinished favourites walk has its closing progress report made here, as its timer is
    // already cancelled.
    if (favLoading_) {
        favLoading_ = false;
        GlobalProgress::showProgress(1);
    }
    // A fetch or a Pictures read under way ends here and tells nothing later.
    if (loadImageFromURL_ && loadImageFromURL_->loading()) loadImageFromURL_->cancel();
    if (mobileCamera_) mobileCamera_->cancel();
    if (chooser_ && !chooser_->hiding()) chooser_->hide(false);
    chooser_.reset();
    // A login or file list that arrives from now on finds no listener here.
    dropBoxListening_.clear();
    if (grid_) grid_->clear();
    DialogBase::hide(animated);
}
