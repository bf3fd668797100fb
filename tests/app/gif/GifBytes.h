#pragma once
// Builds GIF files byte by byte, so that tests can say exactly which codes,
// sub-blocks and fields a file holds (including ones no encoder writes).
#include <cstdint>
#include <string>
#include <vector>

namespace gif_test {

using Bytes = std::vector<std::uint8_t>;

// Packs LZW codes least significant bit first, widening the code exactly
// as a GIF decoder does (every code after the first adds a table entry).
inline Bytes packCodes(int minCodeSize, const std::vector<int>& codes) {
    const int clear = 1 << minCodeSize;
    int codeSize = minCodeSize + 1, available = clear + 2;
    bool first = true;
    Bytes out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (int code : codes) {
        acc |= std::uint32_t(code) << bits;
        bits += codeSize;
        while (bits >= 8) {
            out.push_back(std::uint8_t(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
        if (code == clear) {
            codeSize = minCodeSize + 1;
            available = clear + 2;
            first = true;
        } else if (first) {
            first = false;
        } else if (available < 4096) {
            ++available;
            if ((available & ((1 << codeSize) - 1)) == 0 && available < 4096) ++codeSize;
        }
    }
    if (bits > 0) out.push_back(std::uint8_t(acc & 0xFF));
    return out;
}

// A valid code stream of literal codes only (a clear code every 1000 codes
// keeps the table small), closed by the end code.
inline Bytes literalCodes(int minCodeSize, const Bytes& indices) {
    const int clear = 1 << minCodeSize;
    std::vector<int> codes{clear};
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i > 0 && i % 1000 == 0) codes.push_back(clear);
        codes.push_back(indices[i]);
    }
    codes.push_back(clear + 1);
    return packCodes(minCodeSize, codes);
}

// Data cut into sub-blocks of at most `chunk` bytes, with the empty one.
inline Bytes subBlocks(const Bytes& data, std::size_t chunk = 255) {
    Bytes out;
    for (std::size_t i = 0; i < data.size(); i += chunk) {
        std::size_t n = std::min(chunk, data.size() - i);
        out.push_back(std::uint8_t(n));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(i), data.begin() + std::ptrdiff_t(i + n));
    }
    out.push_back(0);
    return out;
}

class GifBytes {
public:
    Bytes b;

    GifBytes& raw(const Bytes& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    GifBytes& byte(int v) {
        b.push_back(std::uint8_t(v));
        return *this;
    }
    GifBytes& u16(int v) { return byte(v & 0xFF).byte((v >> 8) & 0xFF); }

    // Header and logical screen; `table` holds 0xRRGGBB entries, padded to
    // a power of two (none: no global table).
    GifBytes& screen(int w, int h, const std::vector<std::uint32_t>& table, int bgIndex = 0,
                     const char* sig = "GIF89a") {
        for (int i = 0; i < 6; ++i) byte(sig[i]);
        u16(w).u16(h);
        byte(table.empty() ? 0 : 0x80 | sizeBits(table));
        byte(bgIndex).byte(0);
        colours(table);
        return *this;
    }
    GifBytes& control(int dispose, bool transparent, int delayCs, int transIndex) {
        byte(0x21).byte(0xF9).byte(4);
        byte((dispose << 2) | (transparent ? 1 : 0));
        u16(delayCs).byte(transIndex).byte(0);
        return *this;
    }
    // One image; `data` is its LZW code stream, cut into sub-blocks here.
    GifBytes& image(int x, int y, int w, int h, int minCodeSize, const Bytes& data, bool interlace = false,
                    const std::vector<std::uint32_t>& local = {}) {
        imageHead(x, y, w, h, interlace, local);
        byte(minCodeSize);
        return raw(subBlocks(data));
    }
    // Literal-coded image of colour indices, row by row.
    GifBytes& pixels(int x, int y, int w, int h, const Bytes& indices, bool interlace = false,
                     const std::vector<std::uint32_t>& local = {}) {
        return image(x, y, w, h, 8, literalCodes(8, indices), interlace, local);
    }
    GifBytes& imageHead(int x, int y, int w, int h, bool interlace, const std::vector<std::uint32_t>& local) {
        byte(0x2C).u16(x).u16(y).u16(w).u16(h);
        byte((local.empty() ? 0 : 0x80 | sizeBits(local)) | (interlace ? 0x40 : 0));
        colours(local);
        return *this;
    }
    GifBytes& comment(const std::string& text) {
        byte(0x21).byte(0xFE);
        return raw(subBlocks(Bytes(text.begin(), text.end())));
    }
    GifBytes& trailer() { return byte(0x3B); }

private:
    static int sizeBits(const std::vector<std::uint32_t>& t) {
        int bits = 0;
        while ((2u << bits) < t.size()) ++bits;
        return bits;
    }
    void colours(const std::vector<std::uint32_t>& t) {
        if (t.empty()) return;
        std::size_t n = std::size_t(2) << sizeBits(t);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t c = i < t.size() ? t[i] : 0;
            byte(int(c >> 16) & 0xFF).byte(int(c >> 8) & 0xFF).byte(int(c) & 0xFF);
        }
    }
};

} // namespace gif_test
