#pragma once
#include "app/svg/core/SVGNode.h"
#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGSVGNode.h"

#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Renders one document on a manual clock, frame by frame, and records when
// "all_done" came.
class SvgHarness {
public:
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    std::shared_ptr<SVGViewer> viewer;
    int allDone = 0;
    int framesRun = 0;
    int doneAtFrame = -1;
    // Called from the "all_done" handler before anything else happens.
    std::function<void(SVGViewer&)> onDone;

    explicit SvgHarness(std::shared_ptr<SVGViewer> v = std::make_shared<SVGViewer>()) : viewer(std::move(v)) {
        done_ = viewer->addEventListener(SVGViewer::ALL_DONE, [this](pv::Event&) {
            ++allDone;
            if (doneAtFrame < 0) doneAtFrame = framesRun;
            if (onDone) onDone(*viewer);
        });
    }

    // Sets the document and runs frames until "all_done" (plus a few more,
    // so that a second signal would be seen).
    SvgHarness& render(std::string_view text, int maxFrames = 2000) {
        viewer->setXmlText(text);
        while (allDone == 0 && framesRun < maxFrames) frame();
        for (int i = 0; i < 3; ++i) frame();
        return *this;
    }
    void frame() {
        ++framesRun;
        loop.runFrames(1);
    }

    const std::vector<CapturedPath>& paths() const { return *viewer->allCommands; }
    SVGNode* node(const std::string& id) const { return viewer->svgRoot()->getNode(id); }

private:
    pv::Connection done_;
};

inline std::string svgDoc(std::string_view body, std::string_view rootAttrs = "") {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" ") +
           std::string(rootAttrs) + ">" + std::string(body) + "</svg>";
}

inline void expectPathData(const CapturedPath& p, const std::vector<double>& data, double tol = 1e-6) {
    ASSERT_EQ(p.path.data.size(), data.size());
    for (std::size_t i = 0; i < data.size(); ++i) EXPECT_NEAR(p.path.data[i], data[i], tol) << "index " << i;
}
