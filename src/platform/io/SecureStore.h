#pragma once
#include <optional>
#include <string>

namespace pv {

// Where secrets (remembered passwords) are kept. An implementation that
// cannot keep a secret safely refuses to store it: there is never a
// plain-text fallback. Secrets are never written to the log.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    // False when the secret could not be kept (nothing was stored).
    virtual bool store(const std::string& item, const std::string& secret) = 0;
    // None when the item is missing or the store does not answer.
    virtual std::optional<std::string> load(const std::string& item) = 0;
    // True when the item is gone afterwards.
    virtual bool remove(const std::string& item) = 0;
};

} // namespace pv
