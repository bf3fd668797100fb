/*
 * Builds and runs the editing dialog for one element: controls write user changes into a private
 * clone, and most look changes are pushed to the live preview after a short shared delay. Pickers
 * open as separate dialogs and answer over the bus, so the handlers registered in the constructor
 * carry the reply back into the clone. Swapping the content between drawing and GIF changes the
 * clone's type and rebuilds the kind-dependent controls in their own holder. The result leaves as
 * a bus message sent just before hiding, and hiding drops both the pending refresh and the bus
 * handlers.
 */
#include "app/screens/edit/properties/PropertiesDialog.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/CustomHand.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/EasyDrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/GIFtoXML.h"
#include "app/drawing/Hand.h"
#include "app/drawing/brushUtils/Brush.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/hands/HandCurrentChange.h"
#include "app/screens/edit/hands/SelectHandDialog.h"
#include "app/screens/edit/images/BrowseImages.h"
#include "app/screens/edit/properties/SelectColour.h"
#include "app/screens/edit/properties/controls/DrawMoveMorphControl.h"
#include "app/screens/edit/properties/controls/TotalTimeControl.h"
#include "app/screens/edit/text/AddEditText.h"
#include "app/screens/playback/PreviewPlayElementProperties.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ColourPickerControl.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/IconClass.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/shell/MouseEvent.h"

#include <any>
#include <cmath>
#include <string_view>

namespace {
const char* const kClassName = "screens.edit.properties::PropertiesDialog";

// Built on the first report and shared by later ones, so opening a dialog costs nothing here.
const LogSource& source() {
    static const LogSource s = LogSource::ofClass(kClassName);
    return s;
}

// The right column starts 15 beyond the preview: 210 + 15 = 225. The rows below are placed by
// hand, so a taller control in one row needs the later ones moved.
constexpr double kRightX = PropertiesDialog::PREVIEW_SIZE + 15;
constexpr double kRow1Y = 135;
constexpr double kRow2Y = 172;
constexpr double kTimingY = 228;
constexpr double kSwatchAt = 180;

// The position in this list is the stored value: colourEffect 1 is "Outline" and 3 is
// "Silhouette". Inserting or reordering names changes the meaning of stored records and breaks the
// index test in updateSwatchVisibility().
const std::vector<std::string>& effectNames() {
    static const std::vector<std::string> names{"Full colour", "Outline", "Greyscale", "Silhouette"};
    return names;
}
// Unlike the effects, blend modes are stored as this text, so the order is free but the spelling
// is what lands in the record.
const std::vector<std::string>& blendNames() {
    static const std::vector<std::string> names{"normal", "multiply", "overlay", "layer",      "add",
                                                "darken", "lighten",  "erase",   "difference", "invert"};
    return names;
}
// Stored as text in loopOptions; renaming an entry here changes what is written to the record.
const std::vector<std::string>& loopNames() {
    static const std::vector<std::string> names{"Fit to time", "Loop"};
    return names;
}

std::vector<ComboItem> items(const std::vector<std::string>& names) {
    return {names.begin(), names.end()};
}

bool isGIF(const ElementProperties& r) { return r.elementType == ElementProperties::TYPE_GIF; }
bool isText(const ElementProperties& r) { return r.elementType == ElementProperties::TYPE_TEXT; }

// A colour answer may arrive as int, uint32_t or double; other types, NaN and infinity give
// nullopt and the message is ignored. For example 16711680.0 becomes 0xFF0000. The int case is
// passed through unmasked, which newColour() makes up for with its own mask.
std::optional<int> colourOf(const BusData& d) {
    if (const auto* i = std::any_cast<int>(&d)) return *i;
    if (const auto* u = std::any_cast<uint32_t>(&d)) return int(*u & 0xFFFFFF);
    if (const auto* n = std::any_cast<double>(&d); n && std::isfinite(*n)) return int(uint32_t(int64_t(*n)) & 0xFFFFFF);
    return std::nullopt;
}

// Points into the message's own data, so it must not be kept beyond the handler. Null means the
// answer held another type, which the replace handlers turn into a failure notice.
const std::vector<uint8_t>* bytesOf(const BusData& d) { return std::any_cast<std::vector<uint8_t>>(&d); }
} // namespace

