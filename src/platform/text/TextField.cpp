/*
 * Lays out, draws and edits a box of text with Pango: one base format, plus styled spans and links
 * that come from HTML. Changes that affect the layout end in changed(), which marks it stale,
 * refits the box and clamps selection and scroll; ensureLayout() rebuilds the Pango layout and the
 * line table that measuring, hit tests, caret moves and drawing read. Selection and links count
 * characters, spans and edits use bytes of text_, and Pango uses bytes of displayedText(), which
 * differs from text_ in password mode. Keyboard and text input finish in userChanged(), which also
 * dispatches CHANGE.
 */
#include "platform/text/TextField.h"

#include "platform/core/EventLoop.h"
#include "platform/core/Log.h"
#include "platform/display/Renderer.h"
#include "platform/display/Stage.h"
#include "platform/shell/FocusEvent.h"
#include "platform/shell/InputDispatcher.h"
#include "platform/shell/KeyboardEvent.h"
#include "platform/shell/MouseEvent.h"
#include "platform/shell/SystemBrowser.h"
#include "platform/shell/TextEvent.h"
#include "platform/text/FontLibrary.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pv {
namespace {
constexpr const char* kSource = "TextField";
constexpr const char* kBullet = "\xE2\x80\xA2"; // U+2022

// UTF-8 continuation bytes have the form 10xxxxxx; any other byte starts a character. 0xE2 gives
// true, 0x80 gives false.
bool isLead(unsigned char c) { return (c & 0xC0) != 0x80; }

// Characters are code points, so the three bytes of kBullet count as one.
std::size_t charCount(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += isLead(c);
    return n;
}

// Byte offset of character i (the end for i past it).
std::size_t byteAt(const std::string& s, std::size_t i) {
    // In "a\xC3\xA9" "b" character 2 is the 'b' at byte 3, since byte 2 continues character 1.
    std::size_t chars = 0;
    for (std::size_t b = 0; b < s.size(); ++b) {
        if (isLead(static_cast<unsigned char>(s[b]))) {
            if (chars == i) return b;
            ++chars;
        }
    }
    return s.size();
}

// Inverse of byteAt for offsets on a character start. An offset inside a character counts that
// character as passed, and one past the end gives the full count.
std::size_t charAtByte(const std::string& s, std::size_t byte) {
    std::size_t n = 0;
    for (std::size_t b = 0; b < s.size() && b < byte; ++b) n += isLead(static_cast<unsigned char>(s[b]));
    return n;
}

// Cuts on a character start, so a multi-byte character is kept whole or dropped whole.
std::string firstChars(const std::string& s, std::size_t n) { return s.substr(0, byteAt(s, n)); }

// Makes '\n' the one line break: "a\r\nb\rc" becomes "a\nb\nc". The '\n' of a pair is skipped so
// that it does not count as a second break.
std::string normaliseBreaks(const std::string& t) {
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r') {
            out += '\n';
            if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
        } else {
            out += t[i];
        }
    }
    return out;
}

// Takes 0xAARRGGBB and hands cairo fractions with alpha apart: 0x80FF0000 becomes red 1.0 at alpha
// 128/255.
void setRgba(cairo_t* cr, uint32_t argb) {
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          ((argb >> 24) & 0xFF) / 255.0);
}
} // namespace

// Gives the base format a full set of values, which setTextFormat later overwrites field by field.
// A press must target this field to place the caret, while a release that reaches it ends a drag
// whatever its target.
TextField::TextField() {
    format_.font = "Arial";
    format_.size = 12;
    format_.color = 0x000000;
    format_.bold = false;
    format_.italic = false;
    format_.underline = false;
    format_.align = TextAlign::Left;
    format_.leftMargin = 0;
    format_.rightMargin = 0;
    format_.leading = 0;
    listeners_ += on<MouseEvent>(MouseEvent::MOUSE_DOWN, [this](MouseEvent& e) {
        if (e.target() == this) onPointerDown(e.localX, e.localY, e.shiftKey);
    });
    listeners_ += on<MouseEvent>(MouseEvent::MOUSE_MOVE, [this](MouseEvent& e) {
        if (e.buttonDown && selecting_) onPointerDrag(e.localX, e.localY);
    });
    listeners_ += on<MouseEvent>(MouseEvent::MOUSE_UP, [this](MouseEvent&) { selecting_ = false; });
    listeners_ += on<MouseEvent>(MouseEvent::CLICK, [this](MouseEvent& e) {
        if (e.target() == this) onClick(e.localX, e.localY);
    });
    // The caret and the selection show only while focused: redraw on changes.
    for (const char* type : {FocusEvent::FOCUS_IN, FocusEvent::FOCUS_OUT})
        listeners_ += addEventListener(type, [this](Event& e) {
            if (e.target() == this) invalidate();
        });
}

