/*
 * Answers questions about a managed class and creates its instances. A record holds the facts
 * needed to allocate and compare classes, while members, attributes and generics come from
 * metadata attached when the class is registered; without it the getters fall back to null, false,
 * zero or empty lists. Type tests walk the parent chain, and New builds on the same record: it
 * allocates, constructs, marks shared-body instances and registers the nearest finalizer.
 */
#include "Platform/ManagedRuntime/ClassInfo.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassMetadata.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/FinalizerThread.h"
#include "Platform/ManagedRuntime/ManagedHeap.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"

#include <cstring>

namespace System
{
constinit Nakri::ClassInfo Object::s_Class{Nakri::DescribeClass<Object>("System", "Object")};
}

namespace Nakri
{
namespace
{
// The list getters return references, so the empty answer needs an object that outlives the call;
// one static instance serves every unregistered class.
const ClassMetadata& NoMetadata()
{
    static const ClassMetadata none;
    return none;
}

// Searches depth first through the interfaces that each declared interface declares in turn. It
// keeps no list of visited classes, so it ends only because interface declarations form no cycle.
bool DeclaresInterface(const ClassInfo* klass, const ClassInfo* interfaceClass)
{
    for (const ClassInfo* declared : klass->GetInterfaces())
    {
        if (declared == interfaceClass || DeclaresInterface(declared, interfaceClass))
            return true;
    }
    return false;
}
} // namespace

const Image* ClassInfo::GetImage() const
{
    return m_Metadata != nullptr ? m_Metadata->image : nullptr;
}

const ClassInfo* ClassInfo::GetDeclaringClass() const
{
    return m_Metadata != nullptr ? m_Metadata->declaringClass : nullptr;
}

const std::vector<const FieldInfo*>& ClassInfo::GetFields() const
{
    return (m_Metadata != nullptr ? *m_Metadata : NoMetadata()).fields;
}

const std::vector<const MethodInfo*>& ClassInfo::GetMethods() const
{
    return (m_Metadata != nullptr ? *m_Metadata : NoMetadata()).methods;
}

const std::vector<const ClassInfo*>& ClassInfo::GetNestedClasses() const
{
    return (m_Metadata != nullptr ? *m_Metadata : NoMetadata()).nestedClasses;
}

const std::vector<const ClassInfo*>& ClassInfo::GetInterfaces() const
{
    return (m_Metadata != nullptr ? *m_Metadata : NoMetadata()).interfaces;
}

const std::vector<AttributeInfo>& ClassInfo::GetAttributes() const
{
    return (m_Metadata != nullptr ? *m_Metadata : NoMetadata()).attributes;
}

const std::vector<const ClassInfo*>& ClassInfo::GetGenericArguments() const
{
    return (m_Metadata != nullptr ? *m_Metadata : NoMetadata()).genericArguments;
}

const std::vector<uint32_t>& ClassInfo::GetUnregisteredWords() const
{
    return (m_Metadata != nullptr ? *m_Metadata : NoMetadata()).unregisteredWords;
}

const FieldInfo* ClassInfo::FindField(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const FieldInfo* field : GetFields())
    {
        if (std::strcmp(field->GetName(), name) == 0)
            return field;
    }
    return nullptr;
}

uint32_t ClassInfo::GetTypeAttributes() const
{
    uint32_t attributes = m_Metadata != nullptr ? m_Metadata->typeAttributes : 0;
    // Arrays get a fixed set of attributes, whatever the metadata says.
    if (IsArray())
        return kTypePublic | kTypeSealed | kTypeSerializable;
    // The order matters: an interface has no constructor either, so it is tested before the
    // constructor check. Of the rest, a class without a constructor counts as abstract, and only a
    // constructible value type is marked sealed here.
    if (IsInterface())
        attributes |= kTypeInterface | kTypeAbstract;
    else if (m_Construct == nullptr)
        attributes |= kTypeAbstract;
    else if (IsValueType())
        attributes |= kTypeSealed;
    return attributes;
}

