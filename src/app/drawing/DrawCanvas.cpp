/*
 * Keeps a drawing's elements in one container, whose position and scale are the camera, and edits,
 * plays, loads and saves that drawing. The order of the children is the timeline. A run starts in
 * setEditMode(false): elementFinished() steps runDrawIndex on, zoomTo() moves the camera, the
 * completed move draws the element, and its FINISHED_DRAWING event leads back to
 * elementFinished(). Live runs are timed by the clock and renders by tick(), both against the
 * start times summed by timeTo(). Loading adds one element per timer step until checkIfAllLoaded()
 * finds them prepared or invalid.
 */
#include "app/drawing/DrawCanvas.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/PlotletFileStructure.h"
#include "app/drawing/CustomHand.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/DrawMode.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/Hand.h"
#include "app/drawing/OverPlotlets.h"
#include "app/soundTools/BackingTrack.h"
#include "app/ui/defines/UiArt.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/utilities/MultipleSelectionController.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Matrix.h"
#include "platform/display/PNGEncoder.h"
#include "platform/shell/GestureEvent.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace {

LogSource source() { return LogSource::ofClass("drawing::DrawCanvas"); }

double now() { return pv::EventLoop::current().getTimer(); }

// Times, camera values and zooms read from documents may be anything.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0; }

// Milliseconds an element takes on the timeline. A part that is not a number counts as 0, so one
// bad record cannot spoil the sum for the elements after it.
double spanOf(const ElementProperties& p) {
    return finiteOr0(p.targetTime()) + finiteOr0(p.pauseTime()) + finiteOr0(p.transitionTime);
}

bool finiteBox(const pv::Rectangle& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

} // namespace

// The layers are listed from back to front, and the hand starts in the front one. applyWidth()
// paints the mask, paper overlay, vignette and logo, so it has to come after they are created.
DrawCanvas::DrawCanvas() {
    mode = DrawMode::MODE_FLIPCHART;
    showProgress = [](double p) { GlobalProgress::showProgress(p); };
    background = pv::Sprite::create();
    background->graphics().beginFill(0xFFFFFF);
    background->graphics().drawRect(0, 0, 1920, 1080);
    background->graphics().endFill();
    handBehind = pv::Sprite::create();
    elementContainer = pv::Sprite::create();
    visibleArea = pv::Sprite::create();
    logo = pv::Sprite::create();
    paperOverlay = std::make_shared<OverPlotlets>();
    handInFront = pv::Sprite::create();
    vignette = pv::Sprite::create();
    for (const std::shared_ptr<pv::DisplayObject>& layer : std::initializer_list<std::shared_ptr<pv::DisplayObject>>{
             background, handBehind, elementContainer, visibleArea, logo, paperOverlay, handInFront, vignette})
        addChild(layer);
    setMask(visibleArea);
    UiArt::draw("AssetLogo", logo->graphics());
    logo->setAlpha(0.5);
    logo->setMouseEnabled(false);
    paperOverlay->setAlpha(0.5);
    paperOverlay->setBlendMode(pv::BlendMode::Multiply);
    paperOverlay->setMouseEnabled(false);
    vignette->setMouseEnabled(false);
    vignette->setVisible(false);
    hand = Hand::create();
    handInFront->addChild(hand);
    applyWidth(width_);
    applyHeight(height_);
    setDefaultHand();
    // A press on an element is handled by that element's own listener first and then bubbles here.
    // The first call has set inDragMode by then, so this second one returns at once.
    pointer_.push_back(addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event& ev) { onPress(nullptr, ev); }));
    pointer_.push_back(addEventListener(pv::MouseEvent::MOUSE_MOVE, [this](pv::Event& ev) { onMove(ev); }));
    pointer_.push_back(addEventListener(pv::MouseEvent::MOUSE_UP, [this](pv::Event& ev) { onRelease(ev); }));
    pointer_.push_back(addEventListener(pv::MouseEvent::MOUSE_WHEEL, [this](pv::Event& ev) { onWheel(ev); }));
    pointer_.push_back(addEventListener(pv::GestureEvent::GESTURE_ZOOM, [this](pv::Event& ev) { onPinch(ev); }));
    // A change bubbling up from an element selects it.
    changeHeard_ = elementContainer->addEventListener(pv::Event::CHANGE, [this](pv::Event& ev) {
        for (auto* o = dynamic_cast<pv::DisplayObject*>(ev.target()); o; o = o->parent())
            if (auto* e = dynamic_cast<DrawImage*>(o); e && e->parent() == elementContainer.get()) {
                selectElement(e);
                return;
            }
    });
}

// Stops the load timer and the camera move before the elements go, since their callbacks use this
// canvas. release() then drops the listeners, which hold raw pointers to the canvas and the
// element.
DrawCanvas::~DrawCanvas() {
    cancelLoad();
    tween.clear(true);
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get())) release(*e);
}

// ---------------------------------------------------------------- elements

std::shared_ptr<DrawImage> DrawCanvas::addElement(std::shared_ptr<ElementProperties> record, bool prepareNow,
                                                  int afterIndex, double handleScale) {
    // The holder is settled here, once: the canvas's parent if it has one at this moment,
    // otherwise the canvas itself.
    auto* holder = parent() ? static_cast<pv::DisplayObjectContainer*>(parent()) : this;
    auto element = std::make_shared<DrawImage>(std::move(record), this, holder, hand, mode, zoom(), false, handleScale);
    listenTo(*element);
    setChanges(true);
    // With 5 elements, afterIndex 1 inserts at 2, while 4 (the last) or a negative value appends.
    if (afterIndex < 0 || afterIndex + 1 >= elementCount())
        elementContainer->addChild(element);
    else
        elementContainer->addChildAt(element, afterIndex + 1);
    element->slowMode = slowMode_;
    // Comes last because prepare() may report readiness at once, and selectElement() accepts an
    // element only when it is already in the container.
    if (prepareNow) element->prepare();
    return element;
}

// The connections are stored under the element's address until release() erases them. The handlers
// capture the raw pointer, so an element must go through release() before it is destroyed.
void DrawCanvas::listenTo(DrawImage& element) {
    auto& l = listening_[&element];
    DrawImage* e = &element;
    l.connections.push_back(element.addEventListener(DrawImage::DRAWING_PREPARED, [this, e](pv::Event&) { elementReady(e); }));
    // The element is entered in invalid_ before elementReady() runs, because checkIfAllLoaded()
    // counts it as settled through that set. Otherwise one bad element would keep the load from
    // ending.
    l.connections.push_back(element.addEventListener(DrawImage::DRAWING_INVALID, [this, e](pv::Event&) {
        invalid_.insert(e);
        elementReady(e);
    }));
    l.connections.push_back(element.addEventListener(DrawImage::END_MANUAL_DRAW, [this](pv::Event&) { hand->hideHand(); }));
    l.connections.push_back(
        element.addEventListener(DrawImage::FINISHED_DRAWING, [this](pv::Event&) { elementFinished(false); }));
    l.connections.push_back(
        element.addEventListener(pv::MouseEvent::MOUSE_DOWN, [this, e](pv::Event& ev) { onPress(e, ev); }));
    for (const char* type : {DrawImage::DRAGGING_STOPPED, DrawImage::SHAPE_CHANGED})
        l.connections.push_back(
            element.addEventListener(type, [this](pv::Event&) { dispatchEvent(pv::Event(UPDATE_BUTTONS)); }));
}