// The field owns one reference to the layout, taken in ensureLayout().
TextField::~TextField() {
    if (layout_) g_object_unref(layout_);
}

// ---- content ---------------------------------------------------------------

void TextField::changed() {
    // The stale mark comes first because applyAutoSize() and clampScroll() both measure through
    // ensureLayout(). The layout is therefore rebuilt within this call, not put off until the next
    // drawing.
    layoutDirty_ = true;
    int len = int(length());
    // The text may have become shorter: a caret at 10 moves to 4 when four characters remain.
    selBegin_ = std::clamp(selBegin_, 0, len);
    selEnd_ = std::clamp(selEnd_, 0, len);
    applyAutoSize();
    clampScroll();
    invalidate();
}

void TextField::setText(const std::string& t) {
    // Labels are set again on every refresh: the same plain text lays out
    // the same, so only a change pays for a layout.
    std::string plain = normaliseBreaks(t);
    // Equal characters are not enough: text that came from HTML still carries styles or links
    // which plain text must drop.
    if (plain == text_ && html_.empty() && spans_.empty() && links_.empty()) return;
    text_ = std::move(plain);
    html_.clear();
    spans_.clear();
    links_.clear();
    changed();
}

// New text goes behind the old, so the byte offsets of spans and the character offsets of links
// stay valid. The addition itself takes the base format, and the HTML source is cleared because it
// no longer matches.
void TextField::appendText(const std::string& t) {
    std::string keepHtml = html_;
    auto keepSpans = spans_;
    auto keepLinks = links_;
    text_ += normaliseBreaks(t);
    spans_ = std::move(keepSpans);
    links_ = std::move(keepLinks);
    html_.clear();
    changed();
}

// Replaces text, spans and links together; the parser's warnings go to the log as one entry and do
// not stop the update.
void TextField::setHtmlText(const std::string& html) {
    HtmlText::Result r = HtmlText::parse(html);
    if (!r.warnings.empty()) {
        std::string all;
        for (auto& w : r.warnings) all += (all.empty() ? "" : "; ") + w;
        Log::write(Log::InvalidData, kSource, "html text: " + all);
    }
    text_ = r.text;
    html_ = html;
    spans_ = r.spans;
    links_.clear();
    for (auto& s : spans_) {
        if (s.href.empty() && s.name.empty()) continue;
        // Span offsets are bytes, link offsets characters, so that hit tests can compare a
        // character index with them directly.
        std::size_t b = charAtByte(text_, s.begin), e = charAtByte(text_, s.end);
        // A link "ab<b>cd</b>" arrives as spans 0-2 and 2-4 and becomes one link 0-4. Links with a
        // gap between them stay apart, even with the same target.
        if (!links_.empty() && links_.back().href == s.href && links_.back().name == s.name && links_.back().endChar == b)
            links_.back().endChar = e; // one link split by inner styles
        else
            links_.push_back(Link{s.href, s.name, b, e});
    }
    // The alignment goes into the base format, so it outlives this text; HTML that names none
    // leaves the current one in place.
    if (r.align) format_.align = TextFormat::alignFromWord(*r.align);
    changed();
}

std::size_t TextField::length() const { return charCount(text_); }

// In password mode each character, a break included, becomes one bullet. Character indexes are
// thus the same in both strings, but byte offsets are not: two characters held in three bytes show
// as six bytes.
std::string TextField::displayedText() const {
    if (!password_) return text_;
    std::string out;
    std::size_t n = length();
    out.reserve(n * 3);
    for (std::size_t i = 0; i < n; ++i) out += kBullet;
    return out;
}

// An edit by the program: maxChars_ does not apply and no CHANGE is dispatched.
void TextField::replaceSelectedText(const std::string& t) { insertAtSelection(normaliseBreaks(t), false); }

// ---- format and box -------------------------------------------------------

void TextField::setTextFormat(const TextFormat& f) {
    // Merges: a field left unset in f keeps its current value, so a format with just a size
    // changes nothing else. Negative margins become 0.
    if (f.font) format_.font = f.font;
    if (f.size) format_.size = *f.size;
    if (f.color) format_.color = f.color;
    if (f.bold) format_.bold = f.bold;
    if (f.italic) format_.italic = f.italic;
    if (f.underline) format_.underline = f.underline;
    if (f.align) format_.align = f.align;
    if (f.leftMargin) format_.leftMargin = std::max(0.0, *f.leftMargin);
    if (f.rightMargin) format_.rightMargin = std::max(0.0, *f.rightMargin);
    if (f.leading) format_.leading = f.leading;
    changed();
}

