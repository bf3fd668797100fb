/*
 * Carries a GIF's bytes through a one-node XML document and back; decode takes either the whole
 * document or the node itself, and a missing attribute gives nullopt.
 */
#include "app/drawing/GIFtoXML.h"

#include "platform/codec/Base64.h"

std::shared_ptr<pugi::xml_document> GIFtoXML::encode(const Bytes& gif) {
    auto doc = std::make_shared<pugi::xml_document>();
    doc->append_child("data").append_attribute("gif") = pv::Base64::encode(gif).c_str();
    return doc;
}

std::optional<Bytes> GIFtoXML::decode(const pugi::xml_node& given) {
    pugi::xml_node node = given;
    if (node.type() == pugi::node_document) node = node.child("data");
    auto a = node.attribute("gif");
    if (!a) return std::nullopt;
    return pv::Base64::decode(a.value());
}
