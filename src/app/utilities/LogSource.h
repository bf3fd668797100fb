#pragma once
#include <string>
#include <string_view>

// Who reported a support-log line: nothing, a class (by its qualified name,
// "dataStore::DrawingData"; a class of the top directory by its name alone),
// or a plain value, which is written with its type name and "=" value.
class LogSource {
public:
    LogSource() = default;
    static LogSource ofClass(std::string qualifiedName) { return LogSource(std::move(qualifiedName)); }
    static LogSource ofValue(bool v) { return LogSource(std::string("Boolean=") + (v ? "true" : "false")); }
    static LogSource ofValue(std::string_view v) { return LogSource("String=" + std::string(v)); }
    static LogSource ofValue(const char* v) { return ofValue(std::string_view(v)); }
    static LogSource ofValue(double v);
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    explicit LogSource(std::string t) : text_(std::move(t)) {}
    std::string text_;
};
