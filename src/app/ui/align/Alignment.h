/*
 * Names the layout modes as strings that ContainerBase compares by content during a layout pass. A
 * string that matches no branch there leaves the child's place and size alone, while ALIGN_NONE
 * keeps the child out of the layout list altogether.
 */
#pragma once

// The layout modes of ContainerBase::addChildAligned.
struct Alignment {
    Alignment() = delete;
    static constexpr const char* ALIGN_NONE = "align_none";
    static constexpr const char* ALIGN_TOP = "align_top";
    static constexpr const char* ALIGN_BOTTOM = "align_bottom";
    static constexpr const char* ALIGN_LEFT = "align_left";
    static constexpr const char* ALIGN_RIGHT = "align_right";
    static constexpr const char* ALIGN_CENTER = "align_center";
    static constexpr const char* ALIGN_HORIZ_CENTER = "align_horiz_center";
    static constexpr const char* ALIGN_VERT_CENTER = "align_vert_center";
    static constexpr const char* ALIGN_FULL = "align_full";
    static constexpr const char* ALIGN_FULL_BORDERS = "align_full_borders";
    static constexpr const char* ALIGN_FULL_BORDER_20 = "align_full_border_20";
    static constexpr const char* ALIGN_FULL_SCREEN = "align_full_screen";
};
