#pragma once
#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

// cpp-httplib on 127.0.0.1 with an ephemeral port, serving from its own
// thread. Handlers that must hold their answer wait on a gate: the test
// opens it when it has seen what it wanted, and destruction opens every
// gate so no handler outlives the test.
class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    httplib::Server& server() { return server_; }
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    // Starts serving; call after adding the routes.
    void start();

    // Blocks the calling handler thread until open() or shutdown; false on shutdown.
    bool waitGate();
    void openGate();

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool gateOpen_ = false;
    bool stopping_ = false;
};

} // namespace testing_support
