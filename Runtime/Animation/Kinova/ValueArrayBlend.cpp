/*
 * Mixes animation values kept in parallel per-kind arrays, in one of two ways, and also takes and
 * re-applies differences in place. In the weighted way, accumulate calls add scaled sources and
 * record each element's total weight, then one fill-remainder call tops up totals below 1 from the
 * defaults and normalizes the rotations. In the layered way, each blend call moves the output
 * toward its source, or adds the source on top. Both ways share a written mask: it says whether an
 * element already holds a result or must start afresh, so it has to be clear before the first
 * source of a round. The public functions turn records into lanes of pointer and count, choose all
 * elements or single ones, and hand them to the templates chosen by kind.
 */
#include "Runtime/Animation/Kinova/ValueArray.h"

#include <algorithm>

// The mixers' arithmetic over value arrays. Each operation runs one kernel
// per kind; the element forms run the same kernels over a window of one
// element. Every walk is bounded by the smallest count of the arrays it
// touches, so a record of a shorter layout is never read or written past.
namespace kinova
{
namespace
{
using math::float4;

// How a kind combines: positions and scales as vectors, floats as scalars
// (whose interpolation is written source-first), quaternions as rotations.
enum class Kind
{
    kVector,
    kScalar,
    kRotation
};

// A non-owning view of one array in a record; it is usable only while that record's storage stays
// in place. With a count of 0 the pointer is not dereferenced, so it may then be null.
template <class T> struct Lane
{
    T* values;
    uint32_t count;
};

// The pointer comes out mutable even through a const OffsetPtr, so constness of the record does
// not protect its elements. Read-only access has to be requested through OfConst.
template <class T> Lane<T> Of(const OffsetPtr<T>& array, uint32_t count)
{
    return Lane<T>{array.Get(), count};
}

template <class T> Lane<const T> OfConst(const OffsetPtr<T>& array, uint32_t count)
{
    return Lane<const T>{array.Get(), count};
}

// Which elements of a lane an operation touches: all of them, or one
// root-motion element by index (none for -1 or an index past the lane).
struct Selection
{
    // When true, index is not read; the 0 in kAll does not mean element 0.
    bool whole;
    int32_t index;
};

constexpr Selection kAll{true, 0};

Selection One(int32_t index)
{
    return Selection{false, index};
}

// A half-open range: end is one past the last element, and equal bounds mean nothing to do.
struct Window
{
    uint32_t first;
    uint32_t end;
};

// With a count of 5, index 2 gives the range 2 to 3, while index 5 or -1 gives 0 to 0. Kernels
// therefore need no bounds test of their own, and a caller can pass -1 for a kind that has no such
// element.
Window Select(Selection selection, uint32_t count)
{
    if (selection.whole)
        return Window{0, count};
    if (selection.index < 0 || uint32_t(selection.index) >= count)
        return Window{0, 0};
    return Window{uint32_t(selection.index), uint32_t(selection.index) + 1};
}

// Adds source times w to the running sum and w to the element's total. Nothing is divided or
// clamped here: sources 2 and 4 with weights 0.25 and 0.5 leave a sum of 2.5 and a total of 0.75.
// Rotation sums are not unit length at this stage and are not usable as rotations until
// FillRemainder has normalized them.
template <Kind K, class T>
void Accumulate(const T* source, const bool* element, T* accumulator, bool* written, float* weight, uint32_t first,
                uint32_t end, float w)
{
    for (uint32_t i = first; i < end; ++i)
    {
        if (!element[i])
            continue;
        // The first source to reach an element resets its sum and weight. Only the written flags
        // need clearing between rounds; old contents of the accumulator and weights do no harm as
        // long as the flag is false.
        if (!written[i])
        {
            weight[i] = 0.0f;
            accumulator[i] = T();
            written[i] = true;
        }
        weight[i] += w;
        // A quaternion and its negative describe the same rotation, so adding raw components could
        // make two nearly equal rotations cancel. The source is therefore passed through
        // math::aligned with the running sum before it is scaled.
        if constexpr (K == Kind::kRotation)
            accumulator[i] += math::aligned(accumulator[i], source[i]) * w;
        else
            accumulator[i] += source[i] * w;
    }
}

// Integers can't be averaged, so one source's value is taken whole. The weight slot here holds the
// largest weight seen so far, not a sum: with weights 0.3, 0.5 and 0.5 the second source's value
// stays, because the third is not strictly larger.
void AccumulateInts(const int32_t* source, const bool* element, int32_t* accumulator, bool* written, float* weight,
                    uint32_t count, float w)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!element[i])
            continue;
        if (!written[i])
        {
            // Starting below zero lets a source with weight 0 still win over nothing; starting at
            // 0 would leave the value at 0 in that case.
            weight[i] = -1.0f;
            accumulator[i] = 0;
            written[i] = true;
        }
        // The largest single weight wins, the first of equal ones.
        if (w > weight[i])
        {
            weight[i] = w;
            accumulator[i] = source[i];
        }
    }
}

