/*
 * Brings the start-up content up to date and tells the rest of the program once when that is over.
 * loadEssentials() either refreshes the manifest or works from the cached one; both ways meet in
 * prepare(), which builds the queue and starts processQueue(). The head of the queue then drives
 * the work: each entry is downloaded, registered or dropped, and control returns to processQueue()
 * until nothing is left and closeAndHide() ends the run. Downloads finish later on the event loop,
 * and their handlers take queue_.front() as the entry they belong to, so the head must stay in
 * place while a loader runs.
 */
#include "app/screens/system/GetEssentials.h"

#include "app/DrawGlobals.h"
#include "app/bus/VantrelBus.h"
#include "app/dataStore/AppData.h"
#include "app/dataStore/DrawingData.h"
#include "app/fontTools/PNFont.h"
#include "app/images/EmbedImageLibraries.h"
#include "app/regionalise/GetText.h"
#include "app/screens/system/URLLoaderExtra.h"
#include "app/ui/controls/TextButton.h"
#include "app/ui/controls/Toolbar.h"
#include "app/ui/controls/text/BookText.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/ByteView.h"
#include "platform/codec/Xml.h"
#include "platform/codec/ZipReader.h"
#include "platform/core/EventLoop.h"
#include "platform/display/ImageDecoder.h"
#include "platform/io/Files.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/ProgressEvent.h"
#include "platform/net/URLLoader.h"
#include "platform/shell/Application.h"
#include "platform/shell/SystemBrowser.h"

#include <cerrno>
#include <cstdlib>
#include <random>

