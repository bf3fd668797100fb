#pragma once
#include "app/gif/GIFFrame.h"
#include "platform/codec/ByteView.h"
#include "platform/display/Rectangle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads a whole GIF87a/GIF89a file from memory into one full-screen ARGB
// bitmap per frame, with the disposal rules of an animated element: every
// frame is complete on its own, so playback only swaps bitmaps.
class GIFDecoder {
public:
    static constexpr int STATUS_OK = 0;
    static constexpr int STATUS_FORMAT_ERROR = 1;
    static constexpr int STATUS_OPEN_ERROR = 2;
    static constexpr int MaxStackSize = 4096;
    // Frames are held whole, so a tiny file can ask for a huge amount of
    // memory (a large screen times many frames); past this total the read
    // fails instead.
    static constexpr std::size_t DefaultMaxFrameMemory = std::size_t(1) << 30;

    GIFDecoder();

    // Decodes the whole file. 0 success, 1 format error, 2 no bytes given.
    // Throws FileTypeError "Invalid file type" when the data does not begin
    // with "GIF".
    int read(pv::ByteView bytes);

    int getFrameCount() const { return frameCount; }
    // Throws std::out_of_range "Wrong frame number passed" outside 0..count-1.
    const GIFFrame& getFrame(int index) const;
    const GIFFrame& getImage() const { return getFrame(0); }
    int getDelay(int index) const;
    pv::Rectangle getFrameSize() const { return {0, 0, double(width), double(height)}; }
    int getStatus() const { return status; }

    void setMaxFrameMemory(std::size_t bytes) { maxFrameMemory_ = bytes; }

private:
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    using ColourTable = std::array<std::uint32_t, 256>;

    bool err() const { return status != STATUS_OK; }
    int readByte();
    int readShort();
    int readBlock();
    bool readColourTable(ColourTable& table, int entries);
    void readHeader();
    void readContents();
    void readGraphicControlExt();
    void readImage();
    void skip();
    void decodeImageData();
    void buildRowMap();
    void emitRow(int dataRow);
    void fail(const char* reason);
    bool prepareCanvas();
    bool storeFrame();

    // Reading state, in the order a reader of the format meets it.
    pv::ByteView inStream;
    std::size_t pos_ = 0;
    int status = STATUS_OK;
    int width = 0, height = 0;
    bool gctFlag = false;
    int gctSize = 0;
    ColourTable gct{}, lct{};
    ColourTable act{}; // the table in use, its transparent entry cleared
    bool haveAct_ = false;
    int bgIndex = 0;
    std::uint32_t bgColor = 0, lastBgColor = 0;
    bool lctFlag = false, interlace = false;
    int lctSize = 0;
    int ix = 0, iy = 0, iw = 0, ih = 0;
    Rect lastRect;
    std::vector<std::uint32_t> image; // the frame being built (last built frame between images)
    std::vector<std::uint32_t> restoreCanvas_; // the canvas a frame of disposal 3 started from
    const std::uint8_t* block = nullptr;
    int blockSize = 0;
    bool terminatorRead_ = false;
    int dispose = 0, lastDispose = 0;
    bool transparency = false;
    int delay = 0, transIndex = 0;
    std::vector<std::uint16_t> prefix;
    std::vector<std::uint8_t> suffix, pixelStack;
    std::vector<std::uint8_t> pixels; // one row of colour indices
    std::vector<int> rowMap_;         // data row -> image row (interlace)
    std::vector<GIFFrame> frames;
    int frameCount = 0;

    std::size_t maxFrameMemory_ = DefaultMaxFrameMemory;
    const char* failReason_ = nullptr;
};
