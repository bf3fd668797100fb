#include "app/svg/nodes/SVGUnknownNode.h"

void SVGUnknownNode::parseChildren() { SVGNode::parseChildren(); }

void SVGUnknownNode::prepareCloneElement(pugi::xml_node copy) const {
    if (!childrenParsed()) return;
    // The content counts as replaced by its text once the children are built.
    while (pugi::xml_node child = copy.first_child()) copy.remove_child(child);
    if (!text_.empty()) copy.append_child(pugi::node_pcdata).set_value(text_.c_str());
}
