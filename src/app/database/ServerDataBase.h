#pragma once
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"
#include "platform/net/AmfValue.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pv {
class NetConnection;
}

// The base of every remote-call object. All calls go to the one gateway of
// the maker's service; each object hears the answers of its own calls and
// raises them as ServerDataEvent "event_got_data". A call that fails is
// written to the support log and raised as "event_call_failed".
class ServerDataBase : public pv::EventDispatcher {
public:
    // Settings: the service host and the gateway's time-outs. Calls wait
    // at most CALL_TIMEOUT_MS for their whole answer, so a gateway that
    // accepts and never answers ends as a failure.
    static std::string SERVICE_HOST;
    static constexpr const char* GATEWAY_PATH = "/services/gateway.php";
    static constexpr const char* SERVICE_PREFIX = "morvane.";
    static double CONNECT_TIMEOUT_MS;
    static double CALL_TIMEOUT_MS;
    static std::string gatewayURL() { return SERVICE_HOST + GATEWAY_PATH; }

    ServerDataBase();
    ~ServerDataBase() override;

    static std::string quoteSafe(std::string_view text);
    static int dbBool(bool flag) { return flag ? 1 : 0; }

    // The gateway address fixed by the first object of the run.
    static const std::string& sharedGateway();
    // Forgets the shared gateway (tests point a new run at a new server).
    static void resetConnection();

    std::size_t callsInFlight() const;

protected:
    // Sends "morvane." + method with the arguments in order.
    void send(const std::string& method, std::vector<pv::AmfValue> args);
    void gotData(const pv::AmfValue& result);
    void callFailed(const std::string& method, const std::string& why);

private:
    std::unique_ptr<pv::NetConnection> connection_;
    pv::Connection statusListener_;
    std::vector<std::string> pending_; // methods in flight, in call order
};
