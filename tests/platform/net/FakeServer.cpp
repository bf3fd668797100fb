#include "FakeServer.h"

namespace testing_support {

FakeServer::FakeServer() { port_ = server_.bind_to_any_port("127.0.0.1"); }

FakeServer::~FakeServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    // stop() only reaches a server whose accept loop has begun.
    if (thread_.joinable())
        while (!server_.is_running()) std::this_thread::yield();
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

std::string FakeServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FakeServer::start() {
    // The socket already listens, so clients may connect before the accept loop runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

bool FakeServer::waitGate() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return gateOpen_ || stopping_; });
    return !stopping_;
}

void FakeServer::openGate() {
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = true;
    }
    cv_.notify_all();
}

} // namespace testing_support
