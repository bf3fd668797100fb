/*
 * Shows one project element, a vector drawing, a text or a GIF, and takes it through preparation,
 * drawing and editing. Preparation turns the record in properties into content inside nested
 * containers and answers with DRAWING_PREPARED or DRAWING_INVALID. Drawing then passes control to
 * a reveal path, the text, the GIF or an animator, whose end comes back as END_MANUAL_DRAW and
 * FINISHED_DRAWING; in slowMode, tick() moves that work forward. A drawing has to be prepared
 * first, because its reveal uses the strokes, scale and offset that prepDone() leaves behind.
 * Editing writes position, scale and rotation into the record, and reflectSizeAndPos() rebuilds
 * the display from it.
 */
#include "app/drawing/DrawImage.h"

#include "app/DrawGlobals.h"
#include "app/drawing/DrawPath.h"
#include "app/drawing/DrawText.h"
#include "app/drawing/DrawingVisualShape.h"
#include "app/drawing/ElementCanvas.h"
#include "app/drawing/Hand.h"
#include "app/drawing/MorphElement.h"
#include "app/drawing/MoveElementIn.h"
#include "app/drawing/MultiBrushPainter.h"
#include "app/drawing/brushUtils/BrushProperties.h"
#include "app/fontTools/PNFont.h"
#include "app/gif/PlayGIF.h"
#include "app/memento/MementoActivities.h"
#include "app/memento/MementoManager.h"
#include "app/svg/core/SVGViewer.h"
#include "app/utilities/MultipleSelectionController.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"

#include <algorithm>
#include <cmath>

namespace {

LogSource source() { return LogSource::ofClass(DrawImage::CLASS_NAME); }

// An xml_document cannot be copied by assignment, so reset() clones the whole tree. The viewer
// gets a document of its own and does not depend on how long the record keeps its one.
std::shared_ptr<pugi::xml_document> copyOf(const pugi::xml_document& doc) {
    auto copy = std::make_shared<pugi::xml_document>();
    copy->reset(doc);
    return copy;
}

bool isKind(const ElementProperties& r, const char* kind) { return r.elementType == kind; }

} // namespace

// Nests posContainer, scaleContainer and container so that each level has its own job: flip and
// rotation on the first, scale and centring offset on the second, colour and opacity on the third.
// With forText set there is no frame, no mouse input and no listening to the record.
DrawImage::DrawImage(std::shared_ptr<ElementProperties> props, ElementCanvas* canvas,
                     pv::DisplayObjectContainer* canvasParent, std::shared_ptr<Hand> hand_, std::string drawingMode,
                     double zoom, bool forText, double handleScale)
    : properties(std::move(props)), posContainer(pv::Sprite::create()), scaleContainer(pv::Sprite::create()),
      container(pv::Sprite::create()), hand(std::move(hand_)), canvas_(canvas), canvasParent_(canvasParent),
      drawingMode_(std::move(drawingMode)), forText_(forText), handleScale_(handleScale) {
    setMouseChildren(false);
    setMouseEnabled(!forText_);
    // The back pointer does not own this element. The destructor clears it only while it still
    // names this element, so a record that has moved on to another renderer is left alone.
    if (properties) properties->DIParent = this;
    if (properties && !forText_) {
        fontChanged_ = properties->addEventListener(ElementProperties::CHANGE_FONT, [this](pv::Event&) { changedFont(); });
        timingChanged_ = properties->addEventListener(ElementProperties::CALC_TEXT_TIMING,
                                                      [this](pv::Event&) { recalcTextTiming(); });
    }
    addChild(posContainer);
    posContainer->addChild(scaleContainer);
    scaleContainer->addChild(container);
    container->setBlendMode(pv::blendModeFromName(drawingMode_.blendMode()));
    if (!forText_) {
        const bool sides = !(properties && isKind(*properties, ElementProperties::TYPE_TEXT));
        visualShape = std::make_shared<DrawingVisualShape>(FRAME_LINE_COLOUR, 1, sides, handleScale_);
        // The frame is handed the address of a member, so that pointer is good only as long as
        // this element lives.
        visualShape->setOwnerFlag(&multipleEdit);
        frameChanged_ = visualShape->addEventListener(DrawingVisualShape::EVENT_SIZE_CHANGED,
                                                      [this](pv::Event&) { changedShape(); });
        frameFinished_ = visualShape->addEventListener(DrawingVisualShape::EVENT_SIZE_CHANGED_FINISHED,
                                                       [this](pv::Event&) { changedShapeFinished(); });
        addChild(visualShape);
        visualShape->setVisible(false);
        // Has to come after visualShape is made, because setZoom() returns without effect when
        // there is no frame.
        setZoom(zoom);
    }
}

DrawImage::~DrawImage() {
    MultipleSelectionController::instance().removeElement(this);
    if (viewer_) viewer_->kill();
    if (properties && properties->DIParent == this) properties->DIParent = nullptr;
}

void DrawImage::signal(const char* type) { dispatchEvent(pv::Event(type)); }

void DrawImage::addedToStage() {
    // Only the first placement applies the look and geometry; being taken off the stage and added
    // again changes nothing.
    if (placedOnce_) return;
    placedOnce_ = true;
    applyColourEffect();
    reflectSizeAndPos();
}

// ---- Preparation -------------------------------------------------------

void DrawImage::prepare() {
    // Stays false until the path chosen below completes. Until then draw() treats a text as
    // undrawable and ends it at once. A null record leaves here without a signal.
    prepared_ = false;
    if (!properties) return;
    const std::string& kind = properties->elementType;
    if (kind == ElementProperties::TYPE_DRAWING) {
        prepDrawing();
    } else if (kind == ElementProperties::TYPE_TEXT) {
        setCacheAsBitmap(false);
        setMask(nullptr);
        prepText();
    } else if (kind == ElementProperties::TYPE_GIF) {
        prepGIF();
    } else {
        invalid("prepare: unknown element kind \"" + kind + "\"", 3);
    }
}

