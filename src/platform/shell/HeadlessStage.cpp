/*
 * Hosts a stage and its input dispatcher without a window, deriving the logical stage size from a
 * device size and a scale. Construction, resize() and setUiScale() all end in applySize(), so the
 * two stay in step.
 */
#include "platform/shell/HeadlessStage.h"

#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/Application.h"

#include <algorithm>
#include <cmath>

namespace pv {

HeadlessStage::HeadlessStage(EventLoop& loop, int deviceWidth, int deviceHeight, double uiScale)
    : deviceW_(deviceWidth), deviceH_(deviceHeight), scale_(uiScale > 0 ? uiScale : 1) {
    // A placeholder size; applySize() sets the real one below.
    stage_ = std::make_shared<Stage>(1, 1);
    input_ = std::make_unique<InputDispatcher>(*stage_);
    Application& app = Application::of(loop);
    input_->setActivityListener([&app] { app.noteUserInput(); });
    applySize();
}

HeadlessStage::~HeadlessStage() = default;

void HeadlessStage::applySize() {
    stage_->setContentsScale(scale_);
    // A 1280 by 720 device at scale 1.5 gives a stage of 853 by 480.
    stage_->setSize(int(std::lround(deviceW_ / scale_)), int(std::lround(deviceH_ / scale_)));
}

void HeadlessStage::setUiScale(double scale) {
    // Written as a negation so that NaN is refused along with zero and negatives.
    if (!(scale > 0)) return;
    scale_ = scale;
    applySize();
}

void HeadlessStage::resize(int deviceWidth, int deviceHeight) {
    deviceW_ = std::max(1, deviceWidth);
    deviceH_ = std::max(1, deviceHeight);
    applySize();
}

std::shared_ptr<BitmapData> HeadlessStage::snapshot() { return stage_->renderToBitmap(); }

} // namespace pv
