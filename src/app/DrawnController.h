#pragma once
#include "app/bus/VantrelBusListener.h"
#include "app/dataStore/SelectProject.h"
#include "app/ui/align/ContainerBase.h"
#include "platform/core/Connection.h"

#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AppData;
class ConnectionManager;
class DialogBase;
class DrawCanvas;
class ElementProperties;
class GetEssentials;
class PlotletFileManager;
class ProjectEditor;
class Settings;
namespace pv {
class EventLoop;
class Timer;
} // namespace pv

// The one main controller. Its construction runs the rest of the start-up
// (project store, settings, content download with the online check and its
// retries, then fonts, autosave, terms, projects screen and the backup
// offer); afterwards it owns the screen flow between the projects screen and
// the one edit screen, the autosave, deletes after a confirmation and the
// cloud save.
class DrawnController : public ContainerBase {
public:
    static constexpr const char* SEEN_TERMS = "seenTerms";
    static constexpr const char* MSG_SHOW_PROPERTIES_DIALOG = "msg_show_properties_dialog";
    static constexpr const char* MSG_UPLOAD_PROJECT_IF_SUCCESS = "msg_upload_project_if_success";
    // Payload: the SVG document (std::shared_ptr<pugi::xml_document>) to play with the default hand.
    static constexpr const char* MSG_SHOW_SVGXML_PREVIEW = "msg_show_svgxml_preview";
    static constexpr double RETRY_MS = 1500;
    static constexpr double UPLOAD_POLL_MS = 100;
    static constexpr int ONLINE_SHARE_KIND = 99;

    // The screens the controller opens, one function each, so a screen is
    // built only where it is opened (and tests can put their own in). A
    // missing one leaves a log line where it would open.
    struct Screens {
        // The one edit screen: a ProjectEditor that is also a DialogBase.
        std::function<std::shared_ptr<ProjectEditor>()> editor;
        std::function<std::shared_ptr<DialogBase>()> projects;
        std::function<std::shared_ptr<DialogBase>(const SelectProject&)> openProject;
        std::function<std::shared_ptr<DialogBase>()> defaults;
        std::function<std::shared_ptr<DialogBase>(const std::shared_ptr<ElementProperties>&, DrawCanvas&)> properties;
    };

    explicit DrawnController(Screens screens);
    ~DrawnController() override;

    // Test and diagnostic access.
    ProjectEditor* editScreen() const { return editScreen_.get(); }
    GetEssentials* downloadDialog() const { return getEssentials_.get(); }
    bool checkingOnline() const { return connectionManager_ != nullptr; }
    bool retryPending() const { return retryTimeout_ != 0; }
    pv::Timer* autosaveTimer() const { return saveAutomatically_.get(); }
    const std::string& termsVersion() const { return termsVersion_; }
    bool uploadPolling() const { return uploadInterval_ != 0; }
    PlotletFileManager& plotletFileManager() { return *plotletFileManager_; }

    // The project a bus payload carries: a SelectProject or a shared pointer to one.
    static std::optional<SelectProject> projectOf(const BusData& data);

private:
    void listenBus(const std::string& id, std::function<void(const BusData&)> fn);
    void forgetBus(const std::string& id);
    void onlineStatusChanged();
    void retry();
    void essentialsLoaded();
    void checkTerms();
    void termsAccepted();
    void offerBackup();
    void openBackup();
    void openDocument(const std::shared_ptr<pugi::xml_document>& document);
    void showEditor();
    void createNewDrawing();
    void openPlotlet(const SelectProject& project);
    void closeEditScreen();
    void deletePlotlet(const SelectProject& project);
    void saveUploadOnline(const SelectProject& project);
    void uploadIfSignedIn(const BusData& data);
    void uploadEnded(bool saved);
    void defaultsChanged();
    void autosaveTick();
    void showProperties(const BusData& data);
    void open(const std::shared_ptr<DialogBase>& dialog, const char* what);

    pv::EventLoop& loop_;
    Screens screens_;
    std::unique_ptr<PlotletFileManager> plotletFileManager_;
    std::unique_ptr<AppData> appData_;
    std::unique_ptr<Settings> settings_;
    std::shared_ptr<GetEssentials> getEssentials_;
    std::unique_ptr<ConnectionManager> connectionManager_;
    std::shared_ptr<ProjectEditor> editScreen_;
    std::shared_ptr<DialogBase> editView_; // the same object as a screen
    std::unique_ptr<pv::Timer> saveAutomatically_;
    uint32_t retryTimeout_ = 0;
    uint32_t uploadInterval_ = 0;
    std::string termsVersion_;
    SelectProject lastSelectedProject_;
    std::vector<std::pair<std::string, BusFunction>> busListeners_;
    pv::Connections listeners_;
};
