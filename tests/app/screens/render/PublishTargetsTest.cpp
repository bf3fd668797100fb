/*
 * Checks the three upload dialogs alone, then the whole way from a rendered project to each
 * service, all against fake services on loopback. The fixture points the uploaders' static
 * addresses at the fakes, hands the dialogs web views it can steer, and counts the message that
 * closes the render dialogs. A test shows a dialog, presses its buttons, plays the user's part on
 * the web page through finishLoad(), and compares what the service received with the movie file.
 * The video site and the graph service guard their fields with a mutex, which their handlers and
 * the tests both take.
 */
#include "app/ui/UiFixture.h"

#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/drawing/DrawCanvas.h"
#include "app/drawing/DrawImage.h"
#include "app/drawing/ElementProperties.h"
#include "platform/codec/Xml.h"
#include "app/regionalise/GetText.h"
#include "app/screens/render/DropBoxLoginScreen.h"
#include "app/screens/render/PublishDropBox.h"
#include "app/screens/render/PublishFacebook.h"
#include "app/screens/render/PublishShareVideo.h"
#include "app/screens/render/PublishYouTube.h"
#include "app/ui/controls/BookButton.h"
#include "app/ui/controls/TickboxControl.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/ui/controls/text/PowerInput.h"
#include "app/uploader/UploadDropBox.h"
#include "app/uploader/UploadFacebook.h"
#include "app/uploader/UploadYouTube.h"
#include "platform/io/MemorySecureStore.h"
#include "platform/io/SharedRecord.h"
#include "platform/net/FakeDropbox.h"
#include "platform/net/FakeServer.h"
#include "platform/net/OAuth1.h"
#include "platform/web/FakeWebView.h"
#include "support/LogCapture.h"

#include <fstream>
#include <iterator>
#include <mutex>

using testing_support::FakeDropbox;
using testing_support::FakeServer;

namespace {

// The upper bound of a wait, not its length: runUntil returns as soon as its condition holds.
constexpr double kBound = 15000;

// Read in binary mode, so the bytes can be compared one for one with an upload. A file that cannot
// be opened gives an empty string.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The video site's sign-in, upload token, upload (answered by a redirect to
// the return address) and sign-out.
struct VideoSite {
    VideoSite() {
        auto& s = server.server();
        s.Post("/youtube/accounts/ClientLogin", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            // Counted before the password is checked, so refused attempts are in the number too.
            ++signIns;
            if (q.get_param_value("Passwd") != "secret pw") {
                r.status = 403;
                r.set_content("Error=BadAuthentication\n", "text/plain");
                return;
            }
            // The token on the Auth line is what a later test looks for in the logs.
            r.set_content("SID=s\nAuth=AuthTok\n", "text/plain");
        });
        s.Post("/action/GetUploadToken", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            // The raw body is kept so that a test can see how the title was written into the XML.
            entry = q.body;
            // The upload address leads back to this same server, so the movie arrives at the next
            // handler.
            r.set_content("<response><url>" + server.url("/upload/7") + "</url><token>tk</token></response>",
                          "application/xml");
        });
        s.Post("/upload/7", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            if (q.has_file("file")) uploaded = q.get_file_value("file").content;
            // The outcome is not in the body but in the address redirected to: the caller's own
            // return address with status=200 and an id added, or status=400 and a code when the
            // test asked for a refusal.
            const std::string next = q.get_param_value("nexturl");
            if (refuse)
                r.set_redirect(next + "?status=400&code=INVALID_FILE", 302);
            else
                r.set_redirect(next + "?status=200&id=Vid_1", 302);
        });
        s.Post("/index", [this](const httplib::Request&, httplib::Response& r) {
            // The only thing posted here in these tests is the sign-out, so counting the requests
            // counts sign-outs.
            std::lock_guard lock(mutex);
            ++signOuts;
            r.set_content("bye", "text/html");
        });
        server.start();
    }
    std::mutex mutex;
    bool refuse = false;
    int signIns = 0, signOuts = 0;
    std::string entry, uploaded;
    FakeServer server; // last: it stops before what its handlers use goes
};

