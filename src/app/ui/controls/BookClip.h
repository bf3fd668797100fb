#pragma once
#include "platform/display/FrameClip.h"

#include <memory>

// Every UI object of the system: a drawn clip that may hold children and
// frames. When it (or an ancestor) leaves the display its `kill` hook runs,
// for a class that must release something then. There is no tab order.
class BookClip : public pv::FrameClip {
public:
    explicit BookClip(int totalFrames = 1, FrameDrawer drawer = {});

protected:
    virtual void kill() {}
    void removedFromStage() override;

    // Expires with the object: timers and tweens that may outlive it hold a
    // weak reference to this and do nothing once it is gone.
    std::weak_ptr<const void> lifeToken() const { return life_; }

private:
    std::shared_ptr<const int> life_ = std::make_shared<const int>(0);
};
