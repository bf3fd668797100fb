// The element properties dialog and the paper dialog in a real window, for
// the Xvfb test: one line on standard output per step. "pos:<name>:x,y"
// gives where to press; a control's change prints its name; a told record
// prints which of its element node's fields differ from the element's
// ("changed:a,b,..."), told options likewise ("options_changed:..."), and a
// dialog closed by its cross prints whether the project is unchanged.
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "app/screens/edit/properties/PropertiesDialog.h"
#include "app/screens/edit/properties/SelectColour.h"
#include "app/screens/edit/properties/SelectPaperOptions.h"
#include "app/screens/edit/properties/controls/DrawMoveMorphControl.h"
#include "app/screens/edit/properties/controls/MoveInPositionControl.h"
#include "app/screens/edit/properties/controls/TotalTimeControl.h"
#include "app/screens/system/InstantDialog.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/ColourPickerControl.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/SpinnerControl.h"
#include "app/ui/controls/TextSwitch.h"
#include "app/ui/controls/TextSwitchCollection.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/defines/IconClass.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Stage.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/shell/SdlWindow.h"

#include <any>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Flushed at once because output to a pipe is buffered in blocks, and the reader waits for a line
// before it makes the next press.
void line(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// Prints the centre in stage coordinates, cut to whole pixels: x 10 and width 25 give 22. The
// object must already be laid out, so callers wait until its dialog has settled.
void pos(const std::string& name, const pv::DisplayObject& o) {
    pv::Rectangle r = o.getBounds(&*DrawGlobals::stage);
    line("pos:" + name + ":" + std::to_string(int(r.x + r.width / 2)) + "," + std::to_string(int(r.y + r.height / 2)));
}

// Children and attributes share one map. A child is stored as its whole printed text, so a change
// deep inside it shows under the child's name. Of several children with one name the last stays,
// and an attribute replaces a child of the same name.
std::map<std::string, std::string> fields(const pugi::xml_node& node) {
    std::map<std::string, std::string> out;
    for (auto c : node.children()) {
        std::ostringstream s;
        c.print(s, "", pugi::format_raw);
        out[c.name()] = s.str();
    }
    for (auto a : node.attributes()) out[a.name()] = a.value();
    return out;
}

std::string elementNode(const ElementProperties& r) {
    pugi::xml_document doc;
    r.getAsXML(doc);
    std::ostringstream s;
    doc.save(s, "", pugi::format_raw);
    return s.str();
}

// Lists names that are new or different in b, in alphabetical order, then those found only in a.
// From {x:1, y:2} to {x:1, y:3, z:4} it gives "y,z"; equal maps give an empty string.
std::string diff(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string out;
    for (const auto& [k, v] : b) {
        auto it = a.find(k);
        if (it == a.end() || it->second != v) out += (out.empty() ? "" : ",") + k;
    }
    for (const auto& [k, v] : a)
        if (!b.count(k)) out += (out.empty() ? "" : ",") + k;
    return out;
}

// Hidden buttons are skipped because their place could not be pressed. Returns null when none
// fits, and the callers use the result without checking it.
BookButton* barButton(DialogBase& d, const IconClass& icon) {
    for (auto& child : d.toolbarBottom->children())
        if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon && b->visible()) return b;
    return nullptr;
}

// The colour is six hex digits without the leading #, which is added here.
std::shared_ptr<pugi::xml_document> svg(const std::string& colour) {
    auto doc = std::make_shared<pugi::xml_document>();
    pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"10\" y=\"10\" width=\"280\" height=\"180\" "
                         "fill=\"#" + colour + "\" stroke=\"black\" stroke-width=\"6\"/><path d=\"M20 20 L280 180\" "
                         "stroke=\"black\" stroke-width=\"6\"/></svg>");
    return doc;
}

} // namespace

