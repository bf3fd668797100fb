#pragma once
#include <array>
#include <string>

// The brush kinds as bit flags, and the short list the editor offers.
class Brush {
public:
    static constexpr int NORMAL = 0;
    static constexpr int AIRFOIL = 2;
    static constexpr int SERRATED = 4;
    static constexpr int WOBBLY = 8;
    static constexpr int DOTDASH = 16;
    static constexpr int STITCH = 32;
    static constexpr int ZIP = 64;
    static constexpr int CALLIGRAPHY = 128;
    static constexpr int RAINBOW = 256;

    static constexpr std::array<int, 5> SUPPORTED_BRUSHES{0, 2, 4, 32, 64};
    static constexpr std::array<const char*, 5> SUPPORTED_DISPLAYLIST{"No brush", "Brush", "Serrated", "Stitch (sew)",
                                                                     "Zip"};

    // The row of a value in the list; 0 for a value that is not a row.
    static int brushToListIndex(int value) {
        for (int i = 0; i < int(SUPPORTED_BRUSHES.size()); ++i)
            if (SUPPORTED_BRUSHES[i] == value) return i;
        return 0;
    }
    static int listIndexToBrush(int row) {
        return row >= 0 && row < int(SUPPORTED_BRUSHES.size()) ? SUPPORTED_BRUSHES[row] : 0;
    }
};