template <Kind K, class T>
void AccumulateLane(Lane<const T> source, Lane<const bool> element, Lane<T> accumulator, Lane<bool> written,
                    Lane<float> weight, float w, Selection selection = kAll)
{
    // The index is checked against the smallest of the five counts, not just the source's. If the
    // source has 8 elements and the weights have 6, index 7 gives an empty window and no array is
    // touched.
    const Window window =
        Select(selection, std::min({source.count, element.count, accumulator.count, written.count, weight.count}));
    Accumulate<K>(source.values, element.values, accumulator.values, written.values, weight.values, window.first,
                  window.end, w);
}

// Completes a weighted sum in place. Run it once after the last Accumulate: it does not update the
// weights, so a second run would add the default's share again. Elements that were not written are
// skipped and keep whatever the accumulator held, not the default.
template <Kind K, class T>
void FillRemainder(const T* defaults, const bool* written, const float* weight, T* accumulator, uint32_t first,
                   uint32_t end)
{
    // Without defaults, vectors and scalars have nothing left to do. Rotations must still go
    // through the loop, because their sums need normalizing.
    if constexpr (K != Kind::kRotation)
    {
        if (defaults == nullptr)
            return;
    }
    for (uint32_t i = first; i < end; ++i)
    {
        if (!written[i])
            continue;
        // A total of 0.75 with a sum of 2.5 and a default of 10 gains 10 times 0.25 and ends at 5.
        // Totals of 1 or more get no share of the default, and a total above 1 is not scaled back
        // for vectors and scalars.
        if (defaults != nullptr && weight[i] < 1.0f)
        {
            const float remainder = 1.0f - weight[i];
            if constexpr (K == Kind::kRotation)
                accumulator[i] += math::aligned(accumulator[i], defaults[i]) * remainder;
            else
                accumulator[i] += defaults[i] * remainder;
        }
        // Done even when the weight was already full, since a weighted sum of differing unit
        // quaternions is shorter than unit length.
        if constexpr (K == Kind::kRotation)
            accumulator[i] = math::normalize(accumulator[i]);
    }
}

template <Kind K, class T>
void FillRemainderLane(const Lane<const T>* defaults, Lane<const bool> written, Lane<const float> weight,
                       Lane<T> accumulator, Selection selection = kAll)
{
    uint32_t count = std::min({written.count, weight.count, accumulator.count});
    // A defaults lane that is present also limits the walk, so elements past its end stay as they
    // are. An absent one must not take part in the minimum, or its count of 0 would stop rotations
    // from being normalized.
    if (defaults != nullptr)
        count = std::min(count, defaults->count);
    const Window window = Select(selection, count);
    FillRemainder<K>(defaults != nullptr ? defaults->values : nullptr, written.values, weight.values,
                     accumulator.values, window.first, window.end);
}

// Computes one layered result and returns it by value, so base may refer to the very element the
// result is then stored in. In the non-additive case a w of 0 gives the base, apart from
// normalization for rotations, and a w of 1 or more gives the source.
template <Kind K, class T> T BlendOne(const T& base, const T& source, bool additive, float w)
{
    if constexpr (K == Kind::kRotation)
    {
        // The scaled source rotation is multiplied on the right of the base. This matches
        // SubtractOne, which leaves its difference on that side; swapping the operands would apply
        // the difference in another frame.
        if (additive)
            return math::qmul(base, math::weighted(source, w));
        // Interpolates the components linearly and then normalizes, after passing the source
        // through math::aligned with the base. At full weight the source is returned exactly as
        // stored, without alignment or normalization.
        if (w < 1.0f)
            return math::normalize(base + (math::aligned(base, source) - base) * w);
        return source;
    }
    else
    {
        // Additive sources are offsets, so the base keeps its full share and w is not limited to
        // 1: base 10, source 4 and w 0.5 give 12.
        if (additive)
            return source * w + base;
        // Full weight takes the source directly rather than through the formula, where rounding in
        // base + (source - base) could give a slightly different value.
        if (w < 1.0f)
        {
            // The two forms are equal on paper but can round differently in floating point, so
            // replacing one with the other can change the results in the last bits. With base 10,
            // source 20 and w 0.25 the scalar form computes 5 + 7.5 = 12.5.
            if constexpr (K == Kind::kScalar)
                return source * w + (1.0f - w) * base;
            else
                return base + (source - base) * w;
        }
        return source;
    }
}