// A Pango layout is tied to the context it was created with, and the context depends on this flag.
// The pointer must be cleared after the unref so that ensureLayout() creates a new layout.
void TextField::setEmbedFonts(bool e) {
    if (e == embedFonts_) return;
    embedFonts_ = e;
    if (layout_) g_object_unref(layout_);
    layout_ = nullptr;
    changed();
}

void TextField::setWidth(double w) {
    width_ = std::max(0.0, w);
    changed();
}

// With auto size on, changed() replaces this value at once with the height that fits the text.
void TextField::setHeight(double h) {
    height_ = std::max(0.0, h);
    changed();
}

void TextField::setAutoSize(TextFieldAutoSize a) {
    autoSize_ = a;
    changed();
}

// Matching is case-sensitive, and an unknown word turns auto size off.
TextFieldAutoSize TextField::autoSizeFromWord(const std::string& word) {
    if (word == "left") return TextFieldAutoSize::Left;
    if (word == "center" || word == "centre") return TextFieldAutoSize::Center;
    if (word == "right") return TextFieldAutoSize::Right;
    return TextFieldAutoSize::None;
}

void TextField::setWordWrap(bool w) {
    wordWrap_ = w;
    changed();
}

// The type decides on caret and editing but not on line positions, so a redraw is enough.
void TextField::setType(TextFieldType t) {
    type_ = t;
    invalidate();
}

// Turning selection off collapses it onto the caret, which is selEnd_.
void TextField::setSelectable(bool s) {
    selectable_ = s;
    if (!s) selBegin_ = selEnd_;
    invalidate();
}

// Bullets have other widths than the letters they hide, so this needs a new layout.
void TextField::setDisplayAsPassword(bool p) {
    password_ = p;
    changed();
}

void TextField::setBackground(bool b) {
    background_ = b;
    invalidate();
}
// Keeps the RGB part alone; renderContent() adds full alpha before the colour transform.
void TextField::setBackgroundColor(uint32_t c) {
    backgroundColor_ = c & 0xFFFFFF;
    invalidate();
}
void TextField::setBorder(bool b) {
    border_ = b;
    invalidate();
}
void TextField::setBorderColor(uint32_t c) {
    borderColor_ = c & 0xFFFFFF;
    invalidate();
}

// ---- layout -----------------------------------------------------------------

