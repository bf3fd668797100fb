/*
 * Downloads one picture from a web address or an allowed local file, works out its kind from its
 * bytes and announces COMPLETE with data, isBitmap and isGIF set. load drops any earlier download,
 * checks the scheme and starts the loader; its events lead either to classify and COMPLETE or to
 * fail, which shows the error and dispatches nothing. Listeners are cut before the loader is
 * closed or released, so an abandoned download can't call back.
 */
#include "app/screens/edit/images/LoadImageFromURL.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <pugixml.hpp>

#include "app/screens/system/InstantDialog.h"
#include "app/ui/dialogs/GlobalProgress.h"
#include "app/utilities/LogSource.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/NumberText.h"
#include "platform/core/Event.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"
#include "platform/io/StorageFolder.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"
#include "platform/net/URLLoader.h"

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("screens.edit.images::LoadImageFromURL");
    return s;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Decodes once, left to right: "%20" becomes a blank and "%252F" becomes "%2F", not a slash. An
// incomplete or non-hexadecimal escape stays as typed.
std::string percentDecode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = pv::hexDigitValue(s[i + 1]), lo = pv::hexDigitValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Compares whole path components, so /data/lib2 is not inside /data/lib. The file must already be
// canonical, as only the folder is resolved here.
bool inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    std::error_code ec;
    const auto root = std::filesystem::weakly_canonical(folder, ec);
    if (ec || root.empty()) return false;
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (r->empty()) continue;
        if (f == file.end() || *f != *r) return false;
    }
    // Something must remain below the folder; the folder itself doesn't count.
    return f != file.end();
}
} // namespace

LoadImageFromURL::LoadImageFromURL() = default;

LoadImageFromURL::~LoadImageFromURL() {
    listening_.clear();
    if (loader_) loader_->close();
}

bool LoadImageFromURL::fileAddressAllowed(const std::string& address) {
    if (lower(address.substr(0, 7)) != "file://") return false;
    std::string path = address.substr(7);
    // The query and fragment are cut before decoding, so a "%3F" or "%23" in a file name survives
    // as part of the name.
    const size_t cut = path.find_first_of("?#");
    if (cut != std::string::npos) path.resize(cut);
    path = percentDecode(path);
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
    std::error_code ec;
    // Resolves ".." and symbolic links first, so the folder test sees where the path really leads,
    // even if its last parts don't exist.
    const auto real = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    return inside(real, pv::StorageFolder::root()) || inside(real, PENVELLA_RESOURCE_DIR);
}

void LoadImageFromURL::load(const std::string& address) {
    cancel();
    data.clear();
    isBitmap = isGIF = false;
    GlobalProgress::showProgress(-1);
    // Without a colon the whole address is taken as the scheme, so "example.com/a.png" is refused
    // below.
    const std::string scheme = lower(address.substr(0, address.find(':')));
    if (scheme == "file") {
        if (!fileAddressAllowed(address)) {
            fail("only pictures of the libraries may be read from files");
            return;
        }
    } else if (scheme != "http" && scheme != "https") {
        fail("not a web address");
        return;
    }

    pv::HttpRequest request(address);
    request.maxBodyBytes = MAX_BYTES;
    request.connectTimeoutMs = CONNECT_TIMEOUT_MS;
    request.stallTimeoutMs = STALL_TIMEOUT_MS;
    loader_ = std::make_unique<pv::URLLoader>();
    listening_ += loader_->addEventListener(pv::ProgressEvent::PROGRESS, [](pv::Event& e) {
        auto& p = static_cast<pv::ProgressEvent&>(e);
        // The total can be unknown, and then there is no fraction to show.
        if (p.bytesTotal > 0) GlobalProgress::showProgress(double(p.bytesLoaded) / double(p.bytesTotal));
    });
    listening_ += loader_->addEventListener(pv::IOErrorEvent::IO_ERROR, [this](pv::Event& e) {
        // Copied out of the event because fail gives up the loader that sent it.
        const std::string text = static_cast<pv::IOErrorEvent&>(e).text;
        fail(text.empty() ? "the download failed" : text);
    });
    listening_ += loader_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        std::vector<uint8_t> bytes = loader_->data();
        listening_.clear();
        // The loader is still dispatching this event, so the event loop takes it over for release.
        // loader_ is then empty, and a COMPLETE listener may call load again.
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->postRelease(std::move(loader_));
        loader_.reset();
        const std::string why = classify(bytes);
        if (!why.empty()) {
            fail(why);
            return;
        }
        data = std::move(bytes);
        GlobalProgress::showProgress(1);
        pv::Event done(pv::Event::COMPLETE);
        dispatchEvent(done);
    });
    loader_->load(request);
}

void LoadImageFromURL::cancel() {
    if (!loader_) return;
    listening_.clear();
    loader_->close();
    loader_.reset();
    GlobalProgress::showProgress(1);
}

// Returns an empty string for a picture, else the reason. A GIF sets both flags, so test isGIF
// before isBitmap; an SVG leaves both false.
std::string LoadImageFromURL::classify(const std::vector<uint8_t>& bytes) {
    isBitmap = isGIF = false;
    switch (pv::ImageDecoder::sniff(bytes.data(), bytes.size())) {
    case pv::ImageDecoder::Format::GIF:
        isGIF = isBitmap = true;
        return {};
    case pv::ImageDecoder::Format::PNG:
    case pv::ImageDecoder::Format::JPEG:
        isBitmap = true;
        return {};
    default: break;
    }
    pugi::xml_document doc;
    if (doc.load_buffer(bytes.data(), bytes.size(), pugi::parse_default)) {
        std::string name = doc.document_element().name();
        // Drops a namespace prefix, so a root of "svg:svg" counts as "svg".
        const size_t colon = name.rfind(':');
        if (colon != std::string::npos) name = name.substr(colon + 1);
        if (name == "svg") return {};
    }
    return "not a picture";
}

// Also serves refusals made before a loader exists. data stays empty, as load cleared it.
void LoadImageFromURL::fail(const std::string& why) {
    listening_.clear();
    if (loader_) {
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->postRelease(std::move(loader_));
        loader_.reset();
    }
    SupportLog::report(source(), std::string("load: ") + why, 4);
    GlobalProgress::showProgress(1);
    InstantDialog::show("Error", ERROR_PREFIX + why, false, true);
}
