#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace pv {

// The platform's diagnostic log. Lines go to stderr unless a sink is
// installed (the application routes them into its support log; tests
// capture them to check that bad input was reported).
class Log {
public:
    enum Level { Trace = 0, Info = 1, Warning = 2, InvalidData = 3, Error = 4 };
    using Sink = std::function<void(int level, std::string_view source, std::string_view text)>;

    static void write(int level, std::string_view source, std::string_view text);
    static void trace(std::string_view source, std::string_view text) { write(Trace, source, text); }
    static void warn(std::string_view source, std::string_view text) { write(Warning, source, text); }
    static void error(std::string_view source, std::string_view text) { write(Error, source, text); }

    // Returns the previous sink so that a scope can restore it.
    static Sink setSink(Sink sink);
    // Lines below this level are dropped before reaching stderr (not a sink).
    static void setStderrLevel(int level);
};

} // namespace pv
