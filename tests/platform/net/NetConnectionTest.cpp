/*
 * Checks NetConnection end to end: calls go out as AMF over HTTP to a gateway on loopback, and
 * replies come back through the event loop to the handlers passed with each call. FakeGateway
 * picks its answer by method name and records what it received. Failures arrive as NetStatusEvent
 * codes, which the fixture gathers in `statuses`. Handlers run on server threads and the tests on
 * the loop's thread, so the gateway's records are locked and handed out as copies.
 */
#include "CraftedAmf.h"
#include "FakeServer.h"
#include "support/LogCapture.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/net/AmfPacket.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetStatusEvent.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

using namespace pv;
using testing_support::FakeServer;

namespace {

// Limit for each wait, so a reply that does not come fails the test instead of hanging it.
constexpr double kBound = 15000;

// HTTP bodies are std::string here; building from the iterator range keeps zero bytes, which AMF
// data contains.
std::string toString(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A gateway that decodes each request and answers by method:
//   "svc.echo"  -> onResult with the argument list
//   "svc.rows"  -> onResult with one row object {names, values}
//   "svc.fault" -> onStatus with a fault object
//   "svc.hold"  -> waits for the gate, then echoes
//   "svc.garbage" / "svc.truncated" / "svc.http500" -> broken answers
class FakeGateway {
public:
    // Adds its route on construction, so it has to exist before the server starts. The route
    // captures `this`, which is why the gateway must not outlive its usefulness unstopped and is
    // not movable.
    explicit FakeGateway(FakeServer& server) : server_(server) {
        server.server().Post("/services/gateway.php", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r);
        });
    }
    // Declared after its server, it goes first: no request may reach it then.
    ~FakeGateway() { server_.stop(); }
    std::vector<AmfMessage> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<std::string> contentTypes() {
        std::lock_guard lock(mutex_);
        return types_;
    }

private:
    void handle(const httplib::Request& q, httplib::Response& r) {
        auto packet = AmfPacket::tryDecode(reinterpret_cast<const uint8_t*>(q.body.data()), q.body.size());
        // These tests expect one call per HTTP request, so a body holding several messages is
        // refused just like one that cannot be decoded.
        if (!packet || packet->messages.size() != 1) {
            r.status = 400;
            return;
        }
        AmfMessage call = packet->messages[0];
        {
            // Recorded before any answer is chosen, so a test can see that a held call has
            // arrived. The lock ends with this block; kept across waitGate() it would block
            // received() while a call is held.
            std::lock_guard lock(mutex_);
            received_.push_back(call);
            types_.push_back(q.get_header_value("Content-Type"));
        }
        AmfPacket reply;
        // The reply is addressed by the caller's id: a call with response "/1" is answered at
        // "/1/onResult". The body starts as the argument list, so a method with no branch below is
        // echoed.
        AmfMessage answer{call.response + "/onResult", "null", call.body, false};
        if (call.target == "svc.rows") {
            // One row with parallel lists: the name at index 0, "UID", belongs to the value at
            // index 0, 42.
            answer.body = AmfValue::list({AmfObject::anonymous(
                {{"names", AmfValue::list({"UID", "Firstname"})}, {"values", AmfValue::list({42, "Ann"})}})});
        } else if (call.target == "svc.fault") {
            // The onStatus suffix is what sends the body to the call's second handler instead of
            // its first.
            answer.target = call.response + "/onStatus";
            answer.body = AmfObject::anonymous({{"code", "AMFPHP_RUNTIME_ERROR"}, {"description", "no such method"}});
        } else if (call.target == "svc.hold") {
            server_.waitGate();
        } else if (call.target == "svc.garbage") {
            // The HTTP status is still a success, so the failure has to be noticed while decoding
            // the body.
            r.set_content("<html>not amf</html>", "text/html");
            return;
        } else if (call.target == "svc.http500") {
            r.status = 500;
            return;
        } else if (call.target == "svc.traitReuse") {
            // Sent as ready-made bytes, bypassing AmfPacket::encode() and the shared ending below.
            auto bytes = testing_support::replyPacket(call.response, testing_support::traitReuseValue(10, 10000, 1000));
            r.set_content(std::string(bytes.begin(), bytes.end()), "application/x-amf");
            return;
        } else if (call.target == "svc.otherId") {
            // A well-formed reply to an id that no test here reaches, so it matches no call in
            // flight.
            answer.target = "/999/onResult";
        }
        reply.messages.push_back(answer);
        std::string bytes = toString(reply.encode());
        // Cut before it is set as content, so the HTTP length agrees with the body and only the
        // AMF inside is incomplete.
        if (call.target == "svc.truncated") bytes.resize(bytes.size() - 3);
        r.set_content(bytes, "application/x-amf");
    }

