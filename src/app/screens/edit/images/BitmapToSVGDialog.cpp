/*
 * Leads picked bitmap bytes through a chain of timed steps to a set of style tiles, and turns a
 * tapped tile into an SVG document sent over the bus. The steps run in a fixed order: decode and
 * analyse, trace one colour per step, then build the tiles. They share one timer slot and hand
 * their results on in picture_, analysis_ and points_. A failed decode or analysis ends the chain
 * with a message. The tap starts a separate timer that works on copies, so it can outlive the
 * dialog.
 */
#include "app/screens/edit/images/BitmapToSVGDialog.h"

#include <algorithm>

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/images/BitmapImportImagePreview.h"
#include "app/images/ImageFavourites.h"
#include "app/screens/edit/images/BrowseImages.h"
#include "app/ui/align/Alignment.h"
#include "app/ui/controls/BookClip.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/defines/IconClass.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/utilities/LogSource.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageDecoder.h"
#include "platform/display/PNGEncoder.h"

namespace {
constexpr const char* kClassName = "screens.edit.images::BitmapToSVGDialog";
const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}
} // namespace

BitmapToSVGDialog::BitmapToSVGDialog(std::vector<uint8_t> bytes, bool addMode_)
    : DialogBase(IconPicture, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName),
      addMode(addMode_), bytes_(std::move(bytes)) {
    topText(GetText::message("bitmap_import_title"));
    scrollGrid_ = std::make_shared<ScrollGrid>(false, [this](ScrollGridItem& item) { selectWhichMethod(item); });
    scrollGrid_->fixedWidth = int(PREVIEW_SIZE);
    scrollGrid_->fixedHeight = int(PREVIEW_SIZE);
    addContentChild(scrollGrid_, Alignment::ALIGN_FULL);
    addCross();
    schedule(&BitmapToSVGDialog::loadedComplete, 0);
    GlobalProgress::showProgress(1);
}

BitmapToSVGDialog::~BitmapToSVGDialog() { cancelStep(); }

// Runs a step later from the event loop. The weak token is tested before this is touched, and
// step_ is zeroed before the step runs, so the id stored when a step schedules its successor is
// kept. A hiding dialog skips the step, and with it the scheduling of the next one, which ends the
// chain.
void BitmapToSVGDialog::schedule(void (BitmapToSVGDialog::*step)(), double delayMs) {
    std::weak_ptr<bool> alive = alive_;
    step_ = pv::EventLoop::current().setTimeout(
        [this, alive, step] {
            if (!alive.lock()) return;
            step_ = 0;
            if (!hiding()) (this->*step)();
        },
        delayMs);
}

void BitmapToSVGDialog::cancelStep() {
    if (step_)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(step_);
    step_ = 0;
}

void BitmapToSVGDialog::loadedComplete() {
    // Camera photos exceed the bitmap limit: a JPEG is read reduced instead.
    auto decoded = pv::ImageDecoder::decodeReduced(bytes_);
    bytes_.clear();
    if (!decoded) {
        SupportLog::report(source(), "loadedComplete: the picture does not decode: " + decoded.error, 4);
        botText(GetText::message("bitmap_import_unreadable"));
        return;
    }
    picture_ = decoded.bitmap;
    analysis_ = BitmapImportTracing::analyse(*picture_, DrawGlobals::defaultImageQuality);
    // A picture that decoded can still yield no analysis. Returning without scheduling leaves the
    // dialog open with the message and no tiles.
    if (!analysis_) {
        picture_.reset();
        botText(GetText::message("bitmap_import_unreadable"));
        return;
    }
    colourIndex_ = 0;
    schedule(&BitmapToSVGDialog::nextColour, COLOUR_STEP_MS);
}

// Goes back to the loop between colours. With maxColours 3 the progress reads 1/3, 2/3 and 1, and
// the fourth call finds index 3 and builds the tiles. With 0 the first call finishes at once,
// before the division below is reached.
void BitmapToSVGDialog::nextColour() {
    if (colourIndex_ >= analysis_->maxColours) {
        finishProcess();
        return;
    }
    BitmapImportTracing::buildPointsForColour(analysis_->simpleColourBitmap,
                                              analysis_->colours[size_t(colourIndex_)].colour, analysis_->scalePoint,
                                              points_);
    ++colourIndex_;
    setDialogProgress(double(colourIndex_) / analysis_->maxColours);
    schedule(&BitmapToSVGDialog::nextColour, COLOUR_STEP_MS);
}

