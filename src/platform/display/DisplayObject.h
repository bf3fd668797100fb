#pragma once
#include "platform/core/EventDispatcher.h"
#include "platform/display/BlendMode.h"
#include "platform/display/ColorTransform.h"
#include "platform/display/Matrix.h"
#include "platform/display/Point.h"
#include "platform/display/Rectangle.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pv {

class BitmapFilter;
class Graphics;
class DisplayObjectContainer;
class Stage;
struct RenderContext;

// A node of the retained display tree. Parents own their children through
// shared_ptr; the back pointer to the parent is raw and cleared on removal.
//
// Events dispatched on a display object travel capture (stage down to the
// parent), target, then bubble (parent up to the stage) when they bubble.
// ENTER_FRAME listeners make the object take part in the loop's frame pump,
// on the display or not.
class DisplayObject : public EventDispatcher, public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject();
    ~DisplayObject() override;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // Transform. Rotation is in degrees, clockwise on the y-down screen;
    // negative scales flip. setMatrix takes any 2x3 matrix (skew included).
    double x() const { return matrix_.tx; }
    double y() const { return matrix_.ty; }
    void setX(double v);
    void setY(double v);
    double scaleX() const { return scaleX_; }
    double scaleY() const { return scaleY_; }
    void setScaleX(double v);
    void setScaleY(double v);
    double rotation() const { return rotation_; }
    void setRotation(double degrees);
    const Matrix& matrix() const { return matrix_; }
    void setMatrix(const Matrix& m);

    // alpha is the colour transform's alpha multiplier. It applies to each
    // drawn primitive (not to the flattened object) unless the object is
    // drawn as its own layer (blend mode other than normal, filters, mask,
    // cacheAsBitmap). Above 1 it multiplies pixel alpha, capped at 1.
    double alpha() const { return colorTransform_.alphaMultiplier; }
    void setAlpha(double a);
    const ColorTransform& colorTransform() const { return colorTransform_; }
    void setColorTransform(const ColorTransform& ct);
    bool visible() const { return visible_; }
    void setVisible(bool v);
    BlendMode blendMode() const { return blendMode_; }
    void setBlendMode(BlendMode m);

    const std::vector<std::shared_ptr<BitmapFilter>>& filters() const { return filters_; }
    void setFilters(std::vector<std::shared_ptr<BitmapFilter>> f);

    // Deepest chain of masks of masks that is honoured (longer chains and
    // cycles of masks stop there).
    static constexpr int kMaxMaskDepth = 8;

    // Mask: any display object (even a descendant, or one outside the tree;
    // not an ancestor, which is refused with a log line).
    // A mask is never drawn itself. It masks by the area it covers, or by
    // its alpha when both this object and the mask are cacheAsBitmap.
    const std::shared_ptr<DisplayObject>& mask() const { return mask_; }
    void setMask(std::shared_ptr<DisplayObject> m);
    // The object this one masks, if any.
    DisplayObject* maskedObject() const { return maskOwner_; }
    bool isMask() const { return maskOwner_ != nullptr; }

    bool cacheAsBitmap() const { return cacheAsBitmap_; }
    void setCacheAsBitmap(bool c);

    // Pointer flags used by the input layer's hit queries.
    bool mouseEnabled() const { return mouseEnabled_; }
    void setMouseEnabled(bool v) { mouseEnabled_ = v; }
    // Whether the pointer layer may target this object itself (containers
    // and text fields; plain shapes and bitmaps pass targeting to their parent).
    virtual bool isInteractive() const { return false; }

    DisplayObjectContainer* parent() const { return parent_; }
    // The stage this object is on (walks the parent chain), or null.
    Stage* stage() const;
    // The topmost ancestor (this object when it has no parent).
    DisplayObject* root();
    bool onStage() const { return stage() != nullptr; }
    std::shared_ptr<DisplayObject> self() { return shared_from_this(); }

    // Geometry. targetSpace null means the top of this object's tree.
    Matrix concatenatedMatrix() const; // local to the top of the tree
    // Local coordinates of this object to those of `space` (any object of
    // the same tree, or null for the top).
    Matrix transformTo(const DisplayObject* space) const;
    // Bounds in targetSpace's coordinates, strokes included.
    Rectangle getBounds(const DisplayObject* targetSpace) const;
    // Bounds in targetSpace's coordinates without strokes.
    Rectangle getRect(const DisplayObject* targetSpace) const;
    // Bounds in this object's own space, strokes included (children in).
    virtual Rectangle localBounds(bool withStrokes = true) const;
    // Size in the parent's space. Virtual so that containers and fixed-size
    // controls can report and take sizes of their own (layouts read these).
    virtual double width() const;
    virtual double height() const;
    // Rescale so that the bounds in the parent's space take the size (no-op on empty bounds).
    virtual void setWidth(double w);
    virtual void setHeight(double h);

    // The stage's pointer position in this object's coordinates (0, 0 off the stage).
    double mouseX() const;
    double mouseY() const;

    Point localToGlobal(const Point& p) const;
    Point globalToLocal(const Point& p) const;

    // Point in the top's (stage) coordinates. shapeFlag false: bounding box;
    // true: the actual fills and strokes (a fill at alpha 0 still hits).
    // Invisible objects (or with an invisible ancestor) never hit; a masked
    // object hits only where its mask does too.
    bool hitTestPoint(double x, double y, bool shapeFlag = false) const;
    bool hitTestObject(const DisplayObject& other) const;

    // Content hooks of the node kinds (own drawing, without children).
    virtual Rectangle contentBounds(bool withStrokes) const;
    // local: point in own coordinates; devicePerLocal: device pixels per local unit.
    virtual bool hitTestContent(const Point& local, double devicePerLocal) const;
    virtual void renderContent(RenderContext& ctx) const;

    // Bumped whenever this object or anything below it changes (for observers).
    uint64_t changeCount() const { return changeCount_; }
    // Marks the object and its ancestors changed (call after changing what renderContent draws).
    void invalidate();
    // Marks the object changed through its Graphics list only (render caches
    // then compare the list itself and may draw just what was appended).
    void invalidateDrawing();
    // Bumped when what renderContent draws changes other than through a Graphics list.
    uint64_t ownContentCount() const { return ownContentCount_; }
    // The Graphics list this object draws with (shapes and sprites), else null.
    virtual const Graphics* graphicsList() const { return nullptr; }
    // Marks only the ancestors changed: the object's own picture is the same
    // (it moved, faded or changed blend), which keeps its bitmap cache valid.
    void invalidatePlacement();

    // One frame of a frame clip's play (called by its own frame pump while it plays).
    virtual void enterFrame() {}