void TextField::ensureLayout() const {
    // Safe to call before any read of lines_, textWidth_ or textHeight_: it costs nothing while
    // the layout is current. It is const, so it may change just the cached layout state.
    if (!layoutDirty_ && layout_) return;
    FontLibrary& lib = FontLibrary::instance();
    if (!layout_) layout_ = pango_layout_new(lib.context(embedFonts_));
    std::string shown = displayedText();
    pango_layout_set_text(layout_, shown.c_str(), int(shown.size()));

    bool bold = format_.bold.value_or(false);
    FontLibrary::Face face = lib.resolve(format_.font.value_or("Arial"), bold, embedFonts_);
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, face.family.c_str());
    pango_font_description_set_weight(desc, PangoWeight(face.weight));
    pango_font_description_set_style(desc, format_.italic.value_or(false) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // An absolute size is in layout units rather than points, scaled by PANGO_SCALE: 12 becomes
    // 12288. The floor of 1 keeps a zero or negative size from reaching Pango.
    double size = std::max(1.0, format_.size.value_or(12));
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    pango_layout_set_font_description(layout_, desc);
    // The layout keeps its own copy of the description.
    pango_font_description_free(desc);

    PangoAttrList* attrs = pango_attr_list_new();
    // An attribute without a set range covers the whole text.
    if (format_.underline.value_or(false)) pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    // Span offsets are bytes of text_ and would fall on the wrong bullets.
    if (!password_) {
        for (auto& s : spans_) {
            // Limits the attribute to the span's bytes; the list takes ownership of it, so it is
            // not freed here.
            auto add = [&](PangoAttribute* a) {
                a->start_index = guint(s.begin);
                a->end_index = guint(s.end);
                pango_attr_list_insert(attrs, a);
            };
            if (s.bold && !bold) {
                FontLibrary::Face b = lib.resolve(format_.font.value_or("Arial"), true, embedFonts_);
                add(pango_attr_weight_new(PangoWeight(b.weight)));
            }
            if (s.italic) add(pango_attr_style_new(PANGO_STYLE_ITALIC));
            if (s.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
            if (s.size) add(pango_attr_size_new_absolute(int(std::max(1.0, *s.size) * PANGO_SCALE)));
            // Pango colours have 16 bits per channel; times 257 maps 0xFF to exactly 65535.
            if (s.color)
                add(pango_attr_foreground_new(guint16(((*s.color >> 16) & 0xFF) * 257), guint16(((*s.color >> 8) & 0xFF) * 257),
                                              guint16((*s.color & 0xFF) * 257)));
            if (s.face) add(pango_attr_family_new(lib.resolve(*s.face, false, embedFonts_).family.c_str()));
        }
    }
    pango_layout_set_attributes(layout_, attrs);
    // The layout holds its own reference to the list by now.
    pango_attr_list_unref(attrs);

    double lm = format_.leftMargin.value_or(0), rm = format_.rightMargin.value_or(0);
    // The floor of 1 matters because a negative width tells Pango not to wrap at all, which is
    // what -1 asks for below.
    double wrapWidth = std::max(1.0, width_ - 2 * GUTTER - lm - rm);
    pango_layout_set_width(layout_, wordWrap_ ? int(wrapWidth * PANGO_SCALE) : -1);
    // A word too long for the line is broken between characters instead of running out of the box.
    pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    pango_layout_set_justify(layout_, wordWrap_ && format_.align == TextAlign::Justify);
    // Pango aligns to the left throughout; lineX() adds the shift for centre and right, so drawing
    // and hit tests share one offset per line.
    pango_layout_set_alignment(layout_, PANGO_ALIGN_LEFT);
    pango_layout_set_spacing(layout_, int(format_.leading.value_or(0) * PANGO_SCALE));

    lines_.clear();
    textWidth_ = 0;
    // Even an empty text has one line, so lines_ holds at least one entry after this loop. Callers
    // rely on that when they use lines_.back() or the first visible line.
    PangoLayoutIter* it = pango_layout_get_iter(layout_);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(it);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(it, nullptr, &logical);
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(it, &y0, &y1);
        int baseline = pango_layout_iter_get_baseline(it);
        LineInfo li;
        li.startByte = line->start_index;
        li.lengthBytes = line->length;
        // Pango units become pixels: y0 14336, baseline 25600 and y1 28672 give top 14, ascent 11,
        // descent 3 and height 14. Top counts from the start of the layout, not from the box.
        li.top = double(y0) / PANGO_SCALE;
        li.m.width = double(logical.width) / PANGO_SCALE;
        li.m.ascent = double(baseline - y0) / PANGO_SCALE;
        li.m.descent = double(y1 - baseline) / PANGO_SCALE;
        li.m.leading = format_.leading.value_or(0);
        li.m.height = double(y1 - y0) / PANGO_SCALE;
        lines_.push_back(li);
        textWidth_ = std::max(textWidth_, li.m.width);
    } while (pango_layout_iter_next_line(it));
    pango_layout_iter_free(it);
    for (auto& l : lines_) l.m.x = lineX(l);
    int w = 0, h = 0;
    pango_layout_get_size(layout_, &w, &h);
    // Pango reports the height of a line for empty text too; here an empty field measures 0.
    textHeight_ = shown.empty() ? 0 : double(h) / PANGO_SCALE;
    layoutDirty_ = false;
}

double TextField::lineX(const LineInfo& l) const {
    double lm = format_.leftMargin.value_or(0), rm = format_.rightMargin.value_or(0);
    double base = GUTTER + lm;
    double extra = (width_ - 2 * GUTTER - lm - rm) - l.m.width;
    switch (format_.align.value_or(TextAlign::Left)) {
    case TextAlign::Center: return base + std::max(0.0, extra) / 2;
    case TextAlign::Right: return base + std::max(0.0, extra);
    default: return base;
    }
}

// With word wrap the width stays and the height alone follows the text; without it both do.
void TextField::applyAutoSize() {
    if (autoSize_ == TextFieldAutoSize::None) return;
    ensureLayout();
    double lm = format_.leftMargin.value_or(0), rm = format_.rightMargin.value_or(0);
    double newW = wordWrap_ ? width_ : textWidth_ + 2 * GUTTER + lm + rm;
    double newH = textHeight_ + 2 * GUTTER;
    if (!wordWrap_) {
        // Moves the field so that its right edge or centre stays in place: shrinking from 100 to
        // 60 shifts x by 40 or 20. This needs the old width_, so it comes before the assignment
        // below. The scale turns the local distance into the parent's units.
        double dx = 0;
        if (autoSize_ == TextFieldAutoSize::Right) dx = width_ - newW;
        if (autoSize_ == TextFieldAutoSize::Center) dx = (width_ - newW) / 2;
        if (dx != 0) setX(x() + dx * scaleX());
    }
    if (newW != width_) {
        width_ = newW;
        layoutDirty_ = true; // line offsets depend on the box
        ensureLayout();
    }
    height_ = newH;
}

int TextField::numLines() {
    ensureLayout();
    return int(lines_.size());
}

// Lines count from 0 here, while scroll positions count from 1. A line out of range is logged and
// gives a default result.
TextLineMetrics TextField::lineMetrics(int line) {
    ensureLayout();
    if (line < 0 || line >= int(lines_.size())) {
        Log::warn(kSource, "no line " + std::to_string(line) + " (the field has " + std::to_string(lines_.size()) + ")");
        return {};
    }
    return lines_[std::size_t(line)].m;
}

