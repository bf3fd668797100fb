/*
 * Keeps secrets in the desktop keyring through libsecret's blocking calls, each filed under a
 * single attribute, "item". Storing, looking up and clearing have to pass the same schema and
 * attribute, or an entry written by one would not be found by the others. A failure is logged with
 * the item's name and the library's message, not the secret, and reaches the caller as false or
 * none.
 */
#include "platform/io/KeyringSecureStore.h"

#include "platform/core/Log.h"

#include <libsecret/secret.h>

namespace pv {

namespace {

const SecretSchema* schema()
{
    // Static because callers get a pointer to it; the entry with the null name ends the attribute
    // list.
    static const SecretSchema s = {
        "org.penvella.Secret",
        SECRET_SCHEMA_NONE,
        {{"item", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Takes ownership of the error: the text is copied before the free, so the caller must not touch
// `error` afterwards.
std::string takeMessage(GError* error)
{
    std::string m = error && error->message ? error->message : "no answer";
    if (error)
        g_error_free(error);
    return m;
}

} // namespace

bool KeyringSecureStore::store(const std::string& item, const std::string& secret)
{
    GError* error = nullptr;
    std::string label = "Penvella: " + item;
    gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                             nullptr, &error, "item", item.c_str(), nullptr);
    if (!ok) {
        Log::warn("secureStore", "secure storage unavailable (" + takeMessage(error) + "); \"" + item
                                     + "\" is not remembered");
        return false;
    }
    return true;
}

std::optional<std::string> KeyringSecureStore::load(const std::string& item)
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "item", item.c_str(), nullptr);
    // A null secret can mean "not found" or "failed"; only the error tells them apart, so it is
    // checked first.
    if (error) {
        Log::warn("secureStore", "secure storage unavailable (" + takeMessage(error) + "); \"" + item
                                     + "\" cannot be read");
        return std::nullopt;
    }
    if (!secret)
        return std::nullopt;
    std::string out = secret;
    secret_password_free(secret);
    return out;
}

bool KeyringSecureStore::remove(const std::string& item)
{
    GError* error = nullptr;
    // The returned flag is also false when nothing matched, so it is ignored and only an error
    // counts as failure.
    secret_password_clear_sync(schema(), nullptr, &error, "item", item.c_str(), nullptr);
    if (error) {
        Log::warn("secureStore", "secure storage unavailable (" + takeMessage(error) + "); \"" + item
                                     + "\" cannot be removed");
        return false;
    }
    return true;
}

} // namespace pv
