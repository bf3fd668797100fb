/*
 * Shows projects as a grid of cards, either the local ones from the stored XML or the user's
 * online shares, with sorting, filtering and thumbnails loaded by page. Bus messages switch
 * between the lists: refreshProjects() rebuilds the local one, while askForShares() calls the
 * server and gotShares() passes the rows to showOnlineProjects(). A new layout or page runs
 * pageThumbnails(), and so does a thumbnail that settles. hide() drops the listeners and sets
 * hidden_, which the list and share methods test first.
 */
#include "app/screens/projects/BrowseProjects.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/DrawingData.h"
#include "app/dataStore/SelectProject.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerData.h"
#include "app/database/ServerDataEvent.h"
#include "app/regionalise/GetText.h"
#include "app/screens/projects/EachProjectCard.h"
#include "app/screens/projects/FilterProjectsDialog.h"
#include "app/screens/system/InstantDialog.h"
#include "app/screens/system/VantrelLogin.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/BookClip.h"
#include "app/ui/controls/ComboBoxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/scrollgrid/GridPageChangeEvent.h"
#include "app/ui/controls/scrollgrid/ScrollGrid.h"
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/io/FileUrl.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <unordered_map>

// Static, so the names outlive the dialog; refreshProjects() starts the list afresh with the entry
// for no folder.
std::vector<std::string> BrowseProjects::folders{FOLDER_NONE_NAME};

