/*
 * Merges the bindings of several animation clips into one list of shared properties and builds,
 * per clip that takes part, tables leading from a property's index to that clip's curve number.
 * CreateAnimationSetBindings merges into a hash table, sorts and numbers the records, and only
 * then fills the tables, which read those numbers back. A curve number is the running sum of
 * GetBindingCurveCount over a clip's bindings, so FitsIndexTables, Merge and BuildClipTables must
 * all step alike. Scratch data uses the temporary label, while the result is built through the
 * caller's allocator, which DestroyAnimationSetBindings must be given again. A refused allocation
 * yields null once the parts already built are given back.
 */
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace kinova
{
namespace
{
// Up to this many clips the per-clip scratch lives on the stack.
constexpr size_t kStackClips = 249;
// An absolute difference, not a relative one: near 1000 two neighbouring floats are already about
// 6e-5 apart, so values of that size match only when they are equal.
constexpr float kConstantTolerance = 1e-6f;
// Customary type of a muscle curve of the Animator class.
constexpr uint8_t kMuscleCustomType = 8;
// An Euler binding carries its rotation order on top of this base: custom type 10 is order 0 and
// 14 is order 4.
constexpr uint8_t kEulerCustomTypeBase = 10;

// Selects the per-clip index table a merged property is routed through. It is set only after
// merging and sorting; kKindNone stays on muscle bindings and on transform attributes without a
// table.
enum PropertyKind : uint32_t
{
    kKindFloat = 1,
    kKindPPtr = 3,
    kKindPosition = 6,
    kKindRotation = 7,
    kKindScale = 8,
    kKindNone = 10,
};

// Moves in one direction while clips are merged: not seen, then constant, then animated. An
// animated property never becomes constant again.
enum ConstancyState : uint32_t
{
    kNotSeenConstant = 0,
    kConstant = 2,
    kAnimated = 3,
};

// One property shared by all bindings that AreBindingsEqual accepts. The binding is the first one
// inserted, so a rotation keeps the attribute and custom type of the clip that brought it first;
// index counts within the kind, not across the whole set.
struct MergedProperty
{
    GenericBinding binding;
    uint32_t kind = kKindNone;
    int32_t index = -1;
    uint32_t state = kNotSeenConstant;
    uint32_t valueCount = 0;
    float values[4] = {};
};

// Compares the exact type ID, so a binding recorded under a derived type does not count as a
// transform.
bool IsTransform(const GenericBinding& binding)
{
    return binding.typeID == TypeRecords::Transform.persistentTypeID;
}

bool IsMuscle(const GenericBinding& binding)
{
    return binding.typeID == TypeRecords::Animator.persistentTypeID && binding.customType == kMuscleCustomType;
}

// Folds Euler into quaternion so that both forms of a rotation compare and sort as one property.
uint32_t MappedAttribute(uint32_t attribute)
{
    return attribute == kBindEuler ? uint32_t(kBindQuaternion) : attribute;
}

// Equal IDs settle it without a lookup, which also makes two null scripts equal. Different IDs
// still match when both resolve to script assets of the same class.
bool SameScript(const PPtr<Object>& a, const PPtr<Object>& b)
{
    if (a.GetInstanceID() == b.GetInstanceID())
        return true;
    if (a.IsNull() || b.IsNull())
        return false;
    const MonoScript* first = dynamic_cast<const MonoScript*>(GetObjectTable()->Find(a.GetInstanceID()));
    const MonoScript* second = dynamic_cast<const MonoScript*>(GetObjectTable()->Find(b.GetInstanceID()));
    return first != nullptr && second != nullptr && first->GetClass() == second->GetClass();
}

// Open addressing over the merged records, by the binding hash.
class PropertyTable
{
public:
    explicit PropertyTable(size_t expected) : m_Slots(kMemTempAlloc), m_Properties(kMemTempAlloc)
    {
        // At least twice as many slots as expected records, in a power of two: 20 expected gives
        // 64. The power of two lets Find mask instead of divide, and the spare slots guarantee
        // that its probe meets an empty one, since nothing here grows the table later.
        size_t size = 16;
        while (size < expected * 2)
            size <<= 1;
        m_Slots.resize(size, -1);
        m_Properties.reserve(expected);
    }

    // Finds or adds the record. The slot number is taken before the append, so it names the new
    // last element. The reference stays valid only while the record array does not reallocate,
    // which the reservation ensures as long as no more than the expected number are added.
    MergedProperty& Insert(const GenericBinding& binding)
    {
        int32_t& slot = Find(binding);
        if (slot == -1)
        {
            slot = int32_t(m_Properties.size());
            m_Properties.emplace_back().binding = binding;
        }
        return m_Properties[size_t(slot)];
    }
    // The record of a binding the table holds.
    MergedProperty* Lookup(const GenericBinding& binding)
    {
        const int32_t slot = Find(binding);
        return slot != -1 ? &m_Properties[size_t(slot)] : nullptr;
    }
    dynamic_array<MergedProperty>& Properties() { return m_Properties; }

private:
    // Linear probing that stops at the equal record or at the first empty slot. Insert writes
    // through the returned reference, so both outcomes must yield the slot itself. Removing
    // records would break the probe chains; the table offers no removal.
    int32_t& Find(const GenericBinding& binding)
    {
        const size_t mask = m_Slots.size() - 1;
        size_t i = HashBinding(binding) & mask;
        while (m_Slots[i] != -1 && !AreBindingsEqual(m_Properties[size_t(m_Slots[i])].binding, binding))
            i = (i + 1) & mask;
        return m_Slots[i];
    }

    dynamic_array<int32_t> m_Slots;
    dynamic_array<MergedProperty> m_Properties;
};

// What a clip that takes part brings.
struct ClipSource
{
    const ClipMuscleConstant* muscle = nullptr;
    const AnimationClipBindingConstant* bindings = nullptr;
};

// Whether every binding's first curve fits a 16-bit table entry.
bool FitsIndexTables(const AnimationClipBindingConstant& bindings)
{
    // Only the start of each binding is tested, before its own curves are added: one starting at
    // 32767 passes, one starting at 32768 fails. The sum is 64-bit so that it cannot wrap ahead of
    // the test.
    uint64_t k = 0;
    for (const GenericBinding& binding : bindings.genericBindings)
    {
        if (k > uint64_t(std::numeric_limits<int16_t>::max()))
            return false;
        k += GetBindingCurveCount(binding);
    }
    return true;
}

// Adds one clip's bindings to the table and decides whether each property is still constant over
// the clips seen so far. A clip that lacks a property leaves its state alone.
void Merge(const ClipSource& source, PropertyTable& table)
{
    const Clip* clip = source.muscle->m_Clip.Get();
    const uint64_t streamed = clip != nullptr ? clip->m_StreamedClip.curveCount : 0;
    const uint64_t dense = clip != nullptr ? clip->m_DenseClip.m_CurveCount : 0;
    // Curves are numbered streamed first, then dense, then constant. With 5 streamed and 2 dense
    // curves the constants start at 7, so a position at k = 7 reads constants 0 to 2 and the
    // binding after it starts at 3.
    const uint64_t firstConstantCurve = streamed + dense;
    const float* constants = clip != nullptr ? clip->m_ConstantClip.data.begin() : nullptr;
    const uint64_t constantCount = clip != nullptr ? clip->m_ConstantClip.data.size() : 0;
    uint64_t k = 0;
    for (const GenericBinding& binding : source.bindings->genericBindings)
    {
        MergedProperty& property = table.Insert(binding);
        const uint32_t c = GetBindingCurveCount(binding);
        // The first test must stay first, as it keeps the unsigned subtraction from wrapping. Only
        // transform properties can count as constant, and a binding whose values run past the
        // constant data is taken as animated instead of being read. A null clip has no constants,
        // so its bindings all end up here.
        if (k < firstConstantCurve || !IsTransform(binding) || k - firstConstantCurve + c > constantCount)
        {
            property.state = kAnimated;
        }
        else
        {
            const float* v = constants + (k - firstConstantCurve);
            // The first constant values seen become the reference that later clips are compared
            // with.
            if (property.state == kNotSeenConstant)
            {
                property.state = kConstant;
                property.valueCount = c;
                std::copy_n(v, c, property.values);
            }
            else if (property.state == kConstant)
            {
                // A quaternion and an Euler rotation hold no comparable values.
                bool same = property.valueCount == c;
                for (uint32_t i = 0; same && i < c; ++i)
                    same = std::fabs(property.values[i] - v[i]) <= kConstantTolerance;
                if (!same)
                    property.state = kAnimated;
            }
        }
        k += c;
    }
}

// An empty list gives null and leaves complete untouched, so only a refused allocation reads as
// failure. The flag is never set back to true, which lets a caller run several copies and test it
// once.
template <class T> T* CopyList(const dynamic_array<T>& list, memory::Allocator& allocator, bool& complete)
{
    if (list.empty())
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * list.size(), std::max<size_t>(alignof(T), 4));
    if (block == nullptr)
    {
        complete = false;
        return nullptr;
    }
    T* items = static_cast<T*>(block);
    for (size_t i = 0; i < list.size(); ++i)
        new (items + i) T(list[i]);
    return items;
}

// Same convention as CopyList: null for a zero count is no failure, null from the allocator clears
// the flag.
int16_t* NewIndexTable(uint32_t count, int16_t fill, memory::Allocator& allocator, bool& complete)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(int16_t) * count, alignof(int16_t));
    if (block == nullptr)
    {
        complete = false;
        return nullptr;
    }
    int16_t* table = static_cast<int16_t*>(block);
    std::fill_n(table, count, fill);
    return table;
}

