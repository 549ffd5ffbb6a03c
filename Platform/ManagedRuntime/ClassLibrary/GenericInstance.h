#pragma once

// Generic instances found or made for a type argument. C++ templates cannot
// be instantiated at run time, so the reference-type instances that no image
// registers (a script class given to MakeGenericType) share one C++ body
// registered over GenericArgument, each with a class record of its own.

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstddef>
#include <vector>

namespace Nakri
{
// Stands for the type argument in a shared body (List<GenericArgument*>):
// the body's members registered with it take the argument's class in each
// instance made from the body. The record "T" has no instances and no image.
class GenericArgument : public System::Object
{
public:
    using BaseClass = System::Object;
    static ClassInfo s_Class;
    static const ClassInfo* StaticClass() { return &s_Class; }
    const ClassInfo* GetClass() const override { return &s_Class; }
};

// Where an instance of a shared body keeps the class it was made as; null in
// the body's own instances, which report the body's record.
class InstanceClassWord
{
public:
    const ClassInfo* Get(const ClassInfo* bodyClass) const { return m_Class != nullptr ? m_Class : bodyClass; }

private:
    const ClassInfo* m_Class = nullptr;
};

// Declares body, the definition's registered instance over GenericArgument,
// as the C++ body of its instances for reference types that no image
// registers; its instances keep their class in the InstanceClassWord at
// classWordOffset. From a list function.
void ShareGenericBody(const ClassInfo* definition, const ClassInfo* body, std::size_t classWordOffset);
template <class Body> void ShareGenericBody(const ClassInfo* definition)
{
    ShareGenericBody(definition, Body::StaticClass(), FieldOffset(&Body::m_InstanceClass));
}

// The instance of a generic definition for the arguments: the one an image
// registers, else, for one reference-type argument and a definition with a
// shared body, a class made from the body (the same record on every call).
// Null when neither exists.
const ClassInfo* InstantiateGeneric(const ClassInfo* definition, const std::vector<const ClassInfo*>& arguments);
} // namespace Nakri
