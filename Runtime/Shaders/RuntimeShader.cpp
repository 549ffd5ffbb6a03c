/*
 * Keeps the runtime form of a shader: subshaders made of passes, cut down to what the device
 * supports, with the render queue, tags and best subshader for each render path worked out from
 * them. Pruning comes first, because it reads the pass tags into the light modes and flags that
 * PostLoad uses. Passes are counted and shared between a subshader and its fallback copies, while
 * each subshader belongs to one shader. The global LOD limit and the current pipeline name also
 * steer PostLoad's choice, so a change to either shows only after PostLoad runs again.
 */
#include "Runtime/Shaders/RuntimeShader.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTagRegistry.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
// Indexed by light mode. The entries other than 6 stand at indexes 1 to 7, 10 and 12, which are
// exactly the bits set in kLightModesWithPath, so the two must change together.
const int kRenderPathOfLightMode[kPassTypeCount] = {6, 0, 1, 1, 2, 2, 3, 3, 6, 6, 4, 6, 5, 6};

// Light modes that give a render-path bit.
constexpr uint32_t kLightModesWithPath = 0x14FE;

struct QueueName
{
    const char* name;
    int32_t queue;
};
// Names are in upper case because ParseQueueName compares them with upper-cased text.
const QueueName kQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

// Changes ASCII letters only, so the result does not depend on the locale.
core::string UpperCase(const core::string& text)
{
    core::string upper(text);
    for (size_t i = 0; i < upper.size(); ++i)
        if (upper[i] >= 'a' && upper[i] <= 'z')
            upper[i] = char(upper[i] - 'a' + 'A');
    return upper;
}

// The range test comes first, so that the shift count stays valid.
bool ContributesPath(int lightMode)
{
    return lightMode >= 0 && lightMode < kPassTypeCount && (kLightModesWithPath >> lightMode & 1) != 0;
}

// Gives 0 for an absent tag. Callers that must tell an absent tag from a present one use HasTag.
ShaderTagID FindTag(const SerializedTagMap::TagMap& tags, ShaderTagID tag)
{
    auto found = tags.find(tag);
    return found != tags.end() ? found->second : 0;
}

// Leaves queue as it was when the tag is absent or cannot be parsed, so callers store their
// default first. Only the unparsable case is logged.
void ParseQueueTag(const SerializedTagMap::TagMap& tags, int32_t& queue, const char* shaderObjectName,
                   int32_t instanceID)
{
    auto found = tags.find(shadertag::kQueue);
    if (found == tags.end())
        return;
    const core::string text = GetShaderTagName(found->second);
    if (!ParseQueueName(text, queue))
        LogReportFormat(kLogModeError, instanceID, "Shader %s uses undefined Queue: '%s'",
                        shaderObjectName != nullptr ? shaderObjectName : "Unknown", text.c_str());
}
} // namespace

int GetRenderPathOfLightMode(int lightMode)
{
    return lightMode >= 0 && lightMode < kPassTypeCount ? kRenderPathOfLightMode[lightMode] : kRenderPathNone;
}

// Accepts a queue name in any case, alone or followed by a number: "Geometry" gives 2000,
// "Geometry+10" gives 2010 and "Transparent-5" gives 2995. On failure it returns false and leaves
// queue untouched.
bool ParseQueueName(const core::string& text, int32_t& queue)
{
    const core::string upper = UpperCase(text);
    for (const QueueName& name : kQueueNames)
    {
        const size_t length = std::strlen(name.name);
        if (upper.size() < length || std::strncmp(upper.c_str(), name.name, length) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = name.queue;
            return true;
        }
        const char* rest = upper.c_str() + length;
        char* end = nullptr;
        const long number = std::strtol(rest, &end, 10);
        // Text that follows the name but holds no number does not match, as in "GeometryX".
        if (end == rest)
            continue;
        // Saturated: a huge offset must not wrap the queue around.
        // The offset is clamped to a range the sum cannot leave, then the sum to 32 bits.
        const long long offset = std::clamp<long long>(number, -(1LL << 40), 1LL << 40);
        queue = int32_t(std::clamp<long long>(name.queue + offset, INT_MIN, INT_MAX));
        return true;
    }
    return false;
}

