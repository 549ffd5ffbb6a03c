/*
 * Keeps a pass's render state and stage programs, makes device state objects per key and picks the
 * program variants to draw with. EnsureStateRecord has to run for a key before FindStateRecord can
 * return that key's own record, and IsSupported judges the first record made. When a variant
 * fails, its keyword sets go from the programs into m_UnsupportedSets and come back to the
 * programs as removals. SelectVariants drives that cycle and falls back to the error shader's
 * pass. Once m_Unsupported is set, nothing here clears it.
 */
#include "Runtime/Shaders/ShaderState.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/ReadWriteLock.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// The program kind of a fragment program that draws nothing on its own.
constexpr int32_t kProgramKindNoVertex = 6;
} // namespace

// The single instance is made on the first call and returned by reference, so a hook set through
// it applies to all callers. Hooks may be left null; the code here tests each one before calling
// it.
ShaderLoaderHooks& GetShaderLoaderHooks()
{
    static ShaderLoaderHooks s_Hooks;
    return s_Hooks;
}

namespace Tintwork
{
ShaderState::ShaderState() : m_Records(kMemShader), m_StatePropertyNames(kMemShader), m_UnsupportedSets(kMemShader) {}

// Rebuilds the pass's own list from nothing but only adds to shaderNames, so one array can gather
// the names of several passes. The visits run in a fixed order and keep the first sighting, so the
// same state gives the same list, which matters to an order-dependent hash such as
// ComputeStateKey.
void ShaderState::CollectStatePropertyNames(const ShaderPropertySheet* defaults, dynamic_array<int32_t>& shaderNames)
{
    m_StatePropertyNames.clear();
    m_UsesUndeclaredProperties = false;
    const auto visit = [&](const StateValue& value)
    {
        // Leaves out constants (-1) and built-in names, which do not live in property sheets. Ids
        // from 0x80000000 up are caught by the sign test, those from 0x40000000 by the second one.
        if (value.name < 0 || uint32_t(value.name) >= 0x40000000u)
            return;
        bool listed = false;
        for (int32_t name : m_StatePropertyNames)
            listed = listed || name == value.name;
        if (!listed)
            m_StatePropertyNames.push_back(value.name);
        FastPropertyName property;
        property.index = value.name;
        // One named value missing from the defaults as a float is enough to set the flag; without
        // a defaults sheet any sheet name sets it.
        if (defaults == nullptr || defaults->FindProperty(property, kShaderParamFloat) < 0)
            m_UsesUndeclaredProperties = true;
    };
    const ShaderRenderState& state = m_RenderState;
    // Same target count as in ResolveRenderState: without separate blending the other targets are
    // not resolved, so their names must not count either.
    const int targets = state.separateBlend ? kMaxSupportedRenderTargets : 1;
    for (int t = 0; t < targets; ++t)
    {
        const ShaderRenderState::Target& target = state.targets[t];
        for (const StateValue* value :
             {&target.srcBlend, &target.dstBlend, &target.srcBlendAlpha, &target.dstBlendAlpha, &target.writeMask,
              &target.blendOp, &target.blendOpAlpha})
            visit(*value);
    }
    visit(state.alphaToMask);
    for (const StateValue* value : {&state.zWrite, &state.zTest, &state.culling, &state.offsetUnits,
                                    &state.offsetFactor, &state.stencilReadMask, &state.stencilWriteMask})
        visit(*value);
    for (const StencilGroup* group : {&state.stencilBoth, &state.stencilFront, &state.stencilBack})
        for (const StateValue* value : {&group->compare, &group->pass, &group->fail, &group->zFail})
            visit(*value);
    for (int32_t name : m_StatePropertyNames)
    {
        bool listed = false;
        for (int32_t known : shaderNames)
            listed = listed || known == name;
        if (!listed)
            shaderNames.push_back(name);
    }
}

void ShaderState::MakeRecord(const ResolvedRenderState& resolved, DeviceStateRecord& record)
{
    GfxDevice* device = GetGfxDevice();
    // Without a device the four pointers stay null and the record is stored all the same, which is
    // why IsSupported tests the blend pointer.
    if (device == nullptr)
        return;
    record.blend = device->CreateBlendState(resolved.blend);
    record.depth = device->CreateDepthState(resolved.depth);
    record.raster = device->CreateRasterState(resolved.raster);
    record.stencil = device->CreateStencilState(resolved.stencil);
}

// Returns true only when a record was added. Values are resolved just for a new key, so a key has
// to stand for all the property values the state reads: a known key keeps its first objects
// whatever the sheets hold now.
bool ShaderState::EnsureStateRecord(uint32_t key, const ShaderPropertySheet* material,
                                    const ShaderPropertySheet* global)
{
    for (const DeviceStateRecord& record : m_Records)
        if (record.key == key)
            return false;
    ResolvedRenderState resolved;
    ResolveRenderState(m_RenderState, material, global, resolved);
    DeviceStateRecord record;
    MakeRecord(resolved, record);
    record.key = key;
    m_Records.push_back(record);
    return true;
}

// An unknown key gets the first record, and null comes back only when there are no records. The
// pointer goes into m_Records itself, so a later EnsureStateRecord that adds a record can leave it
// dangling.
const DeviceStateRecord* ShaderState::FindStateRecord(uint32_t key) const
{
    for (const DeviceStateRecord& record : m_Records)
        if (record.key == key)
            return &record;
    return m_Records.empty() ? nullptr : &m_Records[0];
}

ShaderState::~ShaderState()
{
    for (ShaderProgram*& program : m_Programs)
        if (program != nullptr)
        {
            // Gives back the reference that SetStageProgram took with Retain.
            program->Release();
            program = nullptr;
        }
}

bool ShaderState::IsSupported() const
{
    if (m_Unsupported)
        return false;
    // The blend description of the first device-state record, made at load.
    const GfxBlendStateDesc blend =
        !m_Records.empty() && m_Records[0].blend != nullptr ? m_Records[0].blend->sourceState : GfxBlendStateDesc();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool separate = (blend.flags & kBlendStateSeparateMRTBlend) != 0;
    if (separate && !caps.hasSeparateMRTBlend)
        return false;
    // Without the separate flag only target 0 carries the blending, so the others are not tested.
    const int targets = separate ? kMaxSupportedRenderTargets : 1;
    for (int t = 0; t < targets; ++t)
    {
        const int color = blend.renderTargets[t].blendOp;
        const int alpha = blend.renderTargets[t].blendOpAlpha;
        const auto isMinMax = [](int op) { return op == kBlendOpMin || op == kBlendOpMax; };
        const auto isLogic = [](int op) { return op >= 5 && op <= 20; };
        const auto isAdvanced = [](int op) { return op >= 21 && op <= 35; };
        if ((isMinMax(color) || isMinMax(alpha)) && !caps.hasBlendMinMax)
            return false;
        if (isLogic(color) && !caps.hasBlendLogicOps)
            return false;
        // An advanced operation needs the device feature and the same operation for color and
        // alpha: 21 with 21 can pass, while 21 with 0 fails here and 0 with 21 fails at the last
        // test.
        if (isAdvanced(color) && !(alpha == color && caps.hasBlendAdvanced))
            return false;
        if (alpha != color && isAdvanced(alpha))
            return false;
    }
    return true;
}

void ShaderState::SetStageProgram(int stage, ShaderProgram* program)
{
    if (program == nullptr || stage < 0 || stage >= kShaderStageCount)
        return;
    // A program without usable variants marks the whole state unsupported and is not stored; the
    // stage keeps the program it had.
    if (!program->IsFilled() || program->GetVariantCount() == 0)
    {
        m_Unsupported = true;
        return;
    }
    MergeUnsupportedKeywordSets(*program);
    // Retain comes before the old program's Release: if the same program is set again, releasing
    // first could drop its last reference.
    program->Retain();
    if (m_Programs[stage] != nullptr)
        m_Programs[stage]->Release();
    m_Programs[stage] = program;
    if (program->HasShadowVariants())
        m_HasShadowVariants = true;
}

// Appends without looking for repeats, which leaves the answer of HasUnsupportedVariantsLocked
// unchanged because it only compares for equality.
void ShaderState::MergeUnsupportedKeywordSets(const ShaderProgram& program)
{
    // The state's lock first, then the program's: never the other way round.
    WriteLockScope<ReadWriteSpinLock> state(m_UnsupportedLock);
    ReadLockScope<ReadWriteSpinLock> scope(program.GetLock());
    for (const ShaderKeywordSet& set : program.GetUnsupportedKeywordSets())
        m_UnsupportedSets.push_back(set);
}

// The caller must hold m_UnsupportedLock, since the sets are read here without taking it.
bool ShaderState::HasUnsupportedVariantsLocked() const
{
    for (const ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        for (size_t i = 0; i < program->GetVariantCount(); ++i)
            for (const ShaderKeywordSet& set : m_UnsupportedSets)
                if (program->GetVariant(i)->GetKeywords() == set)
                    return true;
    }
    return false;
}

bool ShaderState::HasUnsupportedVariants() const
{
    ReadLockScope<ReadWriteSpinLock> scope(m_UnsupportedLock);
    return HasUnsupportedVariantsLocked();
}

void ShaderState::RemoveUnsupportedVariants()
{
    if (!HasUnsupportedVariants())
        return;
    // Works on a copy so that the state's lock is released before the programs are called and
    // change their variants.
    dynamic_array<ShaderKeywordSet> sets(kMemTempAlloc);
    {
        ReadLockScope<ReadWriteSpinLock> scope(m_UnsupportedLock);
        sets = m_UnsupportedSets;
    }
    for (ShaderProgram* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        program->RemoveUnsupportedVariants(sets);
        // Losing its last variant in one stage makes the whole state unsupported, which
        // SelectVariants reads right after this call.
        if (program->GetVariantCount() == 0 || !program->IsFilled())
            m_Unsupported = true;
    }
}

void ShaderState::SubstituteErrorShader(SubProgram* outVariants[kShaderStageCount]) const
{
    // Clearing first means a stage the error pass does not cover ends up null, not with a variant
    // of the failed shader.
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        outVariants[stage] = nullptr;
    const ShaderLoaderHooks& hooks = GetShaderLoaderHooks();
    const ShaderState* errorPass = hooks.getErrorShaderPass != nullptr ? hooks.getErrorShaderPass() : nullptr;
    bool any = false;
    if (errorPass != nullptr)
    {
        for (int stage = 0; stage < kShaderStageCount; ++stage)
        {
            ShaderProgram* program = errorPass->GetStageProgram(stage);
            if (program == nullptr || program->GetVariantCount() == 0)
                continue;
            SubProgram* variant = program->GetVariant(0);
            variant->CreateGpuProgram();
            outVariants[stage] = variant;
            any = true;
        }
    }
    // Without an error shader to draw, nothing is drawn.
    if (!any)
        LogReport(kLogModeError,
                  "The error shader has no pass with a program to draw in place of an unsupported shader");
}

// Each round looks up all stages with the same keywords. A failure records the sets, clears the
// output and starts over until kMaxSelectAttempts is reached. A round that completes after a
// failure goes on to the merge and removal below; one without any failure leaves the loop at once.
void ShaderState::SelectVariants(Shader* shader, SubProgram* outVariants[kShaderStageCount],
                                 const ShaderPassContext& context)
{
    const ShaderKeywordSet requested = context.keywords;
    ShaderKeywordSet failedOutput;
    int attempts = 0;
    bool failure = false;
    bool gaveUp = false;
    bool cleanup = false;
    bool substitute = false;

    for (;;)
    {
        bool restart = false;
        for (int stage = 0; stage < kShaderStageCount && !restart; ++stage)
        {
            ShaderProgram* program = m_Programs[stage];
            if (program == nullptr)
            {
                outVariants[stage] = nullptr;
                continue;
            }
            int status = kVariantFound;
            outVariants[stage] = program->FindVariant(requested, &failedOutput, status);
            if (status != kVariantUnsupported)
                continue;
            // Both the requested set and the one FindVariant reported go to all stages' programs,
            // not just the failing one, because a draw needs matching variants in every stage.
            for (ShaderProgram* other : m_Programs)
                if (other != nullptr)
                {
                    other->AddUnsupportedKeywordSet(requested);
                    other->AddUnsupportedKeywordSet(failedOutput);
                }
            // Earlier stages may already have found a variant in this round; clearing all slots
            // keeps it from being paired with a failed stage.
            for (int s = 0; s < kShaderStageCount; ++s)
                outVariants[s] = nullptr;
            failure = true;
            ++attempts;
            if (attempts < kMaxSelectAttempts)
                restart = true;
            else
                gaveUp = true;
        }
        if (restart)
            continue;
        // The failure flag is never reset, so after a removal the next round still passes through
        // the merge and ends at the branch that sets cleanup.
        if (!failure)
            break;

        for (ShaderProgram* program : m_Programs)
            if (program != nullptr)
                MergeUnsupportedKeywordSets(*program);
        // Ends the search when there is nothing left to remove, or when jobified rendering rules
        // removal out. The variants found are kept unless the attempts ran out or a program lost
        // all its variants.
        if (!HasUnsupportedVariants() || context.jobifiedRendering)
        {
            if (HasUnsupportedVariants())
                LogReport(kLogModeWarning, "ShaderProgram is unsupported, but because jobified rendering is enabled "
                                           "the ShaderProgram can not be removed.");
            cleanup = true;
            substitute = gaveUp || m_Unsupported;
            break;
        }
        RemoveUnsupportedVariants();
        gaveUp = gaveUp || m_Unsupported;
        if (attempts >= kMaxSelectAttempts)
        {
            cleanup = true;
            substitute = true;
            break;
        }
    }

    if (!substitute)
    {
        // A vertex variant means the selection can be drawn. Without one, the result is kept as it
        // is unless the fragment program is of the kind that needs a vertex program, which gets
        // the error shader even though no lookup failed.
        if (outVariants[kShaderStageVertex] != nullptr)
            return;
        const SubProgram* fragment = outVariants[kShaderStageFragment];
        const GpuProgram* program = fragment != nullptr ? fragment->GetGpuProgram() : nullptr;
        if (program == nullptr || program->m_Stage != kProgramKindNoVertex)
            return;
    }

    SubstituteErrorShader(outVariants);
    const ShaderLoaderHooks& hooks = GetShaderLoaderHooks();
    // A shader that had a failed variant is listed for cleanup; one that merely lacks its vertex
    // program is listed for replacement.
    if (cleanup)
    {
        if (hooks.listForCleanup != nullptr)
            hooks.listForCleanup(shader);
    }
    else if (hooks.listForReplacement != nullptr)
        hooks.listForReplacement(shader);
}
} // namespace Tintwork
