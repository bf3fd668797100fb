/*
 * Supplies the one shared English record, whose classDef builds a new table at each call.
 */
#include "app/regionalise/SupportedLanguages.h"

#include "app/regionalise/EnglishMessages.h"

const Language& SupportedLanguages::ENGLISH() {
    static const Language english{ENGLISH_NAME, [] { return std::unique_ptr<Messages>(new EnglishMessages()); }};
    return english;
}