// Returns what is shown, so bullets in password mode. A closing break is not part of the line, and
// a line out of range gives an empty string without a log entry.
std::string TextField::lineText(int line) {
    ensureLayout();
    if (line < 0 || line >= int(lines_.size())) return "";
    const auto& l = lines_[std::size_t(line)];
    std::string shown = displayedText();
    return shown.substr(std::size_t(l.startByte), std::size_t(l.lengthBytes));
}

double TextField::textWidth() {
    ensureLayout();
    return textWidth_;
}

double TextField::textHeight() {
    ensureLayout();
    return textHeight_;
}

// Converts to the byte offsets Pango expects, hence displayedText() and not text_. A negative
// index counts as 0.
int TextField::byteOfChar(int charIndex) const { return int(byteAt(displayedText(), std::size_t(std::max(0, charIndex)))); }

int TextField::charOfDisplayByte(int byte) const { return int(charAtByte(displayedText(), std::size_t(std::max(0, byte)))); }

// Gives the character under the point, or -1 when the point is beside or outside the lines.
// onPointerDown() differs: it snaps to the nearest position.
int TextField::charIndexAtPoint(double x, double y) {
    ensureLayout();
    // Field y becomes layout y: a point at the gutter lies on the top of the first visible line.
    double ly = y - GUTTER + lines_[std::size_t(scrollV() - 1)].top;
    for (auto& l : lines_) {
        if (ly < l.top || ly >= l.top + l.m.height) continue;
        double lx = x - l.m.x;
        if (lx < 0 || lx >= l.m.width) return -1;
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, int(&l - lines_.data()));
        int index = 0, trailing = 0;
        // The trailing part is ignored, because a hit on either half of a character means that
        // character.
        pango_layout_line_x_to_index(line, int(lx * PANGO_SCALE), &index, &trailing);
        return charOfDisplayByte(index);
    }
    return -1;
}

// Anchors with a name but no href are in links_ too and are passed over here. The end of a link is
// exclusive.
std::optional<TextField::Link> TextField::linkAt(double x, double y) {
    int i = charIndexAtPoint(x, y);
    if (i < 0) return std::nullopt;
    for (auto& l : links_)
        if (std::size_t(i) >= l.beginChar && std::size_t(i) < l.endChar && !l.href.empty()) return l;
    return std::nullopt;
}

// ---- scrolling --------------------------------------------------------------

int TextField::maxScrollV() {
    ensureLayout();
    double visible = height_ - 2 * GUTTER;
    int n = int(lines_.size());
    double bottom = lines_.back().top + lines_.back().m.height;
    for (int s = 1; s <= n; ++s)
        if (bottom - lines_[std::size_t(s - 1)].top <= visible + 0.01) return s;
    // Reached when even the last line is taller than the visible area.
    return n;
}

// Clamping on each read keeps the result between 1 and the number of lines, so callers may use it
// minus 1 as an index into lines_.
int TextField::scrollV() {
    clampScroll();
    return scrollV_;
}

void TextField::setScrollV(int line) {
    scrollV_ = line;
    clampScroll();
    invalidate();
}

void TextField::clampScroll() { scrollV_ = std::clamp(scrollV_, 1, std::max(1, maxScrollV())); }

int TextField::bottomScrollV() {
    int first = scrollV();
    double visible = height_ - 2 * GUTTER;
    double top = lines_[std::size_t(first - 1)].top;
    int last = first;
    for (int i = first; i < int(lines_.size()); ++i)
        if (lines_[std::size_t(i)].top + lines_[std::size_t(i)].m.height - top <= visible + 0.01) last = i + 1;
    return last;
}

// ---- caret, selection, focus --------------------------------------------

void TextField::setSelection(int begin, int end) {
    // The two ends are clamped but not sorted: selBegin_ is the fixed end and selEnd_ the caret,
    // which may lie before it.
    int len = int(length());
    selBegin_ = std::clamp(begin, 0, len);
    selEnd_ = std::clamp(end, 0, len);
    invalidate();
}

// Has no effect off stage. Focus goes through the input dispatcher when there is one and straight
// to the stage otherwise.
void TextField::setFocus() {
    Stage* s = stage();
    if (!s) return;
    if (auto* input = InputDispatcher::of(*this))
        input->setFocus(this);
    else
        s->setFocus(this);
    invalidate();
}

bool TextField::hasFocus() const {
    Stage* s = stage();
    return s && s->focus() == this;
}

bool TextField::requestSoftKeyboard() {
    Log::trace(kSource, "soft keyboard requested; this desktop has none");
    return false;
}

