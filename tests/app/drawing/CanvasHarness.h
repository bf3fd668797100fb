#pragma once
#include "ElementHarness.h"

#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/GIFtoXML.h"
#include "app/drawing/OverPlotlets.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <iterator>

#include <memory>
#include <vector>

// What an outside tool prints (stdout and stderr) for a file written first;
// the exit status in `status`.
inline std::string judge(const std::string& command, int& status) {
    std::string out;
    status = -1;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        status = pclose(p);
    }
    return out;
}

inline void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A canvas on a manual clock with the hand store, every canvas event and
// every progress report recorded.
struct CanvasHarness {
    testing_support::TempHome home;
    pv::ManualClock clock{1767225600000.0};
    pv::EventLoop loop{clock};
    std::unique_ptr<AppData> appData;
    std::shared_ptr<DrawCanvas> canvas;
    std::vector<std::string> events;
    std::vector<double> progress;
    std::vector<pv::Connection> listening;

    CanvasHarness() {
        DrawGlobals::resetDefaults();
        DrawGlobals::isCanvasPaused = false;
        appData = std::make_unique<AppData>();
        DrawGlobals::appData = appData.get();
        canvas = std::make_shared<DrawCanvas>();
        canvas->showProgress = [this](double p) { progress.push_back(p); };
        for (const char* type : {DrawCanvas::FINISHED_RUN, DrawCanvas::FULLY_LOADED, DrawCanvas::UPDATE_CONTAINER_POS})
            listening.push_back(canvas->addEventListener(type, [this, type](pv::Event&) { events.push_back(type); }));
    }
    ~CanvasHarness() {
        listening.clear();
        canvas.reset();
        DrawGlobals::appData = nullptr;
    }
    int count(const std::string& type) const { return int(std::count(events.begin(), events.end(), type)); }

    // A drawing record of a filled box and a stroked path, with its times.
    static std::shared_ptr<ElementProperties> record(double draw, double pause = 500, double move = 1000,
                                                     double w = 400, double h = 100) {
        auto r = ElementHarness::drawing("<rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
                                             "\" fill=\"#336699\"/>" + pathOf(30),
                                         draw);
        r->setPauseTime(pause);
        r->transitionTime = move;
        return r;
    }
    // A plain filled box whose element bounds are w x h (the prepared
    // picture keeps a margin of 2.5 px on every side).
    static std::shared_ptr<ElementProperties> box(double w, double h, double x, double y) {
        auto r = ElementHarness::drawing("<rect width=\"" + std::to_string(w - 5) + "\" height=\"" + std::to_string(h - 5) +
                                         "\" fill=\"#336699\"/>", 1000);
        r->currentPos = {x, y};
        return r;
    }
    // A GIF record: its draw lasts exactly its draw time in render mode.
    static std::shared_ptr<ElementProperties> gif(double draw, double pause = 500, double move = 1000) {
        std::ifstream in(std::string(PENVELLA_FIXTURE_DIR) + "/gif/dispose_leave.gif", std::ios::binary);
        Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_GIF, "g", GIFtoXML::encode(bytes));
        r->setTargetTime(draw);
        r->setPauseTime(pause);
        r->transitionTime = move;
        return r;
    }
    DrawImage* add(std::shared_ptr<ElementProperties> r, bool prepare = true) {
        auto e = canvas->addElement(std::move(r), prepare);
        if (prepare)
            for (int i = 0; i < 500 && !e->prepared(); ++i) loop.runFrames(1);
        return e.get();
    }
};
