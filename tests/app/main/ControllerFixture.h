#pragma once
// A headless run of the main controller: a 1024 x 768 display root, a manual
// clock, a private storage folder, every service address on a content host
// of our own on 127.0.0.1, and test doubles for the screens it opens.
#include "UiFixture.h"
#include "app/DrawnController.h"
#include "app/bus/VantrelBus.h"
#include "app/database/LoginManager.h"
#include "app/dataStore/ActivityLog.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/GoogleLog.h"
#include "app/dataStore/ServiceEndpoints.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/ProjectEditor.h"
#include "app/screens/system/GetEssentials.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/net/FakeServer.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace controller_test {

std::string str(const Bytes& b);

// Answers from a table of paths (404 otherwise) and records each request.
class ContentHost {
public:
    ContentHost();
    void put(const std::string& path, const std::string& body);
    void put(const std::string& path, const Bytes& body);
    void drop(const std::string& path);
    std::vector<std::string> requests();
    int count(const std::string& path);
    std::string base() const { return server.url(""); }

    std::mutex mutex;
    std::map<std::string, Bytes> files;
    std::vector<std::string> log;
    testing_support::FakeServer server; // last: its thread stops first
};

// The edit screen's stand-in: a real canvas, every call recorded.
class FakeEditor : public DialogBase, public ProjectEditor {
public:
    FakeEditor();
    ProjectCanvas& mainCanvas() override { return *canvas; }
    void createNew() override;
    void loadFromXML(const pugi::xml_node& document) override;
    void loadSelectedProject(const SelectProject& project) override;
    void plotletSaved(const SelectProject& project) override;

    std::shared_ptr<DrawCanvas> canvas;
    std::vector<std::string> calls;
};

class ControllerTest : public UiTest {
protected:
    ControllerTest();
    ~ControllerTest() override;

    // A manifest naming the host's own addresses; `terms` is the tandc part.
    std::string manifest(const std::string& terms, const std::string& fonts = "");
    std::string termsPart(const std::string& ver, const std::string& page = "terms.html");
    void cacheManifest(const std::string& text);
    void goOffline();

    std::shared_ptr<DrawnController> start();
    // Pumps the loop until pred holds (real time for the network).
    bool waitFor(const std::function<bool()>& pred);
    int told(const std::string& id) { return tells[id]; }
    void hear(const std::string& id);
    template <class T>
    std::vector<std::shared_ptr<T>> childrenOf(pv::DisplayObjectContainer& c) {
        std::vector<std::shared_ptr<T>> out;
        for (auto& ch : c.children())
            if (auto t = std::dynamic_pointer_cast<T>(ch)) out.push_back(t);
        return out;
    }
    // The message boxes on the display root that are not hiding.
    std::vector<std::shared_ptr<DialogBase>> boxes();
    std::string textOf(DialogBase& box);
    std::string titleOf(DialogBase& box);
    void pressButton(DialogBase& box, const IconClass& icon);

    ContentHost web;
    std::shared_ptr<FakeEditor> editor;
    int projectsScreens = 0;
    DrawnController::Screens screens;
    std::shared_ptr<DrawnController> controller;
    std::map<std::string, int> tells;
};

} // namespace controller_test
