#pragma once
#include "platform/io/SecureStore.h"

namespace pv {

// Secrets in the desktop keyring through libsecret (the Secret Service
// over D-Bus). When no keyring answers, store() logs why and refuses.
class KeyringSecureStore : public SecureStore {
public:
    bool store(const std::string& item, const std::string& secret) override;
    std::optional<std::string> load(const std::string& item) override;
    bool remove(const std::string& item) override;
};

} // namespace pv
