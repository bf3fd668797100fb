/*
 * Gathers system, language and display facts into public fields and joins them into a query text.
 * The constructor calls refresh(), which may be called again once SDL video is up; a display query
 * that fails leaves the earlier value in place.
 */
#include "platform/shell/DeviceInfo.h"

#include "platform/core/EventLoop.h"

#include <SDL.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sys/utsname.h>

namespace pv {
namespace {
std::string languageFromLocale() {
    // The first usable variable wins, so LC_ALL overrides LC_MESSAGES, which overrides LANG.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v || std::string(v) == "C" || std::string(v) == "POSIX") continue;
        std::string s = v;
        // Cuts off territory, encoding and modifier: "de_DE.UTF-8" becomes "de". With no
        // separator, find_first_of gives npos and the whole text stays.
        std::size_t cut = s.find_first_of("_.@");
        s = s.substr(0, cut);
        if (!s.empty()) return s;
    }
    return "en";
}

std::string encode(const std::string& s) {
    std::string out;
    // Room for the percent sign, two hex digits and the terminating null.
    char buf[4];
    // The unsigned type keeps bytes above 127 valid for isalnum and two digits long in hex. A
    // space comes out as "%20".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
            out += char(c);
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}
} // namespace

DeviceInfo::DeviceInfo(EventLoop&) { refresh(); }

DeviceInfo& DeviceInfo::of(EventLoop& loop) { return loop.service<DeviceInfo>(); }

void DeviceInfo::refresh() {
    struct utsname u {};
    os = uname(&u) == 0 ? std::string(u.sysname) + " " + u.release : "Linux";
    SDL_version v;
    SDL_GetVersion(&v);
    runtime = std::string("Penvella runtime ") + PENVELLA_VERSION + " (SDL " + std::to_string(v.major) + "." +
              std::to_string(v.minor) + "." + std::to_string(v.patch) + ")";
    language = languageFromLocale();
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(0, &mode) == 0) {
            screenResolutionX = mode.w;
            screenResolutionY = mode.h;
        }
        float ddpi = 0;
        if (SDL_GetDisplayDPI(0, &ddpi, nullptr, nullptr) == 0 && ddpi > 0) screenDPI = ddpi;
    }
}

std::string DeviceInfo::capabilities() const {
    // The density is truncated, so 96.6 is written as 96.
    return "OS=" + encode(os) + "&L=" + encode(language) + "&R=" + std::to_string(screenResolutionX) + "x" +
           std::to_string(screenResolutionY) + "&DP=" + std::to_string(int(screenDPI)) + "&V=" + encode(runtime);
}

} // namespace pv