namespace {
const LogSource& source() {
    static const LogSource s = LogSource::ofClass("screens.system::GetEssentials");
    return s;
}

// The parts of the manifest this system reads; a document with none of
// them is not a manifest (an error page that happens to be XML).
constexpr const char* kKnownParts[] = {"tandc",       "fonts",        "defaultproject", "offlineImages",
                                       "onlineImages", "didyouknow", "sounds"};

// Versions are compared as whole numbers: leading blanks, a sign and digits,
// anything else reads as 0.
long long asInteger(const char* text) {
    // strtoll sets errno on overflow but does not reset it on success, so an old value has to be
    // cleared first.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    // No digits read, or a number too large for the type, both count as 0. Text after the digits
    // is ignored: "12b" gives 12.
    if (end == text || errno == ERANGE) return 0;
    return v;
}

// Names from the manifest go into the path as they are, with the bytes a
// URL cannot carry escaped (blanks, controls, non-ASCII, query and fragment marks).
std::string escapePath(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Read as unsigned, so bytes from 0x80 up compare as large values and index the hex table
    // correctly. A blank becomes %20 and the two UTF-8 bytes C3 A9 become %C3%A9, while a slash
    // passes unchanged and keeps subfolders working.
    for (unsigned char c : s) {
        if (c <= 0x20 || c >= 0x7F || c == '#' || c == '?' || c == '"' || c == '<' || c == '>' || c == '\\' ||
            c == '^' || c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

bool webAddress(const std::string& url) {
    std::string scheme = pv::HttpRequest(url).scheme();
    return scheme == "http" || scheme == "https";
}

// Whether a cached manifest that cannot be read offline was logged this run.
bool& offlineFailureLogged() {
    static bool logged = false;
    return logged;
}

std::optional<uint32_t> projectID(const std::string& text) {
    // Ten digits are enough for the largest 32-bit value, 4294967295, and keep the 64-bit sum
    // below from overflowing.
    if (text.empty() || text.size() > 10) return std::nullopt;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + uint64_t(c - '0');
    }
    // Ten digits can still be too many: 4294967296 ends here with no value.
    if (v > 0xFFFFFFFFull) return std::nullopt;
    return uint32_t(v);
}
} // namespace

GetEssentials::GetEssentials(pv::EventLoop& loop, AppData& appData)
    : DialogBase(IconJustLogo, true, true, DIALOG_WIDTH, DIALOG_HEIGHT, true, 20, false, true,
                 "screens.system::GetEssentials"),
      loop_(loop), appData_(appData), text_(GetText::message("getessentials_checking_new_content")) {
    topText(GetText::message("getessentials_download_content"));
    status_ = std::make_shared<BookText>(16, 0x474747);
    status_->setMultiline(true);
    status_->setWordWrap(true);
    status_->setSelectable(false);
    status_->setText(text_);
    addContentChild(status_, Alignment::ALIGN_FULL);
    help_ = std::make_shared<TextButton>(GetText::message("aboutvantrel_help_button"),
                                         [this](pv::MouseEvent*) { openHelp(); }, true);
    if (toolbarBottom) toolbarBottom->addChildAligned(help_, Alignment::ALIGN_LEFT);
}

// Ends what could still call into the dialog: the hint interval, the posted start, which holds its
// own copy of alive_ and finds it false, and the loader listeners. The keep-awake request is
// withdrawn only if work is still under way, because closeAndHide() has otherwise done so already.
GetEssentials::~GetEssentials() {
    if (hintTimer_) loop_.clearInterval(hintTimer_);
    *alive_ = false;
    listeners_.clear();
    if (working_) setKeepAwake(false);
}

bool GetEssentials::loadEssentials() {
    // Requested before anything is known; both ways out with false withdraw it again, and a run
    // that starts leaves that to closeAndHide().
    setKeepAwake(true);
    if (appData_.existsLocally()) {
        bool opened = appData_.openData();
        // An unreadable cached manifest matters only offline. With a connection the fetch below
        // may still replace it.
        if (!opened && !DrawGlobals::connection) {
            // Nothing readable to work from: say what is needed rather than
            // "checking" for ever.
            if (!offlineFailureLogged()) {
                // The flag belongs to the process and not to the dialog, so repeated attempts
                // leave one log entry.
                offlineFailureLogged() = true;
                SupportLog::report(source(), "loadEssentials: the cached manifest cannot be read while offline", 4);
            }
            setText(GetText::message("getessentials_connection_required"));
            setKeepAwake(false);
            return false;
        }
        working_ = true;
        if (DrawGlobals::connection) {
            fetchManifest();
        } else {
            // Posted instead of called directly, so that the caller gets its true before prepare()
            // can run through to the closing message. The copied pointer keeps the flag readable
            // even if the dialog is gone by then.
            auto alive = alive_;
            loop_.post([this, alive] {
                if (*alive) prepare();
            });
        }
        return true;
    }
    if (!DrawGlobals::connection) {
        setText(GetText::message("getessentials_connection_required"));
        setKeepAwake(false);
        return false;
    }
    working_ = true;
    fetchManifest();
    return true;
}

void GetEssentials::fetchManifest() {
    // A loader that is still held means a fetch is under way, and a second request is ignored.
    if (manifestLoader_) return;
    std::random_device seed;
    std::mt19937_64 gen(seed());
    // A different number in each address keeps HTTP caches from answering with a stored older
    // manifest.
    double r = std::uniform_real_distribution<double>(0.0, 1000000.0)(gen);
    pv::HttpRequest request(AppData::HANDDRAWN_ONLINE + "?u=" + std::to_string(r));
    manifestLoader_ = std::make_unique<pv::URLLoader>(loop_);
    listeners_ += manifestLoader_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        // The body is copied out before the loader is given away. The loader goes to the loop for
        // release because it is still delivering this very event.
        Bytes body = manifestLoader_->data();
        loop_.postRelease(std::move(manifestLoader_));
        manifestArrived(body);
    });
    listeners_ += manifestLoader_->addEventListener("ioError", [this](pv::Event& e) {
        auto* io = dynamic_cast<pv::IOErrorEvent*>(&e);
        SupportLog::report(source(), "fetchManifest: " + (io ? io->text : std::string("failed")), 3);
        loop_.postRelease(std::move(manifestLoader_));
        // A failed fetch does not end the run; preparation goes on with whatever manifest AppData
        // already holds.
        prepare();
    });
    manifestLoader_->load(request);
}

