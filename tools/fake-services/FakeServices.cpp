// The services the application talks to, played on 127.0.0.1 for scripted
// runs and window tests: the content host (manifest, terms, fonts, sample
// projects, online image lists and pictures), the service host (probe,
// gateway, share upload, shares), the web site's sign-in probe and the
// analytics collector. Every request is logged; misbehaviour is asked for
// per path, at start or at run time.
//
//   penvella-fake-services [--port N] [--content DIR] [--log FILE]
//                          [--port-file FILE] [--misbehave PATH=MODE]...
//
// MODE: 404, 500, hang (no answer until shut down), html (a web page with
// status 200), cut (half the body, then the connection closes), damaged
// (the body with its second half garbled), ok (back to normal).
// At run time: GET /_control/misbehave?path=PATH&mode=MODE.
// The manifest template's "@BASE@" becomes this server's address.
#include "platform/net/AmfPacket.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Null until main sets it, just before the signal handlers go in. A signal handler gets no context
// argument, so it can only reach the server through a global.
httplib::Server* g_server = nullptr;
// Polled by the waiting loop of the "hang" mode at least every 100 ms, because the signal handler
// sets this flag without notifying the condition variable.
volatile std::sig_atomic_t g_stopping = 0;

// The flag has to be set here, not only in Services::shutdown(): main calls that after
// listen_after_bind() returns, and the server first joins its handlers. A request held by "hang"
// would otherwise wait for shutdown() while shutdown() waited for the request.
void onSignal(int) {
    g_stopping = 1;
    if (g_server) g_server->stop();
}

// Handlers run on the server's worker threads and hold a pointer to this object, so it must live
// until listening has ended. modes_ and stopping_ are guarded by mutex_, log output by logMutex_,
// and inFlight_ is atomic. content_ and base_ are set before listening starts and only read
// afterwards, so they need no lock.
class Services {
public:
    Services(fs::path content, std::string logFile) : content_(std::move(content)), logFile_(std::move(logFile)) {}

    // Called by main before listening and by the control route while other requests run, hence the
    // lock. A later mode for the same path replaces the earlier one. An unknown word is stored
    // too, but applyMisbehaviour() ignores it and the path is served as usual.
    void misbehave(const std::string& path, const std::string& mode) {
        std::lock_guard lock(mutex_);
        if (mode == "ok" || mode.empty())
            modes_.erase(path);
        else
            modes_[path] = mode;
    }
    // stopping_ changes under the lock so that a waiting handler cannot test it, miss the change
    // and then miss the notification as well.
    void shutdown() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        cv_.notify_all();
    }

    // Must run once the port is known and before the server listens, since base goes into every
    // manifest that is served.
    void install(httplib::Server& s, const std::string& base) {
        base_ = base;
        // Every request passes both hooks, also one answered by a misbehaviour.
        s.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
            // The count includes the request being logged, so concurrency=1 means that it was
            // alone.
            logRequest(q, ++inFlight_);
            // Control requests skip the mode lookup, so a misbehaviour can be lifted whatever
            // modes are set.
            if (q.path.rfind("/_control/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
            return applyMisbehaviour(q, r) ? httplib::Server::HandlerResponse::Handled
                                           : httplib::Server::HandlerResponse::Unhandled;
        });
        s.set_post_routing_handler([this](const httplib::Request&, httplib::Response&) { --inFlight_; });
        // A missing parameter reads as an empty string, so a request without mode puts the path
        // back to normal.
        s.Get("/_control/misbehave", [this](const httplib::Request& q, httplib::Response& r) {
            misbehave(q.get_param_value("path"), q.get_param_value("mode"));
            r.set_content("ok\n", "text/plain");
        });
        // Service host.
        s.Get("/pn_ok.txt", [](const httplib::Request&, httplib::Response& r) { r.set_content("ok", "text/plain"); });
        s.Post("/services/gateway.php", [](const httplib::Request& q, httplib::Response& r) { gateway(q, r); });
        s.Post("/vantrelupload2.php", [this](const httplib::Request& q, httplib::Response& r) { upload(q, r); });
        // Web site and analytics.
        s.Get("/login", [](const httplib::Request&, httplib::Response& r) { r.set_content("connected", "text/plain"); });
        s.Post("/collect", [](const httplib::Request&, httplib::Response& r) { r.status = 200; });
        s.Get("/collect", [](const httplib::Request&, httplib::Response& r) { r.status = 200; });
        // Content host and shares.
        s.Get("/library/penvella20.xml", [this](const httplib::Request&, httplib::Response& r) {
            std::string m;
            if (!read(content_ / "manifest.xml", m)) {
                r.status = 404;
                return;
            }
            for (auto at = m.find("@BASE@"); at != std::string::npos; at = m.find("@BASE@", at))
                m.replace(at, 6, base_);
            r.set_content(m, "text/xml");
        });
        // Registered after the manifest's own route, which this pattern matches too. Routes are
        // tried in order, so the manifest gets its address filled in instead of going out as a
        // plain file.
        s.Get(R"(/(library|share)/(.+))", [this](const httplib::Request& q, httplib::Response& r) { file(q, r); });
    }

