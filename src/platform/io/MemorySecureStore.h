#pragma once
#include "platform/io/SecureStore.h"

#include <map>

namespace pv {

// An in-memory secure store for tests. setAvailable(false) makes it behave
// like a desktop without a keyring: store() refuses, load() gives none.
class MemorySecureStore : public SecureStore {
public:
    bool store(const std::string& item, const std::string& secret) override;
    std::optional<std::string> load(const std::string& item) override;
    bool remove(const std::string& item) override;

    void setAvailable(bool available) { available_ = available; }
    bool available() const { return available_; }

private:
    std::map<std::string, std::string> items_;
    bool available_ = true;
};

} // namespace pv