void GetEssentials::manifestArrived(const Bytes& body) {
    std::string why;
    // The check comes before storing, so an unusable answer leaves the cached manifest as it was.
    // A failure to store is logged, and preparation follows in every case.
    if (usableManifest(body, why)) {
        try {
            appData_.createLocalVersion(body);
        } catch (const std::exception& ex) {
            SupportLog::report(source(), std::string("fetchManifest: ") + ex.what(), 4);
        }
    } else {
        SupportLog::report(source(), "fetchManifest: not stored: " + why, 4);
    }
    prepare();
}

void GetEssentials::prepare() {
    // With no manifest held there is nothing to queue, yet the closing message must still go out
    // for those waiting on it.
    if (!appData_.data) {
        closeAndHide();
        return;
    }
    appData_.initHints();
    // The guard keeps a second interval from being started over the first, whose handle would be
    // lost.
    if (!hintTimer_) hintTimer_ = loop_.setInterval([this] { nextHint(); }, HINT_INTERVAL_MS);
    EmbedImageLibraries::installAndRegister(appData_);
    buildQueue();
    // The status line counts from 1, so the first download shows as number 1.
    fileNumber_ = 1;
    processQueue();
}

// True when the cached list is absent, unreadable or of another version. The test is for
// difference, not for newer: a cached 5 against a manifest 4 is loaded again. A missing version
// reads as 0 on either side.
bool GetEssentials::listNeedsLoading(const std::string& file, const std::string& ver) {
    FilePro cached = DrawGlobals::cachePath(pv::Files::safeName(file, ""));
    if (!cached.exists()) return true;
    auto bytes = cached.readFile();
    pugi::xml_document doc;
    // A file that could not be read is parsed as empty text, which brings it to the same log entry
    // and result as a damaged one.
    auto r = pv::Xml::parse(doc, bytes ? pv::ByteView(*bytes).text() : std::string_view());
    if (!bytes || !r || !doc.document_element()) {
        SupportLog::report(source(), "loadLibraries: " + file + " library: " + (r ? "no list" : r.message), 4);
        return true;
    }
    return asInteger(doc.document_element().attribute("ver").value()) != asInteger(ver.c_str());
}

