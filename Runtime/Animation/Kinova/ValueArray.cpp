#include "Runtime/Animation/Kinova/ValueArray.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

namespace kinova
{
namespace
{
using math::float4;

struct KindCounts
{
    uint32_t positions = 0;
    uint32_t quaternions = 0;
    uint32_t scales = 0;
    uint32_t floats = 0;
    uint32_t ints = 0;
    uint32_t bools = 0;

    uint32_t Masked() const { return positions + quaternions + scales + floats + ints; }
};

// The count of each kind is a 10-bit field of a running tally: per type
// code, a one in its kind's field (positions, quaternions, scales, floats,
// ints, bools); codes of no kind add nothing. A chunk of at most 1023
// entries cannot carry a field into the next.
constexpr uint64_t Tally(int field)
{
    return uint64_t(1) << (10 * field);
}

constexpr uint64_t kKindTally[16] = {0,        Tally(3), 0, Tally(4), Tally(5), 0, Tally(0), Tally(1),
                                     Tally(2), Tally(5), 0, 0,        0,        0, 0,        0};
constexpr uint32_t kTallyChunk = 1023;

uint32_t TallyField(uint64_t tally, int field)
{
    return uint32_t(tally >> (10 * field)) & 1023u;
}

KindCounts CountKinds(const ValueArrayConstant* constant)
{
    KindCounts counts;
    if (constant == nullptr)
        return counts;
    const ValueConstant* entries = constant->m_ValueArray.begin();
    const uint32_t count = constant->m_ValueArray.size();
    for (uint32_t start = 0; start < count; start += kTallyChunk)
    {
        const uint32_t end = std::min(count, start + kTallyChunk);
        // Two tallies, so that consecutive entries do not wait on each other.
        uint64_t even = 0, odd = 0;
        uint32_t i = start;
        for (; i + 1 < end; i += 2)
        {
            even += kKindTally[std::min(entries[i].m_Type, 15u)];
            odd += kKindTally[std::min(entries[i + 1].m_Type, 15u)];
        }
        if (i < end)
            even += kKindTally[std::min(entries[i].m_Type, 15u)];
        const uint64_t tally = even + odd;
        counts.positions += TallyField(tally, 0);
        counts.quaternions += TallyField(tally, 1);
        counts.scales += TallyField(tally, 2);
        counts.floats += TallyField(tally, 3);
        counts.ints += TallyField(tally, 4);
        counts.bools += TallyField(tally, 5);
    }
    return counts;
}

// Points the array at count elements taken from the cursor; a kind without
// elements stays null.
template <class T> void Carve(OffsetPtr<T>& array, uint32_t count, unsigned char*& cursor)
{
    if (count == 0)
        return;
    array.Set(reinterpret_cast<T*>(cursor));
    cursor += count * sizeof(T);
}

// The block of a mask or weights record: its first array that holds
// anything, in block order.
template <class T> void* FirstArray(std::initializer_list<const OffsetPtr<T>*> arrays)
{
    for (const OffsetPtr<T>* array : arrays)
        if (!array->IsNull())
            return array->Get();
    return nullptr;
}

template <class T> void Fill(T* values, uint32_t count, const T& value)
{
    for (uint32_t i = 0; i < count; ++i)
        values[i] = value;
}

template <class T> void CopyFirst(const T* source, uint32_t sourceCount, T* destination, uint32_t destinationCount)
{
    const uint32_t count = std::min(sourceCount, destinationCount);
    if (count != 0)
        std::memcpy(destination, source, count * sizeof(T));
}

template <class T>
void CopyMasked(const T* source, uint32_t sourceCount, T* destination, uint32_t destinationCount, const bool* mask,
                uint32_t maskCount)
{
    const uint32_t count = std::min({sourceCount, destinationCount, maskCount});
    for (uint32_t i = 0; i < count; ++i)
        if (mask[i])
            destination[i] = source[i];
}

template <class T>
void CopyElement(int32_t index, const T* source, uint32_t sourceCount, T* destination, uint32_t destinationCount)
{
    if (index >= 0 && uint32_t(index) < std::min(sourceCount, destinationCount))
        destination[index] = source[index];
}

template <class T>
void CopyOne(const OffsetPtr<T>& source, uint32_t sourceCount, uint32_t sourceIndex, OffsetPtr<T>& destination,
             uint32_t destinationCount, uint32_t destinationIndex)
{
    if (sourceIndex < sourceCount && destinationIndex < destinationCount)
        destination.Get()[destinationIndex] = source.Get()[sourceIndex];
}

void CopyValue(uint32_t type, const ValueArray* source, uint32_t sourceIndex, ValueArray* destination,
               uint32_t destinationIndex)
{
    switch (type)
    {
    case kValuePosition:
        CopyOne(source->m_PositionValues, source->m_PositionCount, sourceIndex, destination->m_PositionValues,
                destination->m_PositionCount, destinationIndex);
        break;
    case kValueQuaternion:
        CopyOne(source->m_QuaternionValues, source->m_QuaternionCount, sourceIndex, destination->m_QuaternionValues,
                destination->m_QuaternionCount, destinationIndex);
        break;
    case kValueScale:
        CopyOne(source->m_ScaleValues, source->m_ScaleCount, sourceIndex, destination->m_ScaleValues,
                destination->m_ScaleCount, destinationIndex);
        break;
    case kValueFloat:
        CopyOne(source->m_FloatValues, source->m_FloatCount, sourceIndex, destination->m_FloatValues,
                destination->m_FloatCount, destinationIndex);
        break;
    case kValueInt:
        CopyOne(source->m_IntValues, source->m_IntCount, sourceIndex, destination->m_IntValues, destination->m_IntCount,
                destinationIndex);
        break;
    case kValueBool:
    case kValueTrigger:
        CopyOne(source->m_BoolValues, source->m_BoolCount, sourceIndex, destination->m_BoolValues,
                destination->m_BoolCount, destinationIndex);
        break;
    default:
        break;
    }
}

// Copies the value of entry `from` of one layout to entry `to` of the other
// when both have the same type.
void CopyMappedValue(const ValueArrayConstant* sourceConstant, const ValueArray* source, uint32_t from,
                     const ValueArrayConstant* destinationConstant, ValueArray* destination, uint32_t to)
{
    if (from >= sourceConstant->m_ValueArray.size() || to >= destinationConstant->m_ValueArray.size())
        return;
    const ValueConstant& s = sourceConstant->m_ValueArray.begin()[from];
    const ValueConstant& d = destinationConstant->m_ValueArray.begin()[to];
    if (s.m_Type == d.m_Type)
        CopyValue(s.m_Type, source, s.m_Index, destination, d.m_Index);
}

// The flags of one kind of a mask, and of the same kind of another.
struct FlagArray
{
    bool* flags;
    uint32_t count;
};

template <class Operation> void ForEachKind(ValueArrayMask* mask, Operation operation)
{
    operation(FlagArray{mask->m_PositionValues.Get(), mask->m_PositionCount});
    operation(FlagArray{mask->m_QuaternionValues.Get(), mask->m_QuaternionCount});
    operation(FlagArray{mask->m_ScaleValues.Get(), mask->m_ScaleCount});
    operation(FlagArray{mask->m_FloatValues.Get(), mask->m_FloatCount});
    operation(FlagArray{mask->m_IntValues.Get(), mask->m_IntCount});
}

// destination[i] = combine(destination[i], source[i]) over the shorter of
// the two.
template <class Combine>
void CombineFlags(const OffsetPtr<bool>& source, uint32_t sourceCount, const OffsetPtr<bool>& destination,
                  uint32_t destinationCount, Combine combine)
{
    const uint32_t count = std::min(sourceCount, destinationCount);
    const bool* from = source.Get();
    bool* to = destination.Get();
    for (uint32_t i = 0; i < count; ++i)
        to[i] = combine(to[i], from[i]);
}

template <class Combine>
void CombineFloatFlags(const ValueArrayMask* source, ValueArrayMask* destination, Combine combine)
{
    CombineFlags(source->m_FloatValues, source->m_FloatCount, destination->m_FloatValues, destination->m_FloatCount,
                 combine);
}

template <class Combine> void CombineMasks(const ValueArrayMask* source, ValueArrayMask* destination, Combine combine)
{
    CombineFlags(source->m_PositionValues, source->m_PositionCount, destination->m_PositionValues,
                 destination->m_PositionCount, combine);
    CombineFlags(source->m_QuaternionValues, source->m_QuaternionCount, destination->m_QuaternionValues,
                 destination->m_QuaternionCount, combine);
    CombineFlags(source->m_ScaleValues, source->m_ScaleCount, destination->m_ScaleValues, destination->m_ScaleCount,
                 combine);
    CombineFloatFlags(source, destination, combine);
    CombineFlags(source->m_IntValues, source->m_IntCount, destination->m_IntValues, destination->m_IntCount, combine);
}

constexpr auto kTake = [](bool, bool from) { return from; };
constexpr auto kOr = [](bool to, bool from) { return to || from; };
constexpr auto kAnd = [](bool to, bool from) { return to && from; };

void SetFlag(int32_t index, const OffsetPtr<bool>& flags, uint32_t count, bool flag)
{
    if (index >= 0 && uint32_t(index) < count)
        flags.Get()[index] = flag;
}
} // namespace

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
    if (memory == nullptr)
        return nullptr;
    ValueArrayConstant* constant = new (memory) ValueArrayConstant();
    if (!InitValueArrayConstant(constant, type, count, allocator))
    {
        allocator.Deallocate(constant);
        return nullptr;
    }
    return constant;
}