private:
    // The gateway answers every call with success: an empty list for the
    // listing methods, true for the rest.
    static void gateway(const httplib::Request& q, httplib::Response& r) {
        // A body that does not decode, or a packet without messages, is answered with 400.
        // Otherwise the reply holds one message per call, in the same order.
        auto packet = pv::AmfPacket::tryDecode(reinterpret_cast<const uint8_t*>(q.body.data()), q.body.size());
        if (!packet || packet->messages.empty()) {
            r.status = 400;
            return;
        }
        pv::AmfPacket reply;
        for (auto& call : packet->messages) {
            pv::AmfMessage m;
            // The caller matches answers by this target: a call with response "/1" is answered at
            // "/1/onResult".
            m.target = call.response + "/onResult";
            m.response = "null";
            bool listing = call.target == "morvane.getPNShares" || call.target == "morvane.getCustomHands";
            m.body = listing ? pv::AmfValue::list({}) : pv::AmfValue(true);
            reply.messages.push_back(std::move(m));
        }
        auto bytes = reply.encode();
        r.set_content(std::string(bytes.begin(), bytes.end()), "application/x-amf");
    }

    // Share uploads land in the shares folder under the uploaded file's name.
    void upload(const httplib::Request& q, httplib::Response& r) {
        for (auto& [field, f] : q.files) {
            // Only the last path component is kept, so "a/b/shot.png" is stored as "shot.png" and
            // replaces an earlier file of that name. Names that come out empty or as a dot entry
            // are skipped.
            std::string name = fs::path(f.filename).filename().string();
            if (name.empty() || name == "." || name == "..") continue;
            fs::create_directories(content_ / "share");
            std::ofstream(content_ / "share" / name, std::ios::binary) << f.content;
        }
        r.set_content("ok", "text/plain");
    }

    // Serves the library and share routes and also gives normalBody() its bytes. On success it
    // leaves r.status alone, which normalBody() relies on.
    void file(const httplib::Request& q, httplib::Response& r) {
        // Dropping the leading slash makes the path relative, and ".." is then resolved on the
        // text alone: "/library/../share/a" becomes "share/a", while "/library/../../a" becomes
        // "../a" and gets 404.
        fs::path rel = fs::path(q.path.substr(1)).lexically_normal();
        if (rel.empty() || rel.is_absolute() || *rel.begin() == "..") {
            r.status = 404;
            return;
        }
        // "/library/x" lies in the content folder as "x", "/share/x" as "share/x".
        fs::path p = rel.begin()->string() == "library" ? content_ / rel.lexically_relative("library") : content_ / rel;
        std::string body;
        // The directory test comes first because on Linux a directory can be opened as a stream
        // without an error.
        if (fs::is_directory(p) || !read(p, body)) {
            r.status = 404;
            return;
        }
        r.set_content(body, type(p));
    }

    // The extension is compared case-sensitively. ".thumb" files are the PNG thumbnails written by
    // penvella-make-samples.
    static std::string type(const fs::path& p) {
        auto e = p.extension().string();
        if (e == ".xml") return "text/xml";
        if (e == ".html") return "text/html";
        if (e == ".svg") return "image/svg+xml";
        if (e == ".png" || e == ".thumb") return "image/png";
        return "application/octet-stream";
    }

    // On failure out keeps its old value. An empty file counts as read and gives an empty string.
    static bool read(const fs::path& p, std::string& out) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return false;
        std::stringstream s;
        s << in.rdbuf();
        out = s.str();
        return true;
    }

    // Returns true when r is already the final answer and false when the request should go on to
    // its route. The path must match exactly; the query plays no part.
    bool applyMisbehaviour(const httplib::Request& q, httplib::Response& r) {
        std::string mode;
        {
            // The mode is copied so the lock can be released: "hang" locks mutex_ again below, and
            // a std::mutex must not be locked twice by one thread.
            std::lock_guard lock(mutex_);
            auto it = modes_.find(q.path);
            if (it == modes_.end()) return false;
            mode = it->second;
        }
        if (mode == "404" || mode == "500") {
            r.status = std::stoi(mode);
            r.set_content("failed on request\n", "text/plain");
        } else if (mode == "hang") {
            // Held until shut down (the server joins its handlers on the way out).
            std::unique_lock lock(mutex_);
            while (!stopping_ && !g_stopping) cv_.wait_for(lock, std::chrono::milliseconds(100));
            r.status = 503;
        } else if (mode == "html") {
            r.set_content("<html><head><title>Sign in to the network</title></head><body><p>Please sign in.</p>"
                          "</body></html>",
                          "text/html");
        } else if (mode == "cut" || mode == "damaged") {
            // The route will not run for this request, so its body is built here.
            std::string body = normalBody(q);
            if (mode == "damaged") {
                // The length stays the same, so only the content shows the damage. 'A' (65) gives
                // 468, and its low seven bits are 84, 'T'. No byte maps to itself. Of five bytes,
                // the last three change.
                for (std::size_t i = body.size() / 2; i < body.size(); ++i) body[i] = char((body[i] * 7 + 13) & 0x7F);
                r.set_content(body, "application/octet-stream");
            } else {
                // The full size is announced although half is sent: for 101 bytes the client is
                // promised 101 and receives 50.
                auto whole = body.size();
                // Shared ownership, because the provider is called after this function has
                // returned.
                auto half = std::make_shared<std::string>(body.substr(0, whole / 2));
                r.set_content_provider(whole, "application/octet-stream",
                                       [half](size_t offset, size_t, httplib::DataSink& sink) {
                                           // The first call writes the whole half and returns
                                           // true. The next one starts at the half's end, writes
                                           // nothing and returns false.
                                           if (offset < half->size())
                                               sink.write(half->data() + offset, half->size() - offset);
                                           return offset < half->size(); // then the connection is dropped
                                       });
            }
        } else {
            return false;
        }
        return true;
    }

    // What the path serves when it behaves.
    std::string normalBody(const httplib::Request& q) {
        httplib::Request copy = q;
        httplib::Response r;
        if (q.path == "/library/penvella20.xml") {
            std::string m;
            read(content_ / "manifest.xml", m);
            for (auto at = m.find("@BASE@"); at != std::string::npos; at = m.find("@BASE@", at)) m.replace(at, 6, base_);
            return m;
        }
        file(copy, r);
        // A fresh response has status -1, and file() changes it only on failure, so -1 means the
        // file was found. A failure gives an empty body.
        return r.status == 200 || r.status == -1 ? r.body : std::string();
    }

    void logRequest(const httplib::Request& q, int concurrency) {
        std::string query;
        // Parameters are already decoded here, so the logged query may differ from the text that
        // was sent.
        for (auto& [k, v] : q.params) query += (query.empty() ? "?" : "&") + k + "=" + v;
        auto now = std::chrono::system_clock::now().time_since_epoch();
        long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
        std::string line = std::to_string(ms) + " " + q.method + " " + q.path + query +
                           " concurrency=" + std::to_string(concurrency) + "\n";
        // Keeps lines from parallel requests apart. The file is opened and closed for each line,
        // so a script can read finished lines during the run.
        std::lock_guard lock(logMutex_);
        std::fputs(line.c_str(), stderr);
        if (!logFile_.empty()) std::ofstream(logFile_, std::ios::app) << line;
    }

    fs::path content_;
    std::string logFile_;
    std::string base_;
    std::mutex mutex_, logMutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    std::map<std::string, std::string> modes_;
    std::atomic<int> inFlight_{0};
};

} // namespace

