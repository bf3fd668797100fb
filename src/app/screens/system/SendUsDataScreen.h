#pragma once
#include "app/ui/dialogs/DialogBase.h"

#include <string>

// The base of the dialogs that send something to the maker: it builds the
// support report of the device, account, storage, settings, hands, fonts,
// project index and support log.
class SendUsDataScreen : public DialogBase {
public:
    using DialogBase::DialogBase;

    static std::string systemInfo();
    // The processor family the build runs on.
    static std::string cpuArchitecture();
};
