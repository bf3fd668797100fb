/*
 * Lets a test run the whole controller against a local web server and an editor that records what
 * it is asked to do. A test puts files on the server or a manifest in the cache, may cut the
 * services off, and then calls start. It waits with waitFor and inspects the open boxes, the
 * counted bus messages, the server's requests and the editor's calls. Much of the application's
 * state is static, so the constructor and destructor both reset it to keep tests apart.
 */
#include "ControllerFixture.h"

#include "app/DrawGlobals.h"
#include "app/dataStore/Settings.h"
#include "app/fontTools/PNFont.h"
#include "app/screens/system/InstantDialog.h"
#include "app/utilities/SupportLog.h"

namespace controller_test {

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Serves the in-memory files for both GET and POST. The path is logged before the lookup, so
// requests that end in 404 are counted too. The server calls the handler on its own threads, which
// is why files and log are touched only under the mutex. The handlers are registered before the
// server starts, and they hold this, so the object must stay where it is.
ContentHost::ContentHost() {
    auto handler = [this](const httplib::Request& req, httplib::Response& r) {
        std::lock_guard lock(mutex);
        log.push_back(req.path);
        auto it = files.find(req.path);
        r.status = it == files.end() ? 404 : 200;
        if (it != files.end()) r.set_content(str(it->second), "application/octet-stream");
    };
    server.server().Get(R"(/.*)", handler);
    server.server().Post(R"(/.*)", handler);
    server.start();
}
// Takes no lock itself, because the overload it calls does. A second put for the same path
// replaces the first body.
void ContentHost::put(const std::string& path, const std::string& body) { put(path, Bytes(body.begin(), body.end())); }
void ContentHost::put(const std::string& path, const Bytes& body) {
    std::lock_guard lock(mutex);
    files[path] = body;
}
// From here on the path answers 404. Dropping a path that was never put does nothing.
void ContentHost::drop(const std::string& path) {
    std::lock_guard lock(mutex);
    files.erase(path);
}
// Returns a copy made under the lock, so the caller can walk it while the server goes on logging.
std::vector<std::string> ContentHost::requests() {
    std::lock_guard lock(mutex);
    return log;
}
int ContentHost::count(const std::string& path) {
    std::lock_guard lock(mutex);
    return int(std::count(log.begin(), log.end(), path));
}

FakeEditor::FakeEditor()
    : DialogBase(IconClass(), false, false, -1, -1, false, 0, true, true, "screens.edit::EditScreen"),
      canvas(std::make_shared<DrawCanvas>()) {}
void FakeEditor::createNew() {
    calls.push_back("createNew");
    canvas->createNew();
}
// The call is recorded and the document also goes to a canvas, so a test can check both the
// request and what was loaded.
void FakeEditor::loadFromXML(const pugi::xml_node& document) {
    calls.push_back("loadFromXML");
    canvas->createFromXML(document);
}
// Only records the call with the project's title, for example "load Boats" for a project titled
// Boats; the canvas is left as it was.
void FakeEditor::loadSelectedProject(const SelectProject& project) { calls.push_back("load " + project.selectedTitle); }
void FakeEditor::plotletSaved(const SelectProject& project) { calls.push_back("saved " + project.selectedTitle); }

ControllerTest::ControllerTest() {
    VantrelBus::init();
    DrawGlobals::resetDefaults();
    DrawGlobals::setStoragePaths();
    DrawGlobals::connection = false;
    DrawingData::xmlDrawData.reset();
    LoginManager::reset();
    ActivityLog::reset();
    GoogleLog::reset();
    ServiceEndpoints::pointAt(web.base());
    web.put("/login", "connected");
    editor = std::make_shared<FakeEditor>();
    // Hands out the same editor each time, so a test can read its calls through the fixture.
    screens.editor = [this] { return editor; };
    // Each request makes a new, empty dialog and raises the counter, which tests wait on to know
    // that the projects screen was opened.
    screens.projects = [this] {
        ++projectsScreens;
        return std::make_shared<DialogBase>(IconClass(), false, false, -1, -1, false, 0, true, true,
                                            "screens.projects::BrowseProjects");
    };
    for (const char* id : {"msg_hide_projects_screen", "msg_refresh_projects", "msg_online_refresh_needed",
                           "msg_terms_accepted", "msg_terms_skipped", "msg_online_status_changed",
                           "msg_essentials_loaded"})
        hear(id);
}

// The order matters: the controller leaves the stage first, then any boxes still open, then
// pending work runs while the editor and the static data are still there. Only after that are they
// cleared.
ControllerTest::~ControllerTest() {
    if (controller && controller->parent()) controller->parent()->removeChild(controller.get());
    controller.reset();
    // The children are copied first because removeChild changes the very list that would otherwise
    // be walked.
    for (auto& c : std::vector<std::shared_ptr<pv::DisplayObject>>(stage().children().begin(), stage().children().end()))
        stage().removeChild(c.get());
    loop.processPending();
    editor.reset();
    PNFont::fonts.clear();
    DrawGlobals::connection = false;
    DrawGlobals::resetDefaults();
    DrawingData::xmlDrawData.reset();
    LoginManager::reset();
    ActivityLog::reset();
    GoogleLog::reset();
    SupportLog::resetRun();
}

// Counts how often a message is sent. The id is captured by value, since the string passed in may
// be a temporary that is gone before the message arrives.
void ControllerTest::hear(const std::string& id) {
    VantrelBus::listen(id, VantrelBus::fn([this, id](const BusData&) { ++tells[id]; }));
}

std::string ControllerTest::termsPart(const std::string& ver, const std::string& page) {
    return "<tandc download=\"" + web.base() + "/terms/\"><mobile ver=\"" + ver + "\" html=\"" + page +
           "\"/></tandc>";
}

// Builds a manifest whose sample and list addresses point at the local server, so it is valid only
// for this fixture's own web host.
std::string ControllerTest::manifest(const std::string& terms, const std::string& fonts) {
    return "<penvella>" + terms + "<fonts ver=\"3\">" + fonts + "</fonts><defaultproject path=\"" + web.base() +
           "/samples/\"/><onlineImages download=\"" + web.base() + "/lists/\"/></penvella>";
}

void ControllerTest::cacheManifest(const std::string& text) {
    DrawGlobals::cachePath(AppData::HANDDRAWNDB).writeTextFile(text);
}

// Moves only the service endpoints. Addresses that manifest() has already built from web.base()
// still lead to the local server.
void ControllerTest::goOffline() {
    ServiceEndpoints::pointAt("http://127.0.0.1:" + std::to_string(testing_support::FakeServer::unusedPort()));
}

// The controller is given the screen factories here, so a test that wants other ones must set them
// before this call.
std::shared_ptr<DrawnController> ControllerTest::start() {
    controller = std::make_shared<DrawnController>(screens);
    stage().addChild(controller);
    controller->setWidth(1024);
    controller->setHeight(768);
    return controller;
}

bool ControllerTest::waitFor(const std::function<bool()>& pred) { return loop.runUntil(pred, 15000); }

// Leaves out dialogs that are already hiding, so a box that was just dismissed is not counted
// while it fades.
std::vector<std::shared_ptr<DialogBase>> ControllerTest::boxes() {
    std::vector<std::shared_ptr<DialogBase>> out;
    for (auto& d : childrenOf<DialogBase>(stage()))
        if (!d->hiding()) out.push_back(d);
    return out;
}

// Expects the message to be the first child of the box's content; when that child is of another
// type, the answer is an empty string.
std::string ControllerTest::textOf(DialogBase& box) {
    auto text = std::dynamic_pointer_cast<BookText>(box.content().getChildAt(0));
    return text ? text->text() : "";
}

std::string ControllerTest::titleOf(DialogBase& box) { return box.titleLabel() ? box.titleLabel()->text() : ""; }

// Gives the box 600 ms to settle before looking for its button. It returns right after the press,
// because the press may close the box and change the toolbar being walked. When no button has the
// icon, the failure is recorded but the test carries on.
void ControllerTest::pressButton(DialogBase& box, const IconClass& icon) {
    loop.advance(600);
    for (auto& c : box.toolbarBottom->children())
        if (auto b = std::dynamic_pointer_cast<BookButton>(c); b && b->iconClass() == icon) {
            press(*b);
            return;
        }
    ADD_FAILURE() << "no such button on " << titleOf(box);
}

} // namespace controller_test
