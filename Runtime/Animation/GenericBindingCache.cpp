#include "Runtime/Animation/GenericBindingCache.h"

#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/FieldInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Type-tree meta flags the property tables read.
constexpr uint32_t kMetaTreatIntegerAsBool = 0x100;
constexpr uint32_t kMetaNotAnimatable = 0x800000;
constexpr uint32_t kScriptOffsetBit = 0x80000000u;
constexpr uint32_t kNoOffset = 0xFFFFFFFFu;

constinit GenericBindingCache* s_Cache = nullptr;

uint32_t ContinueCrc(uint32_t state, const char* text)
{
    const CrcTable& table = GetCrcTable();
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p)
        state = table.entries[(state ^ *p) & 0xFFu] ^ (state >> 8);
    return state;
}

bool OutsideDeadZone(float value)
{
    return value > 0.001f || value < -0.001f;
}

// The script component of the game object that runs the script: the one
// of that very script object, else the first whose class derives from the
// script's class (a clip of one data file binds the components of another,
// whose files each carry their own script object of a class).
MonoBehaviour* FindScriptComponent(const GameObject& gameObject, int32_t scriptInstanceID)
{
    MonoBehaviour* ofClass = nullptr;
    const MonoScript* script =
        scriptInstanceID != 0 ? dynamic_cast<const MonoScript*>(GetObjectTable()->Find(scriptInstanceID)) : nullptr;
    const Nakri::ClassInfo* scriptClass = script != nullptr ? script->GetClass() : nullptr;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Corva::Component& component = gameObject.GetComponentAtIndex(i);
        if (!component.GetType()->IsDerivedFrom(&TypeRecords::MonoBehaviour))
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
        if (behaviour.GetScriptInstanceID() == scriptInstanceID)
            return &behaviour;
        const Nakri::ClassInfo* klass = behaviour.GetClass();
        if (ofClass == nullptr && scriptClass != nullptr && klass != nullptr &&
            (klass == scriptClass || klass->IsSubclassOf(scriptClass)))
            ofClass = &behaviour;
    }
    return ofClass;
}

// The engine class a managed reference field holds, or null when the
// field's class stands for no engine class, for MonoBehaviour or for Object.
const TypeRecord* ReferencedEngineClass(const Nakri::ClassInfo* scriptClass, const char* name,
                                        const Nakri::FieldInfo*& field)
{
    field = nullptr;
    const ScriptingManager* scripting = GetScriptingManager();
    if (scripting == nullptr)
        return nullptr;
    // The script's own classes only: the engine classes' wrapper fields are
    // no script fields.
    for (const Nakri::ClassInfo* klass = scriptClass;
         klass != nullptr && field == nullptr && scripting->GetNativeTypeForClass(klass) == nullptr;
         klass = klass->GetParent())
        field = klass->FindField(name);
    if (field == nullptr || (field->GetFlags() & Nakri::kFieldStatic) != 0 || field->GetType() == nullptr ||
        field->GetType()->IsValueType())
        return nullptr;
    const TypeRecord* native = nullptr;
    for (const Nakri::ClassInfo* klass = field->GetType(); klass != nullptr && native == nullptr;
         klass = klass->GetParent())
        native = scripting->GetNativeTypeForClass(klass);
    if (native == nullptr || native == &TypeRecords::MonoBehaviour || native == &TypeRecords::Object)
        return nullptr;
    return native;
}

// scriptClass is null for native tables. Script nodes are those whose offset
// has the top bit, which the "no offset" value also has: references in a
// script are transferred through temporaries and found by the managed field.
void CollectAnimatableFields(const TypeTreeCursor& node, const Nakri::ClassInfo* scriptClass, uint32_t parentState,
                             std::vector<GenericBindingCache::PropertyEntry>& list)
{
    uint32_t state = parentState == kEmptyPathCrc ? kEmptyPathCrc : ContinueCrc(parentState, ".");
    state = ContinueCrc(state, node.Name());
    const uint32_t offset = static_cast<uint32_t>(node.ByteOffset());
    const bool script = scriptClass != nullptr;
    if (script == ((offset & kScriptOffsetBit) != 0))
    {
        const uint32_t meta = node.Node().m_MetaFlag;
        uint32_t kind = kBoundGenericNone;
        if ((meta & kMetaNotAnimatable) == 0)
        {
            const char* type = node.Type();
            if (std::strcmp(type, "float") == 0)
                kind = kBoundGenericFloat;
            else if (std::strcmp(type, "bool") == 0 ||
                     (std::strcmp(type, "UInt8") == 0 && (meta & kMetaTreatIntegerAsBool) != 0))
                kind = kBoundGenericBool;
        }
        if (kind != kBoundGenericNone && offset != kNoOffset)
            list.push_back({~state, offset & ~kScriptOffsetBit, kind, nullptr});
        else if (script)
        {
            const TypeTreeCursor first = node.FirstChild();
            if (first.IsValid() && !first.FirstChild().IsValid())
            {
                const Nakri::FieldInfo* field = nullptr;
                if (const TypeRecord* referenced = ReferencedEngineClass(scriptClass, node.Name(), field))
                    list.push_back({~state, uint32_t(field->GetOffset()), kBoundGenericObjectReference, referenced});
            }
        }
    }
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        CollectAnimatableFields(child, scriptClass, state, list);
}
} // namespace