bool InitValueArrayConstant(ValueArrayConstant* constant, uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    constant->m_ValueArray.m_Count = 0;
    constant->m_ValueArray.m_Data.Set(nullptr);
    if (count == 0)
        return true;
    void* memory = allocator.Allocate(count * sizeof(ValueConstant), alignof(ValueConstant));
    if (memory == nullptr)
        return false;
    ValueConstant* entries = static_cast<ValueConstant*>(memory);
    for (uint32_t i = 0; i < count; ++i)
        new (entries + i) ValueConstant{0, type, i};
    constant->m_ValueArray.m_Count = count;
    constant->m_ValueArray.m_Data.Set(entries);
    return true;
}

ValueArrayConstant* CloneValueArrayConstant(const ValueArrayConstant* constant, uint32_t count,
                                            memory::Allocator& allocator)
{
    const uint32_t copied = constant != nullptr ? std::min(count, constant->m_ValueArray.size()) : 0;
    ValueArrayConstant* clone = CreateValueArrayConstant(0, copied, allocator);
    if (clone != nullptr && copied != 0)
        std::memcpy(clone->m_ValueArray.begin(), constant->m_ValueArray.begin(), copied * sizeof(ValueConstant));
    return clone;
}

void DestroyValueArrayConstant(ValueArrayConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    if (!constant->m_ValueArray.m_Data.IsNull())
        allocator.Deallocate(constant->m_ValueArray.m_Data.Get());
    allocator.Deallocate(constant);
}

