/*
 * Takes a movie to the video site in three exchanges: a form sign-in that yields authCode, a post
 * of the video's details that yields an upload address and token, and the transfer itself through
 * UploadBase. The sign-in has to succeed first, because the second exchange carries authCode.
 * These first two share request_ and requestListeners_, so starting one drops the other, while a
 * sign-out has its own loader and may outlive the object. Static readers turn the replies into
 * values or into nothing, and nothing ends in a failure.
 */
#include "app/uploader/UploadYouTube.h"

#include "app/DrawGlobals.h"
#include "app/utilities/SecureString.h"
#include "app/utilities/SupportLog.h"
#include "platform/io/SecureStore.h"
#include "platform/io/SharedRecord.h"
#include "platform/codec/Xml.h"
#include "platform/core/EventLoop.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/OAuth1.h"
#include "platform/net/URLLoader.h"

#include <vector>

std::string UploadYouTube::DEV_KEY =
    "AI39si5Penvella_Vantrel_developer_key_0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUV_w";
std::string UploadYouTube::ACCOUNT_HOST = "https://www.google.com";
std::string UploadYouTube::DATA_HOST = "https://gdata.youtube.com";
std::string UploadYouTube::WEB_HOST = "https://www.youtube.com";
std::string UploadYouTube::PRODUCT_NAME = "Penvella";
std::string UploadYouTube::MAKER_NAME = "Vantrel";
std::string UploadYouTube::PRODUCT_ONE_WORD = "Penvella";
std::string UploadYouTube::PRODUCT_TWO_WORDS = "Pen Vella";
std::string UploadYouTube::DEFAULT_KEYWORDS = "Penvella, whiteboard animation, doodle video, explainer";
double UploadYouTube::ANSWER_TIMEOUT_MS = 120000;

namespace {
LogSource source() { return LogSource::ofClass("uploader::UploadYouTube"); }

// Sign-outs outlive the connector that sent them: a dialog drops its
// connector right after the sign-out starts.
std::vector<std::unique_ptr<pv::URLLoader>>& pendingSignOuts() {
    // Shared by all connectors and kept for the life of the process; a loader stays here until
    // pruneSignOuts() finds it idle.
    static std::vector<std::unique_ptr<pv::URLLoader>> loaders;
    return loaders;
}

// Called when a connector signs out or is destroyed, so a finished loader may wait here until the
// next such call. erase() returns the following position, which is why the iterator is advanced
// only for loaders that are still busy.
void pruneSignOuts() {
    auto& list = pendingSignOuts();
    for (auto it = list.begin(); it != list.end();) {
        if ((*it)->loading()) {
            ++it;
        } else {
            pv::EventLoop::releaseLater(std::move(*it));
            it = list.erase(it);
        }
    }
}
} // namespace

UploadYouTube::UploadYouTube() = default;

UploadYouTube::~UploadYouTube() {
    // The listeners capture this, so they go before anything else. A sign-out still in flight
    // moves to the shared list, which leaves logoutRequest_ null; the last line therefore releases
    // only a loader that is no longer loading.
    requestListeners_.clear();
    pv::EventLoop::releaseLater(std::move(request_));
    pruneSignOuts();
    if (logoutRequest_ && logoutRequest_->loading()) pendingSignOuts().push_back(std::move(logoutRequest_));
    pv::EventLoop::releaseLater(std::move(logoutRequest_));
}

// Serves both as the nexturl sent to the site and as the prefix that readUploadResult() compares
// character by character, so both uses must get the same string.
std::string UploadYouTube::returnAddress() { return DrawGlobals::URL_PN_HOME + "/"; }

