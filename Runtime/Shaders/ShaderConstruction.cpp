/*
 * Turns a shader's parsed form into runtime objects. Shader, subshaders, passes, programs and
 * variants each have a Create function that calls the next one down. A variant record may hold
 * just an index into the owner's decompressed blob; the entry is then unpacked and sent through
 * the same function again. Variants and passes the device cannot use come back null and are
 * skipped, and a shader left with no subshader is dropped. Property names met on the way collect
 * in the pass's name list, while a per-thread context gives fallback lookups the dependencies of
 * the shader being built.
 */
#include "Runtime/Shaders/ShaderConstruction.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SubProgramBlob.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace
{
// A record with this index carries its code and parameters itself; another value selects an entry
// of the owner's blob.
constexpr uint32_t kNoBlobIndex = 0xFFFFFFFFu;
// Property ids below this are plain names; above are the built-in tables.
constexpr int32_t kFirstBuiltinPropertyId = 0x40000000;
// A use pass's shader part longer than this names no shader.
constexpr size_t kMaxUsePassShaderName = 255;
// Channel targets 12 to 27 are the texture-coordinate inputs 0 to 15.
constexpr int32_t kFirstTexCoordTarget = 12;
constexpr int32_t kLastTexCoordTarget = 27;
// The length of the prefix that ConstantBufferKind compares, 5 letters plus 10. The two must
// change together.
constexpr size_t kInstancingPrefixLength = 15;

const char* OwnerName(const Shader* owner)
{
    return owner != nullptr ? owner->GetNameString().c_str() : "<unknown shader>";
}

// What a back end does with a new sub-program beyond the common steps; the
// stereo back ends are the only ones with extra steps.
struct RendererSubProgramRule
{
    int renderer;
    // Make the GPU program at once and drop the variant when it is unsupported.
    bool createProgramNow;
    // The variant needs no parameters from the serialized record.
    bool skipsParameters;
    // Stereo constant buffers are recognised and checked.
    bool checksStereoBuffers;
};
const RendererSubProgramRule kRendererSubProgramRules[] = {
    {2, false, false, true},
    {13, true, false, true},
    {15, false, true, false},
};

// A renderer without a row gives null, which the callers read as no extra steps: no program made
// at once, parameters registered, no stereo check.
const RendererSubProgramRule* FindRendererRule(int renderer)
{
    for (const RendererSubProgramRule& rule : kRendererSubProgramRules)
        if (rule.renderer == renderer)
            return &rule;
    return nullptr;
}

struct StereoBuffer
{
    const char* name;
    // In bytes, compared with the size as serialized, before it is rounded up to 16.
    int32_t expectedSize;
    FastPropertyName id;
};

// Registered at static initialisation with the related names.
struct StereoNames
{
    StereoBuffer buffers[4] = {
        {"CorvaStereoGlobals", 1088, {}},
        {"CorvaStereoEyeIndex", 16, {}},
        {"CorvaStereoEyeIndices", 32, {}},
        {"CorvaDrawCallInfo", 16, {}},
    };
    FastPropertyName related[4];

    StereoNames()
    {
        for (StereoBuffer& buffer : buffers)
            buffer.id.Init(buffer.name);
        static const char* const kRelated[] = {"CorvaStereoGlobals_LeftRight", "CorvaEyeIndex_Left",
                                               "CorvaEyeIndex_Right", "CorvaStereoEyeIndices_LeftRight"};
        for (int i = 0; i < 4; ++i)
            related[i].Init(kRelated[i]);
    }
};
StereoNames s_StereoNames;

// Warnings of device limits come once per text: a shader is built many times
// on one device.
void WarnOnce(const std::string& text)
{
    static std::set<std::string> s_Logged;
    if (s_Logged.insert(text).second)
        LogReport(kLogModeWarning, text.c_str());
}

template <class... Args> std::string Format(const char* format, Args... args)
{
    // Longer text is cut at 511 characters, and the terminator is always written.
    char buffer[512];
    std::snprintf(buffer, sizeof(buffer), format, args...);
    return buffer;
}

uint32_t ReadU32(const uint8_t* at)
{
    // Copied rather than read through a cast pointer, because a blob position need not be aligned
    // for a 32-bit read.
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

Tintwork::StateValue Convert(const SerializedShaderFloatValue& value)
{
    // A name index of -1 marks a constant. With no name, 2 converts to the constant 2; with name
    // index 57, the serialized 2 is dropped and the result is name 57 with value 0, as the value
    // is then to come from the property.
    Tintwork::StateValue converted;
    converted.name = value.name.index;
    converted.value = value.name.index == -1 ? value.val : 0.0f;
    return converted;
}

void ConvertStencil(const SerializedStencilOp& op, Tintwork::StencilGroup& group)
{
    group.compare = Convert(op.comp);
    group.pass = Convert(op.pass);
    group.fail = Convert(op.fail);
    group.zFail = Convert(op.zFail);
}

void ConvertBlend(const SerializedShaderRTBlendState& blend, Tintwork::ShaderRenderState::Target& target)
{
    target.srcBlend = Convert(blend.srcBlend);
    target.dstBlend = Convert(blend.destBlend);
    target.srcBlendAlpha = Convert(blend.srcBlendAlpha);
    target.dstBlendAlpha = Convert(blend.destBlendAlpha);
    target.blendOp = Convert(blend.blendOp);
    target.blendOpAlpha = Convert(blend.blendOpAlpha);
    target.writeMask = Convert(blend.colMask);
}

bool IsConstantOne(const SerializedShaderFloatValue& value)
{
    // A value tied to a property is not constant, even when the number stored beside it is 1.
    return value.name.index == -1 && value.val == 1.0f;
}

bool IsPlainProperty(int32_t id)
{
    // Rejects both the -1 of a value without a name and the ids of the built-in tables.
    return id >= 0 && id < kFirstBuiltinPropertyId;
}

void SortUnique(dynamic_array<int32_t>& names)
{
    // The sort must come first, because unique removes only neighbours: 9, 4, 9 becomes 4, 9, 9
    // and then 4, 9.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
}

// The constantBuffer argument is -1 for values outside any buffer, else the buffer's position in
// the parameters' list. Matrices always register with four columns; just the row count comes from
// the record.
void RegisterValues(GpuProgramParameters& parameters,
                    const dynamic_array<SerializedSubProgram::VectorParameter>& vectors,
                    const dynamic_array<SerializedSubProgram::MatrixParameter>& matrices, int32_t constantBuffer,
                    dynamic_array<int32_t>& passProperties)
{
    for (const SerializedSubProgram::VectorParameter& vector : vectors)
        parameters.AddVectorParam(vector.m_Name.c_str(), vector.m_Index, vector.m_ArraySize, vector.m_Type,
                                  vector.m_Dim, constantBuffer, &passProperties);
    for (const SerializedSubProgram::MatrixParameter& matrix : matrices)
        parameters.AddMatrixParam(matrix.m_Name.c_str(), matrix.m_Index, matrix.m_ArraySize, matrix.m_Type,
                                  matrix.m_RowCount, 4, constantBuffer, 0, &passProperties);
}

int32_t ConstantBufferKind(const SerializedSubProgram::ConstantBuffer& buffer, int32_t nameID,
                           const RendererSubProgramRule* rule, const Shader* owner)
{
    // Compares the beginning of the name, so a longer name that starts this way counts as an
    // instancing buffer too. This test comes before the stereo rule and holds for every renderer.
    if (buffer.m_Name.size() >= kInstancingPrefixLength &&
        std::strncmp(buffer.m_Name.c_str(), "CorvaInstancing", kInstancingPrefixLength) == 0)
        return GpuProgramParameters::kConstantBufferInstancing;
    if (rule == nullptr || !rule->checksStereoBuffers)
        return GpuProgramParameters::kConstantBufferOrdinary;
    for (const StereoBuffer& stereo : s_StereoNames.buffers)
    {
        if (stereo.id.index != nameID)
            continue;
        // The kind depends on both name and size. CorvaStereoEyeIndex with 16 bytes is marked as
        // filled elsewhere; with 32 bytes it is reported and handled as an ordinary buffer.
        if (buffer.m_Size == stereo.expectedSize)
            return GpuProgramParameters::kConstantBufferFilledElsewhere;
        // Only the buffer name is joined in here. The placeholders for the two sizes and the
        // shader name stay in the text and are filled by the Format call below.
        const std::string format =
            std::string("Expected size of ") + stereo.name +
            " constant buffer is %i, but found %i in shader '%s'. Stereo rendering may not work.";
        LogReport(kLogModeWarning,
                  Format(format.c_str(), stereo.expectedSize, buffer.m_Size, OwnerName(owner)).c_str());
        break;
    }
    return GpuProgramParameters::kConstantBufferOrdinary;
}

// A fallback or dependency lookup while a runtime shader is built: the
// dependency list and baked flag of the shader being built.
struct LookupContext
{
    dynamic_array<ShaderPPtr>* dependencies;
    bool baked;
};
// The findShader hook passes just a name, so the rest of what a lookup needs travels here. Per
// thread, so builds on different threads do not see each other's lists; null outside a build.
thread_local LookupContext* t_Lookup = nullptr;

class ScopedLookup
{
public:
    // Builds nest: looking up a fallback can build that shader on the same thread. The previous
    // context is saved before it is replaced, and the destructor puts it back, so the outer build
    // goes on recording into its own list.
    ScopedLookup(dynamic_array<ShaderPPtr>& dependencies, bool baked)
        : m_Context{&dependencies, baked}, m_Previous(t_Lookup)
    {
        t_Lookup = &m_Context;
    }
    ~ScopedLookup() { t_Lookup = m_Previous; }

private:
    LookupContext m_Context;
    LookupContext* m_Previous;
};

bool FindShaderForRuntimeShader(const char* name, const Tintwork::RuntimeShader*& runtime)
{
    // Outside a build the lookup goes through the script mapper, and what it records lands in this
    // temporary list and is dropped.
    dynamic_array<ShaderPPtr> scratch(kMemTempAlloc);
    dynamic_array<ShaderPPtr>& dependencies = t_Lookup != nullptr ? *t_Lookup->dependencies : scratch;
    const bool baked = t_Lookup != nullptr && t_Lookup->baked;
    Shader* shader = FindDependencyShader(core::string(name), dependencies, baked);
    // The result tells whether the shader exists, not whether it is built: true can come with a
    // null runtime.
    runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return shader != nullptr;
}
} // namespace

void ParserBindChannels::Bind(int32_t source, int32_t target, bool validate, std::set<ShaderError>* errors)
{
    if (validate && !ValidateChannelBinding(source, target, errors))
        return;
    // A target of -1 makes no pair but still marks the source as used below.
    if (target != -1)
    {
        // Each target keeps one source, the last one bound. Binding 3 to 4 and then 5 to 4 leaves
        // the single pair 5 to 4, yet the source map keeps both bits, 3 and 5, which is 0x28.
        ShaderBindChannel* bound = nullptr;
        for (ShaderBindChannel& channel : m_Channels)
            if (channel.target == target)
                bound = &channel;
        if (bound != nullptr)
            bound->source = source;
        else
            m_Channels.push_back(ShaderBindChannel{source, target});
    }
    // A source outside the mask's 32 bits has no bit to set.
    if (source >= 0 && source < 32)
        m_SourceMap |= int32_t(1u << source);
}

bool ValidateChannelBinding(int32_t source, int32_t target, std::set<ShaderError>* errors)
{
    // Sources 1 and 2 pair crosswise with targets 2 and 1, so 1 to 2 passes and 1 to 1 fails.
    // Target -1 and the texture-coordinate targets accept any source. The error set is optional;
    // the result is the same without it.
    if ((source == 0 && target == 0) || target == -1 ||
        (target >= kFirstTexCoordTarget && target <= kLastTexCoordTarget) || (source == 1 && target == 2) ||
        (source == 2 && target == 1) || (source >= 3 && source <= 7 && target >= 3 && target <= 11))
        return true;
    if (errors != nullptr)
        AddShaderError(*errors, core::string(Format("Invalid channel binding (%d to %d)", source, target).c_str()), 0,
                       false);
    return false;
}

void SerializedSubProgram::AddConstantBuffer(const core::string& name, int32_t size)
{
    // Opens a buffer: vectors and matrices added from now on go into it until the next one is
    // opened. Values outside any buffer must therefore be added before the first call.
    ConstantBuffer& buffer = m_ConstantBuffers.emplace_back();
    buffer.m_Name = name;
    buffer.m_NameIndex = -1;
    buffer.m_Size = size;
}

void SerializedSubProgram::AddConstantBufferBinding(const core::string& name, int32_t index)
{
    // Kept apart from the buffer itself; CreateRuntimeSubProgram joins the two by name, so the
    // name must match exactly.
    BufferBinding& binding = m_ConstantBufferBindings.emplace_back();
    binding.m_Name = name;
    binding.m_Index = index;
}

void SerializedSubProgram::AddVectorParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type,
                                          int8_t dimension)
{
    // Chooses the list by what was added before. A vector added first is loose; after
    // AddConstantBuffer for A, the next vector belongs to A.
    dynamic_array<VectorParameter>& list =
        m_ConstantBuffers.empty() ? m_VectorParams : m_ConstantBuffers.back().m_VectorParams;
    VectorParameter& parameter = list.emplace_back();
    parameter.m_Name = name;
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_Type = type;
    parameter.m_Dim = dimension;
}

