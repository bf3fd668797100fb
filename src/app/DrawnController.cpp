/*
 * Runs the application from start-up to its screens by answering messages on the bus. Start-up is
 * a chain: the constructor shows the essentials dialog and checks the connection, essentialsLoaded
 * starts the autosave timer, checkTerms may put the terms page in between, and termsAccepted opens
 * the projects screen and offers a leftover backup. After that, messages open, create, delete,
 * upload or close projects, and one edit screen object is used again for each of them. Screens
 * come from the factories in screens_, and a missing factory is logged or its step skipped. Timers
 * and bus handlers capture this object, so the destructor takes them back.
 */
#include "app/DrawnController.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/database/LoginManager.h"
#include "app/dataStore/ActivityLog.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/GoogleLog.h"
#include "app/dataStore/PlotletFileManager.h"
#include "app/dataStore/PlotletManagerEvent.h"
#include "app/dataStore/Settings.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/ElementProperties.h"
#include "app/regionalise/GetText.h"
#include "app/screens/playback/PreviewPlaySVGXML.h"
#include "app/drawing/ProjectEditor.h"
#include "app/screens/projects/BrowseProjects.h"
#include "app/screens/system/AboutVantrel.h"
#include "app/screens/system/GetEssentials.h"
#include "app/screens/system/InstantDialog.h"
#include "app/screens/system/TandCs.h"
#include "app/screens/system/VantrelLogin.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/utilities/ConnectionManager.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Timer.h"
#include "platform/io/SharedRecord.h"
#include "platform/shell/MouseEvent.h"

#include <algorithm>
#include <exception>

namespace {
// Messages of the projects screen's dialogs and of the edit screen that the controller answers.
constexpr const char* MSG_OPEN_PLOTLET = "msg_open_plotlet";
constexpr const char* DEFAULTS_CHANGED = "defaults_changed";
constexpr const char* MSG_DELETE_PLOTLET = "msg_delete_plotlet";
constexpr const char* MSG_SAVE_UPLOAD_ONLINE = "msg_save_upload_online";
constexpr const char* MSG_CLOSE_EDIT_SCREEN = "msg_close_edit_screen";

LogSource source() { return LogSource::ofClass("DrawnController"); }

// Minutes to ms: 3 gives 180000. With autosave off it is 0, which the timer's users raise to at
// least 1.
double autosaveIntervalMs() { return 60000.0 * DrawGlobals::defaultAutosaveTiming; }
} // namespace

