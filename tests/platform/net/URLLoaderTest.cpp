/*
 * Drives URLLoader against HTTP servers run by the test itself, and checks the order of its
 * events, the bytes it keeps and the ways a request can fail. The fixture registers the routes and
 * owns the event loop. A typical test attaches a Recorder before load, so that no early event is
 * missed, and then runs the loop until complete or ioError arrives. Some routes block on a gate in
 * the fake server, which lets a test hold a reply half sent until it has seen what it waits for.
 */
#include "FakeServer.h"
#include "support/LogCapture.h"
#include "support/OpenFiles.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/net/HttpStatusEvent.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"
#include "platform/net/URLLoader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

using namespace pv;
using testing_support::FakeServer;

namespace {

constexpr double kBound = 15000; // real milliseconds; only reached when something is broken

// Records a loader's events as short words: "open", "status 200", "progress", "complete", "ioError".
struct Recorder {
    std::vector<std::string> events;
    std::string errorText;
    // Stays -1 as long as no ioError has been seen.
    int errorStatus = -1;
    bool redirected = false;
    std::vector<std::pair<uint64_t, uint64_t>> progress;
    Connections c;
    // Set by complete and by ioError alike, the two ends that runToEnd waits for. A closed loader
    // sets neither.
    bool finished = false;

    // The handlers capture this, so a Recorder must stay at its address while its loader can still
    // dispatch events.
    explicit Recorder(URLLoader& l) {
        c += l.addEventListener(Event::OPEN, [this](Event&) { events.push_back("open"); });
        c += l.on<HttpStatusEvent>(HttpStatusEvent::HTTP_STATUS, [this](HttpStatusEvent& e) {
            events.push_back("status " + std::to_string(e.status));
            redirected = e.redirected;
        });
        c += l.on<ProgressEvent>(ProgressEvent::PROGRESS, [this](ProgressEvent& e) {
            // The network decides how many pieces a body arrives in, so a run of progress events
            // becomes one word and the event lists stay comparable. The byte counts of each event
            // are still kept in progress.
            if (events.empty() || events.back() != "progress") events.push_back("progress");
            progress.emplace_back(e.bytesLoaded, e.bytesTotal);
        });
        c += l.addEventListener(Event::COMPLETE, [this](Event&) {
            events.push_back("complete");
            finished = true;
        });
        c += l.on<IOErrorEvent>(IOErrorEvent::IO_ERROR, [this](IOErrorEvent& e) {
            events.push_back("ioError");
            errorText = e.text;
            errorStatus = e.status;
            finished = true;
        });
    }
};

std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (auto& e : v) s += (s.empty() ? "" : ", ") + e;
    return s;
}

