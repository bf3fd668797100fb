// The bytes as the recently used images list, read in a private storage
// folder, then trimmed, added to and cleared: nothing outside the
// favourites folder and the list file may change.
#include "app/images/ImageFavourites.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/io/Files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the favourites list against a temporary home folder that is made once per process and named
// in PENVELLA_HOME before any list is built. Each input becomes the list file, is loaded and
// worked on, and then marker files and the folder's top level are checked for stray changes. The
// clock and loop persist between inputs, while the Documents folder is rebuilt for each.
fs::path home() {
    static fs::path h = [] {
        std::string tmpl = (fs::temp_directory_path() / "favfuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        setenv("PENVELLA_HOME", tmpl.c_str(), 1);
        return fs::path(tmpl);
    }();
    return h;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static pv::ManualClock clock;
    static pv::EventLoop loop(clock);
    const fs::path root = home();
    const fs::path docs = root / "Documents";
    fs::create_directories(docs / "Favourites");
    const fs::path sentinels[] = {root / "sentinel.txt", docs / "sentinel.svg", docs / "sentinel.thumb"};
    // Rewritten for every input, so a change found below belongs to this one.
    for (const auto& s : sentinels) std::ofstream(s) << "keep";
    std::ofstream(docs / "pnfavourites.xml", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                      std::streamsize(size));
    {
        ImageFavourites f;
        std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
        f.addToFavourtiesFile(Bytes(svg.begin(), svg.end()));
        // Lets work queued by the addition run before everything is deleted.
        for (int i = 0; i < 5; ++i) {
            loop.processPending();
            loop.advance(20);
        }
        f.deleteAll();
        if (!f.favourites.empty()) std::abort();
    }
    // A marker that was deleted or altered no longer reads as "keep".
    for (const auto& s : sentinels)
        if (pv::Files::readText(s) != "keep") std::abort();
    for (const auto& e : fs::directory_iterator(root))
        if (e.path().filename() != "Documents" && e.path().filename() != "sentinel.txt" &&
            e.path().filename() != "Library")
            std::abort();
    // Removes this input's files so the next starts from an empty folder.
    fs::remove_all(docs);
    loop.processPending();
    return 0;
}
