/*
 * Builds a dialog as a full-screen container with a centred panel, which holds the optional
 * toolbars and the masked content. The constructor creates the parts and then calls resize, which
 * lays them out and starts the fade-in; when that ends, the keyboard focus is placed. Later stage
 * resizes take the same layout path. Closing goes through hide, which blocks further presses,
 * fades out and ends in destroyThis. An alpha of 0 marks a dialog not yet shown, and hiding_ marks
 * one on its way out.
 */
#include "app/ui/dialogs/DialogBase.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/GoogleLog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/FocusTarget.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/defines/ColourPalette.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/ui/utilities/ToolkitState.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/InputDispatcher.h"
#include "platform/tween/Tween.h"

#include <algorithm>
#include <cmath>

namespace {

// Tweens the alpha of o. The getter and setter hold o as a plain pointer, so callers pass the
// dialog's life token as the guard.
void fadeTo(pv::DisplayObject* o, double to, double seconds, std::weak_ptr<const void> guard,
            std::function<void()> done = {}, double delay = 0, bool overwrite = true) {
    pv::Tween::Options opt;
    opt.duration = seconds;
    opt.delay = delay;
    opt.overwrite = overwrite;
    opt.guard = std::move(guard);
    opt.onComplete = std::move(done);
    pv::Tween::to(o, {{[o] { return o->alpha(); }, [o](double v) { o->setAlpha(v); }, to}}, opt);
}

} // namespace

std::vector<DialogBase*>& DialogBase::dialogsOpen() { return ToolkitState::current().dialogsOpen; }

DialogBase::DialogBase(IconClass iconClass, bool topBar, bool bottomBar, double width, double height,
                       bool backingArt, double contentBorder, bool opaqueBlankout, bool backingVisible,
                       std::string className)
    : className_(std::move(className)), contentBorder_(contentBorder) {
    // A side of -1 stands for the whole screen and 0 has its own meaning in panelSide, so both
    // pass. Other negative values, NaN and infinities become -1: a width of -5 is logged and
    // treated as -1.
    for (double* side : {&width, &height})
        if (!std::isfinite(*side) || (*side < 0 && *side != -1)) {
            SupportLog::report(LogSource::ofClass(className_),
                               "requested size " + pv::numberToString(*side) + " taken as the whole size", 1);
            *side = -1;
        }
    // A panel larger than the screen falls back to the whole screen: 1200 on a screen 1000 wide
    // becomes -1. While the screen size is still 0 the request is kept as it is.
    if (DrawGlobals::screenWidth > 0 && width > DrawGlobals::screenWidth) width = -1;
    if (DrawGlobals::screenHeight > 0 && height > DrawGlobals::screenHeight) height = -1;
    dialogsOpen().push_back(this);
    if (DrawGlobals::stage)
        resizeListener_ = DrawGlobals::stage->addEventListener(pv::Event::RESIZE, [this](pv::Event&) { resize(); });
    wid = width;
    hei = height;
    // Besides hiding the dialog until it is laid out, this is the state that makes setWidth and
    // setHeight start the fade-in.
    setAlpha(0);

    // A panel that fills both sides leaves nothing around it to darken.
    if (!(width == -1 && height == -1)) {
        blankout = opaqueBlankout ? ImageFunctions::createSpriteBox(800, 600, 0x000000, 1)
                                  : ImageFunctions::createSpriteBox(800, 600, ColourPalette::DIALOG_BACKGROUND, 0.5);
        addChildAligned(blankout, Alignment::ALIGN_FULL_SCREEN);
    }
    if (backingArt) {
        addChildAligned(AssetBackingBackgroundSky.create(), Alignment::ALIGN_FULL_SCREEN);
        botLeft = AssetBackingArtBottomLeft.create();
        topRight = AssetBackingArtFloatTopRight.create();
        addChild(botLeft);
        addChild(topRight);
    }

    backing = std::make_shared<ContainerBase>();
    addChild(backing);
    // Sides of -1 and 0 have no pixel size yet, so the box starts at 10 until the layout stretches
    // it. An invisible backing keeps its box, with alpha 0.
    panelBox_ = ImageFunctions::createSpriteBox(width > 0 ? width : 10, height > 0 ? height : 10,
                                                ColourPalette::DIALOG_BACKING, 1, backingVisible ? 1 : 0);
    backing->addChildAligned(panelBox_, Alignment::ALIGN_FULL);
    contentMask = ImageFunctions::createSpriteBox(10, 10, 0, 1);
    backing->addChild(contentMask);
    contentHolder = std::make_shared<ContainerBase>();
    contentHolder->setX(contentBorder);
    contentHolder->setY(contentBorder);
    contentHolder->setMask(contentMask);

    if (topBar) {
        toolbarTop = std::make_shared<Toolbar>(-1, true);
        backing->addChildAligned(toolbarTop, Alignment::ALIGN_TOP);
        if (iconClass) {
            auto icon = iconClass.create();
            // The toolbar gets a bitmap picture of the icon, centred in a 50 x 50 cell, and the
            // drawn clip itself is not kept.
            auto picture = ImageFunctions::imageFromBitmapData(ImageFunctions::imageToBitmapData(*icon));
            toolbarTop->addChildAligned(ImageFunctions::imageCenteredWithin(picture, 50, 50), Alignment::ALIGN_LEFT);
        }
    }
    if (bottomBar) {
        toolbarBottom = std::make_shared<Toolbar>(-1, false);
        backing->addChildAligned(toolbarBottom, Alignment::ALIGN_BOTTOM);
        progressStrip_ = ImageFunctions::createSpriteBox(1, 50, ColourPalette::PERCENT_IN_BOT_BAR);
        // Above the bar's background, below its buttons.
        toolbarBottom->addChildAt(progressStrip_, 1);
        setDialogProgress(0);
    }
    placeMask();
    // Borders of 0 and 20 have alignments of their own; another width uses the general one, with
    // the holder's position set above.
    if (contentBorder == 0)
        backing->addChildAligned(contentHolder, Alignment::ALIGN_FULL);
    else if (contentBorder == 20)
        backing->addChildAligned(contentHolder, Alignment::ALIGN_FULL_BORDER_20);
    else
        backing->addChildAligned(contentHolder, Alignment::ALIGN_FULL_BORDERS);

    SupportLog::report(LogSource::ofClass(className_), "SHOW", 0);
    GoogleLog::logScreen(className_);
    // This has to come last, because the layout uses the panel, the content holder and its mask.
    // With a screen size of 0 it does nothing, and the dialog stays at alpha 0 until a later
    // resize.
    resize();
}