// Rebuilds the queue from scratch in the order samples, fonts, online lists. Entries that are
// already stored are queued too, with needsLoading false, because processQueue() still has to
// count them and register the lists.
void GetEssentials::buildQueue() {
    queue_.clear();
    total_ = 0;
    if (!appData_.data) return;
    auto root = appData_.data->document_element();
    int count = 0;

    if (!DrawingData::xmlDrawData) DrawingData::openOrCreateData();
    auto index = DrawingData::xmlDrawData ? DrawingData::xmlDrawData->document_element() : pugi::xml_node();
    // A single item in the project index is enough to leave out all samples.
    if (!index.child("item")) {
        auto samples = root.child("defaultproject");
        std::string path = samples.attribute("path").value();
        bool appended = false;
        for (auto item : samples.children("item")) {
            std::string url = item.child("enclosure").attribute("url").value();
            std::string stored = DrawingData::safeDocumentName(url);
            auto id = projectID(item.child("uniqueID").text().get());
            // Without a usable local name and a numeric ID no index entry could be made, so the
            // project and its thumbnail are both left out.
            if (stored.empty() || !id) {
                SupportLog::report(source(), "buildQueue: sample skipped: \"" + url + "\" id \"" +
                                                 item.child("uniqueID").text().get() + "\"", 3);
                continue;
            }
            QueueEntry doc;
            doc.kind = Kind::SampleDocument;
            doc.file = url;
            doc.title = GetText::message("essentials_base_project");
            doc.downloadPath = path;
            doc.xmlFile = url;
            doc.dataFile = url + ".thumb";
            doc.isDoc = true;
            doc.needsLoading = !DrawGlobals::docsPath(stored).exists();
            doc.sampleTitle = item.child("title").text().get();
            doc.sampleID = *id;
            // Copied before the project entry is moved into the queue; only the kind, the file
            // name and the need to load differ. It is queued right behind its project and so is
            // handled after it.
            QueueEntry thumb = doc;
            thumb.kind = Kind::SampleThumbnail;
            thumb.file = url + ".thumb";
            thumb.needsLoading = !DrawGlobals::docsPath(stored + ".thumb").exists();
            // A sample joins the index only once its project file is there.
            if (!doc.needsLoading) {
                DrawingData::appendItem(doc.sampleTitle, doc.sampleID, stored);
                appended = true;
            }
            // Must stay ahead of the moves below, which give the entries away. A stored project
            // with a missing thumbnail adds 1.
            count += int(doc.needsLoading) + int(thumb.needsLoading);
            queue_.push_back(std::move(doc));
            queue_.push_back(std::move(thumb));
        }
        // One write covers all samples found on disk; those still to be fetched are added one by
        // one in downloadDone().
        if (appended) DrawingData::writeDataFile();
    }

    auto fonts = root.child("fonts");
    std::string fontsVer = fonts.attribute("ver").value();
    for (auto font : fonts.children("font")) {
        QueueEntry e;
        e.kind = Kind::Font;
        // The version is part of the file name: version 3 and "a.xml" give "3a.xml". Raising it
        // makes every font's cached name new, so all of them count as missing and are fetched
        // again.
        e.file = fontsVer + font.attribute("fontxml").value();
        e.title = std::string(font.attribute("title").value()) + " font";
        e.downloadPath = font.attribute("download").value();
        e.xmlFile = e.file;
        std::string stored = pv::Files::safeName(e.file, "");
        // Names that isStoreFile() recognises are refused, so that a manifest entry cannot claim
        // one of them in the cache.
        if (stored.empty() || DrawingData::isStoreFile(stored)) {
            SupportLog::report(source(), "buildQueue: font skipped: \"" + e.file + "\"", 3);
            continue;
        }
        e.needsLoading = !DrawGlobals::cachePath(stored).exists();
        count += int(e.needsLoading);
        queue_.push_back(std::move(e));
    }
    total_ = count * 2;

    auto online = root.child("onlineImages");
    std::string listsPath = online.attribute("download").value();
    for (auto lib : online.children()) {
        // Any child element counts as a list, whatever its tag name; comments and text between
        // them are passed over.
        if (lib.type() != pugi::node_element) continue;
        QueueEntry e;
        e.kind = Kind::OnlineList;
        e.file = lib.attribute("infoxml").value();
        e.ver = lib.attribute("ver").value();
        e.title = std::string(lib.attribute("title").value()) + " (online)";
        e.downloadPath = listsPath;
        e.xmlFile = e.file;
        e.dataFile = e.file;
        std::string stored = pv::Files::safeName(e.file, "");
        if (stored.empty() || DrawingData::isStoreFile(stored)) {
            SupportLog::report(source(), "buildQueue: list skipped: \"" + e.file + "\"", 3);
            continue;
        }
        e.needsLoading = listNeedsLoading(e.file, *e.ver);
        ++total_;
        queue_.push_back(std::move(e));
    }
}

// Works through the queue in a loop until an entry has to wait for the network or for a callback.
// processing_ is true while the loop runs and stops a nested call from starting a second one over
// the same queue.
void GetEssentials::processQueue() {
    if (processing_ || ended_) return;
    processing_ = true;
    while (!queue_.empty()) {
        QueueEntry& head = queue_.front();
        if (head.needsLoading) {
            auto url = entryURL(head);
            if (!url) {
                SupportLog::report(source(), "download: refused the address of " + head.file, 3);
                queue_.pop_front();
                continue;
            }
            startDownload(head, *url);
            // Cleared before leaving, or the completion handler's call back into this method would
            // return at once and the queue would stand still.
            processing_ = false;
            return;
        }
        ++fileNumber_;
        if (head.kind == Kind::OnlineList) {
            headDone_ = false;
            // Copied because fileDone() may pop the head while addLibOnly() is still running,
            // which would leave references into the entry dangling.
            std::string title = head.title, file = head.file;
            appData_.addLibOnly(title, file, file, [this] { fileDone(); });
            // If the callback ran inside addLibOnly(), the entry is already popped and the loop
            // goes on without popping again. If not, the method leaves, and the later fileDone()
            // restarts it.
            if (!headDone_) {
                processing_ = false;
                return; // fileDone goes on
            }
            continue;
        }
        queue_.pop_front();
    }
    processing_ = false;
    if (hintTimer_) loop_.clearInterval(hintTimer_);
    hintTimer_ = 0;
    closeAndHide();
}

