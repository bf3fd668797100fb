/*
 * Turns the bytes of a GIF into a list of full-screen ARGB frames. read() clears the state, checks
 * the header and then walks the blocks: a graphic control extension leaves its delay, disposal and
 * transparency in members, and the image after it picks them up. Images are drawn onto one shared
 * canvas, which prepareCanvas() sets up from the previous frame, decodeImageData() fills row by
 * row and storeFrame() copies out. Damage is recorded through fail() and the loops stop on err();
 * data without the GIF signature throws instead.
 */
#include "app/gif/GIFDecoder.h"

#include "app/gif/FileTypeError.h"
#include "platform/core/Log.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {
constexpr int NullCode = -1;
}

// The stack has one place more than the code table, because a code equal to the free entry pushes
// an extra byte on top of the chain it repeats.
GIFDecoder::GIFDecoder()
    : prefix(MaxStackSize), suffix(MaxStackSize), pixelStack(MaxStackSize + 1) {}

void GIFDecoder::fail(const char* reason) {
    if (status == STATUS_OK) failReason_ = reason;
    status = STATUS_FORMAT_ERROR;
}

int GIFDecoder::read(pv::ByteView bytes) {
    // A decoder is read once in practice; resetting everything keeps a second
    // read from inheriting the first file's extension state.
    status = STATUS_OK;
    failReason_ = nullptr;
    frames.clear();
    frameCount = 0;
    gct.fill(0);
    lct.fill(0);
    act.fill(0);
    haveAct_ = false;
    gctFlag = lctFlag = interlace = transparency = false;
    gctSize = lctSize = 0;
    width = height = 0;
    bgIndex = 0;
    bgColor = lastBgColor = 0;
    ix = iy = iw = ih = 0;
    lastRect = {};
    dispose = lastDispose = 0;
    delay = transIndex = 0;
    image.clear();
    image.shrink_to_fit();
    restoreCanvas_.clear();
    restoreCanvas_.shrink_to_fit();
    block = nullptr;
    blockSize = 0;

    inStream = bytes;
    pos_ = 0;
    if (bytes.empty()) {
        status = STATUS_OPEN_ERROR;
        return status;
    }
    readHeader();
    if (!err()) readContents();
    inStream = {};
    // Frames stored before the damage stay in the list and are counted, so a caller has to look at
    // the returned status and not just at getFrameCount().
    if (err()) {
        pv::Log::write(pv::Log::InvalidData, "GIFDecoder",
                       std::string("GIF read failed: ") + (failReason_ ? failReason_ : "format error") +
                           " (" + std::to_string(frameCount) + " frames read)");
    }
    return status;
}

const GIFFrame& GIFDecoder::getFrame(int index) const {
    if (index < 0 || index >= frameCount) throw std::out_of_range("Wrong frame number passed");
    return frames[std::size_t(index)];
}

int GIFDecoder::getDelay(int index) const {
    if (index < 0 || index >= frameCount) return -1;
    return frames[std::size_t(index)].delay;
}

// At the end of the data this returns 0 and sets the error, without moving on, so a caller can
// read several bytes and check err() once afterwards.
int GIFDecoder::readByte() {
    if (pos_ >= inStream.size()) {
        fail("data ends early");
        return 0;
    }
    return inStream.data()[pos_++];
}

// Low byte first: 0x40 then 0x01 gives 0x0140, or 320. The first read has its own statement
// because C++ does not fix the order in which the two sides of | are evaluated.
int GIFDecoder::readShort() {
    int lo = readByte();
    return lo | (readByte() << 8);
}

// Points block into the input without copying and returns the number of bytes really there, while
// blockSize keeps the stated length. With 200 stated and 50 left it returns 50 and sets the error.
// A length of 0 ends a run of sub-blocks.
int GIFDecoder::readBlock() {
    blockSize = readByte();
    int n = 0;
    if (blockSize > 0) {
        std::size_t avail = inStream.size() - pos_;
        n = int(std::min<std::size_t>(std::size_t(blockSize), avail));
        block = inStream.data() + pos_;
        pos_ += std::size_t(n);
        if (n < blockSize) fail("data sub-block runs past the end");
    }
    return n;
}

