#pragma once
#include <functional>
#include <memory>

class BrushProperties;
class TidyCommand;
namespace pv {
class Sprite;
}

// The brush renderer as the stroke reveal drives it: built once from the
// stroke list (it works out its marks then), it draws into the reveal's
// shape the marks of every command up to the one reached that it has not
// drawn yet. The brush renderer registers its maker; without one a brush
// reveals as plain strokes.
class ProgressiveBrush {
public:
    using Maker = std::function<std::unique_ptr<ProgressiveBrush>(const TidyCommand& list,
                                                                  const BrushProperties& brush, pv::Sprite& target)>;

    virtual ~ProgressiveBrush() = default;
    virtual void render(int comIndex, int currentDrawWidth) = 0;

    static void setMaker(Maker maker) { maker_() = std::move(maker); }
    static bool available() { return bool(maker_()); }
    // Null without a registered maker.
    static std::unique_ptr<ProgressiveBrush> make(const TidyCommand& list, const BrushProperties& brush,
                                                  pv::Sprite& target) {
        return maker_() ? maker_()(list, brush, target) : nullptr;
    }

private:
    static Maker& maker_() {
        static Maker m;
        return m;
    }
};
