// A content manifest from the content host, turned into the download queue
// and the sample entries of the project index (no network): counts add up,
// every queued name stays one file of its folder and every address is web.
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/screens/system/GetEssentials.h"
#include "platform/codec/ByteView.h"
#include "platform/codec/Xml.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/io/Files.h"
#include "platform/net/HttpRequest.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

// The dialog's text fields start the font libraries, whose caches live
// until exit: not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libpango\nleak:libcairo\nleak:libglib\nleak:libgobject\nleak:libharfbuzz\n";
}

namespace {
AppData* g_store = nullptr;
GetEssentials* g_essentials = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-fuzz-XXXXXX").string();
    setenv("PENVELLA_HOME", mkdtemp(tmpl.data()), 1);
    pv::Log::setSink([](int, std::string_view, std::string_view) {});
    static pv::ManualClock clock;
    static pv::EventLoop loop(clock);
    DrawGlobals::setStoragePaths();
    g_store = new AppData();
    DrawGlobals::appData = g_store;
    g_essentials = new GetEssentials(loop, *g_store);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto doc = std::make_shared<pugi::xml_document>();
    if (!pv::Xml::parse(*doc, pv::ByteView(data, size).text())) return 0;
    g_store->data = doc;
    DrawingData::xmlDrawData = std::make_shared<pugi::xml_document>();
    g_essentials->buildQueue();

    int downloads = 0, lists = 0;
    for (const auto& e : g_essentials->queue()) {
        std::string stored = pv::Files::safeName(e.file, "");
        if (stored.empty() || DrawingData::isStoreFile(stored)) std::abort();
        if (e.kind == GetEssentials::Kind::OnlineList)
            ++lists;
        else
            downloads += e.needsLoading;
        if (auto url = GetEssentials::entryURL(e)) {
            std::string scheme = pv::HttpRequest(*url).scheme();
            if (scheme != "http" && scheme != "https") std::abort();
        }
    }
    if (g_essentials->total() != downloads * 2 + lists) std::abort();
    // Nothing is downloaded here, so no sample may have joined the index.
    if (DrawingData::xmlDrawData->document_element().child("item")) std::abort();
    return 0;
}
