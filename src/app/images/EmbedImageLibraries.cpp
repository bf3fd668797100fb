/*
 * Maps twelve numbered slots to resource files and installs them in the cache.
 * installAndRegister() matches the manifest's libraries to slots by position, compares the
 * catalogue version in the cache with the embedded one, and on a difference writes the catalogue
 * and unpacks the picture zip. Slots count from 1 in the interface and from 0 in the table.
 */
#include "app/images/EmbedImageLibraries.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/utilities/SupportLog.h"
#include "app/utilities/XmlValues.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"

namespace {
// pairOf is the slot, counted from 1, whose files are read for this one; name is what the
// installed copy is called. Slot 2 is thus read from business_20 and installed as
// businessicons_20.
struct Slot {
    const char* name;
    const char* title;
    int pairOf;
};
constexpr Slot kSlots[EmbedImageLibraries::SLOTS] = {
    {"arrows_20", "Arrows", 1},           {"businessicons_20", "Business Icons", 3},
    {"business_20", "Business", 3},       {"callout_20", "Callout", 4},
    {"emoticon_20", "Emoticon", 7},       {"household_merged_20", "Household", 7},
    {"money_20", "Money", 7},             {"people_20", "People", 8},
    {"process_merged", "Process", 10},    {"shapes_merged_20", "Shapes", 10},
    {"signs_20", "Signs", 11},            {"socialmedia_20", "Social media", 12},
};
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("images::EmbedImageLibraries");
    return s;
}
} // namespace

std::string EmbedImageLibraries::resourceFolder() { return std::string(PENVELLA_RESOURCE_DIR) + "/libraries/"; }

std::string EmbedImageLibraries::getLibraryName(int slot) {
    return slot >= 1 && slot <= SLOTS ? kSlots[slot - 1].name : "";
}

std::string EmbedImageLibraries::getLibraryDesc(int slot) {
    return slot >= 1 && slot <= SLOTS ? kSlots[slot - 1].title : "";
}

std::optional<Bytes> EmbedImageLibraries::getLibrary(int slot, bool catalogue) {
    if (slot < 1 || slot > SLOTS) return std::nullopt;
    // One is subtracted for the slot and again for pairOf, since both count from 1.
    std::string stem = kSlots[kSlots[slot - 1].pairOf - 1].name;
    try {
        return FilePro(resourceFolder() + stem + (catalogue ? ".xml" : ".zip")).readFile();
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("getLibrary: ") + e.what(), 4);
        return std::nullopt;
    }
}

void EmbedImageLibraries::installAndRegister(AppData& appData) {
    pugi::xml_node offline;
    // Without a manifest the node stays empty, so no slot is wanted and nothing is installed, yet
    // the slots are still registered.
    if (appData.data) offline = appData.data->document_element().child("offlineImages");
    std::vector<pugi::xml_node> entries;
    for (auto c : offline.children("library")) entries.push_back(c);
    for (int slot = 1; slot <= SLOTS; ++slot) {
        std::string name = getLibraryName(slot);
        std::string listFile = name + ".xml";
        // A manifest with fewer entries than slots leaves the rest unwanted.
        bool wanted = size_t(slot) <= entries.size() &&
                      std::string_view(entries[size_t(slot - 1)].attribute("android").value()) == "yes";
        // Stays 0 when the catalogue is absent or does not parse, so an embedded version other
        // than 0 is installed.
        int installed = 0;
        FilePro list = DrawGlobals::cachePath(listFile);
        if (wanted && list.exists()) {
            pugi::xml_document doc;
            auto bytes = list.readFile();
            auto r = pv::Xml::parse(doc, bytes ? pv::ByteView(*bytes).text() : std::string_view());
            if (!r)
                SupportLog::report(source(), "Invalid library file", 3);
            else
                installed = XmlValues::integer(doc.document_element(), "ver");
        }
        if (wanted) {
            auto catalogue = getLibrary(slot, true);
            pugi::xml_document embedded;
            if (catalogue && pv::Xml::parse(embedded, pv::ByteView(*catalogue).text())) {
                int ver = XmlValues::integer(embedded.document_element(), "ver");
                // Any difference counts, so an embedded catalogue with a lower version replaces a
                // higher one as well.
                if (ver != installed) {
                    list.writeFile(*catalogue);
                    if (auto zipBytes = getLibrary(slot, false)) {
                        pv::ZipReader zip{pv::ByteView(*zipBytes)};
                        if (!zip.ok() || !zip.extractTo(DrawGlobals::cachePathRaw(name).file()))
                            SupportLog::report(source(), "installAndRegister: " + name + ": " + zip.error(), 4);
                    }
                }
            }
        }
        appData.addImageLibraryLocally(getLibraryDesc(slot), listFile);
    }
}
