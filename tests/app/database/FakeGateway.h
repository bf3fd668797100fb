/*
 * Plays the remote service for tests that send AMF calls. The constructor hooks a handler into a
 * borrowed FakeServer; for each POST the handler decodes the packet, records it, picks an answer
 * by method name and sends it back in a packet of its own. A call is recorded before it is
 * answered, so once a client has its reply the call is already in received(). The list is shared
 * between handler threads and the test, and the accessors therefore return copies made under the
 * lock.
 */
#pragma once
#include "platform/net/FakeServer.h"
#include "platform/net/AmfPacket.h"

#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

// A gateway on loopback that decodes each AMF request and answers by
// method the way the maker's service does; a few e-mail addresses given to
// "morvane.tryLogin3" pick broken answers.
class FakeGateway {
public:
    // Keeps the request body byte for byte beside its decoded message, so a test can check either
    // the encoding or the arguments.
    struct Received {
        std::string raw;
        pv::AmfMessage call;
    };

    explicit FakeGateway(FakeServer& server) : server_(server) {
        server.server().Post("/services/gateway.php", [this](const httplib::Request& q, httplib::Response& r) {
            handle(q, r);
        });
    }
    // Declared after its server, it goes first: no request may reach it then.
    ~FakeGateway() { server_.stop(); }
    std::vector<Received> received() {
        std::lock_guard lock(mutex_);
        return received_;
    }
    std::vector<std::string> methods() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (auto& r : received_) out.push_back(r.call.target);
        return out;
    }

    // Builds one result row as two parallel lists: the value at index i belongs to the name at
    // index i, so both must have the same length.
    static pv::AmfValue row(std::vector<pv::AmfValue> names, std::vector<pv::AmfValue> values) {
        return pv::AmfObject::anonymous(
            {{"names", pv::AmfValue::list(std::move(names))}, {"values", pv::AmfValue::list(std::move(values))}});
    }

private:
    void handle(const httplib::Request& q, httplib::Response& r) {
        auto packet = pv::AmfPacket::tryDecode(reinterpret_cast<const uint8_t*>(q.body.data()), q.body.size());
        // A request with no message or several is refused with 400 before it is recorded, so a
        // test waiting on received() will not see it.
        if (!packet || packet->messages.size() != 1) {
            r.status = 400;
            return;
        }
        pv::AmfMessage call = packet->messages[0];
        {
            // The lock covers only this push. A handler held at the gate further down would
            // otherwise block received() and methods() in the test.
            std::lock_guard lock(mutex_);
            received_.push_back({q.body, call});
        }
        // Stays the answer for a method without a branch below, such as "morvane.logActivity", and
        // for a sign-in with an unlisted address.
        pv::AmfValue answer = true;
        // Null when the call has no arguments, as with "morvane.getCustomHands"; a first argument
        // that is not a string is ignored as well.
        const pv::AmfValue* first = call.body.at(0);
        std::string arg0 = first && first->isString() ? first->asString() : "";
        bool truncate = false;
        if (call.target == "morvane.tryLogin3") {
            if (arg0 == "ann@example.com")
                answer = pv::AmfValue::list({row({"UID", "Firstname", "Surname", "CompanyName", "noOnlineStore"},
                                                 {42, "Ann", "Lee", pv::AmfValue(nullptr), 1})});
            else if (arg0 == "nouid@example.com")
                answer = pv::AmfValue::list({row({"Firstname"}, {"Nobody"})});
            else if (arg0 == "negative@example.com")
                answer = pv::AmfValue::list({row({"UID", "Firstname"}, {-3, "Neg"})});
            else if (arg0 == "empty@example.com")
                answer = pv::AmfValue::list({});
            else if (arg0 == "html@example.com") {
                r.set_content("<html><body>Server error</body></html>", "text/html");
                return;
            } else if (arg0 == "status500@example.com") {
                r.status = 500;
                r.set_content("oops", "text/plain");
                return;
            } else if (arg0 == "truncated@example.com") {
                // The row itself is well formed, with UID 7, so a failure here comes from the cut
                // alone.
                answer = pv::AmfValue::list({row({"UID"}, {7})});
                truncate = true;
            } else if (arg0 == "hang@example.com") {
                server_.waitGate();
                return;
            } else if (arg0 == "fault@example.com") {
                // The HTTP status stays at success. The "/onStatus" suffix, in place of
                // "/onResult", marks the call as failed: response "/1" is answered at
                // "/1/onStatus".
                pv::AmfPacket reply;
                reply.messages.push_back({call.response + "/onStatus", "null",
                                          pv::AmfObject::anonymous({{"description", "no such user table"}}), false});
                auto bytes = reply.encode();
                r.set_content(std::string(bytes.begin(), bytes.end()), "application/x-amf");
                return;
            }
        } else if (call.target == "morvane.getPNShares") {
            answer = pv::AmfValue::list(
                {row({"PNCode", "PresURL", "ShareName", "DateCreated"}, {99, "1-99-5-abc.zip", "Trip", "2024-01-02"}),
                 row({"PNCode", "PresURL", "ShareName", "DateCreated"}, {96, "1-96-6-def.zip", "Old", "2023-05-06"})});
        } else if (call.target == "morvane.getCustomHands") {
            answer = pv::AmfValue::list({pv::AmfObject::anonymous(
                {{"XML", "<customHand handName=\"Pen\" url=\"pen.png\"/>"}, {"MD5String", "0123abcd"}})});
        }
        pv::AmfPacket reply;
        reply.messages.push_back({call.response + "/onResult", "null", answer, false});
        auto bytes = reply.encode();
        std::string body(bytes.begin(), bytes.end());
        // Cut before set_content, so the HTTP length matches the shortened body: the transfer
        // looks complete and the damage shows only when the packet is decoded.
        if (truncate) body.resize(body.size() - 4);
        r.set_content(body, "application/x-amf");
    }

    FakeServer& server_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

} // namespace testing_support
