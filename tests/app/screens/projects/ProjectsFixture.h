/*
 * Tests of the projects screen run here against an HTTP gateway on loopback and a drawing index
 * reloaded for the test. The gateway decodes one AMF call per POST, records its target and replies
 * with whatever the test set last, so the request handler and the test share its fields under one
 * mutex. The fixture points the program's static addresses at that server and puts them back when
 * it ends. Tests add projects to the index, then read the open dialogs and the progress overlay
 * back from the display.
 */
#pragma once
#include "UiFixture.h"
#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/DrawingData.h"
#include "app/database/LoginManager.h"
#include "app/database/ServerDataBase.h"
#include "app/ui/dialogs/DialogBase.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/ui/controls/text/BookText.h"
#include "platform/display/BitmapData.h"
#include "platform/display/PNGEncoder.h"
#include "platform/net/AmfPacket.h"
#include "platform/net/FakeServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// A gateway on loopback whose answer to "morvane.getPNShares" the test sets.
class SharesGateway {
public:
    enum class Mode { Answer, Fail500 };

    explicit SharesGateway(testing_support::FakeServer& server) {
        server.server().Post("/services/gateway.php", [this](const httplib::Request& q, httplib::Response& r) {
            auto packet = pv::AmfPacket::tryDecode(reinterpret_cast<const uint8_t*>(q.body.data()), q.body.size());
            if (!packet || packet->messages.size() != 1) {
                r.status = 400;
                return;
            }
            pv::AmfMessage call = packet->messages[0];
            pv::AmfValue answer;
            Mode mode;
            {
                // The wait gives the mutex up, so hold(), answer() and calls() can run while a
                // request is parked. Mode and answer are read only after it, so a test may change
                // the reply of a request that has already arrived.
                std::unique_lock lock(mutex_);
                // Recorded before the wait, so calls() already counts a request that is still
                // held.
                methods_.push_back(call.target);
                // A held answer waits (boundedly) until the test lets it go.
                released_.wait_for(lock, std::chrono::seconds(10), [this] { return !held_; });
                mode = mode_;
                answer = answer_;
            }
            if (mode == Mode::Fail500) {
                r.status = 500;
                r.set_content("oops", "text/plain");
                return;
            }
            pv::AmfPacket reply;
            // AMF sends a result to the caller's response address plus "/onResult": a call with
            // response "/1" is answered at "/1/onResult".
            reply.messages.push_back({call.response + "/onResult", "null", answer, false});
            auto bytes = reply.encode();
            r.set_content(std::string(bytes.begin(), bytes.end()), "application/x-amf");
        });
    }
    void answer(pv::AmfValue v) {
        std::lock_guard lock(mutex_);
        mode_ = Mode::Answer;
        answer_ = std::move(v);
    }
    // While held, requests are counted but answered only on release.
    void hold(bool on) {
        {
            std::lock_guard lock(mutex_);
            held_ = on;
        }
        released_.notify_all();
    }
    // Wakes a handler still parked in a held request, which would otherwise sit out its ten
    // seconds.
    ~SharesGateway() { hold(false); }
    void fail() {
        std::lock_guard lock(mutex_);
        mode_ = Mode::Fail500;
    }
    std::size_t calls(const std::string& method = "morvane.getPNShares") {
        std::lock_guard lock(mutex_);
        std::size_t n = 0;
        for (auto& m : methods_) n += m == method;
        return n;
    }

    // The lists run in parallel: names[i] labels values[i], so both need the same length and
    // order.
    static pv::AmfValue row(std::vector<pv::AmfValue> names, std::vector<pv::AmfValue> values) {
        return pv::AmfObject::anonymous(
            {{"names", pv::AmfValue::list(std::move(names))}, {"values", pv::AmfValue::list(std::move(values))}});
    }
    static pv::AmfValue share(pv::AmfValue code, const std::string& pres, const std::string& name,
                              const std::string& date) {
        return row({"PNCode", "PresURL", "ShareName", "DateCreated"}, {std::move(code), pres, name, date});
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    Mode mode_ = Mode::Answer;
    // Until a test sets an answer, the gateway reports success with no rows.
    pv::AmfValue answer_ = pv::AmfValue::list({});
    std::vector<std::string> methods_;
};

class ProjectsTest : public UiTest {
protected:
    static constexpr double kBound = 15000;

    ProjectsTest() : gateway(server) {
        server.start();
        // The order matters to the destructor, which restores the host from index 0 and the shares
        // address from index 1.
        saved = {ServerDataBase::SERVICE_HOST, DrawGlobals::URL_SHARES};
        ServerDataBase::SERVICE_HOST = server.url("");
        ServerDataBase::resetConnection();
        DrawGlobals::URL_SHARES = server.url("/share/");
        DrawGlobals::setStoragePaths();
        LoginManager::reset();
        VantrelBus::init();
        DrawingData::xmlDrawData.reset();
        DrawingData::openOrCreateData();
        stage().addChild(GlobalProgress::displayObject());
    }
    ~ProjectsTest() override {
        GlobalProgress::showProgress(1);
        loop.advance(1000);
        DrawingData::xmlDrawData.reset();
        LoginManager::reset();
        ServerDataBase::SERVICE_HOST = saved[0];
        DrawGlobals::URL_SHARES = saved[1];
        ServerDataBase::resetConnection();
        DrawGlobals::connection = false;
    }

    // A project in the index with its file (modified at the given second)
    // and a small thumbnail beside it.
    void addProject(const std::string& title, uint32_t id, const std::string& folder, long modifiedSecond,
                    bool withFile = true) {
        const std::string file = std::to_string(id) + ".drawing";
        DrawingData::appendItem(title, id, file, folder);
        // Without its file the project is only an index entry: neither drawing nor thumbnail is
        // written.
        if (!withFile) return;
        auto path = DrawGlobals::docsPath(file).file();
        DrawGlobals::docsPath(file).writeFile(Bytes{'P', 'K'});
        // Set after the write, which would stamp the file with the present. Times lie 400 days
        // back plus the given second, so a project at second 20 is newer than one added just
        // before it at second 10.
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400) +
                      std::chrono::seconds(modifiedSecond));
        DrawGlobals::docsPath(file + ".thumb").writeFile(thumbnailBytes());
    }
    static const Bytes& thumbnailBytes() {
        static const Bytes bytes = [] {
            pv::BitmapData b(8, 6, false, 0xFF3366AA);
            return pv::PNGEncoder::encode(b);
        }();
        return bytes;
    }
    // Message boxes and dialogs on the display root, by their title.
    std::vector<std::string> openTitles() {
        std::vector<std::string> out;
        // A dialog that is on its way out no longer counts, even while it is still displayed.
        for (auto* d : DialogBase::dialogsOpen())
            if (!d->hiding() && d->titleLabel()) out.push_back(d->titleLabel()->text());
        return out;
    }
    bool overlayShown() { return GlobalProgress::displayObject()->visible(); }

    // Declared before the gateway, which registers its route on it; the constructor body then
    // starts the server with the route in place.
    testing_support::FakeServer server;
    SharesGateway gateway;
    std::vector<std::string> saved;
};
