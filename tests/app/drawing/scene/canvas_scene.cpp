// A project canvas in a real window, for the Xvfb test: one line on
// standard output per canvas event. "ready" once every element is prepared;
// the key P plays the project in real time ("played:<ms>" with the time the
// run took and "total:<ms>" with its timeline), the key Q quits. After a run
// each drawing's centre on the screen and its colour are printed
// ("at:x,y,RRGGBB"), the handwriting text's box ("ink:x,y,w,h") and how far
// the MP3 music played ("music:<ms>").
#include "app/DrawGlobals.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/drawing/GIFtoXML.h"
#include "app/dataStore/FilePro.h"
#include "app/fontTools/PNFont.h"
#include "app/soundTools/BackingTrack.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/media/Mp3Encoder.h"
#include "platform/media/SoundChannel.h"
#include "platform/media/WavWriter.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/SdlWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Draws one filled rectangle with a black border and a black diagonal, inset 10 units from two
// opposite corners: for 200 by 150 the line runs from 10,10 to 190,140. The colour comes without
// its hash sign, which is added here, so the same six digits can be printed in the report.
std::shared_ptr<pugi::xml_document> svg(const std::string& colour, int w, int h) {
    auto doc = std::make_shared<pugi::xml_document>();
    pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"" + std::to_string(w) + "\" height=\"" +
                             std::to_string(h) + "\" fill=\"#" + colour + "\" stroke=\"black\" stroke-width=\"4\"/>"
                             "<path d=\"M10 10 L" + std::to_string(w - 10) + " " + std::to_string(h - 10) +
                             "\" stroke=\"black\" stroke-width=\"4\"/></svg>");
    return doc;
}

// Six seconds of a soft chord as MP3, made with the program's own encoder.
std::vector<uint8_t> musicMp3(pv::EventLoop& loop) {
    std::vector<float> mono(std::size_t(6 * 44100));
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const double t = double(i) / 44100;
        // The two amplitudes add up to at most 0.35, so the mixed samples stay well inside the
        // range from -1 to 1 and cannot clip.
        mono[i] = float(0.2 * std::sin(2 * M_PI * 220 * t) + 0.15 * std::sin(2 * M_PI * 277.2 * t));
    }
    pv::Mp3Encoder encoder(loop);
    std::string error;
    encoder.start(pv::WavWriter(44100, 1).write(mono, 44100, 1), [&](const std::string& e) { error = e; });
    // The encoder works on the event loop, so the loop has to turn here for it to progress. The
    // wait ends at 100 percent, on an error, or after 30 seconds.
    loop.runUntil([&] { return encoder.progress() >= 100 || !error.empty(); }, 30000);
    // An error gives an empty vector, which main reports as "no music" before it exits with status
    // 1.
    return error.empty() ? encoder.mp3() : std::vector<uint8_t>{};
}