PropertiesDialog::Pickers PropertiesDialog::defaultPickers() {
    Pickers p;
    p.browseImagesReplace = [] { InstantDialog::showOnDisplayRoot(std::make_shared<BrowseImages>(false)); };
    p.editText = [](std::shared_ptr<ElementProperties> record) {
        InstantDialog::showOnDisplayRoot(std::make_shared<AddEditText>(std::move(record)));
    };
    p.selectHand = [](const std::string& replyID, bool moveIn) {
        InstantDialog::showOnDisplayRoot(std::make_shared<SelectHandDialog>(replyID, moveIn));
    };
    p.currentHand = [](std::shared_ptr<CustomHand> hand) {
        InstantDialog::showOnDisplayRoot(std::make_shared<HandCurrentChange>(std::move(hand)));
    };
    return p;
}

// One set shared by the whole program and returned by reference: an entry changed here affects
// dialogs that are already open too, since they look it up at each press.
PropertiesDialog::Pickers& PropertiesDialog::pickers() {
    static Pickers p = defaultPickers();
    return p;
}

// Walks the canvas in element order and adds up what comes before the record. An earlier element
// with times 3000, -1 and 500 adds 3500, because the -1 is skipped. Without a canvas the start is
// 0.
double PropertiesDialog::startTimeOf(const ElementProperties& record, const DrawCanvas* canvas) {
    if (!canvas) return 0;
    double sum = 0;
    for (int i = 0; i < canvas->elementCount(); ++i) {
        DrawImage* e = canvas->getDrawImageAtIndex(i);
        if (!e || !e->properties) continue;
        const ElementProperties& p = *e->properties;
        // Tested before the adding, so the element's own times are left out of its start.
        if (p.elementID == record.elementID) break;
        // An unusable time of an earlier element counts as nothing.
        for (double t : {p.targetTime(), p.pauseTime(), p.transitionTime})
            if (std::isfinite(t) && t > 0) sum += t;
    }
    return sum;
}

