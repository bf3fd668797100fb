#pragma once
#include "app/utilities/LogSource.h"

#include <optional>
#include <string>
#include <string_view>

// The plain-text trace of the run in "supportLog.txt" of the cache folder.
class SupportLog {
public:
    static constexpr const char* SUPPORT_LOG_FILENAME = "supportLog.txt";
    static constexpr long LOG_MAX_SIZE = 500 * 1024;
    static constexpr int LINES_TO_REMOVE = 250;

    // Appends one line; never throws and never disturbs its caller. A file
    // grown past LOG_MAX_SIZE first loses its oldest LINES_TO_REMOVE lines.
    static void report(const LogSource& source, std::string_view text, int level = 0);
    static void report(std::string_view text, int level = 0) { report(LogSource(), text, level); }
    // The whole file; "" before the first report of the run.
    static std::string getLog();

    // Routes the platform's diagnostic lines into this log (the entry object
    // does this at start-up); off gives the platform log its stderr back.
    static void routePlatformLog(bool on = true);
    // Starts a new "run": the next report is a first report again.
    static void resetRun();
    // The line exactly as report() writes it (no line feed); control
    // characters of the source and text are escaped ("\n", "\x1B").
    static std::string formatLine(const LogSource& source, std::string_view text, int level, double timeMs);
    static std::string escaped(std::string_view text);
    // The runtime's standard date text: "Sat Dec 26 05:21:01 GMT+0000 2026".
    static std::string dateText(double timeMs);
};
