/*
 * Keeps secrets in a map; while marked unavailable it refuses each call but leaves the entries
 * alone, so they can be read again later.
 */
#include "platform/io/MemorySecureStore.h"

namespace pv {

bool MemorySecureStore::store(const std::string& item, const std::string& secret)
{
    if (!available_)
        return false;
    items_[item] = secret;
    return true;
}

std::optional<std::string> MemorySecureStore::load(const std::string& item)
{
    if (!available_)
        return std::nullopt;
    auto it = items_.find(item);
    if (it == items_.end())
        return std::nullopt;
    return it->second;
}

bool MemorySecureStore::remove(const std::string& item)
{
    if (!available_)
        return false;
    // Erasing a missing item does nothing and still reports success.
    items_.erase(item);
    return true;
}

} // namespace pv