namespace {

const LogSource& source() {
    static const LogSource s = LogSource::ofClass("screens.projects::BrowseProjects");
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The modification time of a file in milliseconds; none when it is no file.
std::optional<double> modifiedMs(const std::string& file) {
    struct stat st {};
    // A directory is refused just like a missing file.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    // Nanoseconds are cut to whole milliseconds: 1 s and 500900000 ns give 1500.
    return double(st.st_mtim.tv_sec) * 1000.0 + double(st.st_mtim.tv_nsec / 1000000);
}

// The prefix under which an element's scope binds a namespace ("" when none does).
std::string prefixOf(pugi::xml_node node, const char* ns) {
    // Climbs from the node towards the root, because a namespace may be declared on any ancestor;
    // the nearest binding wins.
    for (; node; node = node.parent())
        for (auto a : node.attributes()) {
            std::string name = a.name();
            // rfind with position 0 tests only the start of the name. Six is the length of
            // "xmlns:", so "xmlns:media" gives "media".
            if (name.rfind("xmlns:", 0) == 0 && std::string(a.value()) == ns) return name.substr(6);
        }
    return "";
}

std::string thumbnailURL(pugi::xml_node item) {
    std::string prefix = prefixOf(item, DrawingData::MEDIA_NS);
    if (prefix.empty()) prefix = "media";
    // pugixml answers a missing child or attribute with an empty one, so an item without a
    // thumbnail gives "" and needs no test.
    return item.child((prefix + ":thumbnail").c_str()).attribute("url").value();
}

// Index entries name their files; whatever form they take (a bare name,
// an address, an absolute path), only the file part is used, and only
// inside the documents folder.
std::string filePartOf(const std::string& written) {
    std::string name = written;
    // Backslashes become slashes first, so one search covers both: "docs\old/a.xml" gives "a.xml".
    // A name that ends in a slash gives "", and "." and ".." come through, so the callers test for
    // these three.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    return name;
}

bool allDigits(const std::string& s) {
    // Nine digits at most, so that std::stoi cannot overflow a 32-bit int: the largest value is
    // 999999999.
    return !s.empty() && s.size() <= 9 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::vector<std::string> split(const std::string& s, char by) {
    std::vector<std::string> parts;
    std::string::size_type from = 0;
    while (true) {
        auto at = s.find(by, from);
        // After the last separator at is npos, and substr cuts the huge count down to the rest of
        // the text. "2024/5/" gives "2024", "5" and "", so empty parts are kept.
        parts.push_back(s.substr(from, at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

std::string answerText(const pv::AmfValue& v) {
    std::string text = v.typeName();
    if (v.isArray()) text += " of " + std::to_string(v.asArray().dense.size()) + " rows";
    return text;
}

} // namespace

BrowseProjects::BrowseProjects()
    : DialogBase(IconClass(), false, true, -1, -1, DrawGlobals::getAndroidPhone(), 0, false,
                 !DrawGlobals::getAndroidPhone(), "screens.projects::BrowseProjects") {
    listenBus(MSG_REFRESH_PROJECTS, [this](const BusData&) { refreshProjects(); });
    listenBus(MSG_ONLINE_REFRESH_NEEDED, [this](const BusData&) {
        askForShares();
        refreshProjects();
    });
    listenBus(MSG_HIDE_PROJECTS_SCREEN, [this](const BusData&) { hide(); });
    listenBus(MSG_SHOW_ONLINE_PLOTLETS, [this](const BusData&) { showOnlineProjects(); });
    listenBus(FilterProjectsDialog::MSG_APPLY_PROJECTS_FILTER, [this](const BusData& d) {
        const auto* text = std::any_cast<std::string>(&d);
        applyFilter(text ? *text : std::string());
    });
    listenBus(MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS, [this](const BusData&) { loginToShow(); });
    listenBus(VantrelLogin::MSG_LOGIN_DONE, [this](const BusData& d) { loginDone(d); });

    serverData = std::make_unique<ServerData>();
    listeners_ += serverData->on<ServerDataEvent>(ServerDataEvent::EVENT_GOT_DATA,
                                                  [this](ServerDataEvent& e) { gotShares(e); });
    listeners_ += serverData->on<ServerDataEvent>(ServerDataEvent::EVENT_CALL_FAILED, [this](ServerDataEvent& e) {
        sharesFailed(e.value1.isString() ? e.value1.asString() : "the call failed");
    });

    about_ = std::make_shared<BookButton>(IconHelp, true, [](pv::MouseEvent*) { VantrelBus::tell(MSG_SHOW_ABOUT); });
    settings_ =
        std::make_shared<BookButton>(IconSettings, true, [](pv::MouseEvent*) { VantrelBus::tell(MSG_SHOW_DEFAULTS); });
    addBottomButton(about_, Alignment::ALIGN_RIGHT);
    addBottomButton(settings_, Alignment::ALIGN_RIGHT);

    projectList = std::make_shared<ScrollGrid>(true);
    projectList->xSpacing = 15;
    projectList->ySpacing = 15;
    projectList->alignCenter = true;
    projectList->folderFontSize = 18;
    const double scale = DrawGlobals::getAndroidPhone() ? 0.9 : 1.1;
    projectList->fixedWidth = int(EachProjectCard::CARD_WIDTH * scale);
    projectList->fixedHeight = int(EachProjectCard::CARD_HEIGHT * scale);
    projectList->setAlpha(0.75);
    addContentChild(projectList, Alignment::ALIGN_FULL);
    listeners_ += projectList->on<GridPageChangeEvent>(GridPageChangeEvent::PAGE_CHANGE,
                                                       [this](GridPageChangeEvent&) { pageThumbnails(); });
    listeners_ += projectList->addEventListener(ScrollGrid::LAID_OUT, [this](pv::Event&) { pageThumbnails(); });

    // applySort() goes by the position of the chosen entry, so this order and its cases have to
    // change together.
    std::vector<ComboItem> orders{GetText::message("browseprojects_newest_first"),
                                  GetText::message("browseprojects_oldest_first"),
                                  GetText::message("browseprojects_name_order")};
    sortOrder = std::make_shared<ComboBoxControl>(orders, "", 160, orders.front());
    listeners_ += sortOrder->addEventListener(pv::Event::CHANGE, [this](pv::Event&) { applySort(); });
    filterButton = std::make_shared<BookButton>(IconFilter, true, [this](pv::MouseEvent*) { openFilter(); }, true);
    filterButton->setScaleX(0.75);
    filterButton->setScaleY(0.75);
    if (toolbarBottom) {
        toolbarBottom->addChildPos(sortOrder, 5, 10);
        toolbarBottom->addChildPos(filterButton, 5 + sortOrder->width() + 10, 10);
    }

    logo_ = AssetLogo.create();
    logo_->setMouseEnabled(false);
    logo_->setMouseChildren(false);
    content().addChildPos(logo_, 5, 0);
    placeLogo();

    // Comes last because it fills the grid made above, whose listeners must already be in place to
    // load the thumbnails.
    refreshProjects();
}

BrowseProjects::~BrowseProjects() { forgetBus(); }

void BrowseProjects::listenBus(const std::string& id, std::function<void(const BusData&)> fn) {
    BusFunction f = VantrelBus::fn(std::move(fn));
    VantrelBus::listen(id, f);
    // The id and the function are kept as a pair, since forget() has to be given the same two as
    // listen().
    busListeners_.emplace_back(id, std::move(f));
}

void BrowseProjects::forgetBus() {
    // The bus may already be shut down when a dialog is destroyed late. Clearing the list makes a
    // second call, from the destructor after hide(), do nothing.
    if (VantrelBus::initialised())
        for (auto& [id, f] : busListeners_) VantrelBus::forget(id, f);
    busListeners_.clear();
}

void BrowseProjects::hide(bool animated) {
    if (hidden_) return;
    hidden_ = true;
    forgetBus();
    // Answers still on their way find no one.
    listeners_.clear();
    // askForShares() left the progress display up, and the listeners that would have ended it have
    // just been dropped.
    if (waitingForShares_) {
        waitingForShares_ = false;
        GlobalProgress::showProgress(1);
    }
    projectList->clear(false);
    projectList->killItems();
    DialogBase::hide(animated);
}

void BrowseProjects::setHeight(double h) {
    DialogBase::setHeight(h);
    placeLogo();
}

void BrowseProjects::placeLogo() {
    if (!logo_) return;
    // Measured from the content's bottom edge, so setHeight() calls this after the base class has
    // taken the new height. A content 600 high and a logo 50 high give y 540.
    logo_->setY(content().height() - logo_->height() - 10);
}

std::vector<EachProjectCard*> BrowseProjects::cards() const {
    std::vector<EachProjectCard*> out;
    // The result holds plain pointers into the grid's items, good only until the grid is next
    // cleared. Tiles that show something other than a card are left out by the cast.
    for (int i = 0; i < projectList->itemCount(); ++i)
        if (auto* c = dynamic_cast<EachProjectCard*>(projectList->getItem(i)->displayObject.get())) out.push_back(c);
    return out;
}

void BrowseProjects::refreshProjects() {
    if (hidden_) return;
    online_ = false;
    folders.assign(1, FOLDER_NONE_NAME);
    projectList->clear();

    auto addPicture = AssetPlotletCardAddNew.create();
    projectList->addItem(std::make_shared<ScrollGridItem>(addPicture, "Add", "", true, MSG_CREATE_NEW_DRAWING));
    if (DrawGlobals::connection) {
        auto card = std::make_shared<EachProjectCard>("", "", IconCloud);
        // Signed-in users go straight to their shares; the others are sent through the login
        // first.
        const char* id = LoginManager::loggedIn ? MSG_SHOW_ONLINE_PLOTLETS : MSG_LOGIN_TO_SHOW_ONLINE_PLOTLETS;
        projectList->addItem(std::make_shared<ScrollGridItem>(card, "online", "", true, id));
    }

    if (DrawingData::xmlDrawData) {
        // Built once per list: a thousand projects are a thousand stats, not more.
        const std::filesystem::path docs = DrawGlobals::docsPath("").file();
        std::string docsDir = docs.string();
        // Names are appended directly below, so the folder has to end in exactly one added slash
        // if it had none.
        if (docsDir.empty() || docsDir.back() != '/') docsDir += '/';
        const std::string docsURL = pv::FileUrl::fromPath(docs, true);
        for (auto item : DrawingData::xmlDrawData->child("data").children("item")) {
            const std::string name = filePartOf(item.child("enclosure").attribute("url").value());
            if (name.empty() || name == "." || name == "..") continue;
            const auto date = modifiedMs(docsDir + name);
            // An entry whose file is gone gets no card, but it stays in the XML.
            if (!date) continue;
            auto idNode = item.child("uniqueID");
            const double idValue = std::strtod(idNode.text().get(), nullptr);
            // Converting a double outside the range of uint32_t is undefined, so NaN, negative and
            // too large numbers become 0. A missing uniqueID reads as 0 too.
            const uint32_t id = std::isfinite(idValue) && idValue >= 0 && idValue <= 4294967295.0 ? uint32_t(idValue) : 0;
            // Lower case makes "Work" and "work" one folder.
            const std::string folder = item.child("folderName") ? lower(item.child("folderName").text().get()) : "";
            const std::string title = item.child("title").text().get();
            const std::string thumbName = filePartOf(thumbnailURL(item));
            // Unlike the project file, the thumbnail is not looked for on disk here; an entry
            // without a usable name gets an empty address.
            const std::string thumbURL =
                thumbName.empty() || thumbName == "." || thumbName == ".." ? "" : docsURL + pv::FileUrl::percentEncode(thumbName);
            auto project =
                std::make_shared<SelectProject>(docsURL + pv::FileUrl::percentEncode(name), title, "", folder, id, true);
            auto card = std::make_shared<EachProjectCard>(title, thumbURL, IconClass(), project, *date);
            card->onThumbnailSettled = [this] { thumbnailSettled(); };
            projectList->addItem(
                std::make_shared<ScrollGridItem>(card, title, folder, true, MSG_EDIT_PLOTLET, project));
            // Items without a folder add nothing, since the list already starts with the entry for
            // them.
            if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
        }
    }
    applySort();
}

void BrowseProjects::showOnlineProjects() {
    if (hidden_) return;
    SupportLog::report(source(), "into showOnlineProjects", 0);
    online_ = true;
    projectList->clear();
    auto back = std::make_shared<EachProjectCard>("", "", IconBack);
    projectList->addItem(std::make_shared<ScrollGridItem>(back, "", "", true, MSG_REFRESH_PROJECTS));
    // Without rows the grid shows only the Back tile while the server is asked; gotShares() then
    // calls this method again. Later visits reuse the stored rows without a call.
    if (!onlineShares) {
        SupportLog::report(source(), "onlineShares is null in showOnlineProjects", 2);
        askForShares();
        return;
    }
    GlobalProgress::showProgress(1);
    std::size_t index = 0;
    for (const auto& row : *onlineShares) {
        // Counted before any row is skipped, so the numbers in the log are positions in the
        // answer, starting at 1.
        ++index;
        const double code = row.number("PNCode", std::nan(""));
        // Written as a negated test so that NaN, the default for a missing number, is skipped as
        // well; "code < 97" would be false for it and let the row through.
        if (!(code >= 97)) continue;
        const pv::AmfValue* pres = row.getValue("PresURL");
        if (!pres || !pres->isString()) {
            SupportLog::report(source(), "share row " + std::to_string(index) + " has no PresURL text: left out", 2);
            continue;
        }
        const std::string presURL = pres->asString();
        if (std::string why = unsafeSharePath(presURL); !why.empty()) {
            SupportLog::report(source(), "share row " + std::to_string(index) + ": PresURL " + why + ": left out", 2);
            continue;
        }
        std::string thumbPath = presURL;
        // "a/b.zip" becomes "a/b.thumb". Only the first ".zip" is replaced, and a path without one
        // stays as it is.
        if (auto at = thumbPath.find(".zip"); at != std::string::npos) thumbPath.replace(at, 4, ".thumb");
        const std::string title = row.text("ShareName");
        const pv::AmfValue* created = row.getValue("DateCreated");
        const double date = created && created->isString() ? shareDate(created->asString()) : 0;
        auto project =
            std::make_shared<SelectProject>(DrawGlobals::URL_SHARES + presURL, title, presURL, "", 0, false);
        auto card = std::make_shared<EachProjectCard>(title, DrawGlobals::URL_SHARES + thumbPath, IconClass(), project,
                                                      date);
        card->onThumbnailSettled = [this] { thumbnailSettled(); };
        projectList->addItem(std::make_shared<ScrollGridItem>(card, title, "", true, MSG_EDIT_PLOTLET, project));
    }
    applySort();
}

// Gives the reason why a share's path is refused, worded to follow "PresURL" in the log, or ""
// when no rule refuses it. The path is appended to the shares' base address, so it has to be a
// plain relative one.
std::string BrowseProjects::unsafeSharePath(const std::string& presURL) {
    if (presURL.empty()) return "is empty";
    for (unsigned char c : presURL)
        if (c < 0x20 || c == 0x7F) return "holds a control character";
    // A colon matters only after something shaped like a scheme: "ab:c" is refused, while
    // "12:30.zip" passes for its leading digit and "a/b:c.zip" for its slash.
    if (auto colon = presURL.find(':'); colon != std::string::npos) {
        const std::string head = presURL.substr(0, colon);
        if (!head.empty() && std::isalpha(static_cast<unsigned char>(head[0])) &&
            std::all_of(head.begin(), head.end(), [](unsigned char c) {
                return std::isalnum(c) || c == '+' || c == '-' || c == '.';
            }))
            return "has a scheme";
    }
    if (presURL.find('\\') != std::string::npos) return "holds a backslash";
    if (presURL.find("//") != std::string::npos) return "holds \"//\"";
    // Refused anywhere in the text, so a file named "a..b.zip" is left out too.
    if (presURL.find("..") != std::string::npos) return "holds \"..\"";
    return "";
}

// Reads a date such as "2024-03-05 14:30:00", with dashes or slashes and an optional time, as
// local time and gives milliseconds since 1970. Zero stands for text that cannot be read, which
// sorts such a share among the oldest.
double BrowseProjects::shareDate(const std::string& raw) {
    std::string text = raw;
    std::replace(text.begin(), text.end(), '-', '/');
    auto b = text.find_first_not_of(' ');
    if (b == std::string::npos) return 0;
    auto e = text.find_last_not_of(' ');
    text = text.substr(b, e - b + 1);
    std::string datePart = text, timePart;
    if (auto sp = text.find(' '); sp != std::string::npos) {
        datePart = text.substr(0, sp);
        // Skips a run of several blanks. The text has been trimmed, so something other than a
        // blank always follows and the search cannot fail.
        timePart = text.substr(text.find_first_not_of(' ', sp));
    }
    auto d = split(datePart, '/');
    if (d.size() != 3 || !allDigits(d[0]) || !allDigits(d[1]) || !allDigits(d[2])) return 0;
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, so 2024/3/5 is stored as 124, 2 and 5.
    tm.tm_year = std::stoi(d[0]) - 1900;
    tm.tm_mon = std::stoi(d[1]) - 1;
    tm.tm_mday = std::stoi(d[2]);
    // Only a rough check, as 31 is allowed in each month; the comparison after mktime finds the
    // rest. Year 0 is refused, year 1 is the first accepted.
    if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_year < -1899) return 0;
    if (!timePart.empty()) {
        auto t = split(timePart, ':');
        if (t.size() < 2 || t.size() > 3) return 0;
        for (auto& p : t)
            if (!allDigits(p)) return 0;
        tm.tm_hour = std::stoi(t[0]);
        tm.tm_min = std::stoi(t[1]);
        tm.tm_sec = t.size() == 3 ? std::stoi(t[2]) : 0;
        if (tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59) return 0;
    }
    // A negative value lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    const int wantDay = tm.tm_mday, wantMon = tm.tm_mon;
    std::time_t when = std::mktime(&tm);
    // mktime rolls impossible dates over instead of failing: 2023/2/30 turns into 2 March, so day
    // and month no longer match what was read.
    if (when == std::time_t(-1) || tm.tm_mday != wantDay || tm.tm_mon != wantMon) return 0;
    return double(when) * 1000.0;
}

void BrowseProjects::askForShares() {
    if (hidden_) return;
    GlobalProgress::showProgress(-1);
    // Set before the user id is tested, because sharesFailed() ends the progress and shows its
    // message only while this is true.
    waitingForShares_ = true;
    if (LoginManager::UID <= 0) {
        // Nothing is sent for such an id, so no answer would ever come.
        sharesFailed("no signed-in user id");
        return;
    }
    serverData->getPNShares();
}

void BrowseProjects::gotShares(const ServerDataEvent& e) {
    if (hidden_) return;
    SupportLog::report(source(), "gotOnlinePNShares: " + answerText(e.value1), 0);
    // Stays true while another call is in flight, so that a failure of that one is still shown.
    if (waitingForShares_ && serverData->callsInFlight() == 0) waitingForShares_ = false;
    // An empty answer only ends the progress; the grid and any earlier rows stay as they were.
    if (e.value1.isNull() || e.value1.isUndefined()) {
        GlobalProgress::showProgress(1);
        return;
    }
    // Stored before the list is shown, because showOnlineProjects() asks the server again when it
    // finds no rows.
    onlineShares = FileInfoVO::rowsOf(e.value1);
    SupportLog::report(source(), "calling showOnlineProjects", 0);
    showOnlineProjects();
}

void BrowseProjects::sharesFailed(const std::string& why) {
    if (hidden_) return;
    SupportLog::report(source(), "getPNShares got no answer: " + why, 2);
    // A failure that no request is waiting for is logged but not shown.
    if (!waitingForShares_) return;
    waitingForShares_ = false;
    GlobalProgress::showProgress(1);
    InstantDialog::show(GetText::message("browseprojects_shares_failed_title"),
                        GetText::message("browseprojects_shares_failed_message"), false, true);
}

void BrowseProjects::applySort() {
    if (hidden_) return;
    std::sort(folders.begin(), folders.end());
    // Newest first serves as the default, also for an index that matches neither case and for a
    // missing sort box.
    switch (sortOrder ? sortOrder->selectedIndex() : SORT_NEWEST) {
    case SORT_OLDEST: projectList->sortByDisplayObjectProperty("dateField", true); break;
    case SORT_NAME: projectList->sortByDisplayObjectProperty("titleUpper", true); break;
    default: projectList->sortByDisplayObjectProperty("dateField", false); break;
    }
}

void BrowseProjects::applyFilter(const std::string& text) {
    currentFilter = text;
    // Cards are compared by their upper-case title, so the text is raised the same way and case
    // does not matter. currentFilter keeps it as typed, for the filter dialog to start from.
    projectList->filterDisplayObjectProperty("titleUpper", EachProjectCard::upperCase(text));
    filterButton->setHighlight(!currentFilter.empty());
}

void BrowseProjects::openFilter() {
    auto dialog = std::make_shared<FilterProjectsDialog>(currentFilter);
    InstantDialog::showOnDisplayRoot(dialog);
}

void BrowseProjects::loginToShow() {
    // The tile's message was chosen when the list was built, and the user may have signed in
    // since.
    if (LoginManager::loggedIn) {
        askForShares();
        return;
    }
    InstantDialog::showOnDisplayRoot(std::make_shared<VantrelLogin>());
}

void BrowseProjects::loginDone(const BusData& data) {
    // A payload of another type gives null and is treated as a failed login with an empty message.
    const auto* done = std::any_cast<VantrelLogin::LoginDone>(&data);
    if (done && done->success) {
        askForShares();
        return;
    }
    InstantDialog::show(GetText::message("vantrellogin_login"), done ? done->message : std::string(), false, true);
}

void BrowseProjects::pageThumbnails() {
    if (hidden_) return;
    const int perPage = projectList->itemsAcross() * projectList->itemsDown();
    // Keeps the division below from running with zero tiles per page.
    if (perPage <= 0) return;
    const int current = projectList->currentPage();
    std::unordered_map<const pv::DisplayObject*, int> pageOf;
    const auto& laid = projectList->laidTiles();
    // Pages count from 1: with 12 tiles a page, positions 0 to 11 are page 1 and position 12 opens
    // page 2.
    for (std::size_t i = 0; i < laid.size(); ++i) pageOf[laid[i]->displayObject.get()] = int(i) / perPage + 1;
    std::vector<EachProjectCard*> next;
    bool currentSettled = true;
    for (EachProjectCard* card : cards()) {
        auto at = pageOf.find(card);
        // Page 0 stands for a card that is not among the laid out tiles.
        const int page = at == pageOf.end() ? 0 : at->second;
        if (page == current) {
            card->loadThumbnail();
            // A card without an address has nothing to load and counts as settled; otherwise it
            // would hold back the next page for good.
            currentSettled = currentSettled && (card->thumbnailSettled() || card->thumbnailAddress().empty());
        } else if (page == current + 1) {
            next.push_back(card);
        } else if (page == 0 || std::abs(page - current) > 1) {
            // Page 0 needs its own test, because seen from page 1 it is only one page away. The
            // page just before the current one matches no branch, so its pictures are neither
            // loaded nor released.
            card->releaseThumbnail();
        }
    }
    // The page shown first; the next one only once that is drawn.
    if (currentSettled)
        for (EachProjectCard* card : next) card->loadThumbnail();
}

void BrowseProjects::thumbnailSettled() {
    // Several thumbnails may settle close together; the flag folds them into one posted pass.
    // Posting also keeps the pass from running inside a card's own callback.
    if (hidden_ || pagePassPosted_) return;
    pagePassPosted_ = true;
    std::weak_ptr<const void> alive = lifeToken();
    pv::EventLoop::current().post([this, alive] {
        if (alive.expired()) return;
        // Cleared before the pass, so a thumbnail that settles during it can post the next one.
        pagePassPosted_ = false;
        pageThumbnails();
    });
}
