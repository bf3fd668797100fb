#pragma once
#include "app/dataStore/FilePro.h"
#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"

#include <memory>
#include <string>

class CaptureVideo;
class DrawCanvas;
namespace pv {
class Bitmap;
class DisplayObject;
} // namespace pv

// Renders the project on the main canvas into "output.data" in the cache
// folder, one frame per step: the canvas moves only when stepped, so the
// movie holds 25 frames for every second of project time however long a
// step takes. The canvas is borrowed in render mode and given back on
// completion, failure or cancel.
class SimpleVideo : public pv::EventDispatcher {
public:
    static constexpr const char* VIDEO_FILENAME = "output.data";
    static constexpr const char* MOV = "mov";
    // pv::ProgressEvent (done, total): (0, 1) when capture begins, every
    // tenth frame, (1, 1) when the movie is complete.
    static constexpr const char* PROGRESS = "simple_video_progress";
    static constexpr const char* COMPLETE = "simple_video_complete";
    // An I/O failure: the render stopped, its files are gone, the canvas
    // is given back.
    static constexpr const char* FAILED = "simple_video_failed";

    SimpleVideo(std::shared_ptr<pv::Bitmap> preview, const std::string& format, int width, int height,
                DrawCanvas& canvas, pv::DisplayObject& captureContainer, double frameRate = 25);
    ~SimpleVideo() override;
    SimpleVideo(const SimpleVideo&) = delete;
    SimpleVideo& operator=(const SimpleVideo&) = delete;

    void start();
    // Stops the frame loop; with deleteUnfinished, an unfinished movie and
    // the mixed sound are deleted. Always gives the canvas back.
    void cancel(bool deleteUnfinished = true);

    FilePro filePointer;
    int renderingFrame = 0;
    int totalFrames = 0;
    std::unique_ptr<CaptureVideo> captureVideo;
    DrawCanvas& canvas;
    pv::DisplayObject& captureContainer;
    bool cancelled = false;

    // The movie's length in whole seconds.
    int movieSeconds() const { return movieSeconds_; }
    bool complete() const { return complete_; }
    bool failed() const { return failed_; }

    static int percentOf(double volume);

private:
    void readyToCapture();
    void nextFrame();
    void scheduleStep();
    void videoCaptureAllDone();
    void captureFailed();
    void giveCanvasBack();
    void progress(int done, int total);

    int movieSeconds_ = 0;
    bool complete_ = false;
    bool failed_ = false;
    pv::Connections listening_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