// Covers a dialog that is dropped without destroyThis. The list belongs to the toolkit state,
// which is not asked for once there is no event loop.
DialogBase::~DialogBase() {
    if (pv::EventLoop::currentOrNull()) std::erase(dialogsOpen(), this);
}

// The mask is a sibling of the content holder in the panel, so it must be given the same position
// and size. Later layouts repeat this one axis at a time in setWidth and setHeight.
void DialogBase::placeMask() {
    contentMask->setX(contentHolder->x());
    contentMask->setY(contentHolder->y());
    contentMask->setWidth(contentHolder->width());
    contentMask->setHeight(contentHolder->height());
}

void DialogBase::addContentChild(std::shared_ptr<pv::DisplayObject> child, const std::string& align, bool spacer) {
    contentHolder->addChildAligned(std::move(child), align, spacer);
}

// Without a top bar the button is placed nowhere but still returned, so a caller can use the
// result either way.
std::shared_ptr<BookButton> DialogBase::addTopButton(std::shared_ptr<BookButton> button, const std::string& align) {
    if (toolbarTop) toolbarTop->addButton(button, align);
    return button;
}

void DialogBase::addTopSpacer(const std::string& align) {
    if (toolbarTop) toolbarTop->addSeperator(align);
}

std::shared_ptr<BookButton> DialogBase::addBottomButton(std::shared_ptr<BookButton> button,
                                                        const std::string& align) {
    if (toolbarBottom) toolbarBottom->addButton(button, align);
    return button;
}

void DialogBase::hideButtons(bool hideOthers, bool hideAll) {
    if (toolbarBottom) toolbarBottom->hideButtons(hideOthers, hideAll);
}

void DialogBase::showButtons() {
    if (toolbarBottom) toolbarBottom->showButtons();
}

void DialogBase::setDialogProgress(double p) {
    if (!toolbarBottom) return;
    // NaN must be caught before the clamp, whose comparisons would let it through to the strip's
    // width.
    if (std::isnan(p)) {
        SupportLog::report(LogSource::ofClass(className_), "ignored progress NaN", 1);
        return;
    }
    p = std::clamp(p, 0.0, 1.0);
    progressStrip_->setVisible(true);
    pv::Sprite* strip = progressStrip_.get();
    pv::Tween::Options opt;
    // The strip's target is a share of the bar's present width: 0.4 on a bar 500 wide moves it to
    // 200. Values outside 0 to 1 end at an empty or a full bar.
    opt.duration = 0.25;
    opt.guard = lifeToken();
    pv::Tween::to(strip, {{[strip] { return strip->width(); }, [strip](double v) { strip->setWidth(v); },
                           p * toolbarBottom->width()}},
                  opt);
}

