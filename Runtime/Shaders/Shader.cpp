/*
 * Keeps the runtime shader behind each shader asset: built once from the parsed form, shared when
 * the build fails, replaced when the device drops it. PrepareAfterLoad marks a shader, and
 * AfterLoad builds it through EnsureBuilt. File-wide pointers hold the error shader, the clear
 * shader and the default runtime shader; comparing with that default is how the code tells a
 * shared runtime shader from an owned one. Later changes are queued as instance IDs and take
 * effect in ProcessPendingShaderChanges, which tells the materials last. At shutdown the default
 * is taken out of every shader before it is freed.
 */
#include "Runtime/Shaders/Shader.h"

#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderConstruction.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <climits>

CORVA_IMPLEMENT_OBJECT_CLASS(Shader);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Shader)

namespace
{
// Not an owning pointer: the destructor clears it when the shader it names goes, and the next
// GetErrorShader loads again.
Shader* s_ErrorShader = nullptr;
Shader* s_ClearShader = nullptr;
// Comes from the error shader but is not freed with it, since ReleaseRuntimeShader passes it over.
// Only CleanupShaderRuntime deletes it.
Tintwork::RuntimeShader* s_DefaultRuntimeShader = nullptr;

// Holds instance IDs, not pointers, so a shader destroyed between being listed and being processed
// resolves to null and is skipped.
dynamic_array<int32_t>& RevertList()
{
    static dynamic_array<int32_t> s_List(kMemShader);
    return s_List;
}

dynamic_array<int32_t>& ReselectList()
{
    static dynamic_array<int32_t> s_List(kMemShader);
    return s_List;
}

void ResetCachedPairFor(const Shader& shader)
{
    ShaderCachedPair& pair = GetShaderCachedPair();
    if (pair.instanceID == shader.GetInstanceID())
        pair.value = -1;
}

// The shader-wide shadow-caster pass: the first pass of any subshader whose
// light mode is the shadow caster.
Tintwork::Pass* FindShadowCaster(const Tintwork::RuntimeShader& runtime, int32_t& passIndex)
{
    // The index counts within the subshader that holds the pass, and that subshader is not
    // reported: a caster at pass 1 of subshader 2 gives 1.
    for (size_t s = 0; s < runtime.GetSubShaderCount(); ++s)
    {
        const Tintwork::SubShader& subShader = *runtime.GetSubShader(s);
        for (int p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p)->GetTag(shadertag::kLightMode) == shadertag::kShadowCaster)
            {
                passIndex = p;
                return subShader.GetPass(p);
            }
    }
    passIndex = 0;
    return nullptr;
}

Shader* LoadBuiltinShader(const char* name)
{
    BuiltinResourceManager* builtins = GetBuiltinResourceManager();
    Object* object = builtins != nullptr ? builtins->GetResource(&TypeRecords::Shader, name) : nullptr;
    return object != nullptr ? static_cast<Shader*>(object) : nullptr;
}

Shader* ResolveShader(int32_t instanceID)
{
    // The type is checked before the cast because an instance ID can name any kind of object.
    Object* object = PPtr<Object>(instanceID).Resolve();
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}

// The error shader's first pass of its active subshader, drawn in place of
// passes that have nothing usable left.
const Tintwork::ShaderState* ErrorShaderPass()
{
    Shader* error = Shader::GetErrorShader();
    const Tintwork::RuntimeShader* runtime = error != nullptr ? error->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        return nullptr;
    // An active index out of range reads subshader 0: with two subshaders, both -1 and 2 do. The
    // count test above guarantees that subshader 0 exists.
    const int active = runtime->m_ActiveSubShader;
    const Tintwork::SubShader* subShader =
        runtime->GetSubShader(active >= 0 && size_t(active) < runtime->GetSubShaderCount() ? size_t(active) : 0);
    return subShader->GetPassCount() > 0 ? &subShader->GetPass(0)->m_State : nullptr;
}

