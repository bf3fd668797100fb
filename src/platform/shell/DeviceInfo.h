#pragma once
#include <string>

namespace pv {

class EventLoop;

// What the application may know of the device: screen resolution and
// density, operating system and runtime texts, language. One per loop; the
// window shell fills it from SDL, headless code and tests set it.
class DeviceInfo {
public:
    explicit DeviceInfo(EventLoop& loop);
    static DeviceInfo& of(EventLoop& loop);

    int screenResolutionX = 1280;
    int screenResolutionY = 720;
    double screenDPI = 96;
    std::string os;      // "Linux 6.1.0-..."
    std::string runtime; // "Penvella runtime 2.0.2 (SDL 2.26.5)"
    std::string language; // "en", from the locale

    // Reads the primary display (when SDL's video is up) and the locale.
    void refresh();
    // The capabilities as one URL-encoded query text ("OS=...&R=...").
    std::string capabilities() const;
};

} // namespace pv