// The order matters. The data objects exist before handlers can use them, and each start-up
// listener is registered before the object that reports to it is created, so an early message is
// not lost. The edit screen is made last, and a build without one still runs, with the project
// openers doing nothing.
DrawnController::DrawnController(Screens screens) : loop_(pv::EventLoop::current()), screens_(std::move(screens)) {
    auto pointer = [](pv::Event& e) {
        if (auto* m = dynamic_cast<pv::MouseEvent*>(&e)) DrawGlobals::mouseButtonDown = m->buttonDown;
    };
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_MOVE, pointer);
    listeners_ += addEventListener(pv::MouseEvent::MOUSE_UP, pointer);

    plotletFileManager_ = std::make_unique<PlotletFileManager>();
    // Both answers of the file manager end in uploadEnded, which stops the polling and tells the
    // user.
    listeners_ += plotletFileManager_->addEventListener(PlotletManagerEvent::PLOTLET_ERROR_SAVE,
                                                        [this](pv::Event&) { uploadEnded(false); });
    listeners_ += plotletFileManager_->addEventListener(PlotletManagerEvent::PLOTLET_SAVED,
                                                        [this](pv::Event&) { uploadEnded(true); });

    appData_ = std::make_unique<AppData>();
    // Published before the following calls, so that code they reach finds the data through
    // DrawGlobals.
    DrawGlobals::appData = appData_.get();
    DrawingData::openOrCreateData();
    settings_ = std::make_unique<Settings>();
    addChild(GlobalProgress::displayObject());

    // Makes a bus handler from a member function that takes a project: it unpacks the message,
    // calls the member, and logs the message id when no project is inside.
    auto project = [this](void (DrawnController::*handler)(const SelectProject&), const char* id) {
        return [this, handler, id](const BusData& d) {
            if (auto p = projectOf(d)) (this->*handler)(*p);
            else SupportLog::report(source(), std::string(id) + ": no project in the message", 3);
        };
    };
    listenBus(BrowseProjects::MSG_CREATE_NEW_DRAWING, [this](const BusData&) { createNewDrawing(); });
    listenBus(BrowseProjects::MSG_EDIT_PLOTLET, [this](const BusData& d) {
        auto p = projectOf(d);
        if (!p) return;
        if (!screens_.openProject) {
            SupportLog::report(source(), "msg_edit_plotlet: the open project dialog is not built yet", 2);
            return;
        }
        open(screens_.openProject(*p), "the open project dialog");
    });
    listenBus(BrowseProjects::MSG_SHOW_ABOUT, [this](const BusData&) { open(std::make_shared<AboutVantrel>(), "about"); });
    listenBus(BrowseProjects::MSG_SHOW_DEFAULTS, [this](const BusData&) {
        if (!screens_.defaults) {
            SupportLog::report(source(), "msg_show_defaults: the defaults dialog is not built yet", 2);
            return;
        }
        open(screens_.defaults(), "the defaults dialog");
    });
    listenBus(DEFAULTS_CHANGED, [this](const BusData&) { defaultsChanged(); });
    listenBus(MSG_DELETE_PLOTLET, project(&DrawnController::deletePlotlet, MSG_DELETE_PLOTLET));
    listenBus(MSG_SAVE_UPLOAD_ONLINE, project(&DrawnController::saveUploadOnline, MSG_SAVE_UPLOAD_ONLINE));
    listenBus(MSG_OPEN_PLOTLET, project(&DrawnController::openPlotlet, MSG_OPEN_PLOTLET));
    listenBus(MSG_CLOSE_EDIT_SCREEN, [this](const BusData&) { closeEditScreen(); });
    listenBus(TandCs::MSG_TERMS_ACCEPTED, [this](const BusData&) { termsAccepted(); });
    // The page never showed: go on, but the version does not count as accepted.
    listenBus(TandCs::MSG_TERMS_SKIPPED, [this](const BusData&) {
        termsVersion_.clear();
        termsAccepted();
    });
    listenBus(MSG_SHOW_PROPERTIES_DIALOG, [this](const BusData& d) { showProperties(d); });
    listenBus(MSG_UPLOAD_PROJECT_IF_SUCCESS, [this](const BusData& d) { uploadIfSignedIn(d); });
    listenBus(MSG_SHOW_SVGXML_PREVIEW, [this](const BusData& d) {
        // The pointer form of any_cast gives null for another type instead of throwing. The type
        // has to match exactly, so a shared_ptr to a const document is turned down as well.
        auto* svg = std::any_cast<std::shared_ptr<pugi::xml_document>>(&d);
        if (!svg || !*svg) {
            SupportLog::report(source(), "msg_show_svgxml_preview: no SVG document", 3);
            return;
        }
        open(std::make_shared<PreviewPlaySVGXML>(*svg, "default_right"), "the drawing preview");
    });

    listenBus(GetEssentials::MSG_ESSENTIALS_LOADED, [this](const BusData&) { essentialsLoaded(); });
    getEssentials_ = std::make_shared<GetEssentials>(loop_, *appData_);
    addChildFull(getEssentials_);

    LoginManager::checkConnection();

    listenBus(ConnectionManager::MSG_ONLINE_STATUS_CHANGED, [this](const BusData&) { onlineStatusChanged(); });
    connectionManager_ = std::make_unique<ConnectionManager>(loop_);
    connectionManager_->checkNow();

    if (screens_.editor) editScreen_ = screens_.editor();
    // editScreen_ and editView_ are one object seen through two types. They are set together or
    // not at all, which is why the openers test editScreen_ only and showEditor uses editView_
    // without a test.
    editView_ = std::dynamic_pointer_cast<DialogBase>(editScreen_);
    if (!editView_) {
        editScreen_.reset();
        SupportLog::report(source(), "no edit screen in this build", 3);
    }
}

