#pragma once

#include "Runtime/Animation/GenericBinding.h"

#include <cstdint>

class Object;
struct TypeRecord;

// One curve bound to one property of one target object, as a custom binding
// filled it.
struct BoundCurve
{
    // The property's entry in the custom binding's table; -1 while unbound.
    int32_t index = -1;
    // The CRC of the attribute name it was bound with.
    uint32_t attribute = 0;
    Object* target = nullptr;
    // The curve animates an object reference.
    bool isPPtrCurve = false;
};

// A binding for properties that are not plain fields of their component; a
// module registers one per custom binding type for the class it serves.
class IAnimationBinding
{
public:
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bound) const = 0;
    // True when the binding knows the attribute; it may store its own
    // identifier in the binding's attribute.
    virtual bool GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& binding) const = 0;
    // Fills the bound curve for the target; the property's context (the
    // value's type for most bindings), or null when it cannot bind it.
    virtual const void* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const = 0;
    virtual ~IAnimationBinding() = default;
};

// The type of a float property, as bindings answer it from BindValue.
struct AnimationValueType
{
    const char* name;
};
extern const AnimationValueType kAnimationFloatValueType;

// Custom binding type numbers below this; 26 is the generic property binding
// of renderers.
constexpr int32_t kCustomBindingTypeCount = 31;
constexpr int32_t kBindCustomGenericProperty = 26;

// The process-wide registry of custom binding types, filled by the modules at
// their start-up and read by the animation systems. A type number outside the
// range, or a null binding, is refused with an error; a later registration of
// a number replaces the binding and keeps both registration records.
void RegisterCustomAnimationBinding(const TypeRecord& type, int32_t customType, IAnimationBinding* binding);
void UnregisterCustomAnimationBinding(int32_t customType);
IAnimationBinding* GetCustomAnimationBinding(int32_t customType);
// The class the type number was last registered for; null when it is free.
const TypeRecord* GetCustomAnimationBindingClass(int32_t customType);

struct CustomBindingRegistration
{
    const TypeRecord* type;
    int32_t customType;
};
// The registration records in registration order (unregistering keeps them;
// their number then has no binding).
const CustomBindingRegistration* GetCustomBindingRegistrations(size_t& count);