// The social network's graph video upload.
struct Graph {
    Graph() {
        server.server().Post("/me/videos", [this](const httplib::Request& q, httplib::Response& r) {
            std::lock_guard lock(mutex);
            // Cut from the raw request target, so the text starts with the question mark and keeps
            // the percent-encoding it was sent with.
            query = q.target.substr(q.target.find('?'));
            if (q.has_file("file")) received = q.get_file_value("file").content;
            // A test sets the status to choose the outcome; the JSON body follows it, with an id
            // for 200 and an error object for the rest.
            r.status = status;
            r.set_content(status == 200 ? R"({"id": "101"})" : R"({"error": {}})", "application/json");
        });
        server.start();
    }
    std::mutex mutex;
    int status = 200;
    std::string query, received;
    FakeServer server;
};

class PublishTargets : public UiTest {
protected:
    PublishTargets() {
        DrawGlobals::setStoragePaths();
        VantrelBus::init();
        // Registered after init() and before any dialog exists, so hideAll counts each such
        // message of the test from the first.
        VantrelBus::listen(PublishShareVideo::MSG_HIDE_ALL_RENDER_DIALOGS,
                           VantrelBus::fn([this](const BusData&) { ++hideAll; }));
        UploadBase::setSecureStore(&store);
        // Key and secret come from the fake, because it checks the request signatures against its
        // own pair.
        UploadDropBox::APP_KEY = dropbox.appKey;
        UploadDropBox::APP_SECRET = dropbox.appSecret;
        UploadDropBox::API_HOST = UploadDropBox::CONTENT_HOST = UploadDropBox::WEB_HOST = dropbox.url();
        // This and the loggedIn flag below are statics that remember a sign-in for the whole
        // process. Without the reset, a test could skip the sign-in that it is meant to check.
        UploadDropBox::accpeted = false;
        UploadYouTube::ACCOUNT_HOST = UploadYouTube::DATA_HOST = UploadYouTube::WEB_HOST = site.server.url("");
        savedHome = DrawGlobals::URL_PN_HOME;
        DrawGlobals::URL_PN_HOME = site.server.url("");
        UploadFacebook::GRAPH_VIDEO_URL = graph.server.url("/me/videos");
        UploadFacebook::SUCCESS_URL = "http://127.0.0.1:9/connect/login_success.html";
        UploadFacebook::DIALOG_URL = "http://127.0.0.1:9/dialog/oauth";
        PublishFacebook::loggedIn = false;
        // A known content of 200,000 equal bytes, which makes a cut or altered upload show in a
        // plain comparison.
        movie.writeTextFile(std::string(200000, 'm'));
    }
    ~PublishTargets() override {
        // The dialogs leave the stage while the store, the fakes and the listener's counter still
        // exist.
        stage().removeChildren();
        // The uploader was given a pointer to a member of this fixture, so it is cleared before
        // that member is destroyed.
        UploadBase::setSecureStore(nullptr);
        UploadDropBox::accpeted = false;
        PublishFacebook::loggedIn = false;
        DrawGlobals::URL_PN_HOME = savedHome;
    }
    // A fake view that counts its disposal (the overlay frees it soon after).
    struct CountedView : pv::FakeWebView {
        // Points at the fixture's counter, because the view itself may be gone by the time the
        // test reads the number.
        int* disposals;
        explicit CountedView(int* d) : disposals(d) {}
        void dispose() override {
            ++*disposals;
            FakeWebView::dispose();
        }
    };
    std::function<std::unique_ptr<pv::WebView>()> viewMaker() {
        return [this] {
            auto v = std::make_unique<CountedView>(&disposedViews);
            // The list holds plain pointers while the dialog's side owns the views. An entry may
            // be used only as long as its overlay is open; later just the size of the list, the
            // number of views made, has a meaning.
            views.push_back(v.get());
            return v;
        };
    }
    template <class D>
    std::shared_ptr<D> show(std::shared_ptr<D> d) {
        // The dialog joins the stage before the clock moves, so the 600 ms act on its opening.
        stage().addChild(d);
        loop.advance(600);
        return d;
    }
    // Gives null without a bottom toolbar and also for a button that is there but hidden, so a
    // non-null result means one that the user could press.
    BookButton* button(DialogBase& d, const IconClass& icon) {
        if (!d.toolbarBottom) return nullptr;
        for (auto& child : d.toolbarBottom->children())
            if (auto* b = dynamic_cast<BookButton*>(child.get()); b && b->iconClass() == icon && b->visible()) return b;
        return nullptr;
    }
    // The newest message box's title, or "".
    std::string messageBox() {
        // Later children lie on top, so the search runs backwards to meet the newest box first.
        // The three publish dialogs are dialogs too and have to be passed over by type.
        for (int i = stage().numChildren() - 1; i >= 0; --i)
            if (auto d = std::dynamic_pointer_cast<DialogBase>(stage().getChildAt(i));
                d && !dynamic_cast<PublishDropBox*>(d.get()) && !dynamic_cast<PublishYouTube*>(d.get()) &&
                !dynamic_cast<PublishFacebook*>(d.get()))
                return d->titleLabel() ? d->titleLabel()->text() : "";
        return "";
    }
    // Presses the newest message box's cross or tick, as the user would
    // before going on.
    void dismissMessageBox() {
        for (int i = stage().numChildren() - 1; i >= 0; --i) {
            auto d = std::dynamic_pointer_cast<DialogBase>(stage().getChildAt(i));
            if (!d || dynamic_cast<PublishDropBox*>(d.get()) || dynamic_cast<PublishYouTube*>(d.get()) ||
                dynamic_cast<PublishFacebook*>(d.get()))
                continue;
            // The cross is preferred; a box with only a tick is closed by that.
            BookButton* b = button(*d, IconCross);
            if (!b) b = button(*d, IconTick);
            if (b) press(*b);
            loop.advance(1000);
            // One call closes one box; with no box on the stage the call does nothing.
            return;
        }
    }
    // Moves the clock by a second before it looks, so that a dialog on its way out has time to
    // leave the stage. The same second also makes a false result mean something: the dialog really
    // stayed.
    bool closed(DialogBase& d) {
        loop.advance(1000);
        return d.parent() == nullptr;
    }
    // Looks in the support log and in the captured output, and returns the first secret found, so
    // a failing comparison prints which one it was. An empty result means that none was found.
    std::string secretsLeaked(const testing_support::LogCapture& log, std::initializer_list<std::string> secrets) {
        for (const auto& s : secrets)
            if (SupportLog::getLog().find(s) != std::string::npos || log.contains(s)) return s;
        return "";
    }