// The order of the steps matters: buildKindControls() uses the preview, the play button, the
// swatch and the holder, so these must exist before it runs. A null record gives a fresh drawing
// record, so clone_ is set from the first step on.
PropertiesDialog::PropertiesDialog(const std::shared_ptr<ElementProperties>& record, DrawCanvas* canvas)
    : DialogBase(IconPicture, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, false, 20, false, true, kClassName),
      canvas_(canvas) {
    // 1. The clone and the title.
    clone_ = record ? std::shared_ptr<ElementProperties>(record->clone())
                    : std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING);
    topText(std::string(isText(*clone_) ? "Text" : "Image") + " properties");
    // Stays empty unless the canvas, its hand and a custom hand are all present; the preview and
    // the full playback both receive this value.
    if (canvas_ && canvas_->hand && canvas_->hand->customHand) projectHandMD5_ = canvas_->hand->customHand->getMD5();

    // 2. The preview box and the live preview.
    const int paper = canvas_ ? canvas_->drawOptions.paperColour : 0xFFFFFF;
    // The box takes the project's paper colour, or white without a canvas; the mask keeps the 24
    // colour bits.
    previewBox_ = ImageFunctions::createSpriteBox(PREVIEW_SIZE, PREVIEW_SIZE, uint32_t(paper) & 0xFFFFFF, 1, 1, false,
                                                  -1, 5);
    addContentChild(previewBox_);
    preview_ = std::make_shared<EasyDrawImage>(clone_, PREVIEW_SIZE, PREVIEW_SIZE, projectHandMD5_);
    preview_->setSnapshotMode(false);
    previewBox_->addChild(preview_);

    // 3. The play button.
    // An invisible box takes the presses over the whole button.
    play_ = ImageFunctions::createSpriteBox(60, 60, 0xFFFFFF, 0);
    auto playArt = AssetPreviewPlay.create();
    // The art lets the mouse through, so presses land on the box beneath it that carries the
    // listener.
    playArt->setMouseEnabled(false);
    play_->addChild(playArt);
    // Centres the 60 wide button in the 210 wide preview: (210 - 60) / 2 = 75.
    play_->setX((PREVIEW_SIZE - 60) / 2);
    play_->setY((PREVIEW_SIZE - 60) / 2);
    play_->setAlpha(0.5);
    play_->setButtonMode(true);
    // A morph has no play button here; the draw style listener and buildKindControls() repeat this
    // test when the style or the kind changes.
    play_->setVisible(clone_->drawStyle != ElementProperties::DRAW_STYLE_MORPH);
    listeners_ += play_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) {
        if (hiding()) return;
        InstantDialog::showOnDisplayRoot(std::make_shared<PreviewPlayElementProperties>(clone_, projectHandMD5_));
    });
    previewBox_->addChild(play_);

    // 4. The colour swatch.
    swatch_ = std::make_shared<ColourPickerControl>(uint32_t(clone_->textColour()) & 0xFFFFFF);
    swatch_->setX(kSwatchAt);
    swatch_->setY(kSwatchAt);
    // The swatch opens the colour dialog with its present value; the choice comes back as the
    // colour message and ends in newColour().
    listeners_ += swatch_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
        if (hiding()) return;
        InstantDialog::showOnDisplayRoot(
            std::make_shared<SelectColour>(MSG_PROPERTIES_COLOUR_SELECTED, swatch_->value()));
    });
    previewBox_->addChild(swatch_);

    // 5-8. The kind's controls and the swatch visibility.
    kindHolder_ = pv::Sprite::create();
    // The holder is added once and stays in place; later rebuilds only exchange its children, so
    // the other content keeps its stacking order.
    addContentChild(kindHolder_);
    buildKindControls();

    // 9. The timing strip.
    timing_ = std::make_shared<TotalTimeControl>(clone_, startMs_ = startTimeOf(*clone_, canvas_));
    timing_->setY(kTimingY);
    addContentChild(timing_);

    // 10. Bottom bar and listeners.
    replace_ = std::make_shared<BookButton>(
        isText(*clone_) ? IconTextEdit : IconPicture, true, [this](pv::MouseEvent*) { replacePressed(); }, false, -1,
        isText(*clone_) ? "buttonhint_properties_replacetext" : "buttonhint_properties_replaceimage");
    addBottomButton(replace_, "align_left");
    // A GIF gets no hand button. If its content is later replaced by a drawing, replaceWithSVG()
    // makes the button then.
    if (!isGIF(*clone_)) {
        hand_ = std::make_shared<BookButton>(IconHandPick, true, [this](pv::MouseEvent*) { handPressed(); }, false, -1,
                                             "buttonhint_properties_hands");
        addBottomButton(hand_, "align_left");
    }
    listen(MSG_PROPERTIES_COLOUR_SELECTED, [this](const BusData& d) {
        if (auto c = colourOf(d)) newColour(*c);
    });
    listen(MSG_IMAGE_SVG_BYTES_REPLACE, [this](const BusData& d) {
        if (const auto* b = bytesOf(d)) replaceWithSVG(*b);
        else replaceFailed("the answer holds no bytes");
    });
    listen(MSG_TEXT_UPDATED, [this](const BusData& d) {
        if (const auto* r = std::any_cast<std::shared_ptr<ElementProperties>>(&d); r && *r) textUpdated(*r);
    });
    // An answer of another type counts as a null hand, which clears the element's own hand.
    listen(MSG_GOT_NEW_HAND_FOR_ELEMENT, [this](const BusData& d) {
        const auto* h = std::any_cast<std::shared_ptr<CustomHand>>(&d);
        newHand(h ? *h : nullptr);
    });
    listen(MSG_PICK_NEW_CUSTOM_HAND, [this](const BusData&) { openHandPicker(); });
    // A GIF chosen as the replacement: the edit screen leaves it to the open dialog.
    listen(MSG_IMAGE_GIF_BYTES_REPLACE, [this](const BusData& d) {
        if (const auto* b = bytesOf(d)) replaceWithGIF(*b);
        else replaceFailed("the answer holds no bytes");
    });
    delete_ = std::make_shared<BookButton>(IconBin, true, [this](pv::MouseEvent*) { deletePressed(); }, false, -1,
                                           "buttonhint_properties_delete");
    addBottomButton(delete_, "align_left");
    lightHandButton();
    addCross();
    addTick([this](pv::MouseEvent*) { tickPressed(); });
}

