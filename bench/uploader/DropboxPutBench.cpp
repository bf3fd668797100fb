// The signed, streamed Dropbox put of a 512 MiB movie (a sparse file) to a
// loopback server that reads and drops the bytes, against libcurl alone
// putting the same file to the same server: the client's signing, event
// loop and file streaming should cost little beside the transfer itself.
#include "platform/core/Clock.h"
#include "platform/core/EventLoop.h"
#include "platform/net/DropboxClient.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Sends one large file over HTTP to a server in the same process, once through DropboxClient and
// once through plain libcurl, and reports bytes per second for each. sink() and movie() build the
// server and the file on first use, and both cases share them until the process exits. Each case
// asks for them before its timed loop, so neither the set-up nor the warming read is measured. The
// server only counts what it receives and answers with a small JSON reply.
constexpr uint64_t kSize = uint64_t(512) << 20;

struct Sink {
    httplib::Server server;
    int port = 0;
    std::thread thread;
    Sink() {
        auto drain = [](const httplib::Request&, httplib::Response& r, const httplib::ContentReader& reader) {
            uint64_t got = 0;
            // The body arrives in pieces and is never held whole; returning true asks for the next
            // piece, while false would break off the upload.
            reader([&](const char*, size_t n) {
                got += n;
                return true;
            });
            r.set_content("{\"path\": \"/Penvella Videos/big.mov\", \"bytes\": " + std::to_string(got) + "}",
                          "application/json");
        };
        server.Put(R"(/1/files_put/dropbox/(.*))", drain);
        // Binding before the thread starts makes the port known to url() at once, and letting the
        // system pick it avoids clashes with other programs.
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::yield();
    }
    ~Sink() {
        // stop() makes the listening call return; without it join() would wait forever, and a
        // thread destroyed unjoined ends the process.
        server.stop();
        thread.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

struct Movie {
    std::string path;
    Movie() {
        path = (std::filesystem::temp_directory_path() / ("pv-bench-movie-" + std::to_string(getpid()))).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            // Extending an empty file gives it its full length without writing any data, so it
            // takes almost no disk space.
            if (ftruncate(fileno(f), off_t(kSize)) != 0) path.clear();
            std::fclose(f);
        }
        // Both cases read a warm file: the first read of a hole costs the
        // kernel its zero pages, which would go to whichever runs first.
        if (FILE* r = path.empty() ? nullptr : std::fopen(path.c_str(), "rb")) {
            std::vector<char> buffer(1 << 20);
            // Reads 1 MiB at a time: 512 full reads, then a short one of 0 bytes ends the loop.
            while (std::fread(buffer.data(), 1, buffer.size(), r) == buffer.size()) {
            }
            std::fclose(r);
        }
    }
    ~Movie() {
        if (!path.empty()) std::remove(path.c_str());
    }
};

Sink& sink() {
    static Sink s;
    return s;
}
Movie& movie() {
    static Movie m;
    return m;
}

void dropbox_put_512MiB_ours(benchmark::State& state) {
    const std::string& file = movie().path; // made and warmed before timing
    pv::ManualClock clock;
    pv::EventLoop loop{clock};
    pv::DropboxClient client(loop, "benchappkey0001", "benchsecret0001");
    // Both hosts point at the local server, so no request leaves the machine.
    client.apiHost = client.contentHost = sink().url("");
    client.accessTokenKey = "access";
    client.accessTokenSecret = "secret";
    client.singlePutLimit = kSize; // one streamed put, as the loopback has no size rule
    bool done = false, ok = false;
    auto r = client.on<pv::DropboxEvent>(pv::DropboxEvent::RESULT, [&](pv::DropboxEvent&) { done = ok = true; });
    // A fault sets done but leaves ok false, so the wait ends early and the failure is reported.
    // Running out of the wait's limit shows up the same way.
    auto f = client.on<pv::DropboxEvent>(pv::DropboxEvent::FAULT, [&](pv::DropboxEvent&) { done = true; });
    for (auto _ : state) {
        done = ok = false;
        client.putFile("Penvella Videos/big.mov", file);
        loop.runUntil([&] { return done; }, 600000);
        if (!ok) state.SkipWithError("the put failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

size_t readFile(char* buffer, size_t size, size_t n, void* file) { return std::fread(buffer, size, n, static_cast<FILE*>(file)); }
// Claims every byte of the reply as handled; any smaller count makes curl fail the transfer.
// Without this callback curl would print the reply to stdout.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

void dropbox_put_512MiB_baseline(benchmark::State& state) {
    const std::string& file = movie().path;
    std::string url = sink().url("/1/files_put/dropbox/Penvella%20Videos/big.mov?overwrite=true");
    for (auto _ : state) {
        FILE* in = std::fopen(file.c_str(), "rb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readFile);
        curl_easy_setopt(curl, CURLOPT_READDATA, in);
        // A size known beforehand goes out as Content-Length rather than as chunked encoding.
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(kSize));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
        // An empty value removes the Expect: 100-continue header that curl adds to large uploads,
        // and with it the wait for the server's go-ahead.
        curl_slist* headers = curl_slist_append(nullptr, "Expect:");
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("the put failed");
        // curl does not copy the list, so it can be freed only once the transfer is over.
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        std::fclose(in);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kSize));
}

} // namespace

// The server works on its own thread, so only wall time covers the whole transfer.
BENCHMARK(dropbox_put_512MiB_ours)->Name("dropbox_put_512MiB/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(dropbox_put_512MiB_baseline)->Name("dropbox_put_512MiB/baseline")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
