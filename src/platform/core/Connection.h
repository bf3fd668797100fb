#pragma once
#include <functional>
#include <utility>
#include <vector>

namespace pv {

// Owns one registration (an event listener, a frame callback, a poller).
// Destroying or reassigning the handle unregisters it, so an owner that
// keeps its handles as members can never be called after it is gone.
class Connection {
public:
    Connection() = default;
    explicit Connection(std::function<void()> undo) : undo_(std::move(undo)) {}
    Connection(Connection&& o) noexcept : undo_(std::exchange(o.undo_, nullptr)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            disconnect();
            undo_ = std::exchange(o.undo_, nullptr);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { disconnect(); }

    void disconnect() {
        if (auto undo = std::exchange(undo_, nullptr)) undo();
    }
    bool connected() const { return bool(undo_); }
    // Gives up the handle and leaves the registration in place for as long
    // as the registry lives: for listeners whose owner is the dispatcher itself.
    void detach() { undo_ = nullptr; }

private:
    std::function<void()> undo_;
};

// A bag of connections for owners with many registrations.
class Connections {
public:
    Connections& operator+=(Connection c) {
        list_.push_back(std::move(c));
        return *this;
    }
    void clear() { list_.clear(); }
    bool empty() const { return list_.empty(); }
    std::size_t size() const { return list_.size(); }

private:
    std::vector<Connection> list_;
};

} // namespace pv