void SerializedSubProgram::AddMatrixParam(const core::string& name, int32_t index, int32_t arraySize, int32_t type,
                                          int8_t rowCount)
{
    // Follows the same rule as the vectors, so the order of calls decides which buffer a matrix
    // belongs to.
    dynamic_array<MatrixParameter>& list =
        m_ConstantBuffers.empty() ? m_MatrixParams : m_ConstantBuffers.back().m_MatrixParams;
    MatrixParameter& parameter = list.emplace_back();
    parameter.m_Name = name;
    parameter.m_Index = index;
    parameter.m_ArraySize = arraySize;
    parameter.m_Type = type;
    parameter.m_RowCount = rowCount;
}

void SerializedSubProgram::AddTextureParam(const core::string& name, int32_t index, int32_t samplerIndex,
                                           int32_t dimension)
{
    TextureParameter& parameter = m_TextureParams.emplace_back();
    parameter.m_Name = name;
    parameter.m_Index = index;
    parameter.m_SamplerIndex = samplerIndex;
    parameter.m_Dim = dimension;
}

void SerializedSubProgram::AddUAVParam(const core::string& name, int32_t index, int32_t originalIndex)
{
    UAVParameter& parameter = m_UAVParams.emplace_back();
    parameter.m_Name = name;
    parameter.m_Index = index;
    parameter.m_OriginalIndex = originalIndex;
}

