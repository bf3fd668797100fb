#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/core/Connection.h"
#include "platform/display/Sprite.h"

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_document;
}
class BookClip;
class SVGViewer;
namespace pv {
class Bitmap;
class BitmapData;
class ImageLoader;
class URLLoader;
} // namespace pv

// A thumbnail in a box: a bitmap fitted or stretched to it, or an SVG
// drawing rasterised to fit 80 x 80, optionally written out as PNG. Tells
// "complete" once shown (and written), "ioError" when the load fails.
class AnySnapshotLoader : public pv::Sprite {
public:
    static constexpr double SVG_FIT = 80;
    static constexpr std::size_t READ_BLOCK = 10240;
    static constexpr double READ_STEP_MS = 10;
    static constexpr const char* IO_ERROR = "ioError";
    // Drawings rasterised at once on a loop; the others wait their turn in order.
    static constexpr int DRAWINGS_AT_ONCE = 3;
    static int drawingsRendering();

    AnySnapshotLoader(int boxWidth, int boxHeight, bool keepAspect);
    ~AnySnapshotLoader() override;

    void setupBitmapFromURL(const std::string& address);
    void loadBitmapURLNow();
    void loadBitmapFromURL(const std::string& address);
    // The caller starts the request after this.
    void loadBitmapFromURLLoader(std::shared_ptr<pv::URLLoader> request);
    void loadSVGFromURL(const std::string& address);
    // With an address the request is started here, else by the caller.
    void loadSVGFromURLLoader(std::shared_ptr<pv::URLLoader> request, const std::string& address = "");
    void loadFromFile(const FilePro& file, std::optional<FilePro> output = std::nullopt);
    void loadFromBytes(std::vector<uint8_t> bytes, bool bitmap, std::optional<FilePro> output = std::nullopt);

    std::shared_ptr<pv::BitmapData> getBitmapData() const;
    void cancelLoader();
    void kill();

    bool loading() const { return inProgress_; }
    bool loadingAnimationShown() const { return animation_ != nullptr; }
    // The shown picture (bitmap or raster), null before.
    const std::shared_ptr<pv::Bitmap>& picture() const { return shown_; }
    // Bytes of a drawing file read so far.
    std::size_t bytesRead() const { return buffer_.size(); }

private:
    // False (logged) for a second load on this object.
    bool begin(const char* what);
    void showLoadingAnimation();
    void removeLoadingAnimation();
    void bitmapLoaded(std::shared_ptr<pv::BitmapData> data);
    void svgText(const std::vector<uint8_t>& bytes);
    void startViewer(std::shared_ptr<pugi::xml_document> doc);
    void svgDone();
    void releaseTurn();
    struct DrawingTurns;
    void readNextBlock();
    void fail(const std::string& why);
    void watchRequest(pv::URLLoader& request, bool asBitmap);
    // Shows the picture and tells "complete"; with an output file, once its
    // PNG (encoded off the loop) is written.
    void complete(std::shared_ptr<pv::BitmapData> data, std::shared_ptr<pv::Bitmap> shown, bool keepData);
    void show(std::shared_ptr<pv::BitmapData> data, std::shared_ptr<pv::Bitmap> shown, bool keepData);

    int boxW_, boxH_;
    bool keepAspect_;
    bool started_ = false, finished_ = false, killed_ = false;
    std::string prepared_;
    bool inProgress_ = false;
    std::unique_ptr<pv::ImageLoader> loader_;
    std::shared_ptr<pv::URLLoader> request_;
    std::shared_ptr<SVGViewer> viewer_;
    std::optional<FilePro> output_;
    std::unique_ptr<std::ifstream> stream_;
    std::vector<uint8_t> buffer_;
    uint64_t fileSize_ = 0;
    uint32_t readTimer_ = 0;
    std::shared_ptr<BookClip> animation_;
    std::shared_ptr<pv::BitmapData> bitmapData_;
    std::shared_ptr<pv::Bitmap> shown_;
    bool holdsTurn_ = false;
    std::shared_ptr<pv::BitmapData> pendingData_; // waiting for its PNG to be written
    std::shared_ptr<pv::Bitmap> pendingShown_;
    pv::Connections listeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
};
