#pragma once
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"
#include "platform/net/DropboxEvent.h"
#include "platform/net/OAuth1.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pv {

class EventLoop;
class URLLoader;

// A client of the Dropbox web interface, version 1. Every request is signed
// with OAuth 1.0 (HMAC-SHA1) from the application's key and secret and the
// current token pair, and follows no redirect. Each operation answers with
// one DropboxEvent, RESULT or FAULT; a new operation replaces one still
// running (which then tells nothing). getFile downloads run apart.
class DropboxClient : public EventDispatcher {
public:
    static constexpr const char* DEFAULT_API_HOST = "https://api.dropbox.com";
    static constexpr const char* DEFAULT_CONTENT_HOST = "https://api-content.dropbox.com";
    static constexpr const char* DEFAULT_WEB_HOST = "https://www.dropbox.com";
    // Version 1 refuses single puts above 150 MB.
    static constexpr uint64_t kDefaultSinglePutLimit = uint64_t(150) << 20;
    static constexpr uint64_t kDefaultChunkBytes = uint64_t(4) << 20;
    static constexpr double kDefaultStallTimeoutMs = 60000;

    DropboxClient(EventLoop& loop, std::string appKey, std::string appSecret);
    DropboxClient(std::string appKey, std::string appSecret);
    ~DropboxClient() override;

    std::string requestTokenKey, requestTokenSecret;
    std::string accessTokenKey, accessTokenSecret;

    std::string apiHost = DEFAULT_API_HOST;
    std::string contentHost = DEFAULT_CONTENT_HOST;
    std::string webHost = DEFAULT_WEB_HOST;
    // Files above this size go up in chunks of chunkBytes.
    uint64_t singlePutLimit = kDefaultSinglePutLimit;
    uint64_t chunkBytes = kDefaultChunkBytes;
    // No bytes moving for this long fails the operation.
    double stallTimeoutMs = kDefaultStallTimeoutMs;

    OAuth1& signer() { return signer_; }

    // A new request-token pair, signed with the application alone.
    void requestToken();
    // The page where the user approves the request token.
    std::string authorizationURL() const;
    // Exchanges the request-token pair for the access-token pair. A request
    // token serves once: on success the request pair is emptied.
    void accessToken();
    // A signed read of the account: tells whether the access pair still works.
    void accountInfo();
    // Streams the local file to "<folder>/<name>" (overwriting), through the
    // chunked upload when it is larger than singlePutLimit.
    void putFile(const std::string& dropboxPath, const std::string& localFile);
    void search(const std::string& path, const std::string& query, int fileLimit = 1000, bool includeDeleted = false);
    // A started, signed download of the file's bytes ("complete" on the loader).
    std::unique_ptr<URLLoader> getFile(const std::string& path);
    // Stops the running operation; nothing is told.
    void cancel();
    bool busy() const;

    // Reply readers, for outside bytes: none when the reply is not what
    // the interface answers.
    static std::optional<std::pair<std::string, std::string>> readTokenReply(const std::string& text);
    static std::optional<std::vector<DropboxEntry>> readSearchReply(const std::string& text);
    // The chunked upload's state: upload id and offset.
    static std::optional<std::pair<std::string, uint64_t>> readChunkReply(const std::string& text);
    // "/"-separated path with each segment percent-encoded.
    static std::string encodePath(const std::string& path);

private:
    using Op = DropboxEvent::Operation;
    HttpRequest signedRequest(const std::string& method, const std::string& url, const HttpHeaders& form,
                              const std::string& token, const std::string& secret) const;
    void run(Op op, HttpRequest request, std::function<void(const std::string& body)> onOk);
    void fault(Op op, int status, const std::string& message);
    void result(DropboxEvent& e);
    // A fault told on a later turn, as a request's would be.
    void faultLater(Op op, const std::string& message);
    void sendChunk();
    void commitChunks();

    EventLoop& loop_;
    OAuth1 signer_;
    std::unique_ptr<URLLoader> loader_;
    Connections listeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The chunked upload under way.
    std::string chunkFile_, chunkTarget_, uploadId_;
    uint64_t chunkOffset_ = 0, chunkTotal_ = 0;
};

} // namespace pv
