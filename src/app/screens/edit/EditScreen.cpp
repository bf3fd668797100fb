/*
 * Runs the project editor: it builds the bars around one drawing canvas, turns button presses and
 * bus messages into changes of that canvas, and switches between editing and playback. Dialogs are
 * added on top of the screen and their results come back as VantrelBus messages, whose handlers
 * unpack the payload and call the matching method. A load runs from beginLoad through the fetch
 * and the parser to createFromXML, and ends in mainCanvasLoaded or loadFailed; a generation number
 * makes events of a replaced load count for nothing. Changes of music, voiceover, hand, options or
 * camera mark the canvas changed and then call updateButtons, which derives the state of the
 * buttons from the canvas afresh.
 */
#include "app/screens/edit/EditScreen.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/ActivityLog.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/GoogleLog.h"
#include "app/dataStore/PlotletFileManager.h"
#include "app/dataStore/SelectProject.h"
#include "app/drawing/CustomHand.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/DrawOptions.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/GIFtoXML.h"
#include "app/drawing/Hand.h"
#include "app/regionalise/GetText.h"
#include "app/screens/edit/EditScreenPlaybackControls.h"
#include "app/screens/edit/ElementDisplayStrip.h"
#include "app/screens/edit/elementDisplay/ElementDisplayManager.h"
#include "app/screens/edit/ElementStrip.h"
#include "app/screens/edit/images/BitmapToSVGDialog.h"
#include "app/screens/edit/hands/SelectHandDialog.h"
#include "app/screens/edit/images/BrowseImages.h"
#include "app/screens/edit/music/BrowseMusic.h"
#include "app/screens/edit/properties/SelectPaperOptions.h"
#include "app/screens/edit/text/AddEditText.h"
#include "app/screens/edit/voice/RecordVoiceover.h"
#include "app/screens/edit/voice/VoiceoverDialog.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/projects/SavePlotletDialog.h"
#include "app/screens/render/PublishShareVideo.h"
#include "app/screens/system/InstantDialog.h"
#include "app/soundTools/BackingTrack.h"
#include "app/ui/align/Alignment.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/PageZoomControls.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "app/utilities/MultipleSelectionController.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/XmlValues.h"
#include "platform/core/EventLoop.h"
#include "platform/shell/MouseEvent.h"
#include "platform/display/Stage.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/shell/SystemBrowser.h"
#include "platform/tween/Tween.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {
const IconClass IconEditorSave{"IconEditorSave"};
const IconClass IconEditorMusic{"IconEditorMusic"};
const IconClass IconEditorVoiceover{"IconEditorVoiceover"};
const IconClass IconEditorSetCamera{"IconEditorSetCamera"};
const IconClass IconEditorClearCamera{"IconEditorClearCamera"};
const IconClass IconEditorEye{"IconEditorEye"};
const IconClass IconEditorCut{"IconEditorCut"};
const IconClass IconEditorCopy{"IconEditorCopy"};
const IconClass IconEditorPaste{"IconEditorPaste"};

// Shared by the bars that setRunningMode fades, so that one set goes out in the same time as the
// other comes in.
constexpr double kFadeSeconds = 0.5;
// Serves as the width of a column and as the vertical step between its buttons, so three stacked
// buttons sit at y 0, 38 and 76.
constexpr double kColumnWidth = 38;
// The source is built on the first call, not at program start, and the same object is handed out
// afterwards.
const LogSource& source() {
    static const LogSource s = LogSource::ofClass(EditScreen::CLASS_NAME);
    return s;
}

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for
// negative values, which bytes above 127 give where char is signed.
std::string upper(std::string s) {
    for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Seconds as the activity record writes them.
std::string secondsText(const std::shared_ptr<BackingTrack>& track) {
    if (!track) return "0";
    double s = track->lengthInSec();
    // A length that is NaN, infinite or negative is written as 0. With %g the text carries no
    // trailing zeros: 90.0 becomes "90" and 12.50 becomes "12.5".
    if (!std::isfinite(s) || s < 0) s = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

// The getter and setter capture the bare pointer, so the object has to live as long as the tween
// uses it. Callers pass the screen's life token as the guard, because the screen owns the bars
// being faded.
void fade(pv::DisplayObject* o, double to, std::weak_ptr<const void> guard) {
    pv::Tween::Options opt;
    opt.duration = kFadeSeconds;
    opt.guard = std::move(guard);
    pv::Tween::to(o, {{[o] { return o->alpha(); }, [o](double v) { o->setAlpha(v); }, to}}, opt);
}

// The element with exactly this id (the canvas's own look-up falls back to
// its first element).
DrawImage* elementWithID(const DrawCanvas& canvas, uint32_t id) {
    for (int i = 0; i < canvas.elementCount(); ++i)
        if (DrawImage* e = canvas.getDrawImageAtIndex(i); e && e->properties && e->properties->elementID == id) return e;
    // Null means that the canvas holds no such element. freshElementID depends on this to
    // recognise a free id, and pasteImage to recognise a morph source that is absent.
    return nullptr;
}

// The pointer form of any_cast gives null on a type mismatch instead of throwing, so a message
// with another payload can be ignored. The type must match exactly: a shared_ptr<DrawImage> is not
// found when asking for a DrawImage*, which is why some handlers ask twice.
template <class T>
const T* payload(const BusData& d) {
    return std::any_cast<T>(&d);
}

} // namespace

// The order matters. The canvas comes first because the playback controls, the strip and the
// listeners take it; children are added from back to front; updateButtons and alignControls come
// last because they use the buttons, the page and the zoom controls without testing them for null.
EditScreen::EditScreen()
    : DialogBase(IconClass{}, true, false, -1, -1, false, 0, false, true, CLASS_NAME),
      phone_(DrawGlobals::getAndroidPhone()) {
    mainCanvas_ = std::make_shared<DrawCanvas>();
    mainCanvas_->showProgress = [](double p) { GlobalProgress::showProgress(p); };
    auto strip = std::make_unique<ElementDisplayStrip>();
    // A drop that changed the running order changes the saved document.
    orderChanged_ = strip->manager().addEventListener(ElementDisplayManager::ORDER_CHANGED, [this](pv::Event&) {
        // Marked before the refresh, since updateButtons lights the save button from the canvas's
        // changed state.
        mainCanvas_->markChanged();
        updateButtons();
    });
    creationOrder_ = std::move(strip);

    if (phone_) {
        // The 10 stands in while the screen size is not yet known; alignControls stretches the
        // backing to the real size once width and height are above zero.
        phoneBacking_ = ImageFunctions::createSpriteBox(DrawGlobals::screenWidth > 0 ? DrawGlobals::screenWidth : 10,
                                                        DrawGlobals::screenHeight > 0 ? DrawGlobals::screenHeight : 10,
                                                        0x81BDD7, 0.6);
        backing->addChild(phoneBacking_);
        if (toolbarTop && toolbarTop->backing) toolbarTop->backing->setAlpha(0.6);
    }
    // The white page behind the drawing. It is added before captureContainer so that it lies
    // underneath, and its first size is of no account because alignControls gives it the same
    // rectangle as the canvas.
    drop_ = ImageFunctions::createSpriteBox(10, 10, 0xFFFFFF, 1);
    backing->addChild(drop_);
    captureContainer = std::make_shared<ContainerBase>();
    captureContainer->addChild(mainCanvas_);
    backing->addChild(captureContainer);
    mainCanvas_->setEditMode(true);

    zoomControls_ = std::make_shared<PageZoomControls>(0.01, 25, 0.1, 1);
    backing->addChild(zoomControls_);

    editBottom_ = std::make_shared<Toolbar>(0xFFFFFF, false, false, EDIT_BOTTOM_HEIGHT);
    backing->addChildAligned(editBottom_, Alignment::ALIGN_BOTTOM);

    runBottom_ = std::make_shared<EditScreenPlaybackControls>(*mainCanvas_, phone_);
    // Starts transparent, hidden and deaf to the mouse, because off the phone it lies at the same
    // height as the edit bar and would otherwise take its clicks. setRunningMode turns it on.
    runBottom_->setAlpha(0);
    runBottom_->setVisible(false);
    runBottom_->setMouseEnabled(false);
    runBottom_->setMouseChildren(false);
    backing->addChild(runBottom_);

    buildTopBar();
    buildBottomBar();

    if (phone_) {
        downButton_ = std::make_shared<BookButton>(IconMoveDown, true, [this](pv::MouseEvent* e) {
            // The event goes no further than the button, because a mouse-down that reaches the
            // screen hides the toolbar again.
            if (e) e->stopPropagation();
            showToolbar();
        });
        playButton2_ = std::make_shared<BookButton>(IconPlayNormal, true, [this](pv::MouseEvent*) { previewPlay(); });
        backing->addChild(downButton_);
        backing->addChild(playButton2_);
        // Above everything.
        backing->removeChild(toolbarTop.get());
        backing->addChild(toolbarTop);
        controlListeners_ += addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) { hideToolbar(); });
    }

    listenToCanvas();
    listenToBus();
    updateButtons();
    alignControls();
}

