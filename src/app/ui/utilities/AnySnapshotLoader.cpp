/*
 * Loads one picture per object from an address, a request, a file or bytes, and leads to show or
 * fail. Bitmap sources go through a pv::ImageLoader to bitmapLoaded. Drawing sources gather their
 * text for svgText, which parses it, waits for a turn in DrawingTurns and has an SVGViewer draw it
 * before svgDone rasterises the result. Both ways meet in complete, which shows the picture
 * directly or after its PNG is written. finished_ and killed_ stop late callbacks, and posted work
 * carries a weak copy of alive_ because it can outlast the loader.
 */
#include "app/ui/utilities/AnySnapshotLoader.h"

#include "app/drawing/DrawMode.h"
#include "app/svg/core/SVGViewer.h"
#include "app/ui/controls/BookClip.h"
#include "app/ui/defines/IconClass.h"
#include "app/utilities/SupportLog.h"
#include "platform/core/EventLoop.h"
#include "platform/core/WorkerPool.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/ImageLoader.h"
#include "platform/display/PNGEncoder.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <deque>
#include <functional>
#include <cctype>
#include <cmath>

namespace {

const LogSource& source() {
    static const LogSource s = LogSource::ofClass("ui.utilities::AnySnapshotLoader");
    return s;
}

} // namespace

// Drawings rasterise on the loop a few at a time, in the order asked, so a
// page of drawing thumbnails does not slow every frame at once.
struct AnySnapshotLoader::DrawingTurns {
    explicit DrawingTurns(pv::EventLoop&) {}
    int active = 0;
    std::deque<std::pair<std::weak_ptr<bool>, std::function<void()>>> waiting;

    // Runs start at once when a turn is free, else queues it. The turn is counted before start
    // runs, so a start that finishes immediately can call done() and leave the count right.
    // Whoever is started must give the turn back once, through releaseTurn.
    void ask(std::weak_ptr<bool> alive, std::function<void()> start) {
        if (active < DRAWINGS_AT_ONCE) {
            ++active;
            start();
            return;
        }
        waiting.emplace_back(std::move(alive), std::move(start));
    }
    void done() {
        if (active > 0) --active;
        // The condition is tested afresh on each pass because a started drawing may itself call
        // done() and change both the count and the queue.
        while (active < DRAWINGS_AT_ONCE && !waiting.empty()) {
            auto next = std::move(waiting.front());
            waiting.pop_front();
            // A loader destroyed while it waited is skipped without using up a turn.
            if (next.first.expired()) continue;
            ++active;
            next.second();
        }
    }
};

int AnySnapshotLoader::drawingsRendering() {
    auto* loop = pv::EventLoop::currentOrNull();
    return loop ? loop->service<DrawingTurns>().active : 0;
}

// Gives the turn back at most once, however many of fail, svgDone, kill and the destructor call
// it. The flag is cleared before done(), which may start other drawings straight away.
void AnySnapshotLoader::releaseTurn() {
    if (!holdsTurn_) return;
    holdsTurn_ = false;
    if (auto* loop = pv::EventLoop::currentOrNull()) loop->service<DrawingTurns>().done();
}

// Negative box sides become 0, which makes the scale of a fitted or stretched bitmap 0 instead of
// mirroring it.
AnySnapshotLoader::AnySnapshotLoader(int boxWidth, int boxHeight, bool keepAspect)
    : boxW_(std::max(0, boxWidth)), boxH_(std::max(0, boxHeight)), keepAspect_(keepAspect) {}

AnySnapshotLoader::~AnySnapshotLoader() {
    *alive_ = false;
    *cancelled_ = true;
    // The loop is asked for with currentOrNull because a loader may be destroyed when no loop is
    // current.
    if (readTimer_)
        if (auto* loop = pv::EventLoop::currentOrNull()) loop->clearTimeout(readTimer_);
    if (viewer_) viewer_->kill();
    releaseTurn();
}

