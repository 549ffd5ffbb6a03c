#pragma once

#include "Runtime/Animation/Kinova/Allocator.h"
#include "Runtime/Animation/Kinova/BlobArray.h"
#include "Runtime/Animation/Kinova/Math.h"
#include "Runtime/Serialization/OffsetPtr.h"

#include <cstdint>

class AnimationClip;
class Object;
template <class T> class PPtr;

// Generic animated values: a layout (a constant of identifier, type and
// index entries) and the records that hold one value, flag or weight per
// entry of it. Records are blobs from the caller's allocator; the operations
// work in place, keep no state and report nothing, so that evaluation jobs
// can run them on any thread. Where two records are walked together the
// smaller count of the two bounds the walk.
namespace kinova
{
// The "m_Type" codes and the array of a value array that holds each; any
// other code belongs to no array.
enum ValueType : uint32_t
{
    kValueFloat = 1,
    kValueInt = 3,
    kValueBool = 4,
    kValuePosition = 6,
    kValueQuaternion = 7,
    kValueScale = 8,
    // A bool as well: a trigger.
    kValueTrigger = 9,
};

// What names one sampled value of a clip.
struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;

    static constexpr uint64_t kMinimumStreamSize = 12;
    static const char* GetTypeString() { return "ValueConstant"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ID, "m_ID");
        transfer.Transfer(m_Type, "m_Type");
        transfer.Transfer(m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_ValueArray, "m_ValueArray");
    }
};

// One value per layout entry, by kind. Positions and scales use x, y and z;
// quaternions are (x, y, z, w).
struct ValueArray
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<math::float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<math::float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<math::float4> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;

    static constexpr uint64_t kBlobAlignment = 8;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_PositionCount);
        transfer.TransferArray(m_PositionValues, m_PositionCount, "m_PositionValues");
        TRANSFER(m_QuaternionCount);
        transfer.TransferArray(m_QuaternionValues, m_QuaternionCount, "m_QuaternionValues");
        TRANSFER(m_ScaleCount);
        transfer.TransferArray(m_ScaleValues, m_ScaleCount, "m_ScaleValues");
        TRANSFER(m_FloatCount);
        transfer.TransferArray(m_FloatValues, m_FloatCount, "m_FloatValues");
        TRANSFER(m_IntCount);
        transfer.TransferArray(m_IntValues, m_IntCount, "m_IntValues");
        TRANSFER(m_BoolCount);
        transfer.TransferArray(m_BoolValues, m_BoolCount, "m_BoolValues");
    }
};

// One flag per value of the first five kinds (bools have none), all in one
// block in this order.
struct ValueArrayMask
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<bool> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<bool> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<bool> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<bool> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<bool> m_IntValues;
};

// The weight a mixer has accumulated per value. The header puts ints before
// floats; their block holds positions, quaternions, scales, floats, ints.
struct ValueArrayWeights
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<float> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float> m_ScaleValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<float> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
};

// The curves of one clip of an animator's own clip list, routed to the
// layout of its set: per layout value of each kind the index of the clip
// curve where the value begins, -1 where the clip has none.
struct ClipCurveMap
{
    // Not owned; null where the list holds no clip.
    AnimationClip* clip = nullptr;
    uint32_t curveCount = 0;
    // Owned by the set; null when the layout has no value of the kind or the
    // clip has no Kinova clip data.
    int16_t* positionIndices = nullptr;
    int16_t* quaternionIndices = nullptr;
    int16_t* eulerIndices = nullptr;
    // Per quaternion value, a row of kRotationOrderSigns; 0 where the clip
    // has no Euler curves for it.
    int16_t* eulerRotationOrders = nullptr;
    int16_t* scaleIndices = nullptr;
    int16_t* floatIndices = nullptr;
    int16_t* pptrIndices = nullptr;
    // The clip's object-reference mapping; not owned. The count bounds the
    // records an integer curve may select.
    const PPtr<Object>* pptrCurveMapping = nullptr;
    uint32_t pptrCurveMappingCount = 0;
};

