#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

class Shader;
class ShaderProgram;
struct ShaderPassContext;

namespace Tintwork
{
class SubProgram;
class ShaderState;
} // namespace Tintwork

// What the runtime shader needs of the shader loader, which installs it: the
// error shader's first pass (of its active subshader), shader lookup by name
// and the lists of shaders to clean up or to replace by the error shader.
namespace Tintwork
{
class RuntimeShader;
}

struct ShaderLoaderHooks
{
    const Tintwork::ShaderState* (*getErrorShaderPass)() = nullptr;
    // Whether a shader of the name is known, and its runtime shader (null
    // when it has none).
    bool (*findShader)(const char* name, const Tintwork::RuntimeShader*& runtime) = nullptr;
    void (*listForCleanup)(Shader* shader) = nullptr;
    void (*listForReplacement)(Shader* shader) = nullptr;
};
ShaderLoaderHooks& GetShaderLoaderHooks();

namespace Tintwork
{
// The programs of a pass, one per stage slot (1 vertex, 2 fragment,
// 3 geometry, 4 hull, 5 domain; 0 stays empty).
class ShaderState
{
public:
    static constexpr int kMaxSelectAttempts = 10;

    ShaderState();
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Keeps a reference to the program; a program that was never filled or
    // has no variant is not kept and marks the pass unsupported.
    void SetStageProgram(int stage, ShaderProgram* program);
    ShaderProgram* GetStageProgram(int stage) const { return m_Programs[stage]; }

    // One variant per stage for the context's keywords; the error shader's
    // variants when nothing usable is left.
    void SelectVariants(Shader* shader, SubProgram* outVariants[kShaderStageCount], const ShaderPassContext& context);

    void MergeUnsupportedKeywordSets(const ShaderProgram& program);
    bool HasUnsupportedVariants() const;
    void RemoveUnsupportedVariants();

    // Whether the device can run the pass's programs and blending.
    bool IsSupported() const;
    bool IsUnsupported() const { return m_Unsupported; }
    // The blend description of the pass's first device-state record.
    GfxBlendStateDesc m_Blend;
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    const dynamic_array<ShaderKeywordSet>& GetUnsupportedKeywordSets() const { return m_UnsupportedSets; }

private:
    bool HasUnsupportedVariantsLocked() const;
    void SubstituteErrorShader(SubProgram* outVariants[kShaderStageCount]) const;

    ShaderProgram* m_Programs[kShaderStageCount] = {};
    dynamic_array<ShaderKeywordSet> m_UnsupportedSets;
    mutable ReadWriteSpinLock m_UnsupportedLock;
    bool m_Unsupported = false;
    bool m_HasShadowVariants = false;
};
} // namespace Tintwork