// A shader by instance ID for the warm-up, with its runtime shader.
Shader* ResolveShaderWithRuntime(int32_t instanceID, Tintwork::RuntimeShader*& runtime)
{
    Shader* shader = ResolveShader(instanceID);
    runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return shader;
}

void ClearPendingLists(void*)
{
    RevertList().clear_dealloc();
    ReselectList().clear_dealloc();
}

// There is nothing to initialise; the cleanup gives back the lists' memory, which a plain clear
// would keep.
RegisterRuntimeInitializeAndCleanup s_PendingListsRegistration(nullptr, &ClearPendingLists);
} // namespace

// Starts on the default runtime shader, which is null until the error shader has been loaded.
// PrepareAfterLoad relies on this start value to recognise a shader that was not built yet.
Shader::Shader(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_RuntimeShader(s_DefaultRuntimeShader), m_ShaderName(kMemShader),
      m_DecompressedBlob(kMemShader), m_Dependencies(kMemShader),
      m_ParsedForm(CORVA_NEW(SerializedShader, kMemShader)())
{
    InitializeShaderGlobalMaximumLOD();
    // A shader made off the main thread skips this step and gets its runtime state from
    // EnsureBuilt.
    if (mode != kCreateObjectFromNonMainThread)
        SetupRuntimeState();
    NoteShaderArrival();
}

Shader::~Shader()
{
    // Counted before anything is released, so code that compares counts sees the change before the
    // shader's parts go.
    ShaderDestroyCounter::s_Count.fetch_add(1, std::memory_order_release);
    if (s_ErrorShader == this)
        s_ErrorShader = nullptr;
    if (s_ClearShader == this)
        s_ClearShader = nullptr;
    // Destroyed without CleanupBeforeDestroy (a failed load).
    ReleaseRuntimeShader();
    ReleaseParsedForm();
}

// Leaves the pointer null, so the destructor can call it again after CleanupBeforeDestroy without
// a second delete.
void Shader::ReleaseRuntimeShader()
{
    if (m_RuntimeShader != nullptr && m_RuntimeShader != s_DefaultRuntimeShader)
        CORVA_DELETE(m_RuntimeShader, kMemShader);
    m_RuntimeShader = nullptr;
}

void Shader::ReleaseParsedForm()
{
    if (m_ParsedForm != nullptr)
        CORVA_DELETE(m_ParsedForm, kMemShader);
    m_ParsedForm = nullptr;
}

void Shader::CleanupBeforeDestroy()
{
    ShaderDestroyCounter::s_Count.fetch_add(1, std::memory_order_release);
    // The cached value belongs to the runtime shader released next, so it is reset while the
    // shader can still be matched by its ID.
    ResetCachedPairFor(*this);
    ReleaseRuntimeShader();
    ReleaseParsedForm();
    // Directly, not through the listener: no material record may keep a
    // destroyed shader, whether or not the material class registered it.
    OnShaderChangedForMaterials(this);
    Super::CleanupBeforeDestroy();
}

void Shader::PrepareAfterLoad()
{
    // Leaves a shader with its own runtime shader alone. One made before the default was loaded
    // holds null; if the default has arrived since, this returns too, and EnsureBuilt then builds
    // because of the null pointer instead of the mark.
    if (m_RuntimeShader != s_DefaultRuntimeShader)
        return;
    m_RuntimeShader = nullptr;
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;
    m_NeedsRebuild = true;
}

void Shader::AfterLoad(int32_t /*mode*/)
{
    EnsureBuilt();
}

void Shader::SetName(const char* name)
{
    m_ShaderName.assign(name != nullptr ? name : "");
}

void Shader::EnsureBuilt()
{
    // A null runtime shader counts as not built even without the mark. The arrival is noted last,
    // so a material that looks again after the tick finds the finished shader.
    if (!m_NeedsRebuild && m_RuntimeShader != nullptr)
        return;
    BuildRuntimeShader();
    SetupRuntimeState();
    NoteShaderArrival();
}

void Shader::BuildRuntimeShader()
{
    // Cleared before the build, because FindDependencyShader builds shaders that still carry the
    // mark. A shader that names itself as a fallback, directly or through others, would otherwise
    // be built again inside its own build without end.
    m_NeedsRebuild = false;
    if (m_ParsedForm == nullptr)
    {
        // The parsed form went with the first build: there is nothing to build
        // from, so the shader keeps drawing as the error shader.
        if (!m_RebuildRefused)
            LogReportFormat(kLogModeWarning, GetInstanceID(),
                            "Shader '%s' was already built and has no parsed form left; it stays on the default "
                            "shader",
                            m_ShaderName.c_str());
        m_RebuildRefused = true;
        if (m_RuntimeShader == nullptr)
            m_RuntimeShader = s_DefaultRuntimeShader;
        return;
    }
    if (m_RuntimeShader != s_DefaultRuntimeShader)
    {
        // The shadow-caster pointer still refers into the old runtime shader during the build; it
        // is cleared below and found again by SetupRuntimeState.
        ResetCachedPairFor(*this);
        ReleaseRuntimeShader();
    }
    // A parsed form without a name leaves the name set earlier in place.
    if (!m_ParsedForm->m_Name.empty())
        m_ShaderName = m_ParsedForm->m_Name;

    Tintwork::RuntimeShader* built =
        Tintwork::CreateSupportedRuntimeShader(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this);

    // Released only after the build, because the variants are unpacked from the decompressed blob,
    // reached through the owner passed above. From here on the shader cannot be built again unless
    // it is read again.
    ReleaseParsedForm();
    m_DecompressedBlob.clear_dealloc();
    m_ShadowCasterPass = nullptr;
    m_ShadowCasterPassIndex = 0;

    if (built == nullptr)
    {
        PrintfConsole("WARNING: Shader Unsupported: '%s' - Setting to default shader.\n", m_ShaderName.c_str());
        m_RuntimeShader = s_DefaultRuntimeShader;
    }
    else
        m_RuntimeShader = built;
}

void Shader::SetupRuntimeState()
{
    if (m_RuntimeShader == nullptr)
    {
        m_ShadowCasterPassIndex = 0;
        return;
    }
    // The default runtime shader's selection is the error shader's own.
    if (m_RuntimeShader != s_DefaultRuntimeShader || s_ErrorShader == this)
        m_RuntimeShader->PostLoad(GetNameString().c_str(), GetInstanceID());
    // Also done for the default runtime shader, so a shader that fell back to it reports the error
    // shader's caster, if there is one.
    FindShaderWideShadowCaster();
}

void Shader::FindShaderWideShadowCaster()
{
    m_ShadowCasterPass =
        m_RuntimeShader != nullptr ? FindShadowCaster(*m_RuntimeShader, m_ShadowCasterPassIndex) : nullptr;
    if (m_RuntimeShader == nullptr)
        m_ShadowCasterPassIndex = 0;
}

Tintwork::Pass* Shader::GetShadowCasterPass(int subShaderIndex, int& passIndex) const
{
    // The index belongs to the returned pass. When the subshader's own caster index is out of
    // range, such as 3 with three passes, the shader-wide caster is returned, and its index may
    // count within another subshader; do not use it with subShaderIndex.
    passIndex = 0;
    if (m_RuntimeShader == nullptr || subShaderIndex < 0 ||
        size_t(subShaderIndex) >= m_RuntimeShader->GetSubShaderCount())
        return nullptr;
    const Tintwork::SubShader& subShader = *m_RuntimeShader->GetSubShader(size_t(subShaderIndex));
    if (!subShader.m_CastsShadows)
        return nullptr;
    if (subShader.m_ShadowCasterPass >= 0 && subShader.m_ShadowCasterPass < subShader.GetPassCount())
    {
        passIndex = subShader.m_ShadowCasterPass;
        return subShader.GetPass(passIndex);
    }
    passIndex = m_ShadowCasterPassIndex;
    return m_ShadowCasterPass;
}

int Shader::GetActiveSubShaderIndex() const
{
    return m_RuntimeShader != nullptr ? m_RuntimeShader->m_ActiveSubShader : 0;
}

int Shader::FindSubShaderWithTag(ShaderTagID tag, ShaderTagID value) const
{
    // A subshader without the tag never matches, whatever value is asked for.
    if (m_RuntimeShader == nullptr)
        return -1;
    for (size_t i = 0; i < m_RuntimeShader->GetSubShaderCount(); ++i)
    {
        const Tintwork::SubShader& subShader = *m_RuntimeShader->GetSubShader(i);
        const auto found = subShader.m_Tags.find(tag);
        if (found != subShader.m_Tags.end() && found->second == value)
            return int(i);
    }
    return -1;
}

int Shader::GetGlobalMaximumLOD()
{
    return GetShaderGlobalMaximumLOD();
}

Shader* Shader::GetLoadedErrorShader()
{
    return s_ErrorShader;
}

Shader* Shader::GetErrorShader()
{
    // The first error shader loaded gives its runtime shader to all as the default. From then on
    // that runtime shader is shared, and no Shader object frees it, the error shader included.
    if (s_ErrorShader != nullptr)
        return s_ErrorShader;
    s_ErrorShader = LoadBuiltinShader("Internal-ErrorShader.shader");
    // A reloaded error shader leaves the default that other shaders hold.
    if (s_ErrorShader != nullptr && s_DefaultRuntimeShader == nullptr)
        s_DefaultRuntimeShader = s_ErrorShader->m_RuntimeShader;
    return s_ErrorShader;
}

Shader* Shader::GetClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = LoadBuiltinShader("Internal-Clear.shader");
    return s_ClearShader;
}

