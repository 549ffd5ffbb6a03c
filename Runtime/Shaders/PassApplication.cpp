/*
 * Binds one pass to the graphics device and hashes a shadow caster pass so that equal draws can be
 * recognised. A normal pass goes through a fixed sequence: select the variants, bind the programs
 * with their property values, then set the blend, depth, raster and stencil state. Grab passes go
 * to a loader hook instead. Both functions read property values through a PassPropertyLookup over
 * the material's sheet and the global one.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/PassPropertyLookup.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <xxhash.h>

#include <cstring>

namespace
{
constexpr uint32_t kShadowCasterHashSeed = 0x8f37154b;

void ClearVariants(Tintwork::SubProgram* outVariants[kShaderStageCount])
{
    if (outVariants != nullptr)
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            outVariants[stage] = nullptr;
}
} // namespace

namespace Tintwork
{
// Returns the vertex variant's channel mask, or -1 when there is no such variant or nothing was
// bound. outVariants may be null; otherwise every stage of it is written on every path, so the
// caller sees no stale pointers.
int32_t Pass::ApplyPass(uint32_t stateKey, const ShaderPropertySheet* material, const ShaderPassContext& context,
                        Shader* shader, void* grabRecords, SubProgram* outVariants[kShaderStageCount])
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr)
        device->AddBatchingStats();
    // Comes before the device test, so the hook runs even without a device.
    if (m_Kind == kPassKindGrab)
    {
        const ShaderLoaderHooks& hooks = GetShaderLoaderHooks();
        if (hooks.grabPass != nullptr)
            hooks.grabPass(m_GrabTextureName, context, grabRecords);
        ClearVariants(outVariants);
        return -1;
    }
    if (m_Kind != kPassKindNormal || device == nullptr)
    {
        ClearVariants(outVariants);
        return -1;
    }

    // A local array, since the variants are needed below even when the caller passes no
    // outVariants.
    SubProgram* variants[kShaderStageCount] = {};
    m_State.SelectVariants(shader, variants, context);
    if (outVariants != nullptr)
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            outVariants[stage] = variants[stage];

    const GpuProgram* programs[kShaderStageCount] = {};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
    for (int stage = 0; stage < kShaderStageCount; ++stage)
        if (variants[stage] != nullptr)
        {
            programs[stage] = variants[stage]->GetGpuProgram();
            parameters[stage] = &variants[stage]->m_Parameters;
        }
    const ShaderPropertySheet* global = context.properties;
    // A null result, from the flag or from the cast, selects the main-thread path below.
    GfxThreadableDevice* threadable =
        device->GetThreadableFlag() ? dynamic_cast<GfxThreadableDevice*>(device) : nullptr;
    if (threadable != nullptr)
    {
        // Values prepared here, for the render thread to upload.
        const PassPropertyLookup lookup(material, global);
        // All stages share one buffer. Offsets are kept rather than pointers because a later
        // stage's values may make the buffer grow and move.
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        size_t offsets[kShaderStageCount] = {};
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            if (parameters[stage] != nullptr)
            {
                offsets[stage] = buffer.size();
                parameters[stage]->PrepareValues(lookup, buffer, 0, nullptr);
            }
        // Pointers are taken only now, after the last PrepareValues. A stage without parameters
        // keeps null.
        const uint8_t* values[kShaderStageCount] = {};
        for (int stage = 0; stage < kShaderStageCount; ++stage)
            if (parameters[stage] != nullptr)
                values[stage] = buffer.data() + offsets[stage];
        threadable->SetShaders(programs, parameters, values);
    }
    else
        device->SetShadersMainThread(programs, parameters, material, &context);
    // The programs just bound have the current matrices.
    device->ClearMatrixChangeFlags();

    const int32_t channels =
        variants[kShaderStageVertex] != nullptr ? int32_t(variants[kShaderStageVertex]->m_ChannelMask) : -1;

    DeviceStateRecord resolvedRecord;
    const DeviceStateRecord* record;
    // State that uses undeclared properties is resolved afresh on each call into a local record;
    // other state comes from the record stored under stateKey.
    if (m_State.m_UsesUndeclaredProperties)
    {
        ResolvedRenderState resolved;
        ResolveRenderState(m_State.m_RenderState, material, global, resolved);
        ShaderState::MakeRecord(resolved, resolvedRecord);
        record = &resolvedRecord;
    }
    else
        record = m_State.FindStateRecord(stateKey);
    // Without a record the device keeps its blend, depth and raster state, and only the stencil
    // reference below is set.
    if (record != nullptr)
    {
        device->SetBlendState(record->blend);
        device->SetDepthState(record->depth);
        device->SetRasterState(record->raster);
    }
    const int32_t stencilRef =
        ClampStateValue(ResolveStateValue(m_State.m_StencilRef, material, global), INT32_MIN, INT32_MAX);
    if (context.setStencilState && record != nullptr)
        device->SetStencilState(record->stencil, stencilRef);
    else
        device->SetStencilRef(stencilRef);
    return channels;
}
} // namespace Tintwork

// The pass's address is part of the hashed bytes, so a hash has meaning only within this run and
// while the pass lives. A stage adds its values only when it has a program with a variant for the
// keywords.
uint32_t ComputeShadowCasterHash(const Tintwork::Pass& pass, const ShaderKeywordSet& keywords,
                                 const ShaderPropertySheet* material, const ShaderPropertySheet* global)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    const uint64_t address = uint64_t(reinterpret_cast<uintptr_t>(&pass));
    buffer.resize(sizeof(address) + sizeof(keywords));
    std::memcpy(buffer.data(), &address, sizeof(address));
    std::memcpy(buffer.data() + sizeof(address), &keywords, sizeof(keywords));
    const PassPropertyLookup lookup(material, global);
    for (int stage = 0; stage < kShaderStageCount; ++stage)
    {
        ShaderProgram* program = pass.m_State.GetStageProgram(stage);
        if (program == nullptr)
            continue;
        int status = kVariantFound;
        if (const Tintwork::SubProgram* variant = program->FindVariant(keywords, nullptr, status))
            variant->m_Parameters.PrepareValues(lookup, buffer, 0, nullptr);
    }
    return XXH32(buffer.data(), buffer.size(), kShadowCasterHashSeed);
}
