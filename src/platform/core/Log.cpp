/*
 * Sends each log line either to the installed sink or, failing that, to stderr if its level is
 * high enough. Both settings sit in one function-local state, built on first use.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>

namespace pv {
namespace {
struct LogState {
    std::mutex mutex;
    Log::Sink sink;
    int stderrLevel = Log::Warning;
};
LogState& state() {
    static LogState s;
    return s;
}
} // namespace

void Log::write(int level, std::string_view source, std::string_view text) {
    auto& s = state();
    Sink sink;
    {
        std::lock_guard lock(s.mutex);
        // The sink is copied and then called without the mutex, so it may itself log or call
        // setSink().
        sink = s.sink;
    }
    if (sink) {
        sink(level, source, text);
        return;
    }
    if (level < s.stderrLevel) return;
    std::fprintf(stderr, "[%d] %.*s: %.*s\n", level, int(source.size()), source.data(), int(text.size()), text.data());
}

Log::Sink Log::setSink(Sink sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    std::swap(s.sink, sink);
    return sink;
}

void Log::setStderrLevel(int level) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.stderrLevel = level;
}

} // namespace pv