std::optional<std::string> UploadYouTube::readAuth(const std::string& reply) {
    std::size_t start = 0;
    while (start < reply.size()) {
        // CR and LF each end a line, so a CRLF pair merely adds an empty line that matches
        // nothing. In "SID=a", "Auth=xyz" the second line gives "xyz"; a bare "Auth=" is passed
        // over and the search goes on.
        std::size_t end = reply.find_first_of("\r\n", start);
        std::string line = reply.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind("Auth=", 0) == 0 && line.size() > 5) return line.substr(5);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::pair<std::string, std::string>> UploadYouTube::readUploadToken(const std::string& xml) {
    pugi::xml_document doc;
    if (!pv::Xml::parse(doc, xml)) return std::nullopt;
    pugi::xml_node root = doc.document_element();
    // pugixml reads a missing element as empty text, so the next check covers absent and empty
    // elements alike. The root's own name is not checked.
    std::string url = root.child("url").text().get(), token = root.child("token").text().get();
    if (url.empty() || token.empty()) return std::nullopt;
    // The movie goes where this says: only to the web, never a local file.
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return std::nullopt;
    return std::make_pair(url, token);
}

std::optional<std::string> UploadYouTube::readUploadResult(const std::string& target, const std::string& ret) {
    // The size test comes first so that the index in the last test stays in range. With R as the
    // return address, "R?status=200&id=X1" goes on to give X1, while "Rb?status=200&id=X1" is
    // turned down because no question mark follows R directly.
    if (target.size() <= ret.size() || target.compare(0, ret.size(), ret) != 0 || target[ret.size()] != '?')
        return std::nullopt;
    std::string status, id;
    for (auto& [name, value] : pv::OAuth1::requestParameters(target, "")) {
        if (name == "status") status = value;
        if (name == "id") id = value;
    }
    if (status != "200" || id.empty()) return std::nullopt;
    return id;
}

std::optional<UploadYouTube::LoginDetails> UploadYouTube::rememberedDetails() {
    pv::SharedRecord record = pv::SharedRecord::open(YOUTUBE_SO_KEY);
    // The name decides whether anything is remembered. A name without a stored password is still
    // returned, with the password left empty.
    if (!record.has("loginName")) return std::nullopt;
    LoginDetails details{record.getString("loginName"), ""};
    // The secure storage wins; the record's copy is decoded only when the storage has none. A
    // decoded password is returned this time even if the storage refuses it, but the next call
    // will not find it, since the record's copy is removed below.
    if (auto password = secureStore().load(YOUTUBE_SO_KEY)) {
        details.password = *password;
    } else if (record.has("loginPass")) {
        details.password = SecureString::decode(record.getString("loginPass"));
        if (!secureStore().store(YOUTUBE_SO_KEY, details.password))
            SupportLog::report(source(), "the secure storage refused the remembered password: it is not kept", 4);
    }
    // The plain copy goes whether or not the secure storage took it.
    if (record.has("loginPass")) {
        record.remove("loginPass");
        record.flush();
    }
    return details;
}

void UploadYouTube::rememberDetails(bool remember, const std::string& loginName, const std::string& password) {
    pv::SharedRecord record = pv::SharedRecord::open(YOUTUBE_SO_KEY);
    // Both branches start from an empty record, so neither an old name nor an old loginPass entry
    // outlasts this call.
    record.clear();
    if (remember) {
        // The password is stored before the name is written, so a refusal leaves the record empty
        // instead of naming an account without its password.
        if (secureStore().store(YOUTUBE_SO_KEY, password)) {
            record.setString("loginName", loginName);
        } else {
            SupportLog::report(source(), "the secure storage refused the password: the sign-in is not remembered", 4);
        }
    } else {
        secureStore().remove(YOUTUBE_SO_KEY);
    }
    record.flush();
}

std::string UploadYouTube::atomEntry(const std::string& title, const std::string& description, const std::string& tags) {
    pugi::xml_document doc;
    pugi::xml_node entry = doc.append_child("entry");
    entry.append_attribute("xmlns") = ATOM_NS;
    entry.append_attribute("xmlns:media") = MEDIA_NS;
    entry.append_attribute("xmlns:yt") = YT_NS;
    pugi::xml_node group = entry.append_child("media:group");
    // A null attr leaves the element without an attribute, as the keywords need. Texts are handed
    // over raw, because pugixml escapes reserved characters such as the ampersand when it writes
    // the document.
    auto add = [&](const char* name, const char* attr, const std::string& attrValue, const std::string& text) {
        pugi::xml_node n = group.append_child(name);
        if (attr) n.append_attribute(attr) = attrValue.c_str();
        n.text() = text.c_str();
    };
    add("media:title", "type", "plain", title.empty() ? PRODUCT_NAME : title);
    add("media:description", "type", "plain", description.empty() ? MAKER_NAME + " " + PRODUCT_NAME : description);
    add("media:category", "scheme", CATEGORIES_SCHEME, "Film");
    add("media:keywords", nullptr, "", tags.empty() ? DEFAULT_KEYWORDS : tags);
    // The element name is the same as for "Film" above; only the scheme tells the developer tags
    // from the site's category.
    add("media:category", "scheme", DEVTAGS_SCHEME, PRODUCT_ONE_WORD);
    add("media:category", "scheme", DEVTAGS_SCHEME, PRODUCT_TWO_WORDS);
    add("media:category", "scheme", DEVTAGS_SCHEME, "Whiteboard Animation");
    add("media:category", "scheme", DEVTAGS_SCHEME, "Doodle Video");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + pv::Xml::toString(doc);
}

// Both values are percent-encoded because an ampersand or equals sign inside them would split the
// query. The url must not have a query of its own, as a question mark is added unconditionally.
std::string UploadYouTube::uploadAddress(const std::string& url, const std::string& token, const std::string& ret) {
    return url + "?token=" + pv::HttpRequest::percentEncode(token) + "&nexturl=" + pv::HttpRequest::percentEncode(ret);
}

void UploadYouTube::dropRequest() {
    // With the listeners gone first, closing the request cannot report a failure for something
    // dropped on purpose. The loader is released later because this can run inside its own event:
    // a LOGIN_OK listener that calls uploadVideo() arrives here while the sign-in loader is still
    // dispatching.
    requestListeners_.clear();
    if (request_) request_->close();
    pv::EventLoop::releaseLater(std::move(request_));
}

void UploadYouTube::login(const std::string& name, const std::string& password) {
    dropRequest();
    loginName_ = name;
    pv::HttpRequest request(ACCOUNT_HOST + LOGIN_PATH);
    request.method = "POST";
    request.addHeader("pragma", "no-cache");
    request.setForm({{"Email", name}, {"Passwd", password}, {"service", "youtube"}, {"source", "Vantrel Penvella"}});
    request.carriesCredentials = true;
    // The name and password go to ACCOUNT_HOST and are not carried on to a redirect target. A 3xx
    // reply then falls outside the accepted range and counts as a refusal.
    request.followRedirects = false;
    request_ = std::make_unique<pv::URLLoader>();
    pv::URLLoader* loader = request_.get();
    requestListeners_ += loader->addEventListener(pv::Event::COMPLETE, [this, loader](pv::Event&) {
        // Both listeners go at the first outcome, so one sign-in does not report twice.
        requestListeners_.clear();
        // COMPLETE alone is no success: with status 403 the body is not searched at all, and a 200
        // without an Auth line fails too, with its own wording in the log.
        auto auth = loader->status() >= 200 && loader->status() <= 299 ? readAuth(loader->text()) : std::nullopt;
        if (!auth) {
            SupportLog::report(source(), "sign-in refused: status " + std::to_string(loader->status()) +
                                             (loader->status() == 200 ? ", no Auth in the reply" : ""), 4);
            dispatchEvent(pv::Event(LOGIN_FAIL));
            return;
        }
        authCode = *auth;
        dispatchEvent(pv::Event(LOGIN_OK));
    });
    requestListeners_ += loader->on<pv::IOErrorEvent>(pv::IOErrorEvent::IO_ERROR, [this](pv::IOErrorEvent& e) {
        requestListeners_.clear();
        SupportLog::report(source(), "sign-in failed: " + e.text, 4);
        dispatchEvent(pv::Event(LOGIN_FAIL));
    });
    loader->load(request);
}

void UploadYouTube::uploadVideo(const FilePro& f, const std::string& title, const std::string& description,
                                const std::string& tags) {
    dropRequest();
    shareTitle = title;
    shareDesc = description;
    shareTags = tags;
    // Held until the token reply arrives, when gotAuthUploadToken() sends it.
    file = f;
    try {
        pv::HttpRequest request(DATA_HOST + TOKEN_PATH);
        request.setBody(atomEntry(title, description, tags), "application/atom+xml; charset=UTF-8");
        // authCode normally comes from login(); while it is still empty the header goes out with
        // an empty auth value, as nothing here checks it.
        request.addHeader("Authorization", "GoogleLogin auth=\"" + authCode + "\"");
        request.addHeader("X-GData-Key", "key=" + DEV_KEY);
        request.carriesCredentials = true;
        request.followRedirects = false;
        request_ = std::make_unique<pv::URLLoader>();
        pv::URLLoader* loader = request_.get();
        requestListeners_ += loader->addEventListener(pv::Event::COMPLETE, [this, loader](pv::Event&) {
            requestListeners_.clear();
            if (loader->status() < 200 || loader->status() > 299) {
                SupportLog::report(source(), "upload token refused: status " + std::to_string(loader->status()), 4);
                dispatchEvent(pv::Event(UPLOAD_FAIL));
                return;
            }
            gotAuthUploadToken(loader->text());
        });
        requestListeners_ += loader->on<pv::IOErrorEvent>(pv::IOErrorEvent::IO_ERROR, [this](pv::IOErrorEvent& e) {
            requestListeners_.clear();
            SupportLog::report(source(), "upload token failed: " + e.text, 4);
            dispatchEvent(pv::Event(UPLOAD_FAIL));
        });
        loader->load(request);
    } catch (const std::exception& e) {
        // Whatever is thrown as a standard exception while the request is built or started becomes
        // UPLOAD_FAIL, so callers have one event to listen for.
        SupportLog::report(source(), std::string("uploadVideo: ") + e.what(), 4);
        dispatchEvent(pv::Event(UPLOAD_FAIL));
    }
}

void UploadYouTube::gotAuthUploadToken(const std::string& reply) {
    auto token = readUploadToken(reply);
    if (!token || !file) {
        SupportLog::report(source(), "the upload token reply holds no upload address and token", 4);
        dispatchEvent(pv::Event(UPLOAD_FAIL));
        return;
    }
    pv::HttpRequest request(uploadAddress(token->first, token->second, returnAddress()));
    // The site's answer is its redirect to the return address: read, not followed.
    request.followRedirects = false;
    // The default of 120000 gives the site two minutes.
    request.stallTimeoutMs = ANSWER_TIMEOUT_MS;
    startUpload(*file, request);
}

void UploadYouTube::onResponseStatus(int status, bool redirected) {
    if (status >= 300 && status <= 399) {
        std::string target = redirectTarget();
        // A redirect that carries a video id is handed to the base as 200, other redirects with
        // their own status. For example, a 302 to the return address with status=200 and id=X1 is
        // passed on as 200, while a 302 to a sign-in page stays 302. The id serves only as proof
        // of success here.
        auto id = readUploadResult(target, returnAddress());
        UploadBase::onResponseStatus(id ? 200 : status, redirected);
        if (!id) SupportLog::report(source(), "the site refused the video (status " + std::to_string(status) + ")", 4);
        return;
    }
    UploadBase::onResponseStatus(status, redirected);
}

void UploadYouTube::logout() {
    pv::HttpRequest request(WEB_HOST + LOGOUT_PATH);
    request.method = "POST";
    request.addHeader("pragma", "no-cache");
    request.setForm({{"action_logout", "1"}});
    request.followRedirects = false;
    pruneSignOuts();
    // An earlier sign-out that is still loading has to be parked before logoutRequest_ is assigned
    // again, since the assignment would destroy it in mid-flight.
    if (logoutRequest_ && logoutRequest_->loading()) pendingSignOuts().push_back(std::move(logoutRequest_));
    pv::EventLoop::releaseLater(std::move(logoutRequest_));
    logoutRequest_ = std::make_unique<pv::URLLoader>();
    logoutRequest_->load(request);
    // Told as soon as the request is started, so it does not show that the site has ended the
    // session.
    dispatchEvent(pv::Event(LOGGED_OUT));
}

void UploadYouTube::cancelUpload() {
    // Either phase may be under way: the token request belongs to this class, the movie's transfer
    // to the base, so both are stopped.
    dropRequest();
    UploadBase::cancelUpload();
}
