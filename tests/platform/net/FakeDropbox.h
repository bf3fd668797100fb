/*
 * Answers sign-in and file requests from maps held in memory, so a client can run a whole session
 * on loopback. A sign-in goes through request_token, then the authorize page or approve(), then
 * access_token, and the access pair it yields signs the file calls. Signed routes pass through
 * handle(), which logs the header, consults `override`, checks nonce and signature, and runs the
 * route's lambda with mutex_ still held. Those lambdas therefore touch the maps and counters
 * directly and must not call the public methods that lock, since the mutex is not recursive.
 */
#pragma once
#include "FakeServer.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace testing_support {

// Dropbox's version 1 interface on 127.0.0.1, as far as the client uses it.
// Every request's OAuth 1.0 signature is checked here with code of its own
// (nothing shared with the client), and a request token serves once.
// `override` answers a request in place of the service (faults, bad replies).
class FakeDropbox {
public:
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
    };
    // The client under test must be set up with the same pair. The secret enters only the HMAC
    // key, so a mismatch shows up as a bad signature.
    std::string appKey = "fakeappkey12345", appSecret = "fakeappsecret99";

    FakeDropbox() {
        auto& s = server.server();
        s.Post("/1/oauth/request_token", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r, false, [&](const std::string&) {
                // The secret ends in characters that need escaping, so the client has to decode
                // the reply and encode the secret again for its signing key: "rs1+/=" travels as
                // "rs1%2B%2F%3D".
                std::string key = "rk" + std::to_string(++serial_), secret = "rs" + std::to_string(serial_) + "+/=";
                requestTokens_[key] = {secret, false, false};
                lastRequestToken = key;
                reply(r, 200, "oauth_token_secret=" + enc(secret) + "&oauth_token=" + enc(key), "text/plain");
            });
        });
        s.Post("/1/oauth/access_token", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r, false, [&](const std::string& token) {
                auto it = requestTokens_.find(token);
                // The signature has already passed here. An unknown, unapproved or spent token is
                // counted apart from the bad signatures, so a test can tell the two refusals
                // apart.
                if (it == requestTokens_.end() || !it->second.approved || it->second.used) {
                    ++refusedExchanges;
                    return reply(r, 401, R"({"error": "Unauthorized"})");
                }
                // The entry is marked and kept, not erased, so a second exchange still finds its
                // secret, passes the signature check and is refused as used.
                it->second.used = true;
                // An unescaped '&' in this secret would split the form-encoded reply, so "as2&%"
                // is sent as "as2%26%25".
                std::string key = "ak" + std::to_string(++serial_), secret = "as" + std::to_string(serial_) + "&%";
                accessTokens_[key] = secret;
                reply(r, 200, "oauth_token_secret=" + enc(secret) + "&oauth_token=" + enc(key) + "&uid=7", "text/plain");
            });
        });
        // The authorize page and its submit route bypass handle(): a browser loads them, and it
        // has no OAuth header to sign with.
        s.Get("/1/oauth/authorize", [this](const httplib::Request& q, httplib::Response& r) {
            std::string token = q.get_param_value("oauth_token");
            r.set_content("<html><body><form method=\"post\" action=\"/1/oauth/authorize_submit\">"
                          "<input type=\"hidden\" name=\"oauth_token\" value=\"" + token + "\">"
                          "<button id=\"allow\" type=\"submit\" style=\"width:100%;height:100%\">Allow</button>"
                          "</form></body></html>",
                          "text/html");
        });
        s.Post("/1/oauth/authorize_submit", [this](const httplib::Request& q, httplib::Response& r) {
            approve(q.get_param_value("oauth_token"));
            r.set_content("<html><body>Approved</body></html>", "text/html");
        });
        s.Get("/1/account/info", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r, true, [&](const std::string&) { reply(r, 200, R"({"uid": 7, "display_name": "Tester"})"); });
        });
        s.Put(R"(/1/files_put/dropbox/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r, true, [&](const std::string&) {
                if (q.get_param_value("overwrite") != "true") return reply(r, 400, R"({"error": "overwrite"})");
                // The captured part has no leading slash, so one is put back. Keys in `files`
                // begin with "/", and the download route builds its lookup key the same way.
                std::string path = "/" + std::string(q.matches[1]);
                files[path] = q.body;
                ++puts;
                reply(r, 200, "{\"path\": " + quote(path) + ", \"bytes\": " + std::to_string(q.body.size()) + "}");
            });
        });
        s.Put("/1/chunked_upload", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r, true, [&](const std::string&) {
                std::string id = q.get_param_value("upload_id");
                if (id.empty()) {
                    id = "up" + std::to_string(++serial_);
                    chunks_[id] = "";
                } else if (!chunks_.count(id) || std::to_string(chunks_[id].size()) != q.get_param_value("offset")) {
                    return reply(r, 400, R"({"error": "offset"})");
                }
                chunks_[id] += q.body;
                ++chunkPuts;
                reply(r, 200, "{\"upload_id\": " + quote(id) + ", \"offset\": " + std::to_string(chunks_[id].size()) + "}");
            });
        });
        s.Post(R"(/1/commit_chunked_upload/dropbox/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r, true, [&](const std::string&) {
                auto it = chunks_.find(q.get_param_value("upload_id"));
                if (it == chunks_.end()) return reply(r, 400, R"({"error": "upload_id"})");
                std::string path = "/" + std::string(q.matches[1]);
                files[path] = it->second;
                // The upload id ends with the commit, so committing it a second time gets a 400.
                // `puts` stays unchanged, as it counts files_put requests only.
                chunks_.erase(it);
                reply(r, 200, "{\"path\": " + quote(path) + "}");
            });
        });
        s.Get(R"(/1/search/dropbox/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r, true, [&](const std::string&) {
                // The raw target is kept, query string and escapes included, so tests can check
                // how the client encoded its search.
                searches.push_back(q.target);
                std::string query = q.get_param_value("query"), list = "[";
                for (auto& [path, content] : files) {
                    std::string lowerPath = path;
                    for (auto& c : lowerPath) c = char(std::tolower((unsigned char)c));
                    // Only the path is lower-cased; the query is compared as sent and has to be in
                    // lower case to match. An empty query matches each stored file.
                    if (lowerPath.find(query) == std::string::npos) continue;
                    // A size above 1 means an entry already follows the opening bracket, so the
                    // first one gets no comma.
                    if (list.size() > 1) list += ", ";
                    list += "{\"path\": " + quote(path) + ", \"is_dir\": false, \"bytes\": " +
                            std::to_string(content.size()) + "}";
                }
                reply(r, 200, list + "]");
            });
        });
        s.Get(R"(/1/files/dropbox/(.*))", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r, true, [&](const std::string&) {
                auto it = files.find("/" + std::string(q.matches[1]));
                if (it == files.end()) return reply(r, 404, R"({"error": "not found"})");
                reply(r, 200, it->second, "application/octet-stream");
            });
        });
        // Serving begins only after the routes above are registered, because the accept loop runs
        // on another thread.
        server.start();
    }

    std::string url(const std::string& path = "") const { return server.url(path); }

    // What the authorisation page's Allow does.
    void approve(const std::string& requestToken) {
        std::lock_guard lock(mutex_);
        // A token the service never issued is ignored without any report; the later exchange is
        // what fails.
        if (auto it = requestTokens_.find(requestToken); it != requestTokens_.end()) it->second.approved = true;
    }
    // The service forgets an access token (the user revoked the app).
    void revoke(const std::string& accessToken) {
        std::lock_guard lock(mutex_);
        // The next request signed with this token gets a 401 at the lookup in handle(), before its
        // signature is computed, so badSignatures does not rise.
        accessTokens_.erase(accessToken);
    }
    // Issues an access pair directly, as an earlier sign-in would have.
    std::pair<std::string, std::string> issueAccess() {
        std::lock_guard lock(mutex_);
        std::string key = "ak" + std::to_string(++serial_), secret = "as" + std::to_string(serial_);
        accessTokens_[key] = secret;
        return {key, secret};
    }
    // Gives a request pair that is already approved, so a test can go straight to access_token
    // without the authorize page. lastRequestToken is left alone.
    std::pair<std::string, std::string> issueApprovedRequest() {
        std::lock_guard lock(mutex_);
        std::string key = "rk" + std::to_string(++serial_), secret = "rs" + std::to_string(serial_);
        requestTokens_[key] = {secret, true, false};
        return {key, secret};
    }
    void addFile(const std::string& path, const std::string& content) {
        std::lock_guard lock(mutex_);
        files[path] = content;
    }

    // Everything below is read by tests under lock().
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    // Returning nullopt passes the request on to the normal service. An answer given here skips
    // the nonce and signature checks, so the nonce remains unused. The authorize pages do not
    // consult it.
    std::function<std::optional<Answer>(const httplib::Request&)> override;
    std::map<std::string, std::string> files;
    std::vector<std::string> searches;
    std::vector<std::string> authorizations; // every Authorization header received
    std::string lastRequestToken;
    // badSignatures also counts malformed headers, a wrong app key or method, and replayed nonces.
    int badSignatures = 0, refusedExchanges = 0, puts = 0, chunkPuts = 0;

