/*
 * Signs in to Facebook through a web view laid over the stage and uploads movies to its video
 * address. The session lives in one kit shared by all connectors, and uploadVideo reads the access
 * token from it, so a sign-in has to come first. The upload itself runs in the base class, but the
 * handlers here replace its verdict: the status is merely noted, and the reply body has to name an
 * id before success is told. Callbacks that can outlive a connector check alive_ before they touch
 * it.
 */
#include "app/uploader/UploadFacebook.h"

#include "app/DrawGlobals.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/display/Graphics.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "platform/net/HttpRequest.h"
#include "platform/shell/MouseEvent.h"
#include "platform/web/SocialNetworkKit.h"
#include "platform/web/WebView.h"

#include <nlohmann/json.hpp>

#include <filesystem>

std::string UploadFacebook::APP_ID = "164739258014763";
// Read at each upload, whereas the dialog and success addresses below are handed to the shared kit
// when a connector is made.
std::string UploadFacebook::GRAPH_VIDEO_URL = "https://graph-video.facebook.com/me/videos";
std::string UploadFacebook::WEB_HOME = "https://www.facebook.com";
std::string UploadFacebook::DIALOG_URL;
std::string UploadFacebook::SUCCESS_URL;

namespace {
LogSource source() { return LogSource::ofClass("uploader::UploadFacebook"); }
} // namespace

pv::SocialNetworkKit& UploadFacebook::kit() {
    static pv::SocialNetworkKit k;
    return k;
}

UploadFacebook::UploadFacebook() {
    loggedIn = false;
    // A replaceable factory. The view is not made here but on first need, in ensureView.
    makeWebView = [] { return pv::WebView::create(pv::EventLoop::current()); };
    if (!DIALOG_URL.empty()) kit().dialogURL = DIALOG_URL;
    if (!SUCCESS_URL.empty()) kit().successURL = SUCCESS_URL;
    kit().init(APP_ID);
}

UploadFacebook::~UploadFacebook() {
    *alive_ = false;
    // The stage also holds the backing, which would otherwise stay on screen after the connector
    // is gone.
    removeBacking();
    if (swv) swv->dispose();
    pv::EventLoop::releaseLater(std::move(swv));
}

bool UploadFacebook::ensureView() {
    // An existing view is reused. After cancelLogin there is none, so the next sign-in makes a new
    // one; false means no factory or no view from it.
    if (!swv && makeWebView) swv = makeWebView();
    return swv != nullptr;
}

void UploadFacebook::login() {
    if (loggedIn) {
        dispatchEvent(pv::Event(LOGIN_OK));
        return;
    }
    if (!ensureView()) {
        SupportLog::report(source(), "login: no web view to show the sign-in page", 4);
        dispatchEvent(pv::Event(LOGIN_FAIL));
        return;
    }
    double scale = DrawGlobals::getScaleUp();
    double w = DrawGlobals::screenWidth * scale, h = DrawGlobals::screenHeight * scale;
    // Leaves 100 at the left and right and 75 above and below: a 1000 x 700 screen gives an 800 x
    // 550 page at 100, 75. A view port that was set earlier is kept.
    if (!swv->hasViewPort()) swv->setViewPort(pv::Rectangle(100, 75, w - 200, h - 150));
    if (!faddedBacking && DrawGlobals::stage) {
        faddedBacking = std::make_shared<pv::Sprite>();
        faddedBacking->graphics().beginFill(0x333333, 0.8);
        faddedBacking->graphics().drawRect(0, 0, w, h);
        faddedBacking->graphics().endFill();
        // The listener is detached, so no connection is kept to remove it by. The weak pointer
        // expires together with the connector and turns a late click into nothing.
        std::weak_ptr<bool> alive = alive_;
        faddedBacking->addEventListener(pv::MouseEvent::MOUSE_DOWN, [this, alive](pv::Event&) {
            if (alive.lock()) cancelLogin();
        }).detach();
        DrawGlobals::stage->addChild(faddedBacking);
    }
    // The kit is static and outlives the connector, so its answer needs the same check.
    std::weak_ptr<bool> alive = alive_;
    kit().login(
        [this, alive](const std::optional<pv::SocialNetworkKit::Session>& result, const std::string& failure) {
            if (alive.lock()) handleLogin(result.has_value(), failure);
        },
        {PERMISSION}, *swv);
}

void UploadFacebook::removeBacking() {
    if (!faddedBacking) return;
    // The parent holds its own reference, so resetting ours alone would leave the backing on
    // display.
    if (auto parent = faddedBacking->parent()) parent->removeChild(faddedBacking.get());
    faddedBacking.reset();
}