// Admits the first load only. A killed loader refuses silently, a second load is logged, and
// callers must return on false before they change any state of the running load.
bool AnySnapshotLoader::begin(const char* what) {
    if (killed_) return false;
    if (started_) {
        SupportLog::report(source(), std::string("a second load (") + what + ") on one loader is ignored", 2);
        return false;
    }
    started_ = true;
    return true;
}

// Only remembers the address; loadBitmapURLNow starts the load, so the two can be called at
// different times. After a load has started the address stays as it is, since the error text uses
// it.
void AnySnapshotLoader::setupBitmapFromURL(const std::string& address) {
    if (killed_ || started_) return;
    prepared_ = address;
}

void AnySnapshotLoader::loadBitmapURLNow() {
    // bitmapLoaded and fail both clear prepared_, so a repeated call after the end returns here
    // without a log entry. One made during the load reaches begin and is logged.
    if (prepared_.empty() || finished_) return;
    if (!begin("bitmap address")) return;
    showLoadingAnimation();
    inProgress_ = true;
    loader_ = std::make_unique<pv::ImageLoader>();
    listeners_ += loader_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        bitmapLoaded(loader_->bitmap());
    });
    listeners_ += loader_->addEventListener(pv::ImageLoadEvent::IO_ERROR, [this](pv::Event&) {
        fail("cannot load the picture " + prepared_ + ": " + loader_->error());
    });
    loader_->load(prepared_);
}

void AnySnapshotLoader::loadBitmapFromURL(const std::string& address) {
    setupBitmapFromURL(address);
    loadBitmapURLNow();
}

// Hooks the request's two outcomes. The request must outlive these listeners' use of the raw
// pointer, which is why callers store it in request_ first.
void AnySnapshotLoader::watchRequest(pv::URLLoader& request, bool asBitmap) {
    pv::URLLoader* raw = &request;
    listeners_ += request.addEventListener(pv::Event::COMPLETE, [this, raw, asBitmap](pv::Event&) {
        std::vector<uint8_t> body = raw->data();
        // Leave the request's own dispatch before the request may be dropped.
        std::weak_ptr<bool> alive = alive_;
        pv::EventLoop::current().post([this, alive, asBitmap, body = std::move(body)]() mutable {
            if (alive.expired() || killed_) return;
            if (asBitmap) {
                // The request already took this object's one load, so the mark is lifted to let
                // loadFromBytes pass begin() for the second half of the same load.
                started_ = false;
                loadFromBytes(std::move(body), true, output_);
            } else {
                svgText(body);
            }
        });
    });
    listeners_ += request.addEventListener(pv::IOErrorEvent::IO_ERROR, [this](pv::Event& e) {
        auto* io = dynamic_cast<pv::IOErrorEvent*>(&e);
        std::string why = "the request failed" + (io ? ": " + io->text : std::string());
        std::weak_ptr<bool> alive = alive_;
        pv::EventLoop::current().post([this, alive, why] {
            if (!alive.expired()) fail(why);
        });
    });
}

void AnySnapshotLoader::loadBitmapFromURLLoader(std::shared_ptr<pv::URLLoader> request) {
    if (!request || !begin("bitmap request")) return;
    request_ = std::move(request);
    watchRequest(*request_, true);
}

void AnySnapshotLoader::loadSVGFromURL(const std::string& address) {
    // loadSVGFromURLLoader takes an empty address to mean that the caller starts the request. A
    // single space makes sure the load is started here, so that the outcome is reported.
    loadSVGFromURLLoader(std::make_shared<pv::URLLoader>(), address.empty() ? std::string(" ") : address);
}

void AnySnapshotLoader::loadSVGFromURLLoader(std::shared_ptr<pv::URLLoader> request, const std::string& address) {
    if (!request || !begin("drawing request")) return;
    request_ = std::move(request);
    watchRequest(*request_, false);
    if (!address.empty()) request_->load(pv::HttpRequest(address));
}

