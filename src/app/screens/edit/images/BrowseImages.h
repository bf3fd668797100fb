#pragma once

// The image picker's answers over the bus. The picker itself tells the
// bitmap and file ones; the bitmap import tells the SVG ones in its name.
class BrowseImages {
public:
    static constexpr const char* MSG_IMAGE_SVG_BYTES_ADD = "msg_image_svg_bytes_add";
    static constexpr const char* MSG_IMAGE_SVG_BYTES_REPLACE = "msg_image_svg_bytes_replace";
    static constexpr const char* MSG_IMAGE_BITMAP_BYTES_ADD = "msg_image_bitmap_bytes_add";
    static constexpr const char* MSG_IMAGE_BITMAP_BYTES_REPLACE = "msg_image_bitmap_bytes_replace";
};