// The refresh timer and the bus handlers capture this, so both must go before the members do.
// After hide() the list is already empty; otherwise the handlers are forgotten here, provided the
// bus still exists at that point.
PropertiesDialog::~PropertiesDialog() {
    cancelRefresh();
    for (auto& [id, fn] : busListeners_)
        if (VantrelBus::initialised()) VantrelBus::forget(id, fn);
    busListeners_.clear();
}

// The wrapped function is kept together with its id because forgetting a handler needs the same
// pair that was registered.
void PropertiesDialog::listen(const char* id, std::function<void(const BusData&)> fn) {
    auto f = VantrelBus::fn(std::move(fn));
    VantrelBus::listen(id, f);
    busListeners_.emplace_back(id, f);
}

// Listeners go first, so that no handler runs while its control is being taken down. The reset
// pointers then tell which controls the present kind has: effectList_, for example, is null for
// texts and GIFs.
void PropertiesDialog::clearKindControls() {
    kindListeners_.clear();
    kindHolder_->removeChildren();
    style_.reset();
    gifSummary_.reset();
    keepRunning_.reset();
    loopList_.reset();
    blendList_.reset();
    backwards_.reset();
    spacing_.reset();
    brushList_.reset();
    effectList_.reset();
    opacity_.reset();
    rotation_.reset();
    flip_.reset();
    align_.reset();
}

