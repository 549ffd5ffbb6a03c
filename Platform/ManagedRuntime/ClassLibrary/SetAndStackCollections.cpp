/*
 * Describes the generic definitions HashSet`1 and Stack`1 and registers each together with its
 * instance over Object.
 */
#include "Platform/ManagedRuntime/ClassLibrary/SetAndStackCollections.h"

namespace System::Collections::Generic
{
// The definition has no element type of its own, so its size is taken from the instance over
// Object*.
constinit Nakri::ClassInfo HashSetDefinition::s_Class{
    Nakri::DescribeAbstractClass("System.Collections.Generic", "HashSet`1", &Object::s_Class,
                                 uint32_t(sizeof(HashSet<Object*>)), &Nakri::Array<Object*>::Construct)};
constinit Nakri::ClassInfo StackDefinition::s_Class{
    Nakri::DescribeAbstractClass("System.Collections.Generic", "Stack`1", &Object::s_Class,
                                 uint32_t(sizeof(Stack<Object*>)), &Nakri::Array<Object*>::Construct)};
} // namespace System::Collections::Generic

namespace Nakri::Detail
{
void RegisterSetAndStackCollections(ImageBuilder& image)
{
    using namespace System::Collections::Generic;
    constexpr uint32_t kPublicSerializable = kTypePublic | kTypeSerializable;
    image.Class<HashSetDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    // This one call also registers the enumerator and the dictionary from Object to bool that the
    // set needs.
    RegisterHashSetInstance<System::Object*>(image);
    image.Class<StackDefinition>().TypeAttributes(kPublicSerializable).GenericDefinition();
    RegisterStackInstance<System::Object*>(image);
}
} // namespace Nakri::Detail
