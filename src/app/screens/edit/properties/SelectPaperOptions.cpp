/*
 * Edits a private clone of the drawing options and tells the whole clone on the bus when the user
 * settles. The colour button opens SelectColour, whose answer comes back through a bus listener
 * and repaints the samples but saves nothing yet. A texture tap stores its style and saves at
 * once, while the tick saves with the style already in the clone. Both end in save(), which runs
 * once per dialog. The listener captures this, so it has to be taken off the bus before the object
 * goes.
 */
#include "app/screens/edit/properties/SelectPaperOptions.h"

#include "app/drawing/OverPlotlets.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/properties/SelectColour.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/defines/IconClass.h"
#include "app/utilities/SupportLog.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"

#include <any>
#include <cmath>

namespace {
const char* const kClassName = "screens.edit.properties::SelectPaperOptions";

const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}
} // namespace

SelectPaperOptions::SelectPaperOptions(const DrawOptions& options)
    : DialogBase(IconPaper, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName),
      clone_(options.clone()) {
    topText(GetText::message("selectpaperoptions_paper_options"));
    // The function is kept in a member because forgetting it later needs the same one that was
    // registered. The pointer form of the cast gives null for data that is not an int, and such a
    // message is ignored.
    colourListener_ = VantrelBus::fn([this](const BusData& d) {
        if (const auto* c = std::any_cast<int>(&d)) colourChosen(*c);
    });
    VantrelBus::listen(MSG_PAPER_COLOUR_SELECTED, colourListener_);

    grid_ = std::make_shared<ScrollGrid>(false, [this](ScrollGridItem& item) { textureTapped(item); });
    sampleColour_ = uint32_t(clone_.paperColour) & 0xFFFFFF;
    for (int style = 0; style < STYLES; ++style) {
        // The clip the canvas lays over the paper for the style; plain paper has none.
        auto clip = std::make_shared<OverPlotlets>();
        // The style's clip is drawn once into a transparent bitmap, which then lies over the
        // holder at half alpha in multiply mode. The paper colour is the holder's own background,
        // so a new colour needs only that background repainted and the textures stay as they are.
        clip->setStyleIndex(style);
        clip->setWidth(SAMPLE_WIDTH);
        clip->setHeight(SAMPLE_HEIGHT);
        auto bits = pv::BitmapData::create(SAMPLE_WIDTH, SAMPLE_HEIGHT, true, 0x00FFFFFF);
        bits->draw(*clip, {}, {}, pv::BlendMode::Normal, std::nullopt, true);
        auto texture = std::make_shared<pv::Bitmap>(bits);
        texture->setSmoothing(true);
        texture->setBlendMode(pv::BlendMode::Multiply);
        texture->setAlpha(0.5);
        auto holder = pv::Sprite::create();
        holder->addChild(texture);
        samples_[size_t(style)] = holder;
        textures_[size_t(style)] = texture;
        // The style travels in the item as an int, the type textureTapped() casts back to.
        grid_->addItem(std::make_shared<ScrollGridItem>(holder, "", "", true, "", std::any(style)));
    }
    // Has to follow the loop, since it goes through all the holders and each must exist.
    paintSamples();
    addContentChild(grid_, "align_full");

    // The clone's colour is read at the press, so reopening the dialog starts from the last
    // choice. Masked to 24 bits it can't be -1, so the hex field opens with a code in it.
    colour_ = std::make_shared<BookButton>(
        IconColour, true,
        [this](pv::MouseEvent*) {
            if (hiding()) return;
            InstantDialog::showOnDisplayRoot(
                std::make_shared<SelectColour>(MSG_PAPER_COLOUR_SELECTED, uint32_t(clone_.paperColour) & 0xFFFFFF));
        },
        false, -1, "buttonhint_selectpaper_colour");
    addBottomButton(colour_, "align_left");
    vignette_ = std::make_shared<ComboBoxControl>(
        std::vector<ComboItem>{std::string("No vignette"), std::string("Soft vignette"), std::string("Hard vignette")},
        "", 170);
    const double v = clone_.vignette;
    // Converting NaN or infinity to int is undefined in C++, so those fall back to entry 0; a
    // finite value loses its fraction, 1.7 giving 1.
    vignette_->setSelectedIndex(std::isfinite(v) ? int(v) : 0);
    vignette_->setX(55);
    vignette_->setY(10);
    toolbarBottom->addChild(vignette_);

    addCross();
    addTick([this](pv::MouseEvent*) { save(); }, false);
}

SelectPaperOptions::~SelectPaperOptions() { stopListening(); }

// Runs from both destroyThis() and the destructor. The reset at the end makes the second call do
// nothing, and a bus that is not initialised is left alone.
void SelectPaperOptions::stopListening() {
    if (colourListener_ && VantrelBus::initialised()) VantrelBus::forget(MSG_PAPER_COLOUR_SELECTED, colourListener_);
    colourListener_.reset();
}

void SelectPaperOptions::destroyThis() {
    stopListening();
    DialogBase::destroyThis();
}

void SelectPaperOptions::paintSamples() {
    for (auto& holder : samples_) {
        auto& g = holder->graphics();
        g.clear();
        g.beginFill(sampleColour_, 1);
        g.drawRect(0, 0, SAMPLE_WIDTH, SAMPLE_HEIGHT);
        g.endFill();
    }
}

// Changes the clone and the samples only; the rest of the program hears of the colour when save()
// tells the clone.
void SelectPaperOptions::colourChosen(int colour) {
    clone_.paperColour = colour & 0xFFFFFF;
    sampleColour_ = uint32_t(clone_.paperColour);
    paintSamples();
}

void SelectPaperOptions::textureTapped(ScrollGridItem& item) {
    const auto* style = std::any_cast<int>(&item.messageData);
    // Checked before the clone is touched, so a tap during hiding leaves the style alone.
    if (!style || hiding()) return;
    clone_.paperStyle = *style;
    save();
}

// The vignette list has no listener, so its value enters the clone only here. saved_ is set before
// the bus is told, which keeps a second call from telling the options twice.
void SelectPaperOptions::save() {
    if (saved_ || hiding()) return;
    saved_ = true;
    clone_.vignette = vignette_->selectedIndex();
    SupportLog::report(source(), "paper style " + std::to_string(clone_.paperStyle) + ", colour " +
                                     SelectColour::hexText(uint32_t(clone_.paperColour)) + ", vignette " +
                                     std::to_string(int(clone_.vignette)), 1);
    VantrelBus::tell(MSG_OPTIONS_CHANGED, clone_);
    hide();
}