int32_t FindValueIndex(const ValueArrayConstant* constant, uint32_t id)
{
    if (constant == nullptr)
        return -1;
    const ValueConstant* entries = constant->m_ValueArray.begin();
    for (uint32_t i = 0; i < constant->m_ValueArray.size(); ++i)
        if (entries[i].m_ID == id)
            return int32_t(i);
    return -1;
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    const KindCounts counts = CountKinds(constant);
    void* memory = allocator.Allocate(sizeof(ValueArrayMask), alignof(ValueArrayMask));
    if (memory == nullptr)
        return nullptr;
    ValueArrayMask* mask = new (memory) ValueArrayMask();
    const uint32_t total = counts.Masked();
    if (total == 0)
        return mask;
    unsigned char* cursor = static_cast<unsigned char*>(allocator.Allocate(total, 1));
    if (cursor == nullptr)
    {
        allocator.Deallocate(mask);
        return nullptr;
    }
    std::memset(cursor, 0, total);
    mask->m_PositionCount = counts.positions;
    mask->m_QuaternionCount = counts.quaternions;
    mask->m_ScaleCount = counts.scales;
    mask->m_FloatCount = counts.floats;
    mask->m_IntCount = counts.ints;
    Carve(mask->m_PositionValues, counts.positions, cursor);
    Carve(mask->m_QuaternionValues, counts.quaternions, cursor);
    Carve(mask->m_ScaleValues, counts.scales, cursor);
    Carve(mask->m_FloatValues, counts.floats, cursor);
    Carve(mask->m_IntValues, counts.ints, cursor);
    return mask;
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    if (mask == nullptr)
        return;
    // A layout without positions leaves the position array null: the block
    // starts at the first array there is.
    if (void* block = FirstArray<bool>({&mask->m_PositionValues, &mask->m_QuaternionValues, &mask->m_ScaleValues,
                                        &mask->m_FloatValues, &mask->m_IntValues}))
        allocator.Deallocate(block);
    allocator.Deallocate(mask);
}

ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    const KindCounts counts = CountKinds(constant);
    void* memory = allocator.Allocate(sizeof(ValueArrayWeights), alignof(ValueArrayWeights));
    if (memory == nullptr)
        return nullptr;
    ValueArrayWeights* weights = new (memory) ValueArrayWeights();
    const uint32_t total = counts.Masked();
    if (total == 0)
        return weights;
    unsigned char* cursor = static_cast<unsigned char*>(allocator.Allocate(total * sizeof(float), alignof(float)));
    if (cursor == nullptr)
    {
        allocator.Deallocate(weights);
        return nullptr;
    }
    weights->m_PositionCount = counts.positions;
    weights->m_QuaternionCount = counts.quaternions;
    weights->m_ScaleCount = counts.scales;
    weights->m_IntCount = counts.ints;
    weights->m_FloatCount = counts.floats;
    Carve(weights->m_PositionValues, counts.positions, cursor);
    Carve(weights->m_QuaternionValues, counts.quaternions, cursor);
    Carve(weights->m_ScaleValues, counts.scales, cursor);
    Carve(weights->m_FloatValues, counts.floats, cursor);
    Carve(weights->m_IntValues, counts.ints, cursor);
    ClearValueArrayWeights(weights);
    return weights;
}

