/*
 * Answers message keys from a table built on demand, held with the current language in
 * function-local statics. setLanguage only stores the language; the next lookup sees the differing
 * name and rebuilds.
 */
#include "app/regionalise/GetText.h"

#include "app/regionalise/Messages.h"
#include "app/regionalise/SupportedLanguages.h"

#include <memory>

namespace {
Language& current() {
    static Language l = SupportedLanguages::ENGLISH();
    return l;
}
std::unique_ptr<Messages>& loaded() {
    static std::unique_ptr<Messages> m;
    return m;
}
} // namespace

const Language& GetText::language() { return current(); }

void GetText::setLanguage(const Language& language) { current() = language; }

std::string GetText::message(std::string_view key) {
    auto& table = loaded();
    if (!table || table->languageName != current().name) {
        // Calling an empty std::function would throw, so a language without a builder answers "".
        if (!current().classDef) return "";
        table = current().classDef();
    }
    if (!table || !table->messages || key.empty()) return "";
    pugi::xml_node node = table->messages->document_element().child(std::string(key).c_str());
    return node ? node.text().get() : "";
}