// Sizes of the merged set by kind. The same counters hand out the property indices, so every index
// is below its final count.
struct KindCounts
{
    uint32_t floats = 0;
    uint32_t pptrs = 0;
    uint32_t positions = 0;
    uint32_t rotations = 0;
    uint32_t scales = 0;
};

// Fills one clip's tables, sized for the whole merged set and not for the clip. On false the
// tables made so far remain in the map for the caller to release. The records must already be
// numbered.
bool BuildClipTables(ClipCurveMap& map, const ClipSource& source, const KindCounts& counts, PropertyTable& table,
                     memory::Allocator& allocator)
{
    bool complete = true;
    // An entry left at -1 means this clip has no curve for the property. Quaternion and Euler
    // tables both span all rotations, because one merged rotation may be a quaternion in one clip
    // and Euler angles in another.
    map.positionIndices = NewIndexTable(counts.positions, -1, allocator, complete);
    map.quaternionIndices = NewIndexTable(counts.rotations, -1, allocator, complete);
    map.eulerIndices = NewIndexTable(counts.rotations, -1, allocator, complete);
    map.eulerRotationOrders = NewIndexTable(counts.rotations, 0, allocator, complete);
    map.scaleIndices = NewIndexTable(counts.scales, -1, allocator, complete);
    map.floatIndices = NewIndexTable(counts.floats, -1, allocator, complete);
    map.pptrIndices = NewIndexTable(counts.pptrs, -1, allocator, complete);
    if (!complete)
        return false;
    uint32_t k = 0;
    uint32_t lastAnimated = 0;
    for (const GenericBinding& binding : source.bindings->genericBindings)
    {
        // Merge inserted each binding of this clip, so the lookup finds a record and the result is
        // used without a null test.
        const MergedProperty* property = table.Lookup(binding);
        // The narrowing keeps the value because FitsIndexTables has already excluded clips with a
        // binding starting beyond 32767.
        const int16_t curve = int16_t(k);
        switch (property->kind)
        {
        case kKindFloat:
            map.floatIndices[property->index] = curve;
            break;
        case kKindPPtr:
            map.pptrIndices[property->index] = curve;
            break;
        case kKindPosition:
            map.positionIndices[property->index] = curve;
            break;
        case kKindRotation:
            // Tests the clip's own binding, not the merged one, whose attribute may come from
            // another clip that stores the rotation differently.
            if (binding.attribute == kBindEuler)
            {
                map.eulerIndices[property->index] = curve;
                map.eulerRotationOrders[property->index] = int16_t(binding.customType - kEulerCustomTypeBase);
            }
            else if (binding.attribute == kBindQuaternion)
            {
                map.quaternionIndices[property->index] = curve;
            }
            break;
        case kKindScale:
            map.scaleIndices[property->index] = curve;
            break;
        // Muscle curves and unknown transform attributes get no table entry, yet they still
        // advance k below; skipping that would shift every later curve number.
        default:
            break;
        }
        k += GetBindingCurveCount(binding);
        // k has already moved past the binding, so this is one more than its last curve: an
        // animated position starting at 4 gives 7. Animated is judged over the whole set, so a
        // curve constant in this clip counts if another clip animates the property.
        if (property->state == kAnimated)
            lastAnimated = k;
    }
    uint32_t curveCount = lastAnimated;
    // Raises the count to cover curves reached through the muscle index array. An index of 11
    // requires 12 curves, while -1 contributes 0; the 64-bit arithmetic keeps that -1 from turning
    // into a huge unsigned value.
    for (int32_t index : source.muscle->m_IndexArray)
        curveCount = std::max<int64_t>(curveCount, int64_t(index) + 1);
    map.curveCount = curveCount;
    return true;
}