Tintwork::RuntimeShader* Shader::GetDefaultRuntimeShader()
{
    return s_DefaultRuntimeShader;
}

void Shader::ScheduleRevertToDefault(Shader* shader)
{
    // Only queues the ID. Nothing is freed in this call, so passes the caller holds are not
    // destroyed by it.
    RevertList().push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ScheduleReselect(Shader* shader)
{
    ReselectList().push_back(shader != nullptr ? shader->GetInstanceID() : 0);
}

void Shader::ProcessPendingShaderChanges()
{
    dynamic_array<int32_t>& revert = RevertList();
    dynamic_array<int32_t>& reselect = ReselectList();
    if (revert.empty() && reselect.empty())
        return;

    // Reselection runs first because it can add to the revert list: a shader whose last subshader
    // is removed here goes to the default in the same call.
    for (size_t i = 0; i < reselect.size(); ++i)
    {
        Shader* shader = ResolveShader(reselect[i]);
        if (shader == nullptr || shader->m_RuntimeShader == nullptr ||
            shader->m_RuntimeShader == s_DefaultRuntimeShader)
            continue;
        // The cached shadow caster may lie in a subshader removed by this call, so it is looked up
        // again before anyone reads it.
        shader->m_RuntimeShader->RemoveUnsupportedSubShaders();
        if (shader->m_ShadowCasterPass != nullptr)
            shader->FindShaderWideShadowCaster();
        if (shader->m_RuntimeShader->GetSubShaderCount() == 0)
            revert.push_back(reselect[i]);
    }
    reselect.clear();

    for (size_t i = 0; i < revert.size(); ++i)
    {
        // An ID may be listed twice, once by request and once by the loop above. The second time
        // the shader already holds the default and is skipped.
        Shader* shader = ResolveShader(revert[i]);
        if (shader == nullptr || shader->m_RuntimeShader == s_DefaultRuntimeShader)
            continue;
        ResetCachedPairFor(*shader);
        shader->ReleaseRuntimeShader();
        shader->m_RuntimeShader = s_DefaultRuntimeShader;
        shader->m_ShadowCasterPass = nullptr;
        shader->m_ShadowCasterPassIndex = 0;
    }
    revert.clear();

    // Sent after both lists are settled, so materials see the final runtime shaders. It is not
    // sent when nothing was listed.
    GetShaderChangeMaterialCallbacks().Invoke(nullptr);
}

Shader* FindDependencyShader(const core::string& name, dynamic_array<ShaderPPtr>& dependencies, bool baked)
{
    Shader* found = nullptr;
    if (!baked)
    {
        ScriptMapper* mapper = GetScriptMapper();
        found = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    }
    else
    {
        const char* translation = TranslateLegacyShaderName(name);
        for (size_t i = 0; i < dependencies.size() && found == nullptr; ++i)
        {
            Shader* shader = ResolveShader(dependencies[i].instanceID);
            if (shader == nullptr)
                continue;
            // The name may be known only after the build, which copies it from the parsed form, so
            // a shader is built before its name is compared.
            if (shader->NeedsRebuild())
                shader->EnsureBuilt();
            const core::string& shaderName = shader->GetNameString();
            if (shaderName == name || (translation != nullptr && shaderName == translation))
                found = shader;
        }
    }
    if (found == nullptr)
        return nullptr;
    // A shader found through the script mapper may not be built yet; it is built here so that the
    // caller can take its runtime shader at once. If that build fails, the shader is still
    // returned, holding the default.
    if (found->NeedsRebuild())
        found->EnsureBuilt();
    if (!baked)
    {
        const int32_t id = found->GetInstanceID();
        bool listed = false;
        for (const ShaderPPtr& dependency : dependencies)
            listed = listed || dependency.instanceID == id;
        if (!listed)
            dependencies.push_back(ShaderPPtr{id});
    }
    return found;
}

ShaderCachedPair& GetShaderCachedPair()
{
    static ShaderCachedPair s_Pair;
    return s_Pair;
}

CallbackArray<Shader*>& GetShaderChangeMaterialCallbacks()
{
    static CallbackArray<Shader*> s_Callbacks;
    return s_Callbacks;
}

void InitializeShaderRuntime()
{
    InitializeShaderGlobalMaximumLOD();
    GetGlobalShaderPassContext();
    // Requests that arrive through the two list hooks end up in the pending lists. One more hook,
    // findShader, is set by CreateRuntimeShader at each build.
    ShaderLoaderHooks& hooks = GetShaderLoaderHooks();
    hooks.getErrorShaderPass = &ErrorShaderPass;
    hooks.listForCleanup = &Shader::ScheduleRevertToDefault;
    hooks.listForReplacement = &Shader::ScheduleReselect;
    hooks.resolveShader = &ResolveShaderWithRuntime;
}

void LoadErrorShader()
{
    // The returned pointer is not needed: the call matters because it also sets the default
    // runtime shader.
    Shader::GetErrorShader();
}

void CleanupShaderRuntime()
{
    // With the default set to null, ReleaseRuntimeShader can no longer tell it from an owned
    // runtime shader. A shader still pointing at it would delete it a second time, which is why
    // every shader in the object table forgets it first.
    Tintwork::RuntimeShader* defaults = s_DefaultRuntimeShader;
    s_DefaultRuntimeShader = nullptr;
    if (defaults != nullptr)
    {
        // Nothing may keep pointing at what is freed here.
        if (ObjectTable* table = GetObjectTable())
            table->ForEach(
                [defaults](int32_t, Object* object)
                {
                    if (object != nullptr && object->Is<Shader>())
                        static_cast<Shader*>(object)->ForgetRuntimeShader(defaults);
                });
        CORVA_DELETE(defaults, kMemShader);
    }
}

void CleanupShaderPassContext()
{
    // The context object stays alive; only these fields are reset, and its property sheet is left
    // alone.
    ShaderPassContext& context = GetGlobalShaderPassContext();
    context.header = 0;
    context.keywords.Reset();
    context.setStencilState = 1;
    context.jobifiedRendering = 0;
}