// The listeners go before the loader is closed, so that no event raised by the close calls into a
// screen that is being destroyed.
EditScreen::~EditScreen() {
    loaderListeners_.clear();
    if (drawingLoader_) drawingLoader_->close();
}

ProjectCanvas& EditScreen::mainCanvas() { return *mainCanvas_; }

void EditScreen::buildTopBar() {
    // Takes a member function without arguments and wraps it for the button's mouse callback, so
    // the same methods can be called from other code without an event. The order of the calls
    // below is the order in which the buttons are handed to the toolbar.
    auto top = [this](const IconClass& icon, void (EditScreen::*handler)(), const char* hint, const char* align) {
        auto b = std::make_shared<BookButton>(icon, true, [this, handler](pv::MouseEvent*) { (this->*handler)(); },
                                              false, -1, hint);
        toolbarTop->addButton(b, align);
        return b;
    };
    backButton_ = top(IconBack, &EditScreen::closeEditScreen, "buttonhint_editscreen_back", Alignment::ALIGN_LEFT);
    saveButton_ = top(IconEditorSave, &EditScreen::savePlotlet, "buttonhint_editscreen_save", Alignment::ALIGN_LEFT);
    toolbarTop->addSeperator(Alignment::ALIGN_LEFT);
    addPictureButton_ = top(IconPicture, &EditScreen::addImage, "buttonhint_editscreen_addimage", Alignment::ALIGN_LEFT);
    addTextButton_ = top(IconText, &EditScreen::addText, "buttonhint_editscreen_addtext", Alignment::ALIGN_LEFT);
    musicButton_ = top(IconEditorMusic, &EditScreen::setMusic, "buttonhint_editscreen_music", Alignment::ALIGN_LEFT);
    // On the devices excluded here voiceoverButton_ stays null, so code that touches it must test
    // it first, as updateButtons does.
    if (!DrawGlobals::isiPad1(DrawGlobals::osText))
        voiceoverButton_ =
            top(IconEditorVoiceover, &EditScreen::setVoiceover, "buttonhint_editscreen_voiceover", Alignment::ALIGN_LEFT);
    toolbarTop->addSeperator(Alignment::ALIGN_LEFT);
    paperButton_ = top(IconPaper, &EditScreen::setPaper, "buttonhint_editscreen_paper", Alignment::ALIGN_LEFT);
    handButton_ = top(IconHand, &EditScreen::setHands, "buttonhint_editscreen_hands", Alignment::ALIGN_LEFT);
    renderButton_ = top(IconRender, &EditScreen::renderPlotlet, "buttonhint_editscreen_render", Alignment::ALIGN_RIGHT);
    playButton_ = top(IconPlayNormal, &EditScreen::previewPlay, "buttonhint_editscreen_play", Alignment::ALIGN_RIGHT);
}

void EditScreen::buildBottomBar() {
    helpButton_ = std::make_shared<TextButton>(upper(GetText::message("editscreen_gethelp")),
                                               [this](pv::MouseEvent*) { showHelp(); });
    // The caption takes no mouse events itself, so that a press on the text counts as a press on
    // the button.
    helpButton_->caption().setMouseEnabled(false);
    editBottom_->addButton(helpButton_, Alignment::ALIGN_RIGHT);

    auto small = [](const IconClass& icon, std::function<void()> fn, const char* hint) {
        return std::make_shared<BookButton>(icon, true, [fn](pv::MouseEvent*) { fn(); }, true, -1, hint);
    };
    // Stacks the buttons from the top down, one kColumnWidth apart, and gives the container a
    // fixed size, so the bar can treat the three small buttons as one item.
    auto column = [](std::initializer_list<std::shared_ptr<BookButton>> buttons) {
        auto c = std::make_shared<ContainerBase>();
        double y = 0;
        for (auto& b : buttons) {
            b->setY(y);
            y += kColumnWidth;
            c->addChild(b);
        }
        c->setWidth(kColumnWidth);
        c->setHeight(EDIT_BOTTOM_HEIGHT);
        return c;
    };
    setCameraButton_ = small(IconEditorSetCamera, [this] { setCamera(); }, "buttonhint_editscreen_setcamera");
    setCameraButton_->setObvious(true);
    clearCameraButton_ = small(IconEditorClearCamera, [this] { clearCamera(); }, "buttonhint_editscreen_clearcamera");
    eyeQuickHide_ = small(IconEditorEye, [this] { showAllHidden(); }, "buttonhint_editscreen_showhidden");
    cameraColumn_ = column({setCameraButton_, clearCameraButton_, eyeQuickHide_});
    editBottom_->addButton(cameraColumn_, Alignment::ALIGN_RIGHT);
    cutButton_ = small(IconEditorCut, [this] { cutImage(); }, "buttonhint_editscreen_cut");
    copyButton_ = small(IconEditorCopy, [this] { copyImage(); }, "buttonhint_editscreen_copy");
    pasteButton_ = small(IconEditorPaste, [this] { pasteImage(); }, "buttonhint_editscreen_paste");
    clipboardColumn_ = column({cutButton_, copyButton_, pasteButton_});
    editBottom_->addButton(clipboardColumn_, Alignment::ALIGN_RIGHT);

    stripHolder_ = std::make_shared<ContainerBase>();
    editBottom_->addButton(stripHolder_, Alignment::ALIGN_FULL);
    stripHolder_->addChildFull(creationOrder_->view());
    creationOrder_->show(*mainCanvas_);
}

// Swaps the strip; a null argument leaves the present one in place. The order listener is cut and
// the old view taken out of its holder before the assignment destroys the old strip. The new strip
// is then shown the same canvas.
void EditScreen::setStrip(std::unique_ptr<ElementStrip> strip) {
    if (!strip) return;
    orderChanged_.disconnect();
    if (auto old = creationOrder_->view()) stripHolder_->removeChild(old.get());
    creationOrder_ = std::move(strip);
    stripHolder_->addChildFull(creationOrder_->view());
    creationOrder_->show(*mainCanvas_);
}

