#pragma once
#include "platform/shell/InputDispatcher.h"
#include "platform/shell/StageHost.h"

#include <memory>

namespace pv {

class EventLoop;

// A stage without a window: the same stage, input and frame rate as the
// application's, rendered into bitmaps on demand. Input injected through
// input() counts as user activity for idle detection, as in the window.
class HeadlessStage final : public StageHost {
public:
    HeadlessStage(EventLoop& loop, int deviceWidth, int deviceHeight, double uiScale = 1);
    ~HeadlessStage() override;

    Stage& stage() override { return *stage_; }
    std::shared_ptr<Stage> stagePtr() { return stage_; }
    InputDispatcher& input() override { return *input_; }
    double uiScale() const override { return scale_; }
    void setUiScale(double scale) override;
    std::shared_ptr<BitmapData> snapshot() override;

    // A resize of the device surface (the stage dispatches "resize").
    void resize(int deviceWidth, int deviceHeight);

private:
    void applySize();

    std::shared_ptr<Stage> stage_;
    std::unique_ptr<InputDispatcher> input_;
    int deviceW_, deviceH_;
    double scale_;
};

} // namespace pv
