#pragma once
#include <pugixml.hpp>

#include <memory>
#include <string>

// The base of a language's table: the parsed document of its texts and the
// language it belongs to.
class Messages {
public:
    virtual ~Messages() = default;
    std::shared_ptr<pugi::xml_document> messages;
    std::string languageName;
};