void AnySnapshotLoader::loadFromFile(const FilePro& file, std::optional<FilePro> output) {
    std::string ext = file.extension();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // The extension is compared in lower case, so "SVG" counts as a drawing too. Any other
    // extension, or none, is handed to the image loader.
    if (ext != "svg") {
        if (!begin("bitmap file")) return;
        output_ = std::move(output);
        inProgress_ = true;
        loader_ = std::make_unique<pv::ImageLoader>();
        const std::string path = file.file().string();
        listeners_ += loader_->addEventListener(pv::Event::COMPLETE,
                                                [this](pv::Event&) { bitmapLoaded(loader_->bitmap()); });
        listeners_ += loader_->addEventListener(pv::ImageLoadEvent::IO_ERROR, [this, path](pv::Event&) {
            fail("cannot load the picture file " + path + ": " + loader_->error());
        });
        loader_->load(path);
        return;
    }
    if (!begin("drawing file")) return;
    output_ = std::move(output);
    try {
        if (!file.exists()) {
            // Posted, so that ioError comes after this call has returned and the caller has had
            // time to add a listener. The failure to open the file below is handled the same way.
            std::weak_ptr<bool> alive = alive_;
            std::string path = file.path();
            pv::EventLoop::current().post([this, alive, path] {
                if (!alive.expired()) fail("no drawing file " + path);
            });
            return;
        }
        // The size is taken once and decides how much is read; bytes appended to the file later
        // are not picked up.
        fileSize_ = file.size();
        stream_ = file.getStream();
    } catch (const std::exception& e) {
        std::weak_ptr<bool> alive = alive_;
        std::string why = std::string("cannot open the drawing file: ") + e.what();
        pv::EventLoop::current().post([this, alive, why] {
            if (!alive.expired()) fail(why);
        });
        return;
    }
    buffer_.clear();
    // The reservation is capped at 64 MiB, so a huge size does not claim its memory up front. A
    // longer file still loads, with the buffer growing as it is read.
    buffer_.reserve(std::size_t(std::min<uint64_t>(fileSize_, uint64_t(64) << 20)));
    readNextBlock();
}

// Reads one block per turn and sets a timer for the next, which keeps the loop free in between. A
// file of 25000 bytes comes as 10240, 10240 and 4520, with two timers. An empty file skips reading
// and goes to svgText, which reports that it does not parse.
void AnySnapshotLoader::readNextBlock() {
    readTimer_ = 0;
    if (killed_ || !stream_) return;
    const uint64_t left = fileSize_ - std::min<uint64_t>(fileSize_, buffer_.size());
    if (left > 0) {
        const std::size_t want = std::size_t(std::min<uint64_t>(left, READ_BLOCK));
        const std::size_t at = buffer_.size();
        buffer_.resize(at + want);
        stream_->read(reinterpret_cast<char*>(buffer_.data() + at), std::streamsize(want));
        const std::size_t got = std::size_t(std::max<std::streamsize>(0, stream_->gcount()));
        // The buffer is cut back to what really arrived, so bytesRead() never counts bytes that
        // were only asked for.
        buffer_.resize(at + got);
        if (got < want) {
            stream_.reset();
            fail("the drawing file became shorter while it was read");
            return;
        }
    }
    if (buffer_.size() < fileSize_) {
        std::weak_ptr<bool> alive = alive_;
        readTimer_ = pv::EventLoop::current().setTimeout(
            [this, alive] {
                if (!alive.expired()) readNextBlock();
            },
            READ_STEP_MS);
        return;
    }
    stream_.reset();
    // The text leaves the member before parsing, so bytesRead() drops back to 0 once the file is
    // complete.
    std::vector<uint8_t> bytes = std::move(buffer_);
    buffer_ = {};
    svgText(bytes);
}

