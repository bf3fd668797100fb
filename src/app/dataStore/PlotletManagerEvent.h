#pragma once
#include "platform/core/Event.h"

#include <string>

// The result of an online project save, raised on the archive manager
// (the upload connectors raise the error too).
class PlotletManagerEvent : public pv::Event {
public:
    static constexpr const char* PLOTLET_SAVED = "plotlet_saved";
    static constexpr const char* PLOTLET_ERROR_SAVE = "plotlet_error_save";

    explicit PlotletManagerEvent(const std::string& type)
        : pv::Event(type, type == PLOTLET_ERROR_SAVE, type == PLOTLET_ERROR_SAVE), evtType(type) {}
    PV_EVENT_CLONE(PlotletManagerEvent)

    std::string evtType;
};