    pv::MemorySecureStore store;
    FakeDropbox dropbox;
    VideoSite site;
    Graph graph;
    std::string savedHome;
    FilePro movie = DrawGlobals::cachePath("output.data");
    std::vector<pv::FakeWebView*> views;
    int hideAll = 0;
    int disposedViews = 0;
};

} // namespace

TEST_F(PublishTargets, DropboxSignsInThroughTheOverlayAndSavesTheMovieUnderItsTitle) {
    testing_support::LogCapture log;
    auto d = show(std::make_shared<PublishDropBox>(movie, "Summer trip", viewMaker()));
    EXPECT_EQ(d->titleLabel()->text(), GetText::message("publishdropbox_upload_to_dropbox"));
    EXPECT_EQ(d->vidTitle->text(), "Summer trip");
    press(*button(*d, IconTick));
    // The overlay's address carries a request token that must first come from the service, so it
    // opens some turns of the loop after the press.
    ASSERT_TRUE(loop.runUntil([&] { return d->loginScreen() != nullptr; }, kBound));
    DropBoxLoginScreen& overlay = *d->loginScreen();
    ASSERT_EQ(views.size(), 1u);
    pv::FakeWebView& view = *views[0];
    ASSERT_EQ(view.requested.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a check of the
    // beginning; the token after it differs from run to run.
    EXPECT_EQ(view.requested[0].rfind(dropbox.url("/1/oauth/authorize?oauth_token="), 0), 0u);
    EXPECT_TRUE(view.focused);
    EXPECT_EQ(view.viewPort().x, 100);
    // A margin of 100 on either side of the 1024 wide stage leaves 824 for the page.
    EXPECT_EQ(view.viewPort().width, 1024 - 200);
    EXPECT_EQ(overlay.successAddress(), dropbox.url("/1/oauth/authorize_submit"));
    EXPECT_EQ(overlay.backdrop()->parent(), &stage());
    // Allow on the page: the form leads to the success page.
    dropbox.approve(dropbox.lastRequestToken);
    // In OAuth 1 a request token can be exchanged only after the user has approved it, so the
    // approval precedes the report that the success page has loaded.
    view.finishLoad(overlay.successAddress());
    ASSERT_TRUE(loop.runUntil([&] { return d->parent() == nullptr || hideAll > 0; }, kBound)) << SupportLog::getLog();
    EXPECT_TRUE(closed(*d));
    // The view has to be disposed exactly once, however the overlay came to close.
    EXPECT_EQ(disposedViews, 1);
    EXPECT_EQ(messageBox(), GetText::message("publishdropbox_uploaded_dialog_title"));
    EXPECT_EQ(hideAll, 1);
    {
        // The braces end the lock here; held any longer, it could block the fake while it serves
        // the second upload below.
        auto lock = dropbox.lock();
        ASSERT_EQ(dropbox.files.count("/Penvella Videos/Summer trip.mov"), 1u);
        EXPECT_EQ(dropbox.files["/Penvella Videos/Summer trip.mov"], std::string(200000, 'm'));
        EXPECT_EQ(dropbox.badSignatures, 0);
    }
    EXPECT_TRUE(UploadDropBox::checkAccpetState());

    // A later publish in the run uploads at once, over the earlier movie.
    movie.writeTextFile("second");
    auto again = show(std::make_shared<PublishDropBox>(movie, "Summer trip", viewMaker()));
    press(*button(*again, IconTick));
    ASSERT_TRUE(loop.runUntil([&] { return hideAll == 2; }, kBound));
    // Still one view: the second publish asked for no sign-in page.
    EXPECT_EQ(views.size(), 1u);
    auto lock = dropbox.lock();
    EXPECT_EQ(dropbox.files["/Penvella Videos/Summer trip.mov"], "second");
    // Every token and signature that was sent in a request header is looked for in the logs, not
    // just those of one call.
    for (const auto& header : dropbox.authorizations) {
        for (auto& [name, value] : pv::OAuth1::headerParameters(header)) {
            if (name == "oauth_token" || name == "oauth_signature") {
                EXPECT_EQ(secretsLeaked(log, {std::string(value)}), "") << name;
            }
        }
    }
}

TEST_F(PublishTargets, DropboxFailuresKeepTheDialogOpen) {
    struct Case {
        const char* name;
        std::string title;
        const char* leave; // the page the user goes to instead of allowing: "" allows
        int putStatus;
        std::string bottom;
        std::string box;
    } cases[] = {
        {"empty title", "   ", nullptr, 200, GetText::message("publishdropbox_specify_name"), ""},
        {"home page", "A", "/home", 200, "Login error", GetText::message("publishdropbox_login_fail_dialog_title")},
        {"browse page", "A", "/m/browse", 200, "Login error", GetText::message("publishdropbox_login_fail_dialog_title")},
        {"put refused", "A", "", 500, GetText::message("publishdropbox_upload_failed"), ""},
    };
    // Each round starts signed out and with an empty list of views, so views[0] is the page of the
    // current case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UploadDropBox::accpeted = false;
        views.clear();
        // Answers just the file upload, and only in the case that wants a failure; nullopt leaves
        // every other request to the fake's usual handling.
        dropbox.override = [&c](const httplib::Request& q) -> std::optional<FakeDropbox::Answer> {
            if (c.putStatus != 200 && q.path.find("/1/files_put/") == 0) return FakeDropbox::Answer{c.putStatus, "{}"};
            return std::nullopt;
        };
        auto d = show(std::make_shared<PublishDropBox>(movie, c.title, viewMaker()));
        press(*button(*d, IconTick));
        // A null pointer marks the case that stops at the title, where no sign-in page will ever
        // open to wait for.
        if (c.leave) {
            ASSERT_TRUE(loop.runUntil([&] { return d->loginScreen() != nullptr; }, kBound));
            // Tests the first character, so an empty string takes the other branch, where the user
            // allows the access.
            if (*c.leave) {
                views[0]->finishLoad(dropbox.url(c.leave));
            } else {
                dropbox.approve(dropbox.lastRequestToken);
                views[0]->finishLoad(d->loginScreen()->successAddress());
            }
            ASSERT_TRUE(loop.runUntil([&] { return d->bottomMessage() == c.bottom; }, kBound)) << d->bottomMessage();
        }
        EXPECT_EQ(d->bottomMessage(), c.bottom);
        EXPECT_EQ(d->vidTitle->error(), c.title == "   ");
        EXPECT_EQ(messageBox(), c.box);
        // The content took no input during the attempt; after a failure it has to respond again,
        // or the user could not retry.
        EXPECT_TRUE(d->content().mouseChildren());
        // The tick and the cross are there again.
        EXPECT_TRUE(button(*d, IconTick));
        EXPECT_TRUE(button(*d, IconCross));
        EXPECT_FALSE(closed(*d));
        // A message box lies above the dialog and is closed first. Cases that expect none pass
        // through here unchanged.
        dismissMessageBox();
        press(*button(*d, IconCross));
        EXPECT_TRUE(closed(*d));
        stage().removeChildren();
    }
    auto lock = dropbox.lock();
    EXPECT_TRUE(dropbox.files.empty());
}