// Both tables are keyed by address, so a left-over entry could be taken for a later element
// created at the same address. The caller must keep the element alive during this call.
void DrawCanvas::release(DrawImage& element) {
    element.clearContainer(true);
    listening_.erase(&element);
    invalid_.erase(&element);
    if (element.properties) element.properties->killProps();
}

// Removes an element as a user's change: the drawing is marked changed, and edits and runs are
// stopped first.
void DrawCanvas::deleteElement(DrawImage* element) {
    if (!element) return;
    setChanges(true);
    stopAllEdits();
    stopAllRuns();
    if (currentEdit == element) currentEdit = nullptr;
    // Holds a reference past removeChild(), which may give up the container's last one, so that
    // release() still has a live element to work on.
    std::shared_ptr<pv::DisplayObject> keep;
    if (elementContainer->getChildIndex(element) >= 0) keep = elementContainer->removeChild(element);
    release(*element);
}

// Removes an element like deleteElement(), but leaves the change flag, other edits and a run in
// progress as they are.
void DrawCanvas::killDrawImage(DrawImage* element) {
    if (!element) return;
    if (currentEdit == element) currentEdit = nullptr;
    std::shared_ptr<pv::DisplayObject> keep;
    if (elementContainer->getChildIndex(element) >= 0) keep = elementContainer->removeChild(element);
    release(*element);
}

// Makes one element the single selection. It does nothing outside edit mode or for an element that
// is not a direct child of the container, such as one already removed.
void DrawCanvas::selectElement(DrawImage* element) {
    if (!editMode_ || !element || element->parent() != elementContainer.get()) return;
    auto& selection = MultipleSelectionController::instance();
    // An element already being edited is left alone, so its repeated CHANGE events do not rebuild
    // the selection or send SHOW_PROPERTIES again.
    if (currentEdit == element && element->allowEditing()) return;
    elementSelected = true;
    // Must come before currentEdit is set, because stopAllEdits() sets it to null.
    stopAllEdits();
    selection.removeAll();
    currentEdit = element;
    element->multipleEdit = true;
    element->setAllowEditing(true);
    selection.addElement(element);
    elementSelected = false;
    setHandOptionsForIndex();
    dispatchEvent(pv::Event(SHOW_PROPERTIES));
}

// Empties the canvas for the next drawing. The load is cancelled first, or its timer could add
// another element afterwards. folderName_, drawOptions and uniqueID_ are kept; createNew() resets
// them itself.
void DrawCanvas::clear() {
    cancelLoad();
    currentEdit = nullptr;
    stopAllEdits();
    stopAllRuns();
    for (const auto& child : std::vector(elementContainer->children())) {
        if (auto* e = dynamic_cast<DrawImage*>(child.get())) {
            auto keep = elementContainer->removeChild(e);
            release(*e);
        }
    }
    for (auto* track : {&voiceoverTrack, &backingTrack}) {
        if (*track) (*track)->stop(true, true);
        track->reset();
    }
    setChanges(false);
    drawingName_.clear();
    drawingDesc.clear();
    drawingTags.clear();
    setDefaultHand();
}

// An id without a match gives the first element, not null, so a caller cannot tell a miss from a
// hit by testing for null.
DrawImage* DrawCanvas::getDrawImageByID(uint32_t id) {
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get()); e && e->properties && e->properties->elementID == id) return e;
    return getFirstDI();
}

// Takes a child index. It agrees with the count from elementCount() as long as children that are
// not elements lie above the elements. Such a child gives null here.
DrawImage* DrawCanvas::getDrawImageAtIndex(int index) const {
    return dynamic_cast<DrawImage*>(elementContainer->getChildAt(index).get());
}

int DrawCanvas::elementCount() const {
    // A morph's drawing may lie in the container above the elements.
    int n = 0;
    for (const auto& child : elementContainer->children())
        if (dynamic_cast<const DrawImage*>(child.get())) ++n;
    return n;
}

int DrawCanvas::getDrawImageIndex(const DrawImage* element) const { return elementContainer->getChildIndex(element); }

void DrawCanvas::allDIVisible() {
    for (const auto& child : std::vector(elementContainer->children())) child->setVisible(true);
}

// Finds the content point shown at the middle of the canvas by undoing the camera: screen =
// content * zoom + container position. With container x -200, width 1000 and zoom 2 it is (200 +
// 500) / 2 = 350.
pv::Point DrawCanvas::getPosForNewElement() const {
    double z = zoom();
    return {(-elementContainer->x() + width() / 2) / z, (-elementContainer->y() + height() / 2) / z};
}

// Cancels the zoom and halves the result, so a new element appears at half its natural size on
// screen at common zooms: zoom 2 gives 0.25, shown as 0.5. The limits take over at extreme zooms,
// where 0.02 would give 25 but yields 10.
double DrawCanvas::getScaleForNewElement() const { return std::clamp(1 / zoom() / 2, 0.01, 10.0); }

// ---------------------------------------------------------------- timeline

double DrawCanvas::timeTo(const DrawImage* element) const {
    // Adds the spans of the elements in front of the given one, which is its planned start in
    // milliseconds. Spans of 3000, 2000 and 4000 give 5000 for the third. Null, or an element not
    // in the container, matches no child and gives the full 9000.
    double sum = 0;
    for (const auto& child : elementContainer->children()) {
        if (child.get() == element) break;
        if (auto* e = dynamic_cast<DrawImage*>(child.get()); e && e->properties) sum += spanOf(*e->properties);
    }
    return sum;
}

double DrawCanvas::totalTimeInSeconds() const { return timeTo(nullptr) / 1000; }

// ---------------------------------------------------------------- size and look

double DrawCanvas::width() const { return width_; }
double DrawCanvas::height() const { return height_; }

// While resizing is held back, the value waits in newSize_ and width() still reports the old one.
// setAllowResize(true) applies it later.
void DrawCanvas::setWidth(double w) {
    if (!allowResize_) {
        newSize_.x = w;
        return;
    }
    applyWidth(w);
    adjustCameraPositionForNewDimensions();
}

void DrawCanvas::setHeight(double h) {
    if (!allowResize_) {
        newSize_.y = h;
        return;
    }
    applyHeight(h);
    adjustCameraPositionForNewDimensions();
}

// Repaints whatever depends on the size, using both dimensions, which is why applyHeight() ends
// here too. A negative or non-finite width becomes 0. The camera is left alone; setWidth() sees to
// that.
void DrawCanvas::applyWidth(double w) {
    if (!std::isfinite(w) || w < 0) w = 0;
    width_ = w;
    {
        // This rectangle is the canvas's mask, so it decides how much of the drawing can be seen.
        auto& g = visibleArea->graphics();
        g.clear();
        g.beginFill(0xFFFFFF);
        g.drawRect(0, 0, width_, height_);
        g.endFill();
    }
    paperOverlay->setWidth(width_);
    paperOverlay->setHeight(height_);
    paintVignette();
    placeLogo();
}

void DrawCanvas::applyHeight(double h) {
    if (!std::isfinite(h) || h < 0) h = 0;
    height_ = h;
    applyWidth(width_);
}

