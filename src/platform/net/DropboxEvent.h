#pragma once
#include "platform/core/Event.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pv {

// One file record of a Dropbox listing.
struct DropboxEntry {
    std::string path;
    bool isDir = false;
    uint64_t bytes = 0;
};

// The answer of one Dropbox client operation: "dropboxResult" or "dropboxFault".
class DropboxEvent : public Event {
public:
    static constexpr const char* RESULT = "dropboxResult";
    static constexpr const char* FAULT = "dropboxFault";
    enum class Operation { RequestToken, AccessToken, AccountInfo, PutFile, Search };

    DropboxEvent(const char* type, Operation operation) : Event(type), operation(operation) {}
    PV_EVENT_CLONE(DropboxEvent)

    Operation operation;
    int status = 0;              // the HTTP status of the answer (0: none arrived)
    std::string message;         // why it failed
    std::vector<DropboxEntry> entries; // the search's records
};

} // namespace pv
