/*
 * Exercises XML helpers layered on pugixml, which itself treats a prefixed name as plain text.
 * Lookups go by namespace URI and local name, so they have to follow the xmlns declarations in
 * scope. Output tests compare exact strings and, when xmllint is installed, also ask it whether
 * the text is well formed. The nesting test stores one document as attribute text inside another
 * and unwinds it again, and the last test requires parse failures to come back as results with a
 * message.
 */
#include "platform/codec/Xml.h"

#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

// Namespaces are compared as strings, so these have to match the URIs in the sample document
// exactly.
const char* kSvg = "http://www.w3.org/2000/svg";
const char* kXlink = "http://www.w3.org/1999/xlink";
const char* kMedia = "http://search.yahoo.com/mrss/";

// xmllint as the outside judge of what we write.
void expectWellFormed(const std::string& text)
{
    // Without the tool the caller still passes on its own string comparisons; the printed line is
    // the only sign that this check did not run.
    if (!testing_support::haveTool("xmllint")) {
        std::cout << "xmllint missing: well-formedness not judged\n";
        return;
    }
    testing_support::TempHome home;
    auto path = home.path() / "out.xml";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // xmllint opens it.
    std::ofstream(path, std::ios::binary) << text;
    std::string cmd = "xmllint --noout '" + path.string() + "' 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << text;
}