void AnySnapshotLoader::loadFromBytes(std::vector<uint8_t> bytes, bool bitmap, std::optional<FilePro> output) {
    if (!begin(bitmap ? "bitmap bytes" : "drawing bytes")) return;
    output_ = std::move(output);
    if (!bitmap) {
        // Parsing and rendering come on later turns, as for the other sources.
        std::weak_ptr<bool> alive = alive_;
        pv::EventLoop::current().post([this, alive, bytes = std::move(bytes)] {
            if (!alive.expired() && !killed_) svgText(bytes);
        });
        return;
    }
    inProgress_ = true;
    loader_ = std::make_unique<pv::ImageLoader>();
    listeners_ += loader_->addEventListener(pv::Event::COMPLETE,
                                            [this](pv::Event&) { bitmapLoaded(loader_->bitmap()); });
    listeners_ += loader_->addEventListener(pv::ImageLoadEvent::IO_ERROR, [this](pv::Event&) {
        fail("cannot decode the picture bytes: " + loader_->error());
    });
    loader_->loadBytes(std::move(bytes));
}

void AnySnapshotLoader::showLoadingAnimation() {
    animation_ = AssetBookLoadingProgress.create();
    // The art is laid out as a 360 x 360 square and scaled by the box height alone. In a box of
    // 200 x 90 the scale is 0.25, so it is 90 wide and sits at x = (200 - 90) / 2 = 55, y = 0.
    const double s = boxH_ / 360.0;
    animation_->setScaleX(s);
    animation_->setScaleY(s);
    animation_->setX((boxW_ - 360 * s) / 2);
    animation_->setY((boxH_ - 360 * s) / 2);
    if (auto book = std::dynamic_pointer_cast<pv::FrameClip>(animation_->getChildByName("book")))
        book->gotoAndPlay(1);
    addChild(animation_);
}

void AnySnapshotLoader::removeLoadingAnimation() {
    if (!animation_) return;
    if (auto book = std::dynamic_pointer_cast<pv::FrameClip>(animation_->getChildByName("book"))) book->stop();
    if (animation_->parent() == this) removeChild(animation_.get());
    animation_.reset();
}

// The single way into failure: the first call wins, and calls after a success or a kill do
// nothing. loader_ is kept, since this may run inside that loader's own dispatch. The event goes
// out last, when the state is settled, because a listener may call kill().
void AnySnapshotLoader::fail(const std::string& why) {
    if (killed_ || finished_) return;
    finished_ = true;
    inProgress_ = false;
    prepared_.clear();
    removeLoadingAnimation();
    if (viewer_) {
        viewer_->kill();
        viewer_.reset();
    }
    releaseTurn();
    SupportLog::report(source(), "thumbnail not made: " + why, 3);
    pv::Event e(IO_ERROR);
    dispatchEvent(e);
}

// Without an output file the picture is shown at once. With one, it waits in the pending members
// while a worker encodes, and the returned task writes the file back on the loop. COMPLETE
// therefore means that the file exists, and a failed encoding or write ends in ioError with no
// picture shown.
void AnySnapshotLoader::complete(std::shared_ptr<pv::BitmapData> data, std::shared_ptr<pv::Bitmap> shown,
                                 bool keepData) {
    if (!output_) {
        show(std::move(data), std::move(shown), keepData);
        return;
    }
    // The worker encodes a copy (the picture itself may be drawn meanwhile)
    // and holds nothing of the display tree.
    std::shared_ptr<pv::BitmapData> copy = data->clone();
    pendingData_ = std::move(data);
    pendingShown_ = std::move(shown);
    std::weak_ptr<bool> alive = alive_;
    pv::WorkerPool::shared().run(
        pv::EventLoop::current(),
        [this, alive, copy, keepData]() mutable -> pv::EventLoop::Task {
            auto png = std::make_shared<std::vector<uint8_t>>(pv::PNGEncoder::encode(*copy));
            // Frees the copied pixels on the worker instead of keeping them until the loop gets
            // round to the task.
            copy.reset();
            return [this, alive, png, keepData] {
                // The weak token must be tested first, since the other conditions read members of
                // a loader that may be gone.
                if (alive.expired() || killed_ || finished_ || !output_ || !pendingShown_) return;
                if (png->empty()) {
                    fail("cannot encode the PNG for " + output_->path());
                    return;
                }
                try {
                    output_->writeFile(*png);
                } catch (const std::exception& e) {
                    fail("cannot write " + output_->path() + ": " + e.what());
                    return;
                }
                auto data = std::move(pendingData_);
                auto shown = std::move(pendingShown_);
                show(std::move(data), std::move(shown), keepData);
            };
        },
        cancelled_);
}