// Where nothing was written the base is the default; without defaults the
// output's own value.
template <Kind K, class T>
void Blend(const T* defaults, const T* source, const bool* element, bool additive, T* output, bool* written,
           uint32_t first, uint32_t end, float w)
{
    // Pointing defaults at the output makes both choices of base the same element, so the loop
    // needs no null test.
    if (defaults == nullptr)
        defaults = output;
    for (uint32_t i = first; i < end; ++i)
    {
        if (!element[i])
            continue;
        const T& base = written[i] ? output[i] : defaults[i];
        output[i] = BlendOne<K>(base, source[i], additive, w);
        written[i] = true;
    }
}

template <Kind K, class T>
void BlendLane(const Lane<const T>* defaults, Lane<const T> source, Lane<const bool> element, bool additive,
               Lane<T> output, Lane<bool> written, float w, Selection selection = kAll)
{
    uint32_t count = std::min({source.count, element.count, output.count, written.count});
    if (defaults != nullptr)
        count = std::min(count, defaults->count);
    const Window window = Select(selection, count);
    Blend<K>(defaults != nullptr ? defaults->values : nullptr, source.values, element.values, additive, output.values,
             written.values, window.first, window.end, w);
}

// Integers switch over instead of interpolating, and there is no additive form for them.
void BlendInts(const Lane<const int32_t>* defaults, Lane<const int32_t> source, Lane<const bool> element,
               Lane<int32_t> output, Lane<bool> written, float w)
{
    uint32_t count = std::min({source.count, element.count, output.count, written.count});
    if (defaults != nullptr)
        count = std::min(count, defaults->count);
    const int32_t* base = defaults != nullptr ? defaults->values : output.values;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (!element.values[i])
            continue;
        // The comparison is strict: at exactly 0.5 the base is kept.
        if (w > 0.5f)
        {
            output.values[i] = source.values[i];
            written.values[i] = true;
        }
        else
        {
            // The base stays and the value counts as not written.
            output.values[i] = written.values[i] ? output.values[i] : base[i];
            written.values[i] = false;
        }
    }
}

// Yields the value relative to the reference, in the form an additive blend expects. For vectors,
// 7 minus a reference of 5 gives 2, and adding 2 to 5 at full weight restores 7. For rotations the
// conjugate acts as the inverse, which holds only for unit quaternions, and it must stand on the
// left.
template <Kind K, class T> T SubtractOne(const T& value, const T& reference)
{
    if constexpr (K == Kind::kRotation)
        return math::normalize(math::qmul(math::conj(reference), value));
    else
        return value - reference;
}

// Adds the step from b to a, scaled by w: value 10, a 5, b 3 and w 0.5 give 11. The rotation form
// builds the step as in SubtractOne, with b as the reference, and applies it on the right of the
// value. Swapping a and b reverses the step.
template <Kind K, class T> T AddDifferenceOne(const T& value, const T& a, const T& b, float w)
{
    if constexpr (K == Kind::kRotation)
        return math::normalize(math::qmul(value, math::weighted(math::qmul(math::conj(b), a), w)));
    else
        return value + (a - b) * w;
}

template <Kind K, class T> void SubtractLane(Lane<const T> reference, Lane<const bool> mask, Lane<T> output)
{
    const uint32_t count = std::min({reference.count, mask.count, output.count});
    for (uint32_t i = 0; i < count; ++i)
        if (mask.values[i])
            output.values[i] = SubtractOne<K>(output.values[i], reference.values[i]);
}