// Sends the signal but does not stop the caller, which has to return by itself; prepared_ stays
// false.
void DrawImage::invalid(const std::string& logLine, int level) {
    SupportLog::report(source(), logLine, level);
    signal(DRAWING_INVALID);
}

// Loads the record's SVG into a fresh viewer. Everything that needs the loaded picture waits in
// prepDone(), which runs on the viewer's ALL_DONE.
void DrawImage::prepDrawing() {
    stopAndRemovePath();
    setBlendMode(pv::blendModeFromName(properties->blendMode));
    if (viewer_) {
        // Disconnected before the kill, so that a late ALL_DONE from the replaced viewer cannot
        // run prepDone() on the new one.
        viewerDone_.disconnect();
        viewer_->kill();
        viewer_.reset();
    }
    // Without a document the load would wait for ever on this element.
    if (!properties->drawingXML || properties->contentIsError()) {
        invalid("prepDrawing: the drawing has no SVG document", 3);
        return;
    }
    container->removeChildren();
    originalDrawing.reset();
    auto brush = std::make_shared<BrushProperties>(*properties);
    MultiBrushPainter::install();
    viewer_ = std::make_shared<SVGViewer>(drawingMode_.mode(), brush, properties->colourEffect == 1, false,
                                          properties->textColour(), properties->sketchStyle);
    // Listening starts before setXml(), so that an ALL_DONE sent from within that call is heard
    // too.
    viewerDone_ = viewer_->addEventListener(SVGViewer::ALL_DONE, [this](pv::Event&) { prepDone(); });
    viewer_->setXml(copyOf(*properties->drawingXML));
}

