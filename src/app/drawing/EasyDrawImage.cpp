/*
 * Shows or plays one element record inside a box of maxSizeX by maxSizeY, working on its own copy
 * of the record. previewProperties gives the copy to a DrawImage and has it prepared; once that is
 * signalled, ready() shows a snapshot or the live element, or starts a play that was requested too
 * early. A play draws the live element, with a hand where one applies, and ends in a delayed
 * "complete". The two timers are shared by these paths, so a new record, a play that starts and a
 * stop all cancel what is still waiting.
 */
#include "app/drawing/EasyDrawImage.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/CustomHand.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/Hand.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"

#include <algorithm>
#include <cmath>

EasyDrawImage::EasyDrawImage(std::shared_ptr<ElementProperties> record, double width, double height,
                             std::string defaultHandMD5)
    : maxSizeX(width), maxSizeY(height), defaultHandMD5_(std::move(defaultHandMD5)) {
    previewProperties(record);
}

// The timers hold a bare this, so they are cancelled before anything else. The hand is a child of
// this sprite's parent, not of this sprite, and would stay on display if it were not removed here.
EasyDrawImage::~EasyDrawImage() {
    cancelCompletion();
    if (element_) element_->stopAndRemovePath();
    if (hand_)
        if (auto* holder = hand_->parent()) holder->removeChild(hand_.get());
}

void EasyDrawImage::cancelCompletion() {
    // An id of 0 means that no timer is waiting. currentOrNull lets this run without an event
    // loop, also from the destructor, and the id is zeroed either way.
    if (cancelNote_ != 0) {
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(cancelNote_);
        cancelNote_ = 0;
    }
    if (completion_ != 0) {
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(completion_);
        completion_ = 0;
    }
}

void EasyDrawImage::previewProperties(const std::shared_ptr<ElementProperties>& record) {
    if (!record) return;
    cancelCompletion();
    record_ = record->clone();
    record_->cameraPosition.reset();
    record_->cameraScale = 0;
    record_->scales = {1, 1};
    removeChildren();
    if (!element_) {
        element_ = std::make_shared<DrawImage>(record_, nullptr, this);
        prepared_ = element_->addEventListener(DrawImage::DRAWING_PREPARED, [this](pv::Event&) { ready(); });
        // Told on the next turn: an invalid record is found within the
        // constructor, before anyone can listen.
        invalid_ = element_->addEventListener(DrawImage::DRAWING_INVALID, [this](pv::Event&) {
            // Several invalid signals before the timer fires give a single "cancel".
            if (cancelNote_ != 0) return;
            cancelNote_ = pv::EventLoop::current().setTimeout(
                [this] {
                    cancelNote_ = 0;
                    dispatchEvent(pv::Event(pv::Event::CANCEL));
                },
                0);
        });
        addChild(element_);
    } else {
        // A later record reuses the DrawImage and its listeners. The old record loses its owner
        // pointer only if it still points to this element; otherwise its setters would go on
        // calling a renderer that now shows another record.
        element_->stopAndRemovePath();
        if (element_->properties && element_->properties.get() != record_.get() &&
            element_->properties->DIParent == element_.get())
            element_->properties->DIParent = nullptr;
        element_->properties = record_;
        record_->DIParent = element_.get();
    }
    element_->prepare();
}

void EasyDrawImage::ready() {
    // A pending play takes the place of the normal showing, and "complete" then comes from
    // playEnded.
    if (playPending_) {
        playNow();
        return;
    }
    if (snapshotMode) showSnapshot();
    else showLive();
    dispatchEvent(pv::Event(pv::Event::COMPLETE));
}

void EasyDrawImage::setSnapshotMode(bool on) {
    snapshotMode = on;
    if (!element_ || !element_->prepared() || playPending_) return;
    if (on) showSnapshot();
    else showLive();
}

void EasyDrawImage::showSnapshot() {
    removeChildren();
    if (!element_ || !element_->prepared()) return;
    // The longer side rounded up, and at least 1: a box of 113.2 by 80 asks for 114.
    int side = int(std::max(1.0, std::ceil(std::max(maxSizeX, maxSizeY))));
    auto bmp = element_->getNewSnapshot(nullptr, true, true, side);
    if (!bmp) return;
    auto pic = std::make_shared<pv::Bitmap>(bmp);
    pic->setSmoothing(true);
    addChild(pic);
}