// Serves both timings of the callback: during the loop it only pops and sets headDone_, afterwards
// it pops and restarts the queue itself. This keeps a long row of cached lists from nesting one
// call per list.
void GetEssentials::fileDone() {
    if (!queue_.empty()) queue_.pop_front();
    if (processing_) {
        headDone_ = true;
        return;
    }
    processQueue();
}

std::optional<std::string> GetEssentials::entryURL(const QueueEntry& e) {
    // For "a b.xml" with version 3 the address ends in "a%20b.xml?ver=3". Entries without a
    // version, the samples and fonts, send the word null instead.
    std::string url = e.downloadPath + escapePath(e.file) + "?ver=" + pv::HttpRequest::percentEncode(e.ver ? *e.ver : "null");
    if (!webAddress(url)) return std::nullopt;
    return url;
}

void GetEssentials::startDownload(const QueueEntry& e, const std::string& url) {
    showStatus(e.title);
    loader_ = std::make_unique<URLLoaderExtra>(loop_);
    loader_->title = e.title;
    loader_->xmlFile = e.xmlFile;
    loader_->datFile = e.dataFile;
    loader_->filename = e.file;
    loader_->isDoc = e.isDoc;
    // Only thumbnails and online lists move the progress bar; for projects and fonts it stays at
    // the 0 set by showStatus().
    bool follow = e.kind == Kind::SampleThumbnail || e.kind == Kind::OnlineList;
    if (follow)
        listeners_ += loader_->on<pv::ProgressEvent>(pv::ProgressEvent::PROGRESS, [this](pv::ProgressEvent& p) {
            // A total of 0 gives no fraction and would divide by zero. Otherwise 50 of 200 bytes
            // gives 0.25.
            if (p.bytesTotal == 0) return;
            progress_ = double(p.bytesLoaded) / double(p.bytesTotal);
            setDialogProgress(progress_);
            if (onChanged) onChanged();
        });
    listeners_ += loader_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        Bytes body = loader_->data();
        // loader_ has to be given up before downloadDone(), since that may start the next download
        // and put a new loader in the same place.
        loop_.postRelease(std::move(loader_));
        downloadDone(body);
    });
    listeners_ += loader_->addEventListener("ioError", [this](pv::Event& ev) {
        auto* io = dynamic_cast<pv::IOErrorEvent*>(&ev);
        loop_.postRelease(std::move(loader_));
        downloadFailed(io ? io->text : "failed");
    });
    loader_->load(pv::HttpRequest(url));
}

void GetEssentials::downloadDone(const Bytes& body) {
    if (queue_.empty()) return;
    QueueEntry head = queue_.front();
    std::string why;
    // downloadFailed() logs and drops the entry itself, so the return is needed to keep the next
    // one from being dropped as well.
    if (!passesCheck(head.kind, body, why)) {
        downloadFailed("not stored: " + why);
        return;
    }
    ++fileNumber_;
    showStatus(head.title + " - extracting");
    std::string stored = pv::Files::safeName(head.file, "");
    // Storing comes first: if it throws, neither the project index nor the library list gets an
    // entry for a file that was not written. The error is logged and the queue moves on.
    try {
        appData_.createLocalVersion(body, stored, head.isDoc);
        if (head.kind == Kind::SampleDocument) {
            DrawingData::appendItem(head.sampleTitle, head.sampleID, stored);
            DrawingData::writeDataFile();
        } else if (head.kind == Kind::OnlineList) {
            appData_.addImageLibraryOnline(head.title, stored);
        }
    } catch (const std::exception& ex) {
        SupportLog::report(source(), "download: " + head.file + ": " + ex.what(), 4);
    }
    dropHead();
}

void GetEssentials::downloadFailed(const std::string& why) {
    if (!queue_.empty()) SupportLog::report(source(), "download: " + queue_.front().file + ": " + why, 3);
    dropHead();
}

// Both outcomes of a download end here, so one bad file costs only its own entry.
void GetEssentials::dropHead() {
    if (!queue_.empty()) queue_.pop_front();
    processQueue();
}

