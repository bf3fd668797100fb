#pragma once
#include "platform/net/URLMonitor.h"

// The platform's URL monitor with a way to ask at once; the answer still
// arrives later, as a status report and in `available`.
class VantrelURLMonitor : public pv::URLMonitor {
public:
    using pv::URLMonitor::URLMonitor;
    void checkNow() { checkStatus(); }
};