void DrawCanvas::paintVignette() {
    // Dark toward the corners, clear in the middle.
    auto& g = vignette->graphics();
    g.clear();
    if (width_ <= 0 || height_ <= 0) return;
    // Half the diagonal, so the gradient's circle reaches the corners. An 800 x 600 canvas gives r
    // = 500 and a 1000-wide box starting at (-100, -200). The darkness is 0 in the middle, 0.15 at
    // two thirds of r (170 of 255) and 0.6 at the corners.
    double r = std::hypot(width_, height_) / 2;
    pv::Matrix m;
    m.createGradientBox(2 * r, 2 * r, 0, width_ / 2 - r, height_ / 2 - r);
    g.beginGradientFill(pv::GradientType::Radial, {0x000000, 0x000000, 0x000000}, {0, 0.15, 0.6}, {0, 170, 255}, m);
    g.drawRect(0, 0, width_, height_);
    g.endFill();
}

void DrawCanvas::placeLogo() {
    // The art does not start at the sprite's origin: its drawn extent is what
    // must end 2 px inside the corner, at whatever scale the logo has.
    const pv::Rectangle b = logo->getBounds(this);
    if (b.isEmpty()) return;
    // Moves the logo by the distance its drawn edge is off. With width 800, logo x 690 and art
    // ending at 760, x becomes 690 + 798 - 760 = 728 and the art ends at 798. Calling it again
    // changes nothing.
    logo->setX(logo->x() + (width_ - 2) - (b.x + b.width));
    logo->setY(logo->y() + (height_ - 2) - (b.y + b.height));
}

void DrawCanvas::setAllowResize(bool allow) {
    if (!allow) {
        // Starts from the current size, so a dimension that nobody sets during the hold is applied
        // unchanged when it ends.
        newSize_ = {width_, height_};
        allowResize_ = false;
        return;
    }
    // Must be true before the setters are called, or they would only store the values again.
    allowResize_ = true;
    setWidth(newSize_.x);
    setHeight(newSize_.y);
}

// Brings the hand, paper and vignette in line with drawOptions and has to be called after those
// change. The mask keeps the 24 colour bits of the paper colour. Style 1 hides the overlay, and a
// vignette that is 0, negative or not a number is hidden as well.
void DrawCanvas::reflectOptions() {
    setHandOptionsForIndex();
    auto& g = background->graphics();
    g.clear();
    g.beginFill(0xFFFFFF);
    g.drawRect(0, 0, 1920, 1080);
    g.endFill();
    g.beginFill(uint32_t(drawOptions.paperColour) & 0xFFFFFF);
    g.drawRect(0, 0, 4000, 2600);
    g.endFill();
    paperOverlay->setStyleIndex(drawOptions.paperStyle);
    paperOverlay->setVisible(drawOptions.paperStyle != 1);
    double v = finiteOr0(drawOptions.vignette);
    vignette->setVisible(v > 0);
    if (v > 0) vignette->setAlpha(v);
    // Sizes the overlay again now that its style has been set, and repaints the other layers that
    // depend on the size.
    applyWidth(width_);
}

std::shared_ptr<CustomHand> DrawCanvas::handFor(const std::string& id) const {
    if (!DrawGlobals::appData) return nullptr;
    return DrawGlobals::appData->getHandFromMD5(id);
}

// Without a record the first hand in the store is taken; if there is none either, the present hand
// and id stay. defaultHandMD5 is what setHandOptionsForIndex() uses for elements that name no hand
// of their own.
void DrawCanvas::setDefaultHand(std::shared_ptr<CustomHand> record) {
    if (!record && DrawGlobals::appData && !DrawGlobals::appData->hands.empty())
        record = DrawGlobals::appData->hands.front();
    if (!record) return;
    defaultHandMD5 = record->getMD5();
    hand->setHand(record);
}

// The offsets are stored negated: (12, 5) becomes offsetX -12 and offsetY -5.
void DrawCanvas::setHandOffset(double x, double y) {
    hand->offsetX = -x;
    hand->offsetY = -y;
}

// ---------------------------------------------------------------- change flag

bool DrawCanvas::changes() const {
    // An edit may raise the flag on one element's record without telling the canvas, so both
    // places are asked.
    if (changes_) return true;
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get()); e && e->properties && e->properties->changes) return true;
    return false;
}

// Writes the value into the records as well. Clearing changes_ alone would leave changes() true
// through a record whose flag is still set.
void DrawCanvas::setChanges(bool changed) {
    changes_ = changed;
    // Setting a flag changes no child list: no copy of it is needed.
    for (const auto& child : elementContainer->children())
        if (auto* e = dynamic_cast<DrawImage*>(child.get()); e && e->properties) e->properties->changes = changed;
}

// ---------------------------------------------------------------- camera

void DrawCanvas::setRawZoom(double z) {
    // Tested before the clamp because std::clamp passes a NaN through: its comparisons are false
    // for it.
    if (!std::isfinite(z)) {
        SupportLog::report(source(), "rawZoom: not a number, ignored", 2);
        return;
    }
    z = std::clamp(z, BOUNDS_LOW, BOUNDS_HIGH);
    // An unchanged zoom sends no ZOOM_CHANGE. This function does not move the container, so
    // callers that want a point to stay in place set the position themselves.
    if (z == zoom()) return;
    elementContainer->setScaleX(z);
    elementContainer->setScaleY(z);
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get())) e->setZoom(z);
    dispatchEvent(pv::Event(ZOOM_CHANGE));
}

// Zooms about an anchor: the first element being edited, which is brought to the middle; otherwise
// the content point under a pinch; otherwise the content point at the middle of the view.
void DrawCanvas::setZoom(double z) {
    if (!std::isfinite(z)) return;
    z = std::clamp(z, BOUNDS_LOW, BOUNDS_HIGH);
    DrawImage* selected = nullptr;
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get()); e && e->allowEditing()) {
            selected = e;
            break;
        }
    pv::Point pos;
    if (selected) {
        pos = getXYToCenterBounds(boundsOf(*selected), z);
    } else if (zooming && !DrawGlobals::getAndroidPhone()) {
        // The content point under the press stays under it.
        pos = getXYToCenterBounds(pv::Rectangle(pinchContent_.x, pinchContent_.y, 1, 1), z);
        // The point was placed in the middle, so it is shifted by the pointer's distance from
        // there. With width 1000, content x 100, zoom 2 and the pointer at 700, centring gives
        // 299, the shift makes it 499, and the point lands at 699, within the rounding of its 1 x
        // 1 box.
        pos.x += gesturePoint.x - width_ / 2;
        pos.y += gesturePoint.y - height_ / 2;
    } else {
        pv::Point p = getPosForNewElement();
        pos = getXYToCenterBounds(pv::Rectangle(p.x, p.y, 1, 1), z);
        if (zooming) gesturePoint = {width_ / 2, height_ / 2};
    }
    // The position goes in before setRawZoom(), which sends ZOOM_CHANGE, so listeners see position
    // and scale that belong together.
    elementContainer->setX(pos.x);
    elementContainer->setY(pos.y);
    setRawZoom(z);
}

pv::Point DrawCanvas::getCurrentCameraPosition() const { return {elementContainer->x(), elementContainer->y()}; }

pv::Point DrawCanvas::getCurrentCameraDimensions() const {
    // The largest 16:9 frame that fits the canvas. 1600 x 1000 gives 1600 x 900; at 1600 x 800 the
    // 900 is too high, so the height decides and the frame is about 1422 x 800.
    double a = width_ / 16 * 9;
    if (a <= height_) return {width_, a};
    return {height_ * 16 / 9, height_};
}

