// penvella-check-drawings FILE...: one line per file, "ok FILE" when the SVG
// engine reads it to the end without a log line, captures paths for the hand
// and needs no bitmap; otherwise "bad FILE: reason".
#include "app/svg/core/SVGViewer.h"

#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/io/Files.h"

#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    std::string logged;
    pv::Log::setSink([&](int, std::string_view source, std::string_view text) {
        logged += std::string(source) + ": " + std::string(text) + "; ";
    });
    for (int i = 1; i < argc; ++i) {
        const std::string file = argv[i];
        logged.clear();
        pv::ManualClock clock;
        pv::EventLoop loop(clock);
        auto viewer = std::make_shared<SVGViewer>();
        viewer->fetchLinkedImages = false;
        bool done = false;
        pv::Connection c = viewer->addEventListener(SVGViewer::ALL_DONE, [&](pv::Event&) { done = true; });
        viewer->setXmlText(pv::Files::readText(file));
        for (int frames = 0; !done && frames < 400; ++frames) loop.runFrames(1);
        std::string why;
        if (!done) why = "never done";
        else if (!logged.empty()) why = "logged " + logged;
        else if (!viewer->allCommands || viewer->allCommands->empty()) why = "nothing to draw";
        else if (viewer->containsBitmap) why = "holds a bitmap";
        else if (viewer->containsBadNodesForDrawing) why = "holds nodes the hand cannot draw";
        viewer->kill();
        loop.runFrames(2);
        std::cout << (why.empty() ? "ok " + file : "bad " + file + ": " + why) << std::endl;
    }
    return 0;
}
