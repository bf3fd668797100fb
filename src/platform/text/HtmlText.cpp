/*
 * Turns a small set of HTML tags into plain UTF-8 text and a list of styled spans over it. parse()
 * walks from tag to tag with a stack of styles: an opening tag pushes a changed copy of the top, a
 * closing tag cuts the stack back, and text takes the style on top. Span positions are byte
 * offsets into the result's text, and spans are added in text order. Malformed input doesn't stop
 * the parse; some of it is reported as warnings.
 */
#include "platform/text/HtmlText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace pv {
namespace {

// The full style in force inside one open tag, inherited values included, so closing the tag needs
// no undoing. The optionals stay empty until a tag sets them. openedAt is the text length when the
// tag opened, which shows whether an anchor received text.
struct Style {
    std::string tag;
    bool bold = false, italic = false, underline = false;
    std::optional<double> size;
    std::optional<uint32_t> color;
    std::optional<std::string> face;
    std::string href, name;
    std::size_t openedAt = 0;
};

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void appendUtf8(std::string& out, uint32_t cp) {
    // Zero, surrogate halves and values past Unicode's end have no valid UTF-8 form here and
    // become U+FFFD.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        // Two bytes hold 5 and 6 bits: 0xE9 gives 0xC3 0xA9. The longer forms below add further
        // 6-bit groups in the same way.
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// Decodes the entity at s[i] == '&'; returns the characters used (0: not an entity).
std::size_t decodeEntity(const std::string& s, std::size_t i, std::string& out) {
    std::size_t semi = s.find(';', i);
    // The limit leaves at most 9 characters between '&' and ';', so a plain ampersand with a
    // semicolon far behind it stays text.
    if (semi == std::string::npos || semi - i > 10) return 0;
    std::string name = s.substr(i + 1, semi - i - 1);
    if (name.empty()) return 0;
    if (name[0] == '#') {
        bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        const char* digits = name.c_str() + (hex ? 2 : 1);
        char* end = nullptr;
        unsigned long cp = std::strtoul(digits, &end, hex ? 16 : 10);
        // Refuses trailing rubbish, and forms without digits such as "&#;" and "&#x;".
        if (!end || *end != 0 || end == digits) return 0;
        // Larger numbers are cut to 0x110000, one past the last code point, which appendUtf8()
        // turns into U+FFFD.
        appendUtf8(out, uint32_t(std::min<unsigned long>(cp, 0x110000)));
        return semi - i + 1;
    }
    static const std::pair<const char*, uint32_t> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}};
    for (auto& [n, cp] : named)
        if (lower(name) == n) {
            appendUtf8(out, cp);
            return semi - i + 1;
        }
    return 0;
}

// Works in one pass and doesn't look at its own output again, so "&amp;lt;" gives "&lt;" and not
// "<". An ampersand that starts no known entity is copied as it is.
std::string decodeText(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '&') {
            std::size_t used = decodeEntity(s, i, out);
            if (used) {
                i += used;
                continue;
            }
        }
        out += s[i++];
    }
    return out;
}

// Attributes of a tag body ("a href='x' name=y"), names lower-cased.
std::vector<std::pair<std::string, std::string>> attributes(const std::string& body, std::size_t from) {
    std::vector<std::pair<std::string, std::string>> attrs;
    std::size_t i = from;
    auto skipSpace = [&] {
        while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    };
    while (true) {
        skipSpace();
        // A slash where a name would start ends the list, as in "font size='12' /".
        if (i >= body.size() || body[i] == '/') break;
        std::size_t start = i;
        while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i])) && body[i] != '/')
            ++i;
        std::string name = lower(body.substr(start, i - start));
        skipSpace();
        std::string value;
        if (i < body.size() && body[i] == '=') {
            ++i;
            skipSpace();
            if (i < body.size() && (body[i] == '"' || body[i] == '\'')) {
                char q = body[i++];
                std::size_t end = body.find(q, i);
                // With the closing quote missing, the value runs to the end of the tag, and i is
                // held to the body's size.
                if (end == std::string::npos) end = body.size();
                value = body.substr(i, end - i);
                i = std::min(body.size(), end + 1);
            } else {
                // An unquoted value ends only at white space, so slashes inside an address are
                // kept.
                std::size_t vs = i;
                while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
                value = body.substr(vs, i - vs);
            }
        }
        if (name.empty()) {
            ++i;
            continue;
        }
        // An attribute without '=' is kept with an empty value. Entities are decoded after
        // splitting, so a decoded quote can't end a value early.
        attrs.emplace_back(name, decodeText(value));
    }
    return attrs;
}