void EditScreen::listenToCanvas() {
    DrawCanvas& c = *mainCanvas_;
    // Canvas listeners and control listeners are kept in two groups, each held by a member, so
    // they last as long as the screen does.
    canvasListeners_ += c.addEventListener(DrawCanvas::FINISHED_RUN, [this](pv::Event&) { finishedRun(); });
    canvasListeners_ += c.addEventListener(DrawCanvas::SHOW_PROPERTIES, [this](pv::Event&) { showProperties(); });
    canvasListeners_ += c.addEventListener(DrawCanvas::HIDE_PROPERTIES, [this](pv::Event& e) {
        e.stopPropagation();
        hideProperties();
    });
    canvasListeners_ += c.addEventListener(DrawCanvas::FULLY_LOADED, [this](pv::Event&) { mainCanvasLoaded(); });
    canvasListeners_ += c.addEventListener(DrawCanvas::ZOOM_CHANGE, [this](pv::Event&) { changedZoom(); });
    canvasListeners_ +=
        c.addEventListener(DrawCanvas::UPDATE_CONTAINER_POS, [this](pv::Event&) { updateContainerPos(); });
    canvasListeners_ += c.addEventListener(DrawCanvas::UPDATE_BUTTONS, [this](pv::Event&) { updateButtons(); });

    controlListeners_ += zoomControls_->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { zoomControlChange(); });
    controlListeners_ += zoomControls_->addEventListener(PageZoomControls::ZOOM_TO_FIT,
                                                         [this](pv::Event&) { mainCanvas_->zoomToFitAll(); });
    controlListeners_ +=
        zoomControls_->addEventListener(PageZoomControls::WHY_WARNING, [this](pv::Event&) { showZoomWarning(); });
    controlListeners_ += runBottom_->addEventListener(EditScreenPlaybackControls::CANCEL,
                                                      [this](pv::Event&) { endRunModeNow(); });
}

void EditScreen::listenToBus() {
    // The screen lives for the run: these are never forgotten.
    auto on = [this](const char* id, std::function<void(const BusData&)> fn) {
        // The handlers capture this, so the life token is tested before each call: a message that
        // arrives after the screen is gone is dropped instead of reaching a dead object.
        VantrelBus::listen(id, VantrelBus::fn([life = lifeToken(), fn = std::move(fn)](const BusData& d) {
                               if (!life.expired()) fn(d);
                           }));
    };
    on(MSG_ADD_ELEMENT_TO_MAINCANVAS, [this](const BusData& d) {
        if (auto* r = payload<std::shared_ptr<ElementProperties>>(d); r && *r) addElementToMainCanvas(*r);
    });
    on(MSG_DELETE_ELEMENT_FROM_MAINCANVAS, [this](const BusData& d) {
        // A null record may pass here, because deleteElementFromMainCanvas tests for it.
        if (auto* r = payload<std::shared_ptr<ElementProperties>>(d)) deleteElementFromMainCanvas(*r);
    });
    on(MSG_GOT_NEW_CANVAS_CUSTOMHAND, [this](const BusData& d) {
        auto* h = payload<std::shared_ptr<CustomHand>>(d);
        // A message without a hand is not ignored: null is handed on to setDefaultHand, and the
        // project still counts as changed.
        gotNewHand(h ? *h : nullptr);
    });
    on(MSG_FORCE_RESIZE_EDITSCREEN, [this](const BusData&) { alignControls(); });
    on(MSG_SAVED_PLOTLET, [this](const BusData&) {
        // Waits for the save, because until then the project on disk may still name the music that
        // was removed from the canvas.
        deleteDroppedMusic();
        updateButtons();
    });
    auto bytesOf = [](const BusData& d) -> const std::vector<uint8_t>* { return payload<std::vector<uint8_t>>(d); };
    on(BrowseImages::MSG_IMAGE_SVG_BYTES_ADD, [this, bytesOf](const BusData& d) {
        if (auto* b = bytesOf(d)) gotNewSVGImageBytes(*b);
    });
    on(BrowseImages::MSG_IMAGE_BITMAP_BYTES_ADD, [this, bytesOf](const BusData& d) {
        if (auto* b = bytesOf(d)) openBitmapImport(*b, true);
    });
    on(BrowseImages::MSG_IMAGE_BITMAP_BYTES_REPLACE, [this, bytesOf](const BusData& d) {
        if (auto* b = bytesOf(d)) openBitmapImport(*b, false);
    });
    on(MSG_IMAGE_GIF_BYTES_ADD, [this, bytesOf](const BusData& d) {
        if (auto* b = bytesOf(d)) gotNewGIFImageAdd(*b);
    });
    // A GIF picked as a replacement is not taken: the properties dialog
    // replaces pictures with drawings only.
    on(MSG_IMAGE_GIF_BYTES_REPLACE, [](const BusData&) {
        SupportLog::report(source(), "an animated GIF cannot replace a picture", 1);
    });
    on(MSG_OPTIONS_CHANGED, [this](const BusData& d) {
        // The options may come by value or as a shared pointer, depending on the sender. Both end
        // in optionsChanged, which takes its own copy.
        if (auto* o = payload<DrawOptions>(d)) optionsChanged(*o);
        else if (auto* p = payload<std::shared_ptr<DrawOptions>>(d); p && *p) optionsChanged(**p);
    });
    on(VoiceoverDialog::MSG_RECORD_VOICEOVER, [this](const BusData&) { openRecorder(); });
    on(VoiceoverDialog::MSG_DELETE_VOICEOVER, [this](const BusData&) { deleteVoiceDialog(); });
    on(VoiceoverDialog::MSG_MP3_VOICEOVER, [this, bytesOf](const BusData& d) {
        if (auto* b = bytesOf(d)) gotMP3Voiceover(*b);
    });
    on(BrowseMusic::MSG_BACKING_TRACK_SELECTED, [this](const BusData& d) {
        if (auto* t = payload<std::shared_ptr<BackingTrack>>(d); t && *t) gotMusic(*t);
    });
    on(BrowseMusic::MSG_BACKING_TRACK_REMOVE, [this](const BusData&) { removeMusic(); });
    on(MSG_REPLACE_PROPERTIES, [this](const BusData& d) {
        if (auto* r = payload<std::shared_ptr<ElementProperties>>(d); r && *r) replaceImageProperties(*r);
    });
    on(MSG_PLAY_FROM_HERE, [this](const BusData& d) {
        // The element may come as a bare or as a shared pointer. A null one is played like a press
        // on the play button, which passes null as well.
        if (auto* e = payload<DrawImage*>(d)) playFromHere(*e);
        else if (auto* s = payload<std::shared_ptr<DrawImage>>(d)) playFromHere(s->get());
    });
    on(MSG_QUICKELEMENT_VISIBLE_CHANGE, [this](const BusData&) { updateButtons(); });
}

// ---------------------------------------------------------------- layout

void EditScreen::setVisible(bool v) {
    // Never hidden: the controller takes it off the display instead.
    if (!v) return;
    DialogBase::setVisible(true);
    alignControls();
}

