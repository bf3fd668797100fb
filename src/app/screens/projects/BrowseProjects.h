#pragma once
#include "app/bus/VantrelBusListener.h"
#include "app/database/FileInfoVO.h"
#include "app/ui/dialogs/DialogBase.h"
#include "platform/core/Connection.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BookButton;
class BookClip;
class ComboBoxControl;
class EachProjectCard;
class ScrollGrid;
class ServerData;
class ServerDataEvent;

// The home screen: the user's projects as cards on a paged grid (an add
// card, an online card while online, one card per indexed project whose
// file exists, in folders), or the online list of the user's shares.
// Every card tells a bus message; the screen itself opens only the filter
// and, for the online list, the sign-in dialog.
class BrowseProjects : public DialogBase {
public:
    static constexpr const char* FOLDER_NONE_NAME = "base";
    static constexpr const char* MSG_CREATE_NEW_DRAWING = "msg_create_new_drawing";
    static constexpr const char* MSG_EDIT_PLOTLET = "msg_edit_plotlet";
    static constexpr const char* MSG_SHOW_ONLINE_PLOTLETS = "msg_show_online_plotlets";
    static constexpr const char* MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS = "msg_login_to_show_online_plotlets";
    static constexpr const char* MSG_REFRESH_PROJECTS = "msg_refresh_projects";
    static constexpr const char* MSG_ONLINE_REFRESH_NEEDED = "msg_online_refresh_needed";
    static constexpr const char* MSG_HIDE_PROJECTS_SCREEN = "msg_hide_projects_screen";
    static constexpr const char* MSG_SHOW_ABOUT = "msg_show_about";
    static constexpr const char* MSG_SHOW_DEFAULTS = "msg_show_defaults";
    static constexpr int SORT_NEWEST = 0;
    static constexpr int SORT_OLDEST = 1;
    static constexpr int SORT_NAME = 2;

    // "base" and the lower-case folders of the last local list; the project
    // dialogs offer it and may add to it.
    static std::vector<std::string> folders;

    BrowseProjects();
    ~BrowseProjects() override;

    void refreshProjects();
    void showOnlineProjects();
    void hide(bool animated = true) override;
    void setHeight(double h) override;

    // The share date as the online list reads it: "-" taken as "/", then
    // year/month/day with an optional hours:minutes[:seconds], local time,
    // in milliseconds; 0 when it cannot be read.
    static double shareDate(const std::string& text);
    // Why a "PresURL" must not be joined to the shares address ("" when it may).
    static std::string unsafeSharePath(const std::string& presURL);

    std::shared_ptr<ScrollGrid> projectList;
    std::unique_ptr<ServerData> serverData;
    std::optional<std::vector<FileInfoVO>> onlineShares;
    std::shared_ptr<ComboBoxControl> sortOrder;
    std::shared_ptr<BookButton> filterButton;
    std::string currentFilter;

    BookButton& aboutButton() { return *about_; }
    BookButton& settingsButton() { return *settings_; }
    BookClip& logo() { return *logo_; }
    bool showingOnline() const { return online_; }
    bool listening() const { return !busListeners_.empty(); }
    // The cards of the list shown, in grid order (tests, the thumbnail pager).
    std::vector<EachProjectCard*> cards() const;

private:
    void listenBus(const std::string& id, std::function<void(const BusData&)> fn);
    void forgetBus();
    void askForShares();
    void gotShares(const ServerDataEvent& e);
    void sharesFailed(const std::string& why);
    void applySort();
    void applyFilter(const std::string& text);
    void openFilter();
    void loginToShow();
    void loginDone(const BusData& data);
    void pageThumbnails();
    void thumbnailSettled();
    void placeLogo();

    std::shared_ptr<BookButton> about_, settings_;
    std::shared_ptr<BookClip> logo_;
    std::vector<std::pair<std::string, BusFunction>> busListeners_;
    pv::Connections listeners_;
    bool online_ = false;
    bool waitingForShares_ = false;
    bool hidden_ = false;
    bool pagePassPosted_ = false;
};