    FakeServer& server_;
    // Guards received_ and types_, which server threads fill while the test reads.
    std::mutex mutex_;
    std::vector<AmfMessage> received_;
    std::vector<std::string> types_;
};

class NetConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The gateway member was constructed before SetUp runs, so its route is in place when
        // serving begins.
        server.start();
        nc.connect(server.url("/services/gateway.php"));
        statusListener = nc.on<NetStatusEvent>(NetStatusEvent::NET_STATUS, [this](NetStatusEvent& e) {
            statuses.push_back(e.code);
        });
    }

    ManualClock clock;
    EventLoop loop{clock};
    FakeServer server;
    // Declared after the server it refers to, and so destroyed before it.
    FakeGateway gateway{server};
    NetConnection nc{loop};
    std::vector<std::string> statuses;
    Connection statusListener;
};

} // namespace

TEST_F(NetConnectionTest, CallsTravelAsAmfAndResultsComeBackToTheirCaller) {
    std::vector<AmfValue> results;
    nc.call("svc.echo", {[&](const AmfValue& v) { results.push_back(v); }, nullptr},
            {"it''s", 1, 1.5, true, AmfValue(nullptr)});
    ASSERT_TRUE(loop.runUntil([&] { return results.size() == 1; }, kBound));
    EXPECT_EQ(results[0], AmfValue::list({"it''s", 1, 1.5, true, AmfValue(nullptr)}));

    auto calls = gateway.received();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].target, "svc.echo");
    EXPECT_EQ(calls[0].response, "/1");
    EXPECT_TRUE(calls[0].argumentList);
    EXPECT_EQ(gateway.contentTypes()[0], "application/x-amf");
    EXPECT_EQ(nc.callsInFlight(), 0u);
    // A successful call raises no status event.
    EXPECT_TRUE(statuses.empty());
}

TEST_F(NetConnectionTest, SeveralCallsInFlightEachGetTheirOwnAnswer) {
    std::vector<std::string> order;
    AmfValue held, rows;
    // The held call is sent first, and its gate is opened only by the second call's result. A
    // connection that waited for one answer before sending the next call would never get there,
    // and the wait would run out.
    nc.call("svc.hold", {[&](const AmfValue& v) {
                             order.push_back("hold");
                             held = v;
                         },
                         nullptr},
            {"first"});
    nc.call("svc.rows", {[&](const AmfValue& v) {
                             order.push_back("rows");
                             rows = v;
                             server.openGate(); // the first call may answer now
                         },
                         nullptr});
    // Both calls count as in flight as soon as call() returns, before the loop has run.
    EXPECT_EQ(nc.callsInFlight(), 2u);
    ASSERT_TRUE(loop.runUntil([&] { return order.size() == 2; }, kBound));
    EXPECT_EQ(order, (std::vector<std::string>{"rows", "hold"}));
    EXPECT_EQ(held, AmfValue::list({"first"}));
    ASSERT_NE(rows.at(0), nullptr);
    EXPECT_EQ(rows.at(0)->get("values")->at(0)->asInt(), 42);
    auto calls = gateway.received();
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::string> ids = {calls[0].response, calls[1].response};
    // The two requests may reach the gateway's threads in either order, so the ids are sorted
    // before comparing.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"/1", "/2"}));
}

