#pragma once

#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <atomic>
#include <cstdint>
#include <map>

class Texture2D;
namespace Geo
{
class GeoRGBXTexture;
}

// Kinds of GI textures; 8 has no entry and is made like kind 5 (logged).
enum GITextureType : int32_t
{
    kGITextureCharting = 0,
    kGITextureAlbedo = 1,
    kGITextureEmissive = 2,
    kGITextureIrradiance = 3,
    kGITextureDirectionality = 4,
    kGITextureBaked = 5,
    kGITextureBakedDirectional = 6,
    kGITextureInputWorkspace = 7,
    kGITextureBakedAlbedo = 9,
    kGITextureBakedEmissive = 10,
    kGITextureBakedCharting = 11,
    kGITextureBakedTexelValidity = 12,
};

// A new texture of the kind: named "Corva GI (<w>x<h>)" and the kind's
// suffix, in the kind's format, usage mode and stored colour space, clamped,
// its pixels private and zeroed, uploaded.
Texture2D* BuildSystemTexture(int32_t width, int32_t height, int32_t kind);

// The texture format of output 0 (irradiance: RGB9e5 when the device has
// it, known once the graphics capabilities are), 1 (directionality) and 2.
TextureFormat GetGIOutputTextureFormat(int32_t output);

// The output textures of one realtime-lightmap atlas, shared by its systems:
// slot 0 irradiance, 1 directionality, 2 the systems' RGBX textures. Kit
// threads drop references and set the flags, hence the atomics.
struct AtlasTextureSet
{
    int32_t textures[3] = {0, 0, 0};
    std::atomic<uint8_t> needsUpload[3] = {0, 0, 0};
    std::atomic<uint8_t> contentWritten[3] = {0, 0, 0};
    std::atomic<int32_t> referenceCount{1};

    // Drops one reference (the set stays for ReleaseAtlasTextureSet).
    void RemoveReference() { referenceCount.fetch_sub(1, std::memory_order_acq_rel); }
};

// The runtime's sets by atlas hash.
typedef std::map<Hash128, AtlasTextureSet*> AtlasTextureSetMap;

// What a GI system holds of its atlas.
struct GISystemAtlasBinding
{
    AtlasTextureSet* atlasSet = nullptr;
};

// The address of the system's first texel in output i's atlas texture (the
// set is made or referenced once more and stored in the system), or null
// (logged when the rectangle does not fit) when the system has no placement
// in the lightmap settings, or its width × height rectangle at its origin
// runs past the atlas. For output 1 the system's RGBX texture (may be null)
// is copied into slot 2 at the origin, clipped to the atlas.
uint8_t* AcquireSystemOutputTexture(AtlasTextureSetMap& sets, const Hash128& systemHash, int32_t width, int32_t height,
                                    const Geo::GeoRGBXTexture* rgbx, GISystemAtlasBinding& system, int32_t output);

// Bytes per row of the system's atlas in output i's format; 0 without a
// placement.
int32_t GetSystemOutputRowBytes(const Hash128& systemHash, int32_t output);

// Destroys the set's textures and frees it; refused (logged, everything
// kept, false) while systems still hold references.
bool ReleaseAtlasTextureSet(AtlasTextureSet* set);
