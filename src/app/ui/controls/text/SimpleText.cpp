/*
 * Settles the whole look of a label in its constructor: the text decides between HTML and plain,
 * and multiline decides between a wrapped field that sizes itself and one fixed line.
 */
#include "app/ui/controls/text/SimpleText.h"

SimpleText::SimpleText(const std::string& text, double width, double size, double margin, bool multiline,
                       uint32_t colour, bool embedded, const std::string& alignWord)
    : BookText(size, colour, embedded, true) {
    std::size_t tag = text.find("</a>");
    bool html = tag != std::string::npos && tag > 0;
    if (html)
        setHtmlText(text);
    else
        setText(text);
    setMouseEnabled(html);
    setSelectable(false);
    setMultiline(multiline);
    setWordWrap(multiline);
    if (margin > 0) {
        leftMargin(margin);
        rightMargin(margin);
        setY(margin);
    }
    pv::TextField::setWidth(width);
    if (multiline) {
        pv::TextField::setHeight(900);
        setAutoSize(autoSizeFromWord(alignWord));
    } else {
        // With the default size of 14 the line is 20 high.
        pv::TextField::setHeight(size + 6);
    }
    align(alignWord);
}