// Runs one fixed sequence, moved on by presses from outside: when the elements are prepared the
// properties dialog opens, its tick leads to the paper dialog, the paper's message leads to a
// second properties dialog, and the cross there ends the round. Each handler schedules the next
// step, so a missing press stops the sequence until Q closes the window.
int main() {
    // Declared first so that it is destroyed last, after the window that was given it.
    pv::EventLoop loop;
    pv::SdlWindow window(loop, "properties scene", kWidth, kHeight, 1);
    if (!window.ok()) return 1;
    DrawGlobals::stage = window.stagePtr();
    // The logical screen the dialogs centre on.
    DrawGlobals::screenWidth = window.stage().stageWidth();
    DrawGlobals::screenHeight = window.stage().stageHeight();
    VantrelBus::init();
    AppData store;
    // The global points at a local object, so it is set back to null before main returns.
    DrawGlobals::appData = &store;
    auto canvas = std::make_shared<DrawCanvas>();
    canvas->showProgress = [](double) {};
    canvas->setWidth(kWidth);
    canvas->setHeight(kHeight);
    canvas->reflectOptions();
    window.stage().addChild(canvas);

    std::vector<DrawImage*> elements;
    for (const char* colour : {"2266CC", "CC3322"}) {
        auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", svg(colour));
        r->setTargetTime(2000);
        r->setPauseTime(500);
        r->transitionTime = 1000;
        // The size is read before the element is added, so the two elements stand at x 300 and
        // 700.
        r->currentPos = {300.0 + 400 * double(elements.size()), 300};
        // Plain pointers into the canvas, usable only until it is cleared at the end.
        elements.push_back(canvas->addElement(r, true).get());
    }
    DrawImage* edited = elements[1];

    // Text snapshots from the latest opening of the properties dialog; they stay as they were when
    // the record is replaced or the options change.
    std::string elementBefore, optionsBefore;
    std::shared_ptr<PropertiesDialog> dialog;
    std::shared_ptr<SelectPaperOptions> paper;
    // Holds the listeners of both openings, since the second opening adds its own without dropping
    // the first ones.
    std::vector<pv::Connection> heard;
    bool crossRound = false;

    // Captures locals of main by reference and is called again from timers and frame callbacks,
    // which is sound because the loop ends before those locals do.
    auto openProperties = [&] {
        elementBefore = elementNode(*edited->properties);
        optionsBefore = canvas->drawOptions.getAsXMLString();
        dialog = std::make_shared<PropertiesDialog>(edited->properties, canvas.get());
        InstantDialog::showOnDisplayRoot(dialog);
        // The listeners and places wait 800 so that the dialog has settled; "dialog_open" comes
        // last and tells the reader that all the places are known.
        loop.setTimeout(
            [&] {
                PropertiesDialog& d = *dialog;
                heard.push_back(d.effectList()->addEventListener(pv::Event::CHANGE, [](pv::Event&) { line("effect"); }));
                // The flip button is heard on mouse down, unlike the other controls here, which
                // report a change.
                heard.push_back(d.flipButton()->addEventListener(pv::MouseEvent::MOUSE_DOWN,
                                                                 [](pv::Event&) { line("flipped"); }));
                heard.push_back(d.rotationSpinner().addEventListener(pv::Event::CHANGE, [](pv::Event&) { line("rotated"); }));
                heard.push_back(d.styleControl().styleSwitch().addEventListener(pv::Event::CHANGE,
                                                                                [](pv::Event&) { line("style"); }));
                heard.push_back(d.styleControl().picker().addEventListener(pv::Event::CHANGE,
                                                                           [](pv::Event&) { line("direction"); }));
                heard.push_back(d.timing().drawSpinner().addEventListener(pv::Event::CHANGE, [](pv::Event&) { line("timed"); }));
                pos("effectplus", d.effectList()->plusArrow());
                pos("swatch", d.swatch());
                pos("flip", *d.flipButton());
                pos("rotplus", d.rotationSpinner().plusArrow());
                pos("movein", *d.styleControl().styleSwitch().switches()[1]);
                pos("east", d.styleControl().picker().directionButton(3));
                pos("drawplus", d.timing().drawSpinner().plusArrow());
                pos("preview", d.previewBox());
                pos("tick", *barButton(d, IconTick));
                pos("cross", *barButton(d, IconCross));
                line("dialog_open");
            },
            800);
    };

    VantrelBus::listen(PropertiesDialog::MSG_PROPERTIES_COLOUR_SELECTED,
                       VantrelBus::fn([](const BusData& d) { line("colour:" + SelectColour::hexText(uint32_t(std::any_cast<int>(d)))); }));
    VantrelBus::listen(SelectPaperOptions::MSG_PAPER_COLOUR_SELECTED,
                       VantrelBus::fn([](const BusData& d) { line("paper_colour:" + SelectColour::hexText(uint32_t(std::any_cast<int>(d)))); }));
    // As the edit screen does: the told clone goes onto the element.
    VantrelBus::listen(PropertiesDialog::MSG_REPLACE_PROPERTIES, VantrelBus::fn([&](const BusData& d) {
        auto record = std::any_cast<std::shared_ptr<ElementProperties>>(d);
        pugi::xml_document a, b;
        pv::Xml::parse(a, elementBefore);
        record->DIParent = edited;
        edited->properties = record;
        edited->prepare();
        pv::Xml::parse(b, elementNode(*edited->properties));
        line("changed:" + diff(fields(a.document_element()), fields(b.document_element())));
        // The paper dialog opens on a later turn, not inside the bus call that is still being
        // handled.
        loop.setTimeout(
            [&] {
                paper = std::make_shared<SelectPaperOptions>(canvas->drawOptions);
                InstantDialog::showOnDisplayRoot(paper);
                loop.setTimeout(
                    [&] {
                        pos("paper_colour_button", paper->colourButton());
                        pos("texture4", *paper->grid().getItem(4));
                        line("paper_open");
                    },
                    800);
            },
            700);
    }));
    // The comparison starts from the options as they were when the properties dialog opened, not
    // the paper dialog, so a change made in between would be listed too.
    VantrelBus::listen(SelectPaperOptions::MSG_OPTIONS_CHANGED, VantrelBus::fn([&](const BusData& d) {
        const auto o = std::any_cast<DrawOptions>(d);
        pugi::xml_document a, b;
        pv::Xml::parse(a, optionsBefore);
        canvas->drawOptions = o;
        canvas->reflectOptions();
        pv::Xml::parse(b, canvas->drawOptions.getAsXMLString());
        line("options_changed:" + diff(fields(a.document_element()), fields(b.document_element())));
        line("options:" + std::to_string(o.paperStyle) + "," + SelectColour::hexText(uint32_t(o.paperColour)) + "," +
             std::to_string(int(o.vignette)));
        // Then the cross round: changes on a new opening, then the cross.
        loop.setTimeout(
            [&] {
                // The flag and the new dialog are set in the same turn. Otherwise the frame
                // callback could meet the flag with the first, already closed dialog and report
                // too early.
                crossRound = true;
                openProperties();
            },
            700);
    }));

    // Colour dialogs opened by a press: where their swatch of column 2, row 3 is.
    bool colourShown = false;
    // Looks at the open dialogs on each frame and prints only on a change. A picker that is hiding
    // no longer counts as open but still counts as present, so "colour_closed" waits until it has
    // left the list.
    pv::Connection watchDialogs = loop.addFrameCallback([&] {
        SelectColour* open = nullptr;
        bool any = false;
        for (DialogBase* d : DialogBase::dialogsOpen())
            if (auto* c = dynamic_cast<SelectColour*>(d)) {
                any = true;
                if (!c->hiding()) open = c;
            }
        if (!any && colourShown) {
            colourShown = false;
            line("colour_closed");
        }
        if (open && !colourShown) {
            colourShown = true;
            // The places are read after a delay because the picker is still new on this frame;
            // colourShown is already set, so later frames start no second timer.
            loop.setTimeout(
                [&, open] {
                    // The picker may have closed and been destroyed during the delay, so its
                    // pointer is first compared with the dialogs open now and used only if it is
                    // found.
                    for (DialogBase* d : DialogBase::dialogsOpen())
                        if (d == open) {
                            // Swatches run column by column: with 5 rows, column 2, row 3 would be
                            // index 13.
                            pos("c23", *open->swatches()[size_t(2 * open->rowCount() + 3)]);
                            pos("c60", *open->swatches()[size_t(6 * open->rowCount() + 0)]);
                            line("colour_open");
                        }
                },
                700);
        }
        // The cross is noticed by the dialog losing its parent, as nothing here listens for a
        // message from it. Clearing the flag makes the result print once.
        if (crossRound && dialog && !dialog->parent()) {
            crossRound = false;
            line(std::string("unchanged:") + (elementNode(*edited->properties) == elementBefore &&
                                                          canvas->drawOptions.getAsXMLString() == optionsBefore
                                                      ? "yes"
                                                      : "no"));
        }
    });

    heard.push_back(window.stage().addEventListener(pv::KeyboardEvent::KEY_DOWN, [&](pv::Event& ev) {
        if (static_cast<pv::KeyboardEvent&>(ev).keyCode == 'Q') window.requestClose();
    }));
    bool ready = false;
    // Polls until each element is prepared, since the canvas is fitted to them and the dialog
    // shows one of them. The ready flag keeps later frames from opening the dialog again.
    pv::Connection watch = loop.addFrameCallback([&] {
        if (ready) return;
        for (auto* e : elements)
            if (!e->prepared()) return;
        ready = true;
        canvas->stopAllEdits();
        // The instant zoom leaves no movement running when the dialog opens.
        canvas->zoomToFitAllInstant();
        line("ready");
        openProperties();
    });
    loop.run();
    // Listeners go first, then the dialogs, then the canvas contents, while the stage and the data
    // store are still reachable through the globals. The globals are emptied last, before the
    // window and the store are destroyed on return.
    heard.clear();
    dialog.reset();
    paper.reset();
    canvas->setEditMode(true);
    canvas->clear();
    DrawGlobals::stage.reset();
    DrawGlobals::appData = nullptr;
    return 0;
}
