#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Callbacks/CallbackArray.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <atomic>
#include <cstdint>

namespace Tintwork
{
class RuntimeShader;
class Pass;
} // namespace Tintwork

// A shader asset: read as its parsed form with the running platform's
// compiled code, then built into a runtime shader. A shader that cannot be
// built, or keeps no subshader the device runs, holds the default runtime
// shader: the error shader's.
class Shader : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(Shader, NamedObject)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    Shader(MemLabel label, ObjectCreationMode mode);
    ~Shader() override;

    void CleanupBeforeDestroy() override;
    void PrepareAfterLoad() override;
    void AfterLoad(int32_t mode) override;
    // The shader name, not the serialized object name.
    const char* GetName() const override { return m_ShaderName.c_str(); }
    void SetName(const char* name) override;
    const core::string& GetNameString() const { return m_ShaderName; }

    // Builds when marked for it or when there is no runtime shader.
    void EnsureBuilt();
    void BuildRuntimeShader();
    // Subshader selection, queue and the shader-wide shadow-caster pass.
    void SetupRuntimeState();

    // Null when the subshader casts no shadows; otherwise its own
    // shadow-caster pass, else the shader-wide one.
    Tintwork::Pass* GetShadowCasterPass(int subShaderIndex, int& passIndex) const;
    int GetActiveSubShaderIndex() const;
    // The first shadow-caster pass of any subshader; null when none.
    Tintwork::Pass* GetShaderWideShadowCasterPass(int& passIndex) const
    {
        passIndex = m_ShadowCasterPassIndex;
        return m_ShadowCasterPass;
    }
    // The first subshader whose tag has exactly the value, -1 for none.
    int FindSubShaderWithTag(ShaderTagID tag, ShaderTagID value) const;

    Tintwork::RuntimeShader* GetRuntimeShader() const { return m_RuntimeShader; }
    // False while the shader draws as the error shader (or is not built):
    // render loops skip their optional passes then.
    bool IsSupported() const { return m_RuntimeShader != nullptr && m_RuntimeShader != GetDefaultRuntimeShader(); }
    bool NeedsRebuild() const { return m_NeedsRebuild; }
    // Null once the shader is built.
    SerializedShader* GetParsedForm() const { return m_ParsedForm; }
    const dynamic_array<uint8_t>& GetDecompressedBlob() const { return m_DecompressedBlob; }
    dynamic_array<uint8_t>& GetDecompressedBlob() { return m_DecompressedBlob; }
    dynamic_array<ShaderPPtr>& GetDependencies() { return m_Dependencies; }
    bool IsBaked() const { return m_ShaderIsBaked; }
    void SetBaked(bool baked) { m_ShaderIsBaked = baked; }

    static int GetGlobalMaximumLOD();
    // Loaded from the built-in resources on first use; null stays null and
    // is tried again on the next call.
    static Shader* GetErrorShader();
    // The error shader when it is loaded; never loads it.
    static Shader* GetLoadedErrorShader();
    static Shader* GetClearShader();
    // The error shader's runtime shader; null until it is loaded.
    static Tintwork::RuntimeShader* GetDefaultRuntimeShader();

    static void ScheduleRevertToDefault(Shader* shader);
    static void ScheduleReselect(Shader* shader);
    // Reselects, then reverts, the listed shaders and tells the materials.
    static void ProcessPendingShaderChanges();

    // Drops the runtime shader without freeing it when it is the one given
    // (the default runtime shader, freed at shutdown).
    void ForgetRuntimeShader(const Tintwork::RuntimeShader* runtime)
    {
        if (m_RuntimeShader == runtime)
        {
            m_RuntimeShader = nullptr;
            m_ShadowCasterPass = nullptr;
            m_ShadowCasterPassIndex = 0;
        }
    }

private:
    void ReleaseRuntimeShader();
    void ReleaseParsedForm();
    void FindShaderWideShadowCaster();

    Tintwork::RuntimeShader* m_RuntimeShader;
    Tintwork::Pass* m_ShadowCasterPass = nullptr;
    int32_t m_ShadowCasterPassIndex = 0;
    core::string m_ShaderName;
    dynamic_array<uint8_t> m_DecompressedBlob;
    dynamic_array<ShaderPPtr> m_Dependencies;
    bool m_ShaderIsBaked = false;
    bool m_NeedsRebuild = false;
    SerializedShader* m_ParsedForm;
    // A rebuild was refused once for want of a parsed form.
    bool m_RebuildRefused = false;
};

template <class TransferFunction> void Shader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
        if (m_ParsedForm == nullptr)
            m_ParsedForm = CORVA_NEW(SerializedShader, kMemShader)();
    if (m_ParsedForm == nullptr)
    {
        // A built shader has no parsed form left to write.
        SerializedShader empty;
        TransferShaderFields(transfer, empty, m_DecompressedBlob, m_Dependencies, m_ShaderIsBaked);
        return;
    }
    TransferShaderFields(transfer, *m_ParsedForm, m_DecompressedBlob, m_Dependencies, m_ShaderIsBaked);
}

// Finds a shader that a fallback, a use pass or a dependency names: among the
// dependencies when baked, else through the script mapper, recording each
// found shader in the dependencies once.
Shader* FindDependencyShader(const core::string& name, dynamic_array<ShaderPPtr>& dependencies, bool baked);

// The (shader instance ID, value) pair that render code caches per shader;
// the shader code resets it to -1 when the shader it names changes.
struct ShaderCachedPair
{
    int32_t instanceID = 0;
    int32_t value = -1;
};
ShaderCachedPair& GetShaderCachedPair();

// Shaders destroyed so far, counted as each starts to go: a shader that a
// reference resolved to stays alive while the count stands still.
namespace ShaderDestroyCounter
{
inline std::atomic<uint64_t> s_Count{0};
} // namespace ShaderDestroyCounter
inline uint64_t GetShaderDestroyCount()
{
    return ShaderDestroyCounter::s_Count.load(std::memory_order_acquire);
}

// Ticks whenever a shader lookup that failed may now succeed: a shader made or
// built, or the built-in resources registered. A material whose shader was
// missing looks again only after a tick.
namespace ShaderArrivalCounter
{
inline std::atomic<uint64_t> s_Count{0};
} // namespace ShaderArrivalCounter
inline uint64_t GetShaderArrivalCount()
{
    return ShaderArrivalCounter::s_Count.load(std::memory_order_acquire);
}
inline void NoteShaderArrival()
{
    ShaderArrivalCounter::s_Count.fetch_add(1, std::memory_order_release);
}

// The materials' side of pending shader changes: invoked with null after
// them, so that every material unshares its data. A shader's destruction
// retargets the materials itself (OnShaderChangedForMaterials).
CallbackArray<Shader*>& GetShaderChangeMaterialCallbacks();

// Engine start-up and shutdown. Start-up makes the global pass context and
// the loader hooks; LoadErrorShader runs once the built-in resources are
// registered. Cleanup releases the default runtime shader (before the
// built-in resources go); the context goes after them.
void InitializeShaderRuntime();
void LoadErrorShader();
void CleanupShaderRuntime();
void CleanupShaderPassContext();