// Runs at opening and again after a content swap. Values are read from the clone as it is now, so
// the caller must set elementType, blendMode and the like before calling.
void PropertiesDialog::buildKindControls() {
    clearKindControls();
    ElementProperties& c = *clone_;

    // 5. The draw style control, built for every kind; shown for texts and drawings.
    style_ = std::make_shared<DrawMoveMorphControl>(clone_, canvas_, -1);
    style_->setX(kRightX);
    if (isGIF(c)) {
        style_->setVisible(false);
        gifSummary_ = std::make_shared<BookText>(14, 0x474747);
        gifSummary_->setWidth(300);
        gifSummary_->setHeight(60);
        gifSummary_->setWordWrap(true);
        gifSummary_->setMultiline(true);
        gifSummary_->setSelectable(false);
        // The summary comes from the preview, not from the clone, so the preview must already hold
        // the GIF when this runs; replaceWithGIF() sees to that.
        gifSummary_->setText(preview_->getGIFDescription());
        gifSummary_->setX(kRightX);
        kindHolder_->addChild(gifSummary_);
        keepRunning_ = std::make_shared<TickboxControl>(300, GetText::message("propertiesdialog_gif_keeprunning"),
                                                        c.keepRunning);
        keepRunning_->setX(kRightX);
        keepRunning_->setY(62);
        kindListeners_ += keepRunning_->addEventListener(
            pv::Event::CHANGE, [this](pv::Event&) { clone_->keepRunning = keepRunning_->value(); });
        kindHolder_->addChild(keepRunning_);
        loopList_ = std::make_shared<ComboBoxControl>(items(loopNames()), "", 145, ComboItem(c.loopOptions));
        loopList_->setX(kRightX);
        loopList_->setY(97);
        kindListeners_ += loopList_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
            clone_->loopOptions = ComboBoxControl::textOf(loopList_->value());
        });
        kindHolder_->addChild(loopList_);
    } else {
        // The control works on the clone itself, so its change event only has to bring the play
        // button in line.
        kindListeners_ += style_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
            play_->setVisible(clone_->drawStyle != ElementProperties::DRAW_STYLE_MORPH);
        });
    }
    kindHolder_->addChild(style_);
    // Needed on a rebuild as well, because the play button lives outside the holder and keeps its
    // earlier visibility.
    play_->setVisible(c.drawStyle != ElementProperties::DRAW_STYLE_MORPH);

    // 6. The first settings row.
    if (isText(c)) {
        backwards_ = std::make_shared<TickboxControl>(150, GetText::message("propertiesdialog_write_backwards"),
                                                      c.textBackwards);
        backwards_->setX(kRightX);
        backwards_->setY(kRow1Y);
        kindListeners_ += backwards_->addEventListener(
            pv::Event::CHANGE, [this](pv::Event&) { clone_->textBackwards = backwards_->value(); });
        kindHolder_->addChild(backwards_);
        spacing_ = std::make_shared<SpinnerControl>(-100, 100, "", 145, 0, 1, " gap", c.textSpacing);
        spacing_->setX(kRightX + 155);
        spacing_->setY(kRow1Y);
        kindListeners_ += spacing_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
            clone_->textSpacing = int(spacing_->value());
            // Spacing alters the drawn text, so the preview is asked to follow; writing backwards,
            // by contrast, is just recorded in the clone.
            scheduleRefresh();
        });
        kindHolder_->addChild(spacing_);
    } else if (isGIF(c)) {
        blendList_ = std::make_shared<ComboBoxControl>(items(blendNames()), "", 145, ComboItem(c.blendMode));
        blendList_->setShowTitleCase(true);
        blendList_->setX(kRightX);
        blendList_->setY(kRow1Y);
        kindListeners_ += blendList_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
            clone_->blendMode = ComboBoxControl::textOf(blendList_->value());
        });
        kindHolder_->addChild(blendList_);
    } else {
        std::vector<std::string> brushes(Brush::SUPPORTED_DISPLAYLIST.begin(), Brush::SUPPORTED_DISPLAYLIST.end());
        brushList_ = std::make_shared<ComboBoxControl>(items(brushes), "", 145);
        brushList_->setSelectedIndex(Brush::brushToListIndex(c.brush));
        // The brush is shown but cannot be changed here, which is why no change listener is
        // attached.
        brushList_->setEnabled(false);
        brushList_->setX(kRightX);
        brushList_->setY(kRow1Y);
        kindHolder_->addChild(brushList_);
        effectList_ = std::make_shared<ComboBoxControl>(items(effectNames()), "", 145);
        // The list wraps a stored value outside 0..3; the clone keeps it until a change.
        effectList_->setSelectedIndex(c.colourEffect);
        effectList_->setX(kRightX + 155);
        effectList_->setY(kRow1Y);
        kindListeners_ += effectList_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { colourEffectChanged(); });
        kindHolder_->addChild(effectList_);
    }

    // 7. The second settings row.
    const double opacity = std::isfinite(c.opacity) ? c.opacity * 100 : 100;
    opacity_ = std::make_shared<SpinnerControl>(0, 100, "", 145, 0, 5, "% solid", opacity);
    opacity_->setX(kRightX);
    opacity_->setY(kRow2Y);
    kindListeners_ += opacity_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
        clone_->opacity = opacity_->value() / 100;
        scheduleRefresh();
    });
    kindHolder_->addChild(opacity_);
    // Scales a button from its standard side to 30, so that it fits the row beside the spinners.
    auto small = [](std::shared_ptr<BookButton> b) {
        b->setScaleX(30 / BookButton::SIDE);
        b->setScaleY(30 / BookButton::SIDE);
        return b;
    };
    if (isText(c)) {
        align_ = small(std::make_shared<BookButton>(IconAlign, true, [this](pv::MouseEvent*) {
            // Each press moves on: left to center, center to right, right to left. An unknown or
            // empty alignment goes to center.
            const std::string& a = clone_->textAlign();
            clone_->setTextAlign(a == "center" ? "right" : a == "right" ? "left" : "center");
            scheduleRefresh();
        }));
        align_->setX(kRightX + 150);
        align_->setY(kRow2Y);
        kindHolder_->addChild(align_);
    } else {
        flip_ = small(std::make_shared<BookButton>(IconFlip, true, [this](pv::MouseEvent*) {
            clone_->flipFlop();
            scheduleRefresh();
        }));
        flip_->setX(kRightX + 150);
        flip_->setY(kRow2Y);
        kindHolder_->addChild(flip_);
    }
    // A rotation that is not finite shows as 0, without being written back to the clone.
    const double rotation = std::isfinite(c.rotation) ? c.rotation : 0;
    rotation_ = std::make_shared<SpinnerControl>(-3600, 3600, "", 105, 0, 1, "\xC2\xB0", rotation);
    rotation_->setX(kRightX + 190);
    rotation_->setY(kRow2Y);
    kindListeners_ += rotation_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) {
        clone_->rotation = rotation_->value();
        scheduleRefresh();
    });
    kindHolder_->addChild(rotation_);

    // 8. The swatch visibility.
    updateSwatchVisibility();
}

