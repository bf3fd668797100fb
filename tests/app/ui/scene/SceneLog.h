#pragma once
#include <cstdio>
#include <string>

// One line on standard output per callback of the scene, flushed at once so
// that the driving test sees it while the window is still open.
class SceneLog {
public:
    void line(const std::string& text) {
        std::printf("%s\n", text.c_str());
        std::fflush(stdout);
    }
};
