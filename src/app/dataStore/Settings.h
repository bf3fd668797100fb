#pragma once
#include <pugixml.hpp>

#include <memory>

// The user's defaults in "pnsettings.xml": read into DrawGlobals once at
// start-up, written back when the defaults are confirmed.
class Settings {
public:
    static constexpr const char* SETTINGSDB = "pnsettings.xml";

    // Reads the file into DrawGlobals and applies the bounds. An empty or
    // damaged file never stops start-up: what can be read is used, the rest
    // keeps the built-in defaults, and a line is logged.
    Settings();
    // The file's content; an empty document when the file is missing. A
    // damaged file gives what parsed before the damage.
    static std::unique_ptr<pugi::xml_document> getXML(bool* damaged = nullptr);
    void save();
};
