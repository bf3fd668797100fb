// Exchange archives come from the share service and from other devices:
// read the bytes as a new project and as the edit screen does, installing
// whatever they carry into a scratch storage folder.
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/PlotletFileManager.h"
#include "app/drawing/CustomHand.h"
#include "app/fontTools/PNFont.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
AppData* g_store = nullptr;
PlotletFileManager* g_manager = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "penvella-fuzz-XXXXXX").string();
    setenv("PENVELLA_HOME", mkdtemp(tmpl.data()), 1);
    pv::Log::setSink([](int, std::string_view, std::string_view) {});
    static pv::ManualClock clock;
    static pv::EventLoop loop(clock);
    g_store = new AppData();
    DrawGlobals::appData = g_store;
    g_manager = new PlotletFileManager();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, data + size);
    (void)g_manager->importPlotlet(bytes);
    (void)PlotletFileManager::readForEditor(bytes);
    if (g_store->hands.size() > 64) g_store->resetHands();
    if (PNFont::fonts.size() > 64) PNFont::fonts.resize(1);
    return 0;
}
