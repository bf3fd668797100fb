/*
 * Signs web calls, sends them one at a time and reports each outcome as a DropboxEvent. An
 * operation builds its request with signedRequest and hands it to run, which owns the single
 * loader_ and passes a 2xx body to the operation's callback for checking. The token fields link
 * the calls: requestToken fills the request pair, the user approves it at authorizationURL, and
 * accessToken trades it for the pair that signs everything after. A large putFile chains sendChunk
 * and commitChunks through the same loader, with its progress held in the chunk fields. getFile
 * stays outside all this and gives its loader away.
 */
#include "platform/net/DropboxClient.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace pv {
namespace {

constexpr const char* kLog = "dropbox";

const char* opName(DropboxEvent::Operation op) {
    switch (op) {
    case DropboxEvent::Operation::RequestToken: return "request token";
    case DropboxEvent::Operation::AccessToken: return "access token";
    case DropboxEvent::Operation::AccountInfo: return "account info";
    case DropboxEvent::Operation::PutFile: return "put file";
    case DropboxEvent::Operation::Search: return "search";
    }
    // Reached only for a value outside the enumerators; without a default label, compilers can
    // warn when a new operation lacks a name.
    return "call";
}

} // namespace

DropboxClient::DropboxClient(EventLoop& loop, std::string appKey, std::string appSecret)
    : loop_(loop), signer_(std::move(appKey), std::move(appSecret)) {}

DropboxClient::DropboxClient(std::string appKey, std::string appSecret)
    : DropboxClient(EventLoop::current(), std::move(appKey), std::move(appSecret)) {}

DropboxClient::~DropboxClient() {
    // Listeners go first so that closing the loader cannot call back into a client being
    // destroyed. The loader itself is handed to the loop because this destructor may run inside
    // one of its events.
    listeners_.clear();
    if (loader_) loader_->close();
    EventLoop::releaseLater(std::move(loader_));
}

bool DropboxClient::busy() const { return loader_ && loader_->loading(); }

void DropboxClient::cancel() {
    listeners_.clear();
    if (loader_) loader_->close();
    // The loader may be the one telling us this: it goes after the turn.
    EventLoop::releaseLater(std::move(loader_));
    // Forgets the chunked upload; the other chunk fields may stay stale, since putFile sets them
    // again before use.
    chunkFile_.clear();
}

