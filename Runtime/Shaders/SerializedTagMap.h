#pragma once

#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <cstddef>
#include <map>

// Tag names to tag values, as tag identifiers in memory and as texts in the
// stream (one field "tags", a map of string pairs).
struct SerializedTagMap
{
    typedef std::map<ShaderTagID, ShaderTagID, std::less<ShaderTagID>,
                     stl_allocator<std::pair<const ShaderTagID, ShaderTagID>, kMemShader>>
        TagMap;

    TagMap tags;

    static const char* GetTypeString() { return "SerializedTagMap"; }
    static constexpr bool kMightContainPPtr = false;
    static constexpr size_t kMinimumStreamSize = 4;

    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