// Runs before the members are destroyed, so no timer or bus handler can reach a half-destroyed
// controller. The bus is touched only if it is set up.
DrawnController::~DrawnController() {
    if (VantrelBus::initialised())
        for (auto& [id, fn] : busListeners_) VantrelBus::forget(id, fn);
    if (retryTimeout_) loop_.clearTimeout(retryTimeout_);
    if (uploadInterval_) loop_.clearInterval(uploadInterval_);
    // Cleared only if it is still this controller's object, so the pointer of another controller
    // is left alone.
    if (DrawGlobals::appData == appData_.get()) DrawGlobals::appData = nullptr;
}

// Accepts a project by value or through a shared pointer, const or not. Each form needs its own
// cast because any_cast does not convert between types. The result is a copy; null pointers and
// other contents give nullopt.
std::optional<SelectProject> DrawnController::projectOf(const BusData& data) {
    if (auto* p = std::any_cast<SelectProject>(&data)) return *p;
    if (auto* p = std::any_cast<std::shared_ptr<SelectProject>>(&data); p && *p) return **p;
    if (auto* p = std::any_cast<std::shared_ptr<const SelectProject>>(&data); p && *p) return **p;
    return std::nullopt;
}

// Keeps the wrapped handler next to its id, because std::function objects cannot be compared and
// forgetting needs the same handle that was registered.
void DrawnController::listenBus(const std::string& id, std::function<void(const BusData&)> fn) {
    auto f = VantrelBus::fn(std::move(fn));
    VantrelBus::listen(id, f);
    busListeners_.emplace_back(id, f);
}

// Removes each handler under the id, not just the first. erase returns the next position, so the
// loop steps forward only when it kept an entry.
void DrawnController::forgetBus(const std::string& id) {
    for (auto it = busListeners_.begin(); it != busListeners_.end();) {
        if (it->first == id) {
            VantrelBus::forget(id, it->second);
            it = busListeners_.erase(it);
        } else {
            ++it;
        }
    }
}

// Adds a dialog over the full area. A factory may return null; that is logged with the given name
// and nothing is shown.
void DrawnController::open(const std::shared_ptr<DialogBase>& dialog, const char* what) {
    if (!dialog) {
        SupportLog::report(source(), std::string("nothing to show for ") + what, 3);
        return;
    }
    addChildFull(dialog);
}

// ---- start-up

void DrawnController::onlineStatusChanged() {
    if (!getEssentials_ || getEssentials_->ended()) return;
    if (getEssentials_->loadEssentials()) {
        // The check is inside its own report here: it goes once that returns.
        pv::EventLoop::releaseLater(std::move(connectionManager_));
        return;
    }
    // An id of 0 means that no timer is pending, so repeated status changes do not stack up
    // retries.
    if (!retryTimeout_) retryTimeout_ = loop_.setTimeout([this] { retry(); }, RETRY_MS);
}

void DrawnController::retry() {
    // This timer has fired, so its id is dropped first; otherwise neither this method nor
    // onlineStatusChanged could set the next one.
    retryTimeout_ = 0;
    if (!connectionManager_ || DrawGlobals::connection) return;
    connectionManager_->checkNow(true);
    // The check may already have led to onlineStatusChanged, which sets the same timer, hence the
    // second test.
    if (!retryTimeout_) retryTimeout_ = loop_.setTimeout([this] { retry(); }, RETRY_MS);
}