GenericBindingCache* GetGenericBindingCache()
{
    return s_Cache;
}

void SetGenericBindingCacheInstance(GenericBindingCache* cache)
{
    s_Cache = cache;
}

GenericBindingCache::GenericBindingCache()
    : m_ClassTables(kMemAnimation), m_ScriptTables(kMemAnimation), m_IsActiveHash(ComputeCrc32("m_IsActive"))
{
}

GenericBindingCache::~GenericBindingCache()
{
    FreeTables();
}

void GenericBindingCache::FreeTables()
{
    for (PropertyTable* table : m_ClassTables)
        CORVA_FREE(kMemAnimation, table);
    m_ClassTables.clear();
    ClearScriptTables();
}

void GenericBindingCache::ClearScriptTables()
{
    for (PropertyTable* table : m_ScriptTables)
        CORVA_FREE(kMemAnimation, table);
    m_ScriptTables.clear();
}

void GenericBindingCache::RegisterCustomBinding(const TypeRecord* type, int32_t customType, IAnimationBinding* binding)
{
    if (type == nullptr)
        CORVA_REPORT_RETURN(, kLogModeError, "Custom animation binding type %d has no class", customType);
    RegisterCustomAnimationBinding(*type, customType, binding);
}

GenericBinding GenericBindingCache::CreateGenericBinding(const char* path, const TypeRecord* type,
                                                         int32_t scriptInstanceID, const char* attribute,
                                                         bool isPPtrCurve) const
{
    GenericBinding binding;
    binding.path = ComputeCrc32(path);
    binding.attribute = ComputeCrc32(attribute);
    binding.script.SetInstanceID(scriptInstanceID);
    binding.typeID = type->persistentTypeID;
    binding.customType = 0;
    binding.isPPtrCurve = isPPtrCurve ? 1 : 0;
    if (!isPPtrCurve && type == &TypeRecords::Animator)
    {
        const int32_t muscle = FindMuscleCurveIndex(binding.attribute);
        if (muscle >= 0)
        {
            binding.attribute = uint32_t(muscle);
            binding.customType = kBoundGenericMuscle;
            return binding;
        }
    }
    size_t count = 0;
    const CustomBindingRegistration* records = GetCustomBindingRegistrations(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (!type->IsDerivedFrom(records[i].type))
            continue;
        const IAnimationBinding* custom = GetCustomAnimationBinding(records[i].customType);
        if (custom != nullptr && custom->GenerateBinding(attribute, isPPtrCurve, binding))
        {
            binding.customType = uint8_t(records[i].customType);
            break;
        }
    }
    return binding;
}

const TypeRecord* GenericBindingCache::BindGenericCurve(const GenericBinding& binding, Transform& target,
                                                        BoundGenericCurve& out)
{
    out = BoundGenericCurve{};
    if (binding.customType != 0)
        return BindCustom(binding, target, out);
    const TypeRecord* type = GetTypeRegistry().FindTypeByPersistentID(binding.typeID);
    if (type == nullptr)
        return nullptr;
    if (type == &TypeRecords::GameObject)
    {
        // The animated root's own flag stays unbound: switching it off in a
        // sample would release the bindings being written.
        if (binding.attribute != m_IsActiveHash || binding.path == 0)
            return nullptr;
        out.kind = kBoundGenericGameObjectActive;
        out.target = target.GetGameObjectPtr();
        return &TypeRecords::Bool;
    }
    if (type == &TypeRecords::Animator)
        return &TypeRecords::Float;
    if (type->IsDerivedFrom(&TypeRecords::MonoBehaviour))
        return BindScript(binding, target, out);
    return BindNative(binding, target, out);
}