// Holds the routes, the loop and a second server for redirects between origins. httplib runs the
// handlers on its own threads, which is why the hit counter is atomic.
class URLLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& s = server.server();
        s.Get("/ok", [](const httplib::Request&, httplib::Response& r) { r.set_content("hello", "text/plain"); });
        // Without a body there are no bytes to report, so the tests expect no progress event for
        // this route.
        s.Get("/empty", [](const httplib::Request&, httplib::Response& r) { r.status = 200; });
        s.Get("/redirect", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/ok", 302); });
        // The target lies in a range reserved for documentation, so no real host is contacted even
        // if the redirect were followed.
        s.Get("/to-outside", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("http://192.0.2.1:9/x", 302);
        });
        s.Get("/to-file", [](const httplib::Request&, httplib::Response& r) {
            r.set_redirect("file:///etc/hostname", 302);
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
            r.status = 404;
            r.set_content("nope", "text/plain");
        });
        s.Get("/error", [](const httplib::Request&, httplib::Response& r) {
            r.status = 500;
            r.set_content("boom", "text/plain");
        });
        // Sends nothing, not even headers, while the gate is closed.
        s.Get("/hang", [this](const httplib::Request&, httplib::Response& r) {
            server.waitGate();
            r.set_content("late", "text/plain");
        });
        s.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            // Half the body, then the rest once the test has seen progress.
            r.set_content_provider(8, "text/plain", [this](size_t offset, size_t, httplib::DataSink& sink) {
                // httplib calls the provider again with the number of bytes already sent: 0 the
                // first time, then 4 after "abcd".
                if (offset == 0) {
                    sink.write("abcd", 4);
                } else {
                    // Returning false makes httplib give up the reply, leaving it short of its 8
                    // stated bytes.
                    if (!server.waitGate()) return false;
                    sink.write("efgh", 4);
                }
                return true;
            });
        });
        // Writes what the server received as name=value lines that tests can search for. The body
        // comes last, so zero bytes or line breaks in it cannot disturb the other lines.
        auto echo = [](const httplib::Request& q, httplib::Response& r) {
            std::string out = "method=" + q.method + "\n";
            out += "type=" + q.get_header_value("Content-Type") + "\n";
            out += "x-test=" + q.get_header_value("X-Test") + "\n";
            out += "cache=" + q.get_header_value("Cache-Control") + "\n";
            out += "agent=" + q.get_header_value("User-Agent") + "\n";
            out += "query=" + q.get_param_value("q") + "\n";
            out += "body=" + q.body;
            r.set_content(out, "text/plain");
        };
        s.Get("/big", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(std::string(64 * 1024, 'x'), "application/octet-stream");
        });
        s.Get("/big-chunked", [](const httplib::Request&, httplib::Response& r) {
            // No length up front: only the bytes as they arrive can tell.
            r.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
                // Sixteen blocks of 4096 bytes make 65536, the same size as /big. done() then ends
                // the chunked reply.
                if (offset >= 64 * 1024) {
                    sink.done();
                    return true;
                }
                std::string block(4096, 'y');
                sink.write(block.data(), block.size());
                return true;
            });
        });
        // States 8 bytes, sends 4 and then falls silent with the connection open, so only a limit
        // on the client's side can end the wait.
        s.Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(8, "text/plain", [this](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    sink.write("abcd", 4);
                    return true;
                }
                server.waitGate();
                return false;
            });
        });
        s.Get("/to-same", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/ok", 307); });
        s.Post("/to-same", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/echo", 307); });
        // 307 keeps method and body, so a client that followed it would hand the POSTed data to
        // the other server. The URL is built when a request arrives, by which time the other
        // server has been started.
        s.Post("/to-other", [this](const httplib::Request&, httplib::Response& r) {
            r.set_redirect(other.url("/catch"), 307);
        });
        s.Get("/to-other", [this](const httplib::Request&, httplib::Response& r) {
            r.set_redirect(other.url("/catch"), 302);
        });
        auto caught = [this](const httplib::Request& q, httplib::Response& r) {
            // Counts requests that really reached the second origin, whatever the loader reports
            // about them.
            otherHits++;
            r.set_content("caught " + q.body, "text/plain");
        };
        other.server().Get("/catch", caught);
        other.server().Post("/catch", caught);
        other.start();
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        server.start();
    }

    // Runs the loader until it ends (bounded in real time).
    void runToEnd(Recorder& rec) { ASSERT_TRUE(loop.runUntil([&] { return rec.finished; }, kBound)) << joined(rec.events); }

    // The loop is built from this clock, so the clock has to be declared first.
    ManualClock clock;
    EventLoop loop{clock};
    FakeServer server;
    FakeServer other; // a second origin: same host, another port
    std::atomic<int> otherHits{0};
};

} // namespace

