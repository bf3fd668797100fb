#pragma once

// The names of the undoable activities.
struct MementoActivities {
    static constexpr const char* DI_RESIZE = "di_resize";
    static constexpr const char* DI_MOVEMENT = "di_movement";
};