protected:
    // Called when the object (or an ancestor) joins or leaves a stage,
    // before ADDED_TO_STAGE / after REMOVED_FROM_STAGE is dispatched.
    virtual void addedToStage() {}
    virtual void removedFromStage() {}

    void route(Event& e) override;
    void listenersChanged(const std::string& type) override;

private:
    friend class DisplayObjectContainer;
    friend class Renderer;
    void recomposeMatrix();
    void bumpAncestors(int depth);
    static bool ownsThroughTree(const DisplayObject& from, const DisplayObject* target);
    void notifyStage(bool added);
    bool hitTestShapeAt(const Point& top, const Matrix& toTop, int maskDepth = 0) const;

    std::string name_;
    Matrix matrix_;
    double scaleX_ = 1, scaleY_ = 1, rotation_ = 0;
    ColorTransform colorTransform_;
    bool visible_ = true;
    BlendMode blendMode_ = BlendMode::Normal;
    std::vector<std::shared_ptr<BitmapFilter>> filters_;
    std::shared_ptr<DisplayObject> mask_;
    DisplayObject* maskOwner_ = nullptr;
    bool cacheAsBitmap_ = false;
    bool mouseEnabled_ = true;
    DisplayObjectContainer* parent_ = nullptr;
    uint64_t changeCount_ = 0;
    uint64_t ownContentCount_ = 0;
    Connection enterFrameHook_;

public:
    // Internal to the renderer: the cached raster of a cacheAsBitmap object.
    struct Cache;
    std::shared_ptr<Cache> cache_;
    // Internal to the renderer: the subtree's local bounds for skipping
    // objects outside the clip, valid while changeCount() stays.
    struct CullBounds {
        bool valid = false;
        bool unbounded = false; // filters or an "alpha" blend may paint beyond the bounds
        uint64_t stamp = 0;
        Rectangle bounds;
        // Containers: each child's bounds in this object's space, and whether
        // it may be skipped by them (0: not drawn, 1: by its box, 2: never skipped).
        std::vector<Rectangle> childBoxes;
        std::vector<uint8_t> childKinds;
    };
    mutable CullBounds cullBounds_;
};

} // namespace pv
