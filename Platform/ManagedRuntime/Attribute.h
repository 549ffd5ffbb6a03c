#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <vector>

namespace System
{
// The root of attribute classes.
class Attribute : public Object
{
    NAKRI_CLASS(Attribute, Object)
};
} // namespace System

namespace Nakri
{
class ClassInfo;

// An attribute on a class, field or method: its class and what sets the
// attribute object's values (null: the defaults).
struct AttributeInfo
{
    const ClassInfo* attributeClass = nullptr;
    void (*initialize)() = nullptr;
    void (*apply)(void (*initialize)(), System::Object* attribute) = nullptr;
};

// Whether an attribute of the class (or of a class derived from it) is listed.
bool HasAttribute(const std::vector<AttributeInfo>& attributes, const ClassInfo* attributeClass);

// A new attribute object with the attribute's values; null when the
// allocation fails.
System::Attribute* NewAttributeObject(const AttributeInfo& attribute);

namespace Detail
{
template <class A> void ApplyAttributeValues(void (*initialize)(), System::Object* attribute)
{
    reinterpret_cast<void (*)(A*)>(initialize)(static_cast<A*>(attribute));
}

template <class A> AttributeInfo MakeAttribute(void (*initialize)(A*))
{
    static_assert(std::is_base_of_v<System::Attribute, A>, "attribute classes derive from System.Attribute");
    AttributeInfo attribute;
    attribute.attributeClass = A::StaticClass();
    if (initialize != nullptr)
    {
        attribute.initialize = reinterpret_cast<void (*)()>(initialize);
        attribute.apply = &ApplyAttributeValues<A>;
    }
    return attribute;
}
} // namespace Detail
} // namespace Nakri