TEST_F(URLLoaderTest, StatusesGiveTheRightEvents) {
    struct Case {
        const char* path;
        bool follow;
        std::string events;
        std::string body;
        bool redirected;
    };
    // An error status still delivers its body with progress, and only then ends in ioError instead
    // of complete. A followed redirect shows one open and the final status alone; the 302 in
    // between is not reported.
    const Case cases[] = {
        {"/ok", true, "open, status 200, progress, complete", "hello", false},
        {"/empty", true, "open, status 200, complete", "", false},
        {"/redirect", true, "open, status 200, progress, complete", "hello", true},
        {"/redirect", false, "open, status 302, progress, complete", "", false},
        {"/missing", true, "open, status 404, progress, ioError", "nope", false},
        {"/error", true, "open, status 500, progress, ioError", "boom", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path);
        URLLoader loader(loop);
        Recorder rec(loader);
        HttpRequest req(server.url(c.path));
        req.followRedirects = c.follow;
        loader.load(req);
        // The assertion inside runToEnd leaves only that method, so after a timeout the checks
        // below still run.
        runToEnd(rec);
        // A 302 body from httplib is empty, so no progress for it.
        std::string want = c.events;
        // Replaces the events listed in the table for the redirect that is not followed.
        if (!c.follow) want = "open, status 302, complete";
        EXPECT_EQ(joined(rec.events), want);
        if (c.body.size()) {
            EXPECT_EQ(loader.text(), c.body);
        }
        EXPECT_EQ(rec.redirected, c.redirected);
        EXPECT_EQ(loader.redirected(), c.redirected);
        // After a followed redirect this is the address that finally answered: /redirect gives
        // /ok.
        EXPECT_EQ(loader.responseURL(), server.url(c.redirected ? "/ok" : c.path));
        EXPECT_FALSE(loader.loading());
    }
}

TEST_F(URLLoaderTest, HttpErrorStatusIsReportedWithTheStatus) {
    URLLoader loader(loop);
    Recorder rec(loader);
    loader.load(HttpRequest(server.url("/missing")));
    runToEnd(rec);
    // The code is available twice: in the error event, and from the loader after the request has
    // ended.
    EXPECT_EQ(rec.errorStatus, 404);
    EXPECT_EQ(rec.errorText, "HTTP status 404");
    EXPECT_EQ(loader.status(), 404);
}

