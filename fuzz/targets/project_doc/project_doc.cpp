// Project documents come from files, archives and the share service: read
// the bytes as a project file (a zip) or as a bare document, by every
// reading rule, and write the result again.
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/PlotletFileStructure.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"
#include "platform/core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {
AppData* g_store = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-fuzz-XXXXXX").string();
    setenv("PENVELLA_HOME", mkdtemp(tmpl.data()), 1);
    pv::Log::setSink([](int, std::string_view, std::string_view) {});
    g_store = new AppData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    pv::ZipReader zip{pv::ByteView(data, size)};
    if (zip.ok()) {
        zip.setEntryLimit(1 << 20);
        if (auto first = zip.readFirst()) text = pv::toString(*first);
    }
    pugi::xml_document doc;
    if (!pv::Xml::parse(doc, text)) return 0;
    ProjectState p;
    try {
        p = PlotletFileStructure::readProject(doc, *g_store, 1);
    } catch (const std::runtime_error&) {
        return 0; // more elements than a document may hold
    }
    auto out = PlotletFileStructure::writeProject(p);
    (void)DrawingData::documentToZipBytes(*out);
    if (g_store->hands.size() > 64) g_store->resetHands();
    return 0;
}