// Updates the output in place, so each call adds another difference on top of earlier ones.
// Masked-out elements are left unchanged.
template <Kind K, class T>
void AddDifferenceLane(Lane<const T> a, Lane<const T> b, Lane<const bool> mask, Lane<T> output, float w)
{
    const uint32_t count = std::min({a.count, b.count, mask.count, output.count});
    for (uint32_t i = 0; i < count; ++i)
        if (mask.values[i])
            output.values[i] = AddDifferenceOne<K>(output.values[i], a.values[i], b.values[i], w);
}

// The root-motion element forms on one element of a kind.
template <Kind K> void SubtractElement(int32_t index, const float4& reference, Lane<float4> output)
{
    const Window window = Select(One(index), output.count);
    for (uint32_t i = window.first; i < window.end; ++i)
        output.values[i] = SubtractOne<K>(output.values[i], reference);
}

template <Kind K>
void AddDifferenceElement(int32_t index, const float4& a, const float4& b, Lane<float4> output, float w)
{
    const Window window = Select(One(index), output.count);
    for (uint32_t i = window.first; i < window.end; ++i)
        output.values[i] = AddDifferenceOne<K>(output.values[i], a, b, w);
}

// The lanes of the three vector kinds and the floats of each record.
Lane<const float4> Positions(const ValueArray* v)
{
    return OfConst(v->m_PositionValues, v->m_PositionCount);
}
Lane<const float4> Quaternions(const ValueArray* v)
{
    return OfConst(v->m_QuaternionValues, v->m_QuaternionCount);
}
Lane<const float4> Scales(const ValueArray* v)
{
    return OfConst(v->m_ScaleValues, v->m_ScaleCount);
}
Lane<const float> Floats(const ValueArray* v)
{
    return OfConst(v->m_FloatValues, v->m_FloatCount);
}
Lane<const int32_t> Ints(const ValueArray* v)
{
    return OfConst(v->m_IntValues, v->m_IntCount);
}
Lane<float4> Positions(ValueArray* v)
{
    return Of(v->m_PositionValues, v->m_PositionCount);
}
Lane<float4> Quaternions(ValueArray* v)
{
    return Of(v->m_QuaternionValues, v->m_QuaternionCount);
}
Lane<float4> Scales(ValueArray* v)
{
    return Of(v->m_ScaleValues, v->m_ScaleCount);
}
Lane<float> Floats(ValueArray* v)
{
    return Of(v->m_FloatValues, v->m_FloatCount);
}
Lane<int32_t> Ints(ValueArray* v)
{
    return Of(v->m_IntValues, v->m_IntCount);
}
// The constness of the mask picks the element type. Lane<bool> does not convert to Lane<const
// bool>, so the type must match what the lane functions declare: element masks are read-only,
// while the written mask is writable in accumulate and blend and read-only in fill-remainder.
template <class Mask> auto PositionFlags(Mask* m)
{
    return Lane<std::conditional_t<std::is_const_v<Mask>, const bool, bool>>{m->m_PositionValues.Get(),
                                                                             m->m_PositionCount};
}
template <class Mask> auto QuaternionFlags(Mask* m)
{
    return Lane<std::conditional_t<std::is_const_v<Mask>, const bool, bool>>{m->m_QuaternionValues.Get(),
                                                                             m->m_QuaternionCount};
}
template <class Mask> auto ScaleFlags(Mask* m)
{
    return Lane<std::conditional_t<std::is_const_v<Mask>, const bool, bool>>{m->m_ScaleValues.Get(), m->m_ScaleCount};
}
template <class Mask> auto FloatFlags(Mask* m)
{
    return Lane<std::conditional_t<std::is_const_v<Mask>, const bool, bool>>{m->m_FloatValues.Get(), m->m_FloatCount};
}
template <class Mask> auto IntFlags(Mask* m)
{
    return Lane<std::conditional_t<std::is_const_v<Mask>, const bool, bool>>{m->m_IntValues.Get(), m->m_IntCount};
}
// Accumulate passes mutable weights and fill-remainder const ones, so the element type follows the
// argument as it does for the flags.
template <class Weights> auto PositionWeights(Weights* w)
{
    return Lane<std::conditional_t<std::is_const_v<Weights>, const float, float>>{w->m_PositionValues.Get(),
                                                                                  w->m_PositionCount};
}
template <class Weights> auto QuaternionWeights(Weights* w)
{
    return Lane<std::conditional_t<std::is_const_v<Weights>, const float, float>>{w->m_QuaternionValues.Get(),
                                                                                  w->m_QuaternionCount};
}
template <class Weights> auto ScaleWeights(Weights* w)
{
    return Lane<std::conditional_t<std::is_const_v<Weights>, const float, float>>{w->m_ScaleValues.Get(),
                                                                                  w->m_ScaleCount};
}
template <class Weights> auto FloatWeights(Weights* w)
{
    return Lane<std::conditional_t<std::is_const_v<Weights>, const float, float>>{w->m_FloatValues.Get(),
                                                                                  w->m_FloatCount};
}
template <class Weights> auto IntWeights(Weights* w)
{
    return Lane<std::conditional_t<std::is_const_v<Weights>, const float, float>>{w->m_IntValues.Get(), w->m_IntCount};
}