TEST_F(PublishTargets, APressOnTheDropboxBackdropCancelsAndAClosedDialogStartsNoUpload) {
    auto d = show(std::make_shared<PublishDropBox>(movie, "A", viewMaker()));
    press(*button(*d, IconTick));
    ASSERT_TRUE(loop.runUntil([&] { return d->loginScreen() != nullptr; }, kBound));
    // The page's view starts at 100 from the left, so this point in the corner falls on the
    // backdrop.
    pressAt({5, 5});
    EXPECT_EQ(d->bottomMessage(), "Login error");
    EXPECT_EQ(disposedViews, 1);
    EXPECT_EQ(d->loginScreen(), nullptr);
    dismissMessageBox();
    // Again, then closed while the access token is asked for.
    press(*button(*d, IconTick));
    // The second attempt must bring a view of its own, since the first was disposed on cancelling.
    ASSERT_TRUE(loop.runUntil([&] { return views.size() == 2 && d->loginScreen(); }, kBound));
    dropbox.approve(dropbox.lastRequestToken);
    views[1]->finishLoad(d->loginScreen()->successAddress());
    // Pressed before the loop turns again, so the service's answer finds a dialog that is already
    // closing.
    press(*button(*d, IconCross));
    loop.advance(2000);
    // The condition is never true, so the loop runs for the whole bound and gives an unwanted
    // upload the chance to show itself.
    loop.runUntil([] { return false; }, 300);
    auto lock = dropbox.lock();
    EXPECT_EQ(dropbox.puts, 0);
    EXPECT_EQ(hideAll, 1);
}

