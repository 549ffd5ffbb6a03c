#pragma once

#include "Platform/ManagedRuntime/Attribute.h"

#include <cstdint>
#include <vector>

namespace Nakri
{
class ClassInfo;

// ECMA-335 field attributes, as the field records keep them.
enum FieldAttributes : uint32_t
{
    kFieldAccessMask = 0x7,
    kFieldPrivate = 0x1,
    kFieldFamily = 0x4,
    kFieldPublic = 0x6,
    kFieldStatic = 0x10,
    kFieldInitOnly = 0x20,
    // A constant: its static storage may be read-only memory.
    kFieldLiteral = 0x40,
    kFieldNotSerialized = 0x80,
};

// A field of a registered class. Records live for the process.
class FieldInfo
{
public:
    const char* GetName() const { return m_Name; }
    // The class that declares the field.
    const ClassInfo* GetParent() const { return m_Parent; }
    // The field's declared class (an array class for arrays).
    const ClassInfo* GetType() const { return m_Type; }
    // From the object's start, the 16-byte header included; for a value
    // type's field, as in the boxed value. 0 for static fields.
    int32_t GetOffset() const { return m_Offset; }
    // The field's size in bytes, as the C++ member has it.
    uint32_t GetSize() const { return m_Size; }
    uint32_t GetFlags() const { return m_Flags; }
    bool IsStatic() const { return (m_Flags & kFieldStatic) != 0; }
    // A static field's storage; null for instance fields.
    void* GetStaticAddress() const { return m_StaticAddress; }
    const std::vector<AttributeInfo>& GetAttributes() const { return m_Attributes; }
    bool HasAttribute(const ClassInfo* attributeClass) const
    {
        return Nakri::HasAttribute(m_Attributes, attributeClass);
    }

private:
    friend class ClassBuilderBase;

    const char* m_Name = "";
    const ClassInfo* m_Parent = nullptr;
    const ClassInfo* m_Type = nullptr;
    int32_t m_Offset = 0;
    uint32_t m_Size = 0;
    uint32_t m_Flags = 0;
    void* m_StaticAddress = nullptr;
    std::vector<AttributeInfo> m_Attributes;
};
} // namespace Nakri