namespace
{
constinit int32_t s_MaximumLOD = INT_MAX;
// True until the limit is first initialised, and again after the subsystem stops.
constinit bool s_MaximumLODArmed = true;

void StartCallback(void*)
{
    StartShaderSubsystem();
}

void StopCallback(void*)
{
    StopShaderSubsystem();
}

// Before the property names (order 0).
RegisterRuntimeInitializeAndCleanup s_ShaderSubsystem(&StartCallback, &StopCallback, -1);
} // namespace

// Hands out a reference, so callers change the limit by writing through it.
int32_t& GetShaderGlobalMaximumLOD()
{
    return s_MaximumLOD;
}

core::string& GetCurrentRenderPipelineName()
{
    static core::string s_Name;
    return s_Name;
}

// Resets the limit once per subsystem run. Later calls do nothing, so a limit set in the meantime
// survives them.
void InitializeShaderGlobalMaximumLOD()
{
    if (!s_MaximumLODArmed)
        return;
    s_MaximumLODArmed = false;
    s_MaximumLOD = INT_MAX;
}

void StartShaderSubsystem()
{
    ShaderKeywordMap::RegisterBuiltinKeywords();
    InitializeShaderTags();
    GetCurrentRenderPipelineName().clear();
}

// Undoes the start in reverse order, tags before keywords, and arms the LOD limit so that the next
// run resets it.
void StopShaderSubsystem()
{
    CleanupShaderTags();
    ShaderKeywordMap::Cleanup();
    s_MaximumLODArmed = true;
    GetCurrentRenderPipelineName() = core::string();
}

// Errors sort before warnings, then by file, code, position and message. Two entries that agree in
// all five are equivalent, so an ordered set keeps one of them.
bool ShaderError::operator<(const ShaderError& other) const
{
    if (warning != other.warning)
        return warning < other.warning;
    if (const int c = std::strcmp(file.c_str(), other.file.c_str()); c != 0)
        return c < 0;
    if (code != other.code)
        return code < other.code;
    if (position != other.position)
        return position < other.position;
    return std::strcmp(message.c_str(), other.message.c_str()) < 0;
}

void AddShaderError(ShaderErrors& errors, const core::string& message, int32_t code, bool warning)
{
    ShaderError error;
    error.message = message;
    error.code = code;
    error.warning = warning;
    errors.insert(error);
}

