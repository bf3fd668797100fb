#pragma once
#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// Outcome of parsing XML text. Parsing never throws; a bad document is a
// result with a message (pugixml's description and the byte offset).
struct XmlParseResult {
    bool ok = false;
    std::string message;
    std::ptrdiff_t offset = -1;
    explicit operator bool() const { return ok; }
};

// A thin layer over pugixml: callers work with pugi::xml_document and
// pugi::xml_node directly (attributes keep their document order there);
// this adds what pugixml leaves out: namespace resolution, output without
// a declaration, ASCII output and XML nested as text in attributes.
class Xml {
public:
    static constexpr const char* kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
    static constexpr const char* kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";

    // Replaces the document's content with the parsed text (the document is
    // left empty when the text does not parse). Default options
    // drop white-space-only text nodes; pass pugi::parse_default |
    // pugi::parse_ws_pcdata to keep them.
    static XmlParseResult parse(pugi::xml_document& doc, std::string_view text,
                                unsigned options = pugi::parse_default);

    struct Format {
        bool indent = false;  // tab-indented lines instead of one line
        bool ascii = false;   // every non-ASCII character as a numeric reference
    };
    // The node (or, for a document, all its content) as text, never with an
    // XML declaration.
    static std::string toString(const pugi::xml_node& node, Format format);
    static std::string toString(const pugi::xml_node& node) { return toString(node, Format{}); }
    // UTF-8 text with every character above U+007F written as "&#N;".
    static std::string asciiReferences(std::string_view utf8);

    // Namespaces. Prefixes are resolved by the xmlns declarations in scope
    // at the node; "xml" is always the XML namespace; an unprefixed
    // attribute has no namespace (""); an unprefixed element has the
    // default namespace in scope ("" when none).
    static std::string_view localName(const char* qualifiedName);
    static std::string_view prefix(const char* qualifiedName);
    static std::string lookupNamespace(const pugi::xml_node& node, std::string_view prefix);
    static std::string namespaceOf(const pugi::xml_node& element);
    static std::string namespaceOf(const pugi::xml_attribute& attr, const pugi::xml_node& owner);
    static bool isElement(const pugi::xml_node& node, std::string_view uri, std::string_view local);

    // First element child / all element children with that namespace and local name.
    static pugi::xml_node child(const pugi::xml_node& parent, std::string_view uri, std::string_view local);
    static std::vector<pugi::xml_node> children(const pugi::xml_node& parent, std::string_view uri,
                                                std::string_view local);
    // First element below the node, depth first in document order.
    static pugi::xml_node descendant(const pugi::xml_node& node, std::string_view uri, std::string_view local);
    static pugi::xml_attribute attribute(const pugi::xml_node& element, std::string_view uri,
                                         std::string_view local);

    // XML nested as text: the attribute (added when missing) gets the
    // node's serialised text; the reader parses such a text back.
    static void setNestedXml(pugi::xml_node element, const char* attrName, const pugi::xml_node& nested);
    static XmlParseResult parseNested(pugi::xml_document& doc, const pugi::xml_attribute& attr);
};

} // namespace pv
