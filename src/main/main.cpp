// The application executable: opens the window and runs the loop until the
// window is closed. Options (for testing and scripted runs):
//   --quit-after-frames N   close the window by itself after N frames
//   --screenshot FILE.png   before closing, save what the window shows
//   --scale S               UI scale factor (device pixels per logical one)
//   --size WxH              window size in points (default 1024x768)
//   --services URL          every host and site of the maker at this address
//                           (our own services, or a closed port for offline)
#include "app/AppMain.h"
#include "app/DrawGlobals.h"
#include "platform/display/Stage.h"
#include "app/dataStore/ServiceEndpoints.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/PNGEncoder.h"
#include "platform/media/Mixer.h"
#include "platform/media/SdlAudioOutput.h"
#include "platform/shell/SdlWindow.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>


int main(int argc, char** argv) {
    long quitAfter = -1;
    std::string screenshot;
    double scale = 1;
    int width = 1024, height = 768;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--quit-after-frames") quitAfter = std::atol(next().c_str());
        else if (a == "--screenshot") screenshot = next();
        else if (a == "--scale") scale = std::atof(next().c_str());
        else if (a == "--size") std::sscanf(next().c_str(), "%dx%d", &width, &height);
        else if (a == "--services") ServiceEndpoints::pointAt(next());
        else {
            std::fprintf(stderr, "penvella: unknown option %s\n", a.c_str());
            return 2;
        }
    }

    pv::EventLoop loop;
    pv::SdlWindow window(loop, "Penvella", width, height, scale);
    if (!window.ok()) return 1;
    if (auto out = pv::SdlAudioOutput::open()) pv::Mixer::of(loop).setOutput(std::move(out));
    // The root view: its attachment starts the run.
    auto root = std::make_shared<AppMain>();
    window.stage().addChild(root);

    pv::Connection countdown;
    if (quitAfter >= 0) {
        countdown = loop.addFrameCallback([&] {
            if (loop.frameCount() < uint64_t(quitAfter)) return;
            countdown.disconnect();
            if (!screenshot.empty()) {
                auto shot = window.readWindow();
                if (shot) {
                    auto png = pv::PNGEncoder::encode(*shot);
                    std::ofstream(screenshot, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                                      std::streamsize(png.size()));
                } else {
                    pv::Log::error("main", "no screenshot could be taken");
                }
            }
            window.requestClose(); // the same way out as the user closing the window
        });
    }
    loop.run();
    // The run ends while the loop, the bus and the window still exist.
    window.stage().removeChild(root.get());
    root.reset();
    DrawGlobals::stage.reset();
    return 0;
}