// Turns the loaded viewer into the two things a draw needs, a bitmap of the finished picture and
// the strokes that uncover it. It measures the picture, builds the strokes, settles the draw time,
// picks a scale, rasterises and then drops the viewer.
void DrawImage::prepDone() {
    if (!viewer_ || !properties) return;
    viewerDone_.disconnect();
    // This runs inside the viewer's own event, and release() resets viewer_. The local pointer
    // keeps the viewer alive until the function returns.
    std::shared_ptr<SVGViewer> viewer = viewer_;
    auto release = [this, &viewer] {
        viewer->kill();
        if (viewer_ == viewer) viewer_.reset();
    };
    const pv::Rectangle own = viewer->getBounds(viewer.get());
    const double W = own.width, H = own.height;
    // Written as a negated test so that a NaN size is caught as well as 0. An empty picture still
    // counts as prepared, but has no strokes, so a normal draw of it ends at once in
    // startReveal().
    if (!(W > 0) || !(H > 0)) {
        preparedCommands.reset();
        release();
        prepared_ = true;
        signal(DRAWING_PREPARED);
        return;
    }
    // For a canvas element whose scaled size is positive, this corner is replaced further down by
    // the corner of the measured bounds. For a glyph it stands, and a glyph without a corner is
    // not shifted at all.
    std::optional<pv::Point> T = viewer->topLeft;
    if (viewer->containsBitmap) T = pv::Point(0, 0);
    if (!T && !forText_) T = pv::Point(0, 0);
    const std::vector<CapturedPath> none;
    const std::vector<CapturedPath>& captured = viewer->allCommands ? *viewer->allCommands : none;
    auto commands = std::make_shared<TidyCommand>(TidyCommand::createTidyCommand(captured, properties->drawDetail));
    // A target time of -1 means none has been set. A picture that gives at most one command
    // without detail gets drawDetail switched on in the record, and its commands are built again
    // to match.
    if (properties->targetTime() == -1) {
        if (!properties->drawDetail && commands->commandCount(false) <= 1) {
            properties->drawDetail = true;
            *commands = TidyCommand::createTidyCommand(captured, true);
        }
        // Twenty commands ask for 1000, so 40 commands ask for 40 / 20 * 1000 = 2000 before
        // sensibleTargetTime() settles the final value.
        const double n = double(commands->commandCount(properties->drawDetail));
        properties->setTargetTime(
            DrawGlobals::sensibleTargetTime(n / 20 * 1000, 3000, DrawGlobals::defaultMaxDrawTime * 1000, 0.5));
    }
    // A target height of -1 keeps the natural size, and a value that is not finite is treated the
    // same way. Otherwise the height sets the scale for both axes: a picture 200 high with a
    // target of 100 gets s = 0.5.
    double targetHeight = properties->targetHeight;
    if (!std::isfinite(targetHeight)) targetHeight = -1;
    double s = targetHeight == -1 ? 1 : targetHeight / H;
    if (!forText_ && W * s > 0 && H * s > 0) T = pv::Point(own.x, own.y);
    // The margin for the filters. It is added on both sides of the bitmap, and the viewer is moved
    // in by the same amount.
    const double m = properties->getLargestFilter();
    // Glyphs are rasterised at twice their scale. startReveal() applies the same factor of 2 to
    // the strokes, so the two must change together or the mask no longer fits the picture.
    const double glyph = forText_ ? 2 : 1;
    // A picture over the bitmap limits is rasterised at the largest scale that fits.
    auto sizeAt = [&](double scale) {
        // With W = 300, scale 0.5 and m = 4, a canvas element gets floor(150) + 5 + 8 = 163 pixels
        // across and a glyph gets 300 + 5 + 8 = 313.
        return std::pair<double, double>(std::floor(W * scale * glyph) + 5 + 2 * m,
                                         std::floor(H * scale * glyph) + 5 + 2 * m);
    };
    auto [bw, bh] = sizeAt(s);
    if (bw > pv::BitmapData::kMaxSide || bh > pv::BitmapData::kMaxSide || bw * bh > double(pv::BitmapData::kMaxPixels)) {
        // The first two candidates solve the width and height formulas for the scale. The third
        // works from the area alone and leaves out the border, for which the factor 0.99 keeps
        // some room.
        const double fit = std::min({(pv::BitmapData::kMaxSide - 5 - 2 * m) / (W * glyph),
                                     (pv::BitmapData::kMaxSide - 5 - 2 * m) / (H * glyph),
                                     std::sqrt(double(pv::BitmapData::kMaxPixels) / (W * H * glyph * glyph)) * 0.99});
        // A margin larger than the side limit makes the candidates negative; the scale is then
        // left as it was.
        if (fit > 0 && fit < s) {
            SupportLog::report(source(), "prepDone: picture over the bitmap limits, rasterised at scale " +
                                             std::to_string(fit) + " instead of " + std::to_string(s), 2);
            s = fit;
            std::tie(bw, bh) = sizeAt(s);
        }
    }
    theScale = s;
    const pv::Point t = T.value_or(pv::Point(0, 0));
    // Shifts the picture so that its corner lands on the margin. With t.x = 10, s = 0.5 and m = 4,
    // the viewer puts the corner at 4 + 10 * 0.5 = 9, and the shift of -5 brings it to 4.
    pv::Matrix transform(1, 0, 0, 1, T ? -t.x * s : 0, T ? -t.y * s : 0);
    if (forText_) transform = pv::Matrix(glyph, 0, 0, glyph, transform.tx * glyph, transform.ty * glyph);
    commands->theScale = s;
    // The point, in unscaled picture units, that falls on the bitmap's top left pixel. With t.x =
    // 10, m = 4 and s = 0.5 it is 10 - 8 = 2. The strokes are placed by it, so it has to follow
    // the same t, m and s as the transform.
    preparedOffset = pv::Point(t.x - m / s, t.y - m / s);
    commands->topLeft = preparedOffset;
    preparedCommands = commands;

    // A temporary parent carries the filters while the viewer inside it is scaled and moved in by
    // m, so the spread of the filters falls into the border.
    auto holder = pv::Sprite::create();
    holder->setFilters(properties->getActualFilters());
    viewer->setScaleX(s);
    viewer->setScaleY(s);
    viewer->setX(m);
    viewer->setY(m);
    holder->addChild(viewer);
    std::shared_ptr<pv::BitmapData> bitmap;
    try {
        bitmap = pv::BitmapData::create(int(bw), int(bh), true, 0x00FFFFFF);
        bitmap->draw(*holder, transform, {}, pv::BlendMode::Normal, std::nullopt, true, pv::StageQuality::Best);
    } catch (const std::exception& e) {
        // A failure to create or draw the bitmap does not fail the element. It gets a 1 by 1
        // bitmap, keeps its strokes and still reports DRAWING_PREPARED, so a load does not stall
        // on it.
        SupportLog::report(source(), std::string("prepDone: blank bitmap : ") + e.what(), 4);
        bitmap = pv::BitmapData::create(1, 1, false, 0xFF0FFFFF);
    }
    properties->theScale = s;
    holder->removeChild(viewer.get());
    holder->setFilters({});
    // Must come before the snapshot below: getNewSnapshot() prefers a live viewer_ to
    // originalDrawing.
    release();
    originalDrawing = pv::Bitmap::create(bitmap, true);
    container->addChild(originalDrawing);
    if (!forText_) snapshot = getNewSnapshot(snapshot, false);
    reflectSizeAndPos();
    applyColourEffect();
    initXMemento = x();
    initYMemento = y();
    // Set before the signal, so that a listener that starts drawing straight away finds the
    // element ready.
    prepared_ = true;
    signal(DRAWING_PREPARED);
}

// Builds a new DrawText and connects to it before calling its draw(), so that events sent during
// that call are heard. The steps that need the laid out text sit in the DRAWING_PREPARED listener,
// not after the call.
void DrawImage::prepText() {
    clearContainer(false);
    container->setFilters({});
    textDone_.disconnect();
    textPrepared_.disconnect();
    drawText = std::make_shared<DrawText>(properties->font(), properties->getActualFilters());
    textDone_ = drawText->addEventListener(DrawText::ALL_DONE, [this](pv::Event&) {
        signal(END_MANUAL_DRAW);
        signal(FINISHED_DRAWING);
    });
    textPrepared_ = drawText->addEventListener(DRAWING_PREPARED, [this](pv::Event&) {
        reflectSizeAndPos();
        applyColourEffect();
        if (properties->targetTime() == -1) recalcTextTiming();
        prepared_ = true;
        // Comes before the snapshot, which is taken from the text as it is shown at that moment.
        drawText->showForEditing();
        snapshot = getNewSnapshot(snapshot, false);
        signal(DRAWING_PREPARED);
    });
    container->addChild(drawText);
    const bool made = drawText->draw(properties->drawingText(), properties->textColour(), properties->textAlign(),
                                     drawingMode_.mode(), properties->textBackwards, properties->textSpacing);
    initXMemento = x();
    initYMemento = y();
    if (!made) invalid("Invalid drawing in drawTextAligned", 3);
}

