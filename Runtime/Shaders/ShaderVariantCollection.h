#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>
#include <map>

class Shader;

// Shader variants to set up on the device before the first frame: per
// shader, keyword sets with the pass type (light mode) they are drawn with.
class ShaderVariantCollection
{
public:
    struct Variant
    {
        ShaderKeywordSet keywords;
        int32_t passType = 0;
    };
    typedef std::map<PPtr<Shader>, dynamic_array<Variant>, std::less<PPtr<Shader>>,
                     stl_allocator<std::pair<const PPtr<Shader>, dynamic_array<Variant>>, kMemShader>>
        ShaderMap;

    // Applies every listed variant's passes once, each followed by a draw of
    // a degenerate triangle; the second call does nothing.
    void WarmUp();
    bool IsWarmedUp() const { return m_WarmedUp != 0; }

    ShaderMap m_Shaders;

private:
    // Not saved: each collection is warmed up once per run.
    uint8_t m_WarmedUp = 0;
};

// Warms up the graphics settings' preloaded collections in list order; graphics
// start-up runs it once the device exists.
void WarmUpPreloadedShaders();
