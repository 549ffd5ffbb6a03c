#pragma once

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/GenericBinding.h"
#include "Runtime/Core/Containers/DynamicArray.h"

#include <cstdint>

class Object;
class Transform;
struct TypeRecord;
namespace Nakri
{
class ClassInfo;
}

// What binding a curve to its property fills: the field's address for the
// table kinds (5 float, 6 bool, 9 object reference), 7 for a game object's
// active flag, or the custom type number with the custom binding's record.
struct BoundGenericCurve
{
    void* value = nullptr;
    uint32_t kind = 0;
    IAnimationBinding* customBinding = nullptr;
    Object* target = nullptr;
    BoundCurve custom;
};

// Kinds a bound generic curve writes through its field or game object.
enum BoundGenericKind : uint32_t
{
    kBoundGenericNone = 0,
    kBoundGenericFloat = 5,
    kBoundGenericBool = 6,
    kBoundGenericGameObjectActive = 7,
    kBoundGenericMuscle = 8,
    kBoundGenericObjectReference = 9,
};

// The process-wide cache through which curves become hashed bindings and then
// bound properties: the custom bindings other modules register, and property
// tables built from type trees for the plain fields of native components and
// of scripts. Main thread only.
class GenericBindingCache
{
public:
    struct PropertyEntry
    {
        uint32_t hash;
        uint32_t offset;
        uint32_t kind;
        const TypeRecord* referencedClass;
    };
    struct PropertyTable
    {
        const Nakri::ClassInfo* scriptClass;
        const TypeRecord* type;
        uint32_t count;
        PropertyEntry entries[1];
    };

    GenericBindingCache();
    ~GenericBindingCache();
    GenericBindingCache(const GenericBindingCache&) = delete;
    GenericBindingCache& operator=(const GenericBindingCache&) = delete;

    void RegisterCustomBinding(const TypeRecord* type, int32_t customType, IAnimationBinding* binding);
    // The class must not be null.
    GenericBinding CreateGenericBinding(const char* path, const TypeRecord* type, int32_t scriptInstanceID,
                                        const char* attribute, bool isPPtrCurve) const;
    // The value's type record ("float", "bool" or the referenced class), or
    // null with the bound curve cleared.
    const TypeRecord* BindGenericCurve(const GenericBinding& binding, Transform& target, BoundGenericCurve& out);
    // Custom bindings and script fields only.
    const TypeRecord* BindCustomOrScriptCurve(const GenericBinding& binding, Transform& target, BoundGenericCurve& out);
    void ClearScriptTables();
    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }
    // The native class's table, built on first use; null for classes that
    // cannot have one.
    const PropertyTable* GetClassTable(Object& component);

private:
    const TypeRecord* BindCustom(const GenericBinding& binding, Transform& target, BoundGenericCurve& out);
    const TypeRecord* BindScript(const GenericBinding& binding, Transform& target, BoundGenericCurve& out);
    const TypeRecord* BindNative(const GenericBinding& binding, Transform& target, BoundGenericCurve& out);
    static const TypeRecord* LookUpProperty(const PropertyTable& table, const GenericBinding& binding, Object& target,
                                            void* storage, BoundGenericCurve& out);
    PropertyTable* BuildPropertyTable(const TypeRecord* type, Object& component, const Nakri::ClassInfo* scriptClass);
    void FreeTables();

    dynamic_array<PropertyTable*> m_ClassTables;
    dynamic_array<PropertyTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

// Stores the float (kind 5) or the bool rule (kind 6: 1 outside +-0.001) and
// answers whether the stored value changed; kind 7 activates or deactivates
// the target game object, other kinds go to the custom binding, and both
// answer no change.
bool SetBoundFloat(const BoundGenericCurve& bound, float value);
float GetBoundFloat(const BoundGenericCurve& bound);
// Kind 9 stores the managed object of the instance ID (null when it resolves
// to nothing) and answers whether the reference changed; other kinds go to
// the custom binding and answer no change.
bool SetBoundPPtr(const BoundGenericCurve& bound, int32_t instanceID);
// The instance ID the field references, 0 for none; the custom binding's
// answer for other kinds.
int32_t GetBoundPPtr(const BoundGenericCurve& bound);
// The after-load operation with mode 16, once per run of values written
// directly into one target.
void NotifyAnimatedTarget(Object& target);

// Created by the runtime initialisation of the animation module, destroyed by
// its cleanup; null outside.
GenericBindingCache* GetGenericBindingCache();