pv::Rectangle DrawCanvas::boundsOf(const DrawImage& e) const {
    return {e.trueX(), e.trueY(), double(e.trueWidth()), double(e.trueHeight())};
}

pv::Rectangle DrawCanvas::getMaxVisibleBounds() const {
    // Starts without a box, not with a zero one, which would stretch the union to the origin. If
    // nothing usable is found the result is 0 x 0, and the fitting functions take that as nothing
    // to fit.
    std::optional<pv::Rectangle> u;
    for (const auto& child : std::vector(elementContainer->children())) {
        auto* e = dynamic_cast<DrawImage*>(child.get());
        if (!e) continue;
        pv::Rectangle b = boundsOf(*e);
        if (!finiteBox(b)) {
            SupportLog::report(source(), "getMaxVisibleBounds: element bounds are not numbers, left out", 2);
            continue;
        }
        if (!u) {
            u = b;
            continue;
        }
        double l = std::min(u->x, b.x), t = std::min(u->y, b.y);
        double r = std::max(u->x + u->width, b.x + b.width), btm = std::max(u->y + u->height, b.y + b.height);
        u = pv::Rectangle::fromEdges(l, t, r, btm);
    }
    return u.value_or(pv::Rectangle(0, 0, 0, 0));
}

double DrawCanvas::getScaleToFit(const pv::Rectangle& box, bool cameraFrame) const {
    pv::Point wh = cameraFrame ? getCurrentCameraDimensions() : pv::Point{width_, height_};
    // Written as "not greater than 0" so that NaN is caught too. A box that cannot be fitted gives
    // scale 1 and no division by zero.
    if (!(box.width > 0) || !(box.height > 0) || !finiteBox(box)) return 1;
    // The smaller ratio wins so that both sides fit. On a 1000 x 500 canvas a 400 x 100 box allows
    // 2.5 and 5, so 2.5 is used, within the zoom limits.
    return std::clamp(std::min(wh.x / box.width, wh.y / box.height), BOUNDS_LOW, BOUNDS_HIGH);
}

pv::Point DrawCanvas::getXYToCenterBounds(const pv::Rectangle& box, double s, bool cameraFrame) const {
    pv::Point wh = cameraFrame ? getCurrentCameraDimensions() : pv::Point{width_, height_};
    // Computes the container position that puts the box's centre in the middle, in whole pixels.
    // Box x 100, width 200, scale 2 and view width 1000 give -200 + 500 - 200 = 100, and the
    // centre at 200 then shows at 200 * 2 + 100 = 500.
    double x = std::trunc(-box.x * s);
    x = std::trunc(x + wh.x / 2 - box.width * s / 2);
    double y = std::trunc(-box.y * s);
    y = std::trunc(y + wh.y / 2 - box.height * s / 2);
    return {finiteOr0(x), finiteOr0(y)};
}

// Animates the camera and then does one of three things: draws drawTarget, ends the run if finish
// is set, or reports the new position. drawTarget takes precedence over finish.
void DrawCanvas::zoomTo(pv::Point position, double scale, double durationMs, DrawImage* drawTarget, bool finish,
                        double holdMs) {
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(scale)) {
        SupportLog::report(source(), "zoomTo: camera values are not numbers, the camera stays", 2);
        // The move is still made, to where the camera already is, because its completion is what
        // draws the element or ends the run.
        position = getCurrentCameraPosition();
        scale = zoom();
    }
    paused_ = true;
    // Drops the previous move together with its completion, so an element it was going to draw is
    // not drawn by it any more.
    tween.clear(true);
    // The shared pointer is captured so the container outlives the tween's read and write
    // functions.
    auto container = elementContainer;
    DrawTweenObject pos;
    pos.read = [container](const std::string& n) { return n == "x" ? container->x() : container->y(); };
    pos.write = [container](const std::string& n, double v) { n == "x" ? container->setX(v) : container->setY(v); };
    pos.endValues = {{"x", position.x}, {"y", position.y}};
    tween.addTween(std::move(pos));
    DrawTweenObject z;
    z.read = [this](const std::string&) { return rawZoom(); };
    // Goes through setRawZoom() so that the limits, the elements' own zoom and ZOOM_CHANGE are
    // kept up during the move.
    z.write = [this](const std::string&, double v) { setRawZoom(v); };
    z.endValues = {{"rawZoom", scale}};
    tween.addTween(std::move(z));
    // Remembers the draw this move still owes. adjustCameraPositionForNewDimensions() reads it
    // when a resize replaces the move halfway.
    pendingDraw_ = drawTarget;
    if (drawTarget) {
        tween.onComplete = [this, drawTarget] {
            inTween = false;
            // Cleared before draw(), so a resize during the drawing does not take the draw as
            // still owed and start it again.
            pendingDraw_ = nullptr;
            drawTarget->draw(hand);
        };
    } else if (finish) {
        tween.onComplete = [this] {
            inTween = false;
            everythingFinished();
        };
    } else {
        tween.onComplete = [this] {
            inTween = false;
            updateContainerPos();
        };
    }
    // Set before start(), so that a completion during start() can still clear it. It is raised for
    // renders alone, where tick() uses it to choose between moving the camera and drawing.
    inTween = slowMode_;
    tween.start(durationMs, slowMode_, holdMs);
}

void DrawCanvas::updateContainerPos() {
    paused_ = false;
    dispatchEvent(pv::Event(UPDATE_CONTAINER_POS));
}

void DrawCanvas::zoomToFit(DrawImage* element, int marginDivisor, double durationMs, bool drawAfter, double holdMs,
                           bool finish, bool cameraFrame) {
    if (!element) return;
    pv::Rectangle b = boundsOf(*element);
    // The margin comes from the width and is used on all four sides: width 200 with divisor 10
    // adds 20 per side, making the box 240 wide and 40 higher. A divisor of 0 means no margin.
    double m = marginDivisor != 0 ? b.width / marginDivisor : 0;
    b = pv::Rectangle(b.x - m, b.y - m, b.width + 2 * m, b.height + 2 * m);
    double s = getScaleToFit(b, cameraFrame);
    zoomTo(getXYToCenterBounds(b, s, cameraFrame), s, durationMs, drawAfter ? element : nullptr, finish, holdMs);
}

void DrawCanvas::gotoCameraPosition(DrawImage* element, double durationMs, bool drawAfter, double holdMs,
                                    bool finish) {
    if (!element || !element->properties) return;
    const auto& p = *element->properties;
    if (p.cameraPosition && std::isfinite(p.cameraPosition->x) && std::isfinite(p.cameraPosition->y) &&
        std::isfinite(p.cameraScale)) {
        pv::Point pos = *p.cameraPosition;
        double scale = p.cameraScale;
        // The canvas size assumed when the record does not hold a usable one of its own.
        pv::Point wh0{1024, 640};
        if (p.cameraCanvasWidHei && p.cameraCanvasWidHei->x > 0 && p.cameraCanvasWidHei->y > 0 &&
            std::isfinite(p.cameraCanvasWidHei->x) && std::isfinite(p.cameraCanvasWidHei->y))
            wh0 = *p.cameraCanvasWidHei;
        // The stored camera belongs to the canvas size it was saved at. From 1024 x 640 to 2048 x
        // 1280 the factor is 2, so (-100, -50) at scale 1 becomes (-200, -100) at scale 2. The
        // smaller ratio is used when the proportions differ.
        if (width_ != wh0.x) {
            double f = std::min(width_ / wh0.x, height_ / wh0.y);
            pos.x *= f;
            pos.y *= f;
            scale *= f;
        } else if (height_ < wh0.y) {
            // Same width but less height: the scale stays and y alone shrinks. Going from 640 to
            // 480 multiplies y by 0.75.
            pos.y *= height_ / wh0.y;
        }
        zoomTo(pos, scale, durationMs, drawAfter ? element : nullptr, finish, holdMs);
        return;
    }
    // A record without a camera is an ordinary case and is fitted silently; the report is for one
    // that is present but unusable.
    if (p.cameraPosition) SupportLog::report(source(), "gotoCameraPosition: stored camera is not numbers, fitted", 2);
    zoomToFit(element, 10, durationMs, drawAfter, holdMs, finish, true);
}