// GIFs have no swatch and texts do. For a drawing it depends on the index shown in the list, not
// on the stored colourEffect, because the two can differ until a change; Outline (1) and
// Silhouette (3) show it.
void PropertiesDialog::updateSwatchVisibility() {
    if (isGIF(*clone_)) swatch_->setVisible(false);
    else if (isText(*clone_)) swatch_->setVisible(true);
    else {
        const int shown = effectList_ ? effectList_->selectedIndex() : 0;
        swatch_->setVisible(shown == 1 || shown == 3);
    }
}

// Also reached from newColour(), for texts and GIFs too. The type and null tests limit the write
// to drawings, where the index shown in the list is stored; the other kinds just get the refresh.
void PropertiesDialog::colourEffectChanged() {
    updateSwatchVisibility();
    if (effectList_ && clone_->elementType == ElementProperties::TYPE_DRAWING)
        clone_->colourEffect = effectList_->selectedIndex();
    scheduleRefresh();
}

// The mask brings the int case of colourOf() down to 24 bits, so -1 becomes 0xFFFFFF. Swatch and
// clone are set before the refresh is scheduled, and thus agree when it runs.
void PropertiesDialog::newColour(int colour) {
    colour &= 0xFFFFFF;
    swatch_->setValue(uint32_t(colour));
    clone_->setTextColour(colour);
    colourEffectChanged();
}

// Restarts the delay at each call, so a run of changes costs one redraw: changes at 0, 100 and 200
// ms give a single refresh at about 450 ms. Without an event loop nothing is scheduled.
void PropertiesDialog::scheduleRefresh() {
    cancelRefresh();
    auto* loop = pv::EventLoop::currentOrNull();
    if (!loop) return;
    refreshTimer_ = loop->setTimeout(
        [this] {
            // Cleared first, so that refreshPending() is false during the redraw and a later
            // cancel does not touch a timer that has already fired.
            refreshTimer_ = 0;
            ++refreshes_;
            preview_->previewProperties(clone_);
        },
        REFRESH_DELAY_MS);
}

// Zero stands for no timer, which makes repeated calls harmless. The id is reset even when the
// loop is gone, so refreshPending() cannot stay true.
void PropertiesDialog::cancelRefresh() {
    if (refreshTimer_ == 0) return;
    if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(refreshTimer_);
    refreshTimer_ = 0;
}

// Lit means that the element has a hand of its own. The button is null when the dialog was opened
// on a GIF.
void PropertiesDialog::lightHandButton() {
    if (hand_) hand_->setHighlight(!clone_->customHandMD5.empty());
}

// Reached by the hand button and by the bus message asking for another hand, so it repeats the
// closing and GIF tests itself. The reply id makes the choice come back to newHand().
void PropertiesDialog::openHandPicker() {
    if (hiding() || isGIF(*clone_)) return;
    if (const auto& open = pickers().selectHand)
        open(MSG_GOT_NEW_HAND_FOR_ELEMENT, clone_->drawStyle == ElementProperties::DRAW_STYLE_MOVEIN);
    else
        SupportLog::report(source(), "no hand picker to open", 2);
}

