/*
 * Fetches one linked picture over HTTP, decodes it and tells the waiting image nodes how it went.
 * The first listener sets off start(), whose transfer leads to onBytes() and then onDecoded(); a
 * failure along the way ends in fail(). Network and decoder callbacks do their work through the
 * viewer's runCompletion(). After a failure the state is Idle again, so a later listener causes a
 * new attempt.
 */
#include "app/svg/utils/ImageLoader.h"

#include "app/svg/core/SVGViewer.h"
#include "app/svg/nodes/SVGImageNode.h"

#include "platform/display/BitmapData.h"
#include "platform/display/ImageLoader.h"
#include "platform/net/IOErrorEvent.h"
#include "platform/net/URLLoader.h"

#include <algorithm>
#include <cctype>

namespace {

bool isHttpAddress(const std::string& address) {
    std::string head = address.substr(0, 8);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

} // namespace

ImageLoader::ImageLoader(std::string address, SVGViewer* viewer) : imageHref(std::move(address)), viewer_(viewer) {}

ImageLoader::~ImageLoader() { cancel(); }

void ImageLoader::cancel() {
    events_.clear();
    if (http_) http_->close();
    if (decoder_) decoder_->close();
    if (state_ == State::Loading) state_ = State::Idle;
}

void ImageLoader::addListener(SVGImageNode* node) {
    // The node joins the list before start() runs, since start() can fail at once and tell it from
    // within this call.
    listeners.push_back(node);
    switch (state_) {
    case State::Done: node->onImageLoaded(picture_); break;
    case State::Loading: break;
    case State::Idle: start(); break;
    }
}

void ImageLoader::removeListener(SVGImageNode* node) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), node), listeners.end());
}

template <class F> void ImageLoader::tellListeners(F&& f) {
    // A listener may leave (or the viewer be killed) while others are told.
    std::vector<SVGImageNode*> copy = listeners;
    for (SVGImageNode* node : copy) {
        // Looks in the live list again, because the pointer in the copy may belong to a node that
        // an earlier call removed.
        if (std::find(listeners.begin(), listeners.end(), node) == listeners.end()) continue;
        f(*node);
        if (!viewer_ || viewer_->killed()) return;
    }
}

void ImageLoader::start() {
    if (!viewer_ || !viewer_->fetchLinkedImages) return fail("");
    // Other schemes would copy local pictures into published drawings.
    if (!isHttpAddress(imageHref)) return fail("only http and https addresses are fetched");
    state_ = State::Loading;
    pv::HttpRequest request(imageHref);
    request.allowedProtocols = pv::HttpRequest::Http | pv::HttpRequest::Https;
    request.timeoutMs = viewer_->imageTimeoutMs;
    request.maxBodyBytes = viewer_->imageMaxBytes;
    http_ = std::make_unique<pv::URLLoader>();
    events_.clear();
    events_ += http_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        viewer_->runCompletion([this] { onBytes(); });
    });
    events_ += http_->on<pv::IOErrorEvent>(pv::IOErrorEvent::IO_ERROR, [this](pv::IOErrorEvent& e) {
        // A time-out (the transport's 28) or a body over the cap is a refusal worth a line.
        const bool refused = e.errorID == 28 || e.text.find("limit") != std::string::npos;
        const std::string why = refused ? "the transfer failed: " + e.text : std::string();
        viewer_->runCompletion([this, why] { fail(why); });
    });
    http_->load(request);
}

void ImageLoader::onBytes() {
    std::vector<uint8_t> bytes = http_->data();
    if (bytes.empty()) return fail("");
    decoder_ = std::make_unique<pv::ImageLoader>();
    events_ += decoder_->addEventListener(pv::Event::COMPLETE, [this](pv::Event&) {
        viewer_->runCompletion([this] { onDecoded(); });
    });
    events_ += decoder_->addEventListener("ioError", [this](pv::Event&) {
        viewer_->runCompletion([this] { fail(""); });
    });
    decoder_->loadBytes(std::move(bytes));
}

void ImageLoader::onDecoded() {
    std::shared_ptr<pv::BitmapData> picture = decoder_->bitmap();
    if (!picture || picture->width() <= 0 || picture->height() <= 0) return fail("");
    // Widening before the multiplication matters for a size such as 50000 * 50000 = 2500000000,
    // which does not fit a signed 32-bit integer.
    if (!viewer_->takeImagePixels(uint64_t(picture->width()) * uint64_t(picture->height())))
        return fail("the picture is over the viewer's pixel budget");
    events_.clear();
    // Picture and state are set before the nodes are told, so a node added during the round gets
    // the picture straight from addListener().
    picture_ = std::move(picture);
    state_ = State::Done;
    tellListeners([this](SVGImageNode& node) { node.onImageLoaded(picture_); });
}

// An empty refusal means a failure that gets no log line, such as an empty body or a decoder
// error; the nodes are told either way. The state returns to Idle before that, so a node added
// from onImageError() starts a new attempt.
void ImageLoader::fail(const std::string& refusal) {
    events_.clear();
    state_ = State::Idle;
    if (!refusal.empty() && viewer_) viewer_->logOnce("image " + imageHref, "SVGImageNode", "loadImage: " + imageHref + ": " + refusal, 2);
    tellListeners([](SVGImageNode& node) { node.onImageError(); });
}