void DestroyValueArrayWeights(ValueArrayWeights* weights, memory::Allocator& allocator)
{
    if (weights == nullptr)
        return;
    if (void* block = FirstArray<float>({&weights->m_PositionValues, &weights->m_QuaternionValues,
                                         &weights->m_ScaleValues, &weights->m_FloatValues, &weights->m_IntValues}))
        allocator.Deallocate(block);
    allocator.Deallocate(weights);
}

void ClearValueArrayWeights(ValueArrayWeights* weights)
{
    Fill(weights->m_PositionValues.Get(), weights->m_PositionCount, 0.0f);
    Fill(weights->m_QuaternionValues.Get(), weights->m_QuaternionCount, 0.0f);
    Fill(weights->m_ScaleValues.Get(), weights->m_ScaleCount, 0.0f);
    Fill(weights->m_FloatValues.Get(), weights->m_FloatCount, 0.0f);
    Fill(weights->m_IntValues.Get(), weights->m_IntCount, 0.0f);
}

namespace
{
constexpr size_t kValueArrayBlockAlignment = 64;

// Takes count elements for the array from the arena and sets each to the
// value; a kind without elements, or one that does not fit, stays null.
template <class T>
void Place(memory::InPlaceAllocator& arena, OffsetPtr<T>& array, uint32_t count, size_t alignment, const T& value)
{
    if (count == 0)
        return;
    T* elements = static_cast<T*>(arena.Allocate(count * sizeof(T), alignment));
    if (elements == nullptr)
        return;
    Fill(elements, count, value);
    array.Set(elements);
}

ValueArray* CreateValueArrayBlock(const KindCounts& counts, memory::Allocator& allocator)
{
    const size_t size = sizeof(ValueArray) +
                        sizeof(float4) * (size_t(counts.positions) + counts.quaternions + counts.scales) +
                        sizeof(float) * (size_t(counts.floats) + counts.ints) + counts.bools;
    void* block = allocator.Allocate(size, kValueArrayBlockAlignment);
    if (block == nullptr)
        return nullptr;
    memory::InPlaceAllocator arena(block, size);
    ValueArray* values = new (arena.Allocate(sizeof(ValueArray), alignof(ValueArray))) ValueArray();
    values->m_PositionCount = counts.positions;
    values->m_QuaternionCount = counts.quaternions;
    values->m_ScaleCount = counts.scales;
    values->m_FloatCount = counts.floats;
    values->m_IntCount = counts.ints;
    values->m_BoolCount = counts.bools;
    Place(arena, values->m_PositionValues, counts.positions, alignof(float4), float4(0.0f, 0.0f, 0.0f, 0.0f));
    Place(arena, values->m_QuaternionValues, counts.quaternions, alignof(float4), math::quatIdentity());
    Place(arena, values->m_ScaleValues, counts.scales, alignof(float4), float4(1.0f, 1.0f, 1.0f, 0.0f));
    Place(arena, values->m_FloatValues, counts.floats, alignof(float), 0.0f);
    Place(arena, values->m_IntValues, counts.ints, alignof(int32_t), int32_t(0));
    Place(arena, values->m_BoolValues, counts.bools, alignof(bool), false);
    return values;
}
} // namespace