// Draws the picture over the polaroid frame and wraps the result as a zigzag tile. A caught
// exception gives null, which finishProcess leaves out of the grid.
std::shared_ptr<BitmapImportImagePreview> BitmapToSVGDialog::polaroidTile() {
    std::shared_ptr<BookClip> frame = AssetPolaroid.create();
    const int fw = std::max(1, int(frame->pv::DisplayObject::width()));
    const int fh = std::max(1, int(frame->pv::DisplayObject::height()));
    try {
        auto framed = pv::BitmapData::create(fw, fh, true, 0);
        framed->draw(*frame, {}, {}, pv::BlendMode::Normal, std::nullopt, true);
        // The smaller ratio fits the whole picture into the square. For 1520 x 760, k is min(0.5,
        // 1) = 0.5, so it is drawn 760 x 380; with the centre at 40 + 380 = 420 its corner lands
        // at x = 420 - 380 = 40 and y = 420 - 190 = 230.
        const double k = std::min(POLAROID_CONTENT_SIDE / picture_->width(), POLAROID_CONTENT_SIDE / picture_->height());
        const double cx = POLAROID_CONTENT_X + POLAROID_CONTENT_SIDE / 2;
        const double cy = POLAROID_CONTENT_Y + POLAROID_CONTENT_SIDE / 2;
        pv::Matrix m(k, 0, 0, k, cx - picture_->width() * k / 2, cy - picture_->height() * k / 2);
        framed->draw(*picture_, m, {}, pv::BlendMode::Normal, std::nullopt, true);
        std::vector<uint8_t> png = pv::PNGEncoder::encode(*framed);
        double segEach = 0;
        auto zigzag = BitmapImportTracing::createColourInPoints(fw, fh, segEach);
        return std::make_shared<BitmapImportImagePreview>(std::move(png), pv::Point(fw, fh), std::move(zigzag), false,
                                                          segEach, PREVIEW_SIZE, PREVIEW_SIZE);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("finishProcess: ") + e.what(), 4);
        return nullptr;
    }
}

void BitmapToSVGDialog::finishProcess() {
    setDialogProgress(0);
    const auto& a = *analysis_;
    double segEach = 0;
    auto zigzag = BitmapImportTracing::createColourInPoints(a.pngSize.x, a.pngSize.y, segEach);
    std::vector<std::shared_ptr<BitmapImportImagePreview>> tiles = {
        std::make_shared<BitmapImportImagePreview>(a.pngBytes, a.pngSize, points_, true, 0, PREVIEW_SIZE,
                                                   PREVIEW_SIZE),
        std::make_shared<BitmapImportImagePreview>(a.pngBytes, a.pngSize, points_, false, 0, PREVIEW_SIZE,
                                                   PREVIEW_SIZE),
        std::make_shared<BitmapImportImagePreview>(a.pngBytes, a.pngSize, std::move(zigzag), false, segEach,
                                                   PREVIEW_SIZE, PREVIEW_SIZE),
        polaroidTile(),
    };
    // Released only now because polaroidTile, called in the list above, still draws from it.
    picture_.reset();
    for (auto& t : tiles)
        if (t) scrollGrid_->addItem(std::make_shared<ScrollGridItem>(t));
}

// The pointers are borrowed from the grid's items and last no longer than those do.
std::vector<BitmapImportImagePreview*> BitmapToSVGDialog::tiles() const {
    std::vector<BitmapImportImagePreview*> out;
    for (int i = 0; i < scrollGrid_->itemCount(); ++i)
        if (auto t = std::dynamic_pointer_cast<BitmapImportImagePreview>(scrollGrid_->getItem(i)->displayObject))
            out.push_back(t.get());
    return out;
}

void BitmapToSVGDialog::selectWhichMethod(ScrollGridItem& item) {
    auto tile = std::dynamic_pointer_cast<BitmapImportImagePreview>(item.displayObject);
    if (!tile || chosen_ || hiding()) return;
    // Set before the delayed writing starts, so a second tap cannot write a second document.
    chosen_ = true;
    GlobalProgress::showProgress(-1);
    // The dialog fades out before the writing runs, so the writing holds
    // what it needs itself.
    const bool lineOnly = tile->lineOnlyMode();
    // The lambda below captures by value; naming the member there would capture this instead and
    // reach into a dialog that may be gone.
    const bool add = addMode;
    auto strokes = tile->colourPoints();
    const double segEach = tile->segEach;
    const pv::Point size = tile->size;
    auto png = tile->pngBytes;
    // The id is not kept in step_, so cancelStep in the destructor does not stop the writing.
    pv::EventLoop::current().setTimeout(
        [=] {
            const std::string doc =
                BitmapImportTracing::createXMLFromPoints(strokes, size, segEach, lineOnly, png);
            std::vector<uint8_t> bytes(doc.begin(), doc.end());
            try {
                auto recent = std::make_shared<ImageFavourites>();
                recent->addToFavourtiesFile(bytes);
                ImageFavourites::finishInBackground(std::move(recent));
            } catch (const std::exception& e) {
                // Failing to store the recent image is logged and does not keep the document from
                // being told below.
                SupportLog::report(source(), std::string("Cannot add to the recent images: ") + e.what(), 4);
            }
            VantrelBus::tell(add ? BrowseImages::MSG_IMAGE_SVG_BYTES_ADD : BrowseImages::MSG_IMAGE_SVG_BYTES_REPLACE,
                             bytes);
            GlobalProgress::showProgress(1);
        },
        WRITE_DELAY_MS);
    hide();
}