// Ends the loading stage and starts normal running. Missing fonts bring up a dialog but do not
// stop the start-up.
void DrawnController::essentialsLoaded() {
    bool fontsLoaded = appData_->data && appData_->getFonts();
    if (!fontsLoaded)
        InstantDialog::show(GetText::message("drawncontroller_font_failed_to_load_dialog_title"),
                            GetText::message("drawncontroller_font_failed_to_load_dialog_text"), true, false);

    // From here on a repeated message has no effect; it would otherwise make a second timer and
    // run the terms check again.
    forgetBus(GetEssentials::MSG_ESSENTIALS_LOADED);
    if (getEssentials_) {
        getEssentials_->hide();
        // The dialog is telling from inside itself; the display tree keeps it until its hiding ends.
        auto done = std::move(getEssentials_);
        // The callback is empty on purpose: it only holds a reference, so the dialog lives at
        // least until the current calls have returned.
        loop_.setTimeout([done] {}, 0);
    }
    if (connectionManager_) pv::EventLoop::releaseLater(std::move(connectionManager_));
    if (retryTimeout_) loop_.clearTimeout(retryTimeout_);
    retryTimeout_ = 0;

    // The timer is made even when autosave is off, so that defaultsChanged can start it later. The
    // lower bound of 1 ms keeps the delay above 0 in that case.
    saveAutomatically_ = std::make_unique<pv::Timer>(std::max(autosaveIntervalMs(), 1.0), 0);
    listeners_ += saveAutomatically_->addEventListener(pv::Timer::TIMER, [this](pv::Event&) { autosaveTick(); });
    if (DrawGlobals::defaultAutosaveTiming > 0) saveAutomatically_->start();

    checkTerms();
}

// Shows the terms page only when online, when the manifest names a version and a page, and when
// that version differs from the one stored. In every other case start-up goes straight on to
// termsAccepted.
void DrawnController::checkTerms() {
    termsVersion_.clear();
    if (DrawGlobals::connection && appData_->data) {
        // In pugixml a missing child gives an empty node and a missing attribute an empty text, so
        // the chain can be read first and checked afterwards.
        auto tandc = appData_->data->document_element().child("tandc");
        auto mobile = tandc.child("mobile");
        std::string ver = mobile.attribute("ver").as_string();
        std::string html = mobile.attribute("html").as_string();
        if (!tandc || !mobile || ver.empty() || html.empty()) {
            SupportLog::report(source(), "the content manifest names no terms of use: step skipped", 2);
        } else {
            termsVersion_ = ver;
            auto seen = pv::SharedRecord::open(SEEN_TERMS);
            // Versions are compared as text for equality, so any change of the text shows the page
            // again, not just a higher number.
            if (!seen.has("ver") || seen.getString("ver") != ver) {
                // The download attribute is put directly before the page name, so it has to carry
                // its own separator. Start-up waits here until the page sends its accepted or
                // skipped message.
                addChildFull(std::make_shared<TandCs>(tandc.attribute("download").as_string() + html));
                return;
            }
        }
    }
    termsAccepted();
}

// Stores the version only if there is one: it is empty when offline, when the manifest names no
// terms, or when the page was skipped, and the question then comes again at a later start.
void DrawnController::termsAccepted() {
    if (!termsVersion_.empty()) {
        auto seen = pv::SharedRecord::open(SEEN_TERMS);
        seen.setString("ver", termsVersion_);
        seen.flush();
    }
    if (screens_.projects) open(screens_.projects(), "the projects screen");
    else SupportLog::report(source(), "the projects screen is not built yet", 2);
    offerBackup();
}

// closeEditScreen deletes the backup, so one that autosave wrote and that was never closed that
// way is offered here. Confirming opens it, the cross deletes it.
void DrawnController::offerBackup() {
    if (!DrawingData::backupExists()) return;
    InstantDialog::show(
        GetText::message("backups_open_title"), GetText::message("backups_open_text"), true, true,
        [this](pv::MouseEvent*) { openBackup(); }, [](pv::MouseEvent*) { DrawingData::deleteBackup(); });
}

