/*
 * Defines the class records of System.ValueType, System.Enum and the primitive types, and boxes
 * and unboxes values whose type is known only through a record. BoxValue has the record allocate
 * the box, then copies the value's bytes to the address UnboxValue computes, so both functions
 * depend on the value starting right after the object header.
 */
#include "Platform/ManagedRuntime/Box.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Report.h"

#include <cstring>

namespace System
{
// Arrays of System.ValueType hold references to boxes.
constinit Nakri::ClassInfo ValueType::s_Class{Nakri::DescribeAbstractClass(
    "System", "ValueType", &Object::s_Class, uint32_t(Object::kHeaderSize), &Nakri::Array<Object*>::Construct)};
// Neither this record nor its parent carries the value-type flag or a constructor, so BoxValue
// refuses both and arrays of them have pointer-sized elements.
constinit Nakri::ClassInfo Enum::s_Class{Nakri::DescribeAbstractClass(
    "System", "Enum", &ValueType::s_Class, uint32_t(Object::kHeaderSize), &Nakri::Array<Object*>::Construct)};
} // namespace System

namespace Nakri
{
// The primitive types: value types of namespace System without references.
#define NAKRI_PRIMITIVE(TYPE, NAME)                                                                                    \
    template <> constinit ClassInfo ValueTypeClass<TYPE>::s_Class                                                      \
    {                                                                                                                  \
        DescribeValueType<TYPE>("System", NAME, kClassReferenceFree)                                                   \
    }

NAKRI_PRIMITIVE(bool, "Boolean");
NAKRI_PRIMITIVE(char16_t, "Char");
NAKRI_PRIMITIVE(int8_t, "SByte");
NAKRI_PRIMITIVE(uint8_t, "Byte");
NAKRI_PRIMITIVE(int16_t, "Int16");
NAKRI_PRIMITIVE(uint16_t, "UInt16");
NAKRI_PRIMITIVE(int32_t, "Int32");
NAKRI_PRIMITIVE(uint32_t, "UInt32");
NAKRI_PRIMITIVE(int64_t, "Int64");
NAKRI_PRIMITIVE(uint64_t, "UInt64");
NAKRI_PRIMITIVE(float, "Single");
NAKRI_PRIMITIVE(double, "Double");
NAKRI_PRIMITIVE(System::IntPtr, "IntPtr");
NAKRI_PRIMITIVE(System::Void, "Void");

#undef NAKRI_PRIMITIVE

System::Object* BoxValue(const ClassInfo* valueClass, const void* value)
{
    if (valueClass == nullptr || !valueClass->IsValueType())
        NAKRI_ERROR_RETURN(nullptr, "Cannot box a value of %s: it is not a value type",
                           valueClass != nullptr ? valueClass->GetFullName().c_str() : "a null class");
    System::Object* box = valueClass->New();
    // The byte count is the instance size less the header, for Int32 20 - 16 = 4. A null value
    // pointer leaves the box as New made it.
    if (box != nullptr && value != nullptr)
        std::memcpy(UnboxValue(box), value, valueClass->GetElementSize());
    return box;
}

void* UnboxValue(System::Object* box)
{
    if (box == nullptr)
        return nullptr;
    // The class of the box is not looked at: the caller has to know which type lies there.
    return reinterpret_cast<std::byte*>(box) + System::Object::kHeaderSize;
}
} // namespace Nakri
