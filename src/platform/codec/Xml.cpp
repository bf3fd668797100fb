/*
 * Wraps pugixml with stricter parsing, printing to strings and lookup by namespace, which pugixml
 * itself does not resolve. A parse either fills the document or resets it and reports a message.
 * The searches (child, children, descendant) all test nodes with isElement, which finds the
 * namespace by climbing from the element to the nearest matching xmlns declaration. setNestedXml
 * and parseNested carry a whole XML tree inside an attribute value, using toString and parse.
 */
#include "platform/codec/Xml.h"

#include "platform/codec/Utf16.h"

#include <charconv>
#include <cstring>
#include <new>

namespace pv {

namespace {

// pugixml hands over its output in pieces, so each is appended.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override
    {
        out.append(static_cast<const char*>(data), size);
    }
};

} // namespace

XmlParseResult Xml::parse(pugi::xml_document& doc, std::string_view text, unsigned options)
{
    XmlParseResult r;
    try {
        // load_buffer works on its own copy, so text need not outlive the call.
        pugi::xml_parse_result pr = doc.load_buffer(text.data(), text.size(), options, pugi::encoding_auto);
        r.ok = static_cast<bool>(pr);
        if (!r.ok) {
            r.message = pr.description();
            r.offset = pr.offset;
            r.message += " at offset " + std::to_string(pr.offset);
        } else if (!(options & pugi::parse_fragment)) {
            // pugixml accepts documents with no root element or several.
            int elements = 0;
            // Comments and processing instructions beside the root are allowed; only elements are
            // counted, so two of them side by side are refused. Fragments skip this check.
            for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling())
                elements += c.type() == pugi::node_element;
            if (elements != 1) {
                r.ok = false;
                r.message = elements == 0 ? "no root element" : "more than one root element";
                r.offset = 0;
            }
        }
    } catch (const std::bad_alloc&) {
        r.ok = false;
        r.message = "out of memory";
    }
    // No half-read tree for callers to trip over.
    if (!r.ok)
        doc.reset();
    return r;
}

std::string Xml::toString(const pugi::xml_node& node, Format format)
{
    StringWriter w;
    unsigned flags = pugi::format_no_declaration | (format.indent ? pugi::format_indent : pugi::format_raw);
    if (node.type() == pugi::node_document) {
        // The flag only stops pugixml from adding a declaration; one already in the tree is a node
        // of its own and has to be skipped here.
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
            if (c.type() != pugi::node_declaration)
                c.print(w, "\t", flags, pugi::encoding_utf8);
    } else if (node) {
        node.print(w, "\t", flags, pugi::encoding_utf8);
    }
    // A null node has written nothing and gives an empty string.
    return format.ascii ? asciiReferences(w.out) : std::move(w.out);
}

std::string Xml::asciiReferences(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8);
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Runs of ASCII, markup included, are copied in one piece; only what lies between them is
        // rewritten.
        std::size_t run = i;
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80)
            ++run;
        out.append(utf8, i, run - i);
        i = run;
        if (i >= utf8.size())
            break;
        // Code points, never surrogate halves; bad bytes become U+FFFD.
        char32_t cp = nextCodePoint(utf8, i);
        char buf[16] = {'&', '#'};
        // U+00E9 becomes "&#233;". The largest code point, 1114111, needs ten characters in all,
        // and the shortened limit keeps room for the semicolon.
        auto r = std::to_chars(buf + 2, buf + sizeof buf - 1, static_cast<unsigned long>(cp));
        *r.ptr = ';';
        out.append(buf, static_cast<std::size_t>(r.ptr + 1 - buf));
    }
    return out;
}