void SerializedSubProgram::AddSampler(uint32_t sampler, int32_t bindPoint)
{
    m_Samplers.push_back(SamplerParameter{sampler, bindPoint});
}

namespace Tintwork
{
RuntimeShader* CreateRuntimeShader(const SerializedShader& parsed, dynamic_array<ShaderPPtr>& dependencies, bool baked,
                                   Shader* owner)
{
    // Set before the fallbacks and dependencies are resolved at the end of this function, since
    // those look shaders up by name.
    GetShaderLoaderHooks().findShader = &FindShaderForRuntimeShader;
    // An unbaked shader records its dependencies afresh during each build. A baked one must keep
    // its list, because that list is all FindDependencyShader searches.
    if (!baked)
        dependencies.clear();
    ScopedLookup lookup(dependencies, baked);

    RuntimeShader* shader = CORVA_NEW(RuntimeShader, kMemShader)();
    shader->m_Name = parsed.m_Name;
    shader->SetFallbackName(parsed.m_FallbackName);
    shader->m_CustomEditorName = parsed.m_CustomEditorName;
    for (const SerializedShaderDependency& dependency : parsed.m_Dependencies)
        shader->m_Dependencies.push_back(std::make_pair(dependency.from, dependency.to));

    ShaderPropertySheet* defaults = CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    for (const SerializedProperty& property : parsed.m_PropInfo.m_Props)
    {
        FastPropertyName name;
        name.Init(property.m_Name.c_str());
        const Vector4f value(property.m_DefValue[0], property.m_DefValue[1], property.m_DefValue[2],
                             property.m_DefValue[3]);
        // Lets a vector or float that is flagged as a colour be stored as one; properties of the
        // colour type get the flag in any case.
        const uint32_t colorFlag =
            (property.m_Flags & SerializedProperty::kFlagColor) != 0 ? ShaderPropertySheet::kSetColor : 0;
        switch (property.m_Type)
        {
        case SerializedProperty::kColor:
            defaults->SetVector(name, value, ShaderPropertySheet::kSetColor);
            break;
        case SerializedProperty::kVector:
            defaults->SetVector(name, value, colorFlag);
            break;
        case SerializedProperty::kFloat:
        case SerializedProperty::kRange:
            // Floats and ranges use the first of the four default numbers; the others are ignored.
            defaults->SetFloat(name, property.m_DefValue[0], colorFlag);
            break;
        case SerializedProperty::kTexture:
        {
            ShaderTexturePropertyDesc desc;
            desc.defaultName = property.m_DefTexture.m_DefaultName.c_str();
            desc.declaredDimension = property.m_DefTexture.m_TexDim;
            defaults->AddTextureProperty(TexturePropertyNames(name), &desc);
            break;
        }
        default:
            break;
        }
    }
    shader->SetDefaultProperties(defaults);
    // Gives up the local reference now that the runtime shader has the sheet; without this the
    // sheet would never be freed.
    defaults->Release();

    // Keeps the serialized order and leaves out subshaders that could not be made. The shader's
    // own subshaders are in place before the fallbacks are asked for below.
    for (const SerializedSubShader& serialized : parsed.m_SubShaders)
        if (SubShader* subShader = CreateSubShader(serialized, dependencies, baked, owner))
            shader->AddSubShader(subShader);

    shader->AddFallbackSubShaders(parsed.m_Name.c_str());
    shader->ResolveDependencies(parsed.m_Name.c_str());
    return shader;
}

RuntimeShader* CreateSupportedRuntimeShader(const SerializedShader& parsed, dynamic_array<ShaderPPtr>& dependencies,
                                            bool baked, Shader* owner)
{
    RuntimeShader* shader = CreateRuntimeShader(parsed, dependencies, baked, owner);
    // Tested after the fallbacks had their turn, so a shader with none of its own subshaders left
    // can still succeed through another shader's.
    if (shader->GetSubShaderCount() != 0)
        return shader;
    if (!parsed.m_DisableNoSubshadersMessage)
        PrintfConsole("ERROR: Shader Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)");
    // Nothing else refers to the new shader yet, so it is deleted here. The null result makes
    // Shader::BuildRuntimeShader take the default.
    CORVA_DELETE(shader, kMemShader);
    return nullptr;
}

SubShader* CreateSubShader(const SerializedSubShader& serialized, dynamic_array<ShaderPPtr>& dependencies, bool baked,
                           Shader* owner)
{
    SubShader* subShader = CORVA_NEW(SubShader, kMemShader)();
    for (const SerializedPass& pass : serialized.m_Passes)
    {
        switch (pass.m_Type)
        {
        case SerializedPass::kTypeGrab:
            subShader->AddPass(CreateGrabPass(pass));
            break;
        case SerializedPass::kTypeUse:
        {
            // Remembered so that the test after the search can tell whether this use pass added
            // anything.
            const int before = subShader->GetPassCount();
            const char* useName = pass.m_UseName.c_str();
            // Shader names may contain slashes themselves, so the last one divides the two parts:
            // Custom/Water/BASE means pass BASE of shader Custom/Water. A name without a slash, or
            // with its last slash at the very start, finds nothing.
            const char* last = std::strrchr(useName, '/');
            const size_t slash = last != nullptr ? size_t(last - useName) : 0;
            if (last != nullptr && slash != 0 && slash <= kMaxUsePassShaderName)
            {
                const core::string shaderPart(pass.m_UseName.c_str(), slash);
                const core::string passPart(pass.m_UseName.c_str() + slash + 1);
                Shader* used = FindDependencyShader(shaderPart, dependencies, baked);
                const RuntimeShader* runtime = used != nullptr ? used->GetRuntimeShader() : nullptr;
                if (runtime != nullptr && runtime->GetSubShaderCount() != 0)
                {
                    // Searches only the first subshader of the named shader, but takes each pass
                    // there that has the name, in order.
                    const SubShader& first = *runtime->GetSubShader(0);
                    for (int i = 0; i < first.GetPassCount(); ++i)
                        if (first.GetPass(i)->m_Name == passPart)
                        {
                            // The pass now belongs to two subshaders, so it needs a reference for
                            // the second; without it, whichever went first would free the pass
                            // under the other.
                            first.GetPass(i)->Retain();
                            subShader->AddPass(first.GetPass(i));
                        }
                }
            }
            // A use pass that finds nothing costs the whole subshader, including passes already
            // added. That is stricter than for a normal pass, which is just left out when it
            // cannot be made.
            if (subShader->GetPassCount() == before)
            {
                CORVA_DELETE(subShader, kMemShader);
                return nullptr;
            }
            break;
        }
        case SerializedPass::kTypeNormal:
            if (Pass* normal = CreateNormalPass(pass, owner))
                subShader->AddPass(normal);
            break;
        default:
            break;
        }
    }
    for (const auto& [tag, value] : serialized.m_Tags.tags)
        subShader->m_Tags.insert(std::make_pair(tag, value));
    subShader->m_LOD = serialized.m_LOD;
    return subShader;
}

Pass* CreateNormalPass(const SerializedPass& serialized, Shader* owner)
{
    const SerializedShaderState& state = serialized.m_State;
    const auto lightMode = state.m_Tags.tags.find(shadertag::kLightMode);
    // On a device without deferred shading the pass is dropped before anything is allocated, and
    // its subshader goes on without it.
    if (!GetGraphicsCaps().hasDeferredShading && lightMode != state.m_Tags.tags.end() &&
        lightMode->second == shadertag::kPassTypes[kPassDeferred])
        return nullptr;

    Pass* pass = CORVA_NEW(Pass, kMemShader)(kPassKindNormal);
    ConvertSerializedState(state, *pass);
    for (const auto& [tag, value] : state.m_Tags.tags)
        pass->m_Tags.insert(std::make_pair(tag, value));
    // Runs after the tags are copied, so a light mode given by the shader wins and the vertex mode
    // is added only when there is none.
    if (state.lighting && !pass->HasTag(shadertag::kLightMode))
        pass->m_Tags[shadertag::kLightMode] = shadertag::kVertex;
    pass->m_HasInstancingVariant = serialized.m_HasInstancingVariant;
    pass->m_Name = state.m_Name;

    for (int kind = 0; kind < kProgramKindCount; ++kind)
    {
        // Bit k of the mask stands for program kind k: a mask of 5 builds kinds 0 and 2 and leaves
        // the others without a program.
        if ((serialized.m_ProgramMask >> kind & 1u) == 0)
            continue;
        ShaderProgram* program =
            CreateProgram(serialized.m_Programs[kind], kind, state.gpuProgramID, pass->m_ReferencedNames, owner);
        pass->m_State.SetStageProgram(kind, program);
        // The pass state has taken the program over, so the reference from its creation is given
        // back.
        program->Release();
    }
    // The state and every variant append to this list with repeats, so it is put in order once,
    // after the last program.
    SortUnique(pass->m_ReferencedNames);
    return pass;
}

Pass* CreateGrabPass(const SerializedPass& serialized)
{
    Pass* pass = CORVA_NEW(Pass, kMemShader)(kPassKindGrab);
    pass->m_Name = serialized.m_Name;
    for (const auto& [tag, value] : serialized.m_Tags.tags)
        pass->m_Tags.insert(std::make_pair(tag, value));
    // Without a texture name, the pass keeps the value its constructor gave to the grab texture.
    if (!serialized.m_TextureName.empty())
    {
        FastPropertyName texture;
        texture.Init(serialized.m_TextureName.c_str());
        pass->m_GrabTextureName = texture.index;
    }
    return pass;
}

void ConvertSerializedState(const SerializedShaderState& state, Pass& pass)
{
    ShaderRenderState& out = pass.m_State.m_RenderState;
    out.culling = Convert(state.culling);
    out.zTest = Convert(state.zTest);
    out.zWrite = Convert(state.zWrite);
    out.offsetFactor = Convert(state.offsetFactor);
    out.offsetUnits = Convert(state.offsetUnits);
    out.alphaToMask = Convert(state.alphaToMask);
    out.separateBlend = state.rtSeparateBlend;
    // Without separate blending only target 0 is converted, and the others keep their initial
    // values. The loop's second bound keeps the index inside the runtime array should the
    // serialized count be larger.
    const int targets = state.rtSeparateBlend ? kSerializedRenderTargetCount : 1;
    for (int t = 0; t < targets && t < kMaxSupportedRenderTargets; ++t)
        ConvertBlend(state.rtBlend[t], out.targets[t]);
    pass.m_State.m_StencilRef = Convert(state.stencilRef);
    out.stencilReadMask = Convert(state.stencilReadMask);
    out.stencilWriteMask = Convert(state.stencilWriteMask);
    ConvertStencil(state.stencilOp, out.stencilBoth);
    ConvertStencil(state.stencilOpFront, out.stencilFront);
    ConvertStencil(state.stencilOpBack, out.stencilBack);

    // Shadow casters are drawn with the device's own bias instead.
    if (IsConstantOne(state.offsetFactor) && IsConstantOne(state.offsetUnits) && !state.m_Tags.tags.empty())
    {
        // Applies only when both offsets are the constant 1: a shadow caster with 1 and 1 gets 0
        // and 0, while one with 2 and 1, or with an offset taken from a property, keeps its own.
        const auto lightMode = state.m_Tags.tags.find(shadertag::kLightMode);
        if (lightMode != state.m_Tags.tags.end() && lightMode->second == shadertag::kShadowCaster)
            out.offsetFactor = out.offsetUnits = StateValue::Constant(0.0f);
    }
    // Of the state's values, the stencil reference is the one whose property joins the pass's
    // names here, and only when it is a plain property.
    if (IsPlainProperty(state.stencilRef.name.index))
        pass.m_ReferencedNames.push_back(state.stencilRef.name.index);
    // Comes last, after every state value above has been set, the cleared shadow offsets included.
    pass.m_State.EnsureStateRecord(0, nullptr, GetGlobalShaderPassContext().properties);
}

ShaderProgram* CreateProgram(const SerializedProgram& serialized, int32_t kind, int32_t gpuProgramID,
                             dynamic_array<int32_t>& passProperties, Shader* owner)
{
    ShaderProgram* program = CORVA_NEW(ShaderProgram, kMemShader)(kMemShader, serialized.m_SubPrograms.size(), kind);
    program->m_GpuProgramID = gpuProgramID;
    // Only the first variant that is kept gets its GPU program made in this loop. If the first
    // record is rejected and A and B follow, A is created at once and B is not.
    bool first = true;
    // One record is reused to unpack each blob entry in turn, which spares an allocation per
    // variant. Its contents last only until the next entry is read.
    SerializedSubProgram scratch;
    for (const SerializedSubProgram& sub : serialized.m_SubPrograms)
    {
        SubProgram* variant = CreateRuntimeSubProgram(sub, passProperties, owner, &scratch);
        if (variant == nullptr)
            continue;
        if (first)
            variant->CreateGpuProgram();
        first = false;
        program->AddVariant(variant);
    }
    return program;
}

SubProgram* CreateRuntimeSubProgram(const SerializedSubProgram& serialized, dynamic_array<int32_t>& passProperties,
                                    Shader* owner, SerializedSubProgram* scratch)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Tiers 0 to 2 must equal the device's active tier; higher numbers fit any tier. On a tier 2
    // device a record for tier 1 is dropped, and one for tier 3 is kept.
    if (serialized.m_ShaderHardwareTier <= 2 && serialized.m_ShaderHardwareTier != caps.activeTier)
        return nullptr;

