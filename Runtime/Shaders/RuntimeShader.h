#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Shaders/SerializedTagMap.h"
#include "Runtime/Shaders/ShaderState.h"

#include <cstdint>
#include <set>
#include <utility>

constexpr int kRenderPathCount = 6;
constexpr int kRenderPathNone = 6;
constexpr int32_t kDefaultRenderQueue = 2000;

// The render path a light mode serves, kRenderPathNone for none.
int GetRenderPathOfLightMode(int lightMode);

// Parses a queue text ("Geometry", "Transparent-1", "Overlay 5"); false,
// with the output unchanged, when it names no queue.
bool ParseQueueName(const core::string& text, int32_t& queue);

// The process-wide maximum LOD and render-pipeline name subshaders are chosen by.
int32_t& GetShaderGlobalMaximumLOD();
core::string& GetCurrentRenderPipelineName();
// The Shader constructor calls it: the first call after start-up or after a
// shutdown sets the maximum LOD to INT_MAX, later calls keep what was set.
void InitializeShaderGlobalMaximumLOD();

// The shader subsystem's start-up (order -1: built-in keywords, then tags)
// and shutdown (both unregistered, the maximum LOD re-armed, the pipeline
// name freed).
void StartShaderSubsystem();
void StopShaderSubsystem();

struct ShaderError
{
    core::string message;
    core::string details;
    core::string file;
    int32_t position = -1;
    int32_t code = 0;
    bool warning = false;
    bool secondFlag = false;

    bool operator<(const ShaderError& other) const;
};
typedef std::set<ShaderError> ShaderErrors;

void AddShaderError(ShaderErrors& errors, const core::string& message, int32_t code, bool warning);

namespace Tintwork
{
enum PassKind
{
    kPassKindNormal = 0,
    kPassKindGrab = 2
};

constexpr uint32_t kPassFlagSoftVegetation = 1u << 0;
constexpr uint32_t kPassFlagOnlyDirectional = 1u << 1;

class Pass
{
public:
    explicit Pass(int32_t kind);
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void Retain() { ++m_RefCount; }
    // Destroys the pass with its last reference.
    void Release();
    int32_t GetRefCount() const { return m_RefCount; }

    // Light mode and pass flags from the tags.
    void ReadTags();
    bool IsSupported(const char* shaderName) const;
    // Binds the programs of the variants for the context's keywords and sets
    // the render state; the vertex variant's channel mask, or -1.
    int32_t ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, const ShaderPassContext& context,
                      Shader* shader, void* grabRecords, SubProgram* outVariants[kShaderStageCount] = nullptr);
    bool HasTag(ShaderTagID tag) const { return m_Tags.find(tag) != m_Tags.end(); }
    ShaderTagID GetTag(ShaderTagID tag) const;

    ShaderState m_State;
    core::string m_Name;
    int32_t m_Kind;
    uint32_t m_Flags = 0;
    int32_t m_LightMode = 0;
    SerializedTagMap::TagMap m_Tags;
    int32_t m_GrabTextureName = -1;
    dynamic_array<int32_t> m_ReferencedNames;
    bool m_HasInstancingVariant = false;

    // Through Release only.
    ~Pass() = default;

private:
    int32_t m_RefCount = 1;
};

class SubShader
{
public:
    SubShader();
    // A fallback copy: shares the passes and keeps tags, LOD, casts-shadows
    // and the shadow-caster index.
    explicit SubShader(const SubShader& fallback);
    ~SubShader();
    SubShader& operator=(const SubShader&) = delete;

    // Takes the reference the caller holds.
    void AddPass(Pass* pass);
    int32_t GetPassCount() const { return m_PassCount; }
    Pass* GetPass(int index) const { return m_Passes[index]; }

    bool RemoveUnsupportedPasses(const char* shaderName);
    int FindShadowCasterPass() const;
    void CollectPassesByName(const core::string& name, dynamic_array<Pass*>& out) const;
    void PostLoad(const char* shaderObjectName, int32_t instanceID);
    ShaderTagID GetTag(ShaderTagID tag) const;
    bool HasTag(ShaderTagID tag) const { return m_Tags.find(tag) != m_Tags.end(); }

    SerializedTagMap::TagMap m_Tags;
    int32_t m_LOD = 0;
    uint32_t m_RenderPathMask = 0;
    bool m_HasForwardAdd = false;
    bool m_ForwardBaseDirectionalOnly = false;
    bool m_ForwardAddSupportsShadows = false;
    bool m_ClassicPath = false;
    bool m_CastsShadows = true;
    int32_t m_ShadowCasterPass = -1;
    int32_t m_Queue = -1;

private:
    void RemovePassAt(int index);

    dynamic_array<Pass*> m_Passes;
    int32_t m_PassCount = 0;
};

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Takes ownership.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    size_t GetSubShaderCount() const { return m_SubShaders.size(); }
    SubShader* GetSubShader(size_t index) const { return m_SubShaders[index]; }

    // Appends copies of the fallback shader's subshaders, sharing their passes.
    void AddFallbackSubShaders(const char* serializedName);
    // Reports missing dependencies, then removes what the device cannot run.
    void ResolveDependencies(const char* serializedName);
    void RemoveUnsupportedSubShaders();
    // The shader object's name (null when it has none) and instance ID, for messages.
    void PostLoad(const char* shaderObjectName, int32_t instanceID);

    ShaderTagID GetTag(ShaderTagID tag, bool activeOnly) const;
    int32_t GetSubShaderQueue(int index) const;

    // The defaults of the declared properties; takes a reference (null clears).
    void SetDefaultProperties(ShaderPropertySheet* properties);
    ShaderPropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    // The device-state record of the material state key in every pass.
    void EnsureStateRecords(uint32_t key, const ShaderPropertySheet* material, const ShaderPropertySheet* global);

    void SetFallbackName(const core::string& fallback);
    const core::string& GetFallbackName() const { return m_FallbackName; }

    core::string m_Name;
    core::string m_CustomEditorName;
    dynamic_array<std::pair<core::string, core::string>> m_Dependencies;
    int32_t m_BestSubShader[kRenderPathCount] = {-1, -1, -1, -1, -1, -1};
    int32_t m_ActiveSubShader = 0;
    int32_t m_Queue = kDefaultRenderQueue;
    int32_t m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    uint32_t m_BatchingMode = 0;
    bool m_ClassicPath = false;
    dynamic_array<int32_t> m_StatePropertyNames;

private:
    dynamic_array<SubShader*> m_SubShaders;
    dynamic_array<SubShader*> m_RemovedSubShaders;
    core::string m_FallbackName;
    ShaderPropertySheet* m_DefaultProperties = nullptr;
};
} // namespace Tintwork
