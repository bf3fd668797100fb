#pragma once
#include <memory>

class ContainerBase;
namespace pv {
class FrameClip;
}

// The one progress overlay: a dark layer over the logical screen with the
// loading book in its centre, shown by reports of long operations. Below 0
// is busy, 0..1 a fraction, 1 or more the end. Once fully shown it fades
// itself out when no report has come for 30 s. While shown it stays above
// what is added to its parent and keeps presses and keys from what lies
// beneath it.
class GlobalProgress {
public:
    GlobalProgress() = delete;

    static constexpr double FADE_IN_SECONDS = 0.25;
    static constexpr double FADE_OUT_SECONDS = 0.5;
    static constexpr double GUARD_SECONDS = 30;

    // The overlay, made on the first call (the same object afterwards).
    static std::shared_ptr<ContainerBase> displayObject();
    static void showProgress(double p);
    // The inner book clip (frames 1..100).
    static pv::FrameClip& book();
};