std::string_view Xml::localName(const char* qualifiedName)
{
    // A null name is treated as empty. The result points into the name passed in and is valid only
    // as long as that is.
    std::string_view q(qualifiedName ? qualifiedName : "");
    std::size_t colon = q.find(':');
    return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

std::string_view Xml::prefix(const char* qualifiedName)
{
    std::string_view q(qualifiedName ? qualifiedName : "");
    std::size_t colon = q.find(':');
    return colon == std::string_view::npos ? std::string_view() : q.substr(0, colon);
}

std::string Xml::lookupNamespace(const pugi::xml_node& node, std::string_view prefix)
{
    // These two prefixes are bound by the XML namespace rules and need no declaration.
    if (prefix == "xml")
        return kXmlNamespace;
    if (prefix == "xmlns")
        return kXmlnsNamespace;
    std::string attrName = prefix.empty() ? std::string("xmlns") : "xmlns:" + std::string(prefix);
    // Starts at the node itself, so the innermost declaration wins over those of its ancestors.
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (n.type() != pugi::node_element)
            continue;
        // An empty value also ends the climb: xmlns="" takes the default namespace away from
        // everything below it. The result then equals that for an undeclared prefix, an empty
        // string.
        if (pugi::xml_attribute a = n.attribute(attrName.c_str()))
            return a.value();
    }
    return std::string();
}

std::string Xml::namespaceOf(const pugi::xml_node& element)
{
    return lookupNamespace(element, prefix(element.name()));
}

std::string Xml::namespaceOf(const pugi::xml_attribute& attr, const pugi::xml_node& owner)
{
    std::string_view p = prefix(attr.name());
    // The default namespace does not apply to attributes, so one without a prefix has none; xmlns
    // itself belongs to the reserved namespace.
    if (p.empty())
        return std::strcmp(attr.name(), "xmlns") == 0 ? kXmlnsNamespace : std::string();
    return lookupNamespace(owner, p);
}

bool Xml::isElement(const pugi::xml_node& node, std::string_view uri, std::string_view local)
{
    // The names are compared first, so the climb through the ancestors happens only for
    // candidates. An empty uri matches elements in no namespace.
    return node.type() == pugi::node_element && localName(node.name()) == local && namespaceOf(node) == uri;
}

pugi::xml_node Xml::child(const pugi::xml_node& parent, std::string_view uri, std::string_view local)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (isElement(c, uri, local))
            return c;
    return pugi::xml_node();
}

std::vector<pugi::xml_node> Xml::children(const pugi::xml_node& parent, std::string_view uri,
                                          std::string_view local)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (isElement(c, uri, local))
            out.push_back(c);
    return out;
}

pugi::xml_node Xml::descendant(const pugi::xml_node& node, std::string_view uri, std::string_view local)
{
    // Iterative walk: outside documents may nest deeply.
    pugi::xml_node n = node.first_child();
    while (n) {
        // Nodes are met in document order, parents before their children; the starting node itself
        // is not tested.
        if (isElement(n, uri, local))
            return n;
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        // After a leaf, climbs to the nearest ancestor with a next sibling. Stopping at the
        // starting node keeps the walk from going on into its siblings.
        while (n && n != node && !n.next_sibling())
            n = n.parent();
        if (!n || n == node)
            break;
        n = n.next_sibling();
    }
    return pugi::xml_node();
}

pugi::xml_attribute Xml::attribute(const pugi::xml_node& element, std::string_view uri, std::string_view local)
{
    // The owner is passed along because a pugixml attribute cannot lead back to its element.
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == local && namespaceOf(a, element) == uri)
            return a;
    return pugi::xml_attribute();
}

void Xml::setNestedXml(pugi::xml_node element, const char* attrName, const pugi::xml_node& nested)
{
    // An existing attribute is overwritten, so repeated calls do not add duplicates.
    pugi::xml_attribute a = element.attribute(attrName);
    if (!a)
        a = element.append_attribute(attrName);
    a.set_value(toString(nested).c_str());
}

XmlParseResult Xml::parseNested(pugi::xml_document& doc, const pugi::xml_attribute& attr)
{
    if (!attr) {
        // Clears any earlier tree, as parse does on failure, so the document is empty after every
        // failed call.
        doc.reset();
        return XmlParseResult{false, "attribute missing", -1};
    }
    return parse(doc, attr.value());
}

} // namespace pv
