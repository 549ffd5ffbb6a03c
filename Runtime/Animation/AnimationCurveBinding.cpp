#include "Runtime/Animation/AnimationCurveBinding.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace
{
constexpr uint32_t kTreatIntegerAsBoolMeta = 0x100;
// Every key hashes with the persistent class ID of Transform, whatever its type.
constexpr uint32_t kTransformClassID = 4;

struct CachedTypeTree
{
    const TypeRecord* type;
    TypeTree* tree;
};
dynamic_array<CachedTypeTree>* s_TypeTrees = nullptr;

const TypeTree& TypeTreeOf(Object& target)
{
    const TypeRecord* type = target.GetType();
    if (s_TypeTrees == nullptr)
        CreateAnimationTypeTreeCache();
    for (const CachedTypeTree& cached : *s_TypeTrees)
        if (cached.type == type)
            return *cached.tree;
    TypeTree* tree = CORVA_NEW(TypeTree, kMemAnimation)(kMemTypeTree);
    GenerateTypeTree(target, *tree, kNoTransferOptions);
    s_TypeTrees->push_back({type, tree});
    return *tree;
}

// A float or bool field at the dotted path in the target's type tree.
bool BindField(Object& target, const char* attribute, AnimationBoundProperty& out)
{
    const TypeTreeCursor field = TypeTreeOf(target).Root().FindByPath(attribute);
    if (!field.IsValid() || field.ByteOffset() < 0)
        return false;
    const char* type = field.Type();
    uint32_t kind;
    if (std::strcmp(type, "float") == 0)
        kind = kBoundGenericFloat;
    else if (std::strcmp(type, "bool") == 0 ||
             (std::strcmp(type, "UInt8") == 0 && (field.Node().m_MetaFlag & kTreatIntegerAsBoolMeta) != 0))
        kind = kBoundGenericBool;
    else
        return false;
    out.kind = kind;
    out.bound.kind = kind;
    out.bound.value = reinterpret_cast<uint8_t*>(&target) + field.ByteOffset();
    out.bound.target = &target;
    return true;
}

bool SameTypeRecord(const TypeRecord* type, const TypeRecord* base)
{
    return type != nullptr && type->IsDerivedFrom(base);
}
} // namespace

void CreateAnimationTypeTreeCache()
{
    if (s_TypeTrees == nullptr)
        s_TypeTrees = CORVA_NEW(dynamic_array<CachedTypeTree>, kMemAnimation)(kMemAnimation);
}

void DestroyAnimationTypeTreeCache()
{
    if (s_TypeTrees == nullptr)
        return;
    for (CachedTypeTree& cached : *s_TypeTrees)
        CORVA_DELETE(cached.tree, kMemAnimation);
    CORVA_DELETE(s_TypeTrees, kMemAnimation);
    s_TypeTrees = nullptr;
}

size_t GetAnimationTypeTreeCacheSize()
{
    return s_TypeTrees != nullptr ? s_TypeTrees->size() : 0;
}

uint32_t ComputeCurveKeyHash(const char* path, const char* attribute)
{
    const uint32_t hash = XXH32(path, std::strlen(path), kCurveKeyHashSeed) ^ kTransformClassID ^
                          XXH32(attribute, std::strlen(attribute), kCurveKeyHashSeed);
    return hash < 2 ? 2 : hash;
}