// Without an own hand the press goes straight to the picker; with one it first shows the present
// hand. The hand passed on stays null when there is no application data to look it up in.
void PropertiesDialog::handPressed() {
    if (hiding()) return;
    if (clone_->customHandMD5.empty()) {
        openHandPicker();
        return;
    }
    std::shared_ptr<CustomHand> installed;
    if (DrawGlobals::appData) installed = DrawGlobals::appData->getHandFromMD5(clone_->customHandMD5);
    if (const auto& open = pickers().currentHand) open(installed);
    else SupportLog::report(source(), "no current-hand dialog to open", 2);
}

// Null removes the element's own hand by emptying the MD5. The preview is not refreshed, since it
// was given the project's hand separately.
void PropertiesDialog::newHand(const std::shared_ptr<CustomHand>& hand) {
    clone_->customHandMD5 = hand ? hand->getMD5() : "";
    lightHandButton();
}

// A text is edited through the clone itself, which is handed to the text dialog; drawings and GIFs
// both use the image picker, and the type of its answer decides what the element becomes.
void PropertiesDialog::replacePressed() {
    if (hiding()) return;
    if (isText(*clone_)) {
        if (const auto& open = pickers().editText) open(clone_);
        else SupportLog::report(source(), "no text dialog to open", 2);
        return;
    }
    if (const auto& open = pickers().browseImagesReplace) open();
    else SupportLog::report(source(), "no image picker to open", 2);
}

// The precise reason goes to the support log, while the user sees a general message. Callers get
// here before touching the clone, which is what keeps the old content.
void PropertiesDialog::replaceFailed(const std::string& why) {
    SupportLog::report(source(), "replacement refused, the element keeps its content: " + why, 3);
    InstantDialog::show(GetText::message("propertiesdialog_replace_failed_title"),
                        GetText::message("propertiesdialog_replace_failed_text"), false, true);
}

void PropertiesDialog::replaceWithSVG(const std::vector<uint8_t>& bytes) {
    if (hiding() || isText(*clone_)) return;
    // Parsed into a new document, so a failure leaves the clone's present drawing as it was. XML
    // without a root element is refused as well, with no parser message to add.
    auto doc = std::make_shared<pugi::xml_document>();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto parsed = pv::Xml::parse(*doc, text);
    if (!parsed.ok || !doc->document_element()) {
        replaceFailed("the bytes (" + std::to_string(bytes.size()) + ") are not an XML document" +
                      (parsed.ok ? std::string() : ": " + parsed.message));
        return;
    }
    // A drawing replacing a drawing needs no more than this and a refresh: type, blend and
    // controls stay.
    clone_->drawingXML = doc;
    if (isGIF(*clone_)) {
        // A drawing for a GIF: the element becomes a drawing with a drawing's blend.
        clone_->elementType = ElementProperties::TYPE_DRAWING;
        clone_->blendMode = "normal";
        buildKindControls();
        // Missing if the dialog was opened on a GIF; if it was opened on a drawing that became a
        // GIF, the button exists and is merely hidden. Both cases end with it visible and its
        // highlight set anew.
        if (!hand_) {
            hand_ = std::make_shared<BookButton>(IconHandPick, true, [this](pv::MouseEvent*) { handPressed(); }, false,
                                                 -1, "buttonhint_properties_hands");
            addBottomButton(hand_, "align_left");
        }
        hand_->setVisible(true);
        lightHandButton();
    }
    scheduleRefresh();
}