// Exits with 2 for bad arguments, 1 when the port cannot be bound and 0 after a normal stop.
int main(int argc, char** argv) {
    int port = 0;
    std::string content = PENVELLA_CONTENT_DIR, logFile, portFile;
    std::vector<std::pair<std::string, std::string>> modes;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Steps i past the value it takes. An option at the very end gets an empty string, so a
        // final "--port" means port 0, any free port.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--port") port = std::atoi(next().c_str());
        else if (a == "--content") content = next();
        else if (a == "--log") logFile = next();
        else if (a == "--port-file") portFile = next();
        else if (a == "--misbehave") {
            std::string m = next();
            // Splits at the last '=', so the path may contain one: "/a=b=404" gives path "/a=b"
            // and mode "404".
            auto eq = m.rfind('=');
            if (eq == std::string::npos) {
                std::fprintf(stderr, "penvella-fake-services: --misbehave PATH=MODE\n");
                return 2;
            }
            modes.emplace_back(m.substr(0, eq), m.substr(eq + 1));
        } else {
            std::fprintf(stderr, "penvella-fake-services: unknown option %s\n", a.c_str());
            return 2;
        }
    }

    httplib::Server server;
    if (port == 0)
        port = server.bind_to_any_port("127.0.0.1");
    else if (!server.bind_to_port("127.0.0.1", port))
        port = -1;
    if (port <= 0) {
        std::fprintf(stderr, "penvella-fake-services: cannot listen on 127.0.0.1\n");
        return 1;
    }
    Services services(content, logFile);
    for (auto& [p, m] : modes) services.misbehave(p, m);
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    services.install(server, base);
    // Written after binding, so a port picked by the system is already final.
    if (!portFile.empty()) std::ofstream(portFile) << port << "\n";
    std::printf("%s\n", base.c_str());
    // Piped output is buffered, and a script waiting for the address would not see it without the
    // flush.
    std::fflush(stdout);

    g_server = &server;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Blocks until onSignal() stops the server.
    server.listen_after_bind();
    services.shutdown();
    return 0;
}
