#pragma once
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace testing_support {

// cpp-httplib on 127.0.0.1 with an ephemeral port, serving from its own
// thread. Handlers that must hold their answer wait on a gate: the test
// opens it when it has seen what it wanted, and destruction opens every
// gate so no handler outlives the test. Header-only, so tests of other
// areas can include "platform/net/FakeServer.h" and link Httplib::Httplib.
class FakeServer {
public:
    FakeServer() { port_ = server_.bind_to_any_port("127.0.0.1"); }
    ~FakeServer() { stop(); }
    // Opens every gate, ends the accept loop and waits for the handlers;
    // once done, no handler runs again. Objects whose handlers use their
    // own data call it before that data goes.
    void stop() {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            stopped_ = stopping_ = true;
        }
        cv_.notify_all();
        // stop() only reaches a server whose accept loop has begun.
        if (thread_.joinable())
            while (!server_.is_running()) std::this_thread::yield();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    httplib::Server& server() { return server_; }
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Starts serving; call after adding the routes. The socket already
    // listens, so clients may connect before the accept loop runs.
    void start() {
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }

    // A loopback port that was free a moment ago and has no listener.
    static int unusedPort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        ::close(fd);
        return ntohs(addr.sin_port);
    }

    // Blocks the calling handler thread until openGate() or shutdown; false on shutdown.
    bool waitGate() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [this] { return gateOpen_ || stopping_; });
        return !stopping_;
    }
    void openGate() {
        {
            std::lock_guard lock(mutex_);
            gateOpen_ = true;
        }
        cv_.notify_all();
    }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool gateOpen_ = false;
    bool stopping_ = false;
    bool stopped_ = false;
};

} // namespace testing_support