// Tests the content by reading it as its kind, since a server can answer with an error page in
// place of the file. An empty body fails for every kind.
bool GetEssentials::passesCheck(Kind kind, const Bytes& body, std::string& why) {
    if (body.empty()) {
        why = "empty body";
        return false;
    }
    switch (kind) {
    case Kind::SampleDocument: {
        pv::ZipReader zip{pv::ByteView(body)};
        // A damaged archive and one that lacks the project entry both give no value and share one
        // reason text.
        auto entry = zip.ok() ? zip.read(DrawingData::DRAWING_ENTRY) : std::nullopt;
        if (!entry) {
            why = "no project document: " + zip.error();
            return false;
        }
        pugi::xml_document doc;
        auto r = pv::Xml::parse(doc, pv::ByteView(*entry).text());
        if (!r || !doc.child("drawing")) {
            why = r ? "no drawing element" : r.message;
            return false;
        }
        return true;
    }
    case Kind::SampleThumbnail: {
        auto img = pv::ImageDecoder::decode(body);
        if (!img) why = img.error;
        return bool(img);
    }
    case Kind::Font:
        if (PNFont::createFromBytes(body)) return true;
        why = "not a font";
        return false;
    case Kind::OnlineList: {
        pugi::xml_document doc;
        auto r = pv::Xml::parse(doc, pv::ByteView(body).text());
        // A root element is all that is asked of a list; one without entries passes.
        if (!r || !doc.document_element()) {
            why = r ? "no list" : r.message;
            return false;
        }
        return true;
    }
    }
    return false;
}

// The name of the root element is not looked at; one known part directly below it is enough.
bool GetEssentials::usableManifest(const Bytes& body, std::string& why) {
    if (body.empty()) {
        why = "empty body";
        return false;
    }
    pugi::xml_document doc;
    auto r = pv::Xml::parse(doc, pv::ByteView(body).text());
    if (!r) {
        why = r.message;
        return false;
    }
    for (auto part : kKnownParts)
        if (doc.document_element().child(part)) return true;
    why = "no known part";
    return false;
}

std::string GetEssentials::statusLine(const std::string& item, int n, int m) {
    // With 2, 10 and "Lists" the line is the translated text followed by "2 of 10.  Lists". If
    // either number is 0, the item stands alone.
    if (n > 0 && m > 0)
        return GetText::message("getessentials_downloading_file") + " " + std::to_string(n) + " of " +
               std::to_string(m) + ".  " + item;
    return item;
}

void GetEssentials::showStatus(const std::string& item) {
    // Progress is reset before setText(), whose onChanged call would otherwise report the new text
    // with the old file's progress.
    progress_ = 0;
    setDialogProgress(0);
    setText(statusLine(item, fileNumber_, total_));
}

void GetEssentials::setText(const std::string& text) {
    text_ = text;
    status_->setText(text);
    if (onChanged) onChanged();
}

// Hints share the field with the download status, so each one stands until the next status or hint
// replaces it.
void GetEssentials::nextHint() {
    const auto& hints = appData_.hints;
    if (hints.empty()) return;
    // The list is read afresh at each tick and may have become shorter than the stored index. With
    // three hints the order is 0, 1, 2, 0.
    if (hintIndex_ >= hints.size()) hintIndex_ = 0;
    setText(hints[hintIndex_]);
    hintIndex_ = (hintIndex_ + 1) % hints.size();
}

void GetEssentials::openHelp() { pv::SystemBrowser::of(loop_).open(DrawGlobals::URL_HELP); }

void GetEssentials::setKeepAwake(bool on) { pv::Application::of(loop_).setKeepAwake(on); }

void GetEssentials::closeAndHide() {
    // Makes the end happen once: later calls do nothing, and processQueue() also refuses to run
    // after it.
    if (ended_) return;
    ended_ = true;
    working_ = false;
    if (hintTimer_) loop_.clearInterval(hintTimer_);
    hintTimer_ = 0;
    setKeepAwake(false);
    // Told last, so that listeners find working() and ended() in their final state.
    VantrelBus::tell(MSG_ESSENTIALS_LOADED);
}
