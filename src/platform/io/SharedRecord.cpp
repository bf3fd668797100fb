/*
 * Loads and saves a record as XML: a "record" element with one "field" child per value, carrying
 * name, type and value attributes. open() parses the file into the field map, the getters read
 * that map, and flush() writes the whole map back over the file. Two objects opened under one name
 * share nothing but the file, so the last flush wins. A field that open() skips is therefore gone
 * from the file after the next flush.
 */
#include "platform/io/SharedRecord.h"

#include "platform/codec/NumberText.h"
#include "platform/codec/Xml.h"
#include "platform/core/Log.h"
#include "platform/io/FileError.h"
#include "platform/io/FileUrl.h"
#include "platform/io/Files.h"
#include "platform/io/StorageFolder.h"

#include <cstring>
#include <stdexcept>

namespace pv {

// The record "my save" lives in "my%20save.record".
std::string SharedRecord::fileName(const std::string& name)
{
    if (name.empty())
        throw std::invalid_argument("a shared record needs a name");
    // Every byte outside [A-Za-z0-9._~-] escaped: one component, no clashes.
    return FileUrl::percentEncode(name, "") + ".record";
}

SharedRecord SharedRecord::open(const std::string& name)
{
    SharedRecord rec(name);
    // Worked out before the try, so an empty name or a folder that cannot be created throws to the
    // caller, while a failed read only gives an empty record.
    std::filesystem::path path = StorageFolder::records() / fileName(name);
    std::optional<Bytes> bytes;
    try {
        bytes = Files::read(path);
    } catch (const FileError& e) {
        Log::warn("sharedRecord", std::string("cannot read record \"") + name + "\": " + e.what());
        return rec;
    }
    if (!bytes)
        return rec; // a record never flushed
    std::string text = toString(*bytes);
    pugi::xml_document doc;
    XmlParseResult parsed = Xml::parse(doc, text);
    // After a failed parse this may be a null node; pugixml gives "" as its name, so the
    // comparison below still works.
    pugi::xml_node root = doc.document_element();
    if (!parsed || std::strcmp(root.name(), "record") != 0) {
        Log::warn("sharedRecord", "record \"" + name + "\" is damaged (" + (parsed ? "no record element" : parsed.message)
                                      + "); reading it as empty");
        return rec;
    }
    // When a name occurs twice, the later field replaces the earlier one.
    for (pugi::xml_node f : root.children("field")) {
        std::string field = f.attribute("name").value();
        std::string type = f.attribute("type").value();
        // Kept as an attribute, not as text, so that a missing value is told from an empty one:
        // value="" is a valid empty string.
        pugi::xml_attribute value = f.attribute("value");
        if (field.empty() || !value) {
            Log::warn("sharedRecord", "record \"" + name + "\": skipping a field without name or value");
            continue;
        }
        // The type names must match those flush() writes. For a bool, text other than "true" reads
        // as false.
        if (type == "number")
            rec.fields_[field] = parseNumber(value.value());
        else if (type == "string")
            rec.fields_[field] = std::string(value.value());
        else if (type == "bool")
            rec.fields_[field] = std::strcmp(value.value(), "true") == 0;
        else
            Log::warn("sharedRecord", "record \"" + name + "\": skipping field \"" + field + "\" of unknown type \""
                                          + type + "\"");
    }
    return rec;
}

void SharedRecord::erase(const std::string& name)
{
    // Touches the file only: an object already open keeps its fields, and its flush() creates the
    // file again.
    Files::remove(StorageFolder::records() / fileName(name));
}

std::optional<SharedRecord::Value> SharedRecord::get(const std::string& field) const
{
    auto it = fields_.find(field);
    if (it == fields_.end())
        return std::nullopt;
    return it->second;
}

double SharedRecord::getNumber(const std::string& field, double fallback) const
{
    auto it = fields_.find(field);
    // Nothing is converted: a field holding the text "5" gives the fallback here. The type test
    // also keeps std::get from throwing.
    if (it == fields_.end() || !std::holds_alternative<double>(it->second))
        return fallback;
    return std::get<double>(it->second);
}

std::string SharedRecord::getString(const std::string& field, const std::string& fallback) const
{
    auto it = fields_.find(field);
    if (it == fields_.end() || !std::holds_alternative<std::string>(it->second))
        return fallback;
    return std::get<std::string>(it->second);
}

bool SharedRecord::getBool(const std::string& field, bool fallback) const
{
    auto it = fields_.find(field);
    if (it == fields_.end() || !std::holds_alternative<bool>(it->second))
        return fallback;
    return std::get<bool>(it->second);
}

std::vector<std::string> SharedRecord::fieldNames() const
{
    std::vector<std::string> out;
    // The map iterates in key order, so the names come out sorted.
    for (const auto& [k, v] : fields_)
        out.push_back(k);
    return out;
}

bool SharedRecord::flush() const
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("record");
    root.append_attribute("name") = name_.c_str();
    for (const auto& [field, value] : fields_) {
        pugi::xml_node f = root.append_child("field");
        f.append_attribute("name") = field.c_str();
        // Value has three alternatives, so what is neither number nor string must be a bool. A
        // type added to the variant needs a branch here and one in open().
        if (const double* d = std::get_if<double>(&value)) {
            f.append_attribute("type") = "number";
            f.append_attribute("value") = numberToString(*d).c_str();
        } else if (const std::string* s = std::get_if<std::string>(&value)) {
            f.append_attribute("type") = "string";
            f.append_attribute("value") = s->c_str();
        } else {
            f.append_attribute("type") = "bool";
            f.append_attribute("value") = std::get<bool>(value) ? "true" : "false";
        }
    }
    try {
        // The path is worked out inside the try here, so a storage folder that cannot be created
        // also ends as false instead of an exception.
        Files::write(StorageFolder::records() / fileName(name_), Xml::toString(doc, {.indent = true, .ascii = false}));
        return true;
    } catch (const FileError& e) {
        Log::error("sharedRecord", std::string("cannot flush record \"") + name_ + "\": " + e.what());
        return false;
    }
}

} // namespace pv