// Floats, then object references, then one entry per transform curve.
ValueArrayConstant* BuildValueConstant(const dynamic_array<GenericBinding>& floats,
                                       const dynamic_array<GenericBinding>& pptrs,
                                       const dynamic_array<TransformBinding>& transforms, memory::Allocator& allocator)
{
    // m_Index restarts for each kind. Two floats, one object reference, one position and one
    // rotation make five entries with indices 0, 1, 0, 0, 0.
    const uint32_t count = uint32_t(floats.size() + pptrs.size() + transforms.size());
    ValueArrayConstant* constant = CreateValueArrayConstant(kValueFloat, count, allocator);
    if (constant == nullptr || count == 0)
        return constant;
    ValueConstant* entries = constant->m_ValueArray.begin();
    uint32_t e = 0;
    for (uint32_t i = 0; i < floats.size(); ++i)
        entries[e++] = ValueConstant{floats[i].attribute, kValueFloat, i};
    for (uint32_t j = 0; j < pptrs.size(); ++j)
        entries[e++] = ValueConstant{pptrs[j].attribute, kValueInt, j};
    // These counters must follow the same order and the same cases as the numbering in
    // CreateAnimationSetBindings, so that an entry's index equals the property index used by the
    // clip tables.
    uint32_t positions = 0, rotations = 0, scales = 0;
    for (const TransformBinding& transform : transforms)
    {
        ValueConstant& entry = entries[e++];
        entry.m_ID = transform.path;
        switch (transform.attribute)
        {
        case kBindPosition:
            entry.m_Type = kValuePosition;
            entry.m_Index = positions++;
            break;
        case kBindQuaternion:
        case kBindEuler:
            entry.m_Type = kValueQuaternion;
            entry.m_Index = rotations++;
            break;
        case kBindScale:
            entry.m_Type = kValueScale;
            entry.m_Index = scales++;
            break;
        default:
            // Named only: no kind holds it.
            entry.m_Type = ValueConstant().m_Type;
            entry.m_Index = 0;
            break;
        }
    }
    return constant;
}
} // namespace

