/*
 * Gives element tests a canvas that just stores flags and counts, a manual clock with its event
 * loop, and a list of the event types that elements signal, in order. element() builds a DrawImage
 * and subscribes to it through watch(); prepare() then steps the loop frame by frame until the
 * element is prepared or the list holds an invalid event. svg(), drawing() and pathOf() make the
 * content that goes in.
 */
#pragma once
#include "app/DrawGlobals.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementCanvas.h"
#include "app/drawing/Hand.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A plain canvas for elements under test.
class PlainCanvas : public ElementCanvas {
public:
    bool paused_ = true;
    bool selecting = false;
    int changes = 0;
    bool paused() const override { return paused_; }
    void setPaused(bool p) override { paused_ = p; }
    bool elementSelectedNotDragged() const override { return selecting; }
    void markChanged() override { ++changes; }
    // Knows no other elements, so a lookup finds nothing whatever the id.
    DrawImage* getDrawImageByID(uint32_t) override { return nullptr; }
};

// One element on a manual clock, with every event it signals in order.
struct ElementHarness {
    testing_support::TempHome home;
    pv::ManualClock clock{1767225600000.0};
    // Built on clock, so it has to be declared after it: members are constructed in declaration
    // order and destroyed in reverse.
    pv::EventLoop loop{clock};
    PlainCanvas canvas;
    std::vector<std::string> events;
    std::vector<pv::Connection> listening;

    // The defaults are shared by the whole process; without the reset, values set by an earlier
    // test would reach the records made here.
    ElementHarness() { DrawGlobals::resetDefaults(); }

    static std::shared_ptr<pugi::xml_document> svg(const std::string& body, const std::string& attrs = "") {
        auto doc = std::make_shared<pugi::xml_document>();
        // body and attrs are pasted in unescaped, so both must already be well-formed XML.
        pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\" " + attrs + ">" + body + "</svg>");
        return doc;
    }
    static std::shared_ptr<ElementProperties> drawing(const std::string& body, double targetTime = 2000) {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", svg(body));
        r->setTargetTime(targetTime);
        // Replaces the height of 400 that a new record starts with.
        r->targetHeight = -1;
        return r;
    }
    // With onCanvas false the element gets a null canvas; otherwise it gets a pointer to the
    // harness's own, so the harness must outlive it.
    std::shared_ptr<DrawImage> element(std::shared_ptr<ElementProperties> record, bool onCanvas = true) {
        auto e = std::make_shared<DrawImage>(std::move(record), onCanvas ? &canvas : nullptr);
        watch(*e);
        return e;
    }
    void watch(DrawImage& e) {
        for (const char* type : {DrawImage::DRAWING_PREPARED, DrawImage::DRAWING_INVALID, DrawImage::END_MANUAL_DRAW,
                                 DrawImage::FINISHED_DRAWING})
            listening.push_back(e.addEventListener(type, [this, type](pv::Event&) { events.push_back(type); }));
    }
    // Prepares and runs frames until the element is prepared or invalid.
    bool prepare(DrawImage& e, int maxFrames = 500) {
        e.prepare();
        // Events of all watched elements share one list, so an invalid event from an earlier
        // element ends the wait at once. Running out of frames returns false.
        for (int i = 0; i < maxFrames && !e.prepared() && count(DrawImage::DRAWING_INVALID) == 0; ++i) loop.runFrames(1);
        return e.prepared();
    }
    int count(const std::string& type) const { return int(std::count(events.begin(), events.end(), type)); }
    static std::shared_ptr<Hand> builtInHand() {
        auto h = Hand::create();
        auto r = std::make_shared<CustomHand>();
        r->setMD5(CustomHand::DEFAULT_RIGHT);
        h->setHand(r);
        return h;
    }
};

// A path of n commands (a move, then lines), stroked.
inline std::string pathOf(int n, double width = 2) {
    std::string d = "M0 0";
    // Zigzags between y = 0 and y = 5 in steps of 3: pathOf(3) gives "M0 0 L3 5 L6 0". With n at 1
    // or below just the move is left.
    for (int i = 1; i < n; ++i) d += " L" + std::to_string(i * 3) + " " + std::to_string((i % 2) * 5);
    return "<path d=\"" + d + "\" stroke=\"black\" stroke-width=\"" + std::to_string(width) + "\" fill=\"none\"/>";
}