void PropertiesDialog::replaceWithGIF(const std::vector<uint8_t>& bytes) {
    if (hiding() || isText(*clone_)) return;
    // The size test comes first so that the four bytes can be read. "GIF8" begins both signatures,
    // GIF87a and GIF89a, which are six bytes long, hence the minimum of 6.
    if (bytes.size() < 6 || std::string_view(reinterpret_cast<const char*>(bytes.data()), 4) != "GIF8") {
        replaceFailed("the bytes (" + std::to_string(bytes.size()) + ") are not a GIF");
        return;
    }
    // Remembered before the type is overwritten. A GIF replacing a GIF keeps the blend mode chosen
    // for it; a former drawing gets "multiply" and loses its hand button.
    const bool wasGIF = isGIF(*clone_);
    clone_->drawingXML = GIFtoXML::encode(bytes);
    clone_->elementType = ElementProperties::TYPE_GIF;
    // Worked out from the frames when the element is prepared.
    clone_->setTargetTime(-1);
    if (!wasGIF) {
        clone_->blendMode = "multiply";
        if (hand_) hand_->setVisible(false);
    }
    // Done at once rather than through the delay, because buildKindControls() reads the GIF
    // description from the preview right after. A refresh still pending would only repeat this, so
    // it is cancelled.
    preview_->previewProperties(clone_);
    ++refreshes_;
    cancelRefresh();
    buildKindControls();
}

void PropertiesDialog::textUpdated(const std::shared_ptr<ElementProperties>& record) {
    if (hiding()) return;
    // Only the element being edited: a record from another opening is not ours.
    if (record->elementID != clone_->elementID) return;
    // The answered record takes the clone's place, so the tick and the delete message send this
    // one from now on.
    clone_ = record;
    swatch_->setValue(uint32_t(clone_->textColour()) & 0xFFFFFF);
    scheduleRefresh();
}

// Scans in canvas order, and whichever id comes first decides. With ids 4, 7, 9 and element 7
// being edited, source 4 is valid unless it is a text, while source 9 is not, as 7 is met first.
// An element naming itself also fails, because its own id is tested before the source. Zero means
// no source is chosen.
bool PropertiesDialog::morphSourceValid() const {
    if (clone_->morphFromID == 0 || !canvas_) return false;
    for (int i = 0; i < canvas_->elementCount(); ++i) {
        DrawImage* e = canvas_->getDrawImageAtIndex(i);
        if (!e || !e->properties) continue;
        const ElementProperties& p = *e->properties;
        if (p.elementID == clone_->elementID) return false;
        if (p.elementID == clone_->morphFromID) return !isText(p);
    }
    return false;
}

void PropertiesDialog::deletePressed() {
    if (hiding()) return;
    InstantDialog::show(GetText::message("propertiesdialog_delete_element_title"),
                        GetText::message("propertiesdialog_delete_element_text"), true, true,
                        [this, life = lifeToken()](pv::MouseEvent*) {
                            // The question can outlive this dialog. The token is tested first,
                            // because hiding() may only be called while the object still exists.
                            if (life.expired() || hiding()) return;
                            // The dialog removes nothing itself; it announces the clone and then
                            // closes.
                            VantrelBus::tell(MSG_DELETE_ELEMENT_FROM_MAINCANVAS, clone_);
                            hide();
                        });
}

void PropertiesDialog::tickPressed() {
    if (hiding()) return;
    // A morph without a usable source is refused and the dialog stays open for correction. A
    // source of 0 just means none was picked, so that case is not logged.
    if (clone_->drawStyle == ElementProperties::DRAW_STYLE_MORPH && !morphSourceValid()) {
        if (clone_->morphFromID != 0)
            SupportLog::report(source(), "morph source " + std::to_string(clone_->morphFromID) +
                                             " is no earlier drawing or GIF: refused", 2);
        InstantDialog::show(GetText::message("propertiesdialog_morph_from_title"),
                            GetText::message("propertiesdialog_morph_from_text"), false, true);
        return;
    }
    VantrelBus::tell(MSG_REPLACE_PROPERTIES, clone_);
    hide();
}

// The handlers are forgotten before the base class starts closing, so a late picker answer cannot
// alter the clone. Emptying the list leaves the destructor nothing to forget.
void PropertiesDialog::hide(bool animated) {
    cancelRefresh();
    for (auto& [id, fn] : busListeners_) VantrelBus::forget(id, fn);
    busListeners_.clear();
    DialogBase::hide(animated);
}

// A button hidden after a change to GIF counts as absent, the same as one that was not built.
BookButton* PropertiesDialog::handButton() const { return hand_ && hand_->visible() ? hand_.get() : nullptr; }