// keepData is true for bitmaps and false for drawings, whose raster getBitmapData finds through
// the shown child instead. finished_ is set before the event so that listeners already see the
// final state.
void AnySnapshotLoader::show(std::shared_ptr<pv::BitmapData> data, std::shared_ptr<pv::Bitmap> shown, bool keepData) {
    if (keepData) bitmapData_ = std::move(data);
    shown_ = shown;
    addChild(shown);
    finished_ = true;
    pv::Event e(pv::Event::COMPLETE);
    dispatchEvent(e);
}

void AnySnapshotLoader::bitmapLoaded(std::shared_ptr<pv::BitmapData> data) {
    if (killed_ || finished_) return;
    if (!data || data->width() <= 0 || data->height() <= 0) {
        fail("the picture has no size");
        return;
    }
    prepared_.clear();
    inProgress_ = false;
    removeLoadingAnimation();
    const double bw = data->width(), bh = data->height();
    auto shown = std::make_shared<pv::Bitmap>(data, true);
    // Fitting takes the smaller ratio and centres the rest. A picture of 200 x 50 in a box of 100
    // x 100 gets min(0.5, 2) = 0.5, so it is 100 x 25 at y = 37.5. Small pictures are enlarged by
    // the same rule. Stretching fills the box with a separate scale for each side.
    if (keepAspect_) {
        const double s = std::min(boxW_ / bw, boxH_ / bh);
        shown->setScaleX(s);
        shown->setScaleY(s);
        shown->setX((boxW_ - bw * s) / 2);
        shown->setY((boxH_ - bh * s) / 2);
    } else {
        shown->setScaleX(boxW_ / bw);
        shown->setScaleY(boxH_ / bh);
    }
    complete(std::move(data), std::move(shown), true);
}