// Takes six characters after an optional '#': "#FF8000" gives 0xFF8000. Short forms and colour
// names give nothing, and the caller then keeps the inherited colour.
std::optional<uint32_t> parseColor(const std::string& v) {
    std::string s = v;
    if (!s.empty() && s[0] == '#') s = s.substr(1);
    if (s.size() != 6) return std::nullopt;
    char* end = nullptr;
    unsigned long c = std::strtoul(s.c_str(), &end, 16);
    if (!end || *end) return std::nullopt;
    return uint32_t(c);
}

} // namespace

HtmlText::Result HtmlText::parse(const std::string& html) {
    Result r;
    // The bottom entry is the unstyled base. The loops that close tags stop above it, so
    // stack.back() is valid throughout.
    std::vector<Style> stack{Style{}};
    // Set by </p> and turned into a line break only when text follows, so the last paragraph
    // leaves no empty line behind: "<p>a</p>b" gives "a\nb", but "<p>a</p>" gives "a".
    bool pendingBreak = false;

    auto addText = [&](const std::string& raw) {
        std::string t = decodeText(raw);
        if (t.empty()) return;
        // Carriage returns and line feeds both break lines; CR LF is one break.
        std::string clean;
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '\r') {
                clean += '\n';
                if (i + 1 < t.size() && t[i + 1] == '\n') ++i;
            } else {
                clean += t[i];
            }
        }
        if (pendingBreak && !r.text.empty() && r.text.back() != '\n') r.text += '\n';
        pendingBreak = false;
        const Style& s = stack.back();
        // Taken after the paragraph's break is added, so that break belongs to no span.
        std::size_t begin = r.text.size();
        r.text += clean;
        Span span;
        span.begin = begin;
        span.end = r.text.size();
        span.bold = s.bold;
        span.italic = s.italic;
        span.underline = s.underline;
        span.size = s.size;
        span.color = s.color;
        span.face = s.face;
        span.href = s.href;
        span.name = s.name;
        r.spans.push_back(std::move(span));
    };
    auto lineBreak = [&] {
        // A <br> right after </p> takes the place of the waiting break, so the two give one line
        // break, not two.
        pendingBreak = false;
        std::size_t begin = r.text.size();
        r.text += '\n';
        Span span;
        span.begin = begin;
        span.end = r.text.size();
        // The break keeps the font size in force but no other style, so a link or underline
        // doesn't extend over it.
        span.size = stack.back().size;
        r.spans.push_back(span);
    };
    auto close = [&](const std::string& tag) {
        // Searches from the innermost tag outwards. In "<b><i>x</b>" the </b> also closes <i>,
        // with a warning, because the stack is cut at the match.
        for (std::size_t k = stack.size(); k-- > 1;) {
            if (stack[k].tag == tag) {
                if (tag == "a" && r.text.size() == stack[k].openedAt && (!stack[k].href.empty() || !stack[k].name.empty())) {
                    // An anchor without text still marks its place.
                    Span mark;
                    mark.begin = mark.end = r.text.size();
                    mark.href = stack[k].href;
                    mark.name = stack[k].name;
                    r.spans.push_back(mark);
                }
                for (std::size_t j = stack.size() - 1; j > k; --j)
                    r.warnings.push_back("tag <" + stack[j].tag + "> not closed before </" + tag + ">");
                stack.resize(k);
                if (tag == "p") pendingBreak = true;
                return;
            }
        }
        // A closing tag nothing opened: ignored.
    };

    std::size_t i = 0;
    while (i < html.size()) {
        std::size_t lt = html.find('<', i);
        if (lt == std::string::npos) {
            addText(html.substr(i));
            break;
        }
        if (lt > i) addText(html.substr(i, lt - i));
        std::size_t gt = html.find('>', lt);
        if (gt == std::string::npos) {
            r.warnings.push_back("unfinished tag at the end: shown as text");
            addText(html.substr(lt));
            break;
        }
        std::string body = html.substr(lt + 1, gt - lt - 1);
        i = gt + 1;
        if (body.empty()) continue;
        if (body[0] == '!' || body[0] == '?') continue; // comments, declarations
        bool closing = body[0] == '/';
        std::size_t nameStart = closing ? 1 : 0;
        std::size_t nameEnd = nameStart;
        while (nameEnd < body.size() && (std::isalnum(static_cast<unsigned char>(body[nameEnd])))) ++nameEnd;
        std::string tag = lower(body.substr(nameStart, nameEnd - nameStart));
        // Synonyms are merged for opening and closing tags alike, so <strong> may be closed by
        // </b>.
        if (tag == "strong") tag = "b";
        if (tag == "em") tag = "i";
        if (closing) {
            close(tag);
            continue;
        }
        bool selfClosing = !body.empty() && body.back() == '/';
        // Tested before selfClosing, or "<br/>" would be skipped without a break.
        if (tag == "br") {
            lineBreak();
            continue;
        }
        // These push nothing, so a later </span> or </textformat> finds no match and is ignored.
        if (tag == "textformat" || tag == "span" || tag.empty() || selfClosing) continue;
        Style s = stack.back();
        s.tag = tag;
        s.openedAt = r.text.size();
        auto attrs = attributes(body, nameEnd);
        if (tag == "b") {
            s.bold = true;
        } else if (tag == "i") {
            s.italic = true;
        } else if (tag == "u") {
            s.underline = true;
        } else if (tag == "p") {
            // Starts a new line only when the text isn't at the start of one, so
            // "<p>a</p><p></p><p>b</p>" gives "a\nb" and empty paragraphs add no lines.
            if (!r.text.empty() && r.text.back() != '\n') r.text += '\n';
            pendingBreak = false;
            for (auto& [n, v] : attrs) {
                if (n == "font-size" || n == "size") {
                    // atof reads the leading number, so "12px" gives 12; text without one gives 0
                    // and the inherited size stays.
                    double size = std::atof(v.c_str());
                    if (size > 0) s.size = size;
                } else if (n == "align" && !r.align) {
                    r.align = lower(v);
                }
            }
        } else if (tag == "font") {
            for (auto& [n, v] : attrs) {
                if (n == "size") {
                    double size = std::atof(v.c_str());
                    if (size > 0) s.size = size;
                } else if (n == "color") {
                    if (auto c = parseColor(v)) s.color = c;
                } else if (n == "face") {
                    s.face = v;
                }
            }
        } else if (tag == "a") {
            for (auto& [n, v] : attrs) {
                if (n == "href") s.href = v;
                if (n == "name") s.name = v;
            }
        } else if (tag != "li" && tag != "div") {
            // Anything else keeps its content and adds no style.
        }
        // Pushed for tags without a style too, so their closing tags find a match and the warnings
        // stay correct.
        stack.push_back(std::move(s));
    }
    // Lists the tags still open, innermost first. Their text already carries its style, so nothing
    // else has to be finished.
    for (std::size_t k = stack.size(); k-- > 1;) r.warnings.push_back("tag <" + stack[k].tag + "> never closed");
    return r;
}

} // namespace pv