TEST(Xml, NamespacesResolveThroughScopes)
{
    pugi::xml_document doc;
    // One document covers several scopes: "l" is declared on the root but used further down, "x"
    // is visible only inside its item, and xmlns="" removes the default namespace while leaving
    // "l" usable.
    ASSERT_TRUE(pv::Xml::parse(doc, R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:l="http://www.w3.org/1999/xlink">
        <g><use l:href="#a" href="#plain" xml:space="preserve"/></g>
        <x:item xmlns:x="http://search.yahoo.com/mrss/"><x:thumbnail url="t.png"/></x:item>
        <other xmlns=""><l:rect/></other>
        <m:thumbnail xmlns:m="http://search.yahoo.com/mrss/" url="second.png"/>
    </svg>)"));
    pugi::xml_node svg = doc.document_element();
    EXPECT_EQ(pv::Xml::namespaceOf(svg), kSvg);
    pugi::xml_node g = pv::Xml::child(svg, kSvg, "g");
    ASSERT_TRUE(g);
    pugi::xml_node use = pv::Xml::child(g, kSvg, "use");
    ASSERT_TRUE(use);
    // Both attributes are called href locally, so only the namespace argument tells them apart.
    EXPECT_STREQ(pv::Xml::attribute(use, kXlink, "href").value(), "#a");
    EXPECT_STREQ(pv::Xml::attribute(use, "", "href").value(), "#plain");
    // The xml prefix is bound by the standard itself and needs no declaration in the document.
    EXPECT_STREQ(pv::Xml::attribute(use, pv::Xml::kXmlNamespace, "space").value(), "preserve");
    EXPECT_FALSE(pv::Xml::attribute(use, kSvg, "href")); // unprefixed attributes have no namespace

    pugi::xml_node other = pv::Xml::child(svg, "", "other");
    ASSERT_TRUE(other); // xmlns="" undeclares the default
    EXPECT_TRUE(pv::Xml::child(other, kXlink, "rect"));

    // The prefix is free: found by URI and local name whatever it is called.
    pugi::xml_node thumb = pv::Xml::descendant(svg, kMedia, "thumbnail");
    ASSERT_TRUE(thumb);
    // Document order decides: the thumbnail nested in x:item comes before the root's own one, so
    // the answer is t.png and not second.png.
    EXPECT_STREQ(thumb.attribute("url").value(), "t.png");
    // children looks one level down, so the nested thumbnail is not counted.
    EXPECT_EQ(pv::Xml::children(svg, kMedia, "thumbnail").size(), 1u);
    EXPECT_FALSE(pv::Xml::child(svg, kSvg, "thumbnail"));
    EXPECT_FALSE(pv::Xml::descendant(svg, kSvg, "absent"));
}

TEST(Xml, OutputKeepsAttributeOrderAndHasNoDeclaration)
{
    pugi::xml_document doc;
    // parse_declaration keeps the declaration in the tree, so its absence below shows that the
    // writer drops it rather than the parser.
    ASSERT_TRUE(pv::Xml::parse(doc, "<?xml version=\"1.0\"?><e z=\"1\" a=\"2\" m=\"3\"><c/>t&amp;&lt;</e>",
                               pugi::parse_default | pugi::parse_declaration));
    EXPECT_EQ(pv::Xml::toString(doc), "<e z=\"1\" a=\"2\" m=\"3\"><c/>t&amp;&lt;</e>");
    pugi::xml_node e = doc.document_element();
    e.append_attribute("b") = "4";
    e.prepend_attribute("first") = "0";
    EXPECT_EQ(pv::Xml::toString(e), "<e first=\"0\" z=\"1\" a=\"2\" m=\"3\" b=\"4\"><c/>t&amp;&lt;</e>");
    expectWellFormed(pv::Xml::toString(doc));
}

TEST(Xml, AsciiOutputUsesCharacterReferences)
{
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("hand");
    e.append_attribute("name") = "Caf\xC3\xA9 \xF0\x9F\x98\x80";
    e.text() = "\xE2\x82\xAC" "5";
    std::string ascii = pv::Xml::toString(doc, {.indent = false, .ascii = true});
    // There is one reference per code point: U+1F600 becomes the single number 128512, not two
    // surrogate halves.
    EXPECT_EQ(ascii, "<hand name=\"Caf&#233; &#128512;\">&#8364;5</hand>");
    for (char c : ascii)
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    pugi::xml_document back;
    ASSERT_TRUE(pv::Xml::parse(back, ascii));
    EXPECT_STREQ(back.document_element().attribute("name").value(), "Caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_STREQ(back.document_element().text().get(), "\xE2\x82\xAC" "5");
    expectWellFormed(ascii);
    // Bad UTF-8 still gives well-formed ASCII.
    EXPECT_EQ(pv::Xml::asciiReferences("a\xC3" "b\x80"), "a&#65533;b&#65533;");
}

TEST(Xml, NestedXmlSurvivesAsAttributeText)
{
    pugi::xml_document inner;
    pugi::xml_node opts = inner.append_child("drawingOptions");
    // Quotes, ampersands and angle brackets need escaping at each level. Newline and tab need
    // references too, because a parser turns raw ones in an attribute into spaces.
    opts.append_attribute("label") = "say \"hi\" & <go>\n\tnext line";
    opts.append_child("x").text() = "caf\xC3\xA9";

    pugi::xml_document outer;
    pugi::xml_node element = outer.append_child("element");
    element.append_attribute("id") = "1";
    // The attribute receives text, so inner has to be complete by now; later changes to it would
    // not show up in outer.
    pv::Xml::setNestedXml(element, "options", inner);

    // Nest the outer document once more: two levels of escaping.
    pugi::xml_document top;
    pv::Xml::setNestedXml(top.append_child("doc"), "xml", outer);
    std::string text = pv::Xml::toString(top);
    expectWellFormed(text);

    // Unwinding runs from the outside in, and each parse removes one level of escaping.
    pugi::xml_document readTop, readOuter, readInner;
    ASSERT_TRUE(pv::Xml::parse(readTop, text));
    ASSERT_TRUE(pv::Xml::parseNested(readOuter, readTop.document_element().attribute("xml")));
    ASSERT_TRUE(pv::Xml::parseNested(readInner, readOuter.document_element().attribute("options")));
    EXPECT_EQ(pv::Xml::toString(readInner), pv::Xml::toString(inner));
    EXPECT_STREQ(readInner.document_element().attribute("label").value(), "say \"hi\" & <go>\n\tnext line");
}

TEST(Xml, MalformedTextIsAResultNotAnException)
{
    // The list includes text that is tidy but has no root element, or has two; a document needs
    // exactly one.
    const char* bad[] = {
        "",
        "   ",
        "just text",
        "<a>",
        "<a></b>",
        "<a x=\"1></a>",
        "<a><b></a></b>",
        "<a/><b/>",
        "<!-- only a comment -->",
        "\x01\x02\xFF\xFE<",
    };
    for (const char* text : bad) {
        pugi::xml_document doc;
        pv::XmlParseResult r;
        EXPECT_NO_THROW(r = pv::Xml::parse(doc, text));
        EXPECT_FALSE(r.ok) << '"' << text << '"';
        EXPECT_FALSE(r.message.empty()) << text;
        // A failed parse has to leave no half-built tree that a caller might go on to use.
        EXPECT_FALSE(doc.first_child()) << text;
    }
    pugi::xml_document doc;
    pugi::xml_node e = doc.append_child("e");
    // Asking for an absent attribute gives pugixml's null handle, which has to count as a failed
    // parse.
    EXPECT_FALSE(pv::Xml::parseNested(doc, e.attribute("missing")));
}

} // namespace
