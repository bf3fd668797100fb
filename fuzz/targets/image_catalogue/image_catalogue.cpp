// The bytes as a library catalogue: every item's file names joined to a
// local and a web base, and the first words of its title and tags searched
// for, with the plural step. A joined local name never leaves its folder.
#include "app/screens/edit/images/BrowseImages.h"
#include "platform/core/Log.h"
#include "platform/io/FileUrl.h"

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {
// An empty optional passes, because refusing a name is a valid outcome. Normalising works on the
// text alone, so the folder need not exist on disk. With folder
// "/store/Library/Caches/arrows_20/", a result of that folder plus "../a.png" normalises to
// "/store/Library/Caches/a.png", loses the prefix and aborts. The length test also rejects the
// bare folder, which names no file.
void insideOrAbort(const std::optional<std::string>& file, const std::string& folder) {
    if (!file) return;
    const std::string norm = fs::path(*file).lexically_normal().string();
    if (norm.rfind(folder, 0) != 0 || norm.size() <= folder.size()) std::abort();
}

void join(const std::string& name) {
    const std::string folder = "/store/Library/Caches/arrows_20/";
    insideOrAbort(BrowseImages::localFile(folder, name), folder);
    insideOrAbort(BrowseImages::localFile("file://" + folder, name), folder);
    // An address that was given out must convert back to a path, and that path must meet the same
    // folder rule as the direct local names.
    if (auto address = BrowseImages::fileAddress("file://" + folder, name)) {
        auto path = pv::FileUrl::toPath(*address);
        if (!path) std::abort();
        insideOrAbort(path->string(), folder);
    }
    (void)BrowseImages::fileAddress("https://host/lib/", name);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        pv::Log::setSink([](int, std::string_view, std::string_view) {});
        return true;
    }();
    (void)quiet;
    if (size > 256 * 1024) return 0;
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size)) return 0;
    (void)BrowseImages::folderNameOf(doc.document_element().attribute("title").as_string());
    for (pugi::xml_node item : doc.document_element().children("item")) {
        // pugixml answers a missing node or attribute with an empty string, so items without an
        // enclosure test the empty name.
        join(item.child("enclosure").attribute("url").as_string());
        for (pugi::xml_node c : item.children())
            if (std::string_view(c.name()).ends_with("thumbnail")) join(c.attribute("url").as_string());
        for (const char* field : {"title", "tags", "description"}) {
            auto words = BrowseImages::searchWords(item.child(field).text().as_string());
            // Eight words and at most 64 plural steps bound the matching work for each field,
            // however long its text is.
            if (words.size() > 8) words.resize(8);
            for (int step = 0; step < 64; ++step) {
                (void)BrowseImages::itemMatches(item, words);
                if (!BrowseImages::dropPlurals(words)) break;
            }
        }
        (void)BrowseImages::folderNameOf(item.child("title").text().as_string());
        (void)BrowseImages::escape(item.child("title").text().as_string());
    }
    return 0;
}
