#pragma once
#include "app/drawing/DrawMode.h"
#include "app/drawing/ElementOwner.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/TidyCommand.h"
#include "platform/core/Connection.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"

#include <memory>
#include <optional>
#include <string>

class DrawPath;
class DrawText;
class DrawingVisualShape;
class ElementCanvas;
class Hand;
class MorphElement;
class MoveElementIn;
class PlayGIF;
class SVGViewer;

// The live display of one element (also of each glyph of a text): prepares
// its picture from its record (a drawing through the SVG engine, a text
// through the text animator, a GIF through the GIF player), draws it by
// draw style while the hand follows the pen, and is edited in place with
// its selection frame.
//
//   element (record position; own alpha and blend; mask and cache during a reveal)
//     posContainer   flips and rotation
//       scaleContainer   record scales, centred on the position
//         container      opacity and colour effect; the picture or animator
//     visualShape    the selection frame
class DrawImage : public pv::Sprite, public ElementOwner {
public:
    static constexpr const char* DRAWING_PREPARED = "drawing_prepared";
    static constexpr const char* DRAWING_INVALID = "drawing_invalid";
    static constexpr const char* END_MANUAL_DRAW = "end_manual_draw";
    static constexpr const char* FINISHED_DRAWING = "finished_drawing";
    static constexpr const char* SHAPE_CHANGED = "shape_changed";
    static constexpr const char* DRAGGING_STOPPED = "dragging_stopped";
    static constexpr const char* CLASS_NAME = "drawing::DrawImage";
    static constexpr uint32_t FRAME_LINE_COLOUR = 0x55B9F3;

    DrawImage(std::shared_ptr<ElementProperties> properties, ElementCanvas* canvas = nullptr,
              pv::DisplayObjectContainer* canvasParent = nullptr, std::shared_ptr<Hand> hand = nullptr,
              std::string drawingMode = DrawMode::MODE_FLIPCHART, double zoom = 1, bool forText = false,
              double handleScale = 1);
    ~DrawImage() override;
    static std::shared_ptr<DrawImage> create(std::shared_ptr<ElementProperties> properties,
                                             ElementCanvas* canvas = nullptr) {
        return std::make_shared<DrawImage>(std::move(properties), canvas);
    }

    std::shared_ptr<ElementProperties> properties;
    std::shared_ptr<pv::Sprite> posContainer;
    std::shared_ptr<pv::Sprite> scaleContainer;
    std::shared_ptr<pv::Sprite> container;
    std::shared_ptr<DrawingVisualShape> visualShape;
    std::shared_ptr<pv::Bitmap> originalDrawing;
    std::shared_ptr<TidyCommand> preparedCommands;
    pv::Point preparedOffset;
    double theScale = 1;
    std::shared_ptr<pv::BitmapData> snapshot;
    std::shared_ptr<DrawText> drawText;
    std::shared_ptr<PlayGIF> playGIF;
    // The animators of the move-in and morph styles, kept between draws.
    std::shared_ptr<MoveElementIn> moveIn;
    std::shared_ptr<MorphElement> morph;
    // Glyph metrics set by the text animator.
    double textWidth = 0;
    double textHeight = 0;
    double kerningWidth = 0;
    // Run fields.
    bool slowMode = false;
    int ticksDone = 0;
    std::shared_ptr<Hand> hand;
    // Editing fields.
    bool multipleEdit = false;
    double initXMemento = 0;
    double initYMemento = 0;

    // Preparation.
    void prepare();
    bool prepared() const { return prepared_; }
    bool forText() const { return forText_; }
    bool preparing() const { return viewer_ != nullptr; }
    std::shared_ptr<pv::BitmapData> getNewSnapshot(std::shared_ptr<pv::BitmapData> target, bool colour,
                                                   bool transparent = true, int size = 110);
    void changeColour(int colour);
    std::string getGIFDescription() const;
    void clearContainer(bool release = false);
    void applyColourEffect();

    // ElementOwner.
    double x() const override { return pv::Sprite::x(); }
    double y() const override { return pv::Sprite::y(); }
    void redrawNeeded() override;
    void changedColour() override;
    void changedAlignment() override;
    void changedFont();
    void recalcTextTiming();

    // Draw dispatch and run control.
    void draw(std::shared_ptr<Hand> hand, bool firstGlyph = false, bool forceHand = false, bool instant = false);
    void tick(double framesPerSecond);
    void pause();
    void resume();
    double elapsedTime() const;
    void stopAndRemovePath();
    void showOriginal();
    void hideOriginal();
    void initForRun();
    const std::shared_ptr<DrawPath>& reveal() const { return drawPath_; }

    // Editing.
    bool allowEditing() const { return allowEditing_; }
    void setAllowEditing(bool v);
    void setX(double v);
    void setY(double v);
    void reflectSizeAndPos();
    int trueWidth() const;
    int trueHeight() const;
    double trueX() const;
    double trueY() const;
    void startDrag();
    void stopDrag();
    void dragFrame();
    bool dragging() const { return dragging_; }
    void setZoom(double z);
    void changedShape();
    void changedShapeFinished();

protected:
    void addedToStage() override;

private:
    void prepDrawing();
    void prepDone();
    void prepText();
    void prepGIF();
    void invalid(const std::string& logLine, int level);
    void startReveal(bool firstGlyph, bool forceHand);
    bool startMoveIn();
    bool startMorph();
    void animatorEnded();
    void revealEnded();
    void endAtOnce(const std::string& logLine);
    void signal(const char* type);
    void markChanged();
    void saveResizeRecord();

    ElementCanvas* canvas_;
    pv::DisplayObjectContainer* canvasParent_;
    DrawMode drawingMode_;
    bool forText_;
    double handleScale_;
    bool prepared_ = false;
    bool allowEditing_ = false;
    bool placedOnce_ = false;
    bool instant_ = false;
    bool endedWithoutReveal_ = false;
    std::shared_ptr<SVGViewer> viewer_;
    std::shared_ptr<DrawPath> drawPath_;
    pv::Connection moveInDone_, morphDone_;
    pv::Connection viewerDone_, revealDone_, textDone_, textPrepared_, gifDone_;
    pv::Connection fontChanged_, timingChanged_, frameChanged_, frameFinished_;
    // Editing state.
    bool dragging_ = false;
    pv::Point dragOffset_;
    pv::Point lastPos_;
    bool resizeRecorded_ = false;
    std::optional<pv::Point> previousFrameSize_;
    pv::Connection dragFrame_;
};
