/*
 * Carries animation data between sampled clip curves, typed value arrays and skeleton poses. A
 * binding names, for each value, the first curve it reads; the writers fill values from those
 * curves, or from a base array where there are none, and record validity in a mask. The extractors
 * read the clip's start, stop and reference values through the same binding. The last group turns
 * value arrays into poses and back by index triples, for a whole skeleton or for one chain of
 * nodes. The arrays belong to the caller, and nothing is kept between calls.
 */
#include "Runtime/Animation/Kinova/ClipValues.h"

#include "Runtime/Animation/Kinova/ConstantTables.h"
#include "Runtime/Animation/Kinova/Math.h"

#include <algorithm>
#include <cstring>

namespace kinova
{
using namespace math;

namespace
{
// The sampled curves values read: the clip output and its length.
struct SampledCurves
{
    const float* values;
    uint32_t count;

    // The sum is taken in 64 bits so that it cannot wrap. With 10 curves, index 7 can read three
    // of them and index 8 cannot.
    bool Has(int32_t index, uint32_t width) const { return index >= 0 && uint64_t(index) + width <= count; }
};

SampledCurves CurvesOf(const ClipOutput& clip)
{
    return SampledCurves{clip.m_Values.Get(), clip.m_Count};
}

// A binding without an array for some kind behaves as if every entry were -1, the mark for no
// curve. Used for rotation orders, the -1 makes EulerToQuaternion fall back to order 0.
int32_t CurveIndexOf(const int16_t* indices, uint32_t i)
{
    return indices != nullptr ? indices[i] : -1;
}

// Euler angles in degrees turned into a quaternion of the rotation order
// through its two sign rows; an order outside the table counts as 0.
float4 EulerToQuaternion(const float4& degrees, int32_t order)
{
    // The cast turns negative orders into large numbers, so one comparison rejects both ends.
    const RotationOrderSigns& signs = kRotationOrderSigns[uint32_t(order) < uint32_t(kRotationOrderCount) ? order : 0];
    const float4 half = degrees * (0.5f * kDegreesToRadians);
    const float sx = polySin(half.x), cx = polyCos(half.x);
    const float sy = polySin(half.y), cy = polyCos(half.y);
    const float sz = polySin(half.z), cz = polyCos(half.z);
    // The quaternion's terms are products of one sine or cosine per axis. t holds the x and z
    // parts; those with cos y use t as it stands, those with sin y use it with its halves swapped,
    // and the order decides the signs. For (90, 0, 0) t is (0.707, 0, 0, 0.707), and the second
    // term vanishes because sin y is 0.
    const float4 t(sx * cz, sx * sz, cx * sz, cx * cz);
    const float4 swapped(t.z, t.w, t.x, t.y);
    return signs.first * t * cy + signs.second * swapped * sy;
}

// Normalised, or the identity for a squared length of at most 1e-30 (or
// NaN). The length is taken once: above 1e-30 it is a normal float, where
// normalize multiplies by the same estimate.
inline __attribute__((always_inline)) float4 QuaternionOfCurves(const float4& q)
{
    const float lengthSquared = dot4(q, q);
    return lengthSquared > 1e-30f ? q * rsqrt(lengthSquared) : quatIdentity();
}

// Which values of a kind a requested mask selects: all without a mask.
struct RequestedValues
{
    const bool* flags;
    uint32_t count;
    bool all;

