/*
 * Draws small display trees into bitmaps or a stage and checks the painted pixels, the bounds, the
 * hit tests and the backend calls behind them. Most tests build shapes with one helper, draw them
 * onto a transparent bitmap with another and then look at alpha or at the painted rectangle. Where
 * equal pixels could come from different work, a recording backend is passed to the draw and its
 * records are counted, which is how caching, clipping and skipping are proved. Objects whose own
 * transform, alpha or blend mode matters are put into a holder sprite first, because the object
 * handed to a draw is treated as the root. Records add up across draws until they are cleared.
 */
#include "platform/display/Bitmap.h"
#include "platform/display/BlurFilter.h"
#include "platform/display/DropShadowFilter.h"
#include "platform/display/RecordingBackend.h"
#include "platform/display/Renderer.h"
#include "platform/display/Shape.h"
#include "platform/display/Sprite.h"
#include "platform/display/Stage.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

using namespace pv;
using testing_support::LogCapture;

namespace {

// Red and opaque unless told otherwise. The fill is closed, so a test can add a second drawing to
// the returned shape without joining it to the first.
std::shared_ptr<Shape> box(double x, double y, double w, double h, uint32_t color = 0xFF0000, double alpha = 1) {
    auto s = Shape::create();
    s->graphics().beginFill(color, alpha);
    s->graphics().drawRect(x, y, w, h);
    s->graphics().endFill();
    return s;
}

int alphaAt(const BitmapData& b, int x, int y) { return int(b.getPixel32(x, y) >> 24); }

// Painted area: pixels with any alpha.
Rectangle painted(const BitmapData& b) { return b.getColorBoundsRect(0xFF000000, 0, false); }

// Every call starts from a fresh transparent bitmap, so whatever is painted comes from this one
// draw. The matrix replaces the object's own transform; to test an object's position or scale, add
// it to a holder and draw the holder.
std::shared_ptr<BitmapData> draw(DisplayObject& o, int w = 100, int h = 100, const Matrix& m = {}) {
    auto b = BitmapData::create(w, h, true, 0);
    b->draw(o, m);
    return b;
}

} // namespace