// Callers may pass a position just outside the text, such as caret - 1 at the start, and rely on
// the clamp. With extend the other end of the selection stays put.
void TextField::moveCaret(int to, bool extend) {
    selEnd_ = std::clamp(to, 0, int(length()));
    if (!extend) selBegin_ = selEnd_;
    invalidate();
}

int TextField::lineOfChar(int charIndex) {
    ensureLayout();
    int byte = byteOfChar(charIndex);
    // A caret belongs to the last line that starts at or before it: the end
    // of a wrapped line is the start of the next one, while the end of a
    // line closed by a break stays on it (the break is its own byte).
    for (std::size_t i = 0; i + 1 < lines_.size(); ++i)
        if (byte < lines_[i + 1].startByte) return int(i);
    // No later line starts after the caret, so it is on the last one; this includes the end of the
    // text.
    return int(lines_.size()) - 1;
}

// Expects 0 <= begin <= end in characters. It leaves layout, spans and links as they were, so the
// caller must follow with userChanged().
void TextField::deleteRange(int begin, int end) {
    std::size_t b = byteAt(text_, std::size_t(begin)), e = byteAt(text_, std::size_t(end));
    text_.erase(b, e - b);
    selBegin_ = selEnd_ = begin;
}

void TextField::userChanged() {
    // Typing turns the text into plain text in the field's format.
    spans_.clear();
    links_.clear();
    html_.clear();
    changed();
    // Dispatched last, so listeners see the new text already laid out and clamped.
    Event e(Event::CHANGE, true);
    dispatchEvent(e);
}

// Replaces the selection, or inserts at the caret when there is none, and leaves the caret behind
// the new text.
void TextField::insertAtSelection(const std::string& t, bool userEdit) {
    int b = selectionBeginIndex(), e = selectionEndIndex();
    std::string insert = t;
    if (userEdit && maxChars_ > 0) {
        // The selected characters make room: with a limit of 10, 9 characters and 3 of them
        // selected, 10 - (9 - 3) = 4 may come in. A limit of 0 means none.
        int room = maxChars_ - (int(length()) - (e - b));
        insert = firstChars(insert, std::size_t(std::max(0, room)));
    }
    // An empty insert still deletes a selection; without one nothing changes and no CHANGE is
    // sent.
    if (insert.empty() && b == e) return;
    std::size_t bb = byteAt(text_, std::size_t(b)), eb = byteAt(text_, std::size_t(e));
    text_.replace(bb, eb - bb, insert);
    // Set before changed(), which clamps the caret against the new text.
    selBegin_ = selEnd_ = b + int(charCount(insert));
    if (userEdit)
        userChanged();
    else
        changed();
}

// Filters typed text before it reaches the field: control characters go, tabs included, and breaks
// stay just in multiline fields. Bytes from 0x80 up pass, which keeps UTF-8 sequences whole.
void TextField::defaultTextInput(const std::string& utf8) {
    if (type_ != TextFieldType::Input) return;
    std::string clean;
    for (char c : normaliseBreaks(utf8)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            if (multiline_) clean += c;
        } else if (u >= 0x20 && u != 0x7F) {
            clean += c;
        }
    }
    if (clean.empty()) return;
    insertAtSelection(clean, true);
}