void UploadFacebook::handleLogin(bool signedIn, const std::string& failure) {
    // Goes first in both cases: after a failure login() runs again and builds a new backing.
    removeBacking();
    if (signedIn) {
        loggedIn = true;
        dispatchEvent(pv::Event(LOGIN_OK));
        return;
    }
    SupportLog::report(source(), "sign-in not completed: " + failure + "; the page opens again", 4);
    // An unfinished sign-in opens the page again instead of telling LOGIN_FAIL; the user leaves
    // this cycle by signing in or by pressing on the backing. An exception while reopening does
    // end in LOGIN_FAIL.
    try {
        login();
    } catch (const std::exception& e) {
        SupportLog::report(source(), std::string("handleLogin: ") + e.what(), 4);
        dispatchEvent(pv::Event(LOGIN_FAIL));
    }
}

void UploadFacebook::cancelLogin() {
    if (!swv) return;
    removeBacking();
    swv->stop();
    swv->dispose();
    // Released later, as the view may still be in the middle of delivering an event. The next
    // login() starts with a new one.
    pv::EventLoop::releaseLater(std::move(swv));
}

void UploadFacebook::logout() {
    // The result is not checked: without a view the kit is given a null pointer. loggedIn changes
    // when the kit reports back, not before.
    ensureView();
    std::weak_ptr<bool> alive = alive_;
    kit().logout(
        [this, alive] {
            if (!alive.lock()) return;
            loggedIn = false;
            dispatchEvent(pv::Event(LOGGED_OUT));
        },
        WEB_HOME, swv.get());
}

std::optional<FilePro> UploadFacebook::copyMovie(const FilePro& movie) {
    // The suffix is added to the whole path, so "clip.mov" is copied to "clip.mov.mov" beside it,
    // replacing an earlier copy.
    FilePro copy(movie.path() + ".mov");
    std::error_code ec;
    std::filesystem::copy_file(movie.file(), copy.file(), std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        SupportLog::report(source(), "the movie could not be copied for the upload: " + ec.message(), 4);
        // Removes what a broken copy may have left. This reuses ec, so the message has to be
        // logged before it.
        std::filesystem::remove(copy.file(), ec);
        return std::nullopt;
    }
    return copy;
}

std::string UploadFacebook::uploadURL(const std::string& token, const std::string& title, const std::string& description) {
    // Encoding keeps a "&" or "=" inside a value from being read as the start of another
    // parameter. Empty titles and descriptions are left out altogether.
    std::string url = GRAPH_VIDEO_URL + "?access_token=" + pv::HttpRequest::percentEncode(token);
    if (!title.empty()) url += "&title=" + pv::HttpRequest::percentEncode(title);
    if (!description.empty()) url += "&description=" + pv::HttpRequest::percentEncode(description);
    return url;
}

std::optional<std::string> UploadFacebook::readUploadReply(const std::string& body) {
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto id = json.find("id");
    if (id == json.end()) return std::nullopt;
    // The id may be text or a whole number: {"id":"42"} and {"id":42} both give "42", while an
    // empty string, a negative number or a fraction gives none.
    if (id->is_string() && !id->get<std::string>().empty()) return id->get<std::string>();
    if (id->is_number_unsigned()) return std::to_string(id->get<uint64_t>());
    return std::nullopt;
}

void UploadFacebook::uploadVideo(const FilePro& f, const std::string& title, const std::string& description) {
    shareTitle = title;
    shareDesc = description;
    // Cleared so that the status of an earlier upload cannot decide this one.
    answerStatus_ = 0;
    pv::HttpRequest request(uploadURL(kit().accessToken(), title, description));
    // A redirect therefore arrives as its own 3xx status and counts as a refusal in
    // onCompleteUpload.
    request.followRedirects = false;
    request.carriesCredentials = true;
    startUpload(f, request);
}

void UploadFacebook::onResponseStatus(int status, bool) {
    // The body decides, once it is in.
    answerStatus_ = status;
}

void UploadFacebook::onCompleteUpload() {
    std::string body = uploadReply();
    int status = answerStatus_ ? answerStatus_ : lastStatus();
    cancelListening();
    // Both tests must pass. Status 200 with an id is complete; 200 with an error object, a 302, or
    // no status at all (0) is a failure.
    auto id = status >= 200 && status <= 299 ? readUploadReply(body) : std::nullopt;
    if (!id) {
        SupportLog::report(source(), "upload refused: status " + std::to_string(status), 4);
        dispatchEvent(pv::Event(UPLOAD_FAIL));
        return;
    }
    dispatchEvent(pv::Event(UPLOAD_COMPLETE));
}

void UploadFacebook::onTransportError(const std::string& text) {
    // Never the address: it holds the access token.
    std::string reason = text.find("access_token") == std::string::npos ? text : "transport error";
    // The base class logs this text, then cancels the upload and tells UPLOAD_FAIL.
    UploadBase::onTransportError(reason);
}

void UploadFacebook::cancelUpload() { UploadBase::cancelUpload(); }