bool ClassInfo::IsEnum() const
{
    return m_Metadata != nullptr && m_Metadata->isEnum;
}

const ClassInfo* ClassInfo::GetEnumUnderlyingClass() const
{
    return m_Metadata != nullptr ? m_Metadata->enumUnderlyingClass : nullptr;
}

bool ClassInfo::IsGenericDefinition() const
{
    return m_Metadata != nullptr && m_Metadata->isGenericDefinition;
}

// Being inflated is not stored as a flag of its own: having a definition is what makes a class an
// instance of a generic type.
bool ClassInfo::IsInflated() const
{
    return m_Metadata != nullptr && m_Metadata->genericDefinition != nullptr;
}

const ClassInfo* ClassInfo::GetGenericDefinition() const
{
    return m_Metadata != nullptr ? m_Metadata->genericDefinition : nullptr;
}

bool ClassInfo::HasAttribute(const ClassInfo* attributeClass) const
{
    // The qualification is needed, since inside the class the bare name finds this member instead
    // of the free function.
    return Nakri::HasAttribute(GetAttributes(), attributeClass);
}

TypeCode ClassInfo::GetTypeCode() const
{
    // Tested before the value-type case, so a generic struct instance reports the generic code and
    // not the one in its record.
    if (IsInflated())
        return kTypeCodeGenericInstance;
    if (IsArray())
        return kTypeCodeSZArray;
    if (IsValueType())
        return m_TypeCode;
    if (this == &System::Object::s_Class)
        return kTypeCodeObject;
    if (this == &System::String::s_Class)
        return kTypeCodeString;
    return kTypeCodeClass;
}

std::string ClassInfo::GetTypeName() const
{
    // Recursion handles nested arrays: an array of Int32 arrays becomes "System.Int32[][]".
    if (IsArray())
        return m_ElementClass->GetTypeName() + "[]";
    std::string name;
    // The namespace comes from the outermost class, as the recursion reaches GetFullName only
    // there.
    if (const ClassInfo* outer = GetDeclaringClass())
        name = outer->GetTypeName() + "+" + m_Name;
    else
        name = GetFullName();
    const std::vector<const ClassInfo*>& arguments = GetGenericArguments();
    // Arguments are joined by commas without spaces, as in "Pair`2[System.Int32,System.String]".
    if (!arguments.empty())
    {
        name += '[';
        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            if (i > 0)
                name += ',';
            name += arguments[i]->GetTypeName();
        }
        name += ']';
    }
    return name;
}

std::string ClassInfo::GetFullName() const
{
    // The first character is read unconditionally, so the global namespace must be an empty
    // string, not null.
    if (m_Namespace[0] == '\0')
        return m_Name;
    return std::string(m_Namespace) + "." + m_Name;
}

FinalizerFunction ClassInfo::GetFinalizer() const
{
    // The search stops at the nearest finalizer, so an object gets one registered even if several
    // of its parents have their own.
    for (const ClassInfo* klass = this; klass != nullptr; klass = klass->m_Parent)
    {
        if (klass->m_Finalizer != nullptr)
            return klass->m_Finalizer;
    }
    return nullptr;
}

bool ClassInfo::IsSubclassOf(const ClassInfo* other) const
{
    for (const ClassInfo* klass = this; klass != nullptr; klass = klass->m_Parent)
    {
        if (klass == other)
            return true;
    }
    // Interfaces have no parent chain, yet count as objects too.
    return other == &System::Object::s_Class;
}

bool ClassInfo::IsSubclassOf(const ClassInfo* other, bool includeInterfaces) const
{
    if (other == nullptr)
        return false;
    if (IsSubclassOf(other))
        return true;
    if (!includeInterfaces || !other->IsInterface())
        return false;
    // A class lists only the interfaces it declares itself, so those of its parents are found by
    // walking the chain.
    for (const ClassInfo* klass = this; klass != nullptr; klass = klass->m_Parent)
    {
        if (DeclaresInterface(klass, other))
            return true;
    }
    return false;
}

