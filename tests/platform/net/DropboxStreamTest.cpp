/*
 * Tests DropboxClient uploads at the level of the connection: a 2 GiB file must pass through
 * without being held in memory, and a peer that hangs up midway must produce a FAULT. The movies
 * are sparse files, so their size costs little to create. Both tests run the event loop until
 * Outcome has stored the client's answer.
 */
#include "FakeServer.h"
#include "support/TempHome.h"

#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/net/DropboxClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

using namespace pv;
using testing_support::FakeServer;

namespace {

constexpr double kBound = 60000;

// Peak resident memory of this process, in KiB.
long peakKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel's line reads like 'VmHWM:   1234 kB'; stol skips the blanks and stops at the
    // unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

std::string sparseFile(const std::filesystem::path& dir, uint64_t size) {
    std::string path = (dir / "movie.data").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    // Extending an empty file leaves a hole that reads back as zeros.
    EXPECT_EQ(ftruncate(fileno(f), off_t(size)), 0);
    std::fclose(f);
    return path;
}

// The handlers capture this, so an Outcome must stay in place, neither copied nor moved, while the
// client can still answer.
struct Outcome {
    std::optional<DropboxEvent> answer;
    Connection results, faults;
    explicit Outcome(DropboxClient& c) {
        results = c.on<DropboxEvent>(DropboxEvent::RESULT, [this](DropboxEvent& e) { answer = e; });
        faults = c.on<DropboxEvent>(DropboxEvent::FAULT, [this](DropboxEvent& e) { answer = e; });
    }
};

} // namespace

TEST(DropboxStreamTest, ALargeMovieStreamsWithoutGrowingMemory) {
    testing_support::TempHome home;
    ManualClock clock;
    EventLoop loop{clock};
    // Atomic because the server adds to it on its own thread while the test runs the loop.
    std::atomic<uint64_t> received{0};
    FakeServer server;
    server.server().Put(R"(/1/files_put/dropbox/(.*))", [&](const httplib::Request&, httplib::Response& r,
                                                             const httplib::ContentReader& reader) {
        // The body is counted piece by piece and dropped. The server shares this process, so a
        // stored body would raise the very peak being measured.
        reader([&](const char*, size_t n) {
            received += n;
            return true;
        });
        r.set_content(R"({"path": "/Penvella Videos/big.mov"})", "application/json");
    });
    server.start();
    // Widened before the shift, since 2 << 30 does not fit a 32-bit int.
    constexpr uint64_t size = uint64_t(2) << 30;
    std::string file = sparseFile(home.path(), size);
    DropboxClient client(loop, "k", "s");
    client.contentHost = server.url("");
    // Raised to the file's size so the movie goes in a single put, the one route served here.
    client.singlePutLimit = size;
    Outcome out(client);
    long before = peakKiB();
    client.putFile("Penvella Videos/big.mov", file);
    ASSERT_TRUE(loop.runUntil([&] { return out.answer.has_value(); }, kBound));
    EXPECT_EQ(std::string(out.answer->type()), DropboxEvent::RESULT) << out.answer->message;
    EXPECT_EQ(received.load(), size);
    // Allows 64 MiB of growth, a thirty-second of the movie.
    EXPECT_LT(peakKiB() - before, 64 * 1024) << "the movie was held in memory";
}

TEST(DropboxStreamTest, AConnectionClosedMidUploadIsAFault) {
    testing_support::TempHome home;
    ManualClock clock;
    EventLoop loop{clock};
    // A server that reads part of the request and hangs up.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // The port was left at zero for the system to choose; getsockname fills in the real one for
    // the client's URL.
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::thread peer([listener] {
        int c = ::accept(listener, nullptr, nullptr);
        if (c < 0) return;
        char buf[65536];
        std::size_t got = 0;
        // Stops after about 200000 bytes of an 8 MiB file, so the close comes while most of the
        // upload is outstanding.
        while (got < 200000) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        ::close(c);
    });
    std::string file = sparseFile(home.path(), 8 << 20);
    DropboxClient client(loop, "k", "s");
    client.contentHost = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
    Outcome out(client);
    client.putFile("Penvella Videos/x.mov", file);
    ASSERT_TRUE(loop.runUntil([&] { return out.answer.has_value(); }, kBound));
    EXPECT_EQ(std::string(out.answer->type()), DropboxEvent::FAULT);
    // The thread uses the listening socket, so it is joined before that socket is closed.
    peer.join();
    ::close(listener);
}
