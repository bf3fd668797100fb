/*
 * Writes report lines to a text file in the cache folder and keeps that file bounded by dropping
 * old lines. report() formats the line, opens the file on first use, trims or appends, and then
 * passes the message to the platform log. routePlatformLog() turns that flow round, so that
 * platform messages arrive at report() instead; the routed flag keeps the two from feeding each
 * other.
 */
#include "app/utilities/SupportLog.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "platform/codec/NumberText.h"
#include "platform/core/Log.h"

#include <cmath>
#include <ctime>

namespace {
// An empty optional means that nothing has been reported in this run; getLog() relies on this to
// answer "".
std::optional<FilePro>& handle() {
    static std::optional<FilePro> h;
    return h;
}
bool& routed() {
    static bool r = false;
    return r;
}
} // namespace

std::string SupportLog::dateText(double timeMs) {
    // floor() rounds towards the past, so -1 ms falls in second -1 and not in second 0.
    std::time_t t = std::time_t(std::floor(timeMs / 1000.0));
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a %b %d %H:%M:%S", &tm);
    long off = tm.tm_gmtoff;
    char sign = off < 0 ? '-' : '+';
    // The sign is taken off first so that the divisions work on a positive offset: -12600 seconds
    // becomes 12600 and prints as -0330.
    off = std::labs(off);
    char zone[64];
    std::snprintf(zone, sizeof zone, " GMT%c%02ld%02ld %d", sign, off / 3600, (off / 60) % 60, tm.tm_year + 1900);
    std::string out = buf;
    // The day of the month stands without a leading zero.
    if (out.size() > 8 && out[8] == '0') out.erase(8, 1);
    return out + zone;
}

std::string SupportLog::escaped(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text readable; only ASCII control
        // characters and 0x7F are rewritten.
        if (u >= 0x20 && u != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            // The two halves of the byte pick the digits: 0x1B gives 1 and B, written as \x1B.
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

std::string SupportLog::formatLine(const LogSource& source, std::string_view text, int level, double timeMs) {
    // Names from archives and text from servers must not forge lines of their own.
    std::string line;
    if (level > 0) line += "** " + std::to_string(level) + " >> ";
    line += dateText(timeMs) + ": ";
    if (!source.empty()) line += escaped(source.text()) + " ";
    line += "(";
    line += escaped(text);
    line += ")";
    return line;
}

void SupportLog::report(const LogSource& source, std::string_view text, int level) {
    try {
        std::string line = formatLine(source, text, level, DrawGlobals::getTimeMs());
        auto& h = handle();
        if (!h) h.emplace(DrawGlobals::cachePath(SUPPORT_LOG_FILENAME));
        // The size is tested before the new line is added, so the file can pass the limit by one
        // report before it is trimmed.
        if (long(h->size()) > LOG_MAX_SIZE) {
            // The oldest lines go: everything behind the first LINES_TO_REMOVE line ends.
            std::string old = h->readTextFile();
            size_t pos = 0;
            for (int i = 0; i < LINES_TO_REMOVE && pos != std::string::npos; ++i) {
                pos = old.find('\n', pos);
                if (pos != std::string::npos) ++pos;
            }
            // When the file holds fewer than LINES_TO_REMOVE line ends, pos ends as npos and
            // nothing old is kept.
            std::string kept = pos == std::string::npos ? std::string() : old.substr(pos);
            h->writeTextFile(kept + line + "\n");
        } else {
            h->appendTextFile(line);
        }
    } catch (...) {
        // A log that cannot be written must not stop its caller.
    }
    // While the platform log's sink leads here, writing back to it would call report() again
    // without end.
    if (!routed()) pv::Log::write(level, source.text(), text);
}

std::string SupportLog::getLog() {
    if (!handle()) return "";
    try {
        return handle()->readTextFile();
    } catch (...) {
        return "";
    }
}

void SupportLog::routePlatformLog(bool on) {
    routed() = on;
    if (!on) {
        pv::Log::setSink(nullptr);
        return;
    }
    pv::Log::setSink([](int level, std::string_view source, std::string_view text) {
        report(source.empty() ? LogSource() : LogSource::ofClass(std::string(source)), text, level);
    });
}

void SupportLog::resetRun() { handle().reset(); }
