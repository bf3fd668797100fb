// Outside XML (SVG, project documents, catalogues, replies): parse, walk
// every element through the namespace helper, serialise both ways and
// read attribute values back as nested XML.
#include "platform/codec/Xml.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// Iterative: outside documents may nest very deeply.
void walk(const pugi::xml_node& root)
{
    pugi::xml_node n = root.first_child();
    while (n) {
        if (n.type() == pugi::node_element) {
            std::string uri = pv::Xml::namespaceOf(n);
            (void)pv::Xml::child(n, uri, "g");
            (void)pv::Xml::attribute(n, "http://www.w3.org/1999/xlink", "href");
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                (void)pv::Xml::namespaceOf(a, n);
        }
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling())
            n = n.parent();
        if (!n || n == root)
            break;
        n = n.next_sibling();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    pugi::xml_document doc;
    if (!pv::Xml::parse(doc, text))
        return 0;
    walk(doc);
    (void)pv::Xml::descendant(doc, "http://search.yahoo.com/mrss/", "thumbnail");
    std::string plain = pv::Xml::toString(doc);
    std::string ascii = pv::Xml::toString(doc, {.indent = true, .ascii = true});
    pugi::xml_document again;
    (void)pv::Xml::parse(again, ascii);
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
        pugi::xml_document nested;
        (void)pv::Xml::parseNested(nested, a);
    }
    return 0;
}
