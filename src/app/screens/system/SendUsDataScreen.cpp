/*
 * Gathers a plain-text support report by reading the shared state of the login, drawing, settings,
 * font and log classes at the moment of the call. The text is built in one string from top to
 * bottom, with small helpers turning XML, file URLs and numbers into text. Nothing is sent or
 * stored here; the caller gets the finished string.
 */
#include "app/screens/system/SendUsDataScreen.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/Settings.h"
#include "app/database/LoginManager.h"
#include "app/fontTools/PNFont.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/io/FileUrl.h"
#include "platform/shell/DeviceInfo.h"

#include <pugixml.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

// A null document gives an empty string, so its heading still appears in the report with nothing
// below it.
std::string xmlText(const pugi::xml_document* doc) {
    if (!doc) return "";
    std::ostringstream out;
    doc->save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

// Falls back to the address as given when it cannot be turned into a file path, so the report
// still shows what was configured.
std::string devicePath(const std::string& url) {
    auto p = pv::FileUrl::toPath(url);
    return p ? p->string() : url;
}

// Stream formatting leaves out trailing zeros: 160.5 stays "160.5", where std::to_string would
// give "160.500000".
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

} // namespace

// Chosen by the preprocessor, so it names the target of the build: a 32-bit ARM build says "ARM"
// even on a 64-bit processor.
std::string SendUsDataScreen::cpuArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "ARM64";
#elif defined(__arm__)
    return "ARM";
#elif defined(__i386__)
    return "x86";
#else
    return "unknown";
#endif
}

std::string SendUsDataScreen::systemInfo() {
    std::string s;
    s += "From " + LoginManager::firstName + " " + LoginManager::surname + " (" + std::to_string(LoginManager::UID) +
         ")\n\n";
    s += std::string(DrawGlobals::APP_VERSION_NUMBER) + "\n" + DrawGlobals::DRAWING_VERSION_INFO + " / " +
         std::to_string(DrawGlobals::FILE_VERSION) + " / " + std::to_string(DrawGlobals::INTERNAL_VERSION_INFO) + "\n\n";

    const pv::DeviceInfo& device = pv::DeviceInfo::of(pv::EventLoop::current());
    s += "** System Capabilities:\n";
    const std::pair<const char*, std::string> capabilities[] = {
        {"os", device.os},
        {"screenDPI", number(device.screenDPI)},
        {"screenResolutionX", std::to_string(device.screenResolutionX)},
        {"screenResolutionY", std::to_string(device.screenResolutionY)},
        {"version", device.runtime},
        {"language", device.language},
        {"languages", device.language},
        {"cpuArchitecture", cpuArchitecture()},
    };
    for (auto& [label, value] : capabilities) s += std::string("\n") + label + ": " + value;
    s += "\n";

    s += "\n** Connection and Login:\n";
    s += std::string("\nDG Connection: ") + (DrawGlobals::connection ? "true" : "false");
    s += "\nLM Connection: " + LoginManager::connected;
    s += "\nUser " + LoginManager::firstName + " " + LoginManager::surname;
    s += "\nUID: " + std::to_string(LoginManager::UID);
    s += "\nUsername: " + LoginManager::loginName;
    s += "\n";

    s += "\n** File & Disk:\n";
    s += "Base path: " + DrawGlobals::basePath;
    s += "\nDoc url: " + DrawGlobals::basePath + "Documents/";
    s += "\nDocs path: " + devicePath(DrawGlobals::iPadPathDocs);
    s += "\nCache path: " + devicePath(DrawGlobals::iPadPathCache);
    double mb = 0;
    std::error_code ec;
    // The error_code overload reports failure without throwing, so an unreadable disk cannot stop
    // the report; mb then stays 0 and the line reads "0MB".
    auto space = std::filesystem::space(devicePath(DrawGlobals::basePath), ec);
    if (!ec) mb = std::round(double(space.available) / 1024 / 1024);
    // The cast drops the decimals that std::to_string prints for a double: 5368709120 free bytes
    // become "5120MB".
    s += "\nSpace available: " + std::to_string((long long)mb) + "MB";
    s += "\n";

    auto settings = Settings::getXML();
    s += "\n\nSettings\n" + xmlText(settings.get());
    auto hands = AppData::getHandsXMLAsBA();
    s += "\n\nHands\n" + (hands ? std::string(hands->begin(), hands->end()) : std::string());
    s += "\n\nFonts\n";
    for (std::size_t i = 0; i < PNFont::fonts.size(); ++i) {
        // The separator goes by index, so a null font entry still leaves its empty place between
        // the commas.
        if (i) s += ", ";
        if (PNFont::fonts[i]) s += PNFont::fonts[i]->fontName;
    }
    s += "\n\nDrawings\n" + xmlText(DrawingData::xmlDrawData.get());
    s += "\n\nSupport Log:\n" + SupportLog::getLog();
    return s;
}