// A selectable field that is not an input accepts the caret and selection keys, but the editing
// keys leave it unchanged.
void TextField::defaultKeyDown(const KeyboardEvent& e) {
    bool input = type_ == TextFieldType::Input;
    if (!input && !selectable_) return;
    bool shift = e.shiftKey;
    int caret = selEnd_;
    bool hasSel = selBegin_ != selEnd_;
    switch (e.keyCode) {
    case Keys::LEFT:
        // Without shift an arrow first collapses the selection to its edge on that side, instead
        // of moving one character from the caret.
        if (hasSel && !shift) moveCaret(selectionBeginIndex(), false);
        else moveCaret(caret - 1, shift);
        return;
    case Keys::RIGHT:
        if (hasSel && !shift) moveCaret(selectionEndIndex(), false);
        else moveCaret(caret + 1, shift);
        return;
    case Keys::HOME:
    case Keys::END: {
        ensureLayout();
        const auto& l = lines_[std::size_t(lineOfChar(caret))];
        int startChar = charOfDisplayByte(l.startByte);
        int endChar = charOfDisplayByte(l.startByte + l.lengthBytes);
        // A wrapped line ends with the blank it broke at; its end is before
        // that blank, or the caret would show on the next line.
        std::string shown = displayedText();
        std::size_t last = std::size_t(l.startByte + l.lengthBytes);
        // Take "ab cd" broken after the blank: the first line covers bytes 0 to 3 and byte 3 is
        // 'c', so it is wrapped, and End goes to 2 rather than 3.
        bool wrapped = &l != &lines_.back() && last < shown.size() && shown[last] != '\n';
        if (wrapped && endChar > startChar && last > 0 && shown[last - 1] == ' ') --endChar;
        moveCaret(e.keyCode == Keys::HOME ? startChar : endChar, shift);
        return;
    }
    case Keys::UP:
    case Keys::DOWN: {
        ensureLayout();
        int line = lineOfChar(caret);
        int target = line + (e.keyCode == Keys::UP ? -1 : 1);
        // Up on the first line goes to the start of the text, and Down on the last one to its end.
        if (target < 0) {
            moveCaret(0, shift);
            return;
        }
        if (target >= int(lines_.size())) {
            moveCaret(int(length()), shift);
            return;
        }
        int xpos = 0;
        PangoLayoutLine* cur = pango_layout_get_line_readonly(layout_, line);
        // Up and Down keep the horizontal position, not the column: the caret's x on this line is
        // looked up on the target line.
        pango_layout_line_index_to_x(cur, byteOfChar(caret), 0, &xpos);
        PangoLayoutLine* dst = pango_layout_get_line_readonly(layout_, target);
        int index = 0, trailing = 0;
        pango_layout_line_x_to_index(dst, xpos, &index, &trailing);
        // Trailing is above 0 when x falls on the far half of a character, which puts the caret
        // behind it.
        moveCaret(charOfDisplayByte(index) + trailing, shift);
        return;
    }
    case Keys::BACKSPACE:
        if (!input) return;
        if (hasSel) deleteRange(selectionBeginIndex(), selectionEndIndex());
        else if (caret > 0) deleteRange(caret - 1, caret);
        else return;
        userChanged();
        return;
    case Keys::DELETE:
        if (!input) return;
        if (hasSel) deleteRange(selectionBeginIndex(), selectionEndIndex());
        else if (caret < int(length())) deleteRange(caret, caret + 1);
        else return;
        userChanged();
        return;
    case Keys::ENTER:
        // Goes in as a user edit, so maxChars_ applies to the break as well.
        if (input && multiline_) insertAtSelection("\n", true);
        return;
    default:
        if (e.ctrlKey && (e.keyCode == 'A')) setSelection(0, int(length()));
        return; // other keys (known or not) change nothing here
    }
}

void TextField::onPointerDown(double x, double y, bool shift) {
    bool input = type_ == TextFieldType::Input;
    if (!input && !selectable_) return;
    ensureLayout();
    int first = scrollV() - 1;
    double ly = y - GUTTER + lines_[std::size_t(first)].top;
    // A point below the text falls on the last line; one above it falls on the first, since the
    // loop stops at the first line whose bottom lies below the point.
    std::size_t li = lines_.size() - 1;
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (ly < lines_[i].top + lines_[i].m.height) {
            li = i;
            break;
        }
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, int(li));
    int index = 0, trailing = 0;
    pango_layout_line_x_to_index(line, int((x - lines_[li].m.x) * PANGO_SCALE), &index, &trailing);
    int c = charOfDisplayByte(index) + trailing;
    // An input field that is not selectable still gets its caret, but neither shift nor a drag can
    // extend it to a selection.
    moveCaret(c, shift && selectable_);
    selecting_ = selectable_;
}

// onPointerDown() does the placing but collapses the selection, so the fixed end is saved before
// the call and put back after it.
void TextField::onPointerDrag(double x, double y) {
    int keepBegin = selBegin_;
    onPointerDown(x, y, false);
    selBegin_ = keepBegin;
    selecting_ = true;
    invalidate();
}

void TextField::onClick(double x, double y) {
    auto link = linkAt(x, y);
    if (!link) return;
    // Such links stay inside the program: "event:open" dispatches LINK with the text "open".
    if (link->href.rfind("event:", 0) == 0) {
        TextEvent e(TextEvent::LINK, link->href.substr(6), true, false);
        dispatchEvent(e);
        return;
    }
    // Text comes from documents and servers: its links may reach the web
    // or mail, never the local disk.
    std::string scheme = link->href.substr(0, link->href.find(':'));
    // Schemes ignore case, so "HTTP:" passes too. An href without a colon is taken whole as its
    // scheme, so "page.html" is refused.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme != "http" && scheme != "https" && scheme != "mailto") {
        Log::warn(kSource, "link \"" + link->href + "\" not opened: not a web or mail address");
        return;
    }
    // Without a current event loop the click opens nothing.
    if (EventLoop* loop = EventLoop::currentOrNull()) SystemBrowser::of(*loop).open(link->href);
}

// ---- display ------------------------------------------------------------------

Rectangle TextField::contentBounds(bool) const { return Rectangle(0, 0, width_, height_); }

// The whole box takes hits, even where nothing is drawn; the right and bottom edges are outside.
bool TextField::hitTestContent(const Point& local, double) const {
    return local.x >= 0 && local.y >= 0 && local.x < width_ && local.y < height_;
}