    GfxDevice* device = GetGfxDevice();
    const int renderer = device != nullptr ? device->GetRenderer() : kRendererNull;
    if (serialized.m_BlobIndex != kNoBlobIndex)
    {
        // A type of 0 leaves the decision to the blob entry, whose own type is checked below. A
        // result of 0 from the check means usable.
        if (serialized.m_GpuProgramType != 0 && CheckGpuProgramUsable(serialized.m_GpuProgramType) != 0)
            return nullptr;
        // Without an owner there is no blob, and the empty one makes every entry count as missing.
        static const dynamic_array<uint8_t> s_NoBlob(kMemShader);
        const dynamic_array<uint8_t>& blob = owner != nullptr ? owner->GetDecompressedBlob() : s_NoBlob;
        const uint64_t index = serialized.m_BlobIndex;
        // The blob begins with a 32-bit entry count, followed by an offset and a length, 32 bits
        // each, per entry. Offsets count from the start of the blob.
        const uint64_t count = blob.size() >= 4 ? ReadU32(blob.data()) : 0;
        // An entry reaching past the data counts as missing.
        const uint8_t* entry = nullptr;
        uint64_t length = 0;
        // For index 2 the table must reach byte 4 + 8 * 3 = 28; the offset is then read at byte 20
        // and the length at byte 24. The sums are done in 64 bits, so large values from the data
        // cannot wrap round and pass the tests.
        if (index < count && 4 + 8 * (index + 1) <= blob.size())
        {
            const uint64_t offset = ReadU32(blob.data() + 4 + 8 * index);
            length = ReadU32(blob.data() + 8 + 8 * index);
            if (offset + length <= blob.size())
                entry = blob.data() + offset;
        }
        if (entry != nullptr)
        {
            // The entry's type is checked before unpacking, so an entry for another device costs
            // little.
            const uint32_t entryType = GetSubProgramBlobVersion(entry, entry + length);
            if (entryType != 0 && CheckGpuProgramUsable(int32_t(entryType)) != 0)
                return nullptr;
            // Points either at the caller's scratch record or at a newly allocated one; only the
            // latter is deleted after use.
            SerializedSubProgram* unpacked = nullptr;
            if (scratch != nullptr)
                unpacked = ReadSubProgramBlobInto(entry, entry + length, *scratch) ? scratch : nullptr;
            else
                unpacked = ReadSubProgramBlob(entry, entry + length);
            if (unpacked != nullptr)
            {
                if (unpacked->m_GpuProgramType == 0)
                    unpacked->m_GpuProgramType = int32_t(entryType);
                // The tier and, when the entry gives none, the program type must be filled in
                // first, because the call below tests both again.
                unpacked->m_ShaderHardwareTier = serialized.m_ShaderHardwareTier;
                // Scratch is not passed on, since it may be the very record being read; unpacking
                // into it again would overwrite the parameters in use.
                SubProgram* result = CreateRuntimeSubProgram(*unpacked, passProperties, owner);
                if (unpacked != scratch)
                    CORVA_DELETE(unpacked, kMemShader);
                return result;
            }
            LogReport(kLogModeWarning,
                      Format("Failed to load GpuProgram from binary shader data in '%s'.", OwnerName(owner)).c_str());
        }
        else if (renderer != kRendererNull)
            LogReport(kLogModeWarning,
                      Format("Failed to find expected binary shader data in '%s'.", OwnerName(owner)).c_str());
    }

