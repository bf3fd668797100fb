/*
 * Connects the brush renderer to its two users. A path is painted in one go by a renderer that
 * lives for that call, while a reveal keeps one renderer and asks it to draw up to the command
 * index given on each call. install fills the two registration slots through which both are
 * reached.
 */
#include "app/drawing/MultiBrushPainter.h"

#include "app/drawing/ProgressiveBrush.h"
#include "app/drawing/TidyCommand.h"
#include "app/drawing/brushUtils/CommandStructure.h"
#include "app/drawing/brushUtils/MultiBrush.h"

namespace {

class ProgressiveMultiBrush : public ProgressiveBrush {
public:
    ProgressiveMultiBrush(const TidyCommand& list, const BrushProperties& brush, pv::Sprite& target)
        : brush_(target, CommandStructure::createFromTidy(list), brush, false) {}
    void render(int comIndex, int currentDrawWidth) override {
        brush_.comIndex = comIndex;
        brush_.currentDrawWidth = currentDrawWidth;
        brush_.render();
    }

private:
    // Keeps its drawn flags between calls, so each step adds only new points. It refers to the
    // target, which must outlive it.
    MultiBrush brush_;
};

} // namespace

void MultiBrushPainter::paintPath(pv::Sprite& layer, const VectorPath& path, double lineWidth, uint32_t lineColour,
                                  double lineAlpha, double lineScale, const BrushProperties& brush) {
    if (path.commands.empty()) return;
    MultiBrush renderer(layer,
                        CommandStructure::createFromNode(path.commands, path.data, path.winding, lineWidth, lineColour,
                                                         lineAlpha, lineScale),
                        brush, true);
    // The index of the last command, so the single render call covers the whole path.
    renderer.comIndex = int(path.commands.size()) - 1;
    renderer.render();
}

void MultiBrushPainter::install() {
    // A slot that is already filled is left alone, so a painter set earlier stays.
    if (!SVGBrushPainter::defaultPainter()) SVGBrushPainter::setDefault(std::make_shared<MultiBrushPainter>());
    if (!ProgressiveBrush::available())
        ProgressiveBrush::setMaker([](const TidyCommand& list, const BrushProperties& brush, pv::Sprite& target) {
            return std::unique_ptr<ProgressiveBrush>(std::make_unique<ProgressiveMultiBrush>(list, brush, target));
        });
}
