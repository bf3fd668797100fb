#include "app/drawing/Hand.h"

#include "app/DrawGlobals.h"

#include <cmath>
#include <numbers>

Hand::Hand() {
    setMouseEnabled(false);
    setMouseChildren(false);
    setVisible(false);
}

void Hand::setHandScale(double s) {
    setScaleX(s);
    setScaleY(s);
}

double Hand::handRotation(double x1, double y1, double x2, double y2) {
    return std::atan2(y1 - y2, x1 - x2) * 180 / std::numbers::pi;
}

void Hand::setHand(std::shared_ptr<CustomHand> record) {
    if (!record) return;
    if (!record->handAsset) record->buildHand();
    customHand = record;
    if (record->builtInHand()) {
        const std::string id = record->getMD5();
        rotate_ = id == CustomHand::DEFAULT_STITCH || id == CustomHand::DEFAULT_ZIP ||
                  id == CustomHand::DEFAULT_SLICER;
    } else if (!record->handAsset) {
        return; // no picture: the previous one stays shown
    } else {
        rotate_ = !record->handImage2;
    }
    removeChildren();
    drawingHand = record->handAsset;
    // A clip is shown in one place at a time: adding it takes it from there.
    if (auto* holder = drawingHand->parent()) holder->removeChild(drawingHand.get());
    addChild(drawingHand);
}

void Hand::liftUp() {
    if (drawingHand) drawingHand->setVisible(false);
}

void Hand::gotoGlobalPoint(pv::Point p) {
    const double s = handScale();
    // A scale of 0 or a point that is not a number would place the pen
    // nowhere; it stays where it was.
    if (!drawingHand || !std::isfinite(s) || s == 0 || !std::isfinite(p.x) || !std::isfinite(p.y)) return;
    const double d = DrawGlobals::getScaleDown();
    const pv::Point n(std::trunc(std::trunc(p.x) / s) * d, std::trunc(std::trunc(p.y) / s) * d);
    drawingHand->setVisible(true);
    if (n.y != last_.y) {
        if (rotate_) {
            drawingHand->gotoAndStop(1);
            drawingHand->setRotation(handRotation(last_.x, last_.y, n.x, n.y));
        } else {
            drawingHand->setRotation(0);
            drawingHand->gotoAndStop(n.y > last_.y ? 1 : 2);
        }
        if (penColour != 0) {
            if (auto pen = drawingHand->getChildByName("colourMe")) {
                pv::ColorTransform tint;
                tint.setColor(uint32_t(penColour) & 0xFFFFFF);
                pen->setColorTransform(tint);
            }
        }
    }
    last_ = n;
    drawingHand->setX(n.x + offsetX / s);
    drawingHand->setY(n.y + offsetY / s);
}
