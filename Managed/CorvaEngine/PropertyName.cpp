/*
 * Describes PropertyName to the managed runtime as a serializable value type.
 */
#include "Managed/CorvaEngine/PropertyName.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::PropertyName>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::PropertyName>("CorvaEngine", "PropertyName", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
void PropertyName::Register(Nakri::ImageBuilder& image)
{
    // The identifier is public in C++ but private to scripts. It is a plain integer, which is why
    // the class can be flagged as reference-free.
    image.Class<PropertyName>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("id", &PropertyName::id, Nakri::kFieldPrivate);
}
} // namespace CorvaEngine
