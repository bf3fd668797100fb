#pragma once
#include "platform/core/Log.h"

#include <string>
#include <vector>

namespace testing_support {

// Collects platform log lines for the life of the object.
class LogCapture {
public:
    struct Line {
        int level;
        std::string source;
        std::string text;
    };
    LogCapture();
    ~LogCapture();
    const std::vector<Line>& lines() const { return lines_; }
    // True when some line's source or text contains the fragment.
    bool contains(const std::string& fragment) const;
    bool any(int minLevel) const;

private:
    std::vector<Line> lines_;
    pv::Log::Sink previous_;
};

} // namespace testing_support