void DialogBase::addCross(PressFunction onNo) {
    closeNoFunc = std::move(onNo);
    addBottomButton(std::make_shared<BookButton>(IconCross, true, [this](pv::MouseEvent* e) { closeNo(e); }),
                    Alignment::ALIGN_RIGHT);
}

// With hide false the tick leaves the dialog open, and the function runs again on each further
// press until something else hides it.
void DialogBase::addTick(PressFunction onYes, bool hide) {
    closeYesFunc = std::move(onYes);
    hideOnYes = hide;
    addBottomButton(std::make_shared<BookButton>(IconTick, true, [this](pv::MouseEvent* e) { closeYes(e); }),
                    Alignment::ALIGN_RIGHT);
}

// The function runs before hide, while the dialog is still in place. Once hiding has begun, a
// second press does nothing, so the function is not called again during the fade-out.
void DialogBase::closeNo(pv::MouseEvent* event) {
    if (hiding_) return;
    runPress(closeNoFunc, event, className_);
    hide();
}

void DialogBase::closeYes(pv::MouseEvent* event) {
    if (hiding_) return;
    runPress(closeYesFunc, event, className_);
    if (hideOnYes) hide();
}

// Changes a label's text with a cross-fade when it shows a different, non-empty text. Otherwise
// the new text is set at once at full alpha.
void DialogBase::swapText(BookText& label, const std::string& shown, const std::string& message, bool html) {
    auto set = [&label, message, html] {
        if (html)
            label.setHtmlText(message);
        else
            label.setText(message);
    };
    if (!shown.empty() && shown != message) {
        fadeTo(&label, 0, 0.25, lifeToken());
        std::weak_ptr<const void> alive = lifeToken();
        // The label belongs to this dialog; the timeout does nothing once it is gone.
        pv::EventLoop::current().setTimeout(
            [alive, set] {
                if (!alive.expired()) set();
            },
            250);
        // The three steps share one clock: fade out from 0 to 0.25 s, the new text at 250 ms, fade
        // in from 0.25 to 0.5 s. overwrite is false so that queuing the fade-in does not cancel
        // the fade-out just started.
        fadeTo(&label, 1, 0.25, lifeToken(), {}, 0.25, false);
    } else {
        label.setAlpha(1);
        set();
    }
}

void DialogBase::topText(const std::string& message) {
    if (!toolbarTop) return;
    // The label is made on first use and then kept; later calls only swap its text.
    if (!topLabel) {
        topLabel = std::make_shared<BookText>(21, ColourPalette::FONT_TOOLBAR_TEXT, true);
        topLabel->setSelectable(false);
        topLabel->setMouseEnabled(false);
        topLabel->align("right");
        topLabel->rightMargin(10);
        topLabel->setAutoSize(pv::TextFieldAutoSize::Right);
        topLabel->setY(12);
        toolbarTop->addChildAligned(topLabel, Alignment::ALIGN_RIGHT);
    }
    swapText(*topLabel, topLabel->text(), message, false);
}

void DialogBase::botText(const std::string& message) {
    if (!toolbarBottom) return;
    // An empty message takes the label off the bar altogether, and the next text builds a new one.
    if (message.empty()) {
        if (botLabel) {
            toolbarBottom->removeChild(botLabel.get());
            botLabel.reset();
        }
        return;
    }
    if (!botLabel) {
        botLabel = std::make_shared<BookText>(18, ColourPalette::FONT_TOOLBAR_TEXT, true);
        botLabel->setSelectable(false);
        // A long status text must not take the presses meant for the buttons.
        botLabel->setMouseEnabled(false);
        botLabel->leftMargin(10);
        botLabel->setAutoSize(pv::TextFieldAutoSize::Left);
        botLabel->setY(13);
        toolbarBottom->addChild(botLabel);
    }
    botLabel->setVisible(true);
    swapText(*botLabel, botLabel->text(), message, true);
}

