#pragma once
#include <memory>

namespace pv {

class BitmapData;
class InputDispatcher;
class Stage;

// What shows a stage: the SDL window in the application, HeadlessStage in
// tests and rendering. Both give the stage, its input and its pictures.
class StageHost {
public:
    virtual ~StageHost() = default;
    virtual Stage& stage() = 0;
    virtual InputDispatcher& input() = 0;
    // Device pixels per logical pixel; the stage's logical size is the
    // device size divided by it.
    virtual double uiScale() const = 0;
    virtual void setUiScale(double scale) = 0;
    // The stage as it looks now, at device size.
    virtual std::shared_ptr<BitmapData> snapshot() = 0;
};

} // namespace pv
