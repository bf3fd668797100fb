/*
 * Walks a folder tree for picture files, then copies one chosen file into memory in timed pieces
 * so the event loop stays free between them. The chosen path is checked afresh when the copy
 * starts, since the file may have changed since it was listed. From then on a single timer drives
 * the work: each block arms the next until the whole size is reached, and COMPLETE is dispatched
 * once. The open stream, the timer id and the position belong to one copy at a time, so starting
 * another drops the current one.
 */
#include "app/screens/edit/images/MobileCamera.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/utilities/LogSource.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"

namespace fs = std::filesystem;

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("screens.edit.images::MobileCamera");
    return s;
}

// The first bytes of a regular file, opened without waiting (a FIFO put in
// place of the file never blocks) and checked again once open.
bool looksLikePicture(const fs::path& path) {
    // O_NOFOLLOW makes the open fail on a symbolic link, so a link swapped in after the caller's
    // check is refused here too.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        uint8_t head[16];
        const ssize_t n = ::read(fd, head, sizeof head);
        ok = n > 0 && pv::ImageDecoder::sniff(head, size_t(n)) != pv::ImageDecoder::Format::Unknown;
    }
    ::close(fd);
    return ok;
}
} // namespace

MobileCamera::MobileCamera() = default;
MobileCamera::~MobileCamera() { cancel(); }

fs::path MobileCamera::picturesFolder() {
    // A variable that is set but empty counts as unset. Without HOME the result is the relative
    // path "Pictures", taken from the working directory.
    if (const char* xdg = std::getenv("XDG_PICTURES_DIR"); xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / "Pictures";
}

std::vector<MobileCamera::Picture> MobileCamera::listPictures(const fs::path& folder) {
    std::vector<Picture> out;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) {
        SupportLog::report(source(), "listPictures: the folder cannot be read: " + ec.message(), 4);
        return out;
    }
    // The cap counts the pictures kept, in walk order and before the sort, so what is sorted is
    // the first MAX_FILES found.
    for (; it != end && out.size() < MAX_FILES; it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& e = *it;
        if (e.is_symlink(ec)) {
            if (e.is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (e.is_directory(ec)) {
            // Entries directly in the folder have depth 0. With MAX_DEPTH 4, a file in a/b/c is
            // still listed, while a/b/c/d is not entered because its depth is 3.
            if (it.depth() + 1 >= MAX_DEPTH) it.disable_recursion_pending();
            continue;
        }
        if (!e.is_regular_file(ec) || !looksLikePicture(e.path())) continue;
        Picture p;
        p.path = e.path();
        p.folder = e.path().parent_path().lexically_relative(folder).string();
        if (p.folder == ".") p.folder.clear();
        struct stat st {};
        // Milliseconds since the epoch: 5 s and 250000000 ns give 5250. If lstat fails the time
        // stays 0, which sorts after later dates.
        if (::lstat(e.path().c_str(), &st) == 0) p.modified = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        out.push_back(std::move(p));
    }
    std::stable_sort(out.begin(), out.end(), [](const Picture& a, const Picture& b) { return a.modified > b.modified; });
    return out;
}

bool MobileCamera::readChosen(const fs::path& path) {
    // An earlier copy ends here even if the new path is then refused; `data` keeps its old bytes
    // until the new file has been opened.
    cancel();
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status) || !looksLikePicture(path)) {
        SupportLog::report(source(), "readChosen: not a picture file: " + path.filename().string(), 4);
        return false;
    }
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > MAX_BYTES) {
        SupportLog::report(source(), "readChosen: the picture is too large or unreadable", 4);
        return false;
    }
    input_.open(path, std::ios::binary);
    if (!input_) return false;
    data.clear();
    totalSize = uint32_t(size);
    // The division rounds down, so a remainder needs further blocks: 1003 bytes go as four blocks
    // of 250 and one of 3. Under 4 bytes the quarter would be 0 and the position would never
    // advance, hence the minimum of 1.
    eachBlock = totalSize / 4;
    if (eachBlock == 0 && totalSize != 0) eachBlock = 1;
    nextPos = 0;
    data.reserve(totalSize);
    // The callback holds only a weak token, so a timer that fires after the object is gone does
    // nothing.
    std::weak_ptr<bool> alive = alive_;
    timer_ = pv::EventLoop::current().setTimeout(
        [this, alive] {
            if (alive.lock()) readBlock();
        },
        BLOCK_DELAY_MS);
    return true;
}

void MobileCamera::readBlock() {
    // The timer that called this has fired, so its id is dropped before anything else; reading()
    // is then already false when COMPLETE is dispatched.
    timer_ = 0;
    uint32_t block = eachBlock;
    if (nextPos + block > totalSize) block = totalSize - nextPos;
    data.resize(size_t(nextPos) + block);
    input_.read(reinterpret_cast<char*>(data.data()) + nextPos, block);
    const auto got = uint32_t(std::max<std::streamsize>(0, input_.gcount()));
    if (got < block) {
        // The file shrank under us: what was read is all there is.
        data.resize(size_t(nextPos) + got);
        totalSize = nextPos + got;
    }
    nextPos += got;
    if (nextPos >= totalSize) {
        // The stream is closed and the state settled before listeners run, so one of them may call
        // readChosen again. Nothing touches the members after the dispatch.
        input_.close();
        pv::Event done(pv::Event::COMPLETE);
        dispatchEvent(done);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    timer_ = pv::EventLoop::current().setTimeout(
        [this, alive] {
            if (alive.lock()) readBlock();
        },
        BLOCK_DELAY_MS);
}

void MobileCamera::cancel() {
    // The destructor comes through here as well, possibly with no current loop, so that case is
    // allowed for. `data` and the position are left as they were.
    if (timer_)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(timer_);
    timer_ = 0;
    if (input_.is_open()) input_.close();
}