private:
    struct RequestToken {
        std::string secret;
        bool approved = false, used = false;
    };

    // Percent-encodes as OAuth 1.0 signing requires: letters, digits and "-._~" stay, the rest
    // becomes upper-case hex. '/' is 0x2F, so its halves 2 and 15 give "%2F". The bytes are read
    // as unsigned because isalnum and the table index need non-negative values.
    static std::string enc(const std::string& s) {
        static const char hex[] = "0123456789ABCDEF";
        std::string out;
        for (unsigned char c : s) {
            if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') out += char(c);
            else out += std::string("%") + hex[c >> 4] + hex[c & 15];
        }
        return out;
    }
    static std::string dec(const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            // Two characters must follow the '%'; in a shorter tail the '%' is copied as it is.
            if (s[i] == '%' && i + 2 < s.size()) {
                out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    }
    // Escapes only quotes and backslashes, which is enough for paths without control characters.
    static std::string quote(const std::string& s) {
        std::string out = "\"";
        for (char c : s) out += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    }
    static void reply(httplib::Response& r, int status, const std::string& body,
                      const std::string& type = "application/json") {
        r.status = status;
        r.set_content(body, type.c_str());
    }

    // The header's oauth_* fields; none when it is no OAuth header.
    static std::optional<std::map<std::string, std::string>> oauthFields(const std::string& header) {
        if (header.rfind("OAuth ", 0) != 0) return std::nullopt;
        std::map<std::string, std::string> out;
        std::size_t i = 6;
        while (i < header.size()) {
            std::size_t eq = header.find("=\"", i);
            if (eq == std::string::npos) break;
            std::size_t end = header.find('"', eq + 2);
            if (end == std::string::npos) return std::nullopt;
            std::string name = header.substr(i, eq - i);
            // From the second field on, the slice starts at the separator: in `a="1", b="2"` the
            // second name is read as ", b" and trimmed to "b".
            name.erase(0, name.find_first_not_of(" ,"));
            out[name] = dec(header.substr(eq + 2, end - eq - 2));
            i = end + 1;
        }
        return out;
    }

    // Checks the signature, then runs `ok` with the request's token. A bad
    // signature, an unknown token or a replayed nonce is a 401.
    void handle(const httplib::Request& q, httplib::Response& r, bool needsAccess,
                const std::function<void(const std::string& token)>& ok) {
        std::string header = q.get_header_value("Authorization");
        std::function<std::optional<Answer>(const httplib::Request&)> answer;
        {
            std::lock_guard lock(mutex_);
            authorizations.push_back(header);
            // Copied under the lock so that a test may replace `override` while this request is
            // still running the old one.
            answer = override;
        }
        // Unlocked: an override may hold its answer at the server's gate.
        if (answer)
            if (auto a = answer(q)) return reply(r, a->status, a->body, a->contentType);
        // Taken again and held until `ok` returns, so each check and the state change that follows
        // it happen as one step.
        std::lock_guard lock(mutex_);
        auto fields = oauthFields(header);
        if (!fields || (*fields)["oauth_consumer_key"] != appKey || (*fields)["oauth_signature_method"] != "HMAC-SHA1" ||
            !seenNonces_.insert((*fields)["oauth_nonce"]).second) {
            ++badSignatures;
            return reply(r, 401, R"({"error": "bad oauth header"})");
        }
        std::string token = fields->count("oauth_token") ? fields->at("oauth_token") : "", tokenSecret;
        if (needsAccess) {
            auto it = accessTokens_.find(token);
            if (it == accessTokens_.end()) return reply(r, 401, R"({"error": "Unauthorized"})");
            tokenSecret = it->second;
        } else if (auto it = requestTokens_.find(token); it != requestTokens_.end()) {
            tokenSecret = it->second.secret;
        }
        std::vector<std::pair<std::string, std::string>> params;
        // Names and values are encoded before sorting, because OAuth orders the encoded forms.
        // They are encoded once more as part of the base string, so a space goes from "%20" to
        // "%2520".
        for (auto& [name, value] : q.params) params.emplace_back(enc(name), enc(value));
        for (auto& [name, value] : *fields)
            if (name != "oauth_signature" && name != "realm") params.emplace_back(enc(name), enc(value));
        std::sort(params.begin(), params.end());
        std::string joined;
        for (auto& [name, value] : params) joined += (joined.empty() ? "" : "&") + name + "=" + value;
        // The signed address has no query string; its parameters are in the sorted list instead.
        // With no '?' in the target, find() gives npos and substr keeps all of it.
        std::string uri = server.url(q.target.substr(0, q.target.find('?')));
        std::string base = q.method + "&" + enc(uri) + "&" + enc(joined);
        std::string key = enc(appSecret) + "&" + enc(tokenSecret);
        unsigned char mac[EVP_MAX_MD_SIZE];
        unsigned macLen = 0;
        HMAC(EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(),
             mac, &macLen);
        // A SHA-1 MAC is 20 bytes, which makes 28 base64 characters plus the terminator that
        // EVP_EncodeBlock adds.
        unsigned char b64[64] = {};
        EVP_EncodeBlock(b64, mac, int(macLen));
        if ((*fields)["oauth_signature"] != reinterpret_cast<char*>(b64)) {
            ++badSignatures;
            return reply(r, 401, R"({"error": "bad signature"})");
        }
        ok(token);
    }

    std::mutex mutex_;
    // One counter serves tokens and upload ids alike, so a number is not reused: rk1 may be
    // followed by ak2 and then up3.
    int serial_ = 0;
    std::map<std::string, RequestToken> requestTokens_;
    std::map<std::string, std::string> accessTokens_;
    std::map<std::string, std::string> chunks_;
    // Kept for the life of the server and shared by all tokens, so a nonce is good for one request
    // in total.
    std::set<std::string> seenNonces_;

public:
    // Last, so that it stops (and its handlers end) before anything they use goes.
    FakeServer server;
};

} // namespace testing_support