// Meaningful for transform attributes only; the overload taking a binding checks the type first,
// since another type's attribute could happen to equal one of these values.
uint32_t GetBindingCurveCount(uint32_t attribute)
{
    switch (attribute)
    {
    case kBindQuaternion:
        return 4;
    case kBindPosition:
    case kBindScale:
    case kBindEuler:
        return 3;
    default:
        return 1;
    }
}

// Bindings of a position, a quaternion and a float therefore start at curves 0, 3 and 7.
uint32_t GetBindingCurveCount(const GenericBinding& binding)
{
    return IsTransform(binding) ? GetBindingCurveCount(binding.attribute) : 1;
}

bool AreBindingsEqual(const GenericBinding& a, const GenericBinding& b)
{
    // With the mapped attributes equal both are rotations or neither is, so
    // the custom type never separates them.
    return a.path == b.path && MappedAttribute(a.attribute) == MappedAttribute(b.attribute) && a.typeID == b.typeID &&
           a.isPPtrCurve == b.isPPtrCurve && SameScript(a.script, b.script);
}

// Equal bindings must hash alike, so both rotation forms share one constant, which is 2 * 65537.
// Type, script and the object reference flag are left out; bindings differing only there collide
// and are told apart by AreBindingsEqual while probing.
uint32_t HashBinding(const GenericBinding& binding)
{
    const bool rotation = binding.attribute == kBindQuaternion || binding.attribute == kBindEuler;
    return binding.path ^ (rotation ? 0x20002u : binding.attribute * 65537u);
}