// Entries past the stated count stay 0, which emitRow() takes as leaving the pixel alone. Real
// colours get full alpha, so black is 0xFF000000 and cannot be mistaken for that 0.
bool GIFDecoder::readColourTable(ColourTable& table, int entries) {
    table.fill(0);
    std::size_t need = std::size_t(entries) * 3;
    if (inStream.size() - pos_ < need) {
        pos_ = inStream.size();
        fail("colour table cut short");
        return false;
    }
    const std::uint8_t* p = inStream.data() + pos_;
    for (int i = 0; i < entries; ++i, p += 3)
        table[std::size_t(i)] = 0xFF000000u | (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    pos_ += need;
    return true;
}

void GIFDecoder::readHeader() {
    char id[6];
    for (char& c : id) c = char(readByte());
    if (std::memcmp(id, "GIF", 3) != 0) {
        fail("not a GIF");
        inStream = {};
        throw FileTypeError("Invalid file type");
    }
    // Logical screen descriptor; the version, colour resolution, sort flag
    // and aspect ratio change nothing here.
    width = readShort();
    height = readShort();
    int packed = readByte();
    gctFlag = (packed & 0x80) != 0;
    gctSize = 2 << (packed & 7);
    bgIndex = readByte();
    readByte();
    if (gctFlag && !err()) {
        if (readColourTable(gct, gctSize)) bgColor = gct[std::size_t(bgIndex)];
    }
}

void GIFDecoder::readContents() {
    bool done = false;
    while (!done && !err()) {
        int code = readByte();
        if (err()) break;
        switch (code) {
        case 0x2C:
            readImage();
            break;
        case 0x21:
            if (readByte() == 0xF9) readGraphicControlExt();
            else skip();
            break;
        case 0x3B:
            done = true;
            break;
        case 0x00:
            break;
        default:
            fail("unknown block");
            break;
        }
    }
}

// The values stay set until the next such extension, so an image without one of its own reuses
// them. A packed byte of 0x09 gives disposal 2 with transparency on; a stored delay of 10, in
// hundredths of a second, becomes 100 ms.
void GIFDecoder::readGraphicControlExt() {
    readByte(); // block size, taken as 4 whatever it says
    int packed = readByte();
    dispose = (packed & 0x1C) >> 2;
    if (dispose == 0) dispose = 1;
    transparency = (packed & 1) != 0;
    delay = readShort() * 10;
    transIndex = readByte();
    readByte(); // terminator
}

void GIFDecoder::skip() {
    do {
        readBlock();
    } while (blockSize > 0 && !err());
}

void GIFDecoder::readImage() {
    ix = readShort();
    iy = readShort();
    iw = readShort();
    ih = readShort();
    int packed = readByte();
    lctFlag = (packed & 0x80) != 0;
    interlace = (packed & 0x40) != 0;
    lctSize = 2 << (packed & 7);
    if (err()) return;

    if (lctFlag) {
        if (!readColourTable(lct, lctSize)) return;
        act = lct;
        haveAct_ = true;
    } else {
        // Copied, because the transparent entry is zeroed below and the global table must stay
        // whole for later images.
        act = gct;
        haveAct_ = gctFlag;
        if (bgIndex == transIndex) bgColor = 0;
    }
    if (transparency) act[std::size_t(transIndex)] = 0;
    if (!haveAct_) {
        fail("image without a colour table");
        return;
    }
    if (!prepareCanvas()) return;

    decodeImageData();
    // Decoding can stop before the sub-blocks end, and what is left must be passed over to reach
    // the next block. If the terminator was already read, skipping again would swallow bytes of
    // that next block.
    if (!terminatorRead_ && !err()) skip();
    if (err()) return;
    if (!storeFrame()) return;

    lastDispose = dispose;
    lastRect = {ix, iy, iw, ih};
    lastBgColor = bgColor;
    lctFlag = false;
}

// Sets the frame's starting pixels from the previous frames, as the
// previous frame's disposal method says.
bool GIFDecoder::prepareCanvas() {
    if (width <= 0 || height <= 0) {
        fail("empty logical screen");
        return false;
    }
    // Pixels plus what a bitmap object costs besides them, so that a file of
    // countless tiny frames is bounded too.
    const std::size_t frameBytes = std::size_t(width) * std::size_t(height) * 4 + 1024;
    // The canvas itself plus every frame kept, this one included, and the
    // starting canvas a restoring frame keeps.
    if (frameBytes > maxFrameMemory_ / std::size_t(frameCount + (dispose == 3 ? 3 : 2))) {
        // With the default limit of 2^30 bytes, a 1000 by 1000 screen costs 4,001,024 bytes a
        // frame, so 267 frames without disposal 3 pass and the 268th fails here. Dividing the
        // limit, where the total could have been multiplied out, keeps the test from overflowing.
        fail("frames would exceed the frame memory limit");
        return false;
    }
    const std::size_t n = std::size_t(width) * std::size_t(height);
    if (image.size() != n) image.assign(n, 0);

    if (frameCount == 0 || lastDispose == 0) {
        std::fill(image.begin(), image.end(), 0u);
    } else if (lastDispose == 3) {
        // Back to the canvas the previous frame started from: a frame two
        // before that was itself disposed no longer shows what it drew.
        if (restoreCanvas_.size() == n) image.swap(restoreCanvas_);
        else std::fill(image.begin(), image.end(), 0u);
    } else if (lastDispose == 2) {
        // The canvas still holds the previous frame.
        std::uint32_t c = transparency ? 0u : lastBgColor;
        int x0 = std::min(lastRect.x, width), x1 = std::min(lastRect.x + lastRect.width, width);
        int y0 = std::min(lastRect.y, height), y1 = std::min(lastRect.y + lastRect.height, height);
        for (int y = y0; y < y1; ++y)
            std::fill(image.begin() + std::ptrdiff_t(y) * width + x0, image.begin() + std::ptrdiff_t(y) * width + x1, c);
    }
    // Copied before anything is drawn, as the next frame goes back to this state. Disposal 1
    // matches no branch above, so the frame after it is simply drawn over what is there.
    if (dispose == 3) restoreCanvas_ = image;
    else restoreCanvas_.clear();
    return true;
}

bool GIFDecoder::storeFrame() {
    GIFFrame frame;
    frame.delay = delay;
    if (!frame.assignPixels(image, width, height)) {
        fail("frame bitmap could not be made");
        return false;
    }
    frames.push_back(std::move(frame));
    ++frameCount;
    return true;
}

// For 10 rows the passes give 0 8, then 4, then 2 6, then 1 3 5 7 9. Without interlacing the
// contents are not used.
void GIFDecoder::buildRowMap() {
    rowMap_.resize(std::size_t(ih));
    if (!interlace) return;
    static constexpr int start[4] = {0, 4, 2, 1};
    static constexpr int step[4] = {8, 8, 4, 2};
    std::size_t r = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (int line = start[pass]; line < ih; line += step[pass]) rowMap_[r++] = line;
}

// Writes one decoded row of colour indices onto the canvas: clipped to the
// screen, transparent and colourless indices keeping the pixel below.
void GIFDecoder::emitRow(int dataRow) {
    int line = iy + (interlace ? rowMap_[std::size_t(dataRow)] : dataRow);
    if (line >= height) return;
    int x1 = std::min(ix + iw, width);
    if (ix >= x1) return;
    std::uint32_t* dst = image.data() + std::size_t(line) * std::size_t(width);
    const std::uint8_t* src = pixels.data() - ix;
    for (int x = ix; x < x1; ++x) {
        std::uint32_t c = act[src[x]];
        if (c != 0) dst[x] = c;
    }
}

// LZW of the GIF89a standard: variable code length up to 12 bits, least
// significant bit first across the image's data sub-blocks.
void GIFDecoder::decodeImageData() {
    terminatorRead_ = false;
    const int dataSize = readByte();
    if (err()) return;
    if (dataSize > 11) {
        fail("LZW minimum code size out of range");
        return;
    }
    // For a data size of 2, colours are codes 0 to 3, clear is 4, end is 5, the first free entry
    // is 6 and codes start at 3 bits.
    const int clear = 1 << dataSize;
    const int endOfInformation = clear + 1;
    int available = clear + 2;
    int oldCode = NullCode;
    int codeSize = dataSize + 1;
    int codeMask = (1 << codeSize) - 1;
    for (int code = 0; code < MaxStackSize; ++code) {
        prefix[std::size_t(code)] = 0;
        suffix[std::size_t(code)] = code < clear ? std::uint8_t(code) : 0;
    }
    if (pixels.size() < std::size_t(iw)) pixels.resize(std::size_t(iw));
    buildRowMap();

    std::uint8_t* const stack = pixelStack.data();
    std::uint16_t* const pre = prefix.data();
    std::uint8_t* const suf = suffix.data();
    std::uint8_t* const out = pixels.data();

    int datum = 0, bits = 0, count = 0, top = 0, first = 0;
    const std::uint8_t* bp = nullptr;
    int col = 0, row = 0;
    bool finished = (iw == 0 || ih == 0);
    while (!finished) {
        if (top == 0) {
            if (bits < codeSize) {
                if (count == 0) {
                    count = readBlock();
                    if (count <= 0) {
                        terminatorRead_ = (blockSize == 0 && !err());
                        break;
                    }
                    bp = block;
                }
                datum += int(*bp++) << bits;
                bits += 8;
                --count;
                continue;
            }
            int code = datum & codeMask;
            datum >>= codeSize;
            bits -= codeSize;
            if (code > available || code == endOfInformation) break;
            if (code == clear) {
                // Lowering available is enough to empty the table: entries above it are written
                // again before a code can refer to them.
                codeSize = dataSize + 1;
                codeMask = (1 << codeSize) - 1;
                available = clear + 2;
                oldCode = NullCode;
                continue;
            }
            if (oldCode == NullCode) {
                // A first code must name a root; one that names the free
                // entry would make that entry its own prefix.
                if (code == available) break;
                stack[top++] = suf[code];
                oldCode = code;
                first = code;
                continue;
            }
            const int inCode = code;
            // This code names the entry about to be made: the previous string followed by its own
            // first byte. With a data size of 2, code 1 after a clear gives 1, and a following 6
            // gives 1 1.
            if (code == available) {
                stack[top++] = std::uint8_t(first);
                code = oldCode;
            }
            // Walks from the last byte to the first. A prefix is lower than the entry holding it,
            // so the chain must end at a root.
            while (code > clear) {
                stack[top++] = suf[code];
                code = pre[code];
            }
            first = suf[code];
            // The table holds 4096 entries; a code that would add another
            // ends the image, the rest taking colour index 0.
            if (available >= MaxStackSize) {
                top = 0;
                break;
            }
            stack[top++] = std::uint8_t(first);
            pre[available] = std::uint16_t(oldCode);
            suf[available] = std::uint8_t(first);
            ++available;
            // With 3-bit codes the mask is 7; when available reaches 8 the width becomes 4 and the
            // mask 7 + 8 = 15. At 4096 the width stays at 12.
            if ((available & codeMask) == 0 && available < MaxStackSize) {
                ++codeSize;
                codeMask += available;
            }
            oldCode = inCode;
        }
        // Drain the decoded string into the row, a row at a time.
        while (top > 0) {
            // The top of the stack is the string's first byte. A string may span rows: with 2
            // places left in the row and 5 bytes waiting, 2 finish the row and 3 open the next.
            int n = std::min(top, iw - col);
            for (int k = 0; k < n; ++k) out[col + k] = stack[top - 1 - k];
            top -= n;
            col += n;
            if (col == iw) {
                emitRow(row++);
                col = 0;
                if (row == ih) {
                    finished = true;
                    break;
                }
            }
        }
    }
    // Pixels not decoded take colour index 0.
    if (row < ih && iw > 0) {
        std::fill(out + col, out + iw, std::uint8_t(0));
        emitRow(row++);
        std::fill(out, out + iw, std::uint8_t(0));
        for (; row < ih; ++row) emitRow(row);
    }
}
