/*
 * Moves the user's defaults between the settings XML file and the static fields of DrawGlobals.
 * The constructor loads through getXML, fills the globals and then bounds them, even when no file
 * exists. The damaged flag passes from getXML to the constructor, where it decides whether a
 * missing value is taken as zero or leaves the default alone.
 */
#include "app/dataStore/Settings.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/FilePro.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/Xml.h"

#include <cmath>
#include <type_traits>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("dataStore::Settings");
    return s;
}
// The order is a contract: savedSize holds these five values by position, and both loading and
// saving walk this list.
const char* kWindow[] = {"windowState", "windowX", "windowY", "windowWidth", "windowHeight"};
} // namespace

std::unique_ptr<pugi::xml_document> Settings::getXML(bool* damaged) {
    auto doc = std::make_unique<pugi::xml_document>();
    if (damaged) *damaged = false;
    try {
        auto bytes = DrawGlobals::docsPath(SETTINGSDB).readFile();
        // A missing file is not damage: the flag stays false and the caller gets an empty
        // document.
        if (!bytes) return doc;
        auto r = pv::Xml::parse(*doc, pv::ByteView(*bytes).text());
        if (!r) {
            // Keep what parsed before the damage (pugixml leaves it in place).
            doc->load_buffer(bytes->data(), bytes->size());
            SupportLog::report(source(), "Settings: " + std::string(SETTINGSDB) + ": " + r.message, 3);
            if (damaged) *damaged = true;
        }
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("Settings: ") + e.what(), 4);
        if (damaged) *damaged = true;
    }
    return doc;
}

Settings::Settings() {
    bool exists = DrawGlobals::docsPath(SETTINGSDB).exists();
    bool damaged = false;
    auto doc = getXML(&damaged);
    auto root = doc->child("settings");
    // A file that exists but yields no "settings" root counts as damaged even if it parsed without
    // error.
    if (exists && !root) damaged = true;
    if (exists && root) {
        using X = XmlValues;
        // A whole file gives 0 for a missing value; a damaged one keeps the
        // built-in default for what it lost.
        auto take = [&](const char* name, auto& field, auto read) {
            if (!damaged || X::has(root, name)) field = read(name);
        };
        take("defaultLocal", DrawGlobals::defaultLocal, [&](const char* n) { return X::flag(root, n); });
        take("defaultAutosaveTiming", DrawGlobals::defaultAutosaveTiming, [&](const char* n) { return X::integer(root, n); });
        take("defaultTransitionTime", DrawGlobals::defaultTransitionTime, [&](const char* n) { return X::number(root, n); });
        take("defaultPauseTime", DrawGlobals::defaultPauseTime, [&](const char* n) { return X::number(root, n); });
        take("defaultMaxDrawTime", DrawGlobals::defaultMaxDrawTime, [&](const char* n) { return X::number(root, n); });
        // Limits a user raises for unusually large projects; absent, they keep
        // their defaults.
        auto limit = [&](const char* name, auto& field) {
            double v = X::number(root, name);
            // The range test also rejects NaN, since its comparisons are false, so 0, negative and
            // unreadable values leave the default. The upper bound lies below 2^53, where a double
            // still holds whole numbers exactly.
            if (X::has(root, name) && v >= 1 && v <= 9.0e15) field = static_cast<std::remove_reference_t<decltype(field)>>(v);
        };
        limit("maxProjectElements", DrawGlobals::maxProjectElements);
        limit("maxArchiveWriteBytes", DrawGlobals::maxArchiveWriteBytes);
        // windowState speaks for the whole group: if it has text, all five values are taken, even
        // empty ones.
        if (!X::text(root, "windowState").empty()) {
            std::vector<std::string> size;
            for (auto* n : kWindow) size.push_back(X::text(root, n));
            DrawGlobals::savedSize = size;
        } else if (!damaged) {
            DrawGlobals::savedSize.reset();
        }
    }
    if (damaged) SupportLog::report(source(), "Settings: damaged settings file, built-in defaults for the rest", 3);
    // Numbers that are not numbers are as good as missing.
    if (std::isnan(DrawGlobals::defaultTransitionTime)) DrawGlobals::defaultTransitionTime = damaged ? 1000 : 0;
    if (std::isnan(DrawGlobals::defaultPauseTime)) DrawGlobals::defaultPauseTime = damaged ? 0.5 : 0;
    if (DrawGlobals::defaultAutosaveTiming < 0) DrawGlobals::defaultAutosaveTiming = 0;
    if (DrawGlobals::defaultImageQuality < 400) DrawGlobals::defaultImageQuality = 400;
    // The negated comparison catches NaN as well as small values: 0.5 and NaN both become 1.
    if (!(DrawGlobals::defaultMaxDrawTime >= 1)) DrawGlobals::defaultMaxDrawTime = 1;
}

void Settings::save() {
    // Starting from the current file keeps attributes that are not written here, such as
    // maxProjectElements and maxArchiveWriteBytes.
    auto doc = getXML();
    auto root = doc->child("settings");
    if (!root) {
        // Whatever a damaged file left in the tree is dropped, so the new root stands alone.
        doc->reset();
        root = doc->append_child("settings");
    }
    using X = XmlValues;
    X::set(root, "defaultLocal", DrawGlobals::boolToStr(DrawGlobals::defaultLocal));
    X::setInt(root, "defaultAutosaveTiming", DrawGlobals::defaultAutosaveTiming);
    X::setNumber(root, "defaultTransitionTime", DrawGlobals::defaultTransitionTime);
    X::setNumber(root, "defaultImageQuality", DrawGlobals::defaultImageQuality);
    X::setNumber(root, "defaultPauseTime", DrawGlobals::defaultPauseTime);
    X::setNumber(root, "defaultMaxDrawTime", DrawGlobals::defaultMaxDrawTime);
    // The size check guards the indexing by kWindow. Without a complete set, window values already
    // in the file stay as they are.
    if (DrawGlobals::savedSize && DrawGlobals::savedSize->size() == 5)
        for (int i = 0; i < 5; ++i) X::set(root, kWindow[i], (*DrawGlobals::savedSize)[size_t(i)]);
    DrawGlobals::docsPath(SETTINGSDB).writeTextFile(pv::Xml::toString(root));
}