// A default array's lane, or none.
template <class T> struct OptionalLane
{
    Lane<const T> lane;
    bool present;

    // The pointer refers into this object, so the object must outlive the call that receives it.
    const Lane<const T>* Get() const { return present ? &lane : nullptr; }
};

// The null test comes before select runs, because the selectors read members of the record.
template <class T, class Select> OptionalLane<T> Defaults(const ValueArray* defaults, Select select)
{
    if (defaults == nullptr)
        return OptionalLane<T>{Lane<const T>{nullptr, 0}, false};
    return OptionalLane<T>{select(defaults), true};
}

// Each kind has its own selection, so one of them can be empty while the others still run.
void AccumulateVectorKinds(const ValueArray* source, const ValueArrayMask* elementMask, ValueArray* accumulator,
                           ValueArrayMask* writtenMask, ValueArrayWeights* weights, float w, Selection positions,
                           Selection quaternions, Selection scales)
{
    AccumulateLane<Kind::kVector>(Positions(source), PositionFlags(elementMask), Positions(accumulator),
                                  PositionFlags(writtenMask), PositionWeights(weights), w, positions);
    AccumulateLane<Kind::kRotation>(Quaternions(source), QuaternionFlags(elementMask), Quaternions(accumulator),
                                    QuaternionFlags(writtenMask), QuaternionWeights(weights), w, quaternions);
    AccumulateLane<Kind::kVector>(Scales(source), ScaleFlags(elementMask), Scales(accumulator), ScaleFlags(writtenMask),
                                  ScaleWeights(weights), w, scales);
}

void FillRemainderVectorKinds(const ValueArray* defaults, const ValueArrayMask* writtenMask,
                              const ValueArrayWeights* weights, ValueArray* accumulator, Selection positions,
                              Selection quaternions, Selection scales)
{
    // Kept in named locals because Get() hands out a pointer into them. The lambdas are needed
    // because Positions alone names a set of overloads, from which the template could not deduce
    // its selector type.
    const auto positionDefaults = Defaults<float4>(defaults, [](const ValueArray* v) { return Positions(v); });
    const auto quaternionDefaults = Defaults<float4>(defaults, [](const ValueArray* v) { return Quaternions(v); });
    const auto scaleDefaults = Defaults<float4>(defaults, [](const ValueArray* v) { return Scales(v); });
    FillRemainderLane<Kind::kVector>(positionDefaults.Get(), PositionFlags(writtenMask), PositionWeights(weights),
                                     Positions(accumulator), positions);
    FillRemainderLane<Kind::kRotation>(quaternionDefaults.Get(), QuaternionFlags(writtenMask),
                                       QuaternionWeights(weights), Quaternions(accumulator), quaternions);
    FillRemainderLane<Kind::kVector>(scaleDefaults.Get(), ScaleFlags(writtenMask), ScaleWeights(weights),
                                     Scales(accumulator), scales);
}

void BlendVectorKinds(const ValueArray* defaults, const ValueArray* source, const ValueArrayMask* elementMask,
                      bool additive, ValueArray* output, ValueArrayMask* writtenMask, float w, Selection positions,
                      Selection quaternions, Selection scales)
{
    const auto positionDefaults = Defaults<float4>(defaults, [](const ValueArray* v) { return Positions(v); });
    const auto quaternionDefaults = Defaults<float4>(defaults, [](const ValueArray* v) { return Quaternions(v); });
    const auto scaleDefaults = Defaults<float4>(defaults, [](const ValueArray* v) { return Scales(v); });
    BlendLane<Kind::kVector>(positionDefaults.Get(), Positions(source), PositionFlags(elementMask), additive,
                             Positions(output), PositionFlags(writtenMask), w, positions);
    BlendLane<Kind::kRotation>(quaternionDefaults.Get(), Quaternions(source), QuaternionFlags(elementMask), additive,
                               Quaternions(output), QuaternionFlags(writtenMask), w, quaternions);
    BlendLane<Kind::kVector>(scaleDefaults.Get(), Scales(source), ScaleFlags(elementMask), additive, Scales(output),
                             ScaleFlags(writtenMask), w, scales);
}
} // namespace

