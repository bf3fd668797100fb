// Handwriting font files arrive in archives and from the content host: open
// the bytes as a font zip, or as a bare font document, and write it back.
#include "app/fontTools/PNFont.h"
#include "platform/codec/Xml.h"
#include "platform/core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-fuzz-XXXXXX").string();
    setenv("PENVELLA_HOME", mkdtemp(tmpl.data()), 1);
    pv::Log::setSink([](int, std::string_view, std::string_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes(data, data + size);
    auto font = PNFont::createFromBytes(bytes, "", size % 2 == 0);
    if (!font) {
        pugi::xml_document doc;
        if (pv::Xml::parse(doc, std::string_view(reinterpret_cast<const char*>(data), size)))
            font = PNFont::createFromXML(doc, "", size % 2 == 0);
    }
    if (font) (void)font->getAsFZipBytes();
    return 0;
}
