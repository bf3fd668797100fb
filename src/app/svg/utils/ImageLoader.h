#pragma once
#include "platform/core/Connection.h"

#include <memory>
#include <string>
#include <vector>

class SVGImageNode;
class SVGViewer;

namespace pv {
class BitmapData;
class ImageLoader;
class URLLoader;
} // namespace pv

// The loader of one linked image address, shared by every image node of
// the address: one HTTP request, one decoded picture. Idle (after
// construction and after a failure), loading, or done.
class ImageLoader {
public:
    enum class State { Idle, Loading, Done };

    ImageLoader(std::string address, SVGViewer* viewer);
    ~ImageLoader();
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    const std::string imageHref;
    std::vector<SVGImageNode*> listeners;

    void addListener(SVGImageNode* node);
    // The node left the tree: it hears nothing more.
    void removeListener(SVGImageNode* node);
    // Stops a load under way; nothing more is heard.
    void cancel();
    State state() const { return state_; }
    const std::shared_ptr<pv::BitmapData>& picture() const { return picture_; }

private:
    void start();
    void onBytes();
    void onDecoded();
    // Every listener so far hears of the failure; a refusal is logged once per address.
    void fail(const std::string& refusal);
    template <class F> void tellListeners(F&& f);

    SVGViewer* viewer_;
    State state_ = State::Idle;
    std::unique_ptr<pv::URLLoader> http_;
    std::unique_ptr<pv::ImageLoader> decoder_;
    pv::Connections events_;
    std::shared_ptr<pv::BitmapData> picture_;
};