TEST(Render, TransformOrderChildThenParentThenDrawMatrix) {
    auto root = Sprite::create();
    root->setX(500); // the drawn source's own transform is replaced by the draw matrix
    auto parent = Sprite::create();
    parent->setScaleX(2);
    parent->setX(50);
    root->addChild(parent);
    auto child = box(0, 0, 10, 10);
    child->setX(5);
    parent->addChild(child);
    RecordingBackend rec;
    auto b = BitmapData::create(100, 100, true, 0);
    // The recorder is passed along with a normal draw, so the same call gives both pixels and
    // records.
    b->draw(*root, Matrix::translation(3, 0), {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    // child 0..10 -> +5 -> *2 +50 (60..80) -> +3 (63..83).
    EXPECT_EQ(painted(*b), Rectangle(63, 0, 20, 10));
    auto fills = rec.ofKind(RenderRecord::Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    // The recorded matrix is the whole chain in one: scale 2 from the parent, and an offset of 5 *
    // 2 + 50 + 3 = 63.
    EXPECT_EQ(fills[0].matrix, Matrix(2, 0, 0, 1, 63, 0));
    EXPECT_EQ(fills[0].color, 0xFF0000u);
}

TEST(Render, StageRenderUsesEveryTransformAndTheContentsScale) {
    Stage stage(50, 50);
    stage.setContentsScale(2);
    stage.setColor(0x000000);
    auto s = box(0, 0, 10, 10, 0xFFFFFF);
    s->setRotation(90); // clockwise: the box lies at x -10..0
    s->setX(20);
    stage.addChild(s);
    auto b = stage.renderToBitmap();
    ASSERT_EQ(b->width(), 100);
    // The rotated box lies at x 10 to 20 and y 0 to 10 on the stage, and the contents scale
    // doubles that to 20 to 40 and 0 to 20. The black stage colour is opaque, so the box is found
    // by its exact white.
    EXPECT_EQ(b->getColorBoundsRect(0xFFFFFFFF, 0xFFFFFFFF), Rectangle(20, 0, 20, 20));
}

TEST(Render, AlphaIsPerPrimitiveUnlessLayer) {
    auto group = Sprite::create();
    group->addChild(box(0, 0, 20, 10));
    group->addChild(box(10, 0, 20, 10));
    // Both children reach from 10 to 20, and that overlap tells the two ways of applying the
    // group's alpha apart.
    group->setAlpha(0.5);
    // Drawn as a child so that its own alpha counts.
    auto holder = Sprite::create();
    holder->addChild(group);
    auto b = draw(*holder);
    EXPECT_NEAR(alphaAt(*b, 5, 5), 128, 1);
    // The second box covers half of what the first left open: 0.5 + 0.5 * 0.5 = 0.75, and 0.75 *
    // 255 is about 191.
    EXPECT_NEAR(alphaAt(*b, 15, 5), 191, 2); // two primitives of 0.5 over each other
    // As a layer the group is first put together at full alpha, so the overlap is no denser than
    // the rest when 0.5 is applied to the result.
    group->setBlendMode(BlendMode::Layer);
    auto c = draw(*holder);
    EXPECT_NEAR(alphaAt(*c, 15, 5), 128, 1); // flattened, then 0.5
}

TEST(Render, FillAndStrokeOfOneShapeTakeAlphaSeparately) {
    auto s = Shape::create();
    // A stroke of 10 is centred on the edge at x = 20 and covers 15 to 25. Column 22 therefore has
    // stroke over fill, and column 17 has stroke alone.
    s->graphics().lineStyle(10, 0x0000FF);
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(20, 20, 40, 40);
    s->graphics().endFill();
    s->setAlpha(0.5);
    auto holder = Sprite::create();
    holder->addChild(s);
    auto b = draw(*holder);
    // Inner half of the stroke lies over the fill: 0.5 over 0.5.
    EXPECT_NEAR(alphaAt(*b, 22, 40), 191, 2);
    EXPECT_NEAR(alphaAt(*b, 17, 40), 128, 1);
    // Stroke above its fill: the colour there is blue-dominated.
    uint32_t p = b->getPixel32(22, 40);
    // Blue at 0.5 over red at 0.5 leaves red a weight of 0.25, so blue must win.
    EXPECT_GT(p & 0xFF, (p >> 16) & 0xFF);
}

TEST(Render, NestedAlphaInsideALayerMultiplies) {
    auto layer = Sprite::create();
    layer->setBlendMode(BlendMode::Layer);
    layer->setAlpha(0.5);
    auto inner = box(0, 0, 10, 10);
    inner->setAlpha(0.5);
    layer->addChild(inner);
    auto holder = Sprite::create();
    holder->addChild(layer);
    auto b = draw(*holder);
    // 0.5 of the box times 0.5 of the layer is 0.25, and 0.25 * 255 is about 64.
    EXPECT_NEAR(alphaAt(*b, 5, 5), 64, 1);
}

TEST(Render, AlphaAboveOneMultipliesPixelAlphaCapped) {
    auto holder = Sprite::create();
    auto s = box(0, 0, 10, 10, 0xFF0000, 0.4);
    auto t = box(20, 0, 10, 10, 0xFF0000, 0.8);
    // An alpha of 2 is legal here and acts as a factor: a fill of 0.4 becomes 0.8, which is 204,
    // while 0.8 becomes 1.6 and is capped at 255.
    s->setAlpha(2);
    t->setAlpha(2);
    holder->addChild(s);
    holder->addChild(t);
    auto b = draw(*holder);
    EXPECT_NEAR(alphaAt(*b, 5, 5), 204, 1);
    EXPECT_EQ(alphaAt(*b, 25, 5), 255);
    // Same for a bitmap and for a layered object.
    auto bd = BitmapData::create(10, 10, true, 0x40FF0000);
    auto bm = Bitmap::create(bd);
    bm->setAlpha(2);
    auto h2 = Sprite::create();
    h2->addChild(bm);
    // The bitmap's pixels have alpha 0x40, or 64, which doubles to 128.
    EXPECT_NEAR(alphaAt(*draw(*h2), 5, 5), 128, 1);
    // A blur of size zero changes no pixel, but having a filter sends the bitmap through a layer,
    // where the same factor must hold.
    bm->setFilters({std::make_shared<BlurFilter>(0, 0, 1)});
    EXPECT_NEAR(alphaAt(*draw(*h2), 5, 5), 128, 1);
}

TEST(Render, MaskByCoverageIgnoresTheMasksAlpha) {
    auto holder = Sprite::create();
    auto content = box(0, 0, 40, 20, 0x00FF00);
    auto mask = box(0, 0, 20, 20, 0x000000, 0.2); // faint, but covers the left half
    holder->addChild(content);
    holder->addChild(mask);
    // Mask and content are siblings here; the mask keeps its place in the holder, but is used to
    // cut the content and not painted.
    content->setMask(mask);
    RecordingBackend rec;
    auto b = BitmapData::create(50, 30, true, 0);
    b->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    EXPECT_EQ(alphaAt(*b, 10, 10), 255);
    EXPECT_EQ(alphaAt(*b, 30, 10), 0); // and the mask itself is never drawn
    ASSERT_EQ(rec.count(RenderRecord::Kind::Mask), 1u);
    EXPECT_EQ(rec.ofKind(RenderRecord::Kind::Mask)[0].detail, "coverage");

    // Only one of the two cached: still by coverage.
    for (auto [contentCached, maskCached] : {std::pair{true, false}, std::pair{false, true}}) {
        SCOPED_TRACE(contentCached ? "content cached" : "mask cached");
        content->setCacheAsBitmap(contentCached);
        mask->setCacheAsBitmap(maskCached);
        RecordingBackend one;
        auto c = BitmapData::create(50, 30, true, 0);
        c->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &one);
        EXPECT_EQ(alphaAt(*c, 10, 10), 255);
        EXPECT_EQ(alphaAt(*c, 30, 10), 0);
        ASSERT_EQ(one.count(RenderRecord::Kind::Mask), 1u);
        EXPECT_EQ(one.ofKind(RenderRecord::Kind::Mask)[0].detail, "coverage");
    }

    // Both cached as bitmaps: the mask works by its alpha.
    content->setCacheAsBitmap(true);
    mask->setCacheAsBitmap(true);
    auto c = draw(*holder, 50, 30);
    // In alpha mode the mask's own 0.2 comes through: 0.2 * 255 = 51. Outside the mask nothing
    // shows, as before.
    EXPECT_NEAR(alphaAt(*c, 10, 10), 51, 2);
    EXPECT_EQ(alphaAt(*c, 30, 10), 0);
}

TEST(Render, MaskMayBeADescendantOrOutsideTheTree) {
    auto s = Sprite::create();
    s->graphics().beginFill(0xFF0000);
    s->graphics().drawRect(0, 0, 40, 40);
    auto inner = box(0, 0, 10, 10);
    inner->setX(30);
    s->addChild(inner);
    // The mask is a child of the object it masks. It sits at x 30 to 40, inside the parent's
    // square, so that part alone of the parent remains.
    s->setMask(inner);
    auto b = draw(*s, 50, 50);
    EXPECT_EQ(painted(*b), Rectangle(30, 0, 10, 10));

    auto t = box(0, 0, 40, 40);
    auto outside = box(0, 0, 5, 5);
    // This mask has no parent at all, and its own coordinates are used as they are.
    t->setMask(outside);
    auto c = draw(*t, 50, 50);
    EXPECT_EQ(painted(*c), Rectangle(0, 0, 5, 5));
}

TEST(Render, FilterSizeIsInOutputPixelsWhateverTheScale) {
    auto s = box(0, 0, 10, 10, 0xFFFFFF);
    // A blur of 8 with one pass reaches 8 / 2 = 4 pixels beyond each edge.
    s->setFilters({std::make_shared<BlurFilter>(8, 8, 1)});
    auto holder = Sprite::create();
    holder->addChild(s);
    auto a = draw(*holder, 200, 200, Matrix::translation(50, 50));
    auto b = draw(*holder, 200, 200, Matrix(4, 0, 0, 4, 50, 50));
    Rectangle ra = painted(*a), rb = painted(*b);
    // The blur reaches 4 output pixels beyond the edge in both renders.
    EXPECT_EQ(ra, Rectangle(46, 46, 18, 18));
    // At four times the size the box covers 50 to 90 and the blur still adds 4, giving 46 to 94. A
    // blur that scaled with the object would add 16.
    EXPECT_EQ(rb, Rectangle(46, 46, 48, 48));
    // Filters do not change the size.
    EXPECT_DOUBLE_EQ(s->width(), 10);
    // The same for a cached subtree drawn through a scaling matrix.
    s->setCacheAsBitmap(true);
    EXPECT_EQ(painted(*draw(*holder, 200, 200, Matrix(4, 0, 0, 4, 50, 50))), Rectangle(46, 46, 48, 48));
    // At half size the box covers 50 to 55, and 4 more on each side make 13.
    EXPECT_EQ(painted(*draw(*holder, 200, 200, Matrix(0.5, 0, 0, 0.5, 50, 50))), Rectangle(46, 46, 13, 13));
}

TEST(Render, DropShadowIsOffsetBehindTheObject) {
    auto s = box(0, 0, 10, 10, 0xFFFFFF);
    // The box is drawn at 10 to 20 and its unblurred shadow at 15 to 25. Column 15 lies in both,
    // column 23 in the shadow alone, and column 26 past the end of it.
    s->setFilters({std::make_shared<DropShadowFilter>(5, 0, 0x000000, 1, 0, 0)});
    auto holder = Sprite::create();
    holder->addChild(s);
    auto b = draw(*holder, 40, 40, Matrix::translation(10, 10));
    EXPECT_EQ(b->getPixel32(15, 15), 0xFFFFFFFFu); // object on top
    EXPECT_EQ(b->getPixel32(23, 15), 0xFF000000u); // shadow 5 px to the right
    EXPECT_EQ(alphaAt(*b, 26, 15), 0);
}

TEST(Render, BoundsIncludeHalfTheStrokeAndRectExcludesIt) {
    auto s = Shape::create();
    s->graphics().lineStyle(10, 0);
    s->graphics().drawRect(0, 0, 100, 50);
    // Half of the stroke of 10 lies outside the path, so the box grows by 5 on each side. The
    // width of the object follows these larger bounds.
    EXPECT_EQ(s->getBounds(s.get()), Rectangle(-5, -5, 110, 60));
    EXPECT_EQ(s->getRect(s.get()), Rectangle(0, 0, 100, 50));
    EXPECT_DOUBLE_EQ(s->width(), 110);
    // Hairlines add nothing.
    auto h = Shape::create();
    h->graphics().lineStyle(0, 0);
    h->graphics().drawRect(0, 0, 10, 10);
    EXPECT_EQ(h->getBounds(h.get()), Rectangle(0, 0, 10, 10));
}

TEST(Render, CurveBoundsAreTheTrueExtremes) {
    auto s = Shape::create();
    s->graphics().beginFill(0);
    s->graphics().moveTo(0, 0);
    s->graphics().curveTo(50, -100, 100, 0);
    s->graphics().endFill();
    Rectangle r = s->getBounds(s.get());
    // The curve is at its highest halfway along, where the control point counts for half: 0.5 *
    // -100 = -50.
    EXPECT_NEAR(r.y, -50, 1e-9); // the hull would say -100
    EXPECT_NEAR(r.height, 50, 1e-9);
}

TEST(Render, ContainerBoundsCountInvisibleChildrenMasksAndMaskedArea) {
    auto c = Sprite::create();
    auto a = box(0, 0, 10, 10);
    auto hidden = box(100, 0, 10, 10);
    hidden->setVisible(false);
    auto m = box(0, 0, 5, 5);
    c->addChild(a);
    c->addChild(hidden);
    c->addChild(m);
    // Being a mask changes what is painted, not what is measured: the masked box still counts as
    // 10 wide and not as the 5 its mask leaves visible.
    a->setMask(m);
    // Invisible children count; the masked object keeps its full area; the mask, a child, counts.
    EXPECT_EQ(c->getBounds(c.get()), Rectangle(0, 0, 110, 10));
    EXPECT_DOUBLE_EQ(a->width(), 10);
}

TEST(Render, BoundsInAnyAncestorsSpace) {
    auto top = Sprite::create(), mid = Sprite::create();
    top->addChild(mid);
    mid->setScaleX(3);
    mid->setY(7);
    auto leaf = box(1, 1, 2, 2);
    mid->addChild(leaf);
    EXPECT_EQ(leaf->getBounds(mid.get()), Rectangle(1, 1, 2, 2));
    // Going up to the top, x and width are tripled and y moves down by 7: 1 * 3 = 3, 2 * 3 = 6 and
    // 1 + 7 = 8.
    EXPECT_EQ(leaf->getBounds(top.get()), Rectangle(3, 8, 6, 2));
    // The target space may also be that of a descendant. The leaf has no transform of its own, so
    // the numbers equal those in its parent's space.
    EXPECT_EQ(mid->getBounds(leaf.get()), Rectangle(1, 1, 2, 2));
}

TEST(HitTest, AlphaZeroFillStillHitsInvisibleNever) {
    Stage stage(100, 100);
    // The fill has alpha 0 and paints nothing, yet it is geometry, and hit tests go by geometry.
    auto s = box(10, 10, 20, 20, 0, 0);
    stage.addChild(s);
    EXPECT_TRUE(s->hitTestPoint(15, 15, true));
    EXPECT_FALSE(s->hitTestPoint(35, 15, true));
    s->setVisible(false);
    EXPECT_FALSE(s->hitTestPoint(15, 15, true));
    // An invisible object misses in the bounding box mode as well, although its bounds still
    // exist.
    EXPECT_FALSE(s->hitTestPoint(15, 15, false));
}

TEST(HitTest, InvisibleChildOfAContainerIsNeverHit) {
    Stage stage(100, 100);
    auto group = Sprite::create();
    auto shown = box(0, 0, 10, 10);
    auto hidden = box(50, 50, 10, 10);
    hidden->setVisible(false);
    group->addChild(shown);
    group->addChild(hidden);
    stage.addChild(group);
    EXPECT_TRUE(group->hitTestPoint(5, 5, true));
    EXPECT_FALSE(group->hitTestPoint(55, 55, true));
    // The two modes disagree on purpose: the shape test walks the visible children, while the box
    // test uses the container's bounds, which include hidden ones.
    EXPECT_TRUE(group->hitTestPoint(55, 55, false)); // its bounds still count it
}

TEST(HitTest, ShapeFlagUsesGeometryBoundsUseTheBox) {
    auto c = Shape::create();
    c->graphics().beginFill(0);
    c->graphics().drawCircle(50, 50, 50);
    EXPECT_TRUE(c->hitTestPoint(5, 5, false));
    // The point 5,5 is about 64 from the centre at 50,50, beyond the radius of 50 but still inside
    // the circle's bounding box.
    EXPECT_FALSE(c->hitTestPoint(5, 5, true));
    EXPECT_TRUE(c->hitTestPoint(50, 50, true));
}

TEST(HitTest, StrokesHitAndHairlinesWithinOneDevicePixel) {
    auto parent = Sprite::create();
    // Hit points are given in outer coordinates, so the scale of 10 turns 0.9 into 0.09 in the
    // shape's own units. The hairline's tolerance has to be measured in device pixels and not in
    // those units.
    parent->setScaleX(10);
    parent->setScaleY(10);
    auto s = Shape::create();
    s->graphics().lineStyle(0, 0); // hairline
    s->graphics().moveTo(0, 0);
    s->graphics().lineTo(10, 0);
    parent->addChild(s);
    EXPECT_TRUE(s->hitTestPoint(50, 0.9, true));  // 0.09 local units, under one device pixel
    EXPECT_FALSE(s->hitTestPoint(50, 2, true));   // two device pixels away
    auto t = Shape::create();
    t->graphics().lineStyle(6, 0);
    t->graphics().moveTo(0, 0);
    t->graphics().lineTo(100, 0);
    // Half of the line's width of 6 is 3, so 2.5 from its middle hits and 4 misses.
    EXPECT_TRUE(t->hitTestPoint(50, 2.5, true));
    EXPECT_FALSE(t->hitTestPoint(50, 4, true));
}

TEST(HitTest, MaskedObjectHitsOnlyInsideItsMask) {
    Stage stage(100, 100);
    auto s = box(0, 0, 40, 40);
    auto m = box(0, 0, 10, 10);
    stage.addChild(s);
    stage.addChild(m);
    s->setMask(m);
    EXPECT_TRUE(s->hitTestPoint(5, 5, true));
    // The point 30,30 is inside the square but outside the mask's 10 by 10 area, and what the mask
    // hides can't be hit.
    EXPECT_FALSE(s->hitTestPoint(30, 30, true));
}

TEST(HitTest, PointerTargetHonoursMouseFlags) {
    Stage stage(100, 100);
    auto button = Sprite::create();
    button->addChild(box(0, 0, 50, 50));
    auto cover = Sprite::create();
    cover->graphics().beginFill(0, 0);
    cover->graphics().drawRect(0, 0, 20, 20);
    stage.addChild(button);
    stage.addChild(cover);
    EXPECT_EQ(stage.pointerTarget({10, 10}), cover.get()); // alpha-0 press area on top
    EXPECT_EQ(stage.pointerTarget({30, 30}), button.get()); // a shape targets its sprite
    // With its mouse switched off the cover lets the pointer through to what lies below, instead
    // of blocking it.
    cover->setMouseEnabled(false);
    EXPECT_EQ(stage.pointerTarget({10, 10}), button.get());
    auto inner = Sprite::create();
    inner->graphics().beginFill(0);
    inner->graphics().drawRect(0, 0, 5, 5);
    button->addChild(inner);
    EXPECT_EQ(stage.pointerTarget({2, 2}), inner.get());
    // The pointer is still over the inner sprite, but the button now answers for everything below
    // it.
    button->setMouseChildren(false);
    EXPECT_EQ(stage.pointerTarget({2, 2}), button.get());
    EXPECT_EQ(stage.pointerTarget({90, 90}), nullptr);
    auto under = stage.getObjectsUnderPoint({2, 2});
    // The list ignores the mouse flags: the cover is counted although its mouse was switched off
    // above, and so is the inner sprite although its parent keeps children from being targets.
    EXPECT_EQ(under.size(), 3u); // box, inner (button's children); cover is alpha 0 but there
}

TEST(Render, DrawingIntoABitmapKeepsWhatIsThere) {
    auto b = BitmapData::create(100, 10, true, 0);
    RecordingBackend rec;
    auto seg = Shape::create();
    for (int i = 0; i < 10; ++i) {
        // The shape is emptied before each segment, but the bitmap is not, so earlier segments
        // survive only as pixels already drawn.
        seg->graphics().clear();
        seg->graphics().lineStyle(2, 0);
        seg->graphics().moveTo(i * 10, 5);
        seg->graphics().lineTo(i * 10 + 8, 5);
        rec.clear();
        b->draw(*seg, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
        EXPECT_EQ(rec.count(RenderRecord::Kind::Stroke), 1u); // only the new segment is drawn
    }
    // Column 4 belongs to the first segment and column 94 to the last. The line of width 2 around
    // y = 5 fills rows 4 and 5 completely.
    EXPECT_EQ(alphaAt(*b, 4, 5), 255);
    EXPECT_EQ(alphaAt(*b, 94, 5), 255);
}

TEST(Render, ClipRectLimitsTheDraw) {
    auto s = box(0, 0, 100, 100);
    auto b = BitmapData::create(100, 100, true, 0);
    // The clip rectangle is in the bitmap's pixels and cuts the fully covered bitmap down to
    // exactly that area.
    b->draw(*s, {}, {}, BlendMode::Normal, Rectangle(10, 10, 20, 20));
    EXPECT_EQ(painted(*b), Rectangle(10, 10, 20, 20));
}

TEST(Render, BlendModes) {
    struct Case {
        BlendMode mode;
        uint32_t under, over, expect;
    };
    // The rows are worked out by channel. Add caps at 0xFF, since 0x80 + 0x90 overflows; Subtract
    // gives 0x80 - 0x30 = 0x50; Invert takes 0xFF minus what is below, 0x30 becoming 0xCF, and
    // ignores the colour on top; Erase takes the alpha away.
    const Case cases[] = {
        {BlendMode::Normal, 0xFF808080, 0xFF00FF00, 0xFF00FF00},
        {BlendMode::Multiply, 0xFF808080, 0xFFFF0000, 0xFF800000},
        {BlendMode::Screen, 0xFF800000, 0xFF008000, 0xFF808000},
        {BlendMode::Add, 0xFF808080, 0xFF909090, 0xFFFFFFFF},
        {BlendMode::Subtract, 0xFF808080, 0xFF303030, 0xFF505050},
        {BlendMode::Difference, 0xFF303030, 0xFF808080, 0xFF505050},
        {BlendMode::Darken, 0xFF308030, 0xFF803080, 0xFF303030},
        {BlendMode::Lighten, 0xFF308030, 0xFF803080, 0xFF808080},
        {BlendMode::Invert, 0xFF30C000, 0xFF123456, 0xFFCF3FFF},
        {BlendMode::Erase, 0xFF808080, 0xFF000000, 0x00000000},
    };
    for (const Case& c : cases) {
        // Each mode runs with a vector fill and with a bitmap on top, which must agree within the
        // same tolerance.
        for (bool asShape : {false, true}) {
            auto holder = Sprite::create();
            std::shared_ptr<DisplayObject> top;
            if (asShape)
                top = box(0, 0, 4, 4, c.over & 0xFFFFFF);
            else
                top = Bitmap::create(BitmapData::create(4, 4, true, c.over));
            top->setBlendMode(c.mode);
            holder->addChild(top);
            auto b = BitmapData::create(4, 4, true, c.under);
            b->draw(*holder);
            uint32_t got = b->getPixel32(1, 1);
            // Alpha, red, green and blue are compared one at a time. A difference of the whole
            // packed values would be dominated by the high bytes.
            for (int sh = 0; sh < 32; sh += 8)
                EXPECT_NEAR(int((got >> sh) & 0xFF), int((c.expect >> sh) & 0xFF), 2)
                    << blendModeName(c.mode) << (asShape ? " shape" : " bitmap") << " got " << std::hex << got;
        }
    }
}

TEST(Render, LowQualityHasNoAntialiasing) {
    auto s = Shape::create();
    s->graphics().beginFill(0);
    s->graphics().drawCircle(20, 20, 15);
    auto b = BitmapData::create(40, 40, true, 0);
    b->draw(*s, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Low);
    auto best = BitmapData::create(40, 40, true, 0);
    best->draw(*s, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best);
    int partialLow = 0, partialBest = 0;
    // Counts the pixels that are neither empty nor full. Without anti-aliasing there are none,
    // while a circle's smooth rim has plenty.
    for (uint32_t p : b->getPixels(b->rect())) partialLow += (p >> 24) != 0 && (p >> 24) != 255;
    for (uint32_t p : best->getPixels(best->rect())) partialBest += (p >> 24) != 0 && (p >> 24) != 255;
    EXPECT_EQ(partialLow, 0);
    EXPECT_GT(partialBest, 20);
}

TEST(Render, HairlineAndNonScalingLinesKeepTheirDeviceWidth) {
    auto s = Shape::create();
    s->graphics().lineStyle(0, 0);
    s->graphics().moveTo(0, 1);
    s->graphics().lineTo(10, 1);
    s->graphics().lineStyle(2, 0, 1, false, LineScaleMode::None);
    s->graphics().moveTo(0, 5);
    s->graphics().lineTo(10, 5);
    RecordingBackend rec;
    auto b = BitmapData::create(100, 100, true, 0);
    // At a scale of 8 the hairline lands at y = 8 and the second line at y = 40, while their
    // widths must stay at 1 and 2 device pixels.
    b->draw(*s, Matrix::scaling(8, 8), {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    auto strokes = rec.ofKind(RenderRecord::Kind::Stroke);
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_DOUBLE_EQ(strokes[0].thickness, 1);
    EXPECT_DOUBLE_EQ(strokes[1].thickness, 2);
    int rows = 0;
    // Stopping at row 20 keeps the second line out of the count.
    for (int y = 0; y < 20; ++y) rows += alphaAt(*b, 40, y) > 0;
    EXPECT_LE(rows, 2); // the hairline at y=8 spans one device pixel (two when straddling)
    // Two pixels around y = 40 are exactly rows 39 and 40. A line that scaled would be 16 wide and
    // would also cover row 42.
    EXPECT_EQ(alphaAt(*b, 40, 39), 255);
    EXPECT_EQ(alphaAt(*b, 40, 40), 255);
    EXPECT_EQ(alphaAt(*b, 40, 42), 0);
}

TEST(Render, WindingRules) {
    for (Winding w : {Winding::EvenOdd, Winding::NonZero}) {
        // In the path below command 1 is a move and 2 is a line; each takes one x, y pair, so the
        // ten commands use twenty numbers.
        auto s = Shape::create();
        s->graphics().beginFill(0);
        // Two squares, both clockwise: the inner one is a hole only with even-odd.
        s->graphics().drawPath({1, 2, 2, 2, 2, 1, 2, 2, 2, 2},
                               {0, 0, 30, 0, 30, 30, 0, 30, 0, 0, 10, 10, 20, 10, 20, 20, 10, 20, 10, 10}, w);
        s->graphics().endFill();
        auto b = draw(*s, 40, 40);
        // The point 15,15 is enclosed twice in the same direction. Even-odd counts 2 and leaves a
        // hole, non-zero fills it.
        EXPECT_EQ(alphaAt(*b, 15, 15), w == Winding::EvenOdd ? 0 : 255);
        EXPECT_EQ(alphaAt(*b, 5, 5), 255);
    }
}

TEST(Render, OpenFillSpansMovesAndLineStyleChangesAndClosesImplicitly) {
    auto s = Shape::create();
    auto& g = s->graphics();
    g.beginFill(0xFF0000);
    g.lineStyle(1, 0x0000FF);
    g.moveTo(0, 0);
    g.lineTo(10, 0);
    g.lineStyle(1, 0x00FF00); // style change inside the fill
    g.lineTo(10, 10);          // left open: closes implicitly
    g.moveTo(20, 0);           // a second sub-path of the same fill
    g.lineTo(30, 0);
    g.lineTo(30, 10);
    g.endFill();
    EXPECT_EQ(g.groups().size(), 1u);
    // The change of line style splits the strokes into two runs, but the fill goes on and stays a
    // single group.
    EXPECT_EQ(g.groups()[0].strokes.size(), 2u);
    RecordingBackend rec;
    rec.render(*s, 40, 20);
    auto strokes = rec.ofKind(RenderRecord::Kind::Stroke);
    ASSERT_EQ(strokes.size(), 2u);
    using K = PathOp::Kind;
    EXPECT_EQ(strokes[0].color, 0x0000FFu);
    // In these records the last two numbers are the end point, and the four before them stay zero
    // for moves and lines.
    EXPECT_EQ(strokes[0].path, (std::vector<PathOp>{{K::Move, 0, 0, 0, 0, 0, 0}, {K::Line, 0, 0, 0, 0, 10, 0}}));
    // The second style's run: its segment, the second sub-path, and the closing line drawn by endFill.
    EXPECT_EQ(strokes[1].color, 0x00FF00u);
    // The new run begins with a move to 10,0, where the first style stopped, since each run has to
    // be drawable by itself.
    EXPECT_EQ(strokes[1].path, (std::vector<PathOp>{{K::Move, 0, 0, 0, 0, 10, 0},
                                                    {K::Line, 0, 0, 0, 0, 10, 10},
                                                    {K::Move, 0, 0, 0, 0, 20, 0},
                                                    {K::Line, 0, 0, 0, 0, 30, 0},
                                                    {K::Line, 0, 0, 0, 0, 30, 10},
                                                    {K::Line, 0, 0, 0, 0, 20, 0}}));
    auto fills = rec.ofKind(RenderRecord::Kind::Fill);
    ASSERT_EQ(fills.size(), 1u);
    // Two sub-paths of one move and two lines make 6. The closing line appears among the strokes
    // only, because a fill closes by itself.
    EXPECT_EQ(fills[0].path.size(), 6u); // one fill over both sub-paths
    EXPECT_TRUE(fills[0].evenOdd);
    auto b = draw(*s, 40, 20);
    // Both points lie inside their triangles, near the right-hand side and above the open
    // diagonal, clear of the strokes. Column 15 is in the gap between the two.
    EXPECT_EQ(b->getPixel32(8, 3) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(b->getPixel32(28, 3) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(alphaAt(*b, 15, 3), 0);
}

TEST(Render, LinearGradientAcrossItsBox) {
    auto s = Shape::create();
    Matrix m;
    m.createGradientBox(100, 10);
    s->graphics().beginGradientFill(GradientType::Linear, {0xFF0000, 0x0000FF}, {1, 1}, {0, 255}, m);
    s->graphics().drawRect(0, 0, 100, 10);
    auto b = draw(*s, 100, 10);
    EXPECT_GT((b->getPixel32(1, 5) >> 16) & 0xFF, 240u);
    EXPECT_GT(b->getPixel32(98, 5) & 0xFF, 240u);
    uint32_t mid = b->getPixel32(50, 5);
    // Halfway across the 100 pixels red has dropped to half, about 128; the tolerance covers
    // rounding and the pixel's offset from the exact middle.
    EXPECT_NEAR(int((mid >> 16) & 0xFF), 128, 8);
}

TEST(Render, RadialFocalPointMovesTheCentreColour) {
    auto s = Shape::create();
    Matrix m;
    m.createGradientBox(100, 100);
    s->graphics().beginGradientFill(GradientType::Radial, {0xFFFFFF, 0x000000}, {1, 1}, {0, 255}, m,
                                    SpreadMethod::Pad, InterpolationMethod::RGB, 0.8);
    s->graphics().drawRect(0, 0, 100, 100);
    // The box gives a centre at 50 and a radius of 50, so the focal ratio of 0.8 moves the
    // brightest point to 50 + 0.8 * 50 = 90. Column 85 is close to it and column 20 far away.
    auto b = draw(*s, 100, 100);
    // The brightest point sits towards the focal point on the right.
    EXPECT_GT(b->getPixel32(85, 50) & 0xFF, b->getPixel32(20, 50) & 0xFF);
}

TEST(Render, BitmapFillRepeats) {
    auto tile = BitmapData::create(2, 2, true, 0xFF000000);
    // One white pixel in a tile of 2 by 2 means white wherever both coordinates are even, as at
    // 4,4 and 6,6, and black at 5,4.
    tile->setPixel32(0, 0, 0xFFFFFFFF);
    auto s = Shape::create();
    s->graphics().beginBitmapFill(tile, Matrix::translation(0, 0), true, false);
    s->graphics().drawRect(0, 0, 8, 8);
    auto b = draw(*s, 8, 8);
    EXPECT_EQ(b->getPixel32(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(b->getPixel32(5, 4), 0xFF000000u);
    EXPECT_EQ(b->getPixel32(6, 6), 0xFFFFFFFFu);
}

TEST(Render, CacheAsBitmapReusesUntilSomethingChanges) {
    auto holder = Sprite::create();
    auto cached = Sprite::create();
    auto inner = box(0, 0, 10, 10);
    cached->addChild(inner);
    cached->setCacheAsBitmap(true);
    holder->addChild(cached);
    RecordingBackend rec;
    auto b = BitmapData::create(50, 20, true, 0);
    b->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    // The first draw has to fill the box once to make the cached picture.
    EXPECT_EQ(rec.count(RenderRecord::Kind::Fill), 1u);
    rec.clear();
    cached->setX(20); // whole-pixel move: the picture is reused
    auto c = BitmapData::create(50, 20, true, 0);
    c->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    // No fill at all was recorded, yet the pixels below appear at the new place, so they came from
    // the kept picture.
    EXPECT_EQ(rec.count(RenderRecord::Kind::Fill), 0u);
    EXPECT_EQ(painted(*c), Rectangle(20, 0, 10, 10));
    rec.clear();
    // Appending to the last drawing below the cached object: only the new part is drawn.
    inner->graphics().beginFill(0x00FF00);
    inner->graphics().drawRect(2, 2, 3, 3);
    inner->graphics().endFill();
    c->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    EXPECT_EQ(rec.count(RenderRecord::Kind::Fill), 1u);
    // The appended square covers 2 to 5 in the box, which is 22 to 25 after the move. The pixel at
    // 28,8 shows that the older red part is still there.
    EXPECT_EQ(c->getPixel32(23, 3), 0xFF00FF00u);
    EXPECT_EQ(c->getPixel32(28, 8), 0xFFFF0000u);
    rec.clear();
    // Any other change inside draws the picture again.
    inner->setAlpha(0.5);
    c->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    // Alpha affects the whole drawing, so the original square and the appended one are both filled
    // again.
    EXPECT_EQ(rec.count(RenderRecord::Kind::Fill), 2u);
    rec.clear();
    inner->graphics().clear();
    c->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    EXPECT_EQ(rec.count(RenderRecord::Kind::Fill), 0u);
    EXPECT_EQ(rec.count(RenderRecord::Kind::BeginLayer), 0u); // nothing left to cache
}

TEST(Render, AGrowingCachedDrawingMatchesAFullRender) {
    // Two equal trees, one cached and one not, receive the same strokes. The uncached one is
    // rendered once at the end and serves as the reference.
    auto build = [](bool cached) {
        auto s = Sprite::create();
        s->setCacheAsBitmap(cached);
        s->addChild(Shape::create());
        return s;
    };
    auto cached = build(true), plain = build(false);
    auto strokesOf = [](Sprite& s) { return std::static_pointer_cast<Shape>(s.getChildAt(0)); };
    auto b = BitmapData::create(100, 100, true, 0);
    RecordingBackend rec;
    for (int step = 0; step < 20; ++step) {
        for (auto* s : {cached.get(), plain.get()}) {
            Graphics& g = strokesOf(*s)->graphics();
            // The thickness runs through 1, 2 and 3, so every stroke starts its own style run and
            // can be drawn by itself on top of the kept picture.
            g.lineStyle(1 + step % 3, 0x000000);
            g.moveTo(5 + step * 4, 5);
            g.curveTo(50, 5 + step * 3, 95 - step * 2, 95); // spreads beyond the first picture's area
        }
        rec.clear();
        // Clearing the target means that everything in it at the end came from the cached picture
        // and not from earlier draws into the same bitmap.
        b->fillRect(b->rect(), 0);
        b->draw(*cached, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
        // The first step builds the picture and is not counted; after that each step may draw its
        // one new stroke and nothing older.
        if (step > 0) {
            EXPECT_EQ(rec.count(RenderRecord::Kind::Stroke), 1u) << step;
        }
    }
    auto full = BitmapData::create(100, 100, true, 0);
    full->draw(*plain);
    long differing = 0;
    // Separate strokes blended one by one can differ slightly from one pass at their soft edges,
    // so small differences in alpha are ignored and a limited number of larger ones is accepted.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) differing += std::abs(alphaAt(*b, x, y) - alphaAt(*full, x, y)) > 8;
    EXPECT_LT(differing, 200); // only where separately drawn strokes overlap at their edges
    EXPECT_GT(painted(*b).width, 80);
}

// Compiling a list between appends (as every reveal frame does) must give
// what compiling it once gives: same groups, bounds and pixels.
TEST(Render, AListCompiledBetweenAppendsMatchesOneCompiledOnce) {
    using Step = std::function<void(Graphics&)>;
    struct Case {
        const char* name;
        std::vector<Step> chunks;
    };
    // The lists are cut at awkward places: inside an open fill, at a mitred corner whose join
    // depends on the next segment, at a change of style, and between a clear and a line that
    // continues from an earlier move.
    const std::vector<Case> cases = {
        {"fill open across compiles",
         {[](Graphics& g) { g.beginFill(0x336699); g.moveTo(10, 10); g.lineTo(80, 12); },
          [](Graphics& g) { g.lineTo(70, 80); },
          [](Graphics& g) { g.lineTo(15, 70); g.endFill(); }}},
        {"one mitred stroke continued",
         {[](Graphics& g) { g.lineStyle(8, 0, 1, false, LineScaleMode::Normal, CapsStyle::None, JointStyle::Miter, 10); g.moveTo(10, 90); g.lineTo(50, 10); },
          [](Graphics& g) { g.lineTo(90, 90); },
          [](Graphics& g) { g.curveTo(50, 50, 20, 95); }}},
        {"styles change, gradient line, discs",
         {[](Graphics& g) { g.lineStyle(3, 0xFF0000); g.moveTo(5, 5); g.lineTo(95, 5); },
          [](Graphics& g) { g.lineGradientStyle(GradientType::Linear, {0, 0xFFFFFF}, {1, 1}, {0, 255}); g.lineTo(95, 95); },
          [](Graphics& g) { g.lineStyle(); for (int i = 0; i < 5; ++i) { g.beginFill(0x00AA00, 0.5); g.drawCircle(20 + i * 12, 50, 6); g.endFill(); } },
          [](Graphics& g) { g.beginFill(0x00AA00, 0.5); g.drawCircle(50, 80, 9); }}},
        {"cleared between appends",
         {[](Graphics& g) { g.beginFill(0xFF0000); g.drawRect(0, 0, 100, 100); },
          [](Graphics& g) { g.clear(); g.lineStyle(2, 0x0000FF); g.moveTo(30, 30); },
          [](Graphics& g) { g.lineTo(60, 60); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stepwise = Shape::create(), once = Shape::create();
        for (const Step& chunk : c.chunks) {
            // Asking for the bounds after each chunk forces the list to be compiled so far. The
            // other shape gets the same chunks but is not asked until the end.
            chunk(stepwise->graphics());
            (void)stepwise->graphics().bounds(true);
            (void)stepwise->graphics().bounds(false);
            chunk(once->graphics());
        }
        const Graphics &a = stepwise->graphics(), &b = once->graphics();
        // The loops below index both lists with the same numbers, so a difference in count has to
        // stop the test here.
        ASSERT_EQ(a.groups().size(), b.groups().size());
        for (std::size_t i = 0; i < a.groups().size(); ++i) {
            EXPECT_EQ(a.groups()[i].fillPath.size(), b.groups()[i].fillPath.size()) << i;
            ASSERT_EQ(a.groups()[i].strokes.size(), b.groups()[i].strokes.size()) << i;
            for (std::size_t r = 0; r < a.groups()[i].strokes.size(); ++r)
                EXPECT_EQ(a.groups()[i].strokes[r].path.size(), b.groups()[i].strokes[r].path.size()) << i << "/" << r;
        }
        for (bool withStrokes : {true, false}) {
            const Rectangle ra = a.bounds(withStrokes), rb = b.bounds(withStrokes);
            // The bounds are compared exactly, without a tolerance, since both shapes were given
            // the same numbers in the same order.
            EXPECT_EQ(ra.x, rb.x);
            EXPECT_EQ(ra.y, rb.y);
            EXPECT_EQ(ra.width, rb.width);
            EXPECT_EQ(ra.height, rb.height);
        }
        auto pa = draw(*stepwise, 100, 100), pb = draw(*once, 100, 100);
        long differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) differing += pa->getPixel32(x, y) != pb->getPixel32(x, y);
        // Not one pixel may differ: unlike a growing cached picture, both shapes are drawn here in
        // full from their compiled lists.
        EXPECT_EQ(differing, 0);
    }
}

TEST(Render, ColourTransformTintsKeepingAlpha) {
    auto s = box(0, 0, 10, 10, 0xFF0000, 0.5);
    ColorTransform ct;
    // Setting the colour replaces red, green and blue completely but leaves alpha to the fill, so
    // 0.5 still comes out as 128.
    ct.setColor(0x0000FF);
    s->setColorTransform(ct);
    auto holder = Sprite::create();
    holder->addChild(s);
    auto b = draw(*holder, 10, 10);
    EXPECT_EQ(b->getPixel32(5, 5) & 0xFFFFFF, 0x0000FFu);
    EXPECT_NEAR(alphaAt(*b, 5, 5), 128, 1);
}

TEST(Render, BadInputDrawsNothingAndNeverBreaksTheContext) {
    LogCapture log;
    // Each object below is broken in its own way and all go into one holder, so one draw has to
    // get past every one of them.
    auto holder = Sprite::create();
    auto nanMatrix = box(0, 0, 10, 10);
    nanMatrix->setMatrix(Matrix(NAN, 0, 0, 1, 0, 0));
    auto singular = box(0, 0, 10, 10);
    // A scale of zero makes the matrix singular; it has no inverse, and the box has no area.
    singular->setScaleX(0);
    auto nanAlpha = box(0, 0, 10, 10, 0xFF0000, NAN);
    auto noColours = Shape::create();
    noColours->graphics().beginGradientFill(GradientType::Linear, {}, {}, {});
    noColours->graphics().drawRect(0, 0, 10, 10);
    auto flatBox = Shape::create();
    flatBox->graphics().beginGradientFill(GradientType::Radial, {0, 0xFFFFFF}, {1, 1}, {0, 255}, Matrix(0, 0, 0, 0, 0, 0));
    flatBox->graphics().drawRect(0, 0, 10, 10);
    auto nanPath = Shape::create();
    nanPath->graphics().beginFill(0);
    nanPath->graphics().lineTo(NAN, 5);
    // An infinite width follows a NaN end point in the same path, so both kinds of non-finite
    // coordinate are covered.
    nanPath->graphics().drawRect(0, 0, INFINITY, 5);
    auto emptyPath = Shape::create();
    emptyPath->graphics().beginFill(0);
    emptyPath->graphics().endFill();
    auto nanCt = box(0, 0, 10, 10);
    nanCt->setColorTransform(ColorTransform(NAN, 1, 1, 1));
    // The objects have different types, so they are converted to the common base to fit into one
    // list.
    for (auto& o : {std::shared_ptr<DisplayObject>(nanMatrix), std::shared_ptr<DisplayObject>(singular),
                    std::shared_ptr<DisplayObject>(nanAlpha), std::shared_ptr<DisplayObject>(noColours),
                    std::shared_ptr<DisplayObject>(flatBox), std::shared_ptr<DisplayObject>(nanPath),
                    std::shared_ptr<DisplayObject>(emptyPath), std::shared_ptr<DisplayObject>(nanCt)})
        holder->addChild(o);
    auto b = BitmapData::create(20, 20, true, 0);
    b->draw(*holder);
    EXPECT_TRUE(painted(*b).isEmpty());
    // The objects were the bad input so far; now the matrix given to the draw itself is
    // non-finite, then all zero.
    b->draw(*holder, Matrix(NAN, 0, 0, 1, 0, 0));
    b->draw(*holder, Matrix(0, 0, 0, 0, 0, 0));
    EXPECT_TRUE(painted(*b).isEmpty());
    EXPECT_TRUE(log.contains("non-finite matrix"));
    EXPECT_TRUE(log.contains("NaN fill alpha"));
    EXPECT_TRUE(log.contains("gradient without colours"));
    EXPECT_TRUE(log.contains("singular or non-finite box matrix"));
    EXPECT_FALSE(log.any(pv::Log::Error)); // no context error ever
    // The context still works afterwards.
    b->draw(*box(0, 0, 5, 5));
    EXPECT_EQ(painted(*b), Rectangle(0, 0, 5, 5));
}

TEST(Render, ShapeCommandsHaveTheirGeometricBounds) {
    struct Case {
        const char* what;
        std::function<void(Graphics&)> draw;
        Rectangle bounds;
    };
    // The cubic's highest point is halfway, where its two control points weigh 0.75 together: 0.75
    // * -30 = -22.5. The wide commands 4 and 5 take four numbers each and use the last two, so the
    // 99s are skipped and the line runs from 1,2 to 5,8, a box of 4 by 6.
    const Case cases[] = {
        {"circle", [](Graphics& g) { g.drawCircle(10, 20, 5); }, {5, 15, 10, 10}},
        {"ellipse", [](Graphics& g) { g.drawEllipse(0, 0, 30, 10); }, {0, 0, 30, 10}},
        {"round rect", [](Graphics& g) { g.drawRoundRect(2, 3, 40, 20, 10); }, {2, 3, 40, 20}},
        {"round rect, corner larger than the box", [](Graphics& g) { g.drawRoundRect(0, 0, 10, 10, 50, 50); },
         {0, 0, 10, 10}},
        {"cubic", [](Graphics& g) { g.moveTo(0, 0); g.cubicCurveTo(0, -30, 30, -30, 30, 0); }, {0, -22.5, 30, 22.5}},
        {"wide commands", [](Graphics& g) { g.drawPath({4, 5}, {99, 99, 1, 2, 99, 99, 5, 8}); }, {1, 2, 4, 6}},
    };
    for (const Case& c : cases) {
        auto s = Shape::create();
        s->graphics().beginFill(0);
        c.draw(s->graphics());
        Rectangle r = s->getBounds(s.get());
        EXPECT_NEAR(r.x, c.bounds.x, 1e-6) << c.what;
        EXPECT_NEAR(r.y, c.bounds.y, 1e-6) << c.what;
        EXPECT_NEAR(r.width, c.bounds.width, 1e-6) << c.what;
        EXPECT_NEAR(r.height, c.bounds.height, 1e-6) << c.what;
    }
}

TEST(Render, DrawIgnoresTheSourcesOwnVisibilityButNotItsChildren) {
    auto s = Sprite::create();
    s->addChild(box(0, 0, 5, 5));
    auto hidden = box(10, 0, 5, 5);
    hidden->setVisible(false);
    s->addChild(hidden);
    s->setVisible(false);
    // The sprite is the source of the draw, so its own invisible state is ignored, but the hidden
    // child at x = 10 stays out of the picture.
    auto b = draw(*s, 20, 10);
    EXPECT_EQ(painted(*b), Rectangle(0, 0, 5, 5));
    // A stage render honours visibility all the way.
    Stage stage(20, 10);
    stage.addChild(s);
    auto st = stage.renderToBitmap();
    // With the last argument false the search looks for pixels that are not opaque white. An empty
    // result means that the whole stage shows its background.
    EXPECT_EQ(st->getColorBoundsRect(0xFFFFFFFF, 0xFFFFFFFF, false), Rectangle());
}

TEST(Render, HugeValuesDrawWithoutBreakingAnything) {
    testing_support::LogCapture log;
    auto s = Shape::create();
    s->graphics().lineStyle(3, 0);
    s->graphics().beginFill(0xFF0000);
    // These coordinates fit a double but are far beyond the largest float, about 3.4e38, so they
    // can't simply be passed on to single-precision drawing code.
    s->graphics().drawRect(-1e300, -1e300, 2e300, 2e300);
    s->graphics().moveTo(0, 0);
    s->graphics().lineTo(1e30, 5);
    auto holder = Sprite::create();
    holder->addChild(s);
    auto big = box(0, 0, 10, 10);
    big->setScaleX(1e150);
    holder->addChild(big);
    // A huge blur on a hugely scaled box asks for an enormous layer, which must neither be
    // allocated nor fail as an error.
    big->setFilters({std::make_shared<BlurFilter>(1e9, 1e9, 1000)});
    auto b = BitmapData::create(20, 20, true, 0);
    b->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best);
    EXPECT_FALSE(log.any(pv::Log::Error));
    b->draw(*box(0, 0, 5, 5));
    // The look of the huge shapes is not checked; what counts is that no error was logged and that
    // a normal box still draws afterwards.
    EXPECT_EQ(b->getPixel32(2, 2) >> 24, 255u);
}

TEST(Render, ALayerOverTheLayerLimitDrawsItsContentWithoutEffects) {
    LogCapture log;
    auto s = box(10, 10, 20, 20);
    s->setFilters({std::make_shared<BlurFilter>(8, 8, 1)});
    const long saved = Renderer::maxLayerPixels;
    // The limit is shared by all renders in the process. The destructor puts the old value back
    // however the test ends, so later tests aren't affected.
    struct Restore {
        long v;
        ~Restore() { Renderer::maxLayerPixels = v; }
    } restore{saved};
    // The box covers 20 * 20 = 400 pixels, so a limit of 100 can't hold its layer, while the usual
    // limit can.
    for (long limit : {saved, 100L}) {
        Renderer::maxLayerPixels = limit;
        RecordingBackend rec;
        auto b = BitmapData::create(50, 50, true, 0);
        b->draw(*s, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
        const bool skipped = rec.count(RenderRecord::Kind::Skipped) == 1;
        EXPECT_EQ(skipped, limit == 100L) << limit;
        // Blurred, the box's edge softens; unblurred it stays hard.
        EXPECT_EQ(alphaAt(*b, 10, 20) == 255, limit == 100L) << limit;
        EXPECT_EQ(alphaAt(*b, 20, 20), 255) << limit;
    }
    EXPECT_TRUE(log.contains("layer"));
}

TEST(Render, LineGradientStylesTheLine) {
    auto s = Shape::create();
    Matrix m;
    m.createGradientBox(100, 10);
    s->graphics().lineStyle(6, 0);
    // The gradient replaces the colour of the line style set just before and keeps its width of 6,
    // so a line style has to come first.
    s->graphics().lineGradientStyle(GradientType::Linear, {0xFF0000, 0x0000FF}, {1, 1}, {0, 255}, m);
    s->graphics().moveTo(0, 5);
    s->graphics().lineTo(100, 5);
    RecordingBackend rec;
    auto b = BitmapData::create(100, 10, true, 0);
    b->draw(*s, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    ASSERT_EQ(rec.count(RenderRecord::Kind::Stroke), 1u);
    EXPECT_EQ(rec.ofKind(RenderRecord::Kind::Stroke)[0].detail, "gradient");
    EXPECT_GT((b->getPixel32(5, 5) >> 16) & 0xFF, 200u);
    EXPECT_GT(b->getPixel32(95, 5) & 0xFF, 200u);
}

TEST(Render, MaskIsRasterisedInTheOutputPixelsOfTheDraw) {
    auto holder = Sprite::create();
    auto content = box(0, 0, 40, 40);
    auto mask = Shape::create();
    mask->graphics().beginFill(0);
    mask->graphics().drawCircle(10, 10, 7.3); // fractional edge: coverage is anti-aliased in output pixels
    holder->addChild(content);
    holder->addChild(mask);
    content->setMask(mask);
    auto a = draw(*holder, 100, 100, Matrix::scaling(2, 2));
    auto b = draw(*holder, 100, 100, Matrix::scaling(2, 2));
    EXPECT_EQ(a->compare(*b).difference, nullptr); // deterministic
    // At twice the size the centre is 20 and the radius 14.6, so the circle covers 5.4 to 34.6 and
    // touches pixels 5 to 34, which is 30.
    EXPECT_EQ(painted(*a), Rectangle(5, 5, 30, 30));  // the circle at twice the size
    // Same coverage as drawing the mask shape itself at that matrix.
    auto plain = Shape::create();
    plain->graphics().beginFill(0xFF0000);
    plain->graphics().drawCircle(10, 10, 7.3);
    auto c = draw(*plain, 100, 100, Matrix::scaling(2, 2));
    // Row 20 runs through the centre and crosses the soft edge on both sides, where a mask
    // rasterised at the unscaled size and enlarged would give other values.
    for (int x = 0; x < 40; ++x) EXPECT_NEAR(alphaAt(*a, x, 20), alphaAt(*c, x, 20), 1) << x;
}

TEST(Render, OpaqueBitmapStaysOpaqueWhateverIsDrawn) {
    auto b = BitmapData::create(10, 10, false, 0xFF00FF00);
    auto holder = Sprite::create();
    auto eraser = box(0, 0, 5, 5, 0, 1);
    eraser->setBlendMode(BlendMode::Erase);
    holder->addChild(eraser);
    holder->addChild(box(5, 5, 5, 5, 0xFF0000, 0.5));
    b->draw(*holder);
    // Neither erasing nor drawing at half alpha may lower the alpha of a bitmap created without
    // transparency.
    for (uint32_t p : b->getPixels(b->rect())) EXPECT_EQ(p >> 24, 0xFFu);
    // Red at 0.5 over green without any red gives about 128.
    EXPECT_NEAR(int((b->getPixel32(7, 7) >> 16) & 0xFF), 128, 2);
}

TEST(Render, LinearRgbGradientIsBrighterInTheMiddle) {
    auto make = [](InterpolationMethod im) {
        auto s = Shape::create();
        Matrix m;
        m.createGradientBox(100, 4);
        s->graphics().beginGradientFill(GradientType::Linear, {0x000000, 0xFFFFFF}, {1, 1}, {0, 255}, m,
                                        SpreadMethod::Pad, im);
        s->graphics().drawRect(0, 0, 100, 4);
        return draw(*s, 100, 4);
    };
    int rgb = int(make(InterpolationMethod::RGB)->getPixel32(50, 2) & 0xFF);
    int lin = int(make(InterpolationMethod::LinearRGB)->getPixel32(50, 2) & 0xFF);
    EXPECT_NEAR(rgb, 128, 4);
    // Half of the light is not half of the sRGB value: 0.5 in linear light is about 0.735 in sRGB,
    // and 0.735 * 255 is about 188.
    EXPECT_NEAR(lin, 188, 6); // sRGB of half linear light
}

TEST(Render, VerticalLineScaleModeScalesWithTheVerticalAxisOnly) {
    auto s = Shape::create();
    s->graphics().lineStyle(2, 0, 1, false, LineScaleMode::Vertical);
    s->graphics().moveTo(0, 5);
    s->graphics().lineTo(10, 5);
    RecordingBackend rec;
    auto b = BitmapData::create(50, 50, true, 0);
    b->draw(*s, Matrix::scaling(4, 3), {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    ASSERT_EQ(rec.count(RenderRecord::Kind::Stroke), 1u);
    // The line's width of 2 is multiplied by the vertical scale of 3. The horizontal scale of 4
    // has no part in it.
    EXPECT_DOUBLE_EQ(rec.ofKind(RenderRecord::Kind::Stroke)[0].thickness, 6);
}

TEST(Render, ChangingTheMaskOfACachedObjectKeepsItsPicture) {
    // The reveal pattern: a cached picture masked by a cached, growing drawing.
    auto holder = Sprite::create();
    auto picture = box(0, 0, 40, 40);
    picture->setCacheAsBitmap(true);
    auto reveal = Sprite::create();
    auto strokes = Shape::create();
    reveal->addChild(strokes);
    reveal->setCacheAsBitmap(true);
    holder->addChild(picture);
    holder->addChild(reveal);
    // Picture and mask are both cached, so the mask works by its alpha; the last check of this
    // test confirms that mode.
    picture->setMask(reveal);
    // Each call appends a line to the same drawing and clears nothing, so the revealed area can
    // only grow.
    auto stroke = [&](double y) {
        strokes->graphics().lineStyle(4, 0);
        strokes->graphics().moveTo(0, y);
        strokes->graphics().lineTo(40, y);
    };
    stroke(5);
    RecordingBackend rec;
    auto b = BitmapData::create(40, 40, true, 0);
    b->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    EXPECT_EQ(rec.count(RenderRecord::Kind::Fill), 1u);
    EXPECT_EQ(alphaAt(*b, 20, 5), 255);
    EXPECT_EQ(alphaAt(*b, 20, 20), 0);
    // The mask changes but the picture below it does not. The next draw has to tell the two apart,
    // or every reveal frame would draw the whole picture again.
    stroke(20);
    rec.clear();
    auto c = BitmapData::create(40, 40, true, 0);
    c->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
    EXPECT_EQ(rec.count(RenderRecord::Kind::Fill), 0u);   // the picture came from its cache
    EXPECT_EQ(rec.count(RenderRecord::Kind::Stroke), 1u); // only the new stroke was added to the mask
    EXPECT_EQ(alphaAt(*c, 20, 20), 255);
    EXPECT_EQ(rec.ofKind(RenderRecord::Kind::Mask)[0].detail, "alpha");
}

TEST(Render, ACachedElementMaskedByItsOwnGrowingChildIsNotRedrawn) {
    // Element (cached, filtered) > content box > [picture bitmap, reveal (the element's mask)].
    auto element = Sprite::create();
    element->setCacheAsBitmap(true);
    auto content = Sprite::create();
    element->addChild(content);
    auto pictureData = BitmapData::create(40, 40, true, 0xFF3366CC);
    content->addChild(Bitmap::create(pictureData, true));
    auto reveal = Sprite::create();
    reveal->setCacheAsBitmap(true);
    auto strokes = Shape::create();
    reveal->addChild(strokes);
    content->addChild(reveal);
    // The mask lies inside the element it masks, so its growth is also a change below a cached
    // object. It must not count as a change of the element's picture.
    element->setMask(reveal);
    element->setFilters({std::make_shared<DropShadowFilter>(2, 45, 0, 1, 2, 2)});
    auto holder = Sprite::create();
    holder->addChild(element);
    // Each frame adds one line at y = 4 times its number and draws into a new bitmap with a new
    // recorder, so its counts belong to that frame alone.
    auto frame = [&](int i) {
        strokes->graphics().lineStyle(3, 0);
        strokes->graphics().moveTo(0, i * 4);
        strokes->graphics().lineTo(40, i * 4);
        RecordingBackend rec;
        auto b = BitmapData::create(50, 50, true, 0);
        b->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
        return std::make_pair(rec, b);
    };
    auto [first, b1] = frame(1);
    EXPECT_EQ(first.count(RenderRecord::Kind::Bitmap), 1u);
    // The first frame draws the bitmap and runs the shadow filter once; both results are kept for
    // the frames after it.
    EXPECT_EQ(first.count(RenderRecord::Kind::Filter), 1u);
    auto [second, b2] = frame(2);
    EXPECT_EQ(second.count(RenderRecord::Kind::Bitmap), 0u); // the element's picture came from its cache
    EXPECT_EQ(second.count(RenderRecord::Kind::Filter), 0u);
    EXPECT_EQ(second.count(RenderRecord::Kind::Stroke), 1u); // only the new stroke, into the mask
    // Frame 2 drew its line at y = 8, which uncovers the picture there. Row 20 has no line yet and
    // stays empty.
    EXPECT_EQ(b2->getPixel32(20, 8) & 0xFFFFFF, 0x3366CCu);
    EXPECT_EQ(alphaAt(*b2, 20, 20), 0);
    // Changing the picture's pixels draws the element again.
    pictureData->fillRect({0, 0, 40, 40}, 0xFFFF0000);
    auto [third, b3] = frame(3);
    EXPECT_EQ(third.count(RenderRecord::Kind::Bitmap), 1u);
    EXPECT_EQ(b3->getPixel32(20, 8) & 0xFFFFFF, 0xFF0000u);
}

TEST(Render, CachedPictureFollowsTheRenderQuality) {
    auto holder = Sprite::create();
    auto s = Shape::create();
    s->graphics().beginFill(0);
    s->graphics().drawCircle(10, 10, 8);
    s->setCacheAsBitmap(true);
    holder->addChild(s);
    // Draws the same cached shape at the given quality and counts its partly covered pixels.
    auto partial = [&](StageQuality q) {
        auto b = BitmapData::create(20, 20, true, 0);
        b->draw(*holder, {}, {}, BlendMode::Normal, std::nullopt, false, q);
        int n = 0;
        for (uint32_t p : b->getPixels(b->rect())) n += (p >> 24) != 0 && (p >> 24) != 255;
        return n;
    };
    // The order matters: the smooth picture is made first, so a cache that ignored the quality
    // would hand it to the Low render as well.
    EXPECT_GT(partial(StageQuality::Best), 0);
    EXPECT_EQ(partial(StageQuality::Low), 0); // not the anti-aliased picture kept from before
}

// Children whose drawing cannot reach the clip are not drawn at all; what
// can reach it (through descendants, filters or the clip's edge) is.
TEST(Render, ChildrenOutsideTheClipAreSkippedUnlessTheirDrawingReachesIn) {
    struct Case {
        const char* what;
        // A function instead of a finished object, so each case builds its own tree when it runs.
        std::function<std::shared_ptr<DisplayObject>()> make;
        std::optional<Rectangle> clip;
        bool drawn;
        int px, py; // a pixel painted when drawn
    };
    // Expected places follow from the offsets. The shadow moves 60 at 180 degrees, from 130 to 70,
    // so column 75 is painted. The child of the far container ends at 300 - 260 = 40. The hairline
    // runs from 10 to 50 and its path has no height, so empty-looking bounds must not be taken for
    // nothing to draw.
    const std::vector<Case> cases = {
        {"far to the right", [] { return box(200, 10, 10, 10); }, std::nullopt, false, 0, 0},
        {"far above", [] { return box(10, -300, 10, 10); }, std::nullopt, false, 0, 0},
        {"across the right edge", [] { return box(95, 10, 20, 10); }, std::nullopt, true, 97, 15},
        {"outside, its shadow inside",
         [] {
             auto s = box(130, 10, 10, 10);
             s->setFilters({std::make_shared<DropShadowFilter>(60, 180, 0x000000, 1, 0, 0)});
             return s;
         },
         std::nullopt, true, 75, 15},
        {"a far container whose child is inside",
         [] {
             auto c = Sprite::create();
             c->setX(300);
             auto s = box(0, 0, 10, 10);
             s->setX(-260);
             c->addChild(s);
             return std::static_pointer_cast<DisplayObject>(c);
         },
         std::nullopt, true, 45, 5},
        {"a hairline along an axis in a far container",
         [] {
             auto c = Sprite::create();
             c->setX(-1000);
             auto s = Shape::create();
             s->graphics().lineStyle(0, 0x0000FF);
             s->graphics().moveTo(1010, 50.5);
             s->graphics().lineTo(1050, 50.5);
             c->addChild(s);
             return std::static_pointer_cast<DisplayObject>(c);
         },
         std::nullopt, true, 30, 50},
        {"inside the bitmap, outside the clip rectangle", [] { return box(70, 70, 10, 10); }, Rectangle(0, 0, 50, 50),
         false, 0, 0},
        {"inside the clip rectangle", [] { return box(20, 20, 10, 10); }, Rectangle(0, 0, 50, 50), true, 25, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto root = Sprite::create();
        root->addChild(c.make());
        RecordingBackend rec;
        auto b = BitmapData::create(100, 100, true, 0);
        b->draw(*root, {}, {}, BlendMode::Normal, c.clip, false, StageQuality::Best, &rec);
        // Counting fills and strokes tells a child that was skipped from one that was drawn and
        // then clipped away, which would leave the same empty pixels.
        const auto drawing = rec.ofKind(RenderRecord::Kind::Fill).size() + rec.ofKind(RenderRecord::Kind::Stroke).size();
        EXPECT_EQ(drawing > 0, c.drawn);
        if (c.drawn) EXPECT_GT(alphaAt(*b, c.px, c.py), 0);
        else EXPECT_EQ(painted(*b), Rectangle());
    }
}

TEST(Render, ASkippedSubtreeIsDrawnOnceSomethingInsideItMovesIntoView) {
    auto root = Sprite::create();
    auto outer = Sprite::create();
    auto inner = Sprite::create();
    auto s = box(0, 0, 10, 10);
    inner->addChild(s);
    outer->addChild(inner);
    root->addChild(outer);
    outer->setX(500);
    // The box sits at 500, far beyond the 100-pixel bitmap. Later draws must not reuse bounds
    // remembered from this one.
    EXPECT_EQ(painted(*draw(*root)), Rectangle());
    s->setX(-480); // a grandchild moves: the outer bounds change
    // 500 - 480 = 20 brings the box into view through a change two levels below the container that
    // was skipped.
    EXPECT_EQ(painted(*draw(*root)), Rectangle(20, 0, 10, 10));
    s->setX(0);
    EXPECT_EQ(painted(*draw(*root)), Rectangle());
    s->graphics().beginFill(0x00FF00);
    // The fill added here lies at 500 - 470 = 30 across. The first square remains at 500, out of
    // sight, so the painted area is the new one alone.
    s->graphics().drawRect(-470, 40, 10, 10); // the drawing itself grows into view
    EXPECT_EQ(painted(*draw(*root)), Rectangle(30, 40, 10, 10));
    // Through a stage-style render with a moving strip, as a paged grid slides.
    root->removeChildren();
    auto strip = Sprite::create();
    root->addChild(strip);
    for (int i = 0; i < 20; ++i) {
        auto t = box(0, 0, 50, 50);
        t->setX(i * 100);
        strip->addChild(t);
    }
    for (int step = 0; step < 20; ++step) {
        strip->setX(-step * 100);
        // After a step the box with the same number stands at 0 to 50 and the next one starts at
        // 100, just outside the bitmap, so exactly one is seen each time.
        EXPECT_EQ(painted(*draw(*root)), Rectangle(0, 0, 50, 50)) << step;
    }
}

// A mask that is one axis-aligned rectangle on whole pixels clips instead of
// taking a layer: the pixels are those of the same mask drawn as a layer (a
// second fill inside the rectangle makes it no plain rectangle). Fractional
// edges keep the layer.
TEST(Render, ARectangleMaskClipsLikeTheSameMaskDrawnAsALayer) {
    struct Case {
        const char* what;
        double x, y, w, h;
        Matrix holder;
        bool clips;
    };
    // Scaling gives x = 6 * 1.5 + 3 = 12 and width 30, y = 4 * 2.25 + 1 = 10 and height 27, all
    // whole. The flip maps 5 to 25 onto 35 to 55. The quarter turn also lands on whole pixels, yet
    // it is expected to keep its layer.
    const Case cases[] = {
        {"whole pixels", 10, 10, 40, 30, {}, true},
        {"scaled and moved onto whole pixels", 6, 4, 20, 12, Matrix(1.5, 0, 0, 2.25, 3, 1), true},
        {"flipped", 5, 5, 20, 10, Matrix(-1, 0, 0, 1, 60, 0), true},
        {"fractional edges", 10.3, 9.6, 40.5, 30.25, {}, false},
        {"rotated", 5, 5, 20, 10, Matrix(0, 1, -1, 0, 60, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto render = [&](bool layeredMask) {
            auto holder = Sprite::create();
            holder->setMatrix(c.holder);
            auto content = Sprite::create();
            // The six boxes overlap and are partly transparent, so a difference in how layers are
            // blended would show. Each step raises red by 0x20 and leaves the other channels
            // alone.
            for (int i = 0; i < 6; ++i) content->addChild(box(i * 12, i * 7, 30, 25, 0x2040C0 + i * 0x200000, 0.8));
            auto mask = Shape::create();
            mask->graphics().beginFill(0);
            mask->graphics().drawRect(c.x, c.y, c.w, c.h);
            mask->graphics().endFill();
            // The extra pixel-sized square lies inside the first rectangle and adds no area, so
            // the mask's coverage stays the same and only its form stops being a single rectangle.
            if (layeredMask) {
                mask->graphics().beginFill(0);
                mask->graphics().drawRect(c.x + 2, c.y + 2, 1, 1);
                mask->graphics().endFill();
            }
            holder->addChild(content);
            holder->addChild(mask);
            content->setMask(mask);
            auto root = Sprite::create();
            root->addChild(holder);
            RecordingBackend rec;
            auto b = BitmapData::create(100, 100, true, 0);
            b->draw(*root, {}, {}, BlendMode::Normal, std::nullopt, false, StageQuality::Best, &rec);
            // The count of layers begun tells which way the mask was applied: none means clipping,
            // one means a masked layer.
            return std::pair{b, rec.count(RenderRecord::Kind::BeginLayer)};
        };
        auto [clipped, clipLayers] = render(false);
        auto [layered, layers] = render(true);
        EXPECT_EQ(clipLayers, c.clips ? 0u : 1u);
        EXPECT_EQ(layers, 1u);
        int worst = 0, differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                uint32_t a = clipped->getPixel32(x, y), b = layered->getPixel32(x, y);
                int d = 0;
                // The difference of a pixel is that of its worst channel, alpha included.
                for (int sh = 0; sh < 32; sh += 8) d = std::max(d, std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)));
                worst = std::max(worst, d);
                differing += d > 0;
            }
        // Going through a layer rounds once more, so a few pixels may be off by a single level,
        // but no more than that.
        EXPECT_LE(worst, 1);
        EXPECT_LT(differing, 50);
        // Two empty pictures would agree as well, so the test also makes sure that something was
        // painted.
        EXPECT_GT(painted(*clipped).width, 0);
    }
}

TEST(Render, AChildThatStopsBeingAMaskIsDrawnAgain) {
    auto root = Sprite::create();
    auto holder = Sprite::create();
    auto target = box(0, 0, 10, 10, 0x00FF00);
    auto m = box(50, 50, 10, 10, 0xFF0000);
    holder->addChild(m);
    root->addChild(target);
    root->addChild(holder);
    target->setMask(m);
    EXPECT_EQ(alphaAt(*draw(*root), 55, 55), 0); // a mask is not drawn where it sits
    // Releasing the mask makes it an ordinary child again. The root has to notice this although
    // the mask sits in another container than the object it was masking.
    target->setMask(nullptr);
    EXPECT_EQ(alphaAt(*draw(*root), 55, 55), 255);
    auto other = box(0, 0, 5, 5);
    root->addChild(other);
    other->setMask(m);
    EXPECT_EQ(alphaAt(*draw(*root), 55, 55), 0);
    // A mask serves one object at a time. Giving it to the target takes it from the other object,
    // whose mask then reads as null.
    target->setMask(m); // takes the mask from the other object
    EXPECT_EQ(other->mask(), nullptr);
    EXPECT_EQ(alphaAt(*draw(*root), 2, 2), 255); // the other is drawn unmasked again... its box
    // The mask changed owner in between, so this release must free it completely and bring it back
    // into the picture.
    target->setMask(nullptr);
    EXPECT_EQ(alphaAt(*draw(*root), 55, 55), 255);
}