namespace Tintwork
{
Pass::Pass(int32_t kind) : m_Kind(kind), m_ReferencedNames(kMemShader) {}

// Drops one reference and deletes the pass with the last one, so the caller must not use its
// pointer afterwards.
void Pass::Release()
{
    if (--m_RefCount == 0)
        CORVA_DELETE(this, kMemShader);
}

ShaderTagID Pass::GetTag(ShaderTagID tag) const
{
    return FindTag(m_Tags, tag);
}

// Derives m_LightMode and m_Flags from the tags. A pass without a light mode tag counts as
// kPassAlways, while one whose value is not recognised becomes kPassNeverExecuted.
void Pass::ReadTags()
{
    auto lightMode = m_Tags.find(shadertag::kLightMode);
    if (lightMode == m_Tags.end())
        m_LightMode = kPassAlways;
    else
    {
        const int type = FindShaderPassType(lightMode->second);
        m_LightMode = type >= 0 ? type : kPassNeverExecuted;
    }
    // Cleared first so that a second read does not keep old flags. The options are searched for as
    // substrings, so one tag value can name several.
    m_Flags = 0;
    if (HasTag(shadertag::kRequireOptions) &&
        UpperCase(GetShaderTagName(GetTag(shadertag::kRequireOptions))).find("SOFTVEGETATION") != core::string::npos)
        m_Flags |= kPassFlagSoftVegetation;
    if (HasTag(shadertag::kPassFlags) &&
        UpperCase(GetShaderTagName(GetTag(shadertag::kPassFlags))).find("ONLYDIRECTIONAL") != core::string::npos)
        m_Flags |= kPassFlagOnlyDirectional;
}

// A grab pass needs only the npotRT capability. A normal pass needs both a vertex and a fragment
// program before its state is asked, and any other kind is unsupported.
bool Pass::IsSupported(const char* shaderName) const
{
    if (m_Kind == kPassKindGrab)
        return GetGraphicsCaps().npotRT != 0;
    if (m_Kind != kPassKindNormal)
        return false;
    if (m_State.GetStageProgram(kShaderStageVertex) == nullptr)
    {
        PrintfConsole("WARNING: Shader Unsupported: '%s' - Pass '%s' has no vertex shader\n", shaderName,
                      m_Name.c_str());
        return false;
    }
    if (m_State.GetStageProgram(kShaderStageFragment) == nullptr)
    {
        PrintfConsole("WARNING: Shader Unsupported: '%s' - Pass '%s' has no fragment shader\n", shaderName,
                      m_Name.c_str());
        return false;
    }
    return m_State.IsSupported();
}

SubShader::SubShader() : m_Passes(kMemShader) {}

// Shares the passes instead of copying them. The render path mask, queue and forward flags are not
// taken over; PostLoad works them out for the copy.
SubShader::SubShader(const SubShader& fallback)
    : m_Tags(fallback.m_Tags), m_LOD(fallback.m_LOD), m_CastsShadows(fallback.m_CastsShadows),
      m_ShadowCasterPass(fallback.m_ShadowCasterPass), m_Passes(kMemShader)
{
    for (int i = 0; i < fallback.m_PassCount; ++i)
    {
        // AddPass takes over a reference without adding one, so the copy needs its own here;
        // otherwise both destructors would release the same one.
        fallback.m_Passes[i]->Retain();
        AddPass(fallback.m_Passes[i]);
    }
}

SubShader::~SubShader()
{
    for (Pass* pass : m_Passes)
        pass->Release();
}

// Takes over the caller's reference. m_PassCount mirrors the array's size and must be updated
// wherever the array changes.
void SubShader::AddPass(Pass* pass)
{
    m_Passes.push_back(pass);
    m_PassCount = int32_t(m_Passes.size());
}

// The release may delete the pass, so anything needed from it must be read before this call. The
// index is not checked.
void SubShader::RemovePassAt(int index)
{
    m_Passes[index]->Release();
    m_Passes.erase(m_Passes.begin() + index);
    m_PassCount = int32_t(m_Passes.size());
}

ShaderTagID SubShader::GetTag(ShaderTagID tag) const
{
    return FindTag(m_Tags, tag);
}

// Compares the tag itself rather than m_LightMode, so it does not depend on ReadTags. Gives -1
// when there is none.
int SubShader::FindShadowCasterPass() const
{
    for (int i = 0; i < m_PassCount; ++i)
        if (m_Passes[i]->GetTag(shadertag::kLightMode) == shadertag::kShadowCaster)
            return i;
    return -1;
}

// Each pass added to out carries a new reference that the caller must release.
void SubShader::CollectPassesByName(const core::string& name, dynamic_array<Pass*>& out) const
{
    for (int i = 0; i < m_PassCount; ++i)
        if (m_Passes[i]->m_Name == name)
        {
            m_Passes[i]->Retain();
            out.push_back(m_Passes[i]);
        }
}

// Removes passes the device cannot run, then those that would leave a lighting path half served.
// False means that the whole subshader has to go. For example, an unsupported pass of light mode 4
// belongs to path 2, so the remaining passes of modes 4 and 5 are removed with it.
bool SubShader::RemoveUnsupportedPasses(const char* shaderName)
{
    if (m_PassCount > 0)
    {
        uint32_t paths = 0;
        uint32_t lightModes = 0;
        bool removed = false;
        // The index moves on only past a kept pass, since a removal shifts the next pass into the
        // same place.
        for (int i = 0; i < m_PassCount;)
        {
            Pass* pass = m_Passes[i];
            // Read before the support test, as the second loop needs the light modes of the kept
            // passes too.
            pass->ReadTags();
            if (pass->IsSupported(shaderName))
            {
                ++i;
                continue;
            }
            const ShaderTagID lightMode = pass->GetTag(shadertag::kLightMode);
            // A pass without a light mode, or one of the vertex-lit ones, cannot be dropped alone.
            // The list may already be partly pruned at this return, which does no harm as the
            // caller deletes the subshader.
            if (!pass->HasTag(shadertag::kLightMode) || lightMode == shadertag::kVertex ||
                lightMode == shadertag::kVertexLM || lightMode == shadertag::kVertexLMRGBM)
                return false;
            // Noted before RemovePassAt, which may delete the pass.
            if (ContributesPath(pass->m_LightMode))
                paths |= 1u << GetRenderPathOfLightMode(pass->m_LightMode);
            lightModes |= 1u << pass->m_LightMode;
            RemovePassAt(i);
            removed = true;
        }
        if (removed)
        {
            for (int i = 0; i < m_PassCount;)
            {
                const int mode = m_Passes[i]->m_LightMode;
                const int path = GetRenderPathOfLightMode(mode);
                // The mode test catches passes of a removed mode that has no render path.
                if ((path != kRenderPathNone && (paths >> path & 1) != 0) || (lightModes >> mode & 1) != 0)
                    RemovePassAt(i);
                else
                    ++i;
            }
            // Removals shift the indexes, so a known shadow caster is looked up again; -1 needs no
            // new search.
            if (m_ShadowCasterPass != -1)
                m_ShadowCasterPass = FindShadowCasterPass();
        }
        if (m_PassCount > 0)
            return true;
    }
    PrintfConsole("WARNING: Shader Unsupported: '%s' - All passes removed\n", shaderName);
    return false;
}

// Rebuilds the summary of the passes from scratch. It relies on m_LightMode and m_Flags, so the
// tags must have been read before.
void SubShader::PostLoad(const char* shaderObjectName, int32_t instanceID)
{
    m_RenderPathMask = 0;
    m_HasForwardAdd = m_ForwardBaseDirectionalOnly = m_ForwardAddSupportsShadows = m_ClassicPath = false;
    bool hasAlways = false;
    for (int i = 0; i < m_PassCount; ++i)
    {
        const Pass& pass = *m_Passes[i];
        const int mode = pass.m_LightMode;
        if (ContributesPath(mode))
            m_RenderPathMask |= 1u << GetRenderPathOfLightMode(mode);
        // 0xD selects paths 0, 2 and 3. The mask given to ALWAYS-only subshaders is set after this
        // loop and so does not make them classic.
        m_ClassicPath = m_ClassicPath || (m_RenderPathMask & 0xD) != 0;
        if (mode == kPassAlways)
            hasAlways = true;
        if (mode == kPassForwardBase && (pass.m_Flags & kPassFlagOnlyDirectional) != 0)
            m_ForwardBaseDirectionalOnly = true;
        if (mode == kPassForwardAdd)
        {
            m_HasForwardAdd = true;
            // Shadow support comes from the pass's tag or from any stage program with shadow
            // variants.
            bool shadows = pass.HasTag(shadertag::kShadowSupport);
            for (int stage = 0; stage < kShaderStageCount; ++stage)
            {
                const ShaderProgram* program = pass.m_State.GetStageProgram(stage);
                shadows = shadows || (program != nullptr && program->HasShadowVariants());
            }
            if (shadows)
                m_ForwardAddSupportsShadows = true;
        }
    }
    // ALWAYS-only subshaders serve the vertex-lit and forward paths.
    if (m_RenderPathMask == 0 && hasAlways)
        m_RenderPathMask = 5;
    m_ShadowCasterPass = FindShadowCasterPass();
    // The tag only switches shadow casting off; nothing here switches it back on.
    if (GetTag(shadertag::kForceNoShadowCasting) == shadertag::kTrue)
        m_CastsShadows = false;
    // -1 stands for no queue of its own, and GetSubShaderQueue then answers with the shader's
    // queue.
    m_Queue = -1;
    ParseQueueTag(m_Tags, m_Queue, shaderObjectName, instanceID);
}

RuntimeShader::RuntimeShader()
    : m_Dependencies(kMemShader), m_StatePropertyNames(kMemShader), m_SubShaders(kMemShader),
      m_RemovedSubShaders(kMemShader)
{
}

RuntimeShader::~RuntimeShader()
{
    SetDefaultProperties(nullptr);
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        CORVA_DELETE(subShader, kMemShader);
}

// Compares with m_Name, so the shader's name has to be set first.
void RuntimeShader::SetFallbackName(const core::string& fallback)
{
    // A fallback to the shader itself would only repeat its subshaders.
    m_FallbackName = fallback == m_Name ? core::string() : fallback;
}

// Adds copies of the fallback's subshaders, which hold their own references to its passes and so
// do not need the fallback to stay alive.
void RuntimeShader::AddFallbackSubShaders(const char* serializedName)
{
    if (m_FallbackName.empty())
        return;
    const ShaderLoaderHooks& hooks = GetShaderLoaderHooks();
    const RuntimeShader* fallback = nullptr;
    const bool found = hooks.findShader != nullptr && hooks.findShader(m_FallbackName.c_str(), fallback);
    if (!found)
    {
        PrintfConsole("Shader '%s': fallback shader '%s' not found\n", serializedName, m_FallbackName.c_str());
        return;
    }
    // The hook can report the name as found and still give no runtime shader, so this case has its
    // own message.
    if (fallback == nullptr)
    {
        PrintfConsole("Shader '%s': failed to set fallback shader '%s'\n", serializedName, m_FallbackName.c_str());
        return;
    }
    for (const SubShader* subShader : fallback->m_SubShaders)
        AddSubShader(CORVA_NEW(SubShader, kMemShader)(*subShader));
}

// Missing dependencies are only reported and do not stop the work.
void RuntimeShader::ResolveDependencies(const char* serializedName)
{
    const ShaderLoaderHooks& hooks = GetShaderLoaderHooks();
    for (const auto& [key, name] : m_Dependencies)
    {
        const RuntimeShader* runtime = nullptr;
        if (hooks.findShader == nullptr || !hooks.findShader(name.c_str(), runtime))
            PrintfConsole("Shader '%s': dependency '%s' shader '%s' not found\n", serializedName, key.c_str(),
                          name.c_str());
    }
    // Pruned first, so that state property names are collected only from passes that remain.
    RemoveUnsupportedSubShaders();
    for (SubShader* subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->m_State.CollectStatePropertyNames(m_DefaultProperties, m_StatePropertyNames);
}

void RuntimeShader::SetDefaultProperties(ShaderPropertySheet* properties)
{
    // The new sheet is retained before the old one is released. Setting the same sheet again would
    // otherwise drop its last reference.
    if (properties != nullptr)
        properties->AddRef();
    if (m_DefaultProperties != nullptr)
        m_DefaultProperties->Release();
    m_DefaultProperties = properties;
}

// Prepares the state records of every pass under one key, the kind of record ApplyPass looks up by
// its stateKey.
void RuntimeShader::EnsureStateRecords(uint32_t key, const ShaderPropertySheet* material,
                                       const ShaderPropertySheet* global)
{
    for (SubShader* subShader : m_SubShaders)
        for (int i = 0; i < subShader->GetPassCount(); ++i)
            subShader->GetPass(i)->m_State.EnsureStateRecord(key, material, global);
}

void RuntimeShader::RemoveUnsupportedSubShaders()
{
    // Walks backwards so that an erase shifts only subshaders already visited. The kept ones stay
    // in order, and that order decides priority in PostLoad.
    for (size_t i = m_SubShaders.size(); i-- > 0;)
    {
        if (m_SubShaders[i]->RemoveUnsupportedPasses(m_Name.c_str()))
            continue;
        m_RemovedSubShaders.push_back(m_SubShaders[i]);
        m_SubShaders.erase(m_SubShaders.begin() + i);
    }
    for (SubShader* subShader : m_RemovedSubShaders)
        CORVA_DELETE(subShader, kMemShader);
    m_RemovedSubShaders.clear();
}

// Chooses the subshader for each render path and takes the shader's queue, projector and batching
// settings from the active one. Everything is computed anew, so it can run again after the LOD
// limit or pipeline changes.
void RuntimeShader::PostLoad(const char* shaderObjectName, int32_t instanceID)
{
    m_ClassicPath = false;
    for (SubShader* subShader : m_SubShaders)
    {
        subShader->PostLoad(shaderObjectName, instanceID);
        m_ClassicPath = m_ClassicPath || subShader->m_ClassicPath;
    }

    // The shader's own limit wins over the global one; -1 means it has none.
    const int32_t limit = m_MaximumLOD != -1 ? m_MaximumLOD : GetShaderGlobalMaximumLOD();
    const core::string& pipeline = GetCurrentRenderPipelineName();
    // A subshader needs passes and an LOD within the limit. One without a pipeline tag suits every
    // pipeline, while a tagged one must name the current pipeline exactly.
    const auto qualifies = [&](const SubShader& subShader)
    {
        if (subShader.GetPassCount() == 0 || subShader.m_LOD > limit)
            return false;
        if (!subShader.HasTag(shadertag::kRenderPipeline))
            return true;
        return GetShaderTagName(subShader.GetTag(shadertag::kRenderPipeline)) == pipeline;
    };

    m_ActiveSubShader = -1;
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        m_BestSubShader[path] = -1;
        for (size_t i = 0; i < m_SubShaders.size(); ++i)
        {
            if (!qualifies(*m_SubShaders[i]))
                continue;
            // The first qualifying subshader becomes active, whether or not it serves the path
            // being searched.
            if (m_ActiveSubShader == -1)
                m_ActiveSubShader = int32_t(i);
            if ((m_SubShaders[i]->m_RenderPathMask >> path & 1) != 0)
            {
                m_BestSubShader[path] = int32_t(i);
                break;
            }
        }
    }
    // A path is served only by a subshader no later than those of lower paths
    // (the lightmapped vertex-lit path excepted).
    for (int path = 0; path < kRenderPathCount; ++path)
    {
        // With subshader 0 serving only path 0 and subshader 1 only path 2, path 2 is dropped
        // because 0 comes before 1. Path 1 is not dropped, yet it counts as a lower path for those
        // after it.
        if (path == 1 || m_BestSubShader[path] == -1)
            continue;
        for (int lower = 0; lower < path; ++lower)
            if (m_BestSubShader[lower] != -1 && m_BestSubShader[lower] < m_BestSubShader[path])
            {
                m_BestSubShader[path] = -1;
                break;
            }
    }
    // When nothing qualifies, the first subshader is used, so the index below is valid whenever
    // the list is not empty.
    if (m_ActiveSubShader == -1)
        m_ActiveSubShader = 0;

    // Defaults are stored before the empty check, so a shader without subshaders still has a
    // usable queue.
    m_Queue = kDefaultRenderQueue;
    m_IgnoreProjector = false;
    m_BatchingMode = 0;
    if (m_SubShaders.empty())
        return;
    const SubShader& active = *m_SubShaders[m_ActiveSubShader];
    ParseQueueTag(active.m_Tags, m_Queue, shaderObjectName, instanceID);
    m_IgnoreProjector = active.GetTag(shadertag::kIgnoreProjector) == shadertag::kTrue;
    const ShaderTagID batching = active.GetTag(shadertag::kDisableBatching);
    // 0 leaves batching on, 1 disables it and 2 stands for the LOD fading value of the tag.
    m_BatchingMode = batching == shadertag::kTrue ? 1 : batching == shadertag::kLodFading ? 2 : 0;
}

// With activeOnly the answer comes from the active subshader alone, otherwise from the first one
// that has the tag. An absent tag gives 0.
ShaderTagID RuntimeShader::GetTag(ShaderTagID tag, bool activeOnly) const
{
    if (activeOnly)
        return m_ActiveSubShader >= 0 && size_t(m_ActiveSubShader) < m_SubShaders.size()
                   ? m_SubShaders[m_ActiveSubShader]->GetTag(tag)
                   : 0;
    for (const SubShader* subShader : m_SubShaders)
        if (subShader->HasTag(tag))
            return subShader->GetTag(tag);
    return 0;
}

// An index out of range gets the shader's queue, as does a subshader that has none of its own.
int32_t RuntimeShader::GetSubShaderQueue(int index) const
{
    if (index < 0 || size_t(index) >= m_SubShaders.size())
        return m_Queue;
    const int32_t queue = m_SubShaders[index]->m_Queue;
    return queue != -1 ? queue : m_Queue;
}
} // namespace Tintwork