TEST_F(PublishTargets, TheVideoSiteSignsInRemembersAndUploads) {
    testing_support::LogCapture log;
    auto d = show(std::make_shared<PublishYouTube>(movie, "Tom & Jerry"));
    EXPECT_EQ(d->vidTitle->text(), "Tom & Jerry");
    EXPECT_FALSE(d->rememeber->value());
    // The leading space is deliberate input: the name is shown and remembered as typed, which is
    // why the message below has two spaces.
    d->loginName->setText(" me@example.com");
    d->loginPass->setText("secret pw");
    d->rememeber->setValue(true);
    press(*d->tickButton());
    EXPECT_EQ(d->bottomMessage(), "Logging in as  me@example.com");
    // The content takes no input while the sign-in is on its way, which keeps a second press from
    // starting another.
    EXPECT_FALSE(d->content().mouseChildren());
    ASSERT_TRUE(loop.runUntil([&] { return hideAll > 0; }, kBound)) << SupportLog::getLog();
    EXPECT_EQ(messageBox(), GetText::message("publishyoutube_upload_ok_title"));
    EXPECT_TRUE(closed(*d));
    // The sign-out is a request of its own that may arrive after the dialog has closed, so the
    // test waits for it before it checks the count.
    loop.runUntil([&] {
        std::lock_guard lock(site.mutex);
        return site.signOuts > 0;
    }, kBound);
    {
        std::lock_guard lock(site.mutex);
        EXPECT_EQ(site.uploaded, std::string(200000, 'm'));
        // The title travels inside XML, so its ampersand must arrive as an entity.
        EXPECT_NE(site.entry.find("Tom &amp; Jerry"), std::string::npos);
        EXPECT_EQ(site.signOuts, 1);
    }
    // The name goes into the shared record and the password into the secure store, both under the
    // same key.
    EXPECT_EQ(pv::SharedRecord::open(UploadYouTube::YOUTUBE_SO_KEY).getString("loginName"), " me@example.com");
    EXPECT_EQ(store.load(UploadYouTube::YOUTUBE_SO_KEY).value_or(""), "secret pw");
    EXPECT_EQ(secretsLeaked(log, {"secret pw", "AuthTok"}), "");

    // The next dialog starts from the remembered details; unticked, a
    // successful sign-in forgets them.
    auto next = show(std::make_shared<PublishYouTube>(movie, "B"));
    EXPECT_EQ(next->loginName->text(), " me@example.com");
    EXPECT_EQ(next->loginPass->text(), "secret pw");
    EXPECT_TRUE(next->rememeber->value());
    next->rememeber->setValue(false);
    press(*next->tickButton());
    ASSERT_TRUE(loop.runUntil([&] { return hideAll == 2; }, kBound));
    EXPECT_FALSE(pv::SharedRecord::open(UploadYouTube::YOUTUBE_SO_KEY).has("loginName"));
    EXPECT_FALSE(store.load(UploadYouTube::YOUTUBE_SO_KEY));
}

