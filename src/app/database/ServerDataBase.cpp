/*
 * Carries remote calls over a connection that each object owns, to a gateway address that the
 * objects share. send notes the command in pending_ and gives the connection a responder. A result
 * then goes to gotData, a fault to callFailed, and a broken call reaches callFailed through the
 * status listener. Each path first takes an entry off pending_, so a listener that sends again
 * from its event starts from an updated list.
 */
#include "app/database/ServerDataBase.h"

#include "app/database/ServerDataEvent.h"
#include "app/utilities/SupportLog.h"
#include "platform/net/NetConnection.h"
#include "platform/net/NetStatusEvent.h"

#include <algorithm>
#include <optional>

std::string ServerDataBase::SERVICE_HOST = "https://service.penvella.example";
double ServerDataBase::CONNECT_TIMEOUT_MS = 30000;
double ServerDataBase::CALL_TIMEOUT_MS = 60000;

namespace {
std::optional<std::string>& gateway() {
    static std::optional<std::string> g;
    return g;
}

// Gives the type and the member names or indexes, not the values, so the log shows the shape of an
// answer: a list of two items adds "0" and "1".
std::string describeMembers(const pv::AmfValue& v) {
    std::string out = v.typeName();
    if (v.isObject()) {
        for (auto& m : v.asObject().sealed) out += "\n" + m.name;
        for (auto& m : v.asObject().dynamicMembers) out += "\n" + m.name;
    } else if (v.isArray()) {
        for (std::size_t i = 0; i < v.asArray().dense.size(); ++i) out += "\n" + std::to_string(i);
        for (auto& m : v.asArray().assoc) out += "\n" + m.name;
    }
    return out;
}
} // namespace

const std::string& ServerDataBase::sharedGateway() {
    auto& g = gateway();
    // The address is read once. A later change of SERVICE_HOST has no effect until
    // resetConnection, and objects built before that keep their old connection.
    if (!g) g = gatewayURL();
    return *g;
}

void ServerDataBase::resetConnection() { gateway().reset(); }

ServerDataBase::ServerDataBase() : connection_(std::make_unique<pv::NetConnection>()) {
    connection_->connect(sharedGateway());
    // The time-outs are copied here, so changing the settings affects only objects built
    // afterwards.
    connection_->requestTemplate.connectTimeoutMs = CONNECT_TIMEOUT_MS;
    connection_->requestTemplate.timeoutMs = CALL_TIMEOUT_MS;
    statusListener_ = connection_->on<pv::NetStatusEvent>(pv::NetStatusEvent::NET_STATUS, [this](pv::NetStatusEvent& e) {
        // The connection fails its calls one at a time, oldest first among
        // those that broke; the method named is the oldest one in flight.
        std::string method = pending_.empty() ? "" : pending_.front();
        if (!pending_.empty()) pending_.erase(pending_.begin());
        callFailed(method, e.code + ": " + e.description);
    });
}

// Defined here because the header only declares NetConnection, and unique_ptr needs the whole type
// to delete it.
ServerDataBase::~ServerDataBase() = default;

std::size_t ServerDataBase::callsInFlight() const { return connection_->callsInFlight(); }

std::string ServerDataBase::quoteSafe(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out.push_back(c);
        // "it's" becomes "it''s", the way SQL writes a quote inside a text. A second pass would
        // double the quotes again, so apply it once per text.
        if (c == '\'') out.push_back('\'');
    }
    return out;
}

void ServerDataBase::send(const std::string& method, std::vector<pv::AmfValue> args) {
    std::string command = std::string(SERVICE_PREFIX) + method;
    // Noted before the call goes out, so a handler finds the entry however soon it runs.
    pending_.push_back(command);
    pv::Responder responder;
    responder.result = [this, command](const pv::AmfValue& result) {
        // Two calls of one method have equal entries, so each answer removes just one of them.
        auto it = std::find(pending_.begin(), pending_.end(), command);
        if (it != pending_.end()) pending_.erase(it);
        gotData(result);
    };
    responder.status = [this, command](const pv::AmfValue& fault) {
        auto it = std::find(pending_.begin(), pending_.end(), command);
        if (it != pending_.end()) pending_.erase(it);
        std::string why = "fault";
        // The reason stays plain "fault" when the gateway gives no description as text.
        if (auto* d = fault.get("description"); d && d->isString()) why += ": " + d->asString();
        callFailed(command, why);
    };
    connection_->call(command, std::move(responder), std::move(args));
}

void ServerDataBase::gotData(const pv::AmfValue& result) {
    dispatchEvent(ServerDataEvent(ServerDataEvent::EVENT_GOT_DATA, result));
    SupportLog::report(LogSource::ofClass("database::ServerData"), "gotData:" + describeMembers(result), 0);
}

void ServerDataBase::callFailed(const std::string& method, const std::string& why) {
    // Only the method and the reason: arguments may hold a password.
    SupportLog::report(LogSource::ofClass("database::ServerData"),
                       "call failed: " + (method.empty() ? std::string("(unknown)") : method) + " " + why, 4);
    dispatchEvent(ServerDataEvent(ServerDataEvent::EVENT_CALL_FAILED, why));
}