// Both ways end in destroyThis, at once or after a fade of half a second. hiding_ is set first, so
// closeNo, closeYes and delayShowDialog do nothing in the meantime.
void DialogBase::hide(bool animated) {
    hiding_ = true;
    // Still on the display and still taking presses (the blank-out stays
    // modal), but none of them reaches a button again.
    setMouseChildren(false);
    if (!animated) {
        destroyThis();
        return;
    }
    fadeTo(this, 0, 0.5, lifeToken(), [this] { destroyThis(); });
}

void DialogBase::destroyThis() {
    hiding_ = true;
    std::erase(dialogsOpen(), this);
    setVisible(false);
    // The parent may hold the last shared owner, so this one keeps the dialog alive until the
    // method returns.
    auto keep = weak_from_this().lock();
    if (parent()) parent()->removeChild(this);
}

// Turns a requested side into pixels, given the screen's side. On a side of 1000, a request of -1
// gives 1000, 0 gives 1000 less the full-screen border and at least 0, and 400 stays 400.
double DialogBase::panelSide(double requested, double given) const {
    if (requested == -1) return given;
    if (requested == 0) return std::max(0.0, given - BORDER_WHEN_FULLSCREEN);
    return requested;
}

void DialogBase::resize() {
    setWidth(DrawGlobals::screenWidth);
    setHeight(DrawGlobals::screenHeight);
}

// v is the screen's width, not the panel's. The order matters: the panel takes its size before it
// is centred (400 on a screen of 1000 puts it at x 300), and the mask copies the content holder
// only after alignControls has placed it.
void DialogBase::setWidth(double v) {
    if (v == 0) return;
    if (!acceptableSize(v, "width")) return;
    backing->setWidth(panelSide(wid, v));
    backing->setX(DrawGlobals::screenWidth / 2.0 - backing->width() / 2);
    backing->setY(DrawGlobals::screenHeight / 2.0 - backing->height() / 2);
    // Keeps the art against the right edge: 200 wide on a screen of 1000 puts it at x 800. The
    // qualified call reads the display object's own width, past any override.
    if (topRight && topRight->visible()) topRight->setX(v - topRight->pv::DisplayObject::width());
    alignControls();
    contentMask->setX(contentHolder->x());
    contentMask->setWidth(contentHolder->width());
    if (alpha() == 0) delayShowDialog();
}

void DialogBase::setHeight(double v) {
    if (v == 0) return;
    if (!acceptableSize(v, "height")) return;
    backing->setHeight(panelSide(hei, v));
    backing->setX(DrawGlobals::screenWidth / 2.0 - backing->width() / 2);
    backing->setY(DrawGlobals::screenHeight / 2.0 - backing->height() / 2);
    // This art is drawn upwards from its origin, so placing it at the full height stands it on the
    // bottom edge.
    if (botLeft && botLeft->visible()) botLeft->setY(v);
    alignControls();
    contentMask->setY(contentHolder->y());
    contentMask->setHeight(contentHolder->height());
    if (alpha() == 0) delayShowDialog();
}

// The getters answer for the panel, while the setters take the screen's size, so writing back a
// value read here would change the layout. Before the panel exists the answer is 0.
double DialogBase::width() const { return backing ? backing->width() : 0; }
double DialogBase::height() const { return backing ? backing->height() : 0; }

void DialogBase::delayShowDialog() {
    // A dialog that has faded out also has alpha 0, so hiding_ and the visibility are checked to
    // keep a late resize from bringing it back.
    if (alpha() != 0 || !visible() || hiding_) return;
    fadeTo(this, 1, 0.5, lifeToken(), [this] { focusRule(); });
}

// Gives the focus to the first content child, in child order, that can take it: an input text, or
// a FocusTarget that offers a control. Only direct children are looked at, so a field inside a
// container is reached through that container's focusControl.
void DialogBase::focusRule() {
    for (auto& child : contentHolder->children()) {
        pv::DisplayObject* target = nullptr;
        if (auto* text = dynamic_cast<BookText*>(child.get())) {
            if (!text->input()) continue;
            target = text;
        } else if (auto* offer = dynamic_cast<FocusTarget*>(child.get())) {
            target = offer->focusControl();
            if (!target) continue;
        } else {
            continue;
        }
        // The input dispatcher comes first and the stage is the fallback; a target with neither
        // gets no focus, and the search still ends.
        if (auto* input = pv::InputDispatcher::of(*target))
            input->setFocus(target);
        else if (auto* s = target->stage())
            s->setFocus(target);
        return;
    }
}
