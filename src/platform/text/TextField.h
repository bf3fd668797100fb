#pragma once
#include "platform/core/Connection.h"
#include "platform/display/DisplayObject.h"
#include "platform/shell/TextInputTarget.h"
#include "platform/text/HtmlText.h"
#include "platform/text/TextFormat.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;

namespace pv {

enum class TextFieldAutoSize { None, Left, Center, Right };
enum class TextFieldType { Dynamic, Input };

// A text field: a box (width x height, 2-pixel gutter inside) showing plain
// text or the small HTML subset, in one format for the whole text (font,
// size, colour, bold, alignment, margins), with embedded or device fonts.
// Input fields edit with caret and selection from key and text events (the
// input dispatcher calls them when focused) and dispatch "change" after
// every user edit. Indices (caret, selection, maxChars) count characters.
class TextField : public DisplayObject, public TextInputTarget {
public:
    static constexpr double GUTTER = 2;

    TextField();
    ~TextField() override;
    static std::shared_ptr<TextField> create() { return std::make_shared<TextField>(); }

    bool isInteractive() const override { return true; }

    // Content.
    const std::string& text() const { return text_; }
    void setText(const std::string& t);
    void appendText(const std::string& t);
    // The HTML last set (empty after a plain setText).
    const std::string& htmlText() const { return html_; }
    void setHtmlText(const std::string& html);
    std::size_t length() const; // characters
    void replaceSelectedText(const std::string& t);

    struct Link {
        std::string href;
        std::string name;
        std::size_t beginChar = 0, endChar = 0;
    };
    const std::vector<Link>& links() const { return links_; }
    // The link under a point in the field's own coordinates.
    std::optional<Link> linkAt(double x, double y);

    // Format: applies to the whole text and to text set or typed later.
    const TextFormat& format() const { return format_; }
    void setTextFormat(const TextFormat& f);
    bool embedFonts() const { return embedFonts_; }
    void setEmbedFonts(bool e);

    // Box and behaviour.
    double boxWidth() const { return width_; }
    double boxHeight() const { return height_; }
    // The box size (not a rescale).
    void setWidth(double w) override;
    void setHeight(double h) override;
    TextFieldAutoSize autoSize() const { return autoSize_; }
    void setAutoSize(TextFieldAutoSize a);
    static TextFieldAutoSize autoSizeFromWord(const std::string& word);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool w);
    bool multiline() const { return multiline_; }
    void setMultiline(bool m) { multiline_ = m; }
    TextFieldType type() const { return type_; }
    void setType(TextFieldType t);
    bool selectable() const { return selectable_; }
    void setSelectable(bool s);
    bool displayAsPassword() const { return password_; }
    void setDisplayAsPassword(bool p);
    int maxChars() const { return maxChars_; }
    void setMaxChars(int n) { maxChars_ = n < 0 ? 0 : n; }
    bool background() const { return background_; }
    void setBackground(bool b);
    uint32_t backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(uint32_t c);
    bool border() const { return border_; }
    void setBorder(bool b);
    uint32_t borderColor() const { return borderColor_; }
    void setBorderColor(uint32_t c);
    // Rendering hints kept for the application (anti-aliasing is always the
    // best the library does; sharpness -400..400 does not change the look).
    double sharpness() const { return sharpness_; }
    void setSharpness(double s) { sharpness_ = s; }

    // What is shown (bullets for a password field).
    std::string displayedText() const;

    // Layout queries.
    int numLines();
    TextLineMetrics lineMetrics(int line);
    std::string lineText(int line);
    double textWidth();
    double textHeight();
    int charIndexAtPoint(double x, double y); // -1 when no character is there

    // Scrolling by lines (1-based first visible line).
    int scrollV();
    void setScrollV(int line);
    int maxScrollV();
    int bottomScrollV();

    // Caret and selection.
    int caretIndex() const { return selEnd_; }
    int selectionBeginIndex() const { return std::min(selBegin_, selEnd_); }
    int selectionEndIndex() const { return std::max(selBegin_, selEnd_); }
    void setSelection(int begin, int end);

    // Focus given by code, as the keyboard focus of the field's stage.
    void setFocus();
    bool hasFocus() const;
    // Desktop shells have no soft keyboard: the request is ignored (false).
    bool requestSoftKeyboard();

    // Editing entry points (the input dispatcher calls these).
    void defaultKeyDown(const KeyboardEvent& e) override;
    void defaultTextInput(const std::string& utf8) override;

    Rectangle contentBounds(bool withStrokes) const override;
    bool hitTestContent(const Point& local, double devicePerLocal) const override;
    void renderContent(RenderContext& ctx) const override;

private:
    struct LineInfo {
        int startByte = 0, lengthBytes = 0;
        double top = 0; // from the layout's top
        TextLineMetrics m;
    };

    void changed();
    void ensureLayout() const;
    void applyAutoSize();
    void clampScroll();
    void insertAtSelection(const std::string& t, bool userEdit);
    void moveCaret(int to, bool extend);
    void deleteRange(int begin, int end);
    void userChanged();
    int lineOfChar(int charIndex);
    int byteOfChar(int charIndex) const;
    int charOfDisplayByte(int byte) const;
    double lineX(const LineInfo& l) const;
    void onPointerDown(double x, double y, bool shift);
    void onPointerDrag(double x, double y);
    void onClick(double x, double y);

    std::string text_;
    std::string html_;
    std::vector<HtmlText::Span> spans_;
    std::vector<Link> links_;
    TextFormat format_;
    bool embedFonts_ = false;
    double width_ = 100, height_ = 100;
    TextFieldAutoSize autoSize_ = TextFieldAutoSize::None;
    bool wordWrap_ = false;
    bool multiline_ = false;
    TextFieldType type_ = TextFieldType::Dynamic;
    bool selectable_ = true;
    bool password_ = false;
    int maxChars_ = 0;
    bool background_ = false;
    uint32_t backgroundColor_ = 0xFFFFFF;
    bool border_ = false;
    uint32_t borderColor_ = 0x000000;
    double sharpness_ = 0;
    int scrollV_ = 1;
    int selBegin_ = 0, selEnd_ = 0;
    bool selecting_ = false;

    mutable PangoLayout* layout_ = nullptr;
    mutable bool layoutDirty_ = true;
    mutable std::vector<LineInfo> lines_;
    mutable double textWidth_ = 0, textHeight_ = 0;
    Connections listeners_;
};

} // namespace pv