bool ParseMaterialAttribute(const char* attribute, uint32_t& kind, int32_t& materialIndex)
{
    const char* name = attribute;
    materialIndex = 0;
    if (*name == '[')
    {
        const char* close = std::strchr(name, ']');
        if (close == nullptr || close == name + 1 || close[1] != '.')
            return false;
        int64_t index = 0;
        for (const char* p = name + 1; p < close; ++p)
        {
            if (*p < '0' || *p > '9' || index > INT32_MAX / 10)
                return false;
            index = index * 10 + (*p - '0');
        }
        materialIndex = int32_t(index);
        name = close + 2;
    }
    const char* dot = std::strchr(name, '.');
    const size_t nameLength = dot != nullptr ? size_t(dot - name) : std::strlen(name);
    if (nameLength == 0)
        return false;
    uint32_t base = kBoundMaterialFloat;
    uint32_t component = 0;
    if (dot != nullptr)
    {
        const char selector = dot[1];
        const size_t length = std::strlen(attribute);
        const char last = attribute[length - 1];
        base = kBoundMaterialVector;
        switch (selector)
        {
        case 'a':
        case 'w':
            component = 3;
            break;
        case 'b':
        case 'z':
            component = 2;
            break;
        case 'g':
        case 'y':
            component = 1;
            break;
        case 'x':
            component = 0;
            break;
        case 'r':
            if (dot + 2 != attribute + length)
                return false;
            component = 0;
            break;
        case 'o':
            base = kBoundMaterialScaleOffset;
            component = last == 'x' ? 2 : 3;
            break;
        case 's':
            base = kBoundMaterialScaleOffset;
            component = last == 'x' ? 0 : 1;
            break;
        default:
            return false;
        }
    }
    const core::string propertyName(name, nameLength);
    const int32_t id = GetShaderPropertyId(propertyName.c_str());
    if (id < 0 || id >= (1 << 24))
        return false;
    kind = base | (uint32_t(id) << 4) | (component << 28);
    return true;
}

bool BindTransformProperty(Object& transform, const char* attribute, AnimationBoundProperty& out)
{
    uint32_t kind = 0;
    if (std::strcmp(attribute, "m_LocalPosition") == 0)
        kind = 1;
    else if (std::strcmp(attribute, "m_LocalRotation") == 0)
        kind = 2;
    else if (std::strcmp(attribute, "m_LocalScale") == 0)
        kind = 3;
    else if (std::strcmp(attribute, "m_LocalEuler") == 0)
        kind = 4;
    else
        return BindField(transform, attribute, out);
    out.kind = kind;
    out.bound.kind = kind;
    out.bound.value = &transform;
    out.bound.target = &transform;
    return true;
}

bool BindGameObjectProperty(Object& gameObject, const char* attribute, AnimationBoundProperty& out)
{
    if (std::strcmp(attribute, "m_IsActive") == 0)
    {
        out.kind = kBoundGenericGameObjectActive;
        out.bound.kind = kBoundGenericGameObjectActive;
        out.bound.value = &gameObject;
        out.bound.target = &gameObject;
        return true;
    }
    return BindField(gameObject, attribute, out);
}

bool BindMaterialProperty(Object& renderer, const char* attribute, AnimationBoundProperty& out)
{
    uint32_t kind = 0;
    int32_t index = 0;
    if (!ParseMaterialAttribute(attribute, kind, index))
        return false;
    out.kind = kind;
    out.materialIndex = index;
    out.bound.target = &renderer;
    return true;
}

// ---------------------------------------------------------------------------
// The binding run

namespace
{
struct CurveKey
{
    const char* path;
    const TypeRecord* type;
    const char* attribute;
    int32_t script;
    uint32_t hash;
    int32_t index;
};

// Open addressing over a power-of-two table; hash 0 marks an empty slot.
class CurveKeySet
{
public:
    explicit CurveKeySet(size_t keys) : m_Slots(kMemTempAlloc)
    {
        size_t capacity = 16;
        while (capacity < keys * 2)
            capacity *= 2;
        m_Slots.resize(capacity, CurveKey{nullptr, nullptr, nullptr, 0, 0, -1});
    }

    // The key in the set, inserted with the next index when new.
    CurveKey& Insert(const CurveKey& key)
    {
        if ((m_Count + 1) * 2 > m_Slots.size())
            Grow();
        CurveKey& slot = Find(key);
        if (slot.hash == 0)
        {
            slot = key;
            slot.index = int32_t(m_Count++);
        }
        return slot;
    }
    CurveKey* Lookup(const CurveKey& key)
    {
        CurveKey& slot = Find(key);
        return slot.hash != 0 ? &slot : nullptr;
    }
    size_t size() const { return m_Count; }
    dynamic_array<CurveKey>& Slots() { return m_Slots; }

private:
    static bool Equal(const CurveKey& a, const CurveKey& b)
    {
        return a.hash == b.hash && a.type == b.type && a.script == b.script && std::strcmp(a.path, b.path) == 0 &&
               std::strcmp(a.attribute, b.attribute) == 0;
    }
    CurveKey& Find(const CurveKey& key)
    {
        const size_t mask = m_Slots.size() - 1;
        for (size_t i = key.hash & mask;; i = (i + 1) & mask)
            if (m_Slots[i].hash == 0 || Equal(m_Slots[i], key))
                return m_Slots[i];
    }
    void Grow()
    {
        dynamic_array<CurveKey> old(std::move(m_Slots));
        m_Slots = dynamic_array<CurveKey>(kMemTempAlloc);
        m_Slots.resize(old.size() * 2, CurveKey{nullptr, nullptr, nullptr, 0, 0, -1});
        for (const CurveKey& key : old)
            if (key.hash != 0)
                Find(key) = key;
    }

