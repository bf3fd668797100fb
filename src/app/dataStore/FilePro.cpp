/*
 * Wraps a path in a small handle that resolves it once, at construction, and passes reads, writes
 * and folder work on to the platform's file functions. Uploads are the one part with lasting
 * state: copies of a handle point to the same Shared block, so a listener added on one copy hears
 * a transfer started on another.
 */
#include "app/dataStore/FilePro.h"

#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/io/Files.h"
#include "platform/io/StorageFolder.h"
#include "platform/net/FileUpload.h"
#include "platform/net/HttpRequest.h"

namespace fs = std::filesystem;

// Lives as long as the last copy of the handle; dropping that copy gives up the transfer as well.
struct FilePro::Shared {
    pv::EventDispatcher events;
    std::unique_ptr<pv::FileUpload> upload;
    pv::Connections forward;
    // Can run inside the upload's own event, when the forwarding listener holds the last
    // reference. So the listeners go first and the upload is handed to the event loop instead of
    // being destroyed here.
    ~Shared() {
        forward.clear();
        pv::EventLoop::releaseLater(std::move(upload));
    }
};

fs::path FilePro::storageRoot() { return pv::StorageFolder::root(); }

FilePro::FilePro(std::string path) : path_(std::move(path)), shared_(std::make_shared<Shared>()) {
    fs::path p(path_);
    file_ = p.is_absolute() ? p : storageRoot() / p;
}

// Works on the path as given: "a/b.txt" gives "b.txt", while a path whose only slash is the
// leading one comes back whole.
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
    // A leading dot marks a hidden file, not an extension, so ".hidden" gives "".
    if (i == std::string::npos || i == 0) return "";
    return name.substr(i + 1);
}

std::optional<Bytes> FilePro::readFile() const { return pv::Files::read(file_); }

// A missing file and an empty one both give "".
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

// Adds the line break itself; writeTextFile doesn't.
void FilePro::appendTextFile(const std::string& text) const { pv::Files::append(file_, pv::ByteView(text + "\n")); }

// A folder is silently left alone.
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

FilePro::Shared& FilePro::shared() const { return *shared_; }

pv::EventDispatcher& FilePro::events() const { return shared().events; }

pv::Connection FilePro::addEventListener(const std::string& type, pv::EventDispatcher::Listener fn) {
    return events().addEventListener(type, std::move(fn));
}

void FilePro::removeEventListeners(const std::string& type) { events().removeEventListeners(type); }

// shared_ is null in a handle that has been moved from, hence the check here and in cancel.
bool FilePro::uploading() const { return shared_ && shared_->upload && shared_->upload->uploading(); }

void FilePro::cancel() {
    if (shared_ && shared_->upload) shared_->upload->cancel();
}

void FilePro::upload(const std::string& url, const std::string& fieldName) {
    auto& s = shared();
    // A cancel that throws is only logged, so it can't block the new transfer.
    try {
        cancel();
    } catch (const std::exception& e) {
        SupportLog::report(LogSource::ofClass("dataStore::FilePro"), "upload: " + fieldName + ": " + e.what(), 4);
    }
    // Cut before the old upload is released, so its late events can't pass for those of the new
    // one.
    s.forward.clear();
    pv::EventLoop::releaseLater(std::move(s.upload));
    s.upload = std::make_unique<pv::FileUpload>();
    // The transfer's events reach whoever listens on the handle.
    std::weak_ptr<Shared> weak = shared_;
    for (const char* type : {"open", "progress", "httpStatus", "complete", "ioError"}) {
        s.forward += s.upload->addEventListener(type, [weak](pv::Event& e) {
            if (auto sh = weak.lock()) sh->events.dispatchEvent(*e.clone());
        });
    }
    pv::HttpRequest request(url);
    s.upload->upload(request, file_.string(), fieldName);
}