void EditScreen::alignControls() {
    ContainerBase::alignControls();
    // Until the constructor has made both the canvas and the playback bar there is nothing further
    // to place, so an early layout call stops here.
    if (!mainCanvas_ || !runBottom_) return;
    const double W = DrawGlobals::screenWidth, S = DrawGlobals::screenHeight;
    if (!(W > 0 && S > 0)) return;
    // Height left for the canvas. Off the phone it is 175 less than the screen in both modes: 768
    // gives 593. On the phone 116 is taken off while editing and nothing during a run, so a height
    // of 375 gives 259 or 375.
    double H = S - 175;
    if (phone_) H = runningMode_ ? S : S - 116;
    DrawCanvas& c = *mainCanvas_;
    // The canvas is first given the whole free area, because the camera frame is read from it
    // afterwards; only then is it set to the size of that frame. Reading the frame earlier would
    // use the size of the last layout.
    c.setWidth(W);
    c.setHeight(H);
    pv::Point frame = c.getCurrentCameraDimensions();
    const double cw = frame.x, ch = frame.y;
    c.setWidth(cw);
    c.setHeight(ch);
    drop_->setWidth(cw);
    drop_->setHeight(ch);
    // Centres the frame across the screen and, off the phone, in the band that starts at 55. With
    // a screen of 1024 x 768 and a frame of 1024 x 576, x is 0 and y is 55 + 296.5 - 288 = 63.5.
    const double x = W / 2 - cw / 2;
    const double y = (phone_ && !runningMode_) ? 0 : 55 + (S - 175) / 2 - ch / 2;
    drop_->setX(x);
    drop_->setY(y);
    captureContainer->setX(x);
    captureContainer->setY(y);
    zoomControls_->setX(x);
    // Puts the lower edge of the zoom controls on the lower edge of the frame.
    zoomControls_->setY(y + ch - zoomControls_->height());
    // The hand gets the same origin as the canvas, so it has to be updated whenever the canvas
    // moves.
    c.setHandOffset(x, y);
    runBottom_->setY(phone_ && runningMode_ ? S - 50 : S - EDIT_BOTTOM_HEIGHT);
    runBottom_->setWidth(W);
    if (phoneBacking_) {
        phoneBacking_->setWidth(W);
        phoneBacking_->setHeight(S);
    }
    if (playButton2_) playButton2_->setX(W - BookButton::SIDE);
}

void EditScreen::showScreen() {
    alignControls();
    if (phone_) showToolbar();
}

void EditScreen::showToolbar() {
    // Only the phone has a sliding toolbar; elsewhere it stays where it is and the call does
    // nothing.
    if (!phone_ || !toolbarTop) return;
    toolbarTop->setWidth(DrawGlobals::screenWidth);
    // Set as the slide starts, not when it ends, so that a mouse-down during the slide can already
    // send the toolbar back.
    toolbarShown_ = true;
    if (downButton_) downButton_->setVisible(false);
    if (playButton2_) playButton2_->setVisible(false);
    Toolbar* bar = toolbarTop.get();
    pv::Tween::Options opt;
    opt.duration = 0.5;
    opt.guard = lifeToken();
    pv::Tween::to(bar, {{[bar] { return bar->y(); }, [bar](double v) { bar->setY(v); }, 0}}, opt);
}

void EditScreen::hideToolbar() {
    // Each mouse-down that reaches the screen calls this, so the flag keeps a toolbar that is
    // already away from being sent off again.
    if (!phone_ || !toolbarTop || !toolbarShown_) return;
    toolbarShown_ = false;
    if (downButton_) downButton_->setVisible(true);
    if (playButton2_) playButton2_->setVisible(true);
    Toolbar* bar = toolbarTop.get();
    pv::Tween::Options opt;
    opt.duration = 0.25;
    opt.guard = lifeToken();
    pv::Tween::to(bar, {{[bar] { return bar->y(); }, [bar](double v) { bar->setY(v); }, -50}}, opt);
}

// ---------------------------------------------------------------- buttons

void EditScreen::updateButtons() {
    if (!mainCanvas_) return;
    DrawCanvas& c = *mainCanvas_;
    DrawImage* sel = c.currentEdit;
    saveButton_->setHighlight(c.changes());
    musicButton_->setHighlight(c.backingTrack != nullptr);
    if (voiceoverButton_) voiceoverButton_->setHighlight(c.voiceoverTrack != nullptr);
    paperButton_->setHighlight(c.drawOptions.shouldHighlightPaper());
    // A custom hand whose MD5 is that of the default right hand counts as no choice of the user's,
    // so the button stays unlit for it.
    bool ownHand = c.hand && c.hand->customHand && c.hand->customHand->getMD5() != CustomHand::DEFAULT_RIGHT;
    handButton_->setHighlight(ownHand);
    // One test serves two buttons: a stored camera lights the set button and enables the clear
    // button. Without a selection, or without a record on it, both effects are off.
    const bool cameraLit = sel && sel->properties && sel->properties->cameraPosition.has_value();
    setCameraButton_->setEnabled(sel != nullptr);
    setCameraButton_->setHighlight(cameraLit);
    clearCameraButton_->setEnabled(cameraLit);
    // A single hidden element is enough to light the eye button, which shows them all again.
    bool anyHidden = false;
    for (int i = 0; i < c.elementCount(); ++i)
        if (auto* e = c.getDrawImageAtIndex(i); e && !e->visible()) anyHidden = true;
    eyeQuickHide_->setEnabled(anyHidden);
    eyeQuickHide_->setHighlight(anyHidden);
    cutButton_->setEnabled(sel != nullptr);
    copyButton_->setEnabled(sel != nullptr);
    pasteButton_->setEnabled(DrawGlobals::clipboard != nullptr);
}

void EditScreen::setBarsEnabled(bool on) {
    for (ControlBase* bar : {static_cast<ControlBase*>(toolbarTop.get()), static_cast<ControlBase*>(editBottom_.get()),
                             static_cast<ControlBase*>(zoomControls_.get())}) {
        if (!bar) continue;
        // In run mode the bars' opacity is the fade's.
        const double alpha = bar->alpha();
        bar->setEnabled(on);
        // setEnabled may set an opacity of its own, so the old one is put back during a run and
        // for a bar that is at 0. When a run ends, runningMode_ is already false but the bars are
        // still at 0; without the second test they could jump into view instead of fading in.
        if (runningMode_ || bar->alpha() == 0 || alpha == 0) bar->setAlpha(alpha);
    }
}

void EditScreen::closeEditScreen() {
    // With unsaved changes the dialog is given the message that closes the screen, so closing is
    // left to it. Without changes the same message is sent at once.
    if (mainCanvas_->changes())
        openSaveDialog(GetText::message("editscreen_save_before_close"), MSG_CLOSE_EDIT_SCREEN, true);
    else
        VantrelBus::tell(MSG_CLOSE_EDIT_SCREEN);
}

void EditScreen::savePlotlet() { openSaveDialog("", "", false); }

void EditScreen::addImage() {
    // The insert position is taken now and kept in newIndex_, because the picture arrives later as
    // a bus message and addElementToMainCanvas then needs the place that held when the button was
    // pressed.
    newIndex_ = mainCanvas_->getNewItemIndex();
    openImagePicker();
}

void EditScreen::addText() {
    newIndex_ = mainCanvas_->getNewItemIndex();
    openTextDialog();
}

void EditScreen::setMusic() { openMusicDialog(); }
void EditScreen::setVoiceover() { openVoiceoverDialog(); }
void EditScreen::setPaper() { openPaperDialog(); }
void EditScreen::setHands() { openHandPicker(); }

void EditScreen::renderPlotlet() {
    if (mainCanvas_->elementCount() > 0) {
        openPublishDialog();
        return;
    }
    InstantDialog::show(GetText::message("editscreen_create_but_no_elements_dialog_title"),
                        GetText::message("editscreen_create_but_no_elements_dialog_text"), false, true);
}

void EditScreen::showHelp() {
    GoogleLog::logEvent("url", "help", "About", 1);
    openHelpPage(DrawGlobals::URL_HELP);
}

void EditScreen::showZoomWarning() {
    InstantDialog::show(GetText::message("editscreen_zoom_level_dialog_title"),
                        GetText::message("editscreen_zoom_level_dialog_text"), false, true);
}