// Completes within this one call, unlike the other kinds, which finish in an event listener. A
// missing document or a failed prep() drops playGIF again, so a later draw() ends at once.
void DrawImage::prepGIF() {
    setCacheAsBitmap(false);
    setMask(nullptr);
    clearContainer(false);
    gifDone_.disconnect();
    playGIF = PlayGIF::create();
    if (!properties->drawingXML || !playGIF->prep(properties->drawingXML->document_element())) {
        playGIF.reset();
        signal(DRAWING_INVALID);
        return;
    }
    gifDone_ = playGIF->addEventListener(PlayGIF::ALL_DONE, [this](pv::Event&) {
        signal(END_MANUAL_DRAW);
        signal(FINISHED_DRAWING);
    });
    container->addChild(playGIF);
    initXMemento = x();
    initYMemento = y();
    reflectSizeAndPos();
    applyColourEffect();
    if (properties->targetTime() == -1) properties->setTargetTime(playGIF->defaultTiming());
    playGIF->setFilters(properties->getActualFilters());
    prepared_ = true;
    // No old bitmap is passed, so a new one is made. The colour flag has no effect here, because
    // getNewSnapshot() returns from its GIF branch before it looks at the flag.
    snapshot = getNewSnapshot(nullptr, true);
    signal(DRAWING_PREPARED);
}

// Puts every setting back to neutral first, so nothing of an earlier effect remains. Clearing the
// container's filters does not lose the record's own: those are already in the bitmap or sit on
// the text or GIF object. Effect 1 has no case here because prepDrawing() passes it to the viewer.
void DrawImage::applyColourEffect() {
    if (!properties) return;
    setAlpha(1);
    setBlendMode(pv::blendModeFromName(properties->blendMode));
    container->setColorTransform(pv::ColorTransform());
    container->setAlpha(properties->opacity);
    container->setFilters({});
    switch (properties->colourEffect) {
    case 2:
        container->setFilters({std::make_shared<pv::ColorMatrixFilter>(DrawGlobals::BlackAndWhite())});
        break;
    case 3: {
        pv::ColorTransform ct;
        ct.setColor(uint32_t(properties->textColour()) & 0xFFFFFF);
        ct.alphaMultiplier = properties->opacity;
        container->setColorTransform(ct);
        break;
    }
    case 4:
        // Goes on the element itself, on top of the opacity already set on the container: an
        // opacity of 0.8 shows as 0.4.
        setAlpha(0.5);
        break;
    default:
        break;
    }
}

// Draws the element, fitted, into a bitmap. A bitmap passed in is cleared and keeps its size, so
// size and transparent count only when a new one is made. Without anything to draw, the cleared
// bitmap is returned.
std::shared_ptr<pv::BitmapData> DrawImage::getNewSnapshot(std::shared_ptr<pv::BitmapData> target, bool colour,
                                                          bool transparent, int size) {
    if (target) {
        target->fillRect(target->rect(), 0x00000000);
    } else {
        target = pv::BitmapData::create(size, size, transparent, 0x00FFFFFF);
    }
    if (playGIF) {
        playGIF->getSnapshot(*target);
        return target;
    }
    std::shared_ptr<pv::DisplayObject> src;
    pv::Matrix m;
    const double tw = target->width(), th = target->height();
    // The smaller ratio keeps the whole picture inside. A 400 by 200 source in a 100 by 100 target
    // gets min(0.25, 0.5) = 0.25, is 50 high, and is centred with (100 - 50) / 2 = 25 above it.
    auto fit = [&](double w, double h) { return std::min(tw / w, th / h); };
    if (drawText) {
        const pv::Rectangle b = drawText->getBounds(drawText.get());
        if (b.width > 0 && b.height > 0) {
            const double f = fit(b.width, b.height);
            m = pv::Matrix(f, 0, 0, f, (tw - b.width * f) / 2 - b.x * f, (th - b.height * f) / 2 - b.y * f);
            src = drawText;
        }
    } else if (viewer_) {
        const pv::Rectangle b = viewer_->getBounds(viewer_.get());
        if (b.width > 0 && b.height > 0) {
            const double f = fit(b.width, b.height);
            // A live viewer is lined up by its top left corner and not centred, unlike the text
            // and the bitmap.
            const pv::Point t = viewer_->topLeft.value_or(pv::Point(0, 0));
            m = pv::Matrix(f, 0, 0, f, -t.x * f, -t.y * f);
            src = viewer_;
        }
    } else if (originalDrawing && originalDrawing->bitmapData()) {
        const double w = originalDrawing->bitmapData()->width(), h = originalDrawing->bitmapData()->height();
        const double f = fit(w, h);
        m = pv::Matrix(f, 0, 0, f, (tw - w * f) / 2, (th - h * f) / 2);
        src = originalDrawing;
    }
    if (!src) return target;
    // The source is the object on display, so its filters are changed only for the length of the
    // draw and then put back.
    auto kept = src->filters();
    if (!colour) {
        auto withGrey = kept;
        withGrey.push_back(std::make_shared<pv::ColorMatrixFilter>(DrawGlobals::BlackAndWhite()));
        src->setFilters(withGrey);
    }
    target->draw(*src, m, {}, pv::BlendMode::Normal, std::nullopt, true, pv::StageQuality::Best);
    if (!colour) src->setFilters(kept);
    return target;
}

void DrawImage::changeColour(int colour) {
    if (!originalDrawing) return;
    pv::ColorTransform ct = originalDrawing->colorTransform();
    // Only the offsets change, the multipliers stay as they are. 0xFF8000 gives offsets of 255,
    // 128 and 0.
    ct.redOffset = (colour >> 16) & 0xFF;
    ct.greenOffset = (colour >> 8) & 0xFF;
    ct.blueOffset = colour & 0xFF;
    originalDrawing->setColorTransform(ct);
}

std::string DrawImage::getGIFDescription() const { return playGIF ? playGIF->getGIFDescription() : ""; }

