/*
 * Shows a compass picture with invisible buttons over its arrows and an arc button in the middle,
 * and keeps the chosen direction and arc as two numbers. Presses go through setValue() or
 * setArcValue() and then dispatch the change event, so a listener finds the new number already
 * stored. The setters move the highlight and switch the arc pictures themselves, and the
 * constructor uses them for the starting state.
 */
#include "app/screens/edit/properties/controls/MoveInPositionControl.h"

#include "app/ui/controls/BookClip.h"
#include "app/ui/defines/IconClass.h"
#include "app/ui/utilities/ImageFunctions.h"
#include "platform/shell/MouseEvent.h"

namespace {
// Button centres on the compass picture, clockwise from the top left.
constexpr double kCentres[8][2] = {{14, 14}, {45, 9}, {76, 14}, {81, 45}, {76, 76}, {45, 81}, {14, 76}, {9, 45}};
} // namespace

pv::Point MoveInPositionControl::buttonCentre(int direction) {
    const auto& c = kCentres[(direction >= 0 && direction <= 7) ? direction : 0];
    return {c[0], c[1]};
}

MoveInPositionControl::MoveInPositionControl(int direction, int arc) {
    wid = SIDE;
    hei = SIDE;
    addChild(AssetMoveInCompass.create());
    highlight_ = AssetMoveInHighlight.create();
    addChild(highlight_);
    for (int d = 0; d < 8; ++d) {
        // An invisible hit square over each arrow of the picture.
        auto b = ImageFunctions::createSpriteBox(BUTTON_SIDE, BUTTON_SIDE, 0xFFFFFF, 0);
        // Turns a centre into a top-left corner: for direction 0, 14 - 24 / 2 = 2.
        b->setX(kCentres[d][0] - BUTTON_SIDE / 2);
        b->setY(kCentres[d][1] - BUTTON_SIDE / 2);
        b->setButtonMode(true);
        listeners_ += b->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this, d](pv::Event&) {
            setValue(d);
            dispatchEvent(pv::Event(pv::Event::CHANGE));
        });
        addChild(b);
        buttons_[size_t(d)] = b;
    }
    arcButton_ = ImageFunctions::createSpriteBox(ARC_SIDE, ARC_SIDE, 0xFFFFFF, 0);
    arcButton_->setX((SIDE - ARC_SIDE) / 2);
    arcButton_->setY((SIDE - ARC_SIDE) / 2);
    arcButton_->setButtonMode(true);
    // The order here fixes the meaning of the arc values: 0 down, 1 straight, 2 up.
    const IconClass* pictures[3] = {&AssetArcDown, &AssetArcStraight, &AssetArcUp};
    for (int a = 0; a < 3; ++a) {
        arcs_[size_t(a)] = pictures[a]->create();
        // The pictures cover the button, so they ignore the mouse and leave the press to it.
        arcs_[size_t(a)]->setMouseEnabled(false);
        arcButton_->addChild(arcs_[size_t(a)]);
    }
    listeners_ += arcButton_->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this](pv::Event&) {
        // Goes one past the end on purpose: from 2 it passes 3, which setArcValue() wraps to 0.
        setArcValue(arc_ + 1);
        dispatchEvent(pv::Event(pv::Event::CHANGE));
    });
    addChild(arcButton_);
    // Both setters touch the highlight and the arc pictures, so they come after these are created.
    setValue(direction);
    setArcValue(arc);
}

void MoveInPositionControl::setValue(int direction) {
    value_ = direction;
    const pv::Point c = buttonCentre(direction);
    highlight_->setX(c.x - 13);
    highlight_->setY(c.y - 13);
}

void MoveInPositionControl::setArcValue(int arc) {
    if (arc > 2) arc = 0;
    if (arc < 0) arc = 2;
    arc_ = arc;
    for (int a = 0; a < 3; ++a) arcs_[size_t(a)]->setVisible(a == arc_);
}
