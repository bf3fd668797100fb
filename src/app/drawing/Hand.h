#pragma once
#include "app/drawing/CustomHand.h"
#include "platform/display/FrameClip.h"
#include "platform/display/Point.h"
#include "platform/display/Sprite.h"

#include <memory>

// The drawing hand on a canvas or in a preview: shows one hand record's
// picture clip, follows the pen point the renderers give it (in screen
// pixels), turns or flips the picture with the stroke's direction and tints
// the pen part. Starts hidden and takes no pointer input.
class Hand : public pv::Sprite {
public:
    Hand();
    static std::shared_ptr<Hand> create() { return std::make_shared<Hand>(); }

    std::shared_ptr<CustomHand> customHand;
    // The owner's correction from screen coordinates to the layer holding the hand.
    double offsetX = 0;
    double offsetY = 0;
    std::shared_ptr<pv::FrameClip> drawingHand;
    // 0 leaves the pen part as it is.
    int penColour = 0;

    void setHand(std::shared_ptr<CustomHand> record);
    // Puts the pen down at a point in screen pixels.
    void gotoGlobalPoint(pv::Point p);
    void liftUp();
    // Forgets the last pen point and the pen tint (a new run starts clean).
    void resetPen() {
        last_ = {0, 0};
        penColour = 0;
    }
    void showHand() { setVisible(true); }
    void hideHand() { setVisible(false); }
    bool showing() const { return visible(); }
    double handScale() const { return scaleX(); }
    void setHandScale(double s);
    bool rotates() const { return rotate_; }
    // The last pen point in the hand's own units.
    pv::Point lastPoint() const { return last_; }

    // Degrees of the direction from (x2, y2) back to (x1, y1), y down.
    static double handRotation(double x1, double y1, double x2, double y2);

private:
    bool rotate_ = false;
    pv::Point last_{0, 0};
};