void DrawCanvas::zoomToFitAll(double durationMs, bool finish, double holdMs) {
    if (elementCount() == 0) {
        zoomTo({0, 0}, 1, durationMs, nullptr, finish, holdMs);
        return;
    }
    pv::Rectangle u = getMaxVisibleBounds();
    if (!(u.width > 0) || !(u.height > 0)) {
        // Nothing to fit: a run still ends after its end move.
        if (finish) zoomTo(getCurrentCameraPosition(), zoom(), durationMs, nullptr, true, holdMs);
        return;
    }
    double s = getScaleToFit(u);
    zoomTo(getXYToCenterBounds(u, s), s, durationMs, nullptr, finish, holdMs);
}

// Sets the camera without a tween, so no completion follows. It sends UPDATE_CONTAINER_POS itself,
// and does so even if the zoom, and with it ZOOM_CHANGE, did not change.
void DrawCanvas::zoomToFitAllInstant() {
    pv::Rectangle u = getMaxVisibleBounds();
    if (!(u.width > 0) || !(u.height > 0)) return;
    double s = getScaleToFit(u);
    pv::Point pos = getXYToCenterBounds(u, s);
    elementContainer->setX(pos.x);
    elementContainer->setY(pos.y);
    setRawZoom(s);
    dispatchEvent(pv::Event(UPDATE_CONTAINER_POS));
}

void DrawCanvas::adjustCameraPositionForNewDimensions(bool force) {
    // A render keeps its camera through a resize unless forced, since a replaced move would upset
    // its frame-by-frame timing.
    if (slowMode_ && !force) return;
    if (editMode_ || runDrawIndex < 0 || runDrawIndex >= elementCount()) return;
    DrawImage* e = current();
    // A move toward the element still owes it its draw.
    bool drawPending = tween.running() && pendingDraw_ == e;
    // This new move clears the running one, so the draw that was owed must be passed on or the run
    // would stop there.
    gotoCameraPosition(e, 0, drawPending, 0, false);
}

// ---------------------------------------------------------------- run

DrawImage* DrawCanvas::current() const {
    // Null both before the first element (-1) and after the last one (index equal to the count),
    // so callers must test it.
    if (runDrawIndex < 0 || runDrawIndex >= elementCount()) return nullptr;
    return getDrawImageAtIndex(runDrawIndex);
}

bool DrawCanvas::run(bool sound, bool renderMode, bool noDrawMode, DrawImage* from) {
    if (noDrawMode) {
        SupportLog::report(source(), "noDrawMode is not currently supported", 4);
        return false;
    }
    paused_ = false;
    withSound = sound;
    setSlowMode(renderMode);
    runFrom = from;
    // This call starts the run and reads withSound, slowMode_ and runFrom, so they have to be set
    // before it.
    setEditMode(false);
    return true;
}

void DrawCanvas::setSlowMode(bool render) {
    if (render == slowMode_) return;
    slowMode_ = render;
    for (const auto& child : std::vector(elementContainer->children())) {
        child->setVisible(true);
        if (auto* e = dynamic_cast<DrawImage*>(child.get())) e->slowMode = render;
    }
}

// Switching to true stops whatever plays and shows the elements whole. Switching to false prepares
// the elements and starts a run, from runFrom if that is set.
void DrawCanvas::setEditMode(bool edit) {
    if (edit) {
        // Raised before anything is stopped: elementFinished() returns in edit mode, so a finish
        // event sent during the stopping cannot start the next element.
        editMode_ = true;
        inTween = false;
        setMouseChildren(true);
        stopTweens();
        stopSounds();
        stopAllRuns();
        return;
    }
    editMode_ = false;
    inTween = false;
    // Allows everythingFinished() to send FINISHED_RUN again for this run.
    finished_ = false;
    setMouseChildren(false);
    stopAllEdits();
    if (elementCount() == 0) return;
    // Renders must not depend on what played before.
    hand->liftUp();
    hand->resetPen();
    for (const auto& child : std::vector(elementContainer->children())) {
        child->setVisible(true);
        if (auto* e = dynamic_cast<DrawImage*>(child.get())) {
            e->slowMode = slowMode_;
            e->initForRun();
            e->hideOriginal();
            e->setMouseEnabled(false);
        }
    }
    if (!slowMode_ && withSound) playSounds();
    if (!slowMode_) startTime = now();
    // One before the first element, because elementFinished() adds 1 before it picks what to draw.
    runDrawIndex = -1;
    DItick = 0;
    // The start element is used once; a later run without one begins at the first element.
    DrawImage* from = runFrom;
    runFrom = nullptr;
    int r = from ? getDrawImageIndex(from) : -1;
    if (r <= 0) {
        if (r == 0) from->showOriginal();
        elementFinished(false);
        return;
    }
    // The elements before the starting point are shown finished. With r = 3, elements 0 to 2 are
    // shown, the index is set to 2, and the skip below advances it to 3.
    for (int i = 0; i < r; ++i) getDrawImageAtIndex(i)->showOriginal();
    runDrawIndex = r - 1;
    // A skipped morph that removes its source has to leave the same picture as if it had played,
    // so its source is hidden. This comes after the loop that shows the originals, which would
    // bring the source back.
    for (int i = 0; i < r; ++i) {
        auto* e = getDrawImageAtIndex(i);
        if (e->properties && e->properties->drawStyle == ElementProperties::DRAW_STYLE_MORPH &&
            e->properties->morphRemoveOld && e->properties->morphFromID != 0)
            if (auto* old = getDrawImageByID(e->properties->morphFromID)) old->setVisible(false);
    }
    skipForwardTo(true);
}

