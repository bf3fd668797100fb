#include "app/dataStore/FilePro.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

FilePro::Uploader& uploader() {
    static FilePro::Uploader u;
    return u;
}
FilePro::Canceller& canceller() {
    static FilePro::Canceller c;
    return c;
}

[[noreturn]] void fail(const std::string& what, const fs::path& p) {
    throw std::runtime_error(what + ": " + p.string());
}

void ensureParent(const fs::path& p) {
    auto parent = p.parent_path();
    if (parent.empty()) return;
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw std::runtime_error("cannot create folder " + parent.string() + ": " + ec.message());
}

void writeWhole(const fs::path& p, const char* data, size_t n, bool append) {
    ensureParent(p);
    if (fs::is_directory(p)) fail("a folder stands where a file is expected", p);
    if (append) {
        std::FILE* f = std::fopen(p.c_str(), "ab");
        if (!f) fail("cannot open for append", p);
        bool ok = n == 0 || std::fwrite(data, 1, n, f) == n;
        ok = (std::fclose(f) == 0) && ok;
        if (!ok) fail("write failed", p);
        return;
    }
    // Replace atomically: temporary beside the file, flushed, renamed over.
    fs::path tmp = p;
    tmp += ".tmp-" + std::to_string(::getpid());
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) fail("cannot create", tmp);
    bool ok = n == 0 || std::fwrite(data, 1, n, f) == n;
    ok = (std::fflush(f) == 0) && ok;
    ok = (::fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok) {
        std::remove(tmp.c_str());
        fail("write failed", p);
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    if (ec) {
        std::remove(tmp.c_str());
        throw std::runtime_error("cannot replace " + p.string() + ": " + ec.message());
    }
}

} // namespace

fs::path FilePro::storageRoot() {
    if (const char* home = std::getenv("PENVELLA_HOME"); home && *home) return fs::path(home);
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "penvella";
    const char* h = std::getenv("HOME");
    return fs::path(h ? h : ".") / ".local" / "share" / "penvella";
}

FilePro::FilePro(std::string path) : path_(std::move(path)) {
    fs::path p(path_);
    file_ = p.is_absolute() ? p : storageRoot() / p;
}

std::string FilePro::filename() const {
    auto i = path_.rfind('/');
    if (i == std::string::npos || i == 0) return path_;
    return path_.substr(i + 1);
}

bool FilePro::exists() const {
    std::error_code ec;
    return fs::exists(file_, ec);
}

bool FilePro::isDirectory() const {
    std::error_code ec;
    return fs::is_directory(file_, ec);
}

uint64_t FilePro::size() const {
    std::error_code ec;
    if (!fs::is_regular_file(file_, ec)) return 0;
    auto n = fs::file_size(file_, ec);
    return ec ? 0 : n;
}

std::string FilePro::extension() const {
    std::string name = file_.filename().string();
    auto i = name.rfind('.');
    if (i == std::string::npos || i == 0) return "";
    return name.substr(i + 1);
}

std::optional<Bytes> FilePro::readFile() const {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return std::nullopt;
    if (fs::is_directory(file_, ec)) fail("a folder stands where a file is expected", file_);
    std::FILE* f = std::fopen(file_.c_str(), "rb");
    if (!f) fail("cannot open", file_);
    Bytes out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool bad = std::ferror(f);
    std::fclose(f);
    if (bad) fail("read failed", file_);
    return out;
}

std::string FilePro::readTextFile() const {
    auto b = readFile();
    if (!b) return "";
    return std::string(b->begin(), b->end());
}

void FilePro::writeFile(const Bytes& bytes, bool append) const {
    writeWhole(file_, reinterpret_cast<const char*>(bytes.data()), bytes.size(), append);
}

void FilePro::writeTextFile(const std::string& text) const {
    writeWhole(file_, text.data(), text.size(), false);
}

void FilePro::appendTextFile(const std::string& text) const {
    std::string line = text + "\n";
    writeWhole(file_, line.data(), line.size(), true);
}

void FilePro::deleteFile() const {
    std::error_code ec;
    if (!fs::exists(file_, ec) || fs::is_directory(file_, ec)) return;
    if (!fs::remove(file_, ec) && ec) throw std::runtime_error("cannot delete " + file_.string() + ": " + ec.message());
}

std::unique_ptr<std::ifstream> FilePro::getStream() const {
    auto s = std::make_unique<std::ifstream>(file_, std::ios::binary);
    if (!*s) fail("cannot open", file_);
    return s;
}

std::vector<FilePro> FilePro::listDirectory() const {
    std::vector<FilePro> out;
    std::error_code ec;
    if (!fs::is_directory(file_, ec)) return out;
    std::vector<fs::path> names;
    for (auto it = fs::directory_iterator(file_, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        names.push_back(it->path());
    std::sort(names.begin(), names.end());
    for (auto& n : names) out.emplace_back(n.string());
    return out;
}

void FilePro::createDirectory() const {
    std::error_code ec;
    fs::create_directories(file_, ec);
    if (ec) throw std::runtime_error("cannot create folder " + file_.string() + ": " + ec.message());
}

void FilePro::copyTo(const FilePro& dest) const {
    auto bytes = readFile();
    if (!bytes) fail("cannot copy a missing file", file_);
    dest.writeFile(*bytes);
}

pv::EventDispatcher& FilePro::events() const {
    if (!events_) events_ = std::make_shared<pv::EventDispatcher>();
    return *events_;
}

pv::Connection FilePro::addEventListener(const std::string& type, pv::EventDispatcher::Listener fn) {
    return events().addEventListener(type, std::move(fn));
}

void FilePro::removeEventListeners(const std::string& type) { events().removeEventListeners(type); }

void FilePro::setUploader(Uploader u) { uploader() = std::move(u); }
void FilePro::setCanceller(Canceller c) { canceller() = std::move(c); }

void FilePro::cancel() {
    if (canceller()) canceller()(*this);
}

void FilePro::upload(const std::string& url, const std::string& fieldName) {
    cancel();
    if (uploader()) {
        uploader()(*this, url, fieldName);
        return;
    }
    pv::Event e("ioError");
    events().dispatchEvent(e);
}
