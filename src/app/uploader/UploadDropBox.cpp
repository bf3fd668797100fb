/*
 * Signs in to Dropbox, uploads movies and lists and fetches images through one client object,
 * whose results and faults arrive in two handlers set up by the constructor. A sign-in runs from
 * testLogin or login to a request token, the sign-in page, loginSuccess and the exchange for an
 * access token, and ends in accessTokenSuccess or loginFail. Tokens live in the client and are
 * copied to the secure store. Movies go through the client rather than the base class's upload, so
 * uploadingVideo_ tracks them.
 */
#include "app/uploader/UploadDropBox.h"

#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/io/SecureStore.h"
#include "platform/io/SharedRecord.h"
#include "platform/net/DropboxClient.h"
#include "platform/net/URLLoader.h"

#include <nlohmann/json.hpp>

// The constructor copies these settings into its client, so a change reaches connectors made
// afterwards and not those that already exist.
std::string UploadDropBox::APP_KEY = "pvl4k2q9x7m3c8d";
std::string UploadDropBox::APP_SECRET = "t5w0e8r2y6u1i9o";
std::string UploadDropBox::API_HOST;
std::string UploadDropBox::CONTENT_HOST;
std::string UploadDropBox::WEB_HOST;
uint64_t UploadDropBox::SINGLE_PUT_LIMIT = pv::DropboxClient::kDefaultSinglePutLimit;
double UploadDropBox::STALL_TIMEOUT_MS = pv::DropboxClient::kDefaultStallTimeoutMs;
// Shared by all connectors, and also set when a remembered pair passes the account check.
bool UploadDropBox::accpeted = false;

namespace {
LogSource source() { return LogSource::ofClass("uploader::UploadDropBox"); }
// The order is fixed: setTokens and storeTokens use the same positions. The names are the keys in
// both the secure and the older plain record, so renaming one loses that remembered token.
constexpr const char* kFields[4] = {"requestTokenKey", "requestTokenSecret", "accessTokenKey", "accessTokenSecret"};
} // namespace

UploadDropBox::UploadDropBox() {
    dropAPI = std::make_unique<pv::DropboxClient>(APP_KEY, APP_SECRET);
    if (!API_HOST.empty()) dropAPI->apiHost = API_HOST;
    if (!CONTENT_HOST.empty()) dropAPI->contentHost = CONTENT_HOST;
    if (!WEB_HOST.empty()) dropAPI->webHost = WEB_HOST;
    dropAPI->singlePutLimit = SINGLE_PUT_LIMIT;
    dropAPI->stallTimeoutMs = STALL_TIMEOUT_MS;
    // Needs the client to exist, since the tokens are written straight into it.
    loadTokens();
    using Op = pv::DropboxEvent::Operation;
    client_ += dropAPI->on<pv::DropboxEvent>(pv::DropboxEvent::RESULT, [this](pv::DropboxEvent& e) {
        switch (e.operation) {
        case Op::RequestToken: requestTokenSuccess(); break;
        // A fresh exchange and a passed account check both prove the access pair, so they end the
        // same way.
        case Op::AccessToken:
        case Op::AccountInfo: accessTokenSuccess(); break;
        case Op::PutFile:
            // Cleared before the event, so a listener that starts the next movie does not have its
            // flag wiped.
            uploadingVideo_ = false;
            dispatchEvent(pv::Event(UPLOAD_COMPLETE));
            break;
        case Op::Search: gotSearchResults(e); break;
        }
    });
    client_ += dropAPI->on<pv::DropboxEvent>(pv::DropboxEvent::FAULT, [this](pv::DropboxEvent& e) {
        switch (e.operation) {
        case Op::AccountInfo:
            // Refused: the remembered pair is dead, so it is forgotten.
            if (e.status == 401) {
                // Any fault other than 401 leaves the stored record as it was, so the pair can be
                // tried again in a later run. The clearing precedes loginFail, which may begin a
                // full sign-in.
                dropAPI->accessTokenKey.clear();
                dropAPI->accessTokenSecret.clear();
                storeTokens();
            }
            loginFail();
            break;
        case Op::RequestToken:
        case Op::AccessToken: loginFail(); break;
        case Op::PutFile:
            uploadingVideo_ = false;
            SupportLog::report(source(), "upload failed: " + e.message, 4);
            dispatchEvent(pv::Event(UPLOAD_FAIL));
            break;
        case Op::Search:
            SupportLog::report(source(), "search failed: " + e.message, 4);
            // The listing is abandoned without FOUND_FILES, and the next one begins again at the
            // first extension.
            dropboxSearchInt = 0;
            break;
        }
    });
}