void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    // Standard output is usually block buffered when it goes to a pipe. Without the flush a test
    // waiting for "ready" would not see the line until much later.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    // Declared first and so destroyed last: the window, the encoder and the callbacks below all
    // refer to this loop.
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "canvas scene", kWidth, kHeight, 1);
    if (!window.ok()) return 1;
    DrawGlobals::stage = window.stagePtr();
    DrawGlobals::setStoragePaths();
    AppData store;
    DrawGlobals::appData = &store;
    // The music: an MP3 in the documents folder, named as a project names it.
    const std::vector<uint8_t> mp3 = musicMp3(loop);
    if (mp3.empty()) {
        line("no music");
        return 1;
    }
    // The file has to be in the documents folder before the track of the same name is created on
    // the next line.
    DrawGlobals::docsPath("scene_music.mp3").writeFile(mp3);
    auto music = std::make_shared<BackingTrack>("scene_music.mp3", true, false);
    auto canvas = std::make_shared<DrawCanvas>();
    canvas->showProgress = [](double) {};
    canvas->setWidth(kWidth);
    canvas->setHeight(kHeight);
    canvas->drawOptions.zoomAtEnd = true;
    canvas->drawOptions.loopSound = false;
    canvas->reflectOptions();
    canvas->backingTrack = music;
    window.stage().addChild(canvas);

    // One test drawing: fill colour, canvas position and drawing style. Items are added to the
    // canvas in list order, so items[i] and elements[i] mean the same drawing.
    struct Item {
        std::string colour;
        double x, y;
        const char* style;
    };
    const std::vector<Item> items{{"2266CC", 150, 150, ElementProperties::DRAW_STYLE_NORMAL},
                                  {"CC3322", 450, 150, ElementProperties::DRAW_STYLE_NORMAL},
                                  {"22AA44", 750, 150, ElementProperties::DRAW_STYLE_MOVEIN},
                                  {"DDAA00", 450, 450, ElementProperties::DRAW_STYLE_MORPH}};
    // Plain pointers taken from the shared pointers that addElement returns. They are used by the
    // callbacks while the loop runs, so the canvas may only be cleared after that.
    std::vector<DrawImage*> elements;
    for (const Item& it : items) {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", svg(it.colour, 200, 150));
        r->targetHeight = -1;
        r->setTargetTime(800);
        r->setPauseTime(200);
        r->transitionTime = 400;
        r->currentPos = {it.x, it.y};
        r->drawStyle = it.style;
        // Each drawing after the first names the first one as its morph source, though only the
        // last has the morph style. The first has no earlier element to name.
        if (!elements.empty()) r->morphFromID = elements.front()->properties->elementID;
        r->morphRemoveOld = false;
        elements.push_back(canvas->addElement(r, true).get());
    }
    // The optional argument is the path of a GIF. Its element goes in after the four items, which
    // keeps their indices valid; the report loops over items only, so the GIF gets no "at" line.
    if (argc > 1) {
        std::ifstream in(argv[1], std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        Bytes gif((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_GIF, "g", GIFtoXML::encode(gif));
        r->setTargetTime(600);
        r->setPauseTime(200);
        r->transitionTime = 400;
        r->currentPos = {750, 450};
        r->scales = {20, 20};
        elements.push_back(canvas->addElement(r, true).get());
    }

    // A handwriting text in a font converted from the Hershey fonts.
    auto font = PNFont::createFromFile(FilePro(std::string(PENVELLA_RESOURCE_DIR) + "/fonts/handwriting/script.pnfont"));
    if (!font) {
        line("no font");
        return 1;
    }
    // Replaces the whole list, so this is the only font loaded.
    PNFont::fonts = {font};
    DrawImage* text = nullptr;
    {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_TEXT, "t", nullptr, "Hello");
        r->setFont(font);
        r->setTargetTime(800);
        r->setPauseTime(200);
        r->transitionTime = 400;
        r->currentPos = {150, 450};
        text = canvas->addElement(r, true).get();
        // The text joins the elements so that the wait for "ready" covers it too; the separate
        // pointer serves the ink box.
        elements.push_back(text);
    }

    std::vector<pv::Connection> heard;
    double musicMs = 0;
    pv::Connection musicWatch = loop.addFrameCallback([&] {
        // The position is sampled on every frame while the music plays and the largest value is
        // kept, so the report does not depend on the channel still being there when the run has
        // finished.
        if (music->channel() && music->playing()) musicMs = std::max(musicMs, music->channel()->position());
    });
    for (const char* type : {DrawCanvas::SHOW_PROPERTIES, DrawCanvas::HIDE_PROPERTIES, DrawCanvas::ZOOM_CHANGE,
                             DrawCanvas::UPDATE_CONTAINER_POS})
        heard.push_back(canvas->addEventListener(type, [type](pv::Event&) { line(type); }));
    double playedAt = 0;
    // Prints the whole report with "finished_run" as its last line, so a reader that has seen that
    // line has everything.
    heard.push_back(canvas->addEventListener(DrawCanvas::FINISHED_RUN, [&](pv::Event&) {
        line("played:" + std::to_string(int(loop.getTimer() - playedAt)));
        line("total:" + std::to_string(int(canvas->totalTimeInSeconds() * 1000)));
        for (size_t i = 0; i < items.size(); ++i) {
            // Away from the drawing's diagonal stroke.
            pv::Point c = elements[i]->localToGlobal({-60, 40});
            // The colour is the expected one from the list, not one read from the screen;
            // comparing it with the real pixel is left to the reader of the output.
            line("at:" + std::to_string(int(c.x)) + "," + std::to_string(int(c.y)) + "," + items[i].colour);
        }
        // Asking for the bounds relative to the stage gives window coordinates instead of the
        // text's own.
        const pv::Rectangle ink = text->getBounds(&window.stage());
        line("ink:" + std::to_string(int(ink.x)) + "," + std::to_string(int(ink.y)) + "," +
             std::to_string(int(ink.width)) + "," + std::to_string(int(ink.height)));
        line("music:" + std::to_string(int(musicMs)));
        line("finished_run");
    }));
    heard.push_back(window.stage().addEventListener(pv::KeyboardEvent::KEY_DOWN, [&](pv::Event& ev) {
        auto& k = static_cast<pv::KeyboardEvent&>(ev);
        if (k.keyCode == 'P') {
            canvas->stopAllEdits();
            // Taken after the edits are closed and right before the run, so that "played" measures
            // the run alone.
            playedAt = loop.getTimer();
            canvas->run(true, false, false);
        } else if (k.keyCode == 'Q') {
            window.requestClose();
        }
    }));
    bool ready = false;
    // Checked on each frame until every element is prepared and the music is loaded; the flag then
    // makes the rest happen once.
    pv::Connection watch = loop.addFrameCallback([&] {
        if (ready) return;
        for (auto* e : elements)
            if (!e->prepared()) return;
        if (!music->loaded) return;
        ready = true;
        canvas->stopAllEdits();
        canvas->zoomToFitAllInstant();
        // "ready" follows 300 ms after the zoom, and "first" comes before it, so whoever waits for
        // "ready" already knows where the first drawing is.
        loop.setTimeout(
            [&] {
                pv::Point c = elements[0]->localToGlobal({-60, 40});
                line("first:" + std::to_string(int(c.x)) + " " + std::to_string(int(c.y)));
                line("ready");
            },
            300);
    });
    loop.run();
    canvas->setEditMode(true);
    canvas->clear();
    music->stop(true, true);
    PNFont::fonts.clear();
    // Both globals are cleared while the window and the store still exist; as locals these go when
    // main returns, but the globals would live on.
    DrawGlobals::stage.reset();
    DrawGlobals::appData = nullptr;
    return 0;
}