const TypeRecord* GenericBindingCache::BindCustomOrScriptCurve(const GenericBinding& binding, Transform& target,
                                                               BoundGenericCurve& out)
{
    out = BoundGenericCurve{};
    if (binding.customType != 0)
        return BindCustom(binding, target, out);
    const TypeRecord* type = GetTypeRegistry().FindTypeByPersistentID(binding.typeID);
    if (type != nullptr && type->IsDerivedFrom(&TypeRecords::MonoBehaviour))
        return BindScript(binding, target, out);
    return nullptr;
}

const TypeRecord* GenericBindingCache::BindCustom(const GenericBinding& binding, Transform& target,
                                                  BoundGenericCurve& out)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    const TypeRecord* type = GetTypeRegistry().FindTypeByPersistentID(binding.typeID);
    if (gameObject == nullptr || type == nullptr)
        return nullptr;
    Object* component = type->IsDerivedFrom(&TypeRecords::MonoBehaviour)
                            ? static_cast<Object*>(FindScriptComponent(*gameObject, binding.script.GetInstanceID()))
                            : static_cast<Object*>(gameObject->QueryComponent(type));
    IAnimationBinding* custom = GetCustomAnimationBinding(binding.customType);
    if (component == nullptr || custom == nullptr)
        return nullptr;
    BoundGenericCurve bound;
    bound.kind = binding.customType;
    bound.customBinding = custom;
    bound.target = component;
    bound.custom.target = component;
    bound.custom.isPPtrCurve = binding.isPPtrCurve != 0;
    const void* valueType = custom->BindValue(*component, binding, bound.custom);
    if (valueType == nullptr)
        return nullptr;
    out = bound;
    // Custom bindings answer their own context; a non-null one means bound.
    return binding.isPPtrCurve ? static_cast<const TypeRecord*>(valueType) : &TypeRecords::Float;
}

const TypeRecord* GenericBindingCache::BindScript(const GenericBinding& binding, Transform& target,
                                                  BoundGenericCurve& out)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    MonoBehaviour* behaviour =
        gameObject != nullptr ? FindScriptComponent(*gameObject, binding.script.GetInstanceID()) : nullptr;
    System::Object* instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
    const Nakri::ClassInfo* scriptClass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
    if (instance == nullptr || scriptClass == nullptr)
        return nullptr;
    PropertyTable* table = nullptr;
    for (PropertyTable* candidate : m_ScriptTables)
        if (candidate->scriptClass == scriptClass)
            table = candidate;
    if (table == nullptr)
    {
        table = BuildPropertyTable(behaviour->GetType(), *behaviour, scriptClass);
        if (table == nullptr)
            return nullptr;
        m_ScriptTables.push_back(table);
    }
    return LookUpProperty(*table, binding, *behaviour, instance, out);
}

const GenericBindingCache::PropertyTable* GenericBindingCache::GetClassTable(Object& component)
{
    const TypeRecord* type = component.GetType();
    const RuntimeTypeArray& types = GetRuntimeTypeArray();
    if (m_ClassTables.size() < size_t(types.count))
        m_ClassTables.resize(size_t(types.count), nullptr);
    if (type->runtimeTypeIndex >= m_ClassTables.size())
        return nullptr;
    PropertyTable*& slot = m_ClassTables[type->runtimeTypeIndex];
    if (slot == nullptr)
        slot = BuildPropertyTable(type, component, nullptr);
    return slot;
}

const TypeRecord* GenericBindingCache::BindNative(const GenericBinding& binding, Transform& target,
                                                  BoundGenericCurve& out)
{
    GameObject* gameObject = target.GetGameObjectPtr();
    const TypeRecord* type = GetTypeRegistry().FindTypeByPersistentID(binding.typeID);
    Object* component = gameObject != nullptr && type != nullptr ? gameObject->QueryComponent(type) : nullptr;
    if (component == nullptr)
        return nullptr;
    const PropertyTable* table = GetClassTable(*component);
    if (table == nullptr)
        return nullptr;
    return LookUpProperty(*table, binding, *component, component, out);
}