UploadDropBox::~UploadDropBox() {
    // The handlers capture this object and go first. The overlay is closed as well, because its
    // buttons report back to this connector.
    client_.clear();
    closeOverlay();
}

void UploadDropBox::loadTokens() {
    pv::SecureStore& store = secureStore();
    std::string values[4];
    if (auto saved = store.load(SOName)) {
        // Parsing without exceptions: broken text gives a discarded value, which is not an object
        // and ends in the log message. A field that is missing or not a string leaves its token
        // empty.
        auto json = nlohmann::json::parse(*saved, nullptr, false);
        if (json.is_object()) {
            for (int i = 0; i < 4; ++i)
                if (auto it = json.find(kFields[i]); it != json.end() && it->is_string()) values[i] = it->get<std::string>();
        } else {
            SupportLog::report(source(), "the remembered Dropbox tokens are unreadable and are ignored", 4);
        }
    } else {
        // Earlier versions kept the tokens in plain shared storage: they move
        // into the secure storage, and the plain record goes either way.
        pv::SharedRecord record = pv::SharedRecord::open(SOName);
        bool any = false;
        for (int i = 0; i < 4; ++i)
            if (record.has(kFields[i])) values[i] = record.getString(kFields[i]), any = true;
        // With no old token found nothing is written, and the client gets four empty strings
        // below.
        if (any) {
            setTokens(values);
            storeTokens();
            pv::SharedRecord::erase(SOName);
            return;
        }
    }
    setTokens(values);
}

void UploadDropBox::setTokens(const std::string (&values)[4]) {
    dropAPI->requestTokenKey = values[0];
    dropAPI->requestTokenSecret = values[1];
    dropAPI->accessTokenKey = values[2];
    dropAPI->accessTokenSecret = values[3];
}

void UploadDropBox::storeTokens() {
    nlohmann::json json = {{kFields[0], dropAPI->requestTokenKey},
                           {kFields[1], dropAPI->requestTokenSecret},
                           {kFields[2], dropAPI->accessTokenKey},
                           {kFields[3], dropAPI->accessTokenSecret}};
    // A refusal costs only the memory of the sign-in; the tokens in the client go on working in
    // this run.
    if (!secureStore().store(SOName, json.dump()))
        SupportLog::report(source(), "the secure storage refused the Dropbox tokens: they are not remembered", 4);
}

std::string UploadDropBox::safeName(const std::string& title) {
    std::string out;
    // The unsigned type matters: as signed values, the bytes of non-ASCII UTF-8 letters would be
    // negative and fall under 0x20. So "a/b" becomes "a_b" while accented letters pass unchanged.
    for (unsigned char c : title) out += (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) ? '_' : char(c);
    // One underscore more than the length: an empty title gives "_", "." gives "__" and ".." gives
    // "___".
    if (out.empty() || out == "." || out == "..") out = std::string(out.size() + 1, '_');
    return out;
}

void UploadDropBox::testLogin(bool loginAfter) {
    if (_loggedin) {
        dispatchEvent(pv::Event(LOGIN_OK));
        return;
    }
    // Both flags are set before any way into loginFail, which reads them to tell a failed check
    // from a failed sign-in.
    checkyLoginAfter = loginAfter;
    checkyTestLogin = true;
    // The request token served its one exchange long ago; the access pair
    // is what a remembered sign-in has, checked by a signed read.
    if (dropAPI->accessTokenKey.empty() || dropAPI->accessTokenSecret.empty()) {
        loginFail();
        return;
    }
    dropAPI->accountInfo();
}

void UploadDropBox::login() {
    if (_loggedin) {
        dispatchEvent(pv::Event(LOGIN_OK));
        return;
    }
    fullLogin();
}