    // Reached by records without a blob index, and also when the entry was missing or could not be
    // read. In that case the outer record itself supplies the code and parameters.
    if (CheckGpuProgramUsable(serialized.m_GpuProgramType) != 0)
        return nullptr;
    const core::string name(OwnerName(owner));
    SubProgram* sub = CORVA_NEW(SubProgram, kMemShader)(name, serialized.m_GpuProgramType, serialized.m_Code,
                                                        &passProperties, serialized.m_KeywordSet);
    const RendererSubProgramRule* rule = FindRendererRule(renderer);
    if (rule != nullptr && rule->createProgramNow)
    {
        // A variant that the device refuses is dropped here, before any parameters are registered
        // for it.
        sub->CreateGpuProgram();
        if (sub->GetGpuProgram() == nullptr || !sub->GetGpuProgram()->IsSupported())
        {
            CORVA_DELETE(sub, kMemShader);
            return nullptr;
        }
    }
    // Returns before the channels, the parameters and the device-limit tests, so such a variant
    // carries none of them.
    if (rule != nullptr && rule->skipsParameters)
        return sub;

    // Stores the number of the texture-coordinate input: source 4 bound to target 14 gives
    // m_ChannelAssignments[4] = 2. Other targets leave the assignment as it was.
    for (const ShaderBindChannel& channel : serialized.m_Channels.m_Channels)
        if (channel.source >= 0 && channel.source < kVertexChannelAssignmentCount &&
            channel.target >= kFirstTexCoordTarget && channel.target <= kLastTexCoordTarget)
            sub->m_ChannelAssignments[channel.source] = int8_t(channel.target - kFirstTexCoordTarget);
    // A record that names no source still gets a mask of 1, which is channel 0 alone.
    sub->m_ChannelMask = serialized.m_Channels.m_SourceMap != 0 ? uint32_t(serialized.m_Channels.m_SourceMap) : 1u;
    // A Metal vertex program reads each engine channel at the attribute
    // location of the channel's number (the data builder's inputs).
    if (serialized.m_GpuProgramType == kGpuProgramMetalVertex)
        for (const ShaderBindChannel& channel : serialized.m_Channels.m_Channels)
            if (channel.source >= 0 && channel.source < kGpuProgramSlotCount)
                sub->m_InputSlots[channel.source] = channel.source;

