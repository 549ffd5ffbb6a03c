#include "Platform/ManagedRuntime/Box.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Report.h"

#include <cstring>

namespace System
{
// Arrays of System.ValueType hold references to boxes.
constinit Nakri::ClassInfo ValueType::s_Class{Nakri::DescribeAbstractClass(
    "System", "ValueType", &Object::s_Class, uint32_t(Object::kHeaderSize), &Nakri::Array<Object*>::Construct)};
} // namespace System

namespace Nakri
{
template <>
constinit ClassInfo ValueTypeClass<bool>::s_Class{DescribeValueType<bool>("System", "Boolean", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<char16_t>::s_Class{
    DescribeValueType<char16_t>("System", "Char", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<int8_t>::s_Class{DescribeValueType<int8_t>("System", "SByte", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<uint8_t>::s_Class{DescribeValueType<uint8_t>("System", "Byte", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<int16_t>::s_Class{
    DescribeValueType<int16_t>("System", "Int16", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<uint16_t>::s_Class{
    DescribeValueType<uint16_t>("System", "UInt16", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<int32_t>::s_Class{
    DescribeValueType<int32_t>("System", "Int32", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<uint32_t>::s_Class{
    DescribeValueType<uint32_t>("System", "UInt32", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<int64_t>::s_Class{
    DescribeValueType<int64_t>("System", "Int64", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<uint64_t>::s_Class{
    DescribeValueType<uint64_t>("System", "UInt64", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<float>::s_Class{DescribeValueType<float>("System", "Single", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<double>::s_Class{DescribeValueType<double>("System", "Double", kClassReferenceFree)};

System::Object* BoxValue(const ClassInfo* valueClass, const void* value)
{
    if (valueClass == nullptr || !valueClass->IsValueType())
        NAKRI_ERROR_RETURN(nullptr, "Cannot box a value of %s: it is not a value type",
                           valueClass != nullptr ? valueClass->GetFullName().c_str() : "a null class");
    System::Object* box = valueClass->New();
    if (box != nullptr && value != nullptr)
        std::memcpy(UnboxValue(box), value, valueClass->GetElementSize());
    return box;
}

void* UnboxValue(System::Object* box)
{
    if (box == nullptr)
        return nullptr;
    return reinterpret_cast<std::byte*>(box) + System::Object::kHeaderSize;
}
} // namespace Nakri