TEST_F(PublishTargets, VideoSiteFailures) {
    struct Case {
        const char* name;
        std::string login, password;
        bool refuse;
        std::string bottom, box;
        bool tickShown;
    } cases[] = {
        {"blank name", "  ", "secret pw", false, GetText::message("publishyoutube_specify_name_password"), "", true},
        {"no password", "me", "", false, GetText::message("publishyoutube_specify_name_password"), "", true},
        {"wrong password", "me", "wrong", false, "Login error",
         GetText::message("publishyoutube_login_failed_dialog_title"), true},
        {"video refused", "me", "secret pw", true, "Unable to upload",
         GetText::message("publishyoutube_upload_failed_dialog_title"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The site lives through all the cases and its handlers may be running, so its fields
            // are changed under the lock. The count restarts at 0 to make each case answer for its
            // own sign-out.
            std::lock_guard lock(site.mutex);
            site.refuse = c.refuse;
            site.signOuts = 0;
        }
        auto d = show(std::make_shared<PublishYouTube>(movie, "T"));
        d->loginName->setText(c.login);
        d->loginPass->setText(c.password);
        press(*d->tickButton());
        // The first two cases are refused by the dialog itself and meet the condition at once; the
        // others wait for the site.
        ASSERT_TRUE(loop.runUntil([&] { return d->bottomMessage() == c.bottom; }, kBound)) << d->bottomMessage();
        EXPECT_EQ(d->loginName->error(), c.login == "  ");
        EXPECT_EQ(d->loginPass->error(), c.password.empty());
        EXPECT_EQ(messageBox(), c.box);
        // After a refused video the tick stays hidden, so the dialog can only be closed; after a
        // failed sign-in it is offered again.
        EXPECT_EQ(d->tickButton()->visible(), c.tickShown);
        EXPECT_TRUE(d->content().mouseChildren());
        EXPECT_FALSE(pv::SharedRecord::open(UploadYouTube::YOUTUBE_SO_KEY).has("loginName"));
        dismissMessageBox();
        press(*button(*d, IconCross));
        EXPECT_TRUE(closed(*d));
        // A connector that signed in, or tried to, signs out on close.
        const bool tried = !c.login.empty() && c.login != "  " && !c.password.empty();
        if (tried) {
            EXPECT_TRUE(loop.runUntil([&] {
                std::lock_guard lock(site.mutex);
                return site.signOuts == 1;
            }, kBound));
        }
        stage().removeChildren();
    }
    std::lock_guard lock(site.mutex);
    // The two cases that got past the dialog's own checks, one sign-in each.
    EXPECT_EQ(site.signIns, 2);
}

TEST_F(PublishTargets, TheSocialNetworkSignsInOncePerRunAndUploadsACopy) {
    testing_support::LogCapture log;
    auto d = show(std::make_shared<PublishFacebook>(movie, "My film", viewMaker()));
    ASSERT_TRUE(d->filePro);
    // The dialog uploads from a copy whose name is the movie's with ".mov" added: output.data
    // becomes output.data.mov.
    EXPECT_EQ(d->filePro->file(), DrawGlobals::cachePath("output.data.mov").file());
    d->vidDesc->setText("with words");
    press(*button(*d, IconTick));
    // The sign-in page opens within the press itself, so no turn of the loop is needed here.
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0]->forgotten, std::vector<std::string>{UploadFacebook::WEB_HOME}); // signed out first
    // The token comes back in the fragment of the success address. It ends at the ampersand, so
    // expires_in must not show up in the upload's query.
    views[0]->finishLoad(UploadFacebook::SUCCESS_URL + "#access_token=RunToken&expires_in=60");
    ASSERT_TRUE(loop.runUntil([&] { return hideAll > 0; }, kBound)) << SupportLog::getLog();
    EXPECT_EQ(messageBox(), GetText::message("publishfacebook_uploaded_dialog_title"));
    EXPECT_TRUE(PublishFacebook::loggedIn);
    {
        std::lock_guard lock(graph.mutex);
        EXPECT_EQ(graph.query, "?access_token=RunToken&title=My%20film&description=with%20words");
        EXPECT_EQ(graph.received, std::string(200000, 'm'));
    }
    EXPECT_EQ(secretsLeaked(log, {"RunToken"}), "");

    // The second publish of the run goes straight to the upload, with a
    // fresh copy of the movie.
    movie.writeTextFile("newer");
    {
        std::lock_guard lock(graph.mutex);
        // Failing the second upload lets one publish check both that the token is reused and that
        // a refusal leaves the dialog usable.
        graph.status = 500;
    }
    auto again = show(std::make_shared<PublishFacebook>(movie, "Again", viewMaker()));
    press(*button(*again, IconTick));
    ASSERT_TRUE(loop.runUntil([&] { return again->bottomMessage() == GetText::message("publishfacebook_upload_failed"); },
                              kBound));
    // No view was made for the second dialog, so the sign-in of the first still counts.
    EXPECT_EQ(views.size(), 1u);
    EXPECT_TRUE(again->content().mouseChildren());
    std::lock_guard lock(graph.mutex);
    // The new text shows that the copy was made again and not left over from the first publish.
    EXPECT_EQ(graph.received, "newer");
    // With no description entered, the parameter is missing altogether instead of being sent
    // empty.
    EXPECT_EQ(graph.query, "?access_token=RunToken&title=Again");
}