    // A value past the mask's count is not requested, so a short mask narrows the selection and
    // reads nothing beyond its flags.
    bool Has(uint32_t i) const { return all || (i < count && flags[i]); }
};

// The member pointers pick the kind; flags and count must come from the same kind, as the count
// bounds the reads of the flags.
RequestedValues RequestedOf(const ValueArrayMask* mask, const OffsetPtr<bool> ValueArrayMask::*flags,
                            uint32_t ValueArrayMask::*count)
{
    if (mask == nullptr)
        return RequestedValues{nullptr, 0, true};
    return RequestedValues{(mask->*flags).Get(), mask->*count, false};
}

RequestedValues AllRequested()
{
    return RequestedValues{nullptr, 0, true};
}

RequestedValues RequestedPositions(const ValueArrayMask* mask)
{
    return RequestedOf(mask, &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_PositionCount);
}
RequestedValues RequestedRotations(const ValueArrayMask* mask)
{
    return RequestedOf(mask, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_QuaternionCount);
}
RequestedValues RequestedScales(const ValueArrayMask* mask)
{
    return RequestedOf(mask, &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_ScaleCount);
}
RequestedValues RequestedFloats(const ValueArrayMask* mask)
{
    return RequestedOf(mask, &ValueArrayMask::m_FloatValues, &ValueArrayMask::m_FloatCount);
}

uint32_t SmallerCount(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

// The values [first, end) of one kind. read(i, value) takes value i from
// the curves when it has them; the others take the base value (where the
// base has one) and the default-valid flag.
template <bool All, class T, class Read>
void WriteClipValueRange(uint32_t first, uint32_t end, const T* base, uint32_t baseCount, T* values, bool* flags,
                         bool defaultValid, const RequestedValues& selection, const Read& read)
{
    for (uint32_t i = first; i < end; ++i)
    {
        // An unselected value keeps both its number and its flag from before the call. With All
        // set the test drops out of the loop at compile time.
        if (!All && !selection.Has(i))
            continue;
        // The read writes straight into the output and must leave it alone when it returns false.
        if (read(i, values[i]))
            flags[i] = true;
        else
        {
            // Past the end of the base the output keeps the number it already held, yet its flag
            // is still set to the default below.
            if (i < baseCount)
                values[i] = base[i];
            flags[i] = defaultValid;
        }
    }
}

template <class T, class Read>
void WriteClipValueKind(uint32_t first, uint32_t end, const T* base, uint32_t baseCount, T* values, bool* flags,
                        bool defaultValid, const RequestedValues& selection, const Read& read)
{
    // The mask question is settled once for the range, so the common loop without a mask carries
    // no test per value.
    if (selection.all)
        WriteClipValueRange<true>(first, end, base, baseCount, values, flags, defaultValid, selection, read);
    else
        WriteClipValueRange<false>(first, end, base, baseCount, values, flags, defaultValid, selection, read);
}

// The curves of one binding array: an index reads Width curves when they
// all lie in the output. Indices of -1 compare above every limit.
template <uint32_t Width> struct CurveWindow
{
    const int16_t* indices;
    // The highest index from which Width curves still fit: with 10 curves and a width of 3 it is
    // 7, which reads curves 7, 8 and 9.
    uint32_t limit;

    // With fewer curves than Width the subtraction would wrap to a huge limit, so the indices are
    // dropped instead and Find then fails for every value.
    CurveWindow(const int16_t* inIndices, uint32_t count)
        : indices(count >= Width ? inIndices : nullptr), limit(count >= Width ? count - Width : 0)
    {
    }
    // Whether value i has its curves, and the first of them.
    bool Find(uint32_t i, uint32_t& first) const
    {
        if (indices == nullptr)
            return false;
        // Going through int32_t keeps the sign, so -1 becomes 4294967295 and the single comparison
        // covers negative and too large indices alike. The caller must not use first when the
        // result is false.
        first = uint32_t(int32_t(indices[i]));
        return first <= limit;
    }
};

// A read of Width curves from the value's index.
template <uint32_t Width, class T> struct CurveRead
{
    CurveWindow<Width> window;
    const float* curves;

    bool operator()(uint32_t i, T& value) const
    {
        uint32_t index;
        if (!window.Find(i, index))
            return false;
        const float* c = curves + index;
        // Width 1 gives a plain float; the other branch takes three curves and clears w, so it
        // suits positions and scales only.
        if constexpr (Width == 1)
            value = c[0];
        else
            value = float4(c[0], c[1], c[2], 0.0f);
        return true;
    }
};

// A rotation from quaternion curves, else from Euler curves in the value's
// rotation order.
struct RotationRead
{
    CurveWindow<4> quaternions;
    CurveWindow<3> eulers;
    const int16_t* orders;
    const float* curves;

    bool operator()(uint32_t i, float4& value) const
    {
        uint32_t q, e;
        // Quaternion curves win when a value has both kinds. An index whose four curves do not all
        // fit counts as missing, and the Euler curves get their turn.
        if (quaternions.Find(i, q))
        {
            const float* c = curves + q;
            // The four components are sampled as separate curves, so together they need not have
            // length 1.
            value = QuaternionOfCurves(float4(c[0], c[1], c[2], c[3]));
            return true;
        }
        if (eulers.Find(i, e))
        {
            const float* c = curves + e;
            // The fourth component is padding; the conversion reads x, y and z alone.
            value = EulerToQuaternion(float4(c[0], c[1], c[2], 0.0f), CurveIndexOf(orders, i));
            return true;
        }
        return false;
    }
};

// Positions or scales: three curves each.
struct VectorKind
{
    OffsetPtr<float4> ValueArray::*values;
    uint32_t ValueArray::*count;
    OffsetPtr<bool> ValueArrayMask::*flags;
    uint32_t ValueArrayMask::*flagCount;
};

constexpr VectorKind kPositionKind{&ValueArray::m_PositionValues, &ValueArray::m_PositionCount,
                                   &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_PositionCount};
constexpr VectorKind kScaleKind{&ValueArray::m_ScaleValues, &ValueArray::m_ScaleCount, &ValueArrayMask::m_ScaleValues,
                                &ValueArrayMask::m_ScaleCount};

// The range [first, end) must lie within both the output's and the mask's counts; it is not
// checked here, and the callers derive it from the smaller of the two. The same member pointers
// select the flags to write in mask and the flags to test in requested.
void WriteClipVectors(const VectorKind& kind, const ValueArray* base, const SampledCurves& curves,
                      const int16_t* indices, ValueArray* output, ValueArrayMask* mask, bool defaultValid,
                      const ValueArrayMask* requested, uint32_t first, uint32_t end)
{
    WriteClipValueKind(first, end, (base->*kind.values).Get(), base->*kind.count, (output->*kind.values).Get(),
                       (mask->*kind.flags).Get(), defaultValid, RequestedOf(requested, kind.flags, kind.flagCount),
                       CurveRead<3, float4>{CurveWindow<3>(indices, curves.count), curves.values});
}

void WriteClipRotations(const ValueArray* base, const SampledCurves& curves, const ClipValueBinding& binding,
                        ValueArray* output, ValueArrayMask* mask, bool defaultValid, const ValueArrayMask* requested,
                        uint32_t first, uint32_t end)
{
    // Both windows are built once for the whole range, so each rotation costs only its index
    // comparisons.
    WriteClipValueKind(
        first, end, base->m_QuaternionValues.Get(), base->m_QuaternionCount, output->m_QuaternionValues.Get(),
        mask->m_QuaternionValues.Get(), defaultValid, RequestedRotations(requested),
        RotationRead{CurveWindow<4>(binding.quaternionIndices, curves.count),
                     CurveWindow<3>(binding.eulerIndices, curves.count), binding.eulerRotationOrders, curves.values});
}

// An integer is looked up, not sampled directly: the curve's sample numbers a record of the
// mapping, and the first four bytes of that record are the value. With records of 12 bytes a
// sample of 2.7 picks record 2 and reads bytes 24 to 27. There is no request mask for integers, so
// all in range are written.
void WriteClipIntegers(const ValueArray* base, const SampledCurves& curves, const ClipValueBinding& binding,
                       int32_t mappingRecordSize, ValueArray* output, ValueArrayMask* mask, bool defaultValid)
{
    const unsigned char* records = reinterpret_cast<const unsigned char*>(binding.pptrCurveMapping);
    // The record size is the stride between records; one below four bytes, negative ones included,
    // could not hold the value, and every integer then takes its base.
    const bool readable = records != nullptr && mappingRecordSize >= int32_t(sizeof(uint32_t));
    const uint32_t recordCount = binding.pptrCurveMappingCount;
    WriteClipValueKind(0, SmallerCount(output->m_IntCount, mask->m_IntCount), base->m_IntValues.Get(), base->m_IntCount,
                       output->m_IntValues.Get(), mask->m_IntValues.Get(), defaultValid, AllRequested(),
                       [&](uint32_t i, int32_t& value)
                       {
                           const int32_t index = CurveIndexOf(binding.pptrIndices, i);
                           if (!readable || !curves.Has(index, 1))
                               return false;
                           // A sample that numbers no record selects nothing.
                           const float sample = curves.values[index];
                           // This runs before the cast because converting a negative whole number,
                           // a value too large or one that is not a number is undefined. Samples
                           // between -1 and 0 are let through, since they truncate to record 0.
                           if (!(sample > -1.0f && sample < float(recordCount)))
                               return false;
                           const uint32_t record = uint32_t(sample);
                           // With no records at all, a sample of -0.5 passes the range test above
                           // and truncates to record 0, which does not exist; this turns it away.
                           if (record >= recordCount)
                               return false;
                           uint32_t bits;
                           // The bytes are copied because a record need not be aligned for a
                           // 32-bit read. The offset is computed in size_t so that the product of
                           // record and stride is not formed in 32 bits.
                           std::memcpy(&bits, records + size_t(record) * size_t(mappingRecordSize), sizeof(bits));
                           value = int32_t(bits);
                           return true;
                       });
}

void WriteClipFloats(const ValueArray* base, const SampledCurves& curves, const int16_t* indices, ValueArray* output,
                     ValueArrayMask* mask, bool defaultValid, const ValueArrayMask* requested)
{
    // Values and flags are written with one index, so the shorter of the two arrays sets the
    // range.
    WriteClipValueKind(0, SmallerCount(output->m_FloatCount, mask->m_FloatCount), base->m_FloatValues.Get(),
                       base->m_FloatCount, output->m_FloatValues.Get(), mask->m_FloatValues.Get(), defaultValid,
                       RequestedFloats(requested),
                       CurveRead<1, float>{CurveWindow<1>(indices, curves.count), curves.values});
}

// The window [index, index + 1) of a kind's count; empty for -1 or past it.
struct ValueWindow
{
    uint32_t first;
    uint32_t end;
};

ValueWindow ValueWindowAt(int32_t index, uint32_t count)
{
    // An index of 3 out of 5 gives [3, 4). A missing index gives [0, 0), over which the write
    // loops do nothing, so callers need no test of their own.
    if (index < 0 || uint32_t(index) >= count)
        return ValueWindow{0, 0};
    return ValueWindow{uint32_t(index), uint32_t(index) + 1};
}

// The start, stop and reference values of a clip's curves.
struct DeltaCurves
{
    const ValueDelta* deltas;
    uint32_t deltaCount;
    const float* reference;
    uint32_t referenceCount;

    explicit DeltaCurves(const ClipMuscleConstant& constant)
        : deltas(constant.m_ValueArrayDelta.begin()), deltaCount(constant.m_ValueArrayDelta.size()),
          reference(constant.m_ValueArrayReferencePose.begin()),
          referenceCount(constant.m_ValueArrayReferencePose.size())
    {
    }

    // Must hold before Read is called with the same index and width, as Read indexes the deltas
    // without a check.
    bool Has(int32_t index, uint32_t width) const { return index >= 0 && uint64_t(index) + width <= deltaCount; }

    // The reference where the clip has one for these curves, else the start.
    template <uint32_t Width>
    void Read(int32_t index, float (&start)[Width], float (&stop)[Width], float (&ref)[Width]) const
    {
        // The reference is taken for all Width curves or for none, so a vector never mixes
        // reference and start components. With 10 reference values, index 8 and width 3 would need
        // 11, and all three come from the start.
        const bool hasReference = referenceCount != 0 && uint64_t(index) + Width <= referenceCount;
        for (uint32_t k = 0; k < Width; ++k)
        {
            start[k] = deltas[index + k].m_Start;
            stop[k] = deltas[index + k].m_Stop;
            ref[k] = hasReference ? reference[index + k] : start[k];
        }
    }
};

// The three transforms' parts of one binding: vectors (positions, scales),
// rotations as stored or from Euler curves.
bool ExtractVectorDelta(const DeltaCurves& curves, int32_t index, float4& start, float4& stop, float4& reference)
{
    // On failure the three outputs are left untouched, so a caller must store them only when the
    // result is true.
    if (!curves.Has(index, 3))
        return false;
    float a[3], b[3], r[3];
    curves.Read(index, a, b, r);
    start = float4(a[0], a[1], a[2], 0.0f);
    stop = float4(b[0], b[1], b[2], 0.0f);
    reference = float4(r[0], r[1], r[2], 0.0f);
    return true;
}

bool ExtractRotationDelta(const DeltaCurves& curves, const ClipValueBinding& binding, uint32_t i, float4& start,
                          float4& stop, float4& reference)
{
    const int32_t quaternion = CurveIndexOf(binding.quaternionIndices, i);
    // The same precedence as in RotationRead: quaternion curves first, Euler curves when those are
    // missing or do not fit. Stored quaternions are copied component by component without being
    // normalised.
    if (curves.Has(quaternion, 4))
    {
        float a[4], b[4], r[4];
        curves.Read(quaternion, a, b, r);
        start = float4(a[0], a[1], a[2], a[3]);
        stop = float4(b[0], b[1], b[2], b[3]);
        reference = float4(r[0], r[1], r[2], r[3]);
        return true;
    }
    const int32_t euler = CurveIndexOf(binding.eulerIndices, i);
    float4 a, b, r;
    if (!ExtractVectorDelta(curves, euler, a, b, r))
        return false;
    // One order serves start, stop and reference, because it belongs to the value and not to a
    // frame.
    const int32_t order = CurveIndexOf(binding.eulerRotationOrders, i);
    start = EulerToQuaternion(a, order);
    stop = EulerToQuaternion(b, order);
    reference = EulerToQuaternion(r, order);
    return true;
}

// The three destinations of one extraction. Their counts may differ, so StoreDelta checks each
// array on its own.
struct DeltaTargets
{
    ValueArray* start;
    ValueArray* stop;
    ValueArray* reference;
};

template <class T>
void StoreDelta(OffsetPtr<T> ValueArray::*array, uint32_t ValueArray::*count, const DeltaTargets& targets, uint32_t i,
                const T& start, const T& stop, const T& reference)
{
    // A value that lies past one array's end is dropped for that array only; the other two still
    // receive theirs.
    if (i < targets.start->*count)
        (targets.start->*array).Get()[i] = start;
    if (i < targets.stop->*count)
        (targets.stop->*array).Get()[i] = stop;
    if (i < targets.reference->*count)
        (targets.reference->*array).Get()[i] = reference;
}

void ExtractFloatValueDeltas(const DeltaCurves& curves, const ClipValueBinding& binding,
                             const ValueArrayMask* requested, const DeltaTargets& targets)
{
    const RequestedValues selection = RequestedFloats(requested);
    // The start array sets how many values are visited, so entries of stop and reference beyond
    // its count are not written.
    for (uint32_t i = 0; i < targets.start->m_FloatCount; ++i)
    {
        if (!selection.Has(i))
            continue;
        const int32_t index = CurveIndexOf(binding.floatIndices, i);
        if (!curves.Has(index, 1))
            continue;
        float a[1], b[1], r[1];
        curves.Read(index, a, b, r);
        StoreDelta(&ValueArray::m_FloatValues, &ValueArray::m_FloatCount, targets, i, a[0], b[0], r[0]);
    }
}

// The value's three parts from the values where its triple names them,
// else from the default transform.
xform TransformOfValues(const ValueArray* values, const ValueBindingTriple& triple, const xform& fallback)
{
    // Starting from the fallback lets each part be replaced independently: a triple whose rotation
    // alone lies within the arrays keeps the default position and scale.
    xform x = fallback;
    if (triple.m_PositionIndex < values->m_PositionCount)
        x.t = values->m_PositionValues.Get()[triple.m_PositionIndex];
    if (triple.m_RotationIndex < values->m_QuaternionCount)
        x.q = values->m_QuaternionValues.Get()[triple.m_RotationIndex];
    if (triple.m_ScaleIndex < values->m_ScaleCount)
        x.s = values->m_ScaleValues.Get()[triple.m_ScaleIndex];
    return x;
}

// The reverse of TransformOfValues: a part whose index lies outside its array has nowhere to go
// and is dropped. Validity flags are not touched.
void TransformToValues(const xform& x, const ValueBindingTriple& triple, ValueArray* values)
{
    if (triple.m_PositionIndex < values->m_PositionCount)
        values->m_PositionValues.Get()[triple.m_PositionIndex] = x.t;
    if (triple.m_RotationIndex < values->m_QuaternionCount)
        values->m_QuaternionValues.Get()[triple.m_RotationIndex] = x.q;
    if (triple.m_ScaleIndex < values->m_ScaleCount)
        values->m_ScaleValues.Get()[triple.m_ScaleIndex] = x.s;
}

// step(node) along the chain from a node up to the stop node, which is not
// visited, or past the root, parents first.
template <class Step> void ForChainBelowStop(const Skeleton* skeleton, int32_t from, int32_t stop, Step step)
{
    // An invalid start node, or one that is already the stop node, leaves nothing to visit. The
    // sign is tested first so that the cast is meaningful.
    if (from < 0 || uint32_t(from) >= skeleton->m_Count || from == stop)
        return;
    ForEachChainNodeTopDown(skeleton, from, stop,
                            [&](int32_t node)
                            {
                                // The stop node bounds the walk but is not part of the chain, so
                                // it is filtered out before step sees it.
                                if (node != stop)
                                    step(node);
                            });
}
} // namespace

// Base, output and outputMask must not be null, while requested may be. The binding's arrays,
// where present, need an entry for each value in range. A requested value ends up either from its
// curves and flagged true, or from the base and flagged with defaultValid.
void WriteClipValues(const ValueArray* base, const ClipOutput& clip, const ClipValueBinding& binding,
                     int32_t mappingRecordSize, ValueArray* output, ValueArrayMask* outputMask, bool defaultValid,
                     const ValueArrayMask* requested)
{
    const SampledCurves curves = CurvesOf(clip);
    WriteClipVectors(kPositionKind, base, curves, binding.positionIndices, output, outputMask, defaultValid, requested,
                     0, SmallerCount(output->m_PositionCount, outputMask->m_PositionCount));
    WriteClipRotations(base, curves, binding, output, outputMask, defaultValid, requested, 0,
                       SmallerCount(output->m_QuaternionCount, outputMask->m_QuaternionCount));
    WriteClipVectors(kScaleKind, base, curves, binding.scaleIndices, output, outputMask, defaultValid, requested, 0,
                     SmallerCount(output->m_ScaleCount, outputMask->m_ScaleCount));
    WriteClipIntegers(base, curves, binding, mappingRecordSize, output, outputMask, defaultValid);
    WriteClipFloats(base, curves, binding.floatIndices, output, outputMask, defaultValid, requested);
}

void WriteClipFloatValues(const ClipValueBinding& binding, const ClipOutput& clip, const ValueArray* base,
                          bool defaultValid, ValueArray* output, ValueArrayMask* outputMask,
                          const ValueArrayMask* requested)
{
    // The float part of WriteClipValues by itself, with the same fallback and mask rules; the
    // other kinds in output stay as they are.
    WriteClipFloats(base, CurvesOf(clip), binding.floatIndices, output, outputMask, defaultValid, requested);
}

// Writes at most one position, one rotation and one scale. The null request selects everything,
// and the one-value windows do the narrowing, so the fallback to the base works just as it does
// for a full write.
void WriteClipRootValues(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray* base,
                         const ClipOutput& clip, const ClipValueBinding& binding, ValueArray* output,
                         ValueArrayMask* outputMask, bool defaultValid)
{
    const SampledCurves curves = CurvesOf(clip);
    const ValueWindow position =
        ValueWindowAt(positionIndex, SmallerCount(output->m_PositionCount, outputMask->m_PositionCount));
    WriteClipVectors(kPositionKind, base, curves, binding.positionIndices, output, outputMask, defaultValid, nullptr,
                     position.first, position.end);
    const ValueWindow rotation =
        ValueWindowAt(rotationIndex, SmallerCount(output->m_QuaternionCount, outputMask->m_QuaternionCount));
    WriteClipRotations(base, curves, binding, output, outputMask, defaultValid, nullptr, rotation.first, rotation.end);
    const ValueWindow scale = ValueWindowAt(scaleIndex, SmallerCount(output->m_ScaleCount, outputMask->m_ScaleCount));
    WriteClipVectors(kScaleKind, base, curves, binding.scaleIndices, output, outputMask, defaultValid, nullptr,
                     scale.first, scale.end);
}

void ExtractClipValueDeltas(const ClipMuscleConstant& constant, const ClipValueBinding& binding,
                            const ValueArrayMask* requested, ValueArray* start, ValueArray* stop, ValueArray* reference)
{
    const DeltaCurves curves(constant);
    const DeltaTargets targets{start, stop, reference};
    // Scratch shared by the three loops. An extraction that fails leaves the numbers of an earlier
    // value in it, which is why each store hangs on the result of its extraction.
    float4 a, b, r;
    const RequestedValues positions = RequestedPositions(requested);
    // The mask is asked first, so unrequested values cost no curve reads. A value without curves
    // keeps whatever the three arrays held before the call, as no default is written here.
    for (uint32_t i = 0; i < start->m_PositionCount; ++i)
        if (positions.Has(i) && ExtractVectorDelta(curves, CurveIndexOf(binding.positionIndices, i), a, b, r))
            StoreDelta(&ValueArray::m_PositionValues, &ValueArray::m_PositionCount, targets, i, a, b, r);
    const RequestedValues rotations = RequestedRotations(requested);
    for (uint32_t i = 0; i < start->m_QuaternionCount; ++i)
        if (rotations.Has(i) && ExtractRotationDelta(curves, binding, i, a, b, r))
            StoreDelta(&ValueArray::m_QuaternionValues, &ValueArray::m_QuaternionCount, targets, i, a, b, r);
    // Scales take the same path as positions; integers have no deltas and are left out of the
    // extraction.
    const RequestedValues scales = RequestedScales(requested);
    for (uint32_t i = 0; i < start->m_ScaleCount; ++i)
        if (scales.Has(i) && ExtractVectorDelta(curves, CurveIndexOf(binding.scaleIndices, i), a, b, r))
            StoreDelta(&ValueArray::m_ScaleValues, &ValueArray::m_ScaleCount, targets, i, a, b, r);
    ExtractFloatValueDeltas(curves, binding, requested, targets);
}

void ExtractClipFloatDeltas(const ClipMuscleConstant& constant, const ClipValueBinding& binding,
                            const ValueArrayMask* requested, ValueArray* start, ValueArray* stop, ValueArray* reference)
{
    // Follows the rules of ExtractClipValueDeltas for floats only; the transform values in the
    // three arrays are not touched.
    ExtractFloatValueDeltas(DeltaCurves(constant), binding, requested, DeltaTargets{start, stop, reference});
}

void ExtractClipRootDeltas(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex,
                           const ClipMuscleConstant& constant, const ClipValueBinding& binding,
                           const ValueArrayMask* requested, xform& start, xform& stop, xform& reference)
{
    const DeltaCurves curves(constant);
    // The results are reset first, so a part that is not requested or has no curves keeps the
    // default transform's value in all three.
    start = stop = reference = xform();
    // The sign must be tested here because a selection without a mask accepts every number, even a
    // -1 cast to unsigned. An index of 0 or more must lie within the binding's arrays.
    const auto animated = [](const RequestedValues& selection, int32_t index)
    { return index >= 0 && selection.Has(uint32_t(index)); };
    float4 a, b, r;
    if (animated(RequestedPositions(requested), positionIndex) &&
        ExtractVectorDelta(curves, CurveIndexOf(binding.positionIndices, uint32_t(positionIndex)), a, b, r))
    {
        start.t = a;
        stop.t = b;
        reference.t = r;
    }
    if (animated(RequestedRotations(requested), rotationIndex) &&
        ExtractRotationDelta(curves, binding, uint32_t(rotationIndex), a, b, r))
    {
        start.q = a;
        stop.q = b;
        reference.q = r;
    }
    if (animated(RequestedScales(requested), scaleIndex) &&
        ExtractVectorDelta(curves, CurveIndexOf(binding.scaleIndices, uint32_t(scaleIndex)), a, b, r))
    {
        start.s = a;
        stop.s = b;
        reference.s = r;
    }
}

void ValuesToSkeletonPose(uint32_t nodeCount, const SkeletonPose* defaultPose, const ValueArray* values,
                          const ValueBindingTriple* triples, SkeletonPose* output, const int32_t* skipList,
                          bool skipRoot)
{
    const xform* defaults = defaultPose->m_X.Get();
    xform* pose = output->m_X.Get();
    // The smallest of the three counts bounds the loop, so the triples, and the skip list if
    // given, need that many entries.
    const uint32_t count = std::min({nodeCount, defaultPose->m_Count, output->m_Count});
    // Skipping the root starts the loop at node 1. In the skip list -1 marks a node to write; with
    // any other entry the node's pose stays as it was.
    for (uint32_t i = skipRoot ? 1 : 0; i < count; ++i)
        if (skipList == nullptr || skipList[i] == -1)
            pose[i] = TransformOfValues(values, triples[i], defaults[i]);
}

void ValuesToSkeletonPoseChain(const Skeleton* skeleton, const SkeletonPose* defaultPose, const ValueArray* values,
                               const ValueBindingTriple* triples, const int32_t* nodeToTriple, SkeletonPose* output,
                               int32_t from, int32_t stop)
{
    const xform* defaults = defaultPose->m_X.Get();
    xform* pose = output->m_X.Get();
    ForChainBelowStop(skeleton, from, stop,
                      [&](int32_t node)
                      {
                          // Two numberings meet here: k counts triples and default transforms,
                          // node counts skeleton nodes and output transforms. Each is therefore
                          // checked against its own array, and a node mapped to a negative number
                          // keeps its pose.
                          const int32_t k = nodeToTriple[node];
                          if (k >= 0 && uint32_t(k) < defaultPose->m_Count && uint32_t(node) < output->m_Count)
                              pose[node] = TransformOfValues(values, triples[k], defaults[k]);
                      });
}

void SkeletonPoseToValues(const SkeletonPose* pose, const ValueBindingTriple* triples, ValueArray* values)
{
    const xform* x = pose->m_X.Get();
    // The pose sets the count, so there must be a triple for each of its nodes. Where two triples
    // name the same value, the later node's part remains.
    for (uint32_t i = 0; i < pose->m_Count; ++i)
        TransformToValues(x[i], triples[i], values);
}

void SkeletonPoseToValuesChain(const Skeleton* skeleton, const SkeletonPose* pose, const ValueBindingTriple* triples,
                               const int32_t* nodeToTriple, ValueArray* values, int32_t from, int32_t stop)
{
    const xform* x = pose->m_X.Get();
    ForChainBelowStop(skeleton, from, stop,
                      [&](int32_t node)
                      {
                          const int32_t k = nodeToTriple[node];
                          // Here the pose is read by node and the triple by k. No default pose is
                          // involved, so k has only its sign checked and must be a valid triple
                          // index otherwise.
                          if (k >= 0 && uint32_t(node) < pose->m_Count)
                              TransformToValues(x[node], triples[k], values);
                      });
}
} // namespace kinova