// With release false the content goes but the frame, the record listeners and the snapshot stay,
// so the element can be prepared again. With release true those go too, and the element cannot be
// edited through its frame any more.
void DrawImage::clearContainer(bool release) {
    // Runs first, while the reveal path is still a child of the container it is removed from.
    stopAndRemovePath();
    setMask(nullptr);
    setCacheAsBitmap(false);
    container->setScaleX(1);
    container->setScaleY(1);
    container->removeChildren();
    if (originalDrawing && originalDrawing->bitmapData()) originalDrawing->bitmapData()->dispose();
    originalDrawing.reset();
    if (release && snapshot) {
        snapshot->dispose();
        snapshot.reset();
    }
    if (viewer_) {
        viewerDone_.disconnect();
        viewer_->kill();
        viewer_.reset();
    }
    if (drawText) drawText->clear();
    if (playGIF) playGIF->stopRunning();
    if (release) {
        fontChanged_.disconnect();
        timingChanged_.disconnect();
        frameChanged_.disconnect();
        frameFinished_.disconnect();
        if (visualShape) removeChild(visualShape.get());
        visualShape.reset();
        textDone_.disconnect();
        textPrepared_.disconnect();
        gifDone_.disconnect();
        drawText.reset();
        playGIF.reset();
    }
}

void DrawImage::redrawNeeded() {
    // The listeners from prepText() are still connected, so a DRAWING_PREPARED from this call
    // repeats the finishing steps there, the snapshot included. The other kinds only read their
    // geometry again.
    if (properties && isKind(*properties, ElementProperties::TYPE_TEXT) && drawText) {
        drawText->draw(properties->drawingText(), properties->textColour(), properties->textAlign(),
                       drawingMode_.mode(), properties->textBackwards, properties->textSpacing);
    }
    reflectSizeAndPos();
}

void DrawImage::changedColour() {
    if (!properties) return;
    if (isKind(*properties, ElementProperties::TYPE_TEXT)) {
        if (drawText) drawText->changeColour(properties->textColour());
    } else {
        applyColourEffect();
    }
}

void DrawImage::changedAlignment() {
    if (properties && isKind(*properties, ElementProperties::TYPE_TEXT) && drawText)
        drawText->changeAlignment(properties->textAlign());
}

void DrawImage::changedFont() {
    if (drawText && properties) {
        // The renderer needs the new font before redrawNeeded() lays the text out again. The font
        // is also remembered as the last one used, for all elements.
        drawText->font = properties->font();
        PNFont::lastUsedFont = properties->font();
    }
    redrawNeeded();
}

void DrawImage::recalcTextTiming() {
    if (!drawText || !properties) return;
    // Each character asks for 250, so 12 characters ask for 3000 before the limits are applied. An
    // empty text gets 0 and not -1, so it does not count as a text whose time is still unset.
    const double g = drawText->countActualCharacters();
    properties->setTargetTime(properties->drawingText().empty()
                                  ? 0
                                  : DrawGlobals::sensibleTargetTime(g * 250, 1000,
                                                                    DrawGlobals::defaultMaxDrawTime * 1000, 0.5));
}

// ---- Draw dispatch -----------------------------------------------------

void DrawImage::draw(std::shared_ptr<Hand> h, bool firstGlyph, bool forceHand, bool instant) {
    if (canvas_) canvas_->setPaused(false);
    instant_ = instant;
    endedWithoutReveal_ = false;
    // Hides the frame before anything is drawn, and for a text also turns bitmap caching on.
    setAllowEditing(false);
    hand = std::move(h);
    if (slowMode) forceHand = true;
    if (!properties) {
        SupportLog::report(source(), "WARNING: properties are null when calling draw", 2);
        return;
    }
    // Refusing would leave a preview or a run waiting: draw without a hand.
    if (!hand) SupportLog::report(source(), "WARNING: hand is null when calling draw - drawing without a hand", 2);
    if (hand) hand->penColour = properties->textColour();
    const std::string& style = properties->drawStyle;
    // The move-in and morph animators take the other two styles' slots; until
    // they join, those styles and unknown ones draw as normal.
    if (style != ElementProperties::DRAW_STYLE_NORMAL && style != ElementProperties::DRAW_STYLE_MOVEIN &&
        style != ElementProperties::DRAW_STYLE_MORPH)
        SupportLog::report(source(), "draw: unknown draw style \"" + style + "\", drawn as normal", 2);
    // An instant draw passes both animators by. startMoveIn() takes every draw it is given, while
    // startMorph() may decline, and the element is then drawn by its kind below.
    if (style == ElementProperties::DRAW_STYLE_MOVEIN && !instant_ && startMoveIn()) return;
    if (style == ElementProperties::DRAW_STYLE_MORPH && !instant_ && startMorph()) return;
    const std::string& kind = properties->elementType;
    if (kind == ElementProperties::TYPE_DRAWING) {
        startReveal(firstGlyph, forceHand);
    } else if (kind == ElementProperties::TYPE_TEXT && drawText && prepared_) {
        drawText->tracePath(properties->targetTime(), hand, slowMode, properties->textColour());
    } else if (kind == ElementProperties::TYPE_GIF && playGIF) {
        playGIF->startRunning(properties->targetTime(), slowMode);
    } else {
        endAtOnce("draw: element " + std::to_string(properties->elementID) + " of kind \"" + kind +
                  "\" cannot be drawn; ended at once");
    }
}

// Sends the same two signals as a real ending, so that whoever waits for the element moves on.
void DrawImage::endAtOnce(const std::string& logLine) {
    SupportLog::report(source(), logLine, 2);
    signal(END_MANUAL_DRAW);
    signal(FINISHED_DRAWING);
}