    // Each list is sized once from the serialized counts.
    GpuProgramParameters& parameters = sub->m_Parameters;
    // The count grows in two steps. With two loose vectors, one loose matrix, a buffer of four
    // values and one texture, m_Values reserves 3 and m_NameIDs reserves 3 + 4 + 1 = 8.
    size_t names = serialized.m_VectorParams.size() + serialized.m_MatrixParams.size();
    parameters.m_Values.reserve(names);
    for (const SerializedSubProgram::ConstantBuffer& buffer : serialized.m_ConstantBuffers)
        names += buffer.m_VectorParams.size() + buffer.m_MatrixParams.size();
    names += serialized.m_TextureParams.size() + serialized.m_UAVParams.size() + serialized.m_BufferParams.size();
    parameters.m_NameIDs.reserve(names);
    parameters.m_ConstantBuffers.reserve(serialized.m_ConstantBuffers.size());
    parameters.m_Textures.reserve(serialized.m_TextureParams.size());
    parameters.m_UAVs.reserve(serialized.m_UAVParams.size());
    parameters.m_Buffers.reserve(serialized.m_BufferParams.size());
    parameters.m_Samplers.reserve(serialized.m_Samplers.size());
    RegisterValues(parameters, serialized.m_VectorParams, serialized.m_MatrixParams, -1, passProperties);
    for (size_t i = 0; i < serialized.m_ConstantBuffers.size(); ++i)
    {
        const SerializedSubProgram::ConstantBuffer& buffer = serialized.m_ConstantBuffers[i];
        // Added before its values are registered, because RegisterValues addresses it by position
        // i. Each serialized buffer adds exactly one here, so the positions in both lists agree.
        GpuProgramParameters::ConstantBuffer& added = parameters.m_ConstantBuffers.emplace_back();
        added.values.reserve(buffer.m_VectorParams.size() + buffer.m_MatrixParams.size());
        FastPropertyName id;
        id.Init(buffer.m_Name.c_str());
        // The size set next is rounded up to a multiple of 16: 20 becomes 32, and 16 stays 16. The
        // sum is done in 64 bits, so adding 15 to a large size cannot overflow.
        added.nameID = id.index;
        // Sizes from the file are outside input: negative reads as empty.
        added.size = int32_t((std::max<int64_t>(buffer.m_Size, 0) + 15) / 16 * 16);
        // Joins the bind index by name. If several bindings share the name, the last one counts;
        // if none does, the buffer keeps its initial index.
        for (const SerializedSubProgram::BufferBinding& binding : serialized.m_ConstantBufferBindings)
            if (binding.m_Name == buffer.m_Name)
                added.bindIndex = binding.m_Index;
        added.kind = ConstantBufferKind(buffer, id.index, rule, owner);
        // Tells the device the rounded size under the buffer's name id, with no contents.
        if (device != nullptr)
            device->SetConstantBufferData(id.index, size_t(added.size), nullptr);
        RegisterValues(parameters, buffer.m_VectorParams, buffer.m_MatrixParams, int32_t(i), passProperties);
    }