// Ends the current element and sends the camera to the next, or closes the run. The hold and the
// move are fitted to the timeline, so lateness in drawing does not add up from element to element.
// skip puts the clock at the next element's start; noHold drops the pause.
void DrawCanvas::elementFinished(bool skip, bool noHold) {
    if (editMode_) return;
    int i = runDrawIndex;
    DrawImage* before = (i >= 0 && i < elementCount()) ? getDrawImageAtIndex(i) : nullptr;
    // The pause and transition are those of the element just finished; they lie between it and the
    // next. Before the first element there is no pause.
    double P = before && before->properties ? finiteOr0(before->properties->pauseTime()) : 0;
    double M = before && before->properties ? finiteOr0(before->properties->transitionTime) : END_MOVE_MS;
    runDrawIndex = i + 1;
    if (runDrawIndex >= elementCount()) {
        // Kept equal to the count: current(), timeToNow() and tick() take that value as past the
        // end.
        runDrawIndex = elementCount();
        DrawImage* last = getDrawImageAtIndex(elementCount() - 1);
        // Three endings: a zoom out to the whole drawing after the last pause, a move to the last
        // element's camera that also keeps its pause, or an immediate finish. Renders do not use
        // the immediate one unless no element is left to show.
        if (drawOptions.zoomAtEnd) {
            zoomToFitAll(END_MOVE_MS, true, P);
        } else if (slowMode_ || (last && last->properties && finiteOr0(last->properties->pauseTime()) != 0)) {
            gotoCameraPosition(last, END_MOVE_MS, false, P, true);
        } else {
            everythingFinished();
        }
        return;
    }
    DrawImage* e = current();
    hand->showHand();
    setHandOptionsForIndex();
    // Hand size follows the canvas width, with 1 at 1024: a 1920-wide canvas gives 1.875.
    hand->setHandScale(width_ / 1024);
    hand->liftUp();
    // X is when the next element should start; A is when the hold after the last one will be over.
    // The difference is the time left for the camera.
    double X = timeTo(e);
    double A;
    if (slowMode_) {
        // A render counts frames instead of reading the clock, so its timing does not depend on
        // how long a frame takes to produce.
        A = DItick / DrawGlobals::renderFrameRate * 1000 + P;
    } else if (skip) {
        // Shifts the start of the run so that the time elapsed is now X, as though the skipped
        // part had played.
        startTime = now() - X;
        A = X + P;
    } else {
        A = (now() - startTime) + P;
    }
    // Take a draw of 3000, a pause of 500 and a transition of 1000, finished at 3200: X = 4500, A
    // = 3700, and the move gets 800. Without a transition X = 3500, so the lateness comes out of
    // the pause instead: 500 + (3500 - 3700) = 300.
    if (M == 0)
        P = P + (X - A);
    else
        M = X - A;
    // When the drawing is later than the pause or move can absorb, the value would be negative;
    // the step is then skipped and the rest of the delay is left to the next element.
    M = std::max(0.0, finiteOr0(M));
    P = std::max(0.0, finiteOr0(P));
    if (noHold) P = 0;
    gotoCameraPosition(e, M, true, P);
}

void DrawCanvas::everythingFinished() {
    // Lets one run send FINISHED_RUN once, even if two paths reach the end.
    if (finished_) return;
    finished_ = true;
    paused_ = false;
    elementContainer->setVisible(true);
    hand->hideHand();
    stopSounds();
    dispatchEvent(pv::Event(FINISHED_RUN));
}

// One call is one frame of a render; live runs ignore it. A frame advances either the camera or
// the drawing, and it is counted in both cases, since elementFinished() takes the time from
// DItick.
void DrawCanvas::tick() {
    if (!slowMode_ || editMode_ || runDrawIndex < 0) return;
    ++DItick;
    if (inTween) {
        tween.tick(DrawGlobals::renderFrameRate);
        // Asked from the tween, not assumed: its completion may have drawn an element or started
        // the next move within this tick.
        inTween = tween.running();
        return;
    }
    if (runDrawIndex >= elementCount()) return;
    if (auto* e = current()) e->tick(DrawGlobals::renderFrameRate);
}

void DrawCanvas::pause() {
    // Before the first element and after the last there is nothing to hold, so the call has no
    // effect.
    if (!current()) return;
    paused_ = true;
    DrawGlobals::isCanvasPaused = true;
    for (auto* t : {&backingTrack, &voiceoverTrack})
        if (*t) (*t)->pause();
    current()->pause();
    tween.pause();
}

void DrawCanvas::resume() {
    if (!paused_ || !current()) return;
    paused_ = false;
    DrawGlobals::isCanvasPaused = false;
    startTime = now() - timeTo(current());
    for (auto* t : {&backingTrack, &voiceoverTrack})
        if (*t) (*t)->resume();
    current()->resume();
    tween.resume();
}

void DrawCanvas::skipForwardTo(bool restartTracks) {
    elementFinished(true, true);
    if (!restartTracks) return;
    // Read after elementFinished(), which has moved the index on, so the tracks continue from the
    // start of the element now being shown.
    double at = std::max(0.0, timeToNow());
    for (auto* t : {&backingTrack, &voiceoverTrack})
        if (*t) (*t)->resume(at);
}

void DrawCanvas::moveForward() {
    if (editMode_) return;
    if (paused_) runDrawIndex -= 1;
    paused_ = false;
    DrawGlobals::isCanvasPaused = false;
    if (auto* e = current()) {
        // Completes the present element at once: its path is dropped and the whole picture shown,
        // as if it had been drawn to the end.
        e->stopAndRemovePath();
        e->showOriginal();
        hand->liftUp();
    }
    // Without this the old move could still complete and draw the element that is being skipped.
    tween.clear(true);
    inTween = false;
    skipForwardTo(true);
}

void DrawCanvas::moveBack() {
    if (editMode_) return;
    paused_ = false;
    DrawGlobals::isCanvasPaused = false;
    tween.clear(true);
    inTween = false;
    auto hideOne = [this] {
        if (auto* e = current()) {
            e->stopAndRemovePath();
            e->hideOriginal();
            hand->liftUp();
        }
    };
    // Hides the current element and the one before it, then goes back one further because
    // elementFinished() adds 1. From index 3, elements 3 and 2 are hidden, the index becomes 1,
    // and element 2 is drawn again. From index 0 the limit of -1 makes the first element start
    // over.
    hideOne();
    runDrawIndex -= 1;
    hideOne();
    // Taken while the index is at the element to be replayed, so the tracks restart at its
    // beginning.
    double T = current() ? timeToNow() : 0;
    runDrawIndex = std::max(-1, runDrawIndex - 1);
    elementFinished(true, true);
    for (auto* t : {&backingTrack, &voiceoverTrack})
        if (*t) (*t)->resume(std::max(0.0, T));
}

// Returns the elements to their edit look: whole pictures that react to the mouse again.
void DrawCanvas::stopAllRuns() {
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get())) {
            e->stopAndRemovePath();
            e->showOriginal();
            e->setMouseEnabled(true);
        }
    hand->hideHand();
}

void DrawCanvas::stopTweens() {
    tween.clear(true);
    // Cleared along with the tween, whose completion would otherwise have done it.
    pendingDraw_ = nullptr;
    inTween = false;
}

void DrawCanvas::playSounds() {
    if (voiceoverTrack) voiceoverTrack->play(false);
    if (backingTrack) backingTrack->play(drawOptions.loopSound);
}

void DrawCanvas::stopSounds() {
    if (voiceoverTrack) voiceoverTrack->stop(false, false);
    if (backingTrack) backingTrack->stop(false, false);
}

// The planned start of the current element, not the exact moment within it. Before the run it is
// the first element's start, 0, and past the end it is the full length.
double DrawCanvas::timeToNow() const {
    if (runDrawIndex >= elementCount()) return timeTo(nullptr);
    return timeTo(runDrawIndex < 0 ? getFirstDI() : current());
}