void EditScreen::showAllHidden() {
    mainCanvas_->allDIVisible();
    VantrelBus::tell(MSG_QUICKELEMENT_VISIBLE_CHANGE, true);
    updateButtons();
}

void EditScreen::plotletSaved(const SelectProject&) { updateButtons(); }

// ---------------------------------------------------------------- dialogs

void EditScreen::addDialog(std::shared_ptr<pv::DisplayObject> dialog) { addChildFull(std::move(dialog)); }

void EditScreen::openSaveDialog(const std::string& title, const std::string& closeMessage, bool exitMode) {
    addDialog(std::make_shared<SavePlotletDialog>(*mainCanvas_, title, closeMessage, exitMode));
}

void EditScreen::openImagePicker() { addDialog(std::make_shared<BrowseImages>(true)); }

void EditScreen::openTextDialog() { addDialog(std::make_shared<AddEditText>()); }

void EditScreen::openMusicDialog() {
    // Without app data the list stays empty and the dialog still opens. The nodes are only handles
    // into the app data document, so that document must live as long as they are used.
    std::vector<pugi::xml_node> music;
    if (DrawGlobals::appData && DrawGlobals::appData->data)
        for (auto m : DrawGlobals::appData->data->document_element().child("sounds").children("music"))
            music.push_back(m);
    addDialog(std::make_shared<BrowseMusic>(std::move(music), mainCanvas_->drawOptions, mainCanvas_->backingTrack));
}

void EditScreen::openVoiceoverDialog() { addDialog(std::make_shared<VoiceoverDialog>(mainCanvas_->voiceoverTrack)); }

void EditScreen::openRecorder() {
    // Opening the recorder is no change to the project.
    addDialog(std::make_shared<RecordVoiceover>());
}

void EditScreen::openBitmapImport(const std::vector<uint8_t>& bytes, bool addMode) {
    auto dialog = std::make_shared<BitmapToSVGDialog>(bytes, addMode);
    // The dialog prefers the display root; when that cannot take it, it becomes a child of this
    // screen like the others.
    if (!InstantDialog::showOnDisplayRoot(dialog)) addDialog(dialog);
}

void EditScreen::openPaperDialog() { addDialog(std::make_shared<SelectPaperOptions>(mainCanvas_->drawOptions)); }

void EditScreen::openHandPicker() { addDialog(std::make_shared<SelectHandDialog>(MSG_GOT_NEW_CANVAS_CUSTOMHAND)); }

void EditScreen::openPublishDialog() {
    addDialog(std::make_shared<PublishShareVideo>(*mainCanvas_, *captureContainer));
}

void EditScreen::openHelpPage(const std::string& address) {
    // Without a running event loop no browser can be asked, and the call does nothing.
    if (auto* loop = pv::EventLoop::currentOrNull()) pv::SystemBrowser::of(*loop).open(address);
}

bool EditScreen::mayAutosave() const {
    // A project that is half loaded must not be written over the stored one. The second test wants
    // this screen to be the only open dialog, so a second entry in the list holds the autosave
    // back.
    if (loadRunning_ || mainCanvas_->loading()) return false;
    auto& open = DialogBase::dialogsOpen();
    return open.size() == 1 && open.front() == this;
}

// ---------------------------------------------------------------- loading

void EditScreen::beginLoad() {
    // A fetch still under way belongs to the project being replaced.
    ++loadGeneration_;
    // Listeners are cleared before the close, so that closing the old fetch cannot report an error
    // for the new project.
    loaderListeners_.clear();
    if (drawingLoader_) drawingLoader_->close();
    changedOnceLoaded_ = false;
    droppedMusic_.clear();
    // Stays set until mainCanvasLoaded or loadFailed clears it. Meanwhile setRunningMode also
    // reads it, so that the end of a run does not enable the bars in the middle of a load.
    loadRunning_ = true;
    setBarsEnabled(false);
}

void EditScreen::createNew() {
    // Makes a fetch under way stale, as beginLoad does, but no document is awaited, so the load
    // flag is cleared and the bars are enabled in the same call unless a run is on.
    ++loadGeneration_;
    loaderListeners_.clear();
    if (drawingLoader_) drawingLoader_->close();
    loadRunning_ = false;
    changedOnceLoaded_ = false;
    droppedMusic_.clear();
    showScreen();
    creationOrder_->clear();
    mainCanvas_->createNew();
    setBarsEnabled(!runningMode_);
    updateButtons();
    creationOrder_->initList();
}

void EditScreen::loadFromXML(const pugi::xml_node& document) {
    // Must come first, because it clears changedOnceLoaded_, which is set just after it and used
    // by mainCanvasLoaded.
    beginLoad();
    // Only the restored backup comes this way: it is saved nowhere else.
    changedOnceLoaded_ = true;
    showScreen();
    mainCanvas_->createNew();
    creationOrder_->clear();
    mainCanvas_->createFromXML(document);
}

// Empties the canvas at once and returns while the fetch is still running; onCompleteDrawingURL or
// loadFailed carries on from there. A local project takes the same route through the loader and
// only has its folder recorded beforehand.
void EditScreen::loadSelectedProject(const SelectProject& project) {
    beginLoad();
    showScreen();
    mainCanvas_->createNew();
    creationOrder_->clear();
    GlobalProgress::showProgress(-1);
    if (project.isLocal) {
        std::string folder = project.selectedFolder;
        // The name that stands for no folder is matched without regard to case and becomes an
        // empty string; other names are put in capitals, so "Holiday" becomes "HOLIDAY".
        folder = lower(folder) == BrowseProjects::FOLDER_NONE_NAME ? "" : upper(folder);
        mainCanvas_->setFolderName(folder);
        try {
            DrawingData::updateProjectsFileFolderFor(project.selectedUniqueID, folder);
        } catch (const std::exception& e) {
            // The folder record is not needed to show the project, so a failure is only logged and
            // the load goes on.
            SupportLog::report(source(), std::string("updateProjectsFileFolderFor: ") + e.what(), 4);
        }
    }
    const std::string address = DrawGlobals::checkURL(project.selectedURL, true);
    if (!drawingLoader_) drawingLoader_ = std::make_unique<pv::URLLoader>();
    // Copied into the listeners by value. If this load is number 5 and another project is opened,
    // loadGeneration_ becomes 6 and events that still carry 5 are ignored.
    const uint64_t generation = loadGeneration_;
    auto current = [this, generation] { return generation == loadGeneration_; };
    loaderListeners_ += drawingLoader_->addEventListener(pv::ProgressEvent::PROGRESS, [this, current](pv::Event& e) {
        if (!current()) return;
        auto& p = static_cast<pv::ProgressEvent&>(e);
        // Without a total the overlay stays busy: loaded / 0 would end it.
        if (p.bytesTotal == 0) {
            GlobalProgress::showProgress(-1);
            return;
        }
        // Held below 1 because 1 ends the overlay, and parsing and building still follow the
        // fetch. 300 of 400 bytes show 0.75, 400 of 400 show 0.99; mainCanvasLoaded sends the 1.
        GlobalProgress::showProgress(std::min(0.99, double(p.bytesLoaded) / double(p.bytesTotal)));
    });
    loaderListeners_ += drawingLoader_->addEventListener(pv::IOErrorEvent::IO_ERROR, [this, current](pv::Event& e) {
        if (!current()) return;
        loadFailed("the project cannot be fetched: " + static_cast<pv::IOErrorEvent&>(e).text, true);
    });
    loaderListeners_ += drawingLoader_->addEventListener(pv::Event::COMPLETE, [this, current](pv::Event&) {
        if (current()) onCompleteDrawingURL();
    });
    // Started only after the listeners are attached, so that no event of a quick load is missed.
    drawingLoader_->load(pv::HttpRequest(address));
}

