#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GI/ShadowMapSetup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include <cstdint>

class RenderTexture;
struct InstancingLayout;
struct RenderNode;

// Pass masks of the light's shadow events: cube faces bits 0-5, cascades
// bits 6-9, the spot view bit 10.
constexpr uint32_t kShadowPassMaskFaces = 63u;
constexpr uint32_t kShadowPassMaskCascades = 960u;
constexpr uint32_t kShadowPassMaskSpot = 1024u;
uint32_t ShadowPassMask(int32_t lightType, int32_t passIndex);
// Every pass of the light's kind.
uint32_t ShadowLightPassMask(int32_t lightType);

// One chunk of caster draws: its own pass context and split entries.
class ShadowMapJobHeaderScratch : public GfxDeviceAsyncCommand::ArgScratch
{
public:
    ShadowMapJobHeaderScratch();

    ShaderPassContext passContext;
    dynamic_array<ShadowSplitEntry> splits{kMemTempJobAlloc};
    uint8_t dynamicBatching = 0;
    // The cascade (directional), the cube face (point) or 0 (spot).
    int32_t passIndex = 0;
};

// How a light's split entries are cut: chunks per pass and in all.
struct ShadowCasterChunks
{
    int32_t perPass = 0;
    int32_t total = 0;
};
// min(preferred jobs, (n + 127) / 128) chunks per pass; none without entries.
ShadowCasterChunks ComputeShadowCasterChunks(int32_t splitCount, int32_t preferredJobs, int32_t passes);
// Chunk k of a pass takes n / perPass entries, the last one the rest.
void GetShadowCasterChunkRange(int32_t splitCount, int32_t perPass, int32_t chunk, int32_t& first, int32_t& count);

// One caster draw in sort order (16 bytes).
struct ShadowCasterSortRecord
{
    uint64_t key;
    int32_t split;
    int32_t caster;
};
static_assert(sizeof(ShadowCasterSortRecord) == 16);

// From the lowest bit: depth (14 bits, or a static batch's first sub-mesh),
// sub-mesh (bits 16-23), the node's ordering value (24-39), the material's
// id (40-62), two-sided (63).
uint64_t MakeShadowCasterSortKey(float depth, bool staticBatched, uint32_t firstBatchSubMesh, uint32_t subMesh,
                                 uint32_t orderValue, uint32_t materialID, bool twoSided);
// The key of one caster of a node seen through the pass's view-projection.
uint64_t ShadowCasterSortKeyFor(const RenderNode& node, const ShadowCasterEntry& caster, const Matrix4x4f& viewProjection);
void SortShadowCasterRecords(ShadowCasterSortRecord* records, size_t count);

// What the batch of consecutive casters holds for the per-renderer break test.
struct CasterBatchState
{
    bool tracksNodeModes = false;
    uint32_t nodeModes = 0;
    uint32_t propertyKey = 0;
    // The batch's per-renderer property layout; null when it has none.
    const InstancingLayout* layout = nullptr;
    uint32_t checkedIdentity = 0;
    bool checkedCompatible = true;
    bool compatible = true;
};
// 0 keep batching, 1 new state, 13 no per-renderer layout, 14 properties
// that do not fit the batch.
int CasterBatchBreak(CasterBatchState& state, const RenderNode& node, uint32_t nodeFlags);

// Renders the light's shadow map: a temporary render texture ("Shadowmap")
// the caller releases, or null when none could be made.
RenderTexture* DrawShadowMap(ShadowMapJobHeader& header, ShaderPassContext& passContext, uint32_t activationFlags);
// The render texture filter of a map: bilinear (1) for a native shadow map
// with filtered shadow maps, cascades or soft shadows, else point (0).
int32_t ShadowMapFilterMode(int32_t format, bool filteredShadowMaps, bool cascades, int32_t shadowType);
// The normal-offset and depth bias vector of a directional cascade.
Vector4f ShadowCascadeBiasVector(float bias, float normalBias, float projection22, float texelX, float texelY,
                                 bool softShadows);
// Whether soft shadows are in effect for the header's light.
bool ShadowHeaderSoftShadows(const ShadowMapJobHeader& header);

// The device command of one chunk.
void ShadowCasterChunkCommand(GfxDeviceAsyncCommand::ArgScratch* scratch, void* header);
// Draws the chunk's casters whose mask has the pass bit (masks: one per
// split entry, or null for each entry's cascade mask).
void DrawCasterChunk(uint32_t passBit, ShadowMapJobHeaderScratch& scratch, ShaderPassContext& passContext,
                     const ShadowMapJobHeader& header, const uint8_t* masks);
// Each chunk's pass context from the caller's, the command-buffer flag and
// flag bits 29 and 30 cleared.
void ResetPassContextForCasters(ShadowMapJobHeaderScratch** scratches, int32_t count, const ShaderPassContext& context);
