#pragma once
#include "platform/core/Connection.h"
#include "platform/display/Sprite.h"

#include <functional>
#include <map>
#include <string>

namespace pv {

// A sprite with numbered frames (1..totalFrames) of our own artwork. The
// drawer is called with the clip and the frame number whenever the shown
// frame changes, and sets up the content (graphics, named inner parts as
// children, their visibility...). While playing, the clip advances one frame
// per display frame of the loop; reaching the last frame dispatches
// FRAMES_END, then it wraps to frame 1 (looping) or stops there.
class FrameClip : public Sprite {
public:
    using FrameDrawer = std::function<void(FrameClip&, int frame)>;
    static constexpr const char* FRAMES_END = "framesEnd";

    explicit FrameClip(int totalFrames = 1, FrameDrawer drawer = {});
    static std::shared_ptr<FrameClip> create(int totalFrames = 1, FrameDrawer drawer = {}) {
        return std::make_shared<FrameClip>(totalFrames, std::move(drawer));
    }

    int totalFrames() const { return totalFrames_; }
    int currentFrame() const { return current_; }
    bool isPlaying() const { return playing_; }
    bool looping() const { return loop_; }
    void setLooping(bool l) { loop_ = l; }

    void addLabel(int frame, const std::string& label) { labels_[label] = frame; }
    // The label of the current frame or the nearest labelled frame before it ("" when none).
    std::string currentLabel() const;
    // Frame of a label, 0 when unknown.
    int frameOfLabel(const std::string& label) const;
    // Runs once each time the frame is entered (after the drawer).
    void addFrameScript(int frame, std::function<void()> fn) { scripts_[frame] = std::move(fn); }

    void play();
    void stop();
    // Out-of-range frames are clamped; unknown labels are ignored (logged).
    void gotoAndStop(int frame);
    void gotoAndPlay(int frame);
    void gotoAndStop(const std::string& label);
    void gotoAndPlay(const std::string& label);
    void nextFrame();
    void prevFrame();

    // One frame of play (called by the loop while playing).
    void enterFrame() override;

private:
    void show(int frame);
    void setPlaying(bool p);

    int totalFrames_;
    int current_ = 1;
    bool playing_ = false;
    bool loop_ = true;
    FrameDrawer drawer_;
    std::map<std::string, int> labels_;
    std::map<int, std::function<void()>> scripts_;
    Connection pump_;
};

} // namespace pv
