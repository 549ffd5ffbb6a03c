#pragma once

#include "Platform/ManagedRuntime/Attribute.h"

#include <cstdint>
#include <vector>

namespace Nakri
{
class ClassInfo;
class FieldInfo;
class MethodInfo;
class Image;

// What an image's registration adds to a class record; read through
// ClassInfo.
struct ClassMetadata
{
    const Image* image = nullptr;
    const ClassInfo* declaringClass = nullptr;
    uint32_t typeAttributes = 0;
    bool isEnum = false;
    bool isGenericDefinition = false;
    const ClassInfo* enumUnderlyingClass = nullptr;
    const ClassInfo* genericDefinition = nullptr;
    std::vector<const ClassInfo*> genericArguments;
    std::vector<const FieldInfo*> fields;
    std::vector<const MethodInfo*> methods;
    std::vector<const ClassInfo*> nestedClasses;
    std::vector<const ClassInfo*> interfaces;
    std::vector<AttributeInfo> attributes;
    // Offsets of the pointer-aligned words of an instance (header excluded)
    // that no registered field of the class or its parents touches: what the
    // heap scan reads conservatively.
    std::vector<uint32_t> unregisteredWords;
};
} // namespace Nakri
