#pragma once
#include "app/svg/core/SVGNode.h"

#include "platform/core/Connection.h"
#include "platform/display/Rectangle.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pv {
class Bitmap;
class BitmapData;
class ImageLoader;
} // namespace pv

// An image element: a picture from a Base64 data address, decoded here, or
// from a linked http(s) address through the root's shared loaders. The node
// counts as rendered only once its picture is placed or has failed.
class SVGImageNode : public SVGNode {
public:
    SVGImageNode(SVGSVGNode* root, pugi::xml_node element, SVGNode* source = nullptr);
    ~SVGImageNode() override;
    const char* className() const override { return "SVGImageNode"; }

    std::shared_ptr<pv::Bitmap> bitmap;
    std::shared_ptr<pv::BitmapData> bitmapData;
    std::optional<pv::Rectangle> clipRect;
    double imageWidth = 0, imageHeight = 0;

    void drawNode() override;
    void applyViewBox() override;
    void kill() override;

    void finishDrawNode();
    void loadImage();
    void loadBytes(std::vector<uint8_t> bytes);
    void onBytesLoaded();
    // `own`: the picture was decoded by this node (not a loader's shared one).
    void onImageLoaded(const std::shared_ptr<pv::BitmapData>& picture, bool own = false);
    std::optional<pv::Rectangle> getClipRect() const;
    void onImageError();

    // The address a data address must have to be decoded here: "data:",
    // lower-case letters and slashes, ";base64,".
    static bool isDataAddress(const std::string& address, std::size_t* payloadStart = nullptr);

private:
    void finishFirstRenderOnce();
    std::unique_ptr<pv::ImageLoader> decoder_;
    pv::Connections decoderEvents_;
};