void EditScreen::onCompleteDrawingURL() {
    const Bytes bytes = drawingLoader_->data();
    std::shared_ptr<pugi::xml_document> doc;
    try {
        doc = PlotletFileManager::readForEditor(bytes);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("onCompleteDrawingURL: ") + e.what(), 4);
    }
    // A reader that threw has left doc null, so an exception, a missing document and one without a
    // root all end in the same failure.
    if (!doc || !doc->document_element()) {
        loadFailed("the project holds no readable document (" + std::to_string(bytes.size()) + " bytes)", true);
        return;
    }
    // A bare music file name resolves to the documents folder.
    mainCanvas_->createFromXML(doc->document_element(), "");
}

void EditScreen::loadFailed(const std::string& why, bool tellUser) {
    SupportLog::report(source(), "load: " + why, 4);
    // Undoes what beginLoad set up: the load flag, the pending change mark and the disabled bars.
    // The canvas was emptied before the fetch, so the user is left with an empty project.
    loadRunning_ = false;
    changedOnceLoaded_ = false;
    GlobalProgress::showProgress(1);
    setBarsEnabled(!runningMode_);
    updateButtons();
    if (tellUser)
        InstantDialog::show(GetText::message("editscreen_load_failed_dialog_title"),
                            GetText::message("editscreen_load_failed_dialog_text"), false, true);
}

void EditScreen::mainCanvasLoaded() {
    GlobalProgress::showProgress(1);
    creationOrder_->populateList();
    zoomControls_->setPosition({mainCanvas_->elementContainer->x(), mainCanvas_->elementContainer->y()});
    loadRunning_ = false;
    // Applied only now, so that the mark is set on the finished document. It is used once and
    // cleared, so the next load starts without it.
    if (changedOnceLoaded_) mainCanvas_->setChanges(true);
    changedOnceLoaded_ = false;
    setBarsEnabled(!runningMode_);
    updateButtons();
    // Sent last, when the bars and buttons are ready again. The payload type is spelled out
    // because a receiver has to ask for exactly that type.
    VantrelBus::tell(MSG_PLOTLET_FULLY_LOADED, static_cast<EditScreen*>(this));
}

// ---------------------------------------------------------------- canvas events

void EditScreen::showProperties() {
    DrawImage* sel = mainCanvas_->currentEdit;
    // The strip's entry is refreshed before its properties are shown. An element without a record
    // gets the refresh only.
    if (sel) creationOrder_->updateDI(*sel);
    updateButtons();
    if (sel && sel->properties) creationOrder_->showProperties(*sel, sel->properties, mainCanvas_->timeTo(sel));
}

void EditScreen::hideProperties() {
    creationOrder_->hideProperties();
    updateButtons();
}

void EditScreen::changedZoom() {
    // Outside edit mode the zoom controls keep their values, so a zoom made by a run does not show
    // up in them.
    if (!mainCanvas_->editMode()) return;
    zoomControls_->setValue(mainCanvas_->zoom());
    updateContainerPos();
}

void EditScreen::updateContainerPos() {
    zoomControls_->setPosition({mainCanvas_->elementContainer->x(), mainCanvas_->elementContainer->y()});
}

void EditScreen::zoomControlChange() {
    // changedZoom copies the zoom the other way, so an equal value is not passed on; this keeps
    // canvas and control from answering each other. The position is then copied in any case, since
    // it can change without the zoom.
    if (mainCanvas_->zoom() != zoomControls_->value()) mainCanvas_->setZoom(zoomControls_->value());
    mainCanvas_->elementContainer->setX(zoomControls_->position().x);
    mainCanvas_->elementContainer->setY(zoomControls_->position().y);
}

// ---------------------------------------------------------------- elements

void EditScreen::placeNewElement(ElementProperties& record) const {
    // Used for elements that are new to the project: place and scale come from the canvas, with
    // one scale for both axes. A pasted element does not come this way and keeps the scale it was
    // copied with.
    record.currentPos = mainCanvas_->getPosForNewElement();
    const double s = mainCanvas_->getScaleForNewElement();
    record.scales = {s, s};
}

void EditScreen::addElementToMainCanvas(std::shared_ptr<ElementProperties> record) {
    if (!record) return;
    placeNewElement(*record);
    // newIndex_ is the place noted when the add button was pressed. The canvas may return no
    // element, and then the strip gets no entry.
    auto element = mainCanvas_->addElement(std::move(record), true, newIndex_);
    if (element) creationOrder_->add(*element);
    updateButtons();
}

void EditScreen::gotNewSVGImageBytes(const std::vector<uint8_t>& bytes) {
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_parse_result ok = doc->load_buffer(bytes.data(), bytes.size());
    // The bytes come from a picked file and may be no XML at all, so both the parse result and the
    // root are tested before a record is made; a bad file leaves the project as it was.
    if (!ok || !doc->document_element()) {
        SupportLog::report(source(), std::string("gotNewSVGImageBytes: ") + ok.description(), 4);
        InstantDialog::show(GetText::message("editscreen_bad_picture_dialog_title"),
                            GetText::message("editscreen_bad_picture_dialog_text"), false, true);
        return;
    }
    addElementToMainCanvas(std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "", doc));
}

// The GIF is turned into an XML document first, so from there on it is added in the same way as a
// drawing.
void EditScreen::gotNewGIFImageAdd(const std::vector<uint8_t>& bytes) {
    addElementToMainCanvas(
        std::make_shared<ElementProperties>(ElementProperties::TYPE_GIF, "", GIFtoXML::encode(bytes)));
}

void EditScreen::replaceImageProperties(const std::shared_ptr<ElementProperties>& record) {
    if (!record) return;
    DrawImage* element = elementWithID(*mainCanvas_, record->elementID);
    if (!element) return;
    // The link is set in both directions before prepare: the element needs the new record, and
    // deleteElementFromMainCanvas later finds the element through the record's DIParent. An id
    // that is not on this canvas changes nothing.
    element->properties = record;
    record->DIParent = element;
    element->prepare();
    mainCanvas_->markChanged();
    updateButtons();
}

// Frees the elements that morph from the given one. If 7 is about to go and 9 has morphFromID 7,
// then 9 gets morphFromID 0, which means no source, and the normal drawing style.
void EditScreen::removeAnyMorphTo(uint32_t id) {
    auto& box = *mainCanvas_->elementContainer;
    for (int i = 0; i < mainCanvas_->elementCount(); ++i) {
        DrawImage* e = mainCanvas_->getDrawImageAtIndex(i);
        if (!e || !e->properties || e->properties->morphFromID != id) continue;
        e->morph = nullptr;
        e->properties->morphFromID = 0;
        e->properties->drawStyle = ElementProperties::DRAW_STYLE_NORMAL;
        // Taken out and put back at its place, so it is drawn anew.
        auto keep = box.removeChild(e);
        // The child index is taken to be the element index. As the element goes back to the place
        // it left, the loop goes on over an unchanged order, and keep holds it alive in between.
        box.addChildAt(keep, i);
    }
}

