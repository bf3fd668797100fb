/*
 * Turns each remote call into one AMF packet posted by its own URLLoader, and matches the outcome
 * to its caller by a number sent along as the response URI. call() files the responder, loader and
 * subscriptions in calls_ under that number; the loader's events then lead to finished() or
 * failed(), which take the entry out before telling anyone. connect() has to come first, because
 * call() needs the gateway URL.
 */
#include "platform/net/NetConnection.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/net/AmfError.h"
#include "platform/net/AmfPacket.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/NetStatusEvent.h"
#include "platform/net/URLLoader.h"

#include <charconv>

namespace pv {
namespace {
constexpr const char* kLog = "NetConnection";

// "/12/onResult" -> 12 and "onResult"; 0 when the target is not a reply.
int replyId(const std::string& target, std::string* kind) {
    // Returning 0 for "not a reply" works because call numbers start at 1. Everything between the
    // slashes has to be the number: "/12x/onResult" stops at the x and "//onResult" has no digits,
    // so both give 0 and leave kind untouched.
    if (target.size() < 2 || target[0] != '/') return 0;
    auto slash = target.find('/', 1);
    if (slash == std::string::npos) return 0;
    int id = 0;
    auto [end, ec] = std::from_chars(target.data() + 1, target.data() + slash, id);
    if (ec != std::errc() || end != target.data() + slash) return 0;
    *kind = target.substr(slash + 1);
    return id;
}
} // namespace

NetConnection::NetConnection(EventLoop& loop) : loop_(loop) {}
NetConnection::NetConnection() : loop_(EventLoop::current()) {}

NetConnection::~NetConnection() {
    *alive_ = false;
    calls_.clear();
}

void NetConnection::connect(const std::string& gatewayURL) {
    // Calls pending on the previous gateway are dropped, but nextId_ runs on, so new calls do not
    // start again at 1.
    close();
    uri_ = gatewayURL;
}

void NetConnection::close() {
    // Loaders may be the ones dispatching right now; let them go after this turn.
    for (auto& [id, call] : calls_) {
        // Unsubscribing first keeps a dropped call from reaching finished() or failed().
        call.listeners.clear();
        call.loader->close();
        loop_.postRelease(std::move(call.loader));
    }
    calls_.clear();
}

void NetConnection::call(const std::string& command, Responder responder, std::vector<AmfValue> args) {
    if (uri_.empty()) {
        Log::warn(kLog, "call \"" + command + "\" without a gateway; ignored");
        return;
    }
    int id = nextId_++;
    AmfPacket packet;
    packet.messages.push_back({command, "/" + std::to_string(id), AmfValue::list(std::move(args)), true});
    std::vector<uint8_t> bytes;
    try {
        bytes = packet.encode();
    } catch (const AmfError& e) {
        Log::error(kLog, "call \"" + command + "\" cannot be encoded: " + e.what());
        // The failure goes through the loop so that call() returns before listeners hear of it.
        // The task holds its own copy of the flag, since the connection may be destroyed before
        // the task runs.
        auto alive = alive_;
        loop_.post([this, alive, desc = std::string(e.what())] {
            if (*alive) dispatchEvent(NetStatusEvent(NetStatusEvent::CALL_FAILED, desc));
        });
        return;
    }

    HttpRequest request = requestTemplate;
    request.url = uri_;
    request.method = "POST";
    request.allowedProtocols = HttpRequest::Http | HttpRequest::Https;
    // Sign-in and session calls travel here.
    request.carriesCredentials = true;
    request.setBody(std::string(bytes.begin(), bytes.end()), "application/x-amf");

    Call& c = calls_[id];
    c.responder = std::move(responder);
    c.loader = std::make_unique<URLLoader>(loop_);
    c.listeners += c.loader->addEventListener(Event::COMPLETE, [this, id](Event&) { finished(id); });
    c.listeners += c.loader->on<IOErrorEvent>(IOErrorEvent::IO_ERROR, [this, id](IOErrorEvent& e) {
        failed(id, NetStatusEvent::CALL_FAILED, e.text);
    });
    c.loader->load(request);
}

void NetConnection::failed(int id, const std::string& code, const std::string& description) {
    auto it = calls_.find(id);
    if (it == calls_.end()) return;
    // The entry leaves the map before the dispatch, so a listener may start or close calls without
    // disturbing this one. The loader is still dispatching the event that led here, hence the
    // deferred release.
    Call call = std::move(it->second);
    calls_.erase(it);
    call.listeners.clear();
    loop_.postRelease(std::move(call.loader));
    dispatchEvent(NetStatusEvent(code, description));
}

void NetConnection::finished(int id) {
    auto it = calls_.find(id);
    if (it == calls_.end()) return;
    const auto& body = it->second.loader->data();
    std::string error;
    auto packet = AmfPacket::tryDecode(body.data(), body.size(), &error);
    if (!packet) {
        Log::write(Log::InvalidData, kLog, "unreadable reply to call /" + std::to_string(id) + ": " + error);
        failed(id, NetStatusEvent::CALL_BAD_VERSION, error);
        return;
    }
    const AmfMessage* answer = nullptr;
    std::string kind;
    for (auto& m : packet->messages) {
        std::string k;
        if (replyId(m.target, &k) == id) {
            answer = &m;
            kind = k;
            break;
        }
    }
    if (!answer || (kind != "onResult" && kind != "onStatus")) {
        Log::write(Log::InvalidData, kLog, "reply without an answer to call /" + std::to_string(id));
        failed(id, NetStatusEvent::CALL_FAILED, "reply without an answer to this call");
        return;
    }
    Call call = std::move(it->second);
    calls_.erase(it);
    call.listeners.clear();
    loop_.postRelease(std::move(call.loader));
    // From here on only locals are used: answer points into packet and handler into call, so the
    // responder may call close() or start another call.
    auto& handler = kind == "onResult" ? call.responder.result : call.responder.status;
    if (handler) handler(answer->body);
}

} // namespace pv