TEST_F(URLLoaderTest, PostsTextFormsAndHeaders) {
    struct Case {
        const char* name;
        HttpRequest request;
        std::vector<std::string> expect;
    };
    HttpRequest text(server.url("/echo"));
    // No method is named here, yet POST is expected: giving a body is enough to turn the default
    // GET into a POST.
    text.setBody("plain words", "text/plain; charset=utf-8");
    text.addHeader("X-Test", "yes");
    HttpRequest form(server.url("/echo"));
    // With POST the form fields travel in the body. The request named query leaves the method
    // alone, and the same setForm call puts its fields into the URL of a GET.
    form.method = "POST";
    form.setForm({{"a", "1"}, {"b", "x y&z=é"}});
    form.noCache = true;
    HttpRequest query(server.url("/echo"));
    query.setForm({{"q", "two words"}});
    HttpRequest bytes(server.url("/echo"));
    // The explicit length of 3 keeps the leading zero byte from ending the string.
    bytes.setBody(std::string("\x00\x01\xff", 3), "application/octet-stream");
    // A named method wins over the POST that a body alone would bring.
    bytes.method = "PUT";
    HttpRequest typedHeader(server.url("/echo"));
    // The empty type leaves Content-Type to the header added next.
    typedHeader.setBody("{}", "");
    typedHeader.addHeader("Content-Type", "application/json");

    // The length 8 in the bytes case is the five characters of "body=" plus three raw bytes. In
    // the form case the value's own "&" and "=" arrive as %26 and %3D, so they cannot be taken for
    // separators.
    const Case cases[] = {
        {"text", text, {"method=POST", "type=text/plain; charset=utf-8", "x-test=yes", "agent=Penvella", "body=plain words"}},
        {"form", form,
         {"method=POST", "type=application/x-www-form-urlencoded", "cache=no-cache",
          "body=a=1&b=x%20y%26z%3D%C3%A9"}},
        {"query", query, {"method=GET", "query=two words", "body="}},
        {"bytes", bytes, {"method=PUT", "type=application/octet-stream", std::string("body=\x00\x01\xff", 8)}},
        {"header content type", typedHeader, {"type=application/json", "body={}"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLLoader loader(loop);
        Recorder rec(loader);
        loader.load(c.request);
        runToEnd(rec);
        ASSERT_EQ(rec.events.back(), "complete");
        // Searching for each piece leaves the order and any further lines of the echo open.
        for (auto& line : c.expect) EXPECT_NE(loader.text().find(line), std::string::npos) << line << "\n" << loader.text();
    }
}

TEST_F(URLLoaderTest, SlowReplyReportsProgressBeforeCompleting) {
    URLLoader loader(loop);
    Recorder rec(loader);
    // The server holds back the second half until this listener sees exactly 4 bytes. A loader
    // that saved up its progress until the end would leave the gate shut and fail the test.
    auto opened = loader.on<ProgressEvent>(ProgressEvent::PROGRESS, [&](ProgressEvent& e) {
        if (e.bytesLoaded == 4) server.openGate();
    });
    loader.load(HttpRequest(server.url("/slow")));
    runToEnd(rec);
    ASSERT_EQ(rec.events.back(), "complete");
    EXPECT_EQ(loader.text(), "abcdefgh");
    // The second half may arrive in several pieces, so only the least number of events and the
    // first and last counts are fixed.
    ASSERT_GE(rec.progress.size(), 2u);
    EXPECT_EQ(rec.progress.front(), std::make_pair(uint64_t(4), uint64_t(8)));
    EXPECT_EQ(rec.progress.back(), std::make_pair(uint64_t(8), uint64_t(8)));
}

TEST_F(URLLoaderTest, HangingServerEndsInTimeOut) {
    URLLoader loader(loop);
    Recorder rec(loader);
    HttpRequest req(server.url("/hang"));
    // The gate stays closed, so this limit of 300 ms has to end the request.
    req.timeoutMs = 300;
    loader.load(req);
    runToEnd(rec);
    // "open" appears although the server never answered, so it marks the start of the transfer and
    // not the arrival of a reply.
    EXPECT_EQ(joined(rec.events), "open, ioError");
    EXPECT_NE(rec.errorText.find("timed out"), std::string::npos) << rec.errorText;
}

TEST_F(URLLoaderTest, RefusedProtocolsAndUnreachableHostsEndInIoError) {
    int deadPort = FakeServer::unusedPort();
    struct Case {
        const char* name;
        HttpRequest request;
        const char* fragment;
    };
    HttpRequest httpsOnly(server.url("/ok"));
    httpsOnly.allowedProtocols = HttpRequest::Https;
    HttpRequest fileAsHttp("file:///etc/hostname");
    fileAsHttp.allowedProtocols = HttpRequest::Http | HttpRequest::Https;
    // An empty fragment marks a request that gets under way and fails later, where the wording of
    // the error is left open. The others are refused by their URL or protocol before anything is
    // sent.
    const Case cases[] = {
        {"ftp", HttpRequest("ftp://127.0.0.1/x"), "not allowed"},
        {"no scheme", HttpRequest("just words"), "not a URL"},
        {"https only", httpsOnly, "not allowed"},
        {"file where network asked", fileAsHttp, "not allowed"},
        {"redirect to a local file", HttpRequest(server.url("/to-file")), ""},
        {"nothing listening", HttpRequest("http://127.0.0.1:" + std::to_string(deadPort) + "/"), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        URLLoader loader(loop);
        Recorder rec(loader);
        loader.load(c.request);
        runToEnd(rec);
        EXPECT_EQ(rec.events.back(), "ioError");
        // A request refused before it started never reports "open".
        if (*c.fragment) {
            EXPECT_EQ(joined(rec.events), "ioError");
        }
        // An empty fragment is found at position 0 of any text, so this holds for the open cases
        // too.
        EXPECT_NE(rec.errorText.find(c.fragment), std::string::npos) << rec.errorText;
        // For the redirect to a local file this also shows that none of that file's content got
        // through.
        EXPECT_TRUE(loader.data().empty());
    }
}

TEST_F(URLLoaderTest, ReadsFileUrls) {
    testing_support::TempHome home;
    auto path = home.path() / "a b.txt";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the loader reads it.
    std::ofstream(path, std::ios::binary) << "local bytes";
    URLLoader loader(loop);
    Recorder rec(loader);
    // %20 has to be decoded to reach the file, whose name contains a real space.
    loader.load(HttpRequest("file://" + home.path().string() + "/a%20b.txt"));
    runToEnd(rec);
    // A file has no HTTP status, so the status event is absent. The missing file below still
    // reports "open" before its error.
    EXPECT_EQ(joined(rec.events), "open, progress, complete");
    EXPECT_EQ(loader.text(), "local bytes");
    // "local bytes" is 11 characters long, and the total is known as well.
    EXPECT_EQ(rec.progress.back(), std::make_pair(uint64_t(11), uint64_t(11)));

    URLLoader missing(loop);
    Recorder rec2(missing);
    missing.load(HttpRequest("file://" + home.path().string() + "/none.txt"));
    runToEnd(rec2);
    EXPECT_EQ(joined(rec2.events), "open, ioError");
}

TEST_F(URLLoaderTest, CloseStopsAllFurtherEvents) {
    URLLoader loader(loop);
    Recorder rec(loader);
    // Closes the loader from inside its own progress event, after the first half of the reply.
    auto closer = loader.on<ProgressEvent>(ProgressEvent::PROGRESS, [&](ProgressEvent&) { loader.close(); });
    loader.load(HttpRequest(server.url("/slow")));
    // close() sends neither complete nor ioError, so the wait is on loading() and not on the
    // recorder.
    ASSERT_TRUE(loop.runUntil([&] { return !loader.loading(); }, kBound));
    // The rest of the body is released only now, when the loader is already closed. Opened
    // earlier, the gate could let the reply finish first.
    server.openGate();
    // Let the server finish sending; a closed loader must stay quiet.
    URLLoader other(loop);
    Recorder otherRec(other);
    other.load(HttpRequest(server.url("/ok")));
    runToEnd(otherRec);
    EXPECT_EQ(joined(rec.events), "open, status 200, progress");
}

TEST_F(URLLoaderTest, ListenerMayDestroyTheLoaderOrLoadAgain) {
    // Held by pointer so that the listener can destroy the loader while that loader is still
    // dispatching the event.
    auto loader = std::make_unique<URLLoader>(loop);
    bool done = false;
    auto c = loader->addEventListener(Event::COMPLETE, [&](Event&) {
        loader.reset();
        done = true;
    });
    // The listener stays attached after detach(): done, awaited below, is set nowhere else.
    c.detach();
    loader->load(HttpRequest(server.url("/ok")));
    ASSERT_TRUE(loop.runUntil([&] { return done; }, kBound));

    URLLoader again(loop);
    int completes = 0;
    auto c2 = again.addEventListener(Event::COMPLETE, [&](Event&) {
        // Starts the next load from within the first one's complete event. The count stops the
        // second complete from starting a third.
        if (++completes == 1) again.load(HttpRequest(server.url("/empty")));
    });
    again.load(HttpRequest(server.url("/ok")));
    ASSERT_TRUE(loop.runUntil([&] { return completes == 2; }, kBound));
    // The second reply is empty, so the "hello" of the first must have been cleared when the
    // loader was used again.
    EXPECT_TRUE(again.data().empty());
}

TEST_F(URLLoaderTest, RepliesOverTheBodyCapFailWithALogLine) {
    struct Case {
        const char* path;
        uint64_t cap;
        bool ok;
    };
    const Case cases[] = {
        {"/big", 1000, false},          // refused on its stated length
        {"/big-chunked", 1000, false},  // refused as the bytes arrive
        {"/big", 64 * 1024, true},      // exactly at the cap is fine
        {"/big-chunked", 0, true},      // 0 lifts the cap
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
        testing_support::LogCapture log;
        URLLoader loader(loop);
        Recorder rec(loader);
        HttpRequest req(server.url(c.path));
        req.maxBodyBytes = c.cap;
        loader.load(req);
        runToEnd(rec);
        if (c.ok) {
            EXPECT_EQ(rec.events.back(), "complete");
            EXPECT_EQ(loader.data().size(), 64u * 1024);
        } else {
            EXPECT_EQ(rec.events.back(), "ioError");
            EXPECT_NE(rec.errorText.find("larger than the limit of 1000 bytes"), std::string::npos) << rec.errorText;
            // Bytes that came in before the refusal may be kept, but never more than the cap.
            EXPECT_LE(loader.data().size(), 1000u);
            EXPECT_TRUE(log.contains(server.url(c.path) + ": reply larger")) << "no log line";
        }
    }
    HttpRequest defaults("http://example.invalid/");
    // 256 shifted left by 20 is 268435456 bytes, or 256 MiB. This request is never loaded; only
    // its defaults are read.
    EXPECT_EQ(defaults.maxBodyBytes, uint64_t(256) << 20);
    EXPECT_EQ(defaults.stallTimeoutMs, 30000);
}

TEST_F(URLLoaderTest, StalledRepliesFailAfterTheStallTime) {
    // One stalls after its headers and a few bytes, the other before any answer.
    for (const char* path : {"/stall", "/hang"}) {
        SCOPED_TRACE(path);
        testing_support::LogCapture log;
        URLLoader loader(loop);
        Recorder rec(loader);
        HttpRequest req(server.url(path));
        // Set apart from timeoutMs, which keeps its default here, so it is the silence that ends
        // these requests.
        req.stallTimeoutMs = 1000;
        loader.load(req);
        runToEnd(rec);
        EXPECT_EQ(rec.events.back(), "ioError");
        EXPECT_TRUE(log.contains(server.url(path) + ":")) << "no log line";
    }
    // Lets any handler still waiting at the gate return.
    server.openGate();
}

TEST_F(URLLoaderTest, UnderTestOnlyThisMachineIsReachable) {
    // The limit comes from the environment of the test run. Without the variable the requests
    // could go out to the network, so the test is skipped.
    if (!std::getenv("PENVELLA_LOOPBACK_ONLY")) GTEST_SKIP() << "ctest sets PENVELLA_LOOPBACK_ONLY";
    struct Case {
        const char* name;
        std::string url;
        const char* events;
    };
    const Case cases[] = {
        {"another host", "http://192.0.2.1:9/x", "ioError"},
        {"a redirect to another host", server.url("/to-outside"), "open, ioError"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::LogCapture log;
        URLLoader loader(loop);
        Recorder rec(loader);
        loader.load(HttpRequest(c.url));
        runToEnd(rec);
        // Four letters are enough to tell "open" from "ioError", that is, whether a transfer began
        // before the refusal. What lies between the first and the last event is left open.
        EXPECT_EQ(joined(rec.events).substr(0, 4), std::string(c.events).substr(0, 4));
        EXPECT_EQ(rec.events.back(), "ioError");
        EXPECT_NE(rec.errorText.find("only this machine"), std::string::npos) << rec.errorText;
        EXPECT_TRUE(log.contains("only this machine"));
    }
    // This machine stays reachable.
    URLLoader loader(loop);
    Recorder rec(loader);
    loader.load(HttpRequest(server.url("/ok")));
    runToEnd(rec);
    EXPECT_EQ(rec.events.back(), "complete");
}

TEST_F(URLLoaderTest, CredentialsNeverFollowARedirectToAnotherOrigin) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        bool credentials;
        const char* last;
        int otherHits;
    };
    // The third case shows that credentials alone do not forbid a redirect, and the fourth that
    // another origin alone does not. Only both together end in an error.
    const Case cases[] = {
        {"POST with credentials, other origin", "POST", "/to-other", true, "ioError", 0},
        {"GET with credentials, other origin", "GET", "/to-other", true, "ioError", 0},
        {"POST with credentials, same origin", "POST", "/to-same", true, "complete", 0},
        {"GET without credentials, other origin", "GET", "/to-other", false, "complete", 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter belongs to the fixture and would otherwise carry hits over from the case
        // before.
        otherHits = 0;
        testing_support::LogCapture log;
        URLLoader loader(loop);
        Recorder rec(loader);
        HttpRequest req(server.url(c.path));
        // The body also makes the request a POST, since the method is not set by itself.
        if (std::string(c.method) == "POST") req.setBody("password=secret", "application/x-www-form-urlencoded");
        req.carriesCredentials = c.credentials;
        loader.load(req);
        runToEnd(rec);
        EXPECT_EQ(rec.events.back(), c.last);
        // Zero hits mean the request was never sent on, not merely that its reply was thrown away.
        EXPECT_EQ(otherHits.load(), c.otherHits);
        if (std::string(c.last) == "ioError") {
            EXPECT_NE(rec.errorText.find("another origin"), std::string::npos) << rec.errorText;
            EXPECT_TRUE(log.contains("another origin"));
        }
    }
}

TEST_F(URLLoaderTest, RedirectsNeverLeaveHttpsOrReachLocalFiles) {
    struct Case {
        const char* url;
        unsigned allowed;
        unsigned redirects;
    };
    // With 0 the starting scheme decides: https stays on https, http may move up to https, and a
    // file may redirect nowhere. A given mask is narrowed in the same way, so an https start loses
    // Http and File is taken out.
    const Case cases[] = {
        {"https://h/x", 0, HttpRequest::Https},
        {"HTTPS://h/x", HttpRequest::Http | HttpRequest::Https, HttpRequest::Https},
        {"http://h/x", 0, HttpRequest::Http | HttpRequest::Https},
        {"file:///tmp/x", 0, 0},
        {"http://h/x", HttpRequest::Http | HttpRequest::File, HttpRequest::Http},
    };
    for (auto& c : cases) {
        HttpRequest r(c.url);
        r.allowedProtocols = c.allowed;
        EXPECT_EQ(r.redirectProtocols(), c.redirects) << c.url;
    }
}

TEST_F(URLLoaderTest, ALimitTheHttpLibraryRefusesFailsTheRequest) {
    // A cap curl cannot take (beyond its signed range) must not run uncapped.
    URLLoader loader(loop);
    Recorder rec(loader);
    HttpRequest req(server.url("/ok"));
    req.maxBodyBytes = UINT64_MAX;
    loader.load(req);
    runToEnd(rec);
    // No "open" comes first, so the request ended before any transfer began. A cap of 0 is the way
    // to ask for no limit.
    EXPECT_EQ(joined(rec.events), "ioError");
    EXPECT_NE(rec.errorText.find("refused to limit the reply size"), std::string::npos) << rec.errorText;
}

TEST_F(URLLoaderTest, AFileBeingSentIsClosedOnExec) {
    // The transfer may run while a browser is started; the child must not
    // inherit the file.
    testing_support::TempHome home;
    auto path = home.path() / "body.bin";
    // Closed again at the end of the statement, so the search below finds only the loader's own
    // handle.
    std::ofstream(path, std::ios::binary) << "file body";
    URLLoader loader(loop);
    Recorder rec(loader);
    HttpRequest req(server.url("/echo"));
    req.method = "PUT";
    // The file's content is sent as the body without a call to setBody.
    req.bodyFile = path.string();
    loader.load(req);
    // Looked up before the loop runs, so load itself must already have opened the file.
    auto open = testing_support::openFilesOn(path);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_TRUE(open[0].closeOnExec);
    runToEnd(rec);
    EXPECT_NE(loader.text().find("body=file body"), std::string::npos) << loader.text();
}