// Uncovers the finished bitmap stroke by stroke: the path that the pen paints serves as the mask
// of the whole element. An earlier path is taken down first, so there is one mask at a time.
void DrawImage::startReveal(bool firstGlyph, bool forceHand) {
    if (!preparedCommands) {
        endedWithoutReveal_ = true;
        endAtOnce("WARNING: Prepared commands is null...");
        return;
    }
    stopAndRemovePath();
    drawPath_ = DrawPath::create();
    // The strokes are in picture units, so the path is scaled to match the bitmap: a glyph
    // prepared at 0.5 needs 0.5 * 2 = 1.
    const double scale = theScale * (forText_ ? 2 : 1);
    drawPath_->setScaleX(scale);
    drawPath_->setScaleY(scale);
    revealDone_ = drawPath_->addEventListener(DrawPath::ALL_DONE, [this](pv::Event&) { revealEnded(); });
    container->addChild(drawPath_);
    setMask(drawPath_);
    if (originalDrawing) originalDrawing->setVisible(true);
    setCacheAsBitmap(true);
    (void)firstGlyph; // the glyph flag does not change how the reveal draws
    // Without the mask the whole picture shows at once. drawPath_ is left in place, hidden, so
    // that a following tick() does not start another reveal. The two end signals come in the
    // opposite order here.
    if (instant_) {
        if (hand) hand->hideHand();
        drawPath_->setVisible(false);
        setMask(nullptr);
        setCacheAsBitmap(false);
        signal(FINISHED_DRAWING);
        signal(END_MANUAL_DRAW);
        return;
    }
    drawPath_->draw(preparedCommands, BrushProperties(*properties), properties->targetTime(), hand,
                    properties->drawDetail, preparedOffset, slowMode, forceHand);
}

bool DrawImage::startMoveIn() {
    // The animator is made once and reused, so its end listener is connected only once.
    if (!moveIn) {
        moveIn = std::make_shared<MoveElementIn>();
        moveInDone_ = moveIn->addEventListener(MoveElementIn::ALL_DONE, [this](pv::Event&) { animatorEnded(); });
    }
    // True also when there is no hand at all; the animator then gets a null hand, a null layer and
    // a scale of 1.
    const bool showHand = !(hand && hand->customHand && hand->customHand->handName == "No Hand");
    auto* layer = hand ? hand->parent() : nullptr;
    moveIn->moveIn(this, properties->targetTime(), slowMode ? DrawGlobals::renderFrameRate : 25, slowMode, showHand,
                   hand ? hand->scaleX() : 1, layer, hand, canvasParent_);
    return true;
}

bool DrawImage::startMorph() {
    // Outside a canvas, or morphing from itself, the element draws normally.
    if (!canvas_) return false;
    // Looked up by id at each draw, because the source element may have been deleted since the
    // last one.
    DrawImage* from = canvas_->getDrawImageByID(properties->morphFromID);
    if (!from || from == this) return false;
    if (!morph) {
        morph = std::make_shared<MorphElement>();
        morphDone_ = morph->addEventListener(MorphElement::ALL_DONE, [this](pv::Event&) { animatorEnded(); });
    }
    double t = properties->targetTime();
    // A time of 0 is passed on as 50.
    morph->morph(from, this, canvas_, t == 0 ? 50 : t, slowMode ? DrawGlobals::renderFrameRate : 25, slowMode);
    return true;
}

void DrawImage::animatorEnded() {
    signal(END_MANUAL_DRAW);
    signal(FINISHED_DRAWING);
}

// END_MANUAL_DRAW goes out first, and a listener may take the path down in response.
// FINISHED_DRAWING therefore follows only if the path is still the mask, which also keeps it from
// being sent twice for one reveal.
void DrawImage::revealEnded() {
    signal(END_MANUAL_DRAW);
    if (drawPath_ && mask() == drawPath_) {
        drawPath_->setVisible(false);
        setMask(nullptr);
        setCacheAsBitmap(false);
        signal(FINISHED_DRAWING);
    }
}

// Outside slowMode this does nothing. A running animator takes the tick for itself, and the
// element's own renderer gets none until it has ended.
void DrawImage::tick(double fps) {
    if (!slowMode || !properties) return;
    if (moveIn && moveIn->running()) {
        moveIn->tick(fps);
        return;
    }
    if (morph && morph->running()) {
        morph->tick(fps);
        return;
    }
    const std::string& kind = properties->elementType;
    if (kind == ElementProperties::TYPE_DRAWING) {
        // A draw that already ended for want of strokes does not end again.
        if (drawPath_) drawPath_->tick(fps);
        else if (!endedWithoutReveal_) startReveal(false, false);
    } else if (kind == ElementProperties::TYPE_TEXT) {
        if (drawText) drawText->tick(fps);
    } else if (kind == ElementProperties::TYPE_GIF) {
        if (playGIF) playGIF->tick(fps);
    }
}

void DrawImage::pause() {
    if (!properties) return;
    if (isKind(*properties, ElementProperties::TYPE_DRAWING) && drawPath_) drawPath_->pause();
    else if (isKind(*properties, ElementProperties::TYPE_TEXT) && drawText) drawText->pause();
}

void DrawImage::resume() {
    if (!properties) return;
    if (isKind(*properties, ElementProperties::TYPE_DRAWING) && drawPath_) drawPath_->resume();
    else if (isKind(*properties, ElementProperties::TYPE_TEXT) && drawText) drawText->resume();
}

double DrawImage::elapsedTime() const { return drawPath_ ? drawPath_->elapsedTime() : 0; }

