#pragma once
#include "app/gif/GIFDecoder.h"
#include "platform/display/Bitmap.h"
#include "platform/display/BitmapData.h"
#include "platform/display/Sprite.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <string>

// The animated GIF of a GIF element: decodes the file once, shows frame 0,
// and while running changes frame every 40 ms in real time (once per tick
// in render mode) whatever the file's delays, signalling "all_done" once
// its draw time has passed. It keeps moving after that until stopped.
class PlayGIF : public pv::Sprite {
public:
    static constexpr const char* ALL_DONE = "all_done";

    PlayGIF();
    ~PlayGIF() override;
    static std::shared_ptr<PlayGIF> create() { return std::make_shared<PlayGIF>(); }

    GIFDecoder gif;
    double targetTime = 0;
    bool slowMode = false;
    uint32_t interval = 0;
    unsigned GIFSize = 0;

    // Decodes the content node's GIF and shows frame 0; false when it is not a usable GIF.
    bool prep(const pugi::xml_node& content);
    // The sum of the frame delays in ms, 500 when that is not above 0.
    double defaultTiming() const;
    std::string getGIFDescription() const;
    // Frame 0 fitted into the bitmap's top-left corner, with this player's filters.
    pv::BitmapData& getSnapshot(pv::BitmapData& target);
    // A draw time that is not a finite number of ms, or below 0, is 0.
    void startRunning(double drawTime, bool renderMode);
    void tick(double framesPerSecond = 25);
    // Steps hold still while the canvas is paused instead.
    void pause() {}
    void resume() {}
    void stopRunning();
    // Shows frame 0 again (a new run).
    void rewind();

    int frameIndex() const { return index_; }
    int steps() const { return steps_; }

private:
    void show(int index);

    std::shared_ptr<pv::Bitmap> shown_;
    int index_ = 0;
    int steps_ = 0;
    bool signalled_ = false;
};
