/*
 * Builds a static table that pairs terrain and tree shader property names with their property
 * objects, and manages the pool of quad-tree node renderers. The table is filled while static
 * initialisers run and does not change afterwards; the pool exists only between the runtime's
 * initialise and cleanup callbacks. The two accessors hand out pointers to this state, which the
 * caller does not own.
 */
#include "Runtime/Shaders/TerrainRegistrations.h"

#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"

#include <iterator>

namespace
{
// Detail and splat maps, tree wind, tree billboards.
const char* const kNames[] = {
    "_MainTex", "_Cutoff", "_MainTex", "_maxDistanceSqr", "_CameraPosition", "_WaveAndDistance", "_WavingTint",
    "_CameraRight", "_CameraUp", "_Control", "_SpecColor", "_Shininess", "_SpecularTex", "_MetallicTex", "_Splat0",
    "_Splat1", "_Splat2", "_Splat3", "_Normal0", "_Normal1", "_Normal2", "_Normal3", "_Specular0", "_Specular1",
    "_Specular2", "_Specular3", "_Metallic0", "_Metallic1", "_Metallic2", "_Metallic3", "_Smoothness0", "_Smoothness1",
    "_Smoothness2", "_Smoothness3", "_MainTex", "_Wind", "_WindQuality", "_WindEnabled",
    //
    "_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch", "_ST_WindBranchWhip",
    "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
    "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",
    "_ST_WindFrondRipple", "_ST_WindAnimation", "_WindEnabled",
    //
    "_WindQuality", "_TerrainTreeLightDirections", "_TerrainTreeLightColors", "_TreeBillboardCameraRight",
    "_TreeBillboardCameraUp", "_TreeBillboardCameraFront", "_TreeBillboardCameraPos", "_TreeBillboardDistances"};
constexpr size_t kNameCount = std::size(kNames);

// Runs parallel to kNames and s_Registrations. It has to be defined before s_Registered, since
// statics in one source file are initialised in order and the initialiser below writes to both
// arrays.
FastPropertyName s_Properties[kNameCount];
ShaderNameRegistration s_Registrations[kNameCount];

// Queued before the name registry starts, written when it does.
const bool s_Registered = []
{
    for (size_t i = 0; i < kNameCount; ++i)
    {
        // Each position gets its own property object even when a name repeats: "_MainTex" stands
        // at positions 0, 2 and 34 and so fills three of them.
        s_Properties[i].Init(kNames[i]);
        s_Registrations[i] = ShaderNameRegistration{kNames[i], &s_Properties[i]};
    }
    return true;
}();

constexpr uint32_t kQuadTreeNodeRendererSize = 320;
// 32768 / 320 leaves room for at most 102 whole blocks in a chunk.
constexpr uint32_t kQuadTreeChunkSize = 32 * 1024;
FixedBlockPool* s_QuadTreeNodeRenderers = nullptr;

void CreateQuadTreeNodeRendererPool(void*)
{
    if (s_QuadTreeNodeRenderers == nullptr)
        s_QuadTreeNodeRenderers =
            CORVA_NEW(FixedBlockPool, kMemTerrain)(kMemTerrain, kQuadTreeNodeRendererSize, kQuadTreeChunkSize);
}

void DestroyQuadTreeNodeRendererPool(void*)
{
    CORVA_DELETE(s_QuadTreeNodeRenderers, kMemTerrain);
    // Reset so that the accessor returns null after cleanup and a later initialisation creates a
    // new pool.
    s_QuadTreeNodeRenderers = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_QuadTreePoolRegistration(&CreateQuadTreeNodeRendererPool,
                                                               &DestroyQuadTreeNodeRendererPool);
} // namespace

const ShaderNameRegistration* GetTerrainShaderNameRegistrations(size_t& count)
{
    (void)s_Registered;
    count = kNameCount;
    return s_Registrations;
}

FixedBlockPool* GetQuadTreeNodeRendererPool()
{
    return s_QuadTreeNodeRenderers;
}
