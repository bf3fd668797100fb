#pragma once
#include "platform/core/Event.h"

// The page a grid shows or a dot asks for, from 1.
class GridPageChangeEvent : public pv::Event {
public:
    static constexpr const char* PAGE_CHANGE = "page_change";

    explicit GridPageChangeEvent(int pageNumber) : pv::Event(PAGE_CHANGE, false, false), pageNumber(pageNumber) {}

    int pageNumber;

    PV_EVENT_CLONE(GridPageChangeEvent)
};