struct ClipCurveMapSet
{
    uint32_t clipCount = 0;
    // clipCount entries in one array, in the list's order; null for none.
    ClipCurveMap* clips = nullptr;
    // Owned: floats, then ints, then one value per transform binding.
    ValueArrayConstant* valueArrayConstant = nullptr;
    // The float index of the "GravityWeight" value, -1 for none.
    int32_t gravityWeightIndex = -1;
    // Bytes per element of a clip's object-reference mapping.
    int32_t mappingElementSize = -1;
    // Some clip has curves for the motion or root transform.
    bool hasRootCurves = false;
};

// Constants: entry i of a new one is {0, type, i}; count 0 gives no entry
// array. Creation returns null when the allocator refuses.
ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
// Fills an existing header as creation does; false, with no entries, when
// the allocator refuses.
bool InitValueArrayConstant(ValueArrayConstant* constant, uint32_t type, uint32_t count, memory::Allocator& allocator);
// A new header holding a copy of the first count entries.
ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant* constant, uint32_t count,
                                            memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator);

// The first entry with the identifier; -1 for none, a null or an empty
// constant.
int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id);

// A header and one block of all flags (or weights), every flag clear and
// every weight 0; a kind without values and an empty layout have null
// arrays. A null constant counts as empty.
ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArrayWeights(ValueArrayWeights* weights, memory::Allocator& allocator);
void ClearValueArrayWeights(ValueArrayWeights* weights);

// One block (aligned to 64) holding the record and its arrays, each value at
// its kind's default: positions (0, 0, 0, 0), quaternions (0, 0, 0, 1),
// scales (1, 1, 1, 0), floats, ints and bools 0.
ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator);
// The same block form with only the floats of the layout (type 1 entries).
ValueArray* CreateValueArrayFloats(const ValueArrayConstant* constant, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* values, memory::Allocator& allocator);

// Every entry zeroed: no clips, curves or index arrays; no layout yet.
ClipCurveMapSet* CreateClipCurveMapSet(uint32_t clipCount, memory::Allocator& allocator);
// Frees the index arrays, the entries, the layout and the set; never the
// clips or their mappings.
void DestroyClipCurveMapSet(ClipCurveMapSet* set, memory::Allocator& allocator);

// Copies between value arrays of one layout.
void ValueArrayCopy(const ValueArray* source, ValueArray* destination);
void ValueArrayCopyFloats(const ValueArray* source, ValueArray* destination);
// The values whose flag is set, bools excepted.
void ValueArrayMaskedCopy(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask);
void ValueArrayMaskedCopyFloats(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask);
void ValueArrayClearFloats(ValueArray* values);
// One position, quaternion and scale (the root-motion transform of a
// layout); an index of -1 skips its kind.
void ValueArrayCopyElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                            const ValueArray* source, ValueArray* destination);

// Copies between two layouts: for destination entry i (gather) or source
// entry i (scatter) with map[i] not -1, the value of the entry map[i] names
// on the other side, when both entries have the same type.
void ValueArrayGather(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                      const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map);
void ValueArrayScatter(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                       const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map);

// Mask logic over the five kinds (or the floats alone).
void ValueArrayMaskFill(ValueArrayMask* mask, bool flag);
void ValueArrayMaskClear(ValueArrayMask* mask);
void ValueArrayMaskFillFloats(ValueArrayMask* mask, bool flag);
void ValueArrayMaskCopy(const ValueArrayMask* source, ValueArrayMask* destination);
void ValueArrayMaskCopyFloats(const ValueArrayMask* source, ValueArrayMask* destination);
void ValueArrayMaskOr(const ValueArrayMask* source, ValueArrayMask* destination);
void ValueArrayMaskOrFloats(const ValueArrayMask* source, ValueArrayMask* destination);
void ValueArrayMaskAnd(const ValueArrayMask* source, ValueArrayMask* destination);
void ValueArrayMaskInvert(ValueArrayMask* mask);
// In one sweep what inverting written, and-ing it with requested, copying
// defaults where it is set and inverting it back do: every requested value
// not written takes its default, and written ends as !(requested && !written)
// (an entry past requested's count counts as requested).
void ValueArrayCompleteFromDefaults(const ValueArrayMask* requested, ValueArrayMask* written,
                                    const ValueArray* defaults, ValueArray* values);
void ValueArrayMaskSetElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask* mask,
                               bool flag);
void ValueArrayMaskClearElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                 ValueArrayMask* mask);
void ValueArrayMaskCopyElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                const ValueArrayMask* source, ValueArrayMask* destination);

// Blending (all arrays of one layout). The written mask tells which values
// of the accumulator or output hold something in this pass, the element
// mask which values the source provides; a default array (or null where
// allowed) stands in for what was not written. Every operation exists over
// all kinds, over the floats, and over one root-motion element (indices of
// -1 skip their kind).
//
// Accumulate: value += source × w (quaternions on the accumulator's
// hemisphere), weight += w; the first contribution in a pass starts from 0.
// Ints take the source with the largest single weight, the first on a tie.
void ValueArrayAccumulate(const ValueArray* source, const ValueArrayMask* elementMask, ValueArray* accumulator,
                          ValueArrayMask* writtenMask, ValueArrayWeights* weights, float w);
void ValueArrayAccumulateFloats(const ValueArray* source, const ValueArrayMask* elementMask, ValueArray* accumulator,
                                ValueArrayMask* writtenMask, ValueArrayWeights* weights, float w);
void ValueArrayAccumulateElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                  const ValueArray* source, const ValueArrayMask* elementMask, ValueArray* accumulator,
                                  ValueArrayMask* writtenMask, ValueArrayWeights* weights, float w);
// Completes written values whose weight is below 1 from the defaults (when
// given) and normalises written quaternions.
void ValueArrayFillRemainder(const ValueArray* defaults, const ValueArrayMask* writtenMask,
                             const ValueArrayWeights* weights, ValueArray* accumulator);
void ValueArrayFillRemainderFloats(const ValueArray* defaults, const ValueArrayMask* writtenMask,
                                   const ValueArrayWeights* weights, ValueArray* accumulator);
void ValueArrayFillRemainderElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                     const ValueArray* defaults, const ValueArrayMask* writtenMask,
                                     const ValueArrayWeights* weights, ValueArray* accumulator);
// Lays the source over the output (or over the defaults where the output
// holds nothing yet) by w, replacing or adding. Ints switch to the source
// above w = 0.5 and otherwise fall back to the base, unwritten.
void ValueArrayBlend(const ValueArray* defaults, const ValueArray* source, const ValueArrayMask* elementMask,
                     bool additive, ValueArray* output, ValueArrayMask* writtenMask, float w);
void ValueArrayBlendFloats(const ValueArray* defaults, const ValueArray* source, const ValueArrayMask* elementMask,
                           bool additive, ValueArray* output, ValueArrayMask* writtenMask, float w);
void ValueArrayBlendElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                             const ValueArray* defaults, const ValueArray* source, const ValueArrayMask* elementMask,
                             bool additive, ValueArray* output, float w, ValueArrayMask* writtenMask);
// The output made relative to a reference.
void ValueArraySubtract(const ValueArray* reference, const ValueArrayMask* mask, ValueArray* output);
void ValueArraySubtractFloats(const ValueArray* reference, const ValueArrayMask* mask, ValueArray* output);
void ValueArraySubtractElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                const math::xform& reference, ValueArray* output);
// The difference a − b added to the output by w.
void ValueArrayAddDifference(const ValueArray* a, const ValueArray* b, const ValueArrayMask* mask, ValueArray* output,
                             float w);
void ValueArrayAddDifferenceFloats(const ValueArray* a, const ValueArray* b, const ValueArrayMask* mask,
                                   ValueArray* output, float w);
void ValueArrayAddDifferenceElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                     const math::xform& a, const math::xform& b, ValueArray* output, float w);
} // namespace kinova