// Covers all five kinds. The integers go through their own kernel because their weight slot means
// the largest weight rather than a total.
void ValueArrayAccumulate(const ValueArray* source, const ValueArrayMask* elementMask, ValueArray* accumulator,
                          ValueArrayMask* writtenMask, ValueArrayWeights* weights, float w)
{
    AccumulateVectorKinds(source, elementMask, accumulator, writtenMask, weights, w, kAll, kAll, kAll);
    ValueArrayAccumulateFloats(source, elementMask, accumulator, writtenMask, weights, w);
    const Lane<const int32_t> sourceInts = Ints(source);
    const Lane<const bool> element = IntFlags(elementMask);
    const Lane<int32_t> accumulatorInts = Ints(accumulator);
    const Lane<bool> written = IntFlags(writtenMask);
    const Lane<float> weight = IntWeights(weights);
    AccumulateInts(sourceInts.values, element.values, accumulatorInts.values, written.values, weight.values,
                   std::min({sourceInts.count, element.count, accumulatorInts.count, written.count, weight.count}), w);
}

// Can be used alone when only floats are wanted. ValueArrayAccumulate already includes it, so
// calling both for the same source would add the floats and their weights twice.
void ValueArrayAccumulateFloats(const ValueArray* source, const ValueArrayMask* elementMask, ValueArray* accumulator,
                                ValueArrayMask* writtenMask, ValueArrayWeights* weights, float w)
{
    AccumulateLane<Kind::kScalar>(Floats(source), FloatFlags(elementMask), Floats(accumulator), FloatFlags(writtenMask),
                                  FloatWeights(weights), w);
}

// Handles at most one position, one quaternion and one scale; floats and integers are not touched.
// The element mask still applies, so a selected element whose flag is false is skipped.
void ValueArrayAccumulateElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                  const ValueArray* source, const ValueArrayMask* elementMask, ValueArray* accumulator,
                                  ValueArrayMask* writtenMask, ValueArrayWeights* weights, float w)
{
    AccumulateVectorKinds(source, elementMask, accumulator, writtenMask, weights, w, One(positionIndex),
                          One(quaternionIndex), One(scaleIndex));
}

// Integers take no part: the value picked during accumulation is already final, and its weight
// slot is no total from which a remainder could be worked out.
void ValueArrayFillRemainder(const ValueArray* defaults, const ValueArrayMask* writtenMask,
                             const ValueArrayWeights* weights, ValueArray* accumulator)
{
    FillRemainderVectorKinds(defaults, writtenMask, weights, accumulator, kAll, kAll, kAll);
    ValueArrayFillRemainderFloats(defaults, writtenMask, weights, accumulator);
}

void ValueArrayFillRemainderFloats(const ValueArray* defaults, const ValueArrayMask* writtenMask,
                                   const ValueArrayWeights* weights, ValueArray* accumulator)
{
    // The temporary that owns the defaults lane lives until the end of this full expression, so
    // the pointer from Get() stays valid throughout the call.
    FillRemainderLane<Kind::kScalar>(Defaults<float>(defaults, [](const ValueArray* v) { return Floats(v); }).Get(),
                                     FloatFlags(writtenMask), FloatWeights(weights), Floats(accumulator));
}

void ValueArrayFillRemainderElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                     const ValueArray* defaults, const ValueArrayMask* writtenMask,
                                     const ValueArrayWeights* weights, ValueArray* accumulator)
{
    FillRemainderVectorKinds(defaults, writtenMask, weights, accumulator, One(positionIndex), One(quaternionIndex),
                             One(scaleIndex));
}

