#pragma once

#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/ValueArray.h"

#include <cstddef>
#include <cstdint>

class AnimationClip;

// The animated properties of all clips an animator plays, merged into one
// list: generic floats, object references and transform properties (with
// those that hold the same constant in every clip marked as such), and per
// clip the table from each merged property to the clip's curve. Built on
// the main thread; evaluation jobs only read it.
namespace kinova
{
struct TransformBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
};

struct AnimationSetBindings
{
    uint64_t floatCurveCount = 0;
    GenericBinding* floatCurves = nullptr;
    uint64_t pptrCurveCount = 0;
    GenericBinding* pptrCurves = nullptr;
    // Transform curves from here on are constant in every clip.
    int64_t firstConstant = 0;
    uint64_t transformCurveCount = 0;
    TransformBinding* transformCurves = nullptr;
    // The constant transform curves' values in transform-list order.
    uint64_t constantValueCount = 0;
    float* constantValues = nullptr;
    ClipCurveMapSet* animationSet = nullptr;
};

// Transform attributes.
enum TransformAttribute : uint32_t
{
    kBindPosition = 1,
    kBindQuaternion = 2,
    kBindScale = 3,
    kBindEuler = 4,
};

// The curves a Transform binding of the attribute spans.
uint32_t GetBindingCurveCount(uint32_t attribute);
// The same for any binding: 1 outside the Transform class.
uint32_t GetBindingCurveCount(const GenericBinding& binding);

// Null entries keep only their slot. Clips whose curve indices do not fit
// the 16-bit tables are reported once each and take no part. Null when the
// allocator refuses.
AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, size_t clipCount,
                                                 memory::Allocator& allocator);
// Frees the lists, the set with its tables and the record; ignores null.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& allocator);

// The merge's equality and order of two bindings.
bool AreBindingsEqual(const GenericBinding& a, const GenericBinding& b);
uint32_t HashBinding(const GenericBinding& binding);
bool BindingLess(const GenericBinding& a, const GenericBinding& b);
} // namespace kinova
