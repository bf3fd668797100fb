/*
 * Fills a dialog grid with one cell per listed picture and decodes thumbnails one at a time for
 * the page in view. The constructor, a folder change and a page change all go through queuePage,
 * which waits, collects that page's cells and starts nextThumbnail, which re-arms itself until the
 * queue is empty. Both share timer_, so at most one step is pending and a page turn cuts off the
 * previous page's work.
 */
#include "app/screens/edit/images/CameraRollChooser.h"

#include "app/regionalise/GetText.h"
#include "app/screens/edit/images/ImageItem.h"
#include "app/screens/edit/images/MobileCamera.h"
#include "app/ui/controls/scrollgrid/GridPageChangeEvent.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/controls/text/SimpleText.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/ImageDecoder.h"
#include "platform/io/Files.h"

#include <algorithm>

namespace {
const char* const kClassName = "screens.edit.images::CameraRollChooser";
const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}
} // namespace

CameraRollChooser::CameraRollChooser(std::filesystem::path folder, ChosenFunction chosen)
    : DialogBase(IconCamera, true, true, 0, 0, false, 20, false, true, kClassName), chosen_(std::move(chosen)) {
    topText(GetText::message("camerarollchooser_title"));
    grid_ = std::make_shared<ScrollGrid>(true, [this](ScrollGridItem& item) { pick(item); },
                                         [this](const std::string&, const std::vector<std::shared_ptr<ScrollGridItem>>&) {
                                             queuePage();
                                         });
    addContentChild(grid_);
    listening_ += grid_->addEventListener(GridPageChangeEvent::PAGE_CHANGE, [this](pv::Event&) { queuePage(); });
    const auto pictures = MobileCamera::listPictures(folder);
    for (const auto& p : pictures) {
        // The path is stored as a std::string because nextThumbnail and pick read it back with an
        // any_cast to exactly that type; with another type they would get null and a pick would do
        // nothing.
        auto cell = std::make_shared<ImageItem>("", p.path.string(), p.path.filename().string());
        grid_->addItem(std::make_shared<ScrollGridItem>(cell, "", p.folder));
    }
    if (pictures.empty())
        addContentChild(std::make_shared<SimpleText>(GetText::message("camerarollchooser_empty"), 400, 14, 0, true),
                        "align_top");
    addCross();
    queuePage();
}

CameraRollChooser::~CameraRollChooser() {
    *alive_ = false;
    if (timer_)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(timer_);
}

void CameraRollChooser::alignControls() {
    DialogBase::alignControls();
    // grid_ is null until the constructor has made it, so a layout before that ends with the
    // base's part.
    if (!grid_) return;
    grid_->setWidth(std::max(1.0, content().width()));
    grid_->setHeight(std::max(1.0, content().height()));
}

std::vector<ImageItem*> CameraRollChooser::cells() const {
    std::vector<ImageItem*> out;
    for (int i = 0; i < grid_->itemCount(); ++i)
        if (auto* c = dynamic_cast<ImageItem*>(grid_->getItem(i)->displayObject.get())) out.push_back(c);
    return out;
}

// The thumbnails of the page in view, once the grid has laid it out.
void CameraRollChooser::queuePage() {
    if (timer_) pv::EventLoop::current().clearTimeout(timer_);
    std::weak_ptr<bool> alive = alive_;
    timer_ = pv::EventLoop::current().setTimeout(
        [this, alive] {
            if (alive.expired()) return;
            timer_ = 0;
            queue_.clear();
            const auto& tiles = grid_->laidTiles();
            // Pages count from 1: with 4 across and 3 down, page 3 starts at tile 24 and ends at
            // tile 35 or at the last tile. The floor of 1 keeps a page from being empty when the
            // grid reports no room.
            const size_t perPage = size_t(std::max(1, grid_->itemsAcross() * grid_->itemsDown()));
            const size_t first = size_t(grid_->currentPage() - 1) * perPage;
            for (size_t i = first; i < tiles.size() && i < first + perPage; ++i)
                if (auto* c = dynamic_cast<ImageItem*>(tiles[i]->displayObject.get()); c && !done_.count(c))
                    queue_.push_back(c);
            nextThumbnail();
        },
        PAGE_SETTLE_MS);
}

void CameraRollChooser::nextThumbnail() {
    if (queue_.empty() || hiding()) return;
    ImageItem* cell = queue_.front();
    queue_.erase(queue_.begin());
    // Marked before the decode, so a picture that fails is logged once and not tried again each
    // time its page comes back.
    done_.insert(cell);
    const std::string* path = std::any_cast<std::string>(&cell->selectData);
    try {
        std::error_code ec;
        std::optional<pv::Bytes> bytes;
        // A file of exactly 64 MiB is still read. If the size can't be had, ec is set and bytes
        // stays empty, which ends in the same "No thumbnail" report as an oversized or undecodable
        // file.
        if (path && std::filesystem::file_size(*path, ec) <= MAX_THUMB_SOURCE_BYTES && !ec) bytes = pv::Files::read(*path);
        auto decoded = bytes ? pv::ImageDecoder::decodeReduced(*bytes) : pv::ImageDecoder::Result{};
        if (decoded.bitmap) {
            auto pic = ImageFunctions::imageFromBitmapData(decoded.bitmap, ImageItem::THUMB, ImageItem::THUMB, true);
            // Centres the picture in the 80-pixel area inside the 1-pixel edge: one of 80 by 60
            // lands at x 1, y 11.
            pic->setX(1 + (ImageItem::THUMB - pic->width()) / 2);
            pic->setY(1 + (ImageItem::THUMB - pic->height()) / 2);
            cell->addChild(pic);
            ++made_;
        } else if (path) {
            SupportLog::report(source(), "No thumbnail for " + std::filesystem::path(*path).filename().string(), 3);
        }
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("nextThumbnail: ") + e.what(), 4);
    }
    std::weak_ptr<bool> alive = alive_;
    timer_ = pv::EventLoop::current().setTimeout(
        [this, alive] {
            if (alive.expired()) return;
            timer_ = 0;
            nextThumbnail();
        },
        THUMB_STEP_MS);
}

void CameraRollChooser::pick(ScrollGridItem& item) {
    auto* cell = dynamic_cast<ImageItem*>(item.displayObject.get());
    if (!cell || hiding()) return;
    const std::string* path = std::any_cast<std::string>(&cell->selectData);
    if (!path) return;
    // Path and callback are copied first because hide empties chosen_; the callback then runs with
    // the dialog already closing.
    const std::string chosen = *path;
    auto fn = chosen_;
    hide();
    if (fn) fn(chosen);
}

void CameraRollChooser::hide(bool animated) {
    if (hiding()) return;
    if (timer_) pv::EventLoop::current().clearTimeout(timer_);
    timer_ = 0;
    queue_.clear();
    // Dropping the callback means that closing by the cross reports nothing.
    chosen_ = {};
    DialogBase::hide(animated);
}