void EditScreen::deleteElementFromMainCanvas(const std::shared_ptr<ElementProperties>& record) {
    if (!record || !record->DIParent) return;
    // A clone outlives its element: its link is only compared, never followed,
    // until it names an element of this canvas.
    DrawImage* element = nullptr;
    for (int i = 0; i < mainCanvas_->elementCount() && !element; ++i)
        if (DrawImage* e = mainCanvas_->getDrawImageAtIndex(i); e && static_cast<ElementOwner*>(e) == record->DIParent)
            element = e;
    if (!element) return;
    // Holds the element alive past deleteElement, because the strip still needs it to find its
    // entry.
    auto keep = std::static_pointer_cast<DrawImage>(element->shared_from_this());
    MultipleSelectionController::instance().removeElement(element);
    // Done while the element is still on the canvas and its id can be read. The element's own
    // record is preferred, since the one passed in may be a clone.
    removeAnyMorphTo(element->properties ? element->properties->elementID : record->elementID);
    mainCanvas_->deleteElement(element);
    creationOrder_->remove(*element, true);
    // Cleared before updateButtons, which reads the selection and would otherwise look at the
    // deleted element.
    mainCanvas_->currentEdit = nullptr;
    updateButtons();
}

void EditScreen::gotMusic(std::shared_ptr<BackingTrack> track) {
    if (!track) return;
    mainCanvas_->backingTrack = track;
    // Chosen again before a save: it is no longer dropped.
    const std::string name = DrawGlobals::fileNameFromURL(track->url());
    std::erase(droppedMusic_, name);
    track->makeTrackLocal(true);
    mainCanvas_->markChanged();
    updateButtons();
}

void EditScreen::removeMusic() {
    // The file stays until a save without it is on disk: the stored project,
    // and any copy saved under another name, still plays it.
    if (auto& track = mainCanvas_->backingTrack; track && !track->url().empty()) {
        const std::string name = DrawGlobals::fileNameFromURL(track->url());
        // An empty name is not queued, and a name is queued once, so removing the same track twice
        // before a save leads to one attempt to delete it.
        if (!name.empty() && std::find(droppedMusic_.begin(), droppedMusic_.end(), name) == droppedMusic_.end())
            droppedMusic_.push_back(name);
    }
    if (mainCanvas_->backingTrack) mainCanvas_->backingTrack->stop(true, true);
    mainCanvas_->backingTrack = nullptr;
    mainCanvas_->markChanged();
    updateButtons();
}

void EditScreen::deleteDroppedMusic() {
    if (droppedMusic_.empty()) return;
    std::vector<std::string> names;
    // Moves the names out, so the queue is empty however the method ends. With a.mp3 and b.mp3
    // queued and a saved project that names b.mp3, only a.mp3 is deleted.
    names.swap(droppedMusic_);
    auto named = [](const pugi::xml_node& root, const std::string& name) {
        return DrawGlobals::fileNameFromURL(root.attribute("backingTrack").value()) == name;
    };
    std::vector<std::string> stillNamed;
    // The open project counts as well as the saved ones, since it may be using a file of the same
    // name again.
    if (mainCanvas_->backingTrack) stillNamed.push_back(DrawGlobals::fileNameFromURL(mainCanvas_->backingTrack->url()));
    try {
        DrawingData::openOrCreateData();
        if (DrawingData::xmlDrawData)
            for (auto item : DrawingData::xmlDrawData->document_element().children("item")) {
                const std::string file = item.child("enclosure").attribute("url").value();
                // An entry without a file name, or whose file is gone, can name no music and is
                // passed over.
                if (file.empty()) continue;
                FilePro f = DrawGlobals::docsPath(file);
                if (!f.exists()) continue;
                try {
                    auto doc = DrawingData::readDrawingFileToXML(f);
                    for (const auto& n : names)
                        if (named(doc->document_element(), n)) stillNamed.push_back(n);
                } catch (const std::exception& e) {
                    // An unreadable project may still name the file: keep it.
                    SupportLog::report(source(), "deleteDroppedMusic: " + file + ": " + e.what(), 4);
                    return;
                }
            }
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("deleteDroppedMusic: ") + e.what(), 4);
        return;
    }
    for (const auto& n : names) {
        // A failure with one file is logged and the loop goes on to the next.
        if (std::find(stillNamed.begin(), stillNamed.end(), n) != stillNamed.end()) continue;
        try {
            DrawGlobals::docsPath(n).deleteFile();
        } catch (const std::exception& e) {
            SupportLog::report(source(), "deleteDroppedMusic: " + n + ": " + e.what(), 4);
        }
    }
}

void EditScreen::gotMP3Voiceover(const std::vector<uint8_t>& bytes) {
    const uint32_t id = mainCanvas_->uniqueID();
    // Built from the project's id: project 42 gets 42.drawing.voiceover.mp3. The two forms removed
    // below share that id, so one recording is left per project.
    const std::string name = std::to_string(id) + ".drawing.voiceover.mp3";
    // The new file first (written whole or not at all); only then the other forms go.
    try {
        DrawingData::writeFile(name, bytes);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("gotMP3Voiceover: ") + e.what(), 4);
        // The old recording and the canvas are untouched at this point, so a failed write leaves
        // the project as it was.
        return;
    }
    for (const char* ext : {".drawing.voiceover", ".drawing.voiceoverx"}) {
        try {
            DrawGlobals::docsPath(std::to_string(id) + ext).deleteFile();
        } catch (const std::exception& e) {
            SupportLog::report(source(), std::string("gotMP3Voiceover: ") + e.what(), 4);
        }
    }
    if (mainCanvas_->voiceoverTrack) mainCanvas_->voiceoverTrack->stop(true, true);
    auto track = std::make_shared<BackingTrack>(name, true, false, TrackInfo());
    track->isVoiceOver = true;
    mainCanvas_->voiceoverTrack = track;
    // The project names its voiceover by its id: a saved project without
    // this flag would still lose the recording on Back.
    mainCanvas_->markChanged();
    updateButtons();
}

void EditScreen::deleteVoiceDialog() {
    try {
        // A failed delete is only logged; the track leaves the canvas all the same.
        DrawingData::deleteVoiceover(mainCanvas_->uniqueID());
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("deleteVoiceDialog: ") + e.what(), 4);
    }
    if (mainCanvas_->voiceoverTrack) mainCanvas_->voiceoverTrack->stop(true, true);
    mainCanvas_->voiceoverTrack = nullptr;
    mainCanvas_->markChanged();
    updateButtons();
}

void EditScreen::optionsChanged(const DrawOptions& options) {
    // The canvas takes a clone, so it does not depend on the sender's object, and reflectOptions
    // must follow because it works from what is stored here.
    mainCanvas_->drawOptions = options.clone();
    mainCanvas_->reflectOptions();
    mainCanvas_->markChanged();
    updateButtons();
}

void EditScreen::gotNewHand(std::shared_ptr<CustomHand> hand) {
    mainCanvas_->setDefaultHand(std::move(hand));
    mainCanvas_->markChanged();
    updateButtons();
}

// ---------------------------------------------------------------- clipboard and cameras

void EditScreen::copyImage() {
    DrawImage* sel = mainCanvas_->currentEdit;
    if (!sel || !sel->properties) return;
    MultipleSelectionController::instance().isCutOrCopyAction = true;
    // The clipboard holds the element as XML at this moment, so later edits to the element, or its
    // removal by a cut, do not alter what will be pasted.
    auto doc = std::make_shared<pugi::xml_document>();
    sel->properties->getAsXML(*doc);
    DrawGlobals::clipboard = doc;
    isFromCut_ = false;
    updateButtons();
}

void EditScreen::cutImage() {
    DrawImage* sel = mainCanvas_->currentEdit;
    if (!sel || !sel->properties) return;
    MultipleSelectionController::instance().isCutOrCopyAction = true;
    copyImage();
    // Keeps the record alive while its element is being deleted.
    auto record = sel->properties;
    deleteElementFromMainCanvas(record);
    // Set after copyImage, which clears the flag. pasteImage reads it to put a cut element back
    // exactly where it was.
    isFromCut_ = true;
    updateButtons();
}