ValueArray* CreateValueArray(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    return CreateValueArrayBlock(CountKinds(constant), allocator);
}

ValueArray* CreateValueArrayFloats(const ValueArrayConstant* constant, memory::Allocator& allocator)
{
    KindCounts counts;
    counts.floats = CountKinds(constant).floats;
    return CreateValueArrayBlock(counts, allocator);
}

void DestroyValueArray(ValueArray* values, memory::Allocator& allocator)
{
    if (values != nullptr)
        allocator.Deallocate(values);
}

ClipCurveMapSet* CreateClipCurveMapSet(uint32_t clipCount, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipCurveMapSet), alignof(ClipCurveMapSet));
    if (memory == nullptr)
        return nullptr;
    ClipCurveMapSet* set = new (memory) ClipCurveMapSet();
    if (clipCount == 0)
        return set;
    void* entries = allocator.Allocate(clipCount * sizeof(ClipCurveMap), alignof(ClipCurveMap));
    if (entries == nullptr)
    {
        allocator.Deallocate(set);
        return nullptr;
    }
    // Zeroed whole, padding included, as the builder expects to find them.
    std::memset(entries, 0, clipCount * sizeof(ClipCurveMap));
    set->clips = static_cast<ClipCurveMap*>(entries);
    for (uint32_t i = 0; i < clipCount; ++i)
        new (set->clips + i) ClipCurveMap();
    set->clipCount = clipCount;
    return set;
}

void DestroyClipCurveMapSet(ClipCurveMapSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->clipCount && set->clips != nullptr; ++i)
    {
        const ClipCurveMap& map = set->clips[i];
        for (int16_t* indices : {map.floatIndices, map.pptrIndices, map.positionIndices, map.quaternionIndices,
                                 map.scaleIndices, map.eulerIndices, map.eulerRotationOrders})
            if (indices != nullptr)
                allocator.Deallocate(indices);
    }
    if (set->clips != nullptr)
        allocator.Deallocate(set->clips);
    DestroyValueArrayConstant(set->valueArrayConstant, allocator);
    allocator.Deallocate(set);
}

void ValueArrayCopy(const ValueArray* source, ValueArray* destination)
{
    CopyFirst(source->m_PositionValues.Get(), source->m_PositionCount, destination->m_PositionValues.Get(),
              destination->m_PositionCount);
    CopyFirst(source->m_QuaternionValues.Get(), source->m_QuaternionCount, destination->m_QuaternionValues.Get(),
              destination->m_QuaternionCount);
    CopyFirst(source->m_ScaleValues.Get(), source->m_ScaleCount, destination->m_ScaleValues.Get(),
              destination->m_ScaleCount);
    CopyFirst(source->m_FloatValues.Get(), source->m_FloatCount, destination->m_FloatValues.Get(),
              destination->m_FloatCount);
    CopyFirst(source->m_IntValues.Get(), source->m_IntCount, destination->m_IntValues.Get(), destination->m_IntCount);
    CopyFirst(source->m_BoolValues.Get(), source->m_BoolCount, destination->m_BoolValues.Get(),
              destination->m_BoolCount);
}

void ValueArrayCopyFloats(const ValueArray* source, ValueArray* destination)
{
    CopyFirst(source->m_FloatValues.Get(), source->m_FloatCount, destination->m_FloatValues.Get(),
              destination->m_FloatCount);
}

