#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// The small HTML subset text fields show: b/strong, i, u, br, p (with
// font-size and align), font (size, color, face) and a (href, name).
// Unknown tags are dropped with their content kept; tags left open are
// closed at the end (with a log line); entities &amp; &lt; &gt; &quot;
// &apos; &nbsp; and &#N; / &#xN; are decoded. Offsets are bytes of text.
class HtmlText {
public:
    struct Span {
        std::size_t begin = 0, end = 0;
        bool bold = false, italic = false, underline = false;
        std::optional<double> size;
        std::optional<uint32_t> color;
        std::optional<std::string> face;
        std::string href;
        std::string name;
    };
    struct Result {
        std::string text;
        std::vector<Span> spans; // runs of uniform style, in order
        std::vector<std::string> warnings;
        std::optional<std::string> align; // of the first paragraph that names one
    };

    static Result parse(const std::string& html);
};

} // namespace pv
