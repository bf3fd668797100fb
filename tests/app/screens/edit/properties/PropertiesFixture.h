/*
 * Sets up what the properties tests share: application data, an empty canvas and ready-made
 * records of the three element kinds. A test builds a record, changes it if needed and passes it
 * to add, which puts it on the canvas and runs the loop until it is prepared. Application data is
 * reached through a global pointer, so the order of setting up and tearing down matters.
 */
#pragma once
#include "UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/GIFtoXML.h"
#include "platform/codec/Xml.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

// A project canvas with drawings, texts and GIFs on the test's clock, and
// a fresh bus.
class PropertiesTest : public UiTest {
protected:
    // The global pointer is set before the canvas is created, so the canvas never starts without
    // application data.
    PropertiesTest() {
        DrawGlobals::resetDefaults();
        VantrelBus::init();
        appData = std::make_unique<AppData>();
        DrawGlobals::appData = appData.get();
        canvas = std::make_shared<DrawCanvas>();
    }
    // The canvas goes first and the pointer is cleared next; appData itself is destroyed only
    // after this body, so the global never dangles.
    ~PropertiesTest() override {
        canvas.reset();
        DrawGlobals::appData = nullptr;
    }

    // The rect comes first in the document, which lets a test recognise a replaced picture by its
    // first child.
    static std::shared_ptr<pugi::xml_document> svg(const std::string& colour = "#336699") {
        auto doc = std::make_shared<pugi::xml_document>();
        pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"60\"><rect width=\"100\" "
                             "height=\"60\" fill=\"" + colour + "\"/><path d=\"M0 0 L50 30 L100 0\" stroke=\"black\" "
                             "stroke-width=\"3\" fill=\"none\"/></svg>");
        return doc;
    }
    // A file that cannot be opened gives an empty vector, not an error.
    static std::vector<uint8_t> gifBytes() {
        std::ifstream in(std::string(PENVELLA_FIXTURE_DIR) + "/gif/dispose_leave.gif", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static std::shared_ptr<ElementProperties> drawingRecord(double draw = 2000) {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", svg());
        r->setTargetTime(draw);
        return r;
    }
    static std::shared_ptr<ElementProperties> textRecord() {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "t", nullptr, "Hello");
        r->setTargetTime(1000);
        return r;
    }
    static std::shared_ptr<ElementProperties> gifRecord() {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_GIF, "g", GIFtoXML::encode(gifBytes()));
        r->setTargetTime(1500);
        return r;
    }
    // Adds the record to the canvas, prepared (drawings and GIFs) so that
    // it has its thumbnail.
    DrawImage* add(std::shared_ptr<ElementProperties> r) {
        // Texts are added without preparation, so the loop below is skipped for them.
        const bool prepare = r->elementType != ElementProperties::TYPE_TEXT;
        auto e = canvas->addElement(std::move(r), prepare);
        // Stops after 500 frames even if the element is still not prepared, so a test cannot hang
        // here.
        for (int i = 0; prepare && i < 500 && !e->prepared(); ++i) loop.runFrames(1);
        return e.get();
    }
    DrawImage* addDrawing(double draw = 2000) { return add(drawingRecord(draw)); }

    std::unique_ptr<AppData> appData;
    std::shared_ptr<DrawCanvas> canvas;
};