void ValueArrayMaskedCopy(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask)
{
    CopyMasked(source->m_PositionValues.Get(), source->m_PositionCount, destination->m_PositionValues.Get(),
               destination->m_PositionCount, mask->m_PositionValues.Get(), mask->m_PositionCount);
    CopyMasked(source->m_QuaternionValues.Get(), source->m_QuaternionCount, destination->m_QuaternionValues.Get(),
               destination->m_QuaternionCount, mask->m_QuaternionValues.Get(), mask->m_QuaternionCount);
    CopyMasked(source->m_ScaleValues.Get(), source->m_ScaleCount, destination->m_ScaleValues.Get(),
               destination->m_ScaleCount, mask->m_ScaleValues.Get(), mask->m_ScaleCount);
    ValueArrayMaskedCopyFloats(source, destination, mask);
    CopyMasked(source->m_IntValues.Get(), source->m_IntCount, destination->m_IntValues.Get(), destination->m_IntCount,
               mask->m_IntValues.Get(), mask->m_IntCount);
}

void ValueArrayMaskedCopyFloats(const ValueArray* source, ValueArray* destination, const ValueArrayMask* mask)
{
    CopyMasked(source->m_FloatValues.Get(), source->m_FloatCount, destination->m_FloatValues.Get(),
               destination->m_FloatCount, mask->m_FloatValues.Get(), mask->m_FloatCount);
}

void ValueArrayClearFloats(ValueArray* values)
{
    Fill(values->m_FloatValues.Get(), values->m_FloatCount, 0.0f);
}

void ValueArrayCopyElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                            const ValueArray* source, ValueArray* destination)
{
    CopyElement(positionIndex, source->m_PositionValues.Get(), source->m_PositionCount,
                destination->m_PositionValues.Get(), destination->m_PositionCount);
    CopyElement(quaternionIndex, source->m_QuaternionValues.Get(), source->m_QuaternionCount,
                destination->m_QuaternionValues.Get(), destination->m_QuaternionCount);
    CopyElement(scaleIndex, source->m_ScaleValues.Get(), source->m_ScaleCount, destination->m_ScaleValues.Get(),
                destination->m_ScaleCount);
}

void ValueArrayGather(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                      const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationConstant->m_ValueArray.size(); ++i)
        if (map[i] != -1)
            CopyMappedValue(sourceConstant, source, uint32_t(map[i]), destinationConstant, destination, i);
}

void ValueArrayScatter(const ValueArrayConstant* sourceConstant, const ValueArray* source,
                       const ValueArrayConstant* destinationConstant, ValueArray* destination, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceConstant->m_ValueArray.size(); ++i)
        if (map[i] != -1)
            CopyMappedValue(sourceConstant, source, i, destinationConstant, destination, uint32_t(map[i]));
}

void ValueArrayMaskFill(ValueArrayMask* mask, bool flag)
{
    ForEachKind(mask, [flag](FlagArray array) { std::fill(array.flags, array.flags + array.count, flag); });
}

void ValueArrayMaskClear(ValueArrayMask* mask)
{
    ValueArrayMaskFill(mask, false);
}

void ValueArrayMaskFillFloats(ValueArrayMask* mask, bool flag)
{
    std::fill(mask->m_FloatValues.Get(), mask->m_FloatValues.Get() + mask->m_FloatCount, flag);
}

void ValueArrayMaskCopy(const ValueArrayMask* source, ValueArrayMask* destination)
{
    CombineMasks(source, destination, kTake);
}

void ValueArrayMaskCopyFloats(const ValueArrayMask* source, ValueArrayMask* destination)
{
    CombineFloatFlags(source, destination, kTake);
}

void ValueArrayMaskOr(const ValueArrayMask* source, ValueArrayMask* destination)
{
    CombineMasks(source, destination, kOr);
}

void ValueArrayMaskOrFloats(const ValueArrayMask* source, ValueArrayMask* destination)
{
    CombineFloatFlags(source, destination, kOr);
}

void ValueArrayMaskAnd(const ValueArrayMask* source, ValueArrayMask* destination)
{
    CombineMasks(source, destination, kAnd);
}

void ValueArrayMaskInvert(ValueArrayMask* mask)
{
    ForEachKind(mask,
                [](FlagArray array)
                {
                    for (uint32_t i = 0; i < array.count; ++i)
                        array.flags[i] = !array.flags[i];
                });
}

