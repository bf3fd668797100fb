#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Connection.h"
#include "platform/core/EventDispatcher.h"

namespace pv {
class URLLoader;
}

// Fetches one picture from a web address (http or https, any host) or from
// a file:// address inside the storage folder or the resources, and tells
// "complete" once `data` holds it. The kind comes from the bytes, never
// from the address. A failure ends the busy overlay and shows
// "Invalid image URL: " with the reason; nothing is told then.
class LoadImageFromURL : public pv::EventDispatcher {
public:
    static constexpr const char* ERROR_PREFIX = "Invalid image URL: ";
    static constexpr uint64_t MAX_BYTES = uint64_t(64) << 20;
    static constexpr double CONNECT_TIMEOUT_MS = 30000;
    static constexpr double STALL_TIMEOUT_MS = 30000;

    LoadImageFromURL();
    ~LoadImageFromURL() override;

    void load(const std::string& address);
    // Stops a fetch under way: the overlay ends and nothing is told later.
    void cancel();
    bool loading() const { return loader_ != nullptr; }

    std::vector<uint8_t> data;
    bool isBitmap = false;
    bool isGIF = false;

    // Why a fetched body is no picture, or empty when it is one; sets the
    // kind flags.
    std::string classify(const std::vector<uint8_t>& bytes);
    // Whether a file:// address names a file inside the storage folder or
    // the resources (after "..", links and escapes are resolved).
    static bool fileAddressAllowed(const std::string& address);

private:
    void fail(const std::string& why);

    std::unique_ptr<pv::URLLoader> loader_;
    pv::Connections listening_;
};