    for (const SerializedSubProgram::TextureParameter& texture : serialized.m_TextureParams)
        parameters.AddTextureParam(texture.m_Name.c_str(), texture.m_Index, texture.m_SamplerIndex, texture.m_Dim,
                                   &passProperties);
    // Tested after registering, on the number of textures actually listed. The variant is dropped
    // when over the limit, but names it has already added to passProperties stay there.
    if (int(parameters.m_Textures.size()) > caps.maxTexUnits)
    {
        WarnOnce(Format("Shader '%s' uses %d texture parameters, more than the %d supported by the current graphics "
                        "device.",
                        OwnerName(owner), int(parameters.m_Textures.size()), caps.maxTexUnits));
        CORVA_DELETE(sub, kMemShader);
        return nullptr;
    }
    for (const SerializedSubProgram::UAVParameter& uav : serialized.m_UAVParams)
        parameters.AddUAVParam(uav.m_Name.c_str(), uav.m_Index, uav.m_OriginalIndex, &passProperties);
    // The same limit test for random writes; a count equal to the maximum still passes.
    if (int(parameters.m_UAVs.size()) > caps.maxRandomWrites)
    {
        WarnOnce(Format("Shader '%s' uses %d random write textures, more than the %d supported by the current "
                        "graphics device.",
                        OwnerName(owner), int(parameters.m_UAVs.size()), caps.maxRandomWrites));
        CORVA_DELETE(sub, kMemShader);
        return nullptr;
    }
    parameters.m_Samplers.clear();
    // Packs the sampler into the upper 32 bits and the bind point into the lower: sampler 5 at
    // bind point 2 gives 0x500000002. The cast to unsigned keeps a negative bind point from
    // setting the upper half.
    for (const SerializedSubProgram::SamplerParameter& sampler : serialized.m_Samplers)
        parameters.m_Samplers.push_back(uint64_t(sampler.sampler) << 32 | uint32_t(sampler.bindPoint));
    for (const SerializedSubProgram::BufferBinding& buffer : serialized.m_BufferParams)
        parameters.AddBufferParam(buffer.m_Name.c_str(), buffer.m_Index, -1, -1, &passProperties);
    // Called once, after every parameter list is filled; add new kinds of parameter above it.
    parameters.Finish();
    return sub;
}
} // namespace Tintwork