void TextField::renderContent(RenderContext& ctx) const {
    if (width_ <= 0 || height_ <= 0) return;
    if (!ctx.applyMatrix("text field")) return;
    ensureLayout();
    // scrollV() and lineOfChar() are not const because they may refresh cached state; the text and
    // selection are not touched.
    auto* self = const_cast<TextField*>(this);
    int first = self->scrollV() - 1;
    cairo_t* cr = ctx.cr;
    const ColorTransform& ct = ctx.colorTransform;
    // A coverage pass needs the shape alone, so it paints in opaque black and skips the colour
    // transform.
    auto colour = [&](uint32_t rgb) { return ctx.coverageOnly ? 0xFF000000u : ct.apply(0xFF000000u | rgb); };

    cairo_save(cr);
    cairo_set_operator(cr, ctx.op);
    if (background_) {
        cairo_rectangle(cr, 0, 0, width_, height_);
        setRgba(cr, colour(backgroundColor_));
        cairo_fill(cr);
    }
    if (border_) {
        // Half a pixel inward, the line of width 1 fills exactly the outermost pixels of the box
        // and stays inside it.
        cairo_rectangle(cr, 0.5, 0.5, std::max(0.0, width_ - 1), std::max(0.0, height_ - 1));
        cairo_set_line_width(cr, 1);
        setRgba(cr, colour(borderColor_));
        cairo_stroke(cr);
    }
    // Long lines and a partly visible last line must not paint outside the box.
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_clip(cr);

    // Brings the first visible line to the gutter: if its top is 28, each line moves up by 28 and
    // down by the gutter.
    double offset = GUTTER - lines_[std::size_t(first)].top;
    bool focused = hasFocus();
    int sb = selectionBeginIndex(), se = selectionEndIndex();
    uint32_t textColour = colour(format_.color.value_or(0));
    for (std::size_t i = std::size_t(first); i < lines_.size(); ++i) {
        const LineInfo& l = lines_[i];
        double top = l.top + offset;
        if (top >= height_) break;
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, int(i));
        if (focused && sb != se && !ctx.coverageOnly) {
            // The part of the selection on this line, in displayed bytes. It is empty when the
            // first value is not below the second.
            int range[2] = {std::max(byteOfChar(sb), l.startByte), std::min(byteOfChar(se), l.startByte + l.lengthBytes)};
            if (range[0] < range[1]) {
                int* ranges = nullptr;
                int n = 0;
                // One byte range can give several stretches where text directions mix. Pango
                // allocates the array and the caller frees it.
                pango_layout_line_get_x_ranges(line, range[0], range[1], &ranges, &n);
                for (int k = 0; k < n; ++k)
                    cairo_rectangle(cr, l.m.x + double(ranges[2 * k]) / PANGO_SCALE, top,
                                    double(ranges[2 * k + 1] - ranges[2 * k]) / PANGO_SCALE, l.m.height);
                g_free(ranges);
                // Filled before the line is drawn, so the letters stay on top of the highlight.
                setRgba(cr, ct.apply(0xFFB4D5FEu));
                cairo_fill(cr);
            }
        }
        setRgba(cr, textColour);
        // Pango draws a line from its baseline, not from its top.
        cairo_move_to(cr, l.m.x, top + l.m.ascent);
        pango_cairo_show_layout_line(cr, line);
    }
    if (focused && type_ == TextFieldType::Input && sb == se && !ctx.coverageOnly) {
        int li = self->lineOfChar(selEnd_);
        const LineInfo& l = lines_[std::size_t(li)];
        int xpos = 0;
        pango_layout_line_index_to_x(pango_layout_get_line_readonly(layout_, li), byteOfChar(selEnd_), 0, &xpos);
        // Centres the stroke on a pixel column so that it stays sharp: 10.7 becomes 10.5.
        double cx = std::floor(l.m.x + double(xpos) / PANGO_SCALE) + 0.5;
        cairo_move_to(cr, cx, l.top + offset);
        cairo_line_to(cr, cx, l.top + offset + l.m.height);
        cairo_set_line_width(cr, 1);
        setRgba(cr, textColour);
        cairo_stroke(cr);
    }
    // Also undoes the clip and the operator, which would otherwise affect what is drawn next.
    cairo_restore(cr);
    Renderer::checkContext(cr, "text field");

    RenderRecord rec{RenderRecord::Kind::Content};
    rec.matrix = ctx.matrix;
    // The record holds the colour as painted, after the transform, with alpha given apart as 0 to
    // 1.
    rec.color = textColour & 0xFFFFFF;
    rec.alpha = double((textColour >> 24) & 0xFF) / 255.0;
    rec.detail = "text";
    ctx.record(rec);
}

} // namespace pv
