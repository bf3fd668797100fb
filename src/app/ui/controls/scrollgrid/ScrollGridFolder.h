#pragma once
#include "app/ui/controls/scrollgrid/ScrollGridItem.h"

class BookText;

// The tile of one folder at a grid's top level: a white card with the
// folder's name in capitals, highlighted while the pointer is over it.
class ScrollGridFolder : public ScrollGridItem {
public:
    static constexpr uint32_t HIGHLIGHT_COLOUR = 0xE4382A;
    static constexpr uint32_t CAPTION_COLOUR = 0x474747;

    ScrollGridFolder(const std::string& folderName, double width, double height, double captionSize = 12);

    // The size it was made with, whatever its scale.
    double width() const override { return w_; }
    double height() const override { return h_; }
    void setWidth(double w) override;
    void setHeight(double h) override;

    bool highlighted() const;
    BookText& captionText() const { return *text_; }

private:
    double w_, h_;
    std::shared_ptr<pv::Sprite> highlight_;
    std::shared_ptr<BookText> text_;
    pv::Connections hover_;
};