    dynamic_array<CurveKey> m_Slots;
    size_t m_Count = 0;
};

constexpr size_t kInitialKeyCapacity = 1024;

template <class Curve> uint32_t CachedHash(Curve& curve, const char* attribute)
{
    if (curve.hash == 0)
        curve.hash = ComputeCurveKeyHash(curve.path.c_str(), attribute);
    return curve.hash;
}

bool IsValidCurve(const auto& curve)
{
    if (curve.GetKeyCount() == 0)
        return false;
    const std::pair<float, float> range = curve.GetTimeRange();
    return std::isfinite(range.first) && std::isfinite(range.second);
}

// Visits every curve of the clip in the binding order with its key.
template <class Visitor> void ForEachCurveKey(AnimationClip& clip, Visitor&& visit)
{
    const char* const attributes[] = {"m_LocalRotation", "m_LocalEuler", "m_LocalPosition", "m_LocalScale"};
    for (QuaternionCurve& curve : clip.m_RotationCurves)
        visit(CurveKey{curve.path.c_str(), &TypeRecords::Transform, attributes[0], 0, CachedHash(curve, attributes[0]),
                       -1},
              &curve.curve, IsValidCurve(curve.curve));
    AnimationClip::Vector3Curves* lists[] = {&clip.m_EulerCurves, &clip.m_PositionCurves, &clip.m_ScaleCurves};
    for (int list = 0; list < 3; ++list)
        for (Vector3Curve& curve : *lists[list])
            visit(CurveKey{curve.path.c_str(), &TypeRecords::Transform, attributes[list + 1], 0,
                           CachedHash(curve, attributes[list + 1]), -1},
                  &curve.curve, IsValidCurve(curve.curve));
    for (FloatCurve& curve : clip.m_FloatCurves)
    {
        const TypeRecord* type = curve.classID != nullptr ? curve.classID : &TypeRecords::MonoBehaviour;
        visit(CurveKey{curve.path.c_str(), type, curve.attribute.c_str(), curve.script.GetInstanceID(),
                       CachedHash(curve, curve.attribute.c_str()), -1},
              &curve.curve, IsValidCurve(curve.curve));
    }
}

bool BindKey(const CurveKey& key, Transform& root, AnimationBoundProperty& out)
{
    Transform* target = key.path[0] == 0 ? &root : root.FindRelativeTransformWithPath(key.path, false);
    if (target == nullptr)
        return false;
    GameObject* gameObject = target->GetGameObjectPtr();
    if (key.type == &TypeRecords::GameObject)
    {
        // The component's own game object stays unbound: switching it off
        // mid-sample would release the bindings being written.
        if (gameObject == nullptr || target == &root)
            return false;
        return BindGameObjectProperty(*gameObject, key.attribute, out);
    }
    if (SameTypeRecord(key.type, &TypeRecords::Transform))
        return BindTransformProperty(*target, key.attribute, out);
    if (key.type == &TypeRecords::Material)
    {
        Renderer* renderer = gameObject != nullptr ? gameObject->QueryComponent<Renderer>() : nullptr;
        return renderer != nullptr && BindMaterialProperty(*renderer, key.attribute, out);
    }
    GenericBindingCache* cache = GetGenericBindingCache();
    if (cache == nullptr)
        return false;
    const GenericBinding binding = cache->CreateGenericBinding(key.path, key.type, key.script, key.attribute, false);
    if (cache->BindGenericCurve(binding, *target, out.bound) == nullptr)
        return false;
    out.kind = out.bound.kind;
    return true;
}

void ClearAnimatedMarks(Transform& transform)
{
    transform.SetFlag(Transform::kAnimatedFlag, false);
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        ClearAnimatedMarks(transform.GetChild(i));
}

void CollectMarked(Transform& transform, dynamic_array<Transform*>& out)
{
    if ((transform.GetFlags() & Transform::kAnimatedFlag) != 0)
    {
        out.push_back(&transform);
        return;
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        CollectMarked(transform.GetChild(i), out);
}
} // namespace

void Animation::ReleaseBindings()
{
    m_BoundProperties.clear();
    m_BoundTargets.clear();
    m_AffectedTransforms.clear();
    m_ActiveStateCount = 0;
    m_Dirty |= kDirtyRebind;
}

void Animation::CheckBoundTargets()
{
    const ObjectTable* table = GetObjectTable();
    // Targets are bound alive; only an erasure since can have taken one.
    const uint64_t erased = table->GetEraseCount();
    if (table == m_TargetsCheckedIn && erased == m_TargetsCheckedAt)
        return;
    for (const std::pair<Object*, int32_t>& target : m_BoundTargets)
    {
        if (table->Find(target.second) != target.first)
        {
            ReleaseBindings();
            return;
        }
    }
    m_TargetsCheckedIn = table;
    m_TargetsCheckedAt = erased;
}

void Animation::RebindCurves()
{
    CurveKeySet keys(kInitialKeyCapacity);
    Transform* root = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransformPtr() : nullptr;
    m_BoundProperties.clear();
    m_AffectedTransforms.clear();
    m_BoundTargets.clear();
    m_AnimatedChannels = 0;
    if (root != nullptr)
    {
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                ForEachCurveKey(*clip, [&](const CurveKey& key, void*, bool) { keys.Insert(key); });

        m_BoundProperties.resize(keys.size());
        ClearAnimatedMarks(*root);
        dynamic_array<CurveKey*> byIndex(kMemTempAlloc);
        byIndex.resize(keys.size(), nullptr);
        for (CurveKey& key : keys.Slots())
            if (key.hash != 0)
                byIndex[size_t(key.index)] = &key;
        for (size_t i = 0; i < byIndex.size(); ++i)
        {
            CurveKey& key = *byIndex[i];
            AnimationBoundProperty property;
            if (!BindKey(key, *root, property))
                continue;
            if (SameTypeRecord(key.type, &TypeRecords::Transform))
            {
                if (std::strcmp(key.attribute, "m_LocalRotation") == 0 ||
                    std::strcmp(key.attribute, "m_LocalEuler") == 0)
                    m_AnimatedChannels |= 2;
                else if (std::strcmp(key.attribute, "m_LocalPosition") == 0)
                    m_AnimatedChannels |= 1;
                else if (std::strcmp(key.attribute, "m_LocalScale") == 0)
                    m_AnimatedChannels |= 8;
                if (m_AnimatedChannels != 0)
                    static_cast<Transform*>(property.bound.target)->SetFlag(Transform::kAnimatedFlag, true);
            }
            property.targetID = property.bound.target->GetInstanceID();
            m_BoundProperties[i] = property;
        }
        CollectMarked(*root, m_AffectedTransforms);

        // Compaction: bound entries keep their order; unbound keys lose their index.
        size_t bound = 0;
        for (size_t i = 0; i < byIndex.size(); ++i)
        {
            if (m_BoundProperties[i].kind == 0)
            {
                byIndex[i]->index = -1;
                continue;
            }
            m_BoundProperties[bound] = m_BoundProperties[i];
            byIndex[i]->index = int32_t(bound++);
        }
        m_BoundProperties.resize(bound);
    }
    m_BoundTargets.clear();
    for (const AnimationBoundProperty& property : m_BoundProperties)
        m_BoundTargets.push_back({property.bound.target, property.targetID});
    std::sort(m_BoundTargets.begin(), m_BoundTargets.end());
    m_BoundTargets.erase(std::unique(m_BoundTargets.begin(), m_BoundTargets.end()), m_BoundTargets.end());

    for (AnimationState* state : m_States)
    {
        state->ResetCurveTable(m_BoundProperties.size());
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || m_BoundProperties.empty())
            continue;
        ForEachCurveKey(*clip,
                        [&](const CurveKey& key, void* curve, bool valid)
                        {
                            if (!valid)
                                return;
                            const CurveKey* found = keys.Lookup(key);
                            if (found != nullptr && found->index >= 0)
                                state->curveTable[found->index] = curve;
                        });
    }
    m_ActiveStateCount = 0;
    m_Dirty &= ~kDirtyRebind;
}