void DrawCanvas::setHandOptionsForIndex() {
    // In edit mode the selected element decides the hand, in a run the one being drawn. An element
    // without a hand of its own gets the default.
    DrawImage* e = editMode_ ? currentEdit : current();
    if (!e || !e->properties) return;
    auto record = handFor(e->properties->customHandMD5.empty() ? defaultHandMD5 : e->properties->customHandMD5);
    if (!record) return;
    hand->setHand(record);
    // The hand changes layer only when its side differs from the record's. If it has some other
    // parent at the moment, it is left there.
    if (record->handBehind && hand->parent() == handInFront.get())
        handBehind->addChild(hand);
    else if (!record->handBehind && hand->parent() == handBehind.get())
        handInFront->addChild(hand);
}

void DrawCanvas::stopAllDrags() {
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get()); e && e->dragging()) e->stopDrag();
    panning_ = false;
    dispatchEvent(pv::Event(UPDATE_CONTAINER_POS));
}

// A press on the element being edited drags it. A press anywhere else, including on an element not
// yet selected, ends the edits and starts moving the canvas; selecting waits for the release.
void DrawCanvas::onPress(DrawImage* element, pv::Event& ev) {
    if (!editMode_ || inDragMode || zooming) return;
    auto* me = dynamic_cast<pv::MouseEvent*>(&ev);
    pv::Point stagePoint = me ? pv::Point{me->stageX, me->stageY} : pv::Point{0, 0};
    gesturePoint = globalToLocal(stagePoint);
    if (element && element->allowEditing()) {
        element->startDrag();
        inDragMode = true;
        return;
    }
    stopAllEdits();
    inDragMode = true;
    panning_ = true;
    // Distance from the container's origin to the pointer, kept constant while panning. Pointer
    // 300 and container x 100 give 200, so a pointer at 350 puts the container at 150.
    panOffset_ = {gesturePoint.x - elementContainer->x(), gesturePoint.y - elementContainer->y()};
    currentEdit = nullptr;
    auto& selection = MultipleSelectionController::instance();
    if (!selection.isCutOrCopyAction) selection.removeAll();
    dispatchEvent(pv::Event(HIDE_PROPERTIES));
}

void DrawCanvas::onMove(pv::Event& ev) {
    auto* me = dynamic_cast<pv::MouseEvent*>(&ev);
    if (me) DrawGlobals::mouseButtonDown = me->buttonDown;
    if (zooming) return;
    // A press becomes a real drag with the first move after it. onRelease() uses this to tell a
    // click from a drag.
    realDragMode = inDragMode;
    if (panning_ && me) {
        pv::Point p = globalToLocal({me->stageX, me->stageY});
        elementContainer->setX(p.x - panOffset_.x);
        elementContainer->setY(p.y - panOffset_.y);
    }
    if (inDragMode && dynamic_cast<DrawImage*>(ev.target())) setChanges(true);
}

void DrawCanvas::onRelease(pv::Event& ev) {
    DrawImage* on = nullptr;
    for (auto* o = dynamic_cast<pv::DisplayObject*>(ev.target()); o && o != this; o = o->parent())
        if (auto* e = dynamic_cast<DrawImage*>(o)) {
            on = e;
            break;
        }
    // A release without a move is a click: it selects the element under it, or hides the
    // properties when there is none. After a drag the selection is not touched.
    if (ev.target() != this && !realDragMode) {
        if (DrawGlobals::mouseButtonDown) return;
        if (on) selectElement(on);
        else dispatchEvent(pv::Event(HIDE_PROPERTIES));
    }
    // The flags are reset before stopAllDrags(), which ends the drags and announces the final
    // position.
    inDragMode = false;
    realDragMode = false;
    stopAllDrags();
}

void DrawCanvas::onWheel(pv::Event& ev) {
    if (!editMode_) return;
    auto* me = dynamic_cast<pv::MouseEvent*>(&ev);
    if (!me) return;
    // Each step is a share of the present zoom, so it feels alike near and far. The two factors
    // are not inverses: one step in and one out from 1 gives 0.99.
    setZoom(zoom() * (me->delta > 0 ? 1.1 : 0.9));
}

void DrawCanvas::onPinch(pv::Event& ev) {
    if (!editMode_) return;
    auto* ge = dynamic_cast<pv::GestureEvent*>(&ev);
    if (!ge) return;
    if (ge->phase == pv::GesturePhase::End) {
        zooming = false;
        return;
    }
    // Also begins when the first event to arrive is not a Begin, so the anchor is set before it is
    // used.
    if (ge->phase == pv::GesturePhase::Begin || !zooming) {
        // setZoom() prefers an element being edited as its anchor, so edits must end for the pinch
        // point to be used.
        stopAllEdits();
        zooming = true;
        gesturePoint = globalToLocal({ge->stageX, ge->stageY});
        // The content point under the fingers, taken once with the zoom at the start. Pointer 500,
        // container x 100 and zoom 2 give 200. Taking it anew on later events would let rounding
        // errors add up.
        pinchContent_ = {(gesturePoint.x - elementContainer->x()) / zoom(),
                         (gesturePoint.y - elementContainer->y()) / zoom()};
    }
    double s = std::max(ge->scaleX, ge->scaleY);
    if (!std::isfinite(s)) return;
    // The event's scale is applied as a difference: 1.05 adds 0.05 whatever the present zoom is.
    setZoom(zoom() + (s - 1));
}

void DrawCanvas::stopAllEdits() {
    // Clears the canvas's own pointer and the elements' edit state; the selection controller is
    // not changed, so callers that want an empty selection clear it themselves.
    currentEdit = nullptr;
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get()); e && e->allowEditing()) e->setAllowEditing(false);
}

// ---------------------------------------------------------------- ready handler and load

void DrawCanvas::elementReady(DrawImage* element) {
    if (!editMode_) return;
    // During a load a prepared element is merely counted. Selecting it would open its properties
    // for every element that arrives.
    if (drawingsToLoad > 0) {
        checkIfAllLoaded();
        return;
    }
    // The element that has just been (re)prepared is the one to edit.
    selectElement(element);
}

void DrawCanvas::cancelLoad() {
    if (loadTimer_ != 0) {
        // The destructor also comes through here, possibly when no event loop is left, so the loop
        // is asked for in the form that may return null.
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(loadTimer_);
        loadTimer_ = 0;
    }
    toLoad_.clear();
    drawingsToLoad = 0;
    drawingsLoaded = 0;
}

void DrawCanvas::createNew() {
    clear();
    folderName_.clear();
    drawOptions.reset();
    lastRenderDateTime.reset();
    reflectOptions();
    setEditMode(true);
    // With no elements this puts the camera at the origin with scale 1.
    zoomToFitAll(0);
    std::uniform_real_distribution<double> extra(0, 10000);
    std::random_device rd;
    // Milliseconds since the epoch plus up to ten random seconds, cut to the low 32 bits. The
    // value is too large for a uint32_t, and converting the double directly would be undefined, so
    // it passes through 64-bit integers, where the cut is well defined.
    uniqueID_ = uint32_t(uint64_t(int64_t(pv::EventLoop::current().epochMs() + extra(rd))));
}

void DrawCanvas::createFromXML(const pugi::xml_node& document) { createFromXML(document, ""); }

