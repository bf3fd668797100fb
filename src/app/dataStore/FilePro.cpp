#include "app/dataStore/FilePro.h"

#include "platform/io/Files.h"
#include "platform/io/StorageFolder.h"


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

} // namespace

fs::path FilePro::storageRoot() { return pv::StorageFolder::root(); }

FilePro::FilePro(std::string path) : path_(std::move(path)) {
    fs::path p(path_);
    file_ = p.is_absolute() ? p : storageRoot() / p;
}

std::string FilePro::filename() const {
    auto i = path_.rfind('/');
    if (i == std::string::npos || i == 0) return path_;
    return path_.substr(i + 1);
}

bool FilePro::exists() const { return pv::Files::exists(file_); }

bool FilePro::isDirectory() const { return pv::Files::isFolder(file_); }

uint64_t FilePro::size() const { return pv::Files::isFolder(file_) ? 0 : pv::Files::size(file_); }

std::string FilePro::extension() const {
    std::string name = file_.filename().string();
    auto i = name.rfind('.');
    if (i == std::string::npos || i == 0) return "";
    return name.substr(i + 1);
}

std::optional<Bytes> FilePro::readFile() const { return pv::Files::read(file_); }

std::string FilePro::readTextFile() const {
    auto b = readFile();
    if (!b) return "";
    return std::string(b->begin(), b->end());
}

void FilePro::writeFile(const Bytes& bytes, bool append) const {
    if (append)
        pv::Files::append(file_, bytes);
    else
        pv::Files::write(file_, bytes);
}

void FilePro::writeTextFile(const std::string& text) const { pv::Files::write(file_, pv::ByteView(text)); }

void FilePro::appendTextFile(const std::string& text) const { pv::Files::append(file_, pv::ByteView(text + "\n")); }

void FilePro::deleteFile() const {
    if (pv::Files::isFolder(file_)) return;
    pv::Files::remove(file_);
}

std::unique_ptr<std::ifstream> FilePro::getStream() const {
    return std::make_unique<std::ifstream>(pv::Files::openRead(file_));
}

std::vector<FilePro> FilePro::listDirectory() const {
    std::vector<FilePro> out;
    for (auto& p : pv::Files::list(file_)) out.emplace_back(p.string());
    return out;
}

void FilePro::createDirectory() const { pv::Files::makeFolders(file_); }

void FilePro::copyTo(const FilePro& dest) const { pv::Files::copy(file_, dest.file_, true); }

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