namespace
{
template <class T>
void ValueArrayCompleteKind(const OffsetPtr<bool>& requested, uint32_t requestedCount, const OffsetPtr<bool>& written,
                            uint32_t writtenCount, const T* defaults, uint32_t defaultCount, T* values,
                            uint32_t valueCount)
{
    const bool* r = requested.Get();
    bool* w = written.Get();
    const uint32_t copyCount = std::min(defaultCount, valueCount);
    constexpr uint64_t kAllSet = 0x0101010101010101ull;
    static constexpr bool kAllWritten[8] = {true, true, true, true, true, true, true, true};
    for (uint32_t i = 0; i < writtenCount; ++i)
    {
        // Eight written flags at once (the last run may be shorter): nothing
        // of them is missing.
        if ((i & 7u) == 0)
        {
            if (i + 8 <= writtenCount)
            {
                uint64_t eight;
                std::memcpy(&eight, w + i, sizeof(eight));
                if (eight == kAllSet)
                {
                    i += 7;
                    continue;
                }
            }
            else if (std::memcmp(w + i, kAllWritten, writtenCount - i) == 0)
                break;
        }
        const bool missing = !w[i] && (i >= requestedCount || r[i]);
        if (missing && i < copyCount)
            values[i] = defaults[i];
        w[i] = !missing;
    }
}
} // namespace

void ValueArrayCompleteFromDefaults(const ValueArrayMask* requested, ValueArrayMask* written,
                                    const ValueArray* defaults, ValueArray* values)
{
    ValueArrayCompleteKind(requested->m_PositionValues, requested->m_PositionCount, written->m_PositionValues,
                           written->m_PositionCount, defaults->m_PositionValues.Get(), defaults->m_PositionCount,
                           values->m_PositionValues.Get(), values->m_PositionCount);
    ValueArrayCompleteKind(requested->m_QuaternionValues, requested->m_QuaternionCount, written->m_QuaternionValues,
                           written->m_QuaternionCount, defaults->m_QuaternionValues.Get(), defaults->m_QuaternionCount,
                           values->m_QuaternionValues.Get(), values->m_QuaternionCount);
    ValueArrayCompleteKind(requested->m_ScaleValues, requested->m_ScaleCount, written->m_ScaleValues,
                           written->m_ScaleCount, defaults->m_ScaleValues.Get(), defaults->m_ScaleCount,
                           values->m_ScaleValues.Get(), values->m_ScaleCount);
    ValueArrayCompleteKind(requested->m_FloatValues, requested->m_FloatCount, written->m_FloatValues,
                           written->m_FloatCount, defaults->m_FloatValues.Get(), defaults->m_FloatCount,
                           values->m_FloatValues.Get(), values->m_FloatCount);
    ValueArrayCompleteKind(requested->m_IntValues, requested->m_IntCount, written->m_IntValues, written->m_IntCount,
                           defaults->m_IntValues.Get(), defaults->m_IntCount, values->m_IntValues.Get(),
                           values->m_IntCount);
}

void ValueArrayMaskSetElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex, ValueArrayMask* mask,
                               bool flag)
{
    SetFlag(positionIndex, mask->m_PositionValues, mask->m_PositionCount, flag);
    SetFlag(quaternionIndex, mask->m_QuaternionValues, mask->m_QuaternionCount, flag);
    SetFlag(scaleIndex, mask->m_ScaleValues, mask->m_ScaleCount, flag);
}

void ValueArrayMaskClearElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                 ValueArrayMask* mask)
{
    ValueArrayMaskSetElements(positionIndex, quaternionIndex, scaleIndex, mask, false);
}

void ValueArrayMaskCopyElements(int32_t positionIndex, int32_t quaternionIndex, int32_t scaleIndex,
                                const ValueArrayMask* source, ValueArrayMask* destination)
{
    CopyElement(positionIndex, source->m_PositionValues.Get(), source->m_PositionCount,
                destination->m_PositionValues.Get(), destination->m_PositionCount);
    CopyElement(quaternionIndex, source->m_QuaternionValues.Get(), source->m_QuaternionCount,
                destination->m_QuaternionValues.Get(), destination->m_QuaternionCount);
    CopyElement(scaleIndex, source->m_ScaleValues.Get(), source->m_ScaleCount, destination->m_ScaleValues.Get(),
                destination->m_ScaleCount);
}
} // namespace kinova
