#pragma once
#include "app/drawing/TidyCommand.h"
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"

#include <memory>

class DrawImage;
class ElementCanvas;
namespace pv {
class Sprite;
}

// One morph: the source element's strokes change shape, place, size and
// angle step by step into the target's, drawn as plain quadratic strokes
// in the source's pen colour; then the target's picture replaces them.
// Steps are 25 a second of target time in real time (taken as they fall
// due on the clock, pauses and camera moves excluded) and one per tick in
// render mode.
class MorphElement : public pv::EventDispatcher {
public:
    static constexpr const char* ALL_DONE = "all_done";

    MorphElement() = default;
    ~MorphElement() override;

    void morph(DrawImage* source, DrawImage* target, ElementCanvas* canvas, double drawTime, double frameRate,
               bool renderMode);
    void tick(double frameRate);
    void cancel();

    bool running() const { return target_ != nullptr; }
    int steps() const { return k_; }
    // The shape drawn by the last step, in the source's list form.
    const TidyCommand& output() const { return output_; }
    const TidyCommand& sourceList() const { return from_; }
    const TidyCommand& targetList() const { return to_; }
    const std::shared_ptr<pv::Sprite>& positionContainer() const { return posContainer_; }
    const std::shared_ptr<pv::Sprite>& rotationContainer() const { return rotContainer_; }

    // The list in curve form, padded to `curves` curves and split into
    // single strokes.
    static TidyCommand normalised(const TidyCommand& list, size_t curves);
    static TidyCommand asCurves(const TidyCommand& list);

private:
    void frame();
    bool paused() const;

    DrawImage* source_ = nullptr;
    DrawImage* target_ = nullptr;
    ElementCanvas* canvas_ = nullptr;
    TidyCommand from_, to_, output_;
    size_t M_ = 0;
    double T_ = 50;
    double f_ = 25;
    bool render_ = false;
    int k_ = 0;
    double startedAt_ = 0;
    double pausedFor_ = 0;
    double lastFrame_ = 0;
    std::shared_ptr<pv::Sprite> posContainer_, rotContainer_, shape_;
    pv::Connection frame_;
};