void EasyDrawImage::showLive() {
    removeChildren();
    if (!element_) return;
    addChild(element_);
    element_->pv::Sprite::setX(0);
    element_->pv::Sprite::setY(0);
    // The scales return to 1 before measuring, or the previous fit would distort the next. The
    // smaller ratio fits both sides: 400 by 100 in a box of 200 by 100 gets min(0.5, 1) = 0.5 and
    // shows as 200 by 50.
    element_->setScaleX(1);
    element_->setScaleY(1);
    auto b = element_->getBounds(this);
    if (b.width > 0 && b.height > 0 && std::isfinite(b.width) && std::isfinite(b.height)) {
        double f = std::min(maxSizeX / b.width, maxSizeY / b.height);
        element_->setScaleX(f);
        element_->setScaleY(f);
    }
    element_->pv::Sprite::setX(maxSizeX / 2);
    element_->pv::Sprite::setY(maxSizeY / 2);
}

bool EasyDrawImage::playNow() {
    if (!element_ || !element_->prepared()) {
        // The request is remembered, and ready() repeats it.
        playPending_ = true;
        return false;
    }
    playPending_ = false;
    cancelCompletion();
    showLive();
    // Connected before draw(), so that a finish signalled from within it is still heard.
    finished_ = element_->addEventListener(DrawImage::FINISHED_DRAWING, [this](pv::Event&) { playEnded(); });
    std::shared_ptr<Hand> playHand;
    if (parent() && record_->drawStyle != ElementProperties::DRAW_STYLE_MORPH) {
        if (!hand_) {
            std::string id = !record_->customHandMD5.empty() ? record_->customHandMD5
                             : !defaultHandMD5_.empty()     ? defaultHandMD5_
                                                            : CustomHand::DEFAULT_NOHAND;
            hand_ = Hand::create();
            if (DrawGlobals::appData) hand_->setHand(DrawGlobals::appData->getHandFromMD5(id));
            // A hand that belongs behind takes this sprite's own index, which moves this sprite
            // one place up and so in front of it.
            auto* holder = parent();
            if (hand_->customHand && hand_->customHand->handBehind)
                holder->addChildAt(hand_, std::max(0, holder->getChildIndex(this)));
            else
                holder->addChild(hand_);
        }
        hand_->setHandScale(maxSizeX > maxSizeY ? maxSizeX / 1024 : maxSizeY / 576);
        if (auto* holder = parent()) {
            // The offsets cancel the holder's position on the stage: a holder at x 100 with a
            // factor of 0.5 gives -50. They are worked out for each play, as the holder may have
            // moved.
            pv::Point origin = holder->localToGlobal({0, 0});
            double down = DrawGlobals::getScaleDown();
            hand_->offsetX = -origin.x * down;
            hand_->offsetY = -origin.y * down;
        }
        hand_->showHand();
        hand_->liftUp();
        playHand = hand_;
    }
    element_->initForRun();
    element_->hideOriginal();
    element_->draw(playHand);
    return true;
}

void EasyDrawImage::playEnded() {
    finished_.disconnect();
    if (hand_) hand_->hideHand();
    cancelCompletion();
    completion_ = pv::EventLoop::current().setTimeout(
        [this] {
            completion_ = 0;
            dispatchEvent(pv::Event(pv::Event::COMPLETE));
        },
        COMPLETION_DELAY_MS);
}

void EasyDrawImage::stopNow() {
    // With the request cleared, ready() will only show the element. With the listener and timer
    // gone too, a stopped play gives no "complete".
    playPending_ = false;
    finished_.disconnect();
    cancelCompletion();
    if (!element_) return;
    element_->stopAndRemovePath();
    element_->showOriginal();
    element_->setAllowEditing(true);
    if (hand_) hand_->hideHand();
}

std::shared_ptr<pv::BitmapData> EasyDrawImage::getSnapshot(int size) {
    if (!element_) return pv::BitmapData::create(std::max(1, size), std::max(1, size), true, 0);
    return element_->getNewSnapshot(nullptr, true, true, size);
}

std::string EasyDrawImage::getGIFDescription() const { return element_ ? element_->getGIFDescription() : ""; }