void DrawnController::openBackup() {
    std::shared_ptr<pugi::xml_document> document;
    // The reason follows the progress: no bytes keeps this text, an import that returns null gives
    // the next one, and an exception replaces it with its own.
    std::string why = "the file cannot be read";
    if (auto bytes = DrawingData::backupBytes()) {
        try {
            document = plotletFileManager_->importPlotlet(*bytes);
            why = "it holds no project";
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    if (!document) {
        // The file stays: the next close of the edit screen or the next start's cross removes it.
        SupportLog::report(source(), "backup: not opened, " + why, 3);
        InstantDialog::show(GetText::message("backups_open_title"), GetText::message("backups_open_failed_text"),
                            false, true);
        return;
    }
    openDocument(document);
}

// ---- screen flow

void DrawnController::showEditor() {
    GoogleLog::logScreen(editView_->qualifiedName());
    addChildFull(editView_);
}

void DrawnController::openDocument(const std::shared_ptr<pugi::xml_document>& document) {
    if (!document || !editScreen_) return;
    VantrelBus::tell(BrowseProjects::MSG_HIDE_PROJECTS_SCREEN);
    editScreen_->loadFromXML(document->document_element());
    showEditor();
}

void DrawnController::createNewDrawing() {
    if (!editScreen_) return;
    VantrelBus::tell(BrowseProjects::MSG_HIDE_PROJECTS_SCREEN);
    ActivityLog::log("plotlet", "create");
    editScreen_->createNew();
    showEditor();
}

// Works like createNewDrawing, but loads the chosen project into the shared edit screen. Without
// an edit screen it returns before the projects screen is hidden, so the user is not left with
// nothing.
void DrawnController::openPlotlet(const SelectProject& project) {
    if (!editScreen_) return;
    VantrelBus::tell(BrowseProjects::MSG_HIDE_PROJECTS_SCREEN);
    ActivityLog::log("plotlet", "open", project.selectedTitle, project.isLocal ? "local" : "online");
    editScreen_->loadSelectedProject(project);
    showEditor();
}

// Takes the screen off the display while editScreen_ keeps it alive for the next project. The rest
// also runs when it was not shown, so the user still gets back to the projects screen.
void DrawnController::closeEditScreen() {
    if (!editView_ || !removeChild(editView_.get()))
        SupportLog::report(source(), "backToProjects: the edit screen was not shown", 4);
    ActivityLog::log("plotlet", "close");
    // A regular close leaves nothing to recover, so the next start does not offer the backup.
    DrawingData::deleteBackup();
    if (screens_.projects) open(screens_.projects(), "the projects screen");
    else SupportLog::report(source(), "the projects screen is not built yet", 2);
}

// Needs three things in turn: an element record, the dialog's factory and a real drawing canvas.
// Each gap is logged and ends the call.
void DrawnController::showProperties(const BusData& data) {
    std::shared_ptr<ElementProperties> record;
    if (auto* p = std::any_cast<std::shared_ptr<ElementProperties>>(&data)) record = *p;
    if (!record || !editScreen_) {
        SupportLog::report(source(), "msg_show_properties_dialog: no element record", 3);
        return;
    }
    if (!screens_.properties) {
        SupportLog::report(source(), "msg_show_properties_dialog: the properties dialog is not built yet", 2);
        return;
    }
    // The factory takes a DrawCanvas reference. Casting the address gives null for another kind of
    // canvas, where casting a reference would throw.
    auto* canvas = dynamic_cast<DrawCanvas*>(&editScreen_->mainCanvas());
    if (!canvas) {
        SupportLog::report(source(), "msg_show_properties_dialog: the edit screen has no drawing canvas", 3);
        return;
    }
    open(screens_.properties(record, *canvas), "the properties dialog");
}

// ---- delete

void DrawnController::deletePlotlet(const SelectProject& project) {
    std::string text = GetText::message("drawncontroller_delete_plotlet_dialog_text") + " \"" + project.selectedTitle +
                       "\"?";
    InstantDialog::show(
        GetText::message("drawncontroller_delete_plotlet_dialog_title"), text, true, true,
        [this, project](pv::MouseEvent*) {
            if (project.isLocal) {
                DrawingData::deleteDrawing(project.selectedUniqueID);
                VantrelBus::tell(BrowseProjects::MSG_REFRESH_PROJECTS);
            } else {
                plotletFileManager_->deletePlotletOnline(project.selectedUniqueID, project.selectedTitle,
                                                         project.selectedPresURL);
                VantrelBus::tell(BrowseProjects::MSG_ONLINE_REFRESH_NEEDED);
            }
        });
}

// ---- cloud save

void DrawnController::saveUploadOnline(const SelectProject& project) {
    if (!LoginManager::loggedIn) {
        lastSelectedProject_ = project;
        open(std::make_shared<VantrelLogin>("", "", "", MSG_UPLOAD_PROJECT_IF_SUCCESS), "sign-in");
        return;
    }
    // The interval covers the polling and uploading() covers the request itself; either one means
    // that a save is still running.
    if (uploadInterval_ || plotletFileManager_->uploading()) {
        SupportLog::report(source(), "cloud save: one is already running", 2);
        return;
    }
    GlobalProgress::showProgress(-1);
    Bytes archive;
    try {
        archive = plotletFileManager_->exportPlotlet(project.selectedUniqueID);
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("cloud save: ") + e.what(), 4);
        uploadEnded(false);
        return;
    }
    plotletFileManager_->saveOnlinePlotlet(archive, project.selectedTitle, project.selectedUniqueID,
                                           ONLINE_SHARE_KIND, project.getThumbnailAsBytes());
    if (editScreen_) editScreen_->plotletSaved(project);
    // The upload may have answered already (a refused request).
    if (!plotletFileManager_->uploading()) return;
    // Started only while the upload is open. After an early answer uploadEnded has already run, so
    // a new interval would keep polling and the check at the top would refuse further saves.
    // progressValue is in percent: 45 is shown as 0.45.
    uploadInterval_ = loop_.setInterval(
        [this] { GlobalProgress::showProgress(plotletFileManager_->progressValue / 100.0); }, UPLOAD_POLL_MS);
}

// Continues the save that saveUploadOnline put off, with the project remembered there. A failed
// sign-in shows the message that came with it.
void DrawnController::uploadIfSignedIn(const BusData& data) {
    auto* done = std::any_cast<VantrelLogin::LoginDone>(&data);
    if (!done) return;
    if (done->success) saveUploadOnline(lastSelectedProject_);
    else InstantDialog::show(GetText::message("vantrellogin_login"), done->message, false, true);
}

// Common end of a save, also for an export that failed before polling began. The interval is
// stopped first, so that a late poll cannot replace the final progress value.
void DrawnController::uploadEnded(bool saved) {
    if (uploadInterval_) loop_.clearInterval(uploadInterval_);
    uploadInterval_ = 0;
    // 1 is what the polling shows for a progressValue of 100.
    GlobalProgress::showProgress(1);
    if (saved) {
        VantrelBus::tell(BrowseProjects::MSG_ONLINE_REFRESH_NEEDED);
        InstantDialog::show(GetText::message("drawncontroller_upload_ok_title"),
                            GetText::message("drawncontroller_upload_ok_text") + " " + LoginManager::loginName, true,
                            false);
    } else {
        InstantDialog::show(GetText::message("drawncontroller_upload_error_title"),
                            GetText::message("drawncontroller_upload_error_text"), false, true);
    }
}

// ---- defaults and autosave

void DrawnController::defaultsChanged() {
    if (saveAutomatically_) {
        saveAutomatically_->stop();
        saveAutomatically_->setDelay(std::max(autosaveIntervalMs(), 1.0));
        if (DrawGlobals::defaultAutosaveTiming > 0) {
            saveAutomatically_->reset();
            saveAutomatically_->start();
        }
    }
    try {
        settings_->save();
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("defaults: the settings file was not written, ") + e.what(), 4);
    }
}

// Saves only while the edit screen is the single open dialog. With another dialog open, or no
// editor showing, this tick is passed over and the next one tries again.
void DrawnController::autosaveTick() {
    auto& listed = DialogBase::dialogsOpen();
    if (!editScreen_ || listed.size() != 1 || listed.front() != editView_.get()) return;
    try {
        DrawingData::saveBackup(editScreen_->mainCanvas());
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("autosave: ") + e.what(), 4);
    }
}