const TypeRecord* GenericBindingCache::LookUpProperty(const PropertyTable& table, const GenericBinding& binding,
                                                      Object& target, void* storage, BoundGenericCurve& out)
{
    const PropertyEntry* begin = table.entries;
    const PropertyEntry* end = table.entries + table.count;
    const PropertyEntry* found = std::lower_bound(
        begin, end, binding.attribute, [](const PropertyEntry& entry, uint32_t hash) { return entry.hash < hash; });
    out = BoundGenericCurve{};
    if (found == end || found->hash != binding.attribute)
        return nullptr;
    const bool reference = binding.isPPtrCurve != 0;
    const TypeRecord* type = nullptr;
    if (!reference && found->kind == kBoundGenericBool)
        type = &TypeRecords::Bool;
    else if (!reference && found->kind == kBoundGenericFloat)
        type = &TypeRecords::Float;
    else if (reference && found->kind == kBoundGenericObjectReference)
        type = found->referencedClass;
    if (type == nullptr)
        return nullptr;
    out.target = &target;
    out.value = static_cast<uint8_t*>(storage) + found->offset;
    out.kind = found->kind;
    return type;
}

GenericBindingCache::PropertyTable* GenericBindingCache::BuildPropertyTable(const TypeRecord* type, Object& component,
                                                                            const Nakri::ClassInfo* scriptClass)
{
    // Script trees differ per script: generated for each table, never kept.
    TypeTree tree(kMemTypeTree);
    GenerateTypeTree(component, tree, kNoTransferOptions);
    std::vector<PropertyEntry> list;
    const TypeTreeCursor root = tree.Root();
    for (TypeTreeCursor field = root.FirstChild(); field.IsValid(); field = field.NextSibling())
        CollectAnimatableFields(field, scriptClass, kEmptyPathCrc, list);
    std::stable_sort(list.begin(), list.end(),
                     [](const PropertyEntry& a, const PropertyEntry& b) { return a.hash < b.hash; });
    const size_t bytes = sizeof(PropertyTable) + sizeof(PropertyEntry) * (list.empty() ? 0 : list.size() - 1);
    PropertyTable* table =
        static_cast<PropertyTable*>(CORVA_MALLOC_ALIGNED(kMemAnimation, bytes, alignof(PropertyTable)));
    table->scriptClass = scriptClass;
    table->type = type;
    table->count = uint32_t(list.size());
    std::copy(list.begin(), list.end(), table->entries);
    return table;
}

bool SetBoundFloat(const BoundGenericCurve& bound, float value)
{
    switch (bound.kind)
    {
    case kBoundGenericFloat:
    {
        float& field = *static_cast<float*>(bound.value);
        const bool changed = field != value;
        field = value;
        return changed;
    }
    case kBoundGenericBool:
    {
        uint8_t& field = *static_cast<uint8_t*>(bound.value);
        const uint8_t stored = OutsideDeadZone(value) ? 1 : 0;
        const bool changed = field != stored;
        field = stored;
        return changed;
    }
    case kBoundGenericGameObjectActive:
    {
        GameObject& gameObject = *static_cast<GameObject*>(bound.target);
        if (OutsideDeadZone(value))
            gameObject.Activate();
        else
            gameObject.Deactivate();
        return false;
    }
    default:
        if (bound.customBinding != nullptr)
            bound.customBinding->SetFloatValue(bound.custom, value);
        return false;
    }
}

float GetBoundFloat(const BoundGenericCurve& bound)
{
    switch (bound.kind)
    {
    case kBoundGenericFloat:
        return *static_cast<const float*>(bound.value);
    case kBoundGenericBool:
        return *static_cast<const uint8_t*>(bound.value) != 0 ? 1.0f : 0.0f;
    case kBoundGenericGameObjectActive:
        return static_cast<const GameObject*>(bound.target)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return bound.customBinding != nullptr ? bound.customBinding->GetFloatValue(bound.custom) : 0.0f;
    }
}

bool SetBoundPPtr(const BoundGenericCurve& bound, int32_t instanceID)
{
    if (bound.kind != kBoundGenericObjectReference)
    {
        if (bound.customBinding != nullptr)
            bound.customBinding->SetPPtrValue(bound.custom, instanceID);
        return false;
    }
    System::Object*& field = *static_cast<System::Object**>(bound.value);
    System::Object* wrapper = instanceID != 0 ? ScriptingWrapperForInstanceID(instanceID) : nullptr;
    const bool changed = ScriptingObjectToInstanceID(field) != ScriptingObjectToInstanceID(wrapper);
    field = wrapper;
    return changed;
}

int32_t GetBoundPPtr(const BoundGenericCurve& bound)
{
    if (bound.kind != kBoundGenericObjectReference)
        return bound.customBinding != nullptr ? bound.customBinding->GetPPtrValue(bound.custom) : 0;
    return ScriptingObjectToInstanceID(*static_cast<System::Object* const*>(bound.value));
}

void NotifyAnimatedTarget(Object& target)
{
    target.AfterLoad(16);
}