void UploadDropBox::fullLogin() {
    // From here on a failure is a real one, so loginFail will tell LOGIN_FAIL. The stored record
    // is not touched until a new pair has arrived.
    checkyTestLogin = false;
    dropAPI->accessTokenKey.clear();
    dropAPI->accessTokenSecret.clear();
    dropAPI->requestToken();
}

void UploadDropBox::requestTokenSuccess() {
    if (!showLoginScreen) {
        SupportLog::report(source(), "no sign-in page can be shown", 4);
        loginFail();
        return;
    }
    // Set before the call, so that closeOverlay also works if the page reports back while it is
    // still being opened.
    overlayShown_ = true;
    showLoginScreen(dropAPI->authorizationURL());
}

// Called once the user has approved on the page. LOGIN_OK waits for the exchange to succeed; if
// that fails, loginFail sets _loggedin back to false.
void UploadDropBox::loginSuccess() {
    _loggedin = true;
    checkyTestLogin = false;
    closeOverlay();
    dropAPI->accessToken();
}

void UploadDropBox::loginFailOrCancel() {
    closeOverlay();
    loginFail();
}

void UploadDropBox::closeOverlay() {
    if (!overlayShown_) return;
    // Lowered before the callback, so a closing overlay that calls back in here finds nothing left
    // to close.
    overlayShown_ = false;
    if (closeLoginScreen) closeLoginScreen();
}

void UploadDropBox::accessTokenSuccess() {
    _loggedin = true;
    checkyTestLogin = false;
    closeOverlay();
    accpeted = true;
    storeTokens();
    dispatchEvent(pv::Event(LOGIN_OK));
}

void UploadDropBox::loginFail() {
    // A failed check of the remembered pair sends no event itself; it either goes on to the full
    // sign-in or ends quietly.
    if (checkyTestLogin) {
        checkyTestLogin = false;
        if (checkyLoginAfter) fullLogin();
        return;
    }
    _loggedin = false;
    closeOverlay();
    dispatchEvent(pv::Event(LOGIN_FAIL));
}

void UploadDropBox::uploadVideo(const FilePro& f, const std::string& title) {
    file = f;
    uploadingVideo_ = true;
    dropAPI->putFile(std::string(VIDEO_FOLDER) + "/" + safeName(title) + ".mov", f.file().string());
}

void UploadDropBox::cancelUpload() {
    // Without the flag, the client's cancel would also be called when just a sign-in or a listing
    // is under way.
    if (uploadingVideo_) {
        uploadingVideo_ = false;
        dropAPI->cancel();
        file.reset();
    }
    UploadBase::cancelUpload();
}

// dropboxSearchInt counts the searches started and is also the index of the next extension. A
// restart runs index 0 and leaves 1; each result starts the next, until the fourth search leaves 4
// and its result ends the listing. dropBoxFiles then holds one list per extension, in the order of
// EXTENSIONS.
void UploadDropBox::getImageFileAndFolderList(bool restart) {
    if (restart) dropboxSearchInt = 0;
    if (dropboxSearchInt == 0) dropBoxFiles.clear();
    if (dropboxSearchInt < 0 || dropboxSearchInt > 3) return;
    dropAPI->search("", EXTENSIONS[dropboxSearchInt], 1000, false);
    ++dropboxSearchInt;
}

void UploadDropBox::gotSearchResults(const pv::DropboxEvent& e) {
    if (dropboxSearchInt > 4) return;
    dropBoxFiles.push_back(e.entries);
    if (dropboxSearchInt < 4) {
        getImageFileAndFolderList(false);
        return;
    }
    // Reset before the event, so a listener may begin a new listing at once.
    dropboxSearchInt = 0;
    dispatchEvent(pv::Event(FOUND_FILES));
}

std::unique_ptr<pv::URLLoader> UploadDropBox::getURL(const std::string& path) {
    // Just the first slash goes: "/a/b.png" becomes "a/b.png". The caller owns the loader.
    return dropAPI->getFile(!path.empty() && path[0] == '/' ? path.substr(1) : path);
}
