/*
 * Builds the English table by parsing the XML text embedded in the program, once for each object
 * constructed.
 */
#include "app/regionalise/EnglishMessages.h"

#include "app/regionalise/SupportedLanguages.h"
#include "app/utilities/SupportLog.h"
#include "platform/codec/Xml.h"

#include <cstddef>

extern const unsigned char kEnglishMessagesTable[];
extern const std::size_t kEnglishMessagesTableSize;

namespace {
int& parses() {
    static int n = 0;
    return n;
}
} // namespace

std::string_view EnglishMessages::source() {
    // The length comes from the size constant, so the table needs no closing zero.
    return std::string_view(reinterpret_cast<const char*>(kEnglishMessagesTable), kEnglishMessagesTableSize);
}

int EnglishMessages::parseCount() { return parses(); }

EnglishMessages::EnglishMessages() {
    languageName = SupportedLanguages::ENGLISH_NAME;
    messages = std::make_shared<pugi::xml_document>();
    ++parses();
    auto result = pv::Xml::parse(*messages, source());
    // A parse failure is logged, not thrown, so the constructor still completes.
    if (!result.ok) SupportLog::report("EnglishMessages: " + result.message, 4);
}