// Stops whatever is drawing the element, the animators included, and may be called when nothing is
// running.
void DrawImage::stopAndRemovePath() {
    if (moveIn) moveIn->cancel();
    if (morph) morph->cancel();
    if (properties) {
        const std::string& kind = properties->elementType;
        if (kind == ElementProperties::TYPE_DRAWING && drawPath_) {
            // The mask goes before stopDrawing(), so an ALL_DONE sent from there would find no
            // mask in revealEnded() and would not report the element as finished.
            setMask(nullptr);
            container->removeChild(drawPath_.get());
            drawPath_->stopDrawing();
            revealDone_.disconnect();
            drawPath_.reset();
        } else if (kind == ElementProperties::TYPE_TEXT && drawText) {
            drawText->stopDrawing();
        } else if (kind == ElementProperties::TYPE_GIF && playGIF) {
            playGIF->stopRunning();
        }
    }
    setCacheAsBitmap(false);
}

void DrawImage::showOriginal() {
    if (originalDrawing) originalDrawing->setVisible(true);
    if (drawText) drawText->showForEditing();
    if (playGIF) playGIF->setVisible(true);
}

void DrawImage::hideOriginal() {
    if (originalDrawing) originalDrawing->setVisible(false);
    if (drawText) drawText->hideNow();
}

void DrawImage::initForRun() {
    ticksDone = 0;
    // Both play modes start a GIF on its first frame, so two renders match.
    if (playGIF) playGIF->rewind();
}

// ---- Editing -----------------------------------------------------------

void DrawImage::markChanged() {
    // setAllowEditing(true) sets the position again through setX() and setY(). While the canvas
    // reports an element as selected but not dragged, this test keeps that from marking the
    // project as changed.
    if (!canvas_ || canvas_->elementSelectedNotDragged()) return;
    canvas_->markChanged();
    if (properties) properties->changes = true;
}

// Every move goes through this override, so the record follows the display. Setting the position
// on the base class alone would be undone by the next reflectSizeAndPos().
void DrawImage::setX(double v) {
    pv::Sprite::setX(v);
    if (properties) properties->currentPos.x = v;
    markChanged();
}

void DrawImage::setY(double v) {
    pv::Sprite::setY(v);
    if (properties) properties->currentPos.y = v;
    markChanged();
}

void DrawImage::setAllowEditing(bool v) {
    allowEditing_ = v;
    // The mouse is turned on for both values, so an element that is not being edited can still be
    // pressed.
    if (!forText_) {
        setMouseEnabled(true);
        setMouseChildren(true);
    }
    if (v) {
        // The geometry is brought up to date before the frame appears. Taking the path down at the
        // end removes the mask, so the whole picture is visible for editing.
        reflectSizeAndPos();
        if (visualShape) visualShape->setShown(true);
        showOriginal();
        stopAndRemovePath();
    } else {
        if (visualShape) visualShape->setShown(false);
        if (properties && isKind(*properties, ElementProperties::TYPE_TEXT)) setCacheAsBitmap(true);
    }
}

// Rebuilds the displayed geometry from the record, the one place where scale, flip, rotation and
// centring come together. Call it after changing any of them in the record.
void DrawImage::reflectSizeAndPos() {
    if (!properties) return;
    scaleContainer->setScaleX(1);
    scaleContainer->setScaleY(1);
    setX(properties->currentPos.x);
    setY(properties->currentPos.y);
    scaleContainer->setScaleX(properties->scales.x);
    posContainer->setScaleX(properties->flipHoriz ? -1 : 1);
    scaleContainer->setScaleY(properties->scales.y);
    posContainer->setScaleY(properties->flipVert ? -1 : 1);
    // Measured in posContainer's space, so the box includes the scale but not the flip or
    // rotation. The frame needs it that way, as it receives the rotation separately.
    const pv::Rectangle b = scaleContainer->getBounds(posContainer.get());
    if (!forText_) {
        scaleContainer->setX(0);
        scaleContainer->setY(0);
        const pv::Rectangle inner = scaleContainer->getBounds(posContainer.get());
        // Puts the middle of the content on the element's position: content that starts at 0 and
        // is 200 wide moves to -100. Flip and rotation then turn it about its centre. Glyphs are
        // left out and keep their top left origin.
        scaleContainer->setX(-inner.width / 2);
        scaleContainer->setY(-inner.height / 2);
    }
    container->setAlpha(properties->opacity);
    posContainer->setRotation(properties->rotation);
    if (visualShape) {
        visualShape->container->setRotation(properties->rotation);
        visualShape->showShape(b.width, b.height, properties->rotation);
        const double handleHeight = visualShape->ron->getBounds(visualShape.get()).height;
        // ron is shown only while the box is taller than ron itself.
        visualShape->ron->setVisible(b.height > handleHeight);
    }
    markChanged();
}

// Measured from outside posContainer, so rotation counts: a 100 by 50 box turned by 90 degrees is
// 50 wide. Fractions are cut off.
int DrawImage::trueWidth() const { return int(posContainer->getBounds(this).width); }
int DrawImage::trueHeight() const { return int(posContainer->getBounds(this).height); }
// A glyph's position is its left edge, any other element's is its centre: x = 300 with a width of
// 101 gives 249.5.
double DrawImage::trueX() const { return forText_ ? x() : x() - trueWidth() / 2.0; }
double DrawImage::trueY() const { return forText_ ? y() : y() - trueHeight() / 2.0; }

void DrawImage::setZoom(double z) {
    if (forText_ || !visualShape) return;
    visualShape->setZoom(z);
}

// Has to run before the record changes, because it stores the state that an undo returns to.
void DrawImage::saveResizeRecord() {
    auto& selection = MultipleSelectionController::instance();
    if (selection.totalElements() > 1) {
        MementoManager::instance().saveAction(selection.saveLastResize(), MementoActivities::DI_RESIZE, CLASS_NAME);
    } else {
        MementoManager::instance().saveAction(
            MementoDrawImageVO{properties->elementID, x(), y(), properties->scales.x, properties->scales.y,
                               properties->rotation},
            MementoActivities::DI_RESIZE, CLASS_NAME);
    }
}

