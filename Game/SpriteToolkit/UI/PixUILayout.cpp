/*
 * Keeps rectangular layouts and their contents in step when an edge moves. A change arrives as
 * local shifts of the minimum and maximum corners, either directly or through SetBounds, which
 * derives them from world corners. PixUILayout applies the shifts, moves its origin to the
 * rectangle's top left corner and passes each item the shifts its snap flags select, so nested
 * layouts reshape in turn. A container instead recomputes its children's places through
 * DoChildLayout, and the sizer does so by sharing out a row or column and calling SetBounds on
 * each child. Deltas are local to the layout that receives them, so they are converted at each
 * step down.
 */
#include "Game/SpriteToolkit/UI/PixUILayout.h"

#include "Game/SpriteToolkit/PixUtil.h"
#include "Game/SpriteToolkit/Sprites/PixClippedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSlicedSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Sprites/PixTiledSprite.h"
#include "Game/SpriteToolkit/UI/PixUIMask.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace PixToolkit
{
// With constinit these descriptions are initialised at compile time, so they are ready before any
// dynamic initialiser runs, whatever the order of the translation units.
constinit Nakri::ClassInfo PixUILayoutReshapeHandler::s_Class{
    Nakri::DescribeClass<PixUILayoutReshapeHandler>("", "PixUILayoutReshapeHandler")};
constinit Nakri::ClassInfo PixUILayoutItem::s_Class{Nakri::DescribeClass<PixUILayoutItem>("", "PixUILayoutItem")};
constinit Nakri::ClassInfo PixUILayout::s_Class{Nakri::DescribeClass<PixUILayout>("", "PixUILayout")};
constinit Nakri::ClassInfo PixUILayoutContainer::s_Class{
    Nakri::DescribeClass<PixUILayoutContainer>("", "PixUILayoutContainer")};
constinit Nakri::ClassInfo PixUILayoutContainerSizer::s_Class{
    Nakri::DescribeClass<PixUILayoutContainerSizer>("", "PixUILayoutContainerSizer")};

using CorvaEngine::Matrix4x4;
using CorvaEngine::Object;
using CorvaEngine::Transform;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

namespace
{
std::string NameOf(CorvaEngine::Component* component)
{
    // Only builds names for log messages. It follows the component to its game object unchecked,
    // so the component must not be null.
    return System::String::ToUtf8(component->get_gameObject()->get_name());
}

// The sprite kinds reshape their own way; the base sprite has no shape.
void ReshapeSprite(PixBaseSprite* sprite, Vector3 minDelta, Vector3 maxDelta)
{
    // ReshapeBounds is called on the concrete classes, so the kind has to be found by casting. A
    // new sprite kind needs its own branch here, or layouts will pass over it without a message.
    if (auto* simple = Nakri::TryCast<PixSprite>(sprite))
        simple->ReshapeBounds(minDelta, maxDelta);
    else if (auto* sliced = Nakri::TryCast<PixSlicedSprite>(sprite))
        sliced->ReshapeBounds(minDelta, maxDelta);
    else if (auto* clipped = Nakri::TryCast<PixClippedSprite>(sprite))
        clipped->ReshapeBounds(minDelta, maxDelta);
    else if (auto* tiled = Nakri::TryCast<PixTiledSprite>(sprite))
        tiled->ReshapeBounds(minDelta, maxDelta);
}

float Axis(const Vector3& v, int axis)
{
    // Any axis other than 0 reads y. The sizer relies on this pair of values when it gets the
    // cross axis as 1 - axis.
    return axis == 0 ? v.x : v.y;
}
} // namespace

// ---- PixUILayoutReshapeHandler

PixUILayoutReshapeHandler* PixUILayoutReshapeHandler::New(System::Object* target, Function function)
{
    // The function pointer is stored untyped. Invoke casts it back to the same Function type, so
    // the two casts and the signature have to change together.
    return static_cast<PixUILayoutReshapeHandler*>(
        NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void PixUILayoutReshapeHandler::Invoke(Vector3 minDelta, Vector3 maxDelta) const
{
    // Holds the addresses of the parameters in signature order. They are valid only while this
    // call runs, so nothing may keep the array.
    void* arguments[] = {&minDelta, &maxDelta};
    CorvaEngine::InvokeEachCall(*this, arguments,
                                [&](void* function, System::Object* target)
                                { reinterpret_cast<Function>(function)(target, minDelta, maxDelta); });
}

// ---- PixUILayoutItem

PixUILayoutItem* PixUILayoutItem::New()
{
    return static_cast<PixUILayoutItem*>(s_Class.New());
}

// Marks the item so that the sizer keeps its layout's current extent. No size is stored here: it
// is measured from the layout at each pass, and the flag takes precedence over fillPercentage and
// sizeProportion.
PixUILayoutItem* PixUILayoutItem::FixedSizeLayoutItem()
{
    PixUILayoutItem* item = New();
    item->fixedSize = true;
    return item;
}

// ---- PixUILayout

bool PixUILayout::Usable(PixUILayoutItem* item)
{
    // An entry can be null, or can refer to a game object that is unset or destroyed; both are
    // unusable. Reshape applies the same test in both of its loops, so it doesn't move an item
    // whose old position it failed to record.
    return item != nullptr && Object::IsAlive(item->gameObj.Get());
}

// Shifts the bounds so that the left edge is at x = 0 and the top edge at y = 0, keeping the size,
// and returns the shift. Bounds from (-2, -3) to (4, 5) give the offset (-2, 5) and become (0, -8)
// to (6, 0). The caller must move the transform by the same offset, or the rectangle jumps in the
// world.
Vector3 PixUILayout::RemoveCornerOffset()
{
    const Vector3 offset(boundsMin.x, boundsMax.y, 0.0f);
    boundsMin = boundsMin - offset;
    boundsMax = boundsMax - offset;
    return offset;
}

// Works in three stages: record where the items are, change and re-anchor this rectangle, then
// adjust each item. Equal deltas move the rectangle; different ones resize it. With updateChildren
// false the items are only put back where they were, without following any edge.
void PixUILayout::Reshape(Vector3 minDelta, Vector3 maxDelta, bool updateChildren)
{
    // Both vectors are checked before anything changes. Deltas are added onto the stored bounds,
    // so a NaN let in once would stay there through later reshapes.
    if (!PixUIAcceptFinite("PixUILayout.Reshape", minDelta) || !PixUIAcceptFinite("PixUILayout.Reshape", maxDelta))
        return;
    const int32_t count = get_ItemCount();
    for (int32_t i = 0; i < count; ++i)
    {
        PixUILayoutItem* item = (*layoutItems)[i];
        // World positions must be taken before the transform moves, because moving it carries its
        // children along and the second loop needs the difference.
        if (Usable(item))
            item->oldPosition = item->gameObj->get_transform()->get_position();
        else if (item != nullptr)
            PixUtil::LogError("PixUILayout on " + NameOf(this) + ": layout item " + std::to_string(i) +
                              " has no game object; skipped");
    }

    boundsMin = boundsMin + minDelta;
    boundsMax = boundsMax + maxDelta;
    Transform* transform = get_transform();
    const Vector3 offset = RemoveCornerOffset();
    // The rectangle stays where it was in the world.
    transform->set_position(transform->get_position() + transform->get_localToWorldMatrix().MultiplyVector(offset));

    if (fitsCollider)
        if (CorvaEngine::BoxCollider* box = GetComponent<CorvaEngine::BoxCollider>())
        {
            // The centre moves by the mean of the two shifts, less the offset by which the origin
            // itself moved. If the left edge goes 2 further left and the others stay, the origin
            // moves by -2, so the centre changes by -1 + 2 = 1 and the width grows by 2.
            box->set_center(box->get_center() + (minDelta + maxDelta) * 0.5f - offset);
            box->set_size(box->get_size() + maxDelta - minDelta);
        }

    // Read after the move. Only directions are converted with them below, so the translation plays
    // no part.
    const Matrix4x4 localToWorld = transform->get_localToWorldMatrix();
    const Matrix4x4 worldToLocal = transform->get_worldToLocalMatrix();
    for (int32_t i = 0; i < count; ++i)
    {
        PixUILayoutItem* item = (*layoutItems)[i];
        if (!Usable(item))
            continue;
        // An item that isn't below this transform didn't move with it, so its correction comes out
        // as zero.
        Transform* itemTransform = item->gameObj->get_transform();
        // Undoes what moving this object did to its children.
        const Vector3 back = -worldToLocal.MultiplyVector(itemTransform->get_position() - item->oldPosition);
        Vector3 childMin = back, childMax = back;
        if (updateChildren)
        {
            // An item snapped to one side gives both its edges that side's shift and so moves
            // without changing size. Snapped to both sides, it stretches; snapped to neither, it
            // stays. With the left edge still and the right edge moving by 2, the pairs are 0 and
            // 0 for left, 2 and 2 for right, 0 and 2 for both. The y lines do the same with bottom
            // and top.
            childMin.x += item->snapLeft ? minDelta.x : item->snapRight ? maxDelta.x : 0.0f;
            childMax.x += item->snapRight ? maxDelta.x : item->snapLeft ? minDelta.x : 0.0f;
            childMin.y += item->snapBottom ? minDelta.y : item->snapTop ? maxDelta.y : 0.0f;
            childMax.y += item->snapTop ? maxDelta.y : item->snapBottom ? minDelta.y : 0.0f;
        }
        // When an item has several of these, the first live one in the order sprite, mask, layout
        // takes the shifts, and the others are left alone.
        PixBaseSprite* sprite = Object::IsAlive(item->sprite.Get()) ? item->sprite.Get() : nullptr;
        PixUIMask* mask = Object::IsAlive(item->mask.Get()) ? item->mask.Get() : nullptr;
        PixUILayout* layout = Object::IsAlive(item->layout.Get()) ? item->layout.Get() : nullptr;
        if (sprite != nullptr || mask != nullptr || layout != nullptr)
        {
            const Matrix4x4 itemWorldToLocal = itemTransform->get_worldToLocalMatrix();
            // The shifts are still in this layout's space, while the item expects its own. They go
            // through the world as vectors, so that rotation and scale apply but position doesn't.
            childMin = itemWorldToLocal.MultiplyVector(localToWorld.MultiplyVector(childMin));
            childMax = itemWorldToLocal.MultiplyVector(localToWorld.MultiplyVector(childMax));
        }
        if (sprite != nullptr)
            ReshapeSprite(sprite, childMin, childMax);
        else if (mask != nullptr)
            mask->ReshapeBounds(childMin, childMax);
        else if (layout != nullptr)
            layout->Reshape(childMin, childMax, true);
        else
        {
            // Following both edges moves by the mean of their shifts.
            const float x = item->snapLeft && item->snapRight ? (childMin.x + childMax.x) * 0.5f : childMin.x;
            const float y = item->snapTop && item->snapBottom ? (childMin.y + childMax.y) * 0.5f : childMin.y;
            itemTransform->set_position(itemTransform->get_position() + Vector3(x, y, childMin.z));
        }
    }

    // Raised last, when the bounds and items are already in place. Handlers receive the deltas as
    // they were passed in, without the origin shift.
    if (OnReshape != nullptr)
        OnReshape->Invoke(minDelta, maxDelta);
}

// Turns an absolute request into deltas from the current bounds. With bounds (0, -4) to (6, 0) on
// an unrotated, unscaled object at (10, 10), asking for (10, 4) to (18, 10) gives local corners
// (0, -6) and (8, 0), hence the deltas (0, -2) and (2, 0).
void PixUILayout::SetBounds(Vector3 worldMin, Vector3 worldMax)
{
    if (!PixUIAcceptFinite("PixUILayout.SetBounds", worldMin) || !PixUIAcceptFinite("PixUILayout.SetBounds", worldMax))
        return;
    const Matrix4x4 worldToLocal = get_transform()->get_worldToLocalMatrix();
    Reshape(worldToLocal.MultiplyPoint(worldMin) - boundsMin, worldToLocal.MultiplyPoint(worldMax) - boundsMax, true);
}

Vector3 PixUILayout::GetMinBounds()
{
    // This is the local minimum corner carried into the world. On a rotated object its coordinates
    // need not be smaller than those of GetMaxBounds.
    return get_transform()->get_localToWorldMatrix().MultiplyPoint(boundsMin);
}

Vector3 PixUILayout::GetMaxBounds()
{
    return get_transform()->get_localToWorldMatrix().MultiplyPoint(boundsMax);
}

void PixUILayout::FitToBoxCollider()
{
    auto* box = Nakri::TryCast<CorvaEngine::BoxCollider>(GetComponent<CorvaEngine::Collider>());
    // Without a box collider there is nothing to fit to, and the layout stays as it is.
    if (box == nullptr)
        return;
    Transform* transform = get_transform();
    const CorvaEngine::Bounds bounds = box->get_bounds();
    const Matrix4x4 worldToLocal = transform->get_worldToLocalMatrix();
    const Vector3 position = transform->get_position();
    Reshape(worldToLocal.MultiplyPoint(bounds.get_min()) - boundsMin,
            worldToLocal.MultiplyPoint(bounds.get_max()) - boundsMax, true);
    // Nothing moves in the world: the children and the collider go back.
    const Vector3 moved = worldToLocal.MultiplyVector(transform->get_position() - position);
    const int32_t children = transform->get_childCount();
    for (int32_t i = 0; i < children; ++i)
    {
        Transform* child = transform->GetChild(i);
        child->set_localPosition(child->get_localPosition() - moved);
    }
    box->set_center(box->get_center() - moved);
    // Set after the reshape above, so on a first fit that call doesn't resize the box the bounds
    // were read from. From here on, Reshape adjusts the collider with the rectangle.
    fitsCollider = true;
}

// ---- PixUILayoutContainer

void PixUILayoutContainer::Reshape(Vector3 minDelta, Vector3 maxDelta, bool)
{
    // The unnamed last parameter has no effect: a container places its children again on each
    // reshape that gets past this check.
    if (!PixUIAcceptFinite("PixUILayoutContainer.Reshape", minDelta) ||
        !PixUIAcceptFinite("PixUILayoutContainer.Reshape", maxDelta))
        return;
    boundsMin = boundsMin + minDelta;
    boundsMax = boundsMax + maxDelta;
    // Straight onto the world position, not turned like the plain layout's.
    Transform* transform = get_transform();
    // Must come before RemoveCornerOffset, which sets the two coordinates read here to zero. That
    // is also why its return value isn't needed.
    transform->set_position(transform->get_position() + Vector3(boundsMin.x, boundsMax.y, 0.0f));
    RemoveCornerOffset();
    // Runs once the bounds and position are final, since the child layout reads both. Listeners
    // are told afterwards and so see the new content size.
    DoChildLayout();
    if (OnContentChanged != nullptr)
        OnContentChanged->Invoke();
}

void PixUILayoutContainer::AddLayout(PixUILayout* layout, PixUILayoutItem* item)
{
    InsertLayout(layout, item, get_ItemCount());
}

// Accepts an index from 0 to the item count, where the count itself appends. The arguments are
// checked before anything is written, so a rejected call leaves the item and the list unchanged.
void PixUILayoutContainer::InsertLayout(PixUILayout* layout, PixUILayoutItem* item, int32_t index)
{
    if (layout == nullptr || item == nullptr)
        Nakri::RaiseNullReferenceException();
    if (index < 0 || index > get_ItemCount())
        Nakri::RaiseArgumentOutOfRangeException("index", "Index must be within the bounds of the List.");
    item->layout = layout;
    item->gameObj = layout->get_gameObject();
    // Adding at the end only makes room; the entries are then shifted up from the back so that
    // none is overwritten before it is copied. Inserting X at 1 in A, B, C goes through A, B, C,
    // X, then A, B, C, C, then A, B, B, C, and ends as A, X, B, C.
    layoutItems->Add(item);
    for (int32_t i = layoutItems->Count() - 1; i > index; --i)
        layoutItems->Set(i, (*layoutItems)[i - 1]);
    layoutItems->Set(index, item);
    // The layout becomes a child before the refresh, so that it is already attached when the
    // arrangement is updated.
    layout->get_transform()->set_parent(get_transform());
    Refresh();
}

void PixUILayoutContainer::RemoveLayout(PixUILayout* layout)
{
    const int32_t count = get_ItemCount();
    for (int32_t i = 0; i < count; ++i)
    {
        PixUILayoutItem* item = (*layoutItems)[i];
        // The null test keeps a null argument from matching an item whose layout is unset.
        if (item != nullptr && item->layout.Get() == layout && layout != nullptr)
        {
            // Only the first match is removed. The loop has to stop here because count no longer
            // fits the shortened list. The item object keeps its references.
            layoutItems->RemoveAt(i);
            layout->get_transform()->set_parent(nullptr);
            break;
        }
    }
    Refresh();
}

// ---- PixUILayoutContainerSizer

void PixUILayoutContainerSizer::DoChildLayout()
{
    // Goes over the items twice: the first pass finds how much length is left for the proportional
    // items, the second gives each item its size and place.
    const int32_t n = get_ItemCount();
    // With no items, n - 1 would count as -1 gaps and distort the sums below.
    if (n == 0)
        return;
    const int axis = horizontal ? 0 : 1;
    const int cross = 1 - axis;
    const float mainMargin = horizontal ? margin.x : margin.y;
    const float crossMargin = horizontal ? margin.y : margin.x;
    // The length the items share, after a margin at both ends and a gap between neighbours. A
    // width of 100 with margin 5, spacing 10 and three items leaves 100 - 10 - 20 = 70.
    const float space = Axis(boundsMax, axis) - Axis(boundsMin, axis) - 2.0f * mainMargin - float(n - 1) * spacing;

    // A fixed-size item's size is its layout's extent.
    auto fixedExtent = [axis](PixUILayoutItem* item)
    {
        PixUILayout* layout = item->layout.Get();
        return Object::IsAlive(layout) ? Axis(layout->boundsMax, axis) - Axis(layout->boundsMin, axis) : 0.0f;
    };

    // With a space of 100, a fixed item of 20, a fill of 50 and proportions 1 and 2, remaining
    // drops to 80 and then 30, and the last two items get 10 and 20.
    float remaining = space, fraction = 1.0f, proportions = 0.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        PixUILayoutItem* item = (*layoutItems)[i];
        if (item == nullptr)
            continue;
        if (item->fixedSize)
        {
            // Reported in this pass only; the second pass logs a missing layout just for items
            // that aren't fixed, so an item gives one message.
            if (!Object::IsAlive(item->layout.Get()))
                PixUtil::LogError("PixUILayoutContainerSizer on " + NameOf(this) + ": fixed-size item " +
                                  std::to_string(i) + " has no layout to measure; size 0");
            remaining -= fixedExtent(item);
        }
        else if (item->fillPercentage > 0.0f)
        {
            // A percentage applies to the fraction that earlier fill items left over, not to the
            // whole. Two items of 50 get 0.5 and 0.25 of the space, so the order of the items
            // matters.
            const float f = fraction * item->fillPercentage / 100.0f;
            remaining -= space * f;
            fraction -= f;
        }
        else
            proportions += item->sizeProportion;
    }

    // Starts with the margins and gaps along the main axis and the full extent across it. The
    // second pass adds each item's size, which makes it the length of the content.
    innerSize = horizontal ? Vector2(2.0f * margin.x + float(n - 1) * spacing, boundsMax.y - boundsMin.y)
                           : Vector2(boundsMax.x - boundsMin.x, 2.0f * margin.y + float(n - 1) * spacing);
    const Matrix4x4 localToWorld = get_transform()->get_localToWorldMatrix();
    const Matrix4x4 worldToLocal = get_transform()->get_worldToLocalMatrix();
    float offset = 0.0f;
    // Has to start from 1 again, so that the second pass repeats the same fractions the first one
    // subtracted.
    fraction = 1.0f;
    for (int32_t i = 0; i < n; ++i)
    {
        PixUILayoutItem* item = (*layoutItems)[i];
        if (item == nullptr)
            continue;
        float size;
        if (item->fixedSize)
            size = fixedExtent(item);
        else if (item->fillPercentage > 0.0f)
        {
            const float f = fraction * item->fillPercentage / 100.0f;
            size = space * f;
            fraction -= f;
        }
        else
            // Proportions summing to 0 share nothing.
            size = proportions != 0.0f ? remaining * item->sizeProportion / proportions : 0.0f;

        PixUILayout* layout = item->layout.Get();
        if (Object::IsAlive(layout))
        {
            float crossMin, crossMax;
            if (expand)
            {
                // Expanded items span the container between its cross margins. Otherwise an item
                // keeps its present cross position, which is carried from its own space through
                // the world into the container's.
                crossMin = Axis(boundsMin, cross) + crossMargin;
                crossMax = Axis(boundsMax, cross) - crossMargin;
            }
            else
            {
                const Matrix4x4 itemLocalToWorld = layout->get_transform()->get_localToWorldMatrix();
                crossMin = Axis(worldToLocal.MultiplyPoint(itemLocalToWorld.MultiplyPoint(layout->boundsMin)), cross);
                crossMax = Axis(worldToLocal.MultiplyPoint(itemLocalToWorld.MultiplyPoint(layout->boundsMax)), cross);
            }
            Vector3 low, high;
            if (horizontal)
            {
                // Rows run from the left edge to the right.
                const float x0 = boundsMin.x + margin.x + offset;
                low = Vector3(x0, crossMin, 0.0f);
                high = Vector3(x0 + size, crossMax, 0.0f);
            }
            else
            {
                // Columns run downwards from the top, so the offset is subtracted. With the top at
                // 0, margin 5 and spacing 10, a first item of size 20 spans -5 to -25 and the next
                // one starts at -35.
                const float y1 = boundsMax.y - margin.y - offset;
                low = Vector3(crossMin, y1 - size, 0.0f);
                high = Vector3(crossMax, y1, 0.0f);
            }
            // SetBounds takes world corners, so the container's local ones are converted first. It
            // reshapes the child with its own children following.
            layout->SetBounds(localToWorld.MultiplyPoint(low), localToWorld.MultiplyPoint(high));
        }
        else if (!item->fixedSize)
            PixUtil::LogError("PixUILayoutContainerSizer on " + NameOf(this) + ": item " + std::to_string(i) +
                              " has no layout; skipped");
        (horizontal ? innerSize.x : innerSize.y) += size;
        // Advances for an item without a layout too, so its share of the length stays empty
        // instead of being closed up.
        offset += size + spacing;
    }
}

// ---- registration

void PixUILayout::Register(Nakri::ImageBuilder& image)
{
    // One call to this function registers the handler, the item and the three layout classes, as
    // it calls the other Register functions itself.
    image.Class<PixUILayoutReshapeHandler>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&PixUILayoutReshapeHandler::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    PixUILayoutItem::Register(image);
    image.Class<PixUILayout>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("boundsMin", &PixUILayout::boundsMin)
        .Field("boundsMax", &PixUILayout::boundsMax)
        .Field("layoutItems", &PixUILayout::layoutItems)
        .Field("fitsCollider", &PixUILayout::fitsCollider)
        .Field("OnReshape", &PixUILayout::OnReshape)
        .Method<&PixUILayout::get_ItemCount>("get_ItemCount")
        .Method<&PixUILayout::add_OnReshape>("add_OnReshape")
        .Method<&PixUILayout::remove_OnReshape>("remove_OnReshape")
        .Method<&PixUILayout::Reshape>("Reshape", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&PixUILayout::SetBounds>("SetBounds")
        .Method<&PixUILayout::GetMinBounds>("GetMinBounds")
        .Method<&PixUILayout::GetMaxBounds>("GetMaxBounds")
        .Method<&PixUILayout::Refresh>("Refresh")
        .Method<&PixUILayout::FitToBoxCollider>("FitToBoxCollider");
    PixUILayoutContainer::Register(image);
    PixUILayoutContainerSizer::Register(image);
}

void PixUILayoutItem::Register(Nakri::ImageBuilder& image)
{
    // Among these fields, oldPosition is working data: Reshape overwrites it for each usable item
    // before reading it.
    image.Class<PixUILayoutItem>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("sprite", &PixUILayoutItem::sprite)
        .Field("mask", &PixUILayoutItem::mask)
        .Field("layout", &PixUILayoutItem::layout)
        .Field("gameObj", &PixUILayoutItem::gameObj)
        .Field("snapLeft", &PixUILayoutItem::snapLeft)
        .Field("snapRight", &PixUILayoutItem::snapRight)
        .Field("snapTop", &PixUILayoutItem::snapTop)
        .Field("snapBottom", &PixUILayoutItem::snapBottom)
        .Field("fixedSize", &PixUILayoutItem::fixedSize)
        .Field("fillPercentage", &PixUILayoutItem::fillPercentage)
        .Field("sizeProportion", &PixUILayoutItem::sizeProportion)
        .Field("oldPosition", &PixUILayoutItem::oldPosition)
        .Method<&PixUILayoutItem::FixedSizeLayoutItem>("FixedSizeLayoutItem");
}

void PixUILayoutContainer::Register(Nakri::ImageBuilder& image)
{
    // Registered as abstract, with no DoChildLayout entry here; the sizer registers the one it
    // implements.
    image.Class<PixUILayoutContainer>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract)
        .Field("innerSize", &PixUILayoutContainer::innerSize)
        .Field("OnContentChanged", &PixUILayoutContainer::OnContentChanged)
        .Method<&PixUILayoutContainer::get_InnerSize>("get_InnerSize")
        .Method<&PixUILayoutContainer::add_OnContentChanged>("add_OnContentChanged")
        .Method<&PixUILayoutContainer::remove_OnContentChanged>("remove_OnContentChanged")
        .Method<&PixUILayoutContainer::AddLayout>("AddLayout")
        .Method<&PixUILayoutContainer::InsertLayout>("InsertLayout")
        .Method<&PixUILayoutContainer::RemoveLayout>("RemoveLayout");
}

void PixUILayoutContainerSizer::Register(Nakri::ImageBuilder& image)
{
    image.Class<PixUILayoutContainerSizer>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("horizontal", &PixUILayoutContainerSizer::horizontal)
        .Field("expand", &PixUILayoutContainerSizer::expand)
        .Field("margin", &PixUILayoutContainerSizer::margin)
        .Field("spacing", &PixUILayoutContainerSizer::spacing)
        .Method<&PixUILayoutContainerSizer::DoChildLayout>("DoChildLayout",
                                                           Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace PixToolkit
