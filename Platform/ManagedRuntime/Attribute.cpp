/*
 * Answers attribute queries from the listed classes alone and builds an attribute object only on
 * request, when the record's apply function fills in the values.
 */
#include "Platform/ManagedRuntime/Attribute.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassInfo.h"

namespace System
{
constinit Nakri::ClassInfo Attribute::s_Class{
    Nakri::DescribeClass<Attribute>("System", "Attribute", Nakri::kClassReferenceFree)};
}

namespace Nakri
{
bool HasAttribute(const std::vector<AttributeInfo>& attributes, const ClassInfo* attributeClass)
{
    if (attributeClass == nullptr)
        return false;
    for (const AttributeInfo& attribute : attributes)
    {
        if (attribute.attributeClass->IsSubclassOf(attributeClass))
            return true;
    }
    return false;
}

System::Attribute* NewAttributeObject(const AttributeInfo& attribute)
{
    System::Object* object = attribute.attributeClass->New();
    // The initializer is stored with its type erased, so it must be called through apply, which
    // casts it back to the attribute's class first.
    if (object != nullptr && attribute.apply != nullptr)
        attribute.apply(attribute.initialize, object);
    return static_cast<System::Attribute*>(object);
}
} // namespace Nakri