// Transforms come first, grouped by attribute and then by path. The others group by type, with
// floats ahead of object references within a type. Rotations compare by their mapped attribute, so
// quaternion and Euler records mix in one run ordered by path.
bool BindingLess(const GenericBinding& a, const GenericBinding& b)
{
    const bool aTransform = IsTransform(a);
    const bool bTransform = IsTransform(b);
    if (aTransform != bTransform)
        return aTransform;
    const uint32_t aAttribute = MappedAttribute(a.attribute);
    const uint32_t bAttribute = MappedAttribute(b.attribute);
    if (aTransform)
    {
        if (aAttribute != bAttribute)
            return aAttribute < bAttribute;
        return a.path < b.path;
    }
    if (a.typeID != b.typeID)
        return a.typeID < b.typeID;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    return aAttribute < bAttribute;
}

// Null clips, clips without muscle data and clips with too many curves keep their slot but bring
// no bindings, so slot numbers still match the caller's array. The caller owns the result.
AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, size_t clipCount,
                                                 memory::Allocator& allocator)
{
    ClipCurveMapSet* set = CreateClipCurveMapSet(uint32_t(clipCount), allocator);
    if (set == nullptr)
        return nullptr;
    set->mappingElementSize = 4;

    // The clips that take part, by slot.
    ClipSource stackSources[kStackClips];
    dynamic_array<ClipSource> heapSources(kMemTempAlloc);
    ClipSource* sources = stackSources;
    if (clipCount > kStackClips)
    {
        heapSources.resize(clipCount);
        sources = heapSources.data();
    }
    size_t bindingTotal = 0;
    for (size_t i = 0; i < clipCount; ++i)
    {
        AnimationClip* clip = clips[i];
        ClipCurveMap& map = set->clips[i];
        map.clip = clip;
        // A null muscle pointer marks a slot that takes no part; the later loops test exactly
        // that.
        sources[i] = ClipSource();
        const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        if (muscle == nullptr)
            continue;
        const AnimationClipBindingConstant& bindings = clip->GetBindingConstant();
        if (!FitsIndexTables(bindings))
        {
            LogReportFormat(kLogModeError, clip->GetInstanceID(),
                            "Animation clip '%s' has more curves than an animator can route; it is left out",
                            clip->GetName());
            continue;
        }
        sources[i] = ClipSource{muscle, &bindings};
        set->hasRootCurves = set->hasRootCurves || HasMotionCurves(*muscle) || HasRootCurves(*muscle);
        // The map takes a pointer into the clip's binding data, not a copy, so the clip's mapping
        // must outlive the set and stay unchanged.
        map.pptrCurveMapping = bindings.pptrCurveMapping.data();
        map.pptrCurveMappingCount = uint32_t(bindings.pptrCurveMapping.size());
        // Counts duplicates across clips, which makes it an upper bound on merged records. The
        // table relies on that for its free slots and its reservation.
        bindingTotal += bindings.genericBindings.size();
    }

    PropertyTable table(bindingTotal);
    for (size_t i = 0; i < clipCount; ++i)
        if (sources[i].muscle != nullptr)
            Merge(sources[i], table);

    // Sort copies, then number the table's records through them.
    dynamic_array<MergedProperty>& properties = table.Properties();
    // Sorts positions instead of records: the hash slots refer to records by position, and moving
    // them would break the lookups BuildClipTables makes later.
    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize(properties.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return BindingLess(properties[a].binding, properties[b].binding); });

    KindCounts counts;
    dynamic_array<GenericBinding> floats(kMemTempAlloc);
    dynamic_array<GenericBinding> pptrs(kMemTempAlloc);
    dynamic_array<TransformBinding> transforms(kMemTempAlloc);
    dynamic_array<float> constantValues(kMemTempAlloc);
    int64_t firstConstant = 0;
    // Numbers the properties in sorted order, so each list and its counter advance together and a
    // property's index is also its place in the matching list.
    for (uint32_t slot : order)
    {
        MergedProperty& property = properties[slot];
        const GenericBinding& binding = property.binding;
        if (IsTransform(binding))
        {
            switch (binding.attribute)
            {
            case kBindPosition:
                property.kind = kKindPosition;
                property.index = int32_t(counts.positions++);
                break;
            case kBindQuaternion:
            case kBindEuler:
                property.kind = kKindRotation;
                property.index = int32_t(counts.rotations++);
                break;
            case kBindScale:
                property.kind = kKindScale;
                property.index = int32_t(counts.scales++);
                break;
            default:
                break;
            }
            // Transforms with an unknown attribute are listed too, though they get no kind;
            // BuildValueConstant makes an entry for them as well.
            transforms.push_back(TransformBinding{binding.path, binding.attribute});
            if (property.state == kAnimated)
                firstConstant = int64_t(transforms.size());
            else
                for (uint32_t v = 0; v < GetBindingCurveCount(binding.attribute); ++v)
                    constantValues.push_back(v < property.valueCount ? property.values[v] : 0.0f);
        }
        else if (binding.isPPtrCurve != 0)
        {
            property.kind = kKindPPtr;
            property.index = int32_t(counts.pptrs++);
            pptrs.push_back(binding);
        }
        else if (!IsMuscle(binding))
        {
            // Muscle bindings reach neither this list nor another one; they keep kKindNone and
            // index -1.
            property.kind = kKindFloat;
            property.index = int32_t(counts.floats++);
            floats.push_back(binding);
        }
    }

    bool complete = true;
    for (size_t i = 0; complete && i < clipCount; ++i)
        if (sources[i].muscle != nullptr)
            complete = BuildClipTables(set->clips[i], sources[i], counts, table, allocator);
    if (complete)
    {
        set->valueArrayConstant = BuildValueConstant(floats, pptrs, transforms, allocator);
        complete = set->valueArrayConstant != nullptr;
    }
    AnimationSetBindings* result = complete ? memory::NewRecord<AnimationSetBindings>(allocator, 8) : nullptr;
    // Covers a failed clip table, a failed value array and a refused record alike. Until the
    // record exists the set is the only owner of what was built, so releasing the set is enough
    // here.
    if (result == nullptr)
    {
        DestroyClipCurveMapSet(set, allocator);
        return nullptr;
    }
    // The search gives a place in the combined array; what is kept is that entry's own index
    // within its kind, or -1 when no clip binds the name.
    const int32_t gravity = FindValueIndex(set->valueArrayConstant, ComputeCrc32("GravityWeight"));
    set->gravityWeightIndex =
        gravity >= 0 ? int32_t(set->valueArrayConstant->m_ValueArray.begin()[gravity].m_Index) : -1;
    result->animationSet = set;
    result->firstConstant = firstConstant;
    result->floatCurveCount = floats.size();
    result->floatCurves = CopyList(floats, allocator, complete);
    result->pptrCurveCount = pptrs.size();
    result->pptrCurves = CopyList(pptrs, allocator, complete);
    result->transformCurveCount = transforms.size();
    result->transformCurves = CopyList(transforms, allocator, complete);
    result->constantValueCount = constantValues.size();
    result->constantValues = CopyList(constantValues, allocator, complete);
    // Tested after all four copies: by now each pointer is either null or a finished block, so the
    // ordinary destroy routine can release a partly built result.
    if (!complete)
    {
        DestroyAnimationSetBindings(result, allocator);
        return nullptr;
    }
    return result;
}

// Accepts null and results with empty lists, whose pointers are null. The allocator must be able
// to free what the creating one allocated.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    memory::Free(bindings->floatCurves, allocator);
    memory::Free(bindings->pptrCurves, allocator);
    memory::Free(bindings->transformCurves, allocator);
    memory::Free(bindings->constantValues, allocator);
    DestroyClipCurveMapSet(bindings->animationSet, allocator);
    // The record goes last because the pointers above are read from it.
    allocator.Deallocate(bindings);
}
} // namespace kinova