void DrawCanvas::createFromXML(const pugi::xml_node& document, const std::string& /*locationPrefix*/) {
    clear();
    setEditMode(true);
    ProjectState state;
    try {
        if (!DrawGlobals::appData) throw std::runtime_error("no hand store");
        state = PlotletFileStructure::readProject(document, *DrawGlobals::appData, pv::EventLoop::current().epochMs());
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("createFromXML: ") + e.what(), 4);
        // After a failure the load continues with a fresh state instead of leaving the canvas half
        // filled.
        state = ProjectState();
    }
    uniqueID_ = state.uniqueID;
    drawingName_ = state.drawingName;
    drawingDesc = state.drawingDescr;
    drawingTags = state.drawingTags;
    drawOptions = state.options;
    if (state.defaultHand) {
        defaultHandMD5 = state.defaultHand->getMD5();
        hand->setHand(state.defaultHand);
    } else {
        setDefaultHand();
    }
    lastRenderDateTime = state.lastRenderDateTime;
    voiceoverTrack = state.voiceoverTrack;
    backingTrack = state.backingTrack;
    // A track's local copy is fetched under the global progress overlay.
    for (auto* t : {&voiceoverTrack, &backingTrack})
        if (*t && !(*t)->showProgress) (*t)->showProgress = [](double p) { GlobalProgress::showProgress(p); };
    // Taken before the list is moved away, and before the first element is added: a count above 0
    // is what makes elementReady() wait for the load instead of selecting.
    drawingsToLoad = int(state.elements.size());
    reflectOptions();
    toLoad_ = std::move(state.elements);
    drawingsLoaded = 0;
    invalid_.clear();
    // With no elements there will be no ready event, so the load is ended here with the same
    // signals as checkIfAllLoaded().
    if (toLoad_.empty()) {
        drawingsToLoad = 0;
        zoomToFitAllInstant();
        setChanges(false);
        dispatchEvent(pv::Event(FULLY_LOADED));
        showProgress(1);
        return;
    }
    addNextElement();
}

void DrawCanvas::addNextElement() {
    loadTimer_ = 0;
    if (drawingsLoaded >= int(toLoad_.size())) return;
    // Takes the record out but leaves its slot, because the size of toLoad_ still serves as the
    // number to load.
    std::shared_ptr<ElementProperties> record(std::move(toLoad_[size_t(drawingsLoaded)]));
    // Added without preparing: a ready event may come from within prepare(), and drawingsLoaded
    // must already include this element by then or the last one would not end the load.
    auto element = addElement(record, false);
    showProgress(double(drawingsLoaded) / drawingsToLoad);
    ++drawingsLoaded;
    element->prepare();
    if (drawingsToLoad == 0) return; // the preparation's ready handler ended the load
    if (drawingsLoaded < int(toLoad_.size())) {
        zoomToFitAllInstant();
        // The next element waits for a timer, so the event loop can run and the screen can update
        // between elements.
        loadTimer_ = pv::EventLoop::current().setTimeout([this] { addNextElement(); }, LOAD_STEP_MS);
    } else {
        checkIfAllLoaded();
    }
}

void DrawCanvas::checkIfAllLoaded() {
    // Returns until the last element has been added, and also after the load has ended, so
    // repeated ready events do not send FULLY_LOADED twice.
    if (drawingsToLoad <= 0 || drawingsLoaded < drawingsToLoad) return;
    int ready = 0;
    for (const auto& child : std::vector(elementContainer->children()))
        if (auto* e = dynamic_cast<DrawImage*>(child.get()); e && (e->prepared() || invalid_.count(e))) ++ready;
    if (ready < drawingsToLoad) return;
    // Ends the load before the signals go out, so a ready event from here on selects its element.
    drawingsToLoad = 0;
    toLoad_.clear();
    zoomToFitAllInstant();
    // Adding the elements has marked the drawing as changed; a drawing just loaded should not be.
    setChanges(false);
    dispatchEvent(pv::Event(FULLY_LOADED));
    showProgress(1);
}

std::unique_ptr<pugi::xml_document> DrawCanvas::getXML() {
    FileStructureVO vo;
    vo.app = DrawGlobals::APP_DESCRIPTOR;
    vo.version = DrawGlobals::DRAWING_VERSION_INFO;
    vo.fileVersion = DrawGlobals::FILE_VERSION;
    vo.drawingName = drawingName_;
    vo.drawingDescr = drawingDesc;
    vo.drawingTags = drawingTags;
    vo.uniqueID = uniqueID_;
    vo.lastRenderDateTime = lastRenderDateTime;
    vo.defaultHandMD5 = defaultHandMD5;
    vo.options = drawOptions.getAsXMLString();
    if (backingTrack) {
        // Just the file part of the track's url is written, so the document does not depend on
        // where the track lies on this machine.
        vo.backingTrack = DrawGlobals::stripJustFilePart(backingTrack->url());
        vo.backingTrackVolume = backingTrack->volume();
        if (backingTrack->trackInfo) {
            vo.backingTrackTitle = backingTrack->trackInfo->trackName;
            vo.backingTrackAuthor = backingTrack->trackInfo->trackAuthor;
        }
    }
    if (voiceoverTrack) {
        vo.voiceOver = "exists";
        vo.voiceOverVolume = voiceoverTrack->volume();
        previousUID = 0;
    }
    for (const auto& child : std::vector(elementContainer->children())) {
        auto* e = dynamic_cast<DrawImage*>(child.get());
        if (!e || !e->properties) continue;
        // Lowers the records' flags alone. changes_ stays as it was, so changes() can still be
        // true until setChanges(false) is called.
        e->properties->changes = false;
        auto doc = std::make_shared<pugi::xml_document>();
        e->properties->getAsXML(*doc);
        vo.elementsXML.push_back(std::move(doc));
    }
    auto out = std::make_unique<pugi::xml_document>();
    PlotletFileStructure::saveDrawingToXML(vo, *out);
    return out;
}

Bytes DrawCanvas::takeThumbnailSnapshot() {
    return pv::PNGEncoder::encode(*getImageSnapshot(DrawGlobals::DRAW_THUMBNAIL_WIDTH, DrawGlobals::DRAW_THUMBNAIL_HEIGHT));
}

std::shared_ptr<pv::BitmapData> DrawCanvas::getImageSnapshot(int width, int height) {
    // Stops a run in progress and shows the elements whole, since a half-drawn element would
    // otherwise end up in the picture. The canvas stays in edit mode afterwards.
    setEditMode(true);
    width = std::max(1, width);
    height = std::max(1, height);
    auto bmp = pv::BitmapData::create(width, height, false, uint32_t(drawOptions.paperColour) & 0xFFFFFF);
    pv::Rectangle u = getMaxVisibleBounds();
    u = pv::Rectangle(u.x - 10, u.y - 10, u.width + 20, u.height + 20);
    // With the margin added even an empty box is 20 x 20, so the element count is what recognises
    // an empty drawing; it gives plain paper colour.
    if (u.width > 0 && u.height > 0 && elementCount() > 0) {
        double s = std::min(width / u.width, height / u.height);
        // Centres the scaled box in the picture, independent of the camera. For a 200 x 200
        // picture and a 400 x 200 box at (-10, -10), s is 0.5, tx is 0 + 5 and ty is 50 + 5, so
        // content point (0, 0) lands at (5, 55).
        double tx = (width - u.width * s) / 2 - u.x * s, ty = (height - u.height * s) / 2 - u.y * s;
        bmp->draw(*elementContainer, pv::Matrix(s, 0, 0, s, tx, ty), {}, pv::BlendMode::Normal, std::nullopt, true);
    }
    return bmp;
}
