/*
 * Puts its own sink in place of the current log sink and hands the old one back at the end, so
 * nested captures must end in reverse order.
 */
#include "support/LogCapture.h"

namespace testing_support {

LogCapture::LogCapture() {
    // The sink holds this, so the object must not move while capturing. Texts arrive as views and
    // are copied to outlast the call.
    previous_ = pv::Log::setSink([this](int level, std::string_view source, std::string_view text) {
        lines_.push_back({level, std::string(source), std::string(text)});
    });
}

LogCapture::~LogCapture() { pv::Log::setSink(std::move(previous_)); }

bool LogCapture::contains(const std::string& fragment) const {
    for (auto& l : lines_)
        if (l.text.find(fragment) != std::string::npos || l.source.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogCapture::any(int minLevel) const {
    for (auto& l : lines_)
        if (l.level >= minLevel) return true;
    return false;
}

} // namespace testing_support
