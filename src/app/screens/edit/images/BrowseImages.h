#pragma once
#include <string>
#include <string_view>

// The image picker's answers over the bus, and how it writes the addresses
// it fetches. The picker itself tells the bitmap and file answers; the
// bitmap import tells the SVG ones in its name.
class BrowseImages {
public:
    static constexpr const char* MSG_IMAGE_SVG_BYTES_ADD = "msg_image_svg_bytes_add";
    static constexpr const char* MSG_IMAGE_SVG_BYTES_REPLACE = "msg_image_svg_bytes_replace";
    static constexpr const char* MSG_IMAGE_BITMAP_BYTES_ADD = "msg_image_bitmap_bytes_add";
    static constexpr const char* MSG_IMAGE_BITMAP_BYTES_REPLACE = "msg_image_bitmap_bytes_replace";

    // A typed address: one that begins with "http://" or "https://" (any
    // case) as it is, any other with "http://" in front; trimmed.
    static std::string webAddress(std::string_view typed);
    // Catalogue file names and search texts for an address: letters,
    // digits and @*_+-./ stay, every other byte of the UTF-8 text becomes
    // "%" and two upper-case hexadecimal digits.
    static std::string escape(std::string_view text);
};
