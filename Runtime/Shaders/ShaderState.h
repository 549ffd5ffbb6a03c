#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Services/Threads/ReadWriteSpinLock.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderRenderState.h"

#include <cstdint>

class Shader;
class ShaderProgram;
class ShaderPropertySheet;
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
    // The grab of a grab pass, into the texture of the name (-1 unnamed),
    // through the camera's grab records when given.
    void (*grabPass)(int32_t grabName, const ShaderPassContext& context, void* grabRecords) = nullptr;
    // The shader of an instance ID (null when it does not resolve) and its
    // runtime shader (null without parsed data).
    Shader* (*resolveShader)(int32_t instanceID, Tintwork::RuntimeShader*& runtime) = nullptr;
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
    static void MakeRecord(const ResolvedRenderState& resolved, DeviceStateRecord& record);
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
    // Render state: the declared values and the device objects made from
    // them per material state key.
    ShaderRenderState m_RenderState;
    StateValue m_StencilRef;
    dynamic_array<DeviceStateRecord> m_Records;
    // The run-time properties the state values are bound to.
    dynamic_array<int32_t> m_StatePropertyNames;
    // A value is bound to a property the shader does not declare as a float:
    // it is resolved on every application.
    bool m_UsesUndeclaredProperties = false;

    // Fills the names (and the undeclared byte) from the default sheet (null
    // declares nothing) and appends the new ones to the shader's list.
    void CollectStatePropertyNames(const ShaderPropertySheet* defaults, dynamic_array<int32_t>& shaderNames);
    // Makes the record of the key unless there is one; whether it did.
    bool EnsureStateRecord(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);
    // The record of the key, else the first; null without records.
    const DeviceStateRecord* FindStateRecord(uint32_t key) const;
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