TEST_F(NetConnectionTest, GatewayFaultGoesToTheStatusHandler) {
    AmfValue fault;
    bool resultCalled = false;
    nc.call("svc.fault", {[&](const AmfValue&) { resultCalled = true; }, [&](const AmfValue& v) { fault = v; }});
    // A default AmfValue is no object, so this turns true once the status handler has stored the
    // fault.
    ASSERT_TRUE(loop.runUntil([&] { return fault.isObject(); }, kBound));
    EXPECT_FALSE(resultCalled);
    EXPECT_EQ(fault.get("code")->asString(), "AMFPHP_RUNTIME_ERROR");
}

TEST_F(NetConnectionTest, BrokenRepliesAreReportedNotAnswered) {
    struct Case {
        const char* method;
        const char* status;
        bool logged;
    };
    // Undecodable bodies give CALL_BAD_VERSION; a reply for an unknown id and an HTTP error give
    // CALL_FAILED. Only the plain HTTP error is expected to leave no log entry.
    const Case cases[] = {
        {"svc.garbage", NetStatusEvent::CALL_BAD_VERSION, true},
        {"svc.truncated", NetStatusEvent::CALL_BAD_VERSION, true},
        {"svc.traitReuse", NetStatusEvent::CALL_BAD_VERSION, true},
        {"svc.otherId", NetStatusEvent::CALL_FAILED, true},
        {"svc.http500", NetStatusEvent::CALL_FAILED, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.method);
        testing_support::LogCapture log;
        // The list belongs to the fixture and is shared by the cases; an old code left in it would
        // end the next wait at once.
        statuses.clear();
        bool answered = false;
        // Both handlers set the same flag, because a broken reply must reach neither of them.
        nc.call(c.method, {[&](const AmfValue&) { answered = true; }, [&](const AmfValue&) { answered = true; }});
        ASSERT_TRUE(loop.runUntil([&] { return !statuses.empty(); }, kBound));
        EXPECT_EQ(statuses[0], c.status);
        EXPECT_FALSE(answered);
        EXPECT_EQ(log.contains("NetConnection"), c.logged);
        EXPECT_EQ(nc.callsInFlight(), 0u);
    }
}

TEST_F(NetConnectionTest, CloseAbandonsCallsInFlight) {
    bool answered = false;
    nc.call("svc.hold", {[&](const AmfValue&) { answered = true; }, nullptr});
    // Waits until the gateway has the request, so close() abandons a call that is already with the
    // server and not one still unsent.
    ASSERT_TRUE(loop.runUntil([&] { return gateway.received().size() == 1; }, kBound));
    nc.close();
    EXPECT_EQ(nc.callsInFlight(), 0u);
    server.openGate();
    // A later call on the same connection still works, the closed one stays silent.
    bool second = false;
    // No new connect() is made: close() drops the calls but the gateway address still applies.
    nc.call("svc.echo", {[&](const AmfValue&) { second = true; }, nullptr});
    ASSERT_TRUE(loop.runUntil([&] { return second; }, kBound));
    EXPECT_FALSE(answered);
    // Neither the close nor the late answer may show up as a status.
    EXPECT_TRUE(statuses.empty());
}

TEST_F(NetConnectionTest, UnreachableGatewayTellsCallFailed) {
    NetConnection dead(loop);
    // Nothing listens on this port, so the failure comes from connecting and not from a reply.
    dead.connect("http://127.0.0.1:" + std::to_string(FakeServer::unusedPort()) + "/services/gateway.php");
    std::vector<std::string> codes;
    auto c = dead.on<NetStatusEvent>(NetStatusEvent::NET_STATUS, [&](NetStatusEvent& e) { codes.push_back(e.code); });
    // With no handlers given, the status event is the only way the failure can be seen.
    dead.call("svc.echo", {});
    ASSERT_TRUE(loop.runUntil([&] { return !codes.empty(); }, kBound));
    EXPECT_EQ(codes[0], NetStatusEvent::CALL_FAILED);
}
