// Builds the content service's sample projects from our own drawings: for
// each SVG a project file (a zip with the one entry "drawing") holding one
// drawing element, and its thumbnail drawn by the application's SVG engine.
//
//   penvella-make-samples OUT_FOLDER NAME=FILE.svg:ID:TITLE...
#include "app/DrawGlobals.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/PlotletFileStructure.h"
#include "app/dataStore/ProjectState.h"
#include "app/drawing/ElementProperties.h"
#include "app/svg/core/SVGViewer.h"
#include "platform/codec/Xml.h"
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {
// Returns false when the file cannot be opened or the stream reports an error on writing.
bool writeBytes(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return bool(out);
}

// The SVG rendered on white at the thumbnail size (the drawings are made at it).
std::vector<uint8_t> thumbnail(pv::EventLoop& loop, const std::string& svg) {
    auto viewer = std::make_shared<SVGViewer>();
    bool done = false;
    // Added before the text is set, so that the event cannot be missed if it comes at once.
    auto c = viewer->addEventListener(SVGViewer::ALL_DONE, [&](pv::Event&) { done = true; });
    viewer->setXmlText(svg);
    // The viewer reports completion while the loop runs, so frames are stepped by hand. The limit
    // of 5000 ends the wait for a drawing that never reports; whatever is there by then is drawn.
    for (int i = 0; i < 5000 && !done; ++i) loop.runFrames(1);
    pv::BitmapData bmp(DrawGlobals::DRAW_THUMBNAIL_WIDTH, DrawGlobals::DRAW_THUMBNAIL_HEIGHT, false, 0xFFFFFFFF);
    bmp.draw(*viewer);
    viewer->kill();
    return pv::PNGEncoder::encode(bmp);
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: penvella-make-samples OUT NAME=FILE.svg:ID:TITLE...\n");
        return 2;
    }
    pv::ManualClock clock;
    // One loop serves the thumbnails of all samples in turn.
    pv::EventLoop loop(clock);
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    for (int i = 2; i < argc; ++i) {
        std::string spec = argv[i];
        // Splits at the first '=', the first ':' after it and the next ':'.
        // "star=art/star.svg:12:Star: big" gives name "star", file "art/star.svg", ID 12 and title
        // "Star: big". The title may hold colons, the file path may not.
        auto eq = spec.find('='), c1 = spec.find(':', eq), c2 = spec.find(':', c1 + 1);
        if (eq == std::string::npos || c1 == std::string::npos || c2 == std::string::npos) {
            std::fprintf(stderr, "penvella-make-samples: bad sample %s\n", spec.c_str());
            return 2;
        }
        std::string name = spec.substr(0, eq), file = spec.substr(eq + 1, c1 - eq - 1);
        uint32_t id = uint32_t(std::stoul(spec.substr(c1 + 1, c2 - c1 - 1)));
        std::string title = spec.substr(c2 + 1);

        std::ifstream in(file, std::ios::binary);
        std::stringstream svg;
        svg << in.rdbuf();
        auto content = std::make_shared<pugi::xml_document>();
        // A file that did not open is caught by the stream test, before any parsing. The first bad
        // sample ends the run, and files written for earlier ones stay.
        if (!in || !pv::Xml::parse(*content, svg.str())) {
            std::fprintf(stderr, "penvella-make-samples: cannot read %s\n", file.c_str());
            return 1;
        }
        ProjectState project;
        project.uniqueID = id;
        project.drawingName = title;
        auto element = std::make_unique<ElementProperties>(ElementProperties::TYPE_DRAWING, title, content);
        // The project and its only element share the ID and the title.
        element->elementID = id;
        // Centred in an area of thumbnail size and given its full height, so that the element's
        // placement corresponds to the thumbnail.
        element->currentPos = pv::Point(DrawGlobals::DRAW_THUMBNAIL_WIDTH / 2.0, DrawGlobals::DRAW_THUMBNAIL_HEIGHT / 2.0);
        element->targetHeight = DrawGlobals::DRAW_THUMBNAIL_HEIGHT;
        project.elements.push_back(std::move(element));
        auto doc = PlotletFileStructure::writeProject(project);
        // The suffix is appended to the whole name: "star" gets "star.thumb", which the fake
        // content host serves as a PNG. If the project file fails, no thumbnail is drawn.
        if (!writeBytes(out / name, DrawingData::documentToZipBytes(doc->document_element())) ||
            !writeBytes(out / (name + ".thumb"), thumbnail(loop, svg.str()))) {
            std::fprintf(stderr, "penvella-make-samples: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