// Turns the size and rotation of the dragged frame into scales and rotation in the record, then
// passes the same change to the other selected elements.
void DrawImage::changedShape() {
    signal(SHAPE_CHANGED);
    if (forText_ || !properties || !visualShape) return;
    // Only the first event of a gesture saves a record; changedShapeFinished() clears the flag for
    // the next one. A whole drag of the frame is thus a single undo step.
    if (!resizeRecorded_) {
        saveResizeRecord();
        resizeRecorded_ = true;
    }
    auto& selection = MultipleSelectionController::instance();
    const double s0 = scaleContainer->scaleX();
    const double fw = visualShape->newWidth(), fh = visualShape->newHeight();
    // Comes before the record's rotation is overwritten, since the others turn by the difference:
    // from 30 to 45 they turn by 15.
    if (selection.totalElements() > 1) selection.rotate(visualShape->newRotation() - properties->rotation, this);
    scaleContainer->setScaleX(1);
    scaleContainer->setScaleY(1);
    properties->rotation = visualShape->newRotation();
    // The size in the container's own coordinates, free of its scale. A box 200 wide under a frame
    // 300 wide gives a scale of 300 / 200 = 1.5.
    const pv::Rectangle own = scaleContainer->getBounds(scaleContainer.get());
    // A box of width or height 0 keeps its scales: a ratio to 0 is no scale.
    if (own.width > 0 && std::isfinite(fw / own.width)) properties->scales.x = fw / own.width;
    if (own.height > 0 && std::isfinite(fh / own.height)) properties->scales.y = fh / own.height;
    reflectSizeAndPos();
    // Compares with the previous event: from 200 to 220 is 1.1. The first event has nothing to
    // compare with, and its two zeros lead into the branch for both sides.
    const double rw = previousFrameSize_ ? fw / previousFrameSize_->x : 0;
    const double rh = previousFrameSize_ ? fh / previousFrameSize_->y : 0;
    if (selection.totalElements() > 1) {
        if (rw != 1 && rh != 1) {
            // When both sides changed, the others receive the difference in horizontal scale, for
            // example 1.5 - 1.2 = 0.3, on both axes. When one side changed, they receive its
            // ratio.
            const double d = scaleContainer->scaleX() - s0;
            selection.scale(d, d, this);
        } else {
            if (rw != 1 && std::isfinite(rw)) selection.skewW(rw, this);
            if (rh != 1 && std::isfinite(rh)) selection.skewH(rh, this);
        }
    }
    previousFrameSize_ = pv::Point(fw, fh);
    if (canvas_) {
        // Calls the canvas directly, past the test in markChanged(), so that resizing an element
        // that is selected but not dragged still counts as a change.
        canvas_->markChanged();
        properties->changes = true;
    }
}

void DrawImage::changedShapeFinished() {
    changedShape();
    resizeRecorded_ = false;
}

void DrawImage::startDrag() {
    // stopDrag() records a move only when this flag is set, so the drag has to be started before
    // the flag goes up.
    if (DrawGlobals::mouseButtonDown) return;
    initXMemento = x();
    initYMemento = y();
    lastPos_ = pv::Point(x(), y());
    dragging_ = true;
    const pv::DisplayObject* p = parent();
    const pv::Point pointer = p ? pv::Point(p->mouseX(), p->mouseY()) : pv::Point(0, 0);
    // Keeps the element from jumping to the pointer. Grabbed at 120 with x at 100 the offset is
    // 20, and a pointer at 150 then puts x at 130.
    dragOffset_ = pointer - pv::Point(x(), y());
    auto& selection = MultipleSelectionController::instance();
    if (selection.totalElements() > 1) selection.setInitPosition(this);
    if (auto* loop = pv::EventLoop::currentOrNull()) dragFrame_ = loop->addFrameCallback([this] { dragFrame(); });
}

void DrawImage::dragFrame() {
    if (!dragging_) return;
    const pv::DisplayObject* p = parent();
    const pv::Point pointer = p ? pv::Point(p->mouseX(), p->mouseY()) : pv::Point(0, 0);
    setX(pointer.x - dragOffset_.x);
    setY(pointer.y - dragOffset_.y);
    if (properties) properties->changes = true;
    auto& selection = MultipleSelectionController::instance();
    // The others move by the step since the last frame, not by the distance from the start, so
    // lastPos_ is updated only after this call.
    if (selection.totalElements() > 1) selection.move(x() - lastPos_.x, y() - lastPos_.y, this);
    lastPos_ = pv::Point(x(), y());
}

void DrawImage::stopDrag() {
    dragFrame_.disconnect();
    // A tap that did not move makes no record.
    const bool moved = x() != initXMemento || y() != initYMemento;
    if (dragging_ && DrawGlobals::mouseButtonDown && moved) {
        signal(DRAGGING_STOPPED);
        auto& selection = MultipleSelectionController::instance();
        if (selection.totalElements() > 1) {
            MementoManager::instance().saveAction(selection.saveLastMove(), MementoActivities::DI_MOVEMENT, CLASS_NAME);
        } else if (properties) {
            // Holds the position from before the drag, which is where an undo puts the element
            // back.
            MementoDrawImageVO vo;
            vo.elementID = properties->elementID;
            vo.objX = initXMemento;
            vo.objY = initYMemento;
            MementoManager::instance().saveAction(vo, MementoActivities::DI_MOVEMENT, CLASS_NAME);
            initXMemento = x();
            initYMemento = y();
        }
    }
    dragging_ = false;
}
