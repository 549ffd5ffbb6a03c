#pragma once

#include "Platform/ManagedRuntime/Attribute.h"

#include <cstdint>

namespace System
{
class Type;

// Where an attribute class may be applied (AttributeTargets bits) and how.
class AttributeUsageAttribute : public Attribute
{
    NAKRI_CLASS(AttributeUsageAttribute, Attribute)

public:
    static constexpr int32_t kAll = 0x7fff;

    int32_t validOn = kAll;
    bool allowMultiple = false;
    bool inherited = true;
};
} // namespace System

namespace System::Runtime::CompilerServices
{
// Marks a fixed-size buffer field of a struct: its element type and length.
class FixedBufferAttribute : public Attribute
{
    NAKRI_CLASS(FixedBufferAttribute, Attribute)

public:
    Type* elementType = nullptr;
    int32_t length = 0;
};
} // namespace System::Runtime::CompilerServices