void AnySnapshotLoader::svgText(const std::vector<uint8_t>& bytes) {
    if (killed_ || finished_) return;
    auto doc = std::make_shared<pugi::xml_document>();
    // load_buffer parses a private copy, so the caller's bytes may go as soon as this returns,
    // even if the document then waits for its turn.
    pugi::xml_parse_result r = doc->load_buffer(bytes.data(), bytes.size());
    if (!r || !doc->document_element()) {
        fail(std::string("the drawing does not parse: ") + (r ? "no root element" : r.description()));
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    pv::EventLoop::current().service<DrawingTurns>().ask(alive, [this, doc]() mutable {
        // The turn is already counted when this runs. It is marked as held before the check, so
        // that a loader killed while waiting can hand it back through releaseTurn.
        holdsTurn_ = true;
        if (killed_ || finished_) {
            releaseTurn();
            return;
        }
        startViewer(std::move(doc));
    });
}

void AnySnapshotLoader::startViewer(std::shared_ptr<pugi::xml_document> doc) {
    viewer_ = std::make_shared<SVGViewer>(DrawMode::MODE_DEFAULT, nullptr, false, true, 0);
    // The listener is added before setXml, so it is in place however early the viewer finishes.
    // Should the event come again, svgDone finds viewer_ empty and returns.
    listeners_ += viewer_->addEventListener(SVGViewer::ALL_DONE, [this](pv::Event&) {
        std::weak_ptr<bool> alive = alive_;
        // Leave the viewer's frame before it is killed.
        pv::EventLoop::current().post([this, alive] {
            if (!alive.expired()) svgDone();
        });
    });
    viewer_->setXml(std::move(doc));
}

void AnySnapshotLoader::svgDone() {
    if (killed_ || finished_ || !viewer_) return;
    auto holder = std::make_shared<pv::Sprite>();
    holder->addChild(viewer_);
    const pv::Rectangle b = holder->getBounds(holder.get());
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; infinite ones
    // need the separate test.
    if (!(b.width > 0) || !(b.height > 0) || !std::isfinite(b.width) || !std::isfinite(b.height)) {
        holder->removeChild(viewer_.get());
        fail("the drawing has no size");
        return;
    }
    // A drawing of 160 x 80 gets s = min(0.5, 1) = 0.5 and a raster of 80 x 40. The lower limit of
    // 1 keeps very thin drawings valid: 8000 x 10 gives s = 0.01 and a height of floor(0.1) = 0,
    // raised to 1.
    const double s = std::min(SVG_FIT / b.width, SVG_FIT / b.height);
    const int rw = std::max(1, int(std::floor(b.width * s))), rh = std::max(1, int(std::floor(b.height * s)));
    auto raster = pv::BitmapData::create(rw, rh, true, 0x00FFFFFF);
    // The matrix scales by s and moves the origin to the raster's corner: with s = 0.5 an origin
    // of (20, 10) gives tx = -10 and ty = -5.
    const pv::Point origin = viewer_->topLeft ? *viewer_->topLeft : pv::Point(b.x, b.y);
    pv::Matrix m;
    m.a = s;
    m.d = s;
    m.tx = -origin.x * s;
    m.ty = -origin.y * s;
    raster->draw(*holder, m, {}, pv::BlendMode::Normal, std::nullopt, true);
    // The viewer is dropped only after draw has taken its pixels. The turn goes back before
    // complete, so encoding a PNG does not hold up waiting drawings.
    holder->removeChild(viewer_.get());
    viewer_->kill();
    viewer_.reset();
    releaseTurn();
    auto shown = std::make_shared<pv::Bitmap>(raster, true);
    // The raster is centred but not scaled to the box, and rounding puts it on whole pixels. In a
    // box of 60 x 60 an 80 x 40 raster lies at (-10, 10), so it reaches past both sides.
    shown->setX(std::round((boxW_ - rw) / 2.0));
    shown->setY(std::round((boxH_ - rh) / 2.0));
    complete(std::move(raster), std::move(shown), false);
}

// Null until a picture is shown; one still waiting for its PNG does not count.
std::shared_ptr<pv::BitmapData> AnySnapshotLoader::getBitmapData() const {
    if (bitmapData_) return bitmapData_;
    for (const auto& c : children())
        if (auto* b = dynamic_cast<const pv::Bitmap*>(c.get()); b && b->bitmapData()) return b->bitmapData();
    return nullptr;
}

// Acts only while an image loader is at work, because just those paths set inProgress_. A request
// still running and a drawing are left alone; kill() ends them.
void AnySnapshotLoader::cancelLoader() {
    if (!inProgress_) return;
    if (loader_) loader_->close();
    inProgress_ = false;
}

// Ends the load for good without sending an event of its own; further calls do nothing. The
// listeners are cleared before the loader and the request are closed, so nothing that closing
// sends can reach this object. Work already posted or queued finds killed_ set and stops.
void AnySnapshotLoader::kill() {
    if (killed_) return;
    killed_ = true;
    *cancelled_ = true;
    removeLoadingAnimation();
    if (viewer_) {
        viewer_->kill();
        viewer_.reset();
    }
    releaseTurn();
    if (readTimer_) pv::EventLoop::current().clearTimeout(readTimer_);
    readTimer_ = 0;
    stream_.reset();
    buffer_ = {};
    listeners_.clear();
    removeChildren();
    // Bitmaps may be shared with other thumbnails: only the references go.
    shown_.reset();
    bitmapData_.reset();
    pendingShown_.reset();
    pendingData_.reset();
    if (loader_) loader_->close();
    if (request_) request_->close();
    request_.reset();
    inProgress_ = false;
}