// The additive flag reaches the vector kinds and the floats but not the integers, which follow the
// 0.5 threshold either way.
void ValueArrayBlend(const ValueArray* defaults, const ValueArray* source, const ValueArrayMask* elementMask,
                     bool additive, ValueArray* output, ValueArrayMask* writtenMask, float w)
{
    BlendVectorKinds(defaults, source, elementMask, additive, output, writtenMask, w, kAll, kAll, kAll);
    ValueArrayBlendFloats(defaults, source, elementMask, additive, output, writtenMask, w);
    BlendInts(Defaults<int32_t>(defaults, [](const ValueArray* v) { return Ints(v); }).Get(), Ints(source),
              IntFlags(elementMask), Ints(output), IntFlags(writtenMask), w);
}

void ValueArrayBlendFloats(const ValueArray* defaults, const ValueArray* source, const ValueArrayMask* elementMask,
                           bool additive, ValueArray* output, ValueArrayMask* writtenMask, float w)
{
    BlendLane<Kind::kScalar>(Defaults<float>(defaults, [](const ValueArray* v) { return Floats(v); }).Get(),
                             Floats(source), FloatFlags(elementMask), additive, Floats(output), FloatFlags(writtenMask),
                             w);
}

// The weight comes before the written mask here, the reverse of ValueArrayBlend.
void ValueArrayBlendElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                             const ValueArray* defaults, const ValueArray* source, const ValueArrayMask* elementMask,
                             bool additive, ValueArray* output, float w, ValueArrayMask* writtenMask)
{
    BlendVectorKinds(defaults, source, elementMask, additive, output, writtenMask, w, One(positionIndex),
                     One(quaternionIndex), One(scaleIndex));
}

// Turns the output into differences from the reference, in place, so a second call would subtract
// again. Integers keep their values.
void ValueArraySubtract(const ValueArray* reference, const ValueArrayMask* mask, ValueArray* output)
{
    SubtractLane<Kind::kVector>(Positions(reference), PositionFlags(mask), Positions(output));
    SubtractLane<Kind::kRotation>(Quaternions(reference), QuaternionFlags(mask), Quaternions(output));
    SubtractLane<Kind::kVector>(Scales(reference), ScaleFlags(mask), Scales(output));
    ValueArraySubtractFloats(reference, mask, output);
}

void ValueArraySubtractFloats(const ValueArray* reference, const ValueArrayMask* mask, ValueArray* output)
{
    SubtractLane<Kind::kScalar>(Floats(reference), FloatFlags(mask), Floats(output));
}

// The reference is a single transform instead of a record: t, q and s each go to the element named
// by the matching index.
void ValueArraySubtractElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                const math::xform& reference, ValueArray* output)
{
    SubtractElement<Kind::kVector>(positionIndex, reference.t, Positions(output));
    SubtractElement<Kind::kRotation>(quaternionIndex, reference.q, Quaternions(output));
    SubtractElement<Kind::kVector>(scaleIndex, reference.s, Scales(output));
}

// Leaves integers unchanged. Where a and b agree, vectors and floats gain nothing, whatever finite
// weight is given.
void ValueArrayAddDifference(const ValueArray* a, const ValueArray* b, const ValueArrayMask* mask, ValueArray* output,
                             float w)
{
    AddDifferenceLane<Kind::kVector>(Positions(a), Positions(b), PositionFlags(mask), Positions(output), w);
    AddDifferenceLane<Kind::kRotation>(Quaternions(a), Quaternions(b), QuaternionFlags(mask), Quaternions(output), w);
    AddDifferenceLane<Kind::kVector>(Scales(a), Scales(b), ScaleFlags(mask), Scales(output), w);
    ValueArrayAddDifferenceFloats(a, b, mask, output, w);
}

void ValueArrayAddDifferenceFloats(const ValueArray* a, const ValueArray* b, const ValueArrayMask* mask,
                                   ValueArray* output, float w)
{
    AddDifferenceLane<Kind::kScalar>(Floats(a), Floats(b), FloatFlags(mask), Floats(output), w);
}

// Both transforms supply one value per kind, so the three indices refer only to elements of the
// output.
void ValueArrayAddDifferenceElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                     const math::xform& a, const math::xform& b, ValueArray* output, float w)
{
    AddDifferenceElement<Kind::kVector>(positionIndex, a.t, b.t, Positions(output), w);
    AddDifferenceElement<Kind::kRotation>(quaternionIndex, a.q, b.q, Quaternions(output), w);
    AddDifferenceElement<Kind::kVector>(scaleIndex, a.s, b.s, Scales(output), w);
}
} // namespace kinova