// Encodes the pieces between slashes and puts the slashes back, so they still separate folders.
// For "a b/c" the slash is found at 3, giving "a%20b", "/", then "c" from position 4. Empty pieces
// survive, so a leading or double slash is kept.
std::string DropboxClient::encodePath(const std::string& path) {
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = path.find('/', start);
        out += HttpRequest::percentEncode(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

HttpRequest DropboxClient::signedRequest(const std::string& method, const std::string& url, const HttpHeaders& form,
                                         const std::string& token, const std::string& secret) const {
    HttpRequest request(url);
    request.method = method;
    // A POST gets a form even with no fields, while a GET or PUT without fields gets none.
    if (!form.empty() || method == "POST") request.setForm(form);
    request.followRedirects = false;
    request.stallTimeoutMs = stallTimeoutMs;
    request.noCache = true;
    // Signing comes last because an OAuth 1.0 signature covers the method, the URL with its query
    // and the form fields. Callers may still add a file body or a content type afterwards, but
    // must not touch those three.
    signer_.sign(request, token, secret);
    return request;
}

// A status of 0 from faultLater means no request was made; 200 means a reply came but its body was
// unusable. Dispatching is the last step, so a listener may start another operation from here.
void DropboxClient::fault(Op op, int status, const std::string& message) {
    Log::warn(kLog, std::string(opName(op)) + " failed: " + message);
    DropboxEvent e(DropboxEvent::FAULT, op);
    e.status = status;
    e.message = message;
    dispatchEvent(e);
}

void DropboxClient::result(DropboxEvent& e) { dispatchEvent(e); }

void DropboxClient::faultLater(Op op, const std::string& message) {
    // Even an operation that fails before sending replaces the running one.
    cancel();
    std::weak_ptr<bool> alive = alive_;
    loop_.post([this, alive, op, message] {
        // The posted task can outlive the client. alive_ dies with it, so a failed lock means this
        // must not be touched.
        if (alive.lock()) fault(op, 0, message);
    });
}

// Retires the previous request, then starts the new one on a fresh loader. The handlers keep a raw
// pointer to that loader, which holds because listeners_ is emptied whenever loader_ is replaced.
// onOk gets the body of a 2xx reply and must itself end in a result, a fault or a further run.
void DropboxClient::run(Op op, HttpRequest request, std::function<void(const std::string&)> onOk) {
    listeners_.clear();
    if (loader_) loader_->close();
    EventLoop::releaseLater(std::move(loader_));
    loader_ = std::make_unique<URLLoader>(loop_);
    URLLoader* loader = loader_.get();
    listeners_ += loader->addEventListener(Event::COMPLETE, [this, op, loader, onOk](Event&) {
        // Each handler drops both listeners first, so a request reports once.
        listeners_.clear();
        int status = loader->status();
        // Version 1 answers every call with 200; a redirect leads away from it.
        if (status < 200 || status > 299) {
            fault(op, status, "HTTP status " + std::to_string(status));
            return;
        }
        // onOk may call run again, as sendChunk's does, which retires this loader while it is
        // still delivering its event. That is why run uses releaseLater instead of destroying it.
        onOk(loader->text());
    });
    listeners_ += loader->on<IOErrorEvent>(IOErrorEvent::IO_ERROR, [this, op, loader](IOErrorEvent& e) {
        listeners_.clear();
        fault(op, loader->status(), e.text);
    });
    // Loading starts only once both listeners are attached, so no event can be missed.
    loader->load(request);
}

std::optional<std::pair<std::string, std::string>> DropboxClient::readTokenReply(const std::string& text) {
    std::string key, secret;
    bool hasKey = false, hasSecret = false;
    // The body is form-encoded, so the OAuth parameter parser reads it with an empty URL. Field
    // order is free and unknown names are ignored: "oauth_token_secret=s&oauth_token=k" gives the
    // pair k, s.
    for (auto& [name, value] : OAuth1::requestParameters("", text)) {
        if (name == "oauth_token") key = value, hasKey = true;
        if (name == "oauth_token_secret") secret = value, hasSecret = true;
    }
    if (!hasKey || !hasSecret || key.empty() || secret.empty()) return std::nullopt;
    return std::make_pair(key, secret);
}

std::optional<std::vector<DropboxEntry>> DropboxClient::readSearchReply(const std::string& text) {
    // The final false turns parse exceptions off; malformed text comes back as a discarded value
    // instead.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_array()) return std::nullopt;
    std::vector<DropboxEntry> out;
    for (auto& item : json) {
        // One bad record rejects the whole list, whereas an empty array is a valid reply with no
        // matches.
        if (!item.is_object()) return std::nullopt;
        auto path = item.find("path");
        if (path == item.end() || !path->is_string()) return std::nullopt;
        DropboxEntry entry;
        entry.path = path->get<std::string>();
        if (auto dir = item.find("is_dir"); dir != item.end() && dir->is_boolean()) entry.isDir = dir->get<bool>();
        // is_dir and bytes are optional: when missing or of another type, such as a negative size,
        // the entry keeps its default.
        if (auto bytes = item.find("bytes"); bytes != item.end() && bytes->is_number_unsigned())
            entry.bytes = bytes->get<uint64_t>();
        out.push_back(std::move(entry));
    }
    return out;
}

std::optional<std::pair<std::string, uint64_t>> DropboxClient::readChunkReply(const std::string& text) {
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    auto id = json.find("upload_id");
    auto offset = json.find("offset");
    // An empty id is refused because an empty uploadId_ tells sendChunk that no upload has begun.
    if (id == json.end() || !id->is_string() || id->get<std::string>().empty()) return std::nullopt;
    if (offset == json.end() || !offset->is_number_unsigned()) return std::nullopt;
    return std::make_pair(id->get<std::string>(), offset->get<uint64_t>());
}

void DropboxClient::requestToken() {
    run(Op::RequestToken, signedRequest("POST", apiHost + "/1/oauth/request_token", {}, "", ""),
        [this](const std::string& body) {
            auto pair = readTokenReply(body);
            if (!pair) return fault(Op::RequestToken, 200, "the reply holds no token pair");
            // The old pair is overwritten only here, so a failed call leaves it in place.
            requestTokenKey = pair->first;
            requestTokenSecret = pair->second;
            DropboxEvent e(DropboxEvent::RESULT, Op::RequestToken);
            e.status = 200;
            result(e);
        });
}

std::string DropboxClient::authorizationURL() const {
    // Only the token's key goes into the page address; its secret stays in the client.
    return webHost + "/1/oauth/authorize?oauth_token=" + HttpRequest::percentEncode(requestTokenKey);
}

void DropboxClient::accessToken() {
    if (requestTokenKey.empty() || requestTokenSecret.empty()) {
        // Nothing to exchange: answer on a later turn, as a request would.
        faultLater(Op::AccessToken, "no request token to exchange");
        return;
    }
    run(Op::AccessToken,
        signedRequest("POST", apiHost + "/1/oauth/access_token", {}, requestTokenKey, requestTokenSecret),
        [this](const std::string& body) {
            auto pair = readTokenReply(body);
            if (!pair) return fault(Op::AccessToken, 200, "the reply holds no token pair");
            accessTokenKey = pair->first;
            accessTokenSecret = pair->second;
            // Emptied before the event goes out, so listeners see the final state and a second
            // exchange faults at once. A failed exchange keeps the pair.
            requestTokenKey.clear();
            requestTokenSecret.clear();
            DropboxEvent e(DropboxEvent::RESULT, Op::AccessToken);
            e.status = 200;
            result(e);
        });
}

void DropboxClient::accountInfo() {
    run(Op::AccountInfo, signedRequest("GET", apiHost + "/1/account/info", {}, accessTokenKey, accessTokenSecret),
        [this](const std::string& body) {
            auto json = nlohmann::json::parse(body, nullptr, false);
            // The record is only checked to be an object and its fields are not passed on; a
            // refused token shows up earlier, as run's status fault.
            if (json.is_discarded() || !json.is_object()) return fault(Op::AccountInfo, 200, "the reply is no account record");
            DropboxEvent e(DropboxEvent::RESULT, Op::AccountInfo);
            e.status = 200;
            result(e);
        });
}

void DropboxClient::putFile(const std::string& dropboxPath, const std::string& localFile) {
    std::error_code ec;
    uint64_t size = std::filesystem::file_size(localFile, ec);
    if (ec) {
        faultLater(Op::PutFile, "cannot read the file to send: " + localFile);
        return;
    }
    chunkFile_.clear();
    // Strictly greater: with the default limit, a file of exactly 157286400 bytes still goes up in
    // one put.
    if (size > singlePutLimit) {
        chunkFile_ = localFile;
        chunkTarget_ = dropboxPath;
        // Makes the first sendChunk leave out upload_id and offset, which opens a new upload.
        uploadId_.clear();
        chunkOffset_ = 0;
        chunkTotal_ = size;
        sendChunk();
        return;
    }
    HttpRequest request =
        signedRequest("PUT", contentHost + "/1/files_put/dropbox/" + encodePath(dropboxPath) + "?overwrite=true", {},
                      accessTokenKey, accessTokenSecret);
    // Set after signing, which is fine because the file's bytes are not part of the signature.
    request.bodyFile = localFile;
    request.contentType = "application/octet-stream";
    request.addHeader("Content-Type", "application/octet-stream");
    run(Op::PutFile, request, [this](const std::string& body) {
        auto json = nlohmann::json::parse(body, nullptr, false);
        if (json.is_discarded() || !json.is_object() || !json.contains("path"))
            return fault(Op::PutFile, 200, "the reply is no file record");
        DropboxEvent e(DropboxEvent::RESULT, Op::PutFile);
        e.status = 200;
        // The path is the one the reply gives, or empty if it is not a string; the size is left at
        // 0 and not filled from the local file.
        e.entries.push_back({json["path"].is_string() ? json["path"].get<std::string>() : "", false, 0});
        result(e);
    });
}

// Sends one slice of chunkFile_ and, from its reply, either calls itself for the next or commits.
// Each slice is a separate signed request with its own stall timeout.
void DropboxClient::sendChunk() {
    std::string url = contentHost + "/1/chunked_upload";
    HttpHeaders query;
    if (!uploadId_.empty()) query = {{"upload_id", uploadId_}, {"offset", std::to_string(chunkOffset_)}};
    // The query must be in the URL before signing, since it is part of what is signed.
    if (!query.empty()) url += "?" + HttpRequest::encodeForm(query);
    HttpRequest request = signedRequest("PUT", url, {}, accessTokenKey, accessTokenSecret);
    request.bodyFile = chunkFile_;
    request.bodyFileOffset = chunkOffset_;
    // The last slice is whatever remains: 151 MB in 4 MB chunks makes 37 full ones, then min(4,
    // 151 - 148) = 3 MB. The subtraction cannot wrap, as this runs only while chunkOffset_ is
    // below chunkTotal_.
    request.bodyFileLength = std::min(chunkBytes, chunkTotal_ - chunkOffset_);
    request.addHeader("Content-Type", "application/octet-stream");
    uint64_t expected = chunkOffset_ + request.bodyFileLength;
    run(Op::PutFile, request, [this, expected](const std::string& body) {
        auto state = readChunkReply(body);
        // The server must confirm exactly the end of this slice, and the same id after the first
        // one. Going on from any other offset would leave a gap or an overlap in the file.
        if (!state || state->second != expected || (!uploadId_.empty() && state->first != uploadId_))
            return fault(Op::PutFile, 200, "the chunked upload's reply does not match what was sent");
        uploadId_ = state->first;
        chunkOffset_ = state->second;
        if (chunkOffset_ < chunkTotal_)
            sendChunk();
        else
            commitChunks();
    });
}

// Turns the uploaded chunks into a file at chunkTarget_. The upload id travels as a form field
// here, not in the query.
void DropboxClient::commitChunks() {
    HttpRequest request = signedRequest("POST", contentHost + "/1/commit_chunked_upload/dropbox/" + encodePath(chunkTarget_),
                                        {{"overwrite", "true"}, {"upload_id", uploadId_}}, accessTokenKey,
                                        accessTokenSecret);
    run(Op::PutFile, request, [this](const std::string& body) {
        auto json = nlohmann::json::parse(body, nullptr, false);
        if (json.is_discarded() || !json.is_object() || !json.contains("path"))
            return fault(Op::PutFile, 200, "the reply is no file record");
        // Cleared before dispatching: a listener may start another chunked putFile, whose
        // chunkFile_ a later clear would wipe.
        chunkFile_.clear();
        DropboxEvent e(DropboxEvent::RESULT, Op::PutFile);
        e.status = 200;
        e.entries.push_back({json["path"].is_string() ? json["path"].get<std::string>() : "", false, 0});
        result(e);
    });
}

void DropboxClient::search(const std::string& path, const std::string& query, int fileLimit, bool includeDeleted) {
    std::string url = apiHost + "/1/search/dropbox/" + encodePath(path) + "?" +
                      HttpRequest::encodeForm({{"query", query},
                                               {"file_limit", std::to_string(fileLimit)},
                                               {"include_deleted", includeDeleted ? "true" : "false"}});
    // The search terms are already in the URL when it is signed, and the empty form keeps the GET
    // without a body.
    run(Op::Search, signedRequest("GET", url, {}, accessTokenKey, accessTokenSecret), [this](const std::string& body) {
        auto entries = readSearchReply(body);
        if (!entries) return fault(Op::Search, 200, "the reply is no list of file records");
        DropboxEvent e(DropboxEvent::RESULT, Op::Search);
        e.status = 200;
        e.entries = std::move(*entries);
        result(e);
    });
}

// Bypasses run, so cancel and new operations leave the download alone and no DropboxEvent is sent
// for it. The caller owns the loader and has to check the HTTP status itself, including redirects,
// which are not followed.
std::unique_ptr<URLLoader> DropboxClient::getFile(const std::string& path) {
    auto loader = std::make_unique<URLLoader>(loop_);
    HttpRequest request = signedRequest("GET", contentHost + "/1/files/dropbox/" + encodePath(path), {}, accessTokenKey,
                                        accessTokenSecret);
    loader->load(request);
    return loader;
}

} // namespace pv