// Asks for ids until one is free. Zero is passed over because morphFromID uses it for no source,
// and an id already on the canvas because a loaded project brings its own ids along.
uint32_t EditScreen::freshElementID() const {
    for (;;) {
        const uint32_t id = ElementProperties::issueId();
        if (id != 0 && !elementWithID(*mainCanvas_, id)) return id;
    }
}

void EditScreen::pasteImage() {
    if (!DrawGlobals::clipboard) return;
    pugi::xml_node node = DrawGlobals::clipboard->document_element();
    if (!node) return;
    std::shared_ptr<ElementProperties> record;
    try {
        // Each paste reads the XML again, so two pastes give two separate records.
        record = ElementProperties::createFromXML(node);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("pasteImage: ") + e.what(), 4);
        return;
    }
    if (!record) return;
    // A copy is shifted so that it does not hide its original: one copied at (100, 50) lands at
    // (120, 70).
    if (!isFromCut_) record->currentPos = {record->currentPos.x + 20, record->currentPos.y + 20};
    // The XML still carries the original's id; keeping it would make look-ups by id find the wrong
    // element.
    record->elementID = freshElementID();
    const int after = mainCanvas_->getNewItemIndex();
    // A morph needs an earlier drawing or GIF of this project to start from.
    if (record->morphFromID != 0 || record->drawStyle == ElementProperties::DRAW_STYLE_MORPH) {
        DrawImage* from = elementWithID(*mainCanvas_, record->morphFromID);
        const int fromIndex = from ? mainCanvas_->getDrawImageIndex(from) : -1;
        // The index the pasted element will take. With after 2 it is 3, so sources at 0 to 2 are
        // early enough; a negative after means the end, so with five elements it is 5.
        const int at = after < 0 ? mainCanvas_->elementCount() : after + 1;
        const bool usable = from && fromIndex >= 0 && fromIndex < at && from->properties &&
                            (from->properties->elementType == ElementProperties::TYPE_DRAWING ||
                             from->properties->elementType == ElementProperties::TYPE_GIF);
        // Without a usable source the link is cut. The style is changed only if it was the morph
        // style, so another drawing style survives the paste.
        if (!usable) {
            record->morphFromID = 0;
            if (record->drawStyle == ElementProperties::DRAW_STYLE_MORPH)
                record->drawStyle = ElementProperties::DRAW_STYLE_NORMAL;
        }
    }
    auto element = mainCanvas_->addElement(record, false, after);
    if (!element) return;
    mainCanvas_->currentEdit = element.get();
    DrawImage* raw = element.get();
    // Attached before prepare, so the event is caught even if it comes at once. The element may
    // have been deleted by the time it fires, so the pointer is first looked up on the canvas and
    // used only if it is still there.
    preparedListeners_ += element->addEventListener(DrawImage::DRAWING_PREPARED, [this, raw](pv::Event&) {
        if (mainCanvas_->getDrawImageIndex(raw) >= 0) creationOrder_->updateDI(*raw);
    });
    element->prepare();
    creationOrder_->add(*element);
    updateButtons();
}

void EditScreen::setCamera() {
    DrawImage* sel = mainCanvas_->currentEdit;
    if (!sel || !sel->properties) return;
    auto& p = *sel->properties;
    // Position, frame size and scale are taken in one go, so that together they describe a single
    // view. The position is the part that updateButtons tests for.
    p.cameraPosition = mainCanvas_->getCurrentCameraPosition();
    p.cameraCanvasWidHei = mainCanvas_->getCurrentCameraDimensions();
    p.cameraScale = mainCanvas_->getCurrentCameraScale();
    // A stored camera is part of the document: Back must ask before it is lost.
    mainCanvas_->markChanged();
    updateButtons();
}

void EditScreen::clearCamera() {
    DrawImage* sel = mainCanvas_->currentEdit;
    if (!sel || !sel->properties || !sel->properties->cameraPosition) return;
    // Emptying the position is what counts as having no camera; the frame size is left as it is.
    // An element without a camera returns above, so the project is not marked changed for nothing.
    sel->properties->cameraPosition.reset();
    sel->properties->cameraScale = 0;
    mainCanvas_->markChanged();
    updateButtons();
}

// ---------------------------------------------------------------- run mode

void EditScreen::previewPlay() {
    DrawCanvas& c = *mainCanvas_;
    if (c.elementCount() == 0) {
        InstantDialog::show(GetText::message("editscreen_play_but_no_elements_dialog_title"),
                            GetText::message("editscreen_play_but_no_elements_dialog_text"), false, true);
        return;
    }
    ActivityLog::log("plotlet", "preview", c.drawingName(), secondsText(c.backingTrack), secondsText(c.voiceoverTrack));
    GoogleLog::logEvent("preview", "play", c.drawingName(), 1);
    playFromHere(nullptr);
}

void EditScreen::playFromHere(DrawImage* from) {
    if (mainCanvas_->elementCount() == 0) return;
    // An element that is no longer on the canvas is dropped as a starting point, and the run is
    // started as from the play button.
    if (from && mainCanvas_->getDrawImageIndex(from) < 0) from = nullptr;
    // Comes before run, because entering run mode stops a paused run and would stop the new one if
    // called afterwards. The selection and open edits are then cleared so that they do not show in
    // the playback.
    setRunningMode(true);
    hideProperties();
    creationOrder_->clearSelection();
    MultipleSelectionController::instance().removeAll();
    mainCanvas_->stopAllEdits();
    mainCanvas_->run(true, false, false, from);
}

void EditScreen::endRunModeNow() { setRunningMode(false); }

void EditScreen::finishedRun() {
    // A render run belongs to the publish dialog.
    if (mainCanvas_->slowMode()) return;
    setRunningMode(false);
}

void EditScreen::setRunningMode(bool on) {
    // A request for the present mode does nothing, so it does not matter if both the cancel button
    // and the end of the run ask for edit mode.
    if (runningMode_ == on) return;
    // Set before the canvas is touched: if stopping the runs raises FINISHED_RUN, finishedRun
    // comes back here and leaves at once. The layout and the bars below read the new value too.
    runningMode_ = on;
    DrawCanvas& c = *mainCanvas_;
    if (c.paused()) {
        c.resume();
        c.stopAllRuns();
    }
    if (!on) {
        c.setEditMode(true);
        // This also shows elements that were hidden by hand before the run, so the change is
        // announced on the bus.
        c.allDIVisible();
        VantrelBus::tell(MSG_QUICKELEMENT_VISIBLE_CHANGE, true);
    }
    runBottom_->reset();
    if (on) runBottom_->setZoomAtEnd(c.drawOptions.zoomAtEnd);
    // All the bars are made visible, because the fades change only their opacity. A bar that has
    // faded out stays in place at 0, so the enabled state and the mouse flags below decide which
    // one takes input.
    runBottom_->setVisible(true);
    editBottom_->setVisible(true);
    if (toolbarTop) toolbarTop->setVisible(true);
    setBarsEnabled(!on && !loadRunning_);
    runBottom_->setMouseEnabled(on);
    runBottom_->setMouseChildren(on);
    // The phone has another canvas height and another place for the playback bar during a run, so
    // the layout follows the change of mode.
    alignControls();
    auto guard = lifeToken();
    // The editing bars and the playback bar fade in opposite directions at the same time, so one
    // takes the place of the other.
    if (toolbarTop) fade(toolbarTop.get(), on ? 0 : 1, guard);
    fade(editBottom_.get(), on ? 0 : 1, guard);
    fade(zoomControls_.get(), on ? 0 : 1, guard);
    fade(runBottom_.get(), on ? 1 : 0, guard);
    if (on) updateButtons();
}
