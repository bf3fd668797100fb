#pragma once
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"
#include "platform/net/AmfValue.h"
#include "platform/net/HttpRequest.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class EventLoop;
class URLLoader;

// Handlers of one remote call: `result` gets the value of an "/N/onResult"
// reply, `status` the value of an "/N/onStatus" reply (the gateway's fault).
struct Responder {
    std::function<void(const AmfValue&)> result;
    std::function<void(const AmfValue&)> status;
};

// A remoting client on one gateway URL. Each call is its own HTTP POST
// ("application/x-amf", AMF0 envelope, version 3, arguments in AMF3) with
// response URI "/1", "/2", ... in call order, so any number may be in
// flight; each reply goes to its own call's responder. A call that fails in
// transport or whose reply cannot be read calls no responder: the
// connection tells a "netStatus" NetStatusEvent instead (and a reply that
// cannot be read is logged).
class NetConnection : public EventDispatcher {
public:
    explicit NetConnection(EventLoop& loop);
    NetConnection();
    ~NetConnection() override;

    // Points the connection at the gateway; no traffic until the first call.
    void connect(const std::string& gatewayURL);
    bool connected() const { return !uri_.empty(); }
    const std::string& uri() const { return uri_; }

    // Sends "command" (service.method) with the arguments in order. Ignored
    // (with a log line) when the connection has no gateway.
    void call(const std::string& command, Responder responder, std::vector<AmfValue> args = {});
    // Abandons every call in flight; their responders are never called.
    void close();
    std::size_t callsInFlight() const { return calls_.size(); }

    // Time-outs and headers for the gateway's requests (protocols: http, https).
    HttpRequest requestTemplate;

private:
    struct Call {
        Responder responder;
        std::unique_ptr<URLLoader> loader;
        Connections listeners;
    };
    void finished(int id);
    void failed(int id, const std::string& code, const std::string& description);

    EventLoop& loop_;
    std::string uri_;
    int nextId_ = 1;
    std::map<int, Call> calls_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pv