// Arrays are compared by their elements, recursively. An array of int[] may be stored as object[],
// since its elements are references, while int[] may not, since its elements are inline values.
bool ClassInfo::IsAssignableTo(const ClassInfo* target) const
{
    if (target == nullptr)
        return false;
    if (IsSubclassOf(target))
        return true;
    // string[] may be stored as object[]; int[] is only ever int[].
    if (IsArray() && target->IsArray() && !m_ElementClass->IsValueType() && !target->m_ElementClass->IsValueType())
        return m_ElementClass->IsAssignableTo(target->m_ElementClass);
    return false;
}

System::Object* ClassInfo::New() const
{
    if (m_Construct == nullptr)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create an instance of %s: the class is abstract or an array class",
                           GetFullName().c_str());
    if (GetRuntimeState() == RuntimeState::NotStarted)
        NAKRI_ERROR_RETURN(nullptr, "Cannot create an instance of %s: the managed runtime has not started",
                           GetFullName().c_str());
    // Granules are 16 bytes: a box's C++ object may be a few bytes longer
    // than the header and the value.
    const std::size_t size = (std::size_t(m_InstanceSize) + 15) & ~std::size_t(15);
    // The size is rounded up to a multiple of 16: a boxed Int32 of 20 bytes takes 32. The flag
    // tells the heap whether the instance can hold references.
    void* memory = Detail::AllocateObjectMemory(size, IsReferenceFree());
    if (memory == nullptr)
        return nullptr;
    System::Object* object = m_Construct(memory);
    // Written after construction, which could otherwise overwrite the word, and before the object
    // is handed on, because the shared body's GetClass reads its class from here.
    if (m_ClassWordOffset != 0)
        *reinterpret_cast<const ClassInfo**>(reinterpret_cast<std::byte*>(object) + m_ClassWordOffset) = this;
    if (FinalizerFunction finalizer = GetFinalizer())
        FinalizerThread::RegisterFinalizer(object, finalizer);
    return object;
}

// The copy takes neither the metadata nor the array class, so the new record starts unregistered
// and gets an array class of its own on first use.
ClassInfo* ClassInfo::CreateSharedBodyClass(const ClassInfo* parent, uint32_t classWordOffset) const
{
    // The word must lie past the header, be pointer-aligned and fit in the instance. With 32-byte
    // instances and 8-byte pointers, offsets 16 and 24 pass and 32 fails. Offset 0 is refused too,
    // as New takes it to mean that there is no class word.
    if (classWordOffset < System::Object::kHeaderSize || classWordOffset % sizeof(void*) != 0 ||
        classWordOffset + sizeof(void*) > m_InstanceSize || m_Construct == nullptr)
        NAKRI_ERROR_RETURN(nullptr, "Cannot share the body of %s: no class word at offset %u", GetFullName().c_str(),
                           classWordOffset);
    ClassDescription description;
    description.nameSpace = m_Namespace;
    description.name = m_Name;
    description.parent = parent;
    description.instanceSize = m_InstanceSize;
    description.flags = m_Flags;
    description.construct = m_Construct;
    description.constructArray = m_ConstructArray;
    description.finalizer = m_Finalizer;
    description.typeCode = m_TypeCode;
    description.classWordOffset = classWordOffset;
    return new ClassInfo(description);
}

// Compares the C++ layout with the managed one: a first field at offset 24, say, is reported and
// refused.
bool ClassInfo::CheckLayout(std::size_t firstFieldOffset) const
{
    if (firstFieldOffset != System::Object::kHeaderSize)
        NAKRI_ERROR_RETURN(false, "The first instance field of %s is at offset %zu; managed fields start at %zu",
                           GetFullName().c_str(), firstFieldOffset, System::Object::kHeaderSize);
    return true;
}
} // namespace Nakri