TEST_F(PublishTargets, TheSocialNetworkRefusesAnEmptyTitle) {
    auto d = show(std::make_shared<PublishFacebook>(movie, "", viewMaker()));
    press(*button(*d, IconTick));
    EXPECT_TRUE(d->vidTitle->error());
    EXPECT_EQ(d->bottomMessage(), GetText::message("publishfacebook_specify_name"));
    // The title is checked before the sign-in, so no page was opened.
    EXPECT_TRUE(views.empty());
    press(*button(*d, IconCross));
    EXPECT_TRUE(closed(*d));
    EXPECT_EQ(hideAll, 1);
}

// A small project rendered through the publish dialog and uploaded to each
// service's fake: the bytes each fake receives are the movie the render made.
TEST_F(PublishTargets, ARenderedProjectReachesEachService) {
    AppData appData;
    // Points at a local object, so it is cleared at the end of the test, after the canvas is gone.
    DrawGlobals::appData = &appData;
    auto holder = std::make_shared<pv::Sprite>();
    auto canvas = std::make_shared<DrawCanvas>();
    canvas->showProgress = [](double) {};
    canvas->setWidth(800);
    canvas->setHeight(450);
    holder->addChild(canvas);
    stage().addChild(holder);
    auto doc = std::make_shared<pugi::xml_document>();
    pv::Xml::parse(*doc, "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"200\" height=\"100\" "
                         "fill=\"#336699\"/><path d=\"M0 0 L50 40 L90 10\" stroke=\"black\" fill=\"none\"/></svg>");
    auto r = std::make_shared<ElementProperties>(ElementProperties::TYPE_DRAWING, "d", doc);
    r->setTargetTime(300);
    r->targetHeight = -1;
    r->currentPos = {300, 200};
    auto e = canvas->addElement(r, true);
    for (int i = 0; i < 500 && !e->prepared(); ++i) loop.runFrames(1);
    canvas->setDrawingName("Road trip");

    // Renders for one target, signs in as that service requires, waits for the upload and returns
    // the movie's bytes for the comparison. It yields an empty string if no upload dialog appears.
    auto publish = [&](PublishShareVideo::Target target) -> std::string {
        // The counter grows over all three publishes, so the wait further down is for an increase
        // and not for a fixed number.
        const int before = hideAll;
        auto dialog = show(std::make_shared<PublishShareVideo>(*canvas, *holder));
        dialog->makeWebView = viewMaker();
        press(*dialog->targetButton(target));
        // An EXPECT with a check after it, because gtest's ASSERT returns without a value and
        // cannot stand in a lambda that returns a string.
        EXPECT_TRUE(loop.runUntil([&] { return dialog->uploadDialog() != nullptr; }, 60000));
        if (!dialog->uploadDialog()) return "";
        loop.advance(600);
        // Read before the tick is pressed, while the file is what this render made; the next
        // target writes to the same path.
        const std::string made = readAll(DrawGlobals::cachePath("output.data").file());
        DialogBase& upload = *dialog->uploadDialog();
        if (auto* yt = dynamic_cast<PublishYouTube*>(&upload)) {
            EXPECT_EQ(yt->vidTitle->text(), "Road trip");
            yt->loginName->setText("me");
            yt->loginPass->setText("secret pw");
        }
        // Drops the pointers of the previous publish, whose views are gone, so back() below is the
        // page of this one.
        views.clear();
        press(*button(upload, IconTick));
        // Two of the services sign in on a web page, each reporting success in its own way. The
        // video site has no page: its name and password were filled in above.
        if (target == PublishShareVideo::Target::DropBox) {
            auto* d = static_cast<PublishDropBox*>(&upload);
            EXPECT_TRUE(loop.runUntil([&] { return d->loginScreen() != nullptr; }, kBound));
            dropbox.approve(dropbox.lastRequestToken);
            views.back()->finishLoad(d->loginScreen()->successAddress());
        } else if (target == PublishShareVideo::Target::Facebook) {
            EXPECT_FALSE(views.empty());
            if (!views.empty())
                views.back()->finishLoad(UploadFacebook::SUCCESS_URL + "#access_token=T&expires_in=60");
        }
        EXPECT_TRUE(loop.runUntil([&] { return hideAll > before; }, kBound)) << SupportLog::getLog();
        loop.advance(1000);
        // The upload dialog's close closes the publish dialog as well.
        EXPECT_EQ(dialog->parent(), nullptr);
        EXPECT_TRUE(canvas->editMode());
        return made;
    };
    const std::string viaDropbox = publish(PublishShareVideo::Target::DropBox);
    // Guards the comparisons that follow: an empty movie would also equal an upload that never
    // came.
    ASSERT_GT(viaDropbox.size(), 1000u);
    {
        // Released before the next publish, like the locks below, so that the test does not hold
        // up a handler it is waiting for.
        auto lock = dropbox.lock();
        EXPECT_EQ(dropbox.files["/Penvella Videos/Road trip.mov"], viaDropbox);
    }
    const std::string viaSite = publish(PublishShareVideo::Target::YouTube);
    {
        std::lock_guard lock(site.mutex);
        EXPECT_EQ(site.uploaded, viaSite);
    }
    const std::string viaGraph = publish(PublishShareVideo::Target::Facebook);
    {
        std::lock_guard lock(graph.mutex);
        EXPECT_EQ(graph.received, viaGraph);
    }
    stage().removeChildren();
    holder->removeChildren();
    // The last steps run in order: the canvas leaves the stage and its holder, the test's own
    // reference goes, and only then is the global data pointer cleared.
    canvas.reset();
    DrawGlobals::appData = nullptr;
}
