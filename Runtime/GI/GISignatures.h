#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Hashing/Hash128.h"
#include "Runtime/Core/Math/Color.h"

#include <cstddef>
#include <cstdint>

class ImageReference;
class Light;
class Material;

// What the realtime GI takes of the sky and the lights, and the 128-bit
// signatures (running SpookyHash, seeds 0 and 0) that tell it when either
// changed. The environment is a cube of 6 faces (+X, -X, +Y, -Y, +Z, -Z) of
// n x n texels, four floats each, linear colour.

// A running 128-bit hash: each item continues the hash so far.
struct GISignatureBuilder
{
    Hash128 hash;
    void Add(const void* bytes, size_t length);
    template <class T> void AddValue(const T& value) { Add(&value, sizeof(T)); }
};

// Fills the cube from the render settings' ambient source: a skybox
// capture on the device (ambient mode 0 with a skybox material), trilight
// faces (mode 1: +Y sky, -Y ground, the sides equator, through 8-bit
// channels) or the flat sky colour (every other mode). False, and the
// output unchanged, without render settings or when the capture has no
// frame or target.
bool RenderGIEnvironment(int32_t resolution, float* output);

// Writes face `face` of the cube from an ARGB32 or ARGB float image of the
// resolution (other formats write nothing): each colour channel c becomes
// gamma-to-linear of scale * c (direct) or of scale * the re-encoded c
// (linear-to-gamma for float images, c^(1/2.2) for 8-bit ones), alpha 1.
void ConvertGIEnvironmentFace(const ImageReference& image, int32_t face, float scale, bool direct, float* output);

// Changes whenever the environment RenderGIEnvironment makes would.
Hash128 ComputeGIEnvironmentHash();
// The skybox material's signature, then the sun's quantised direction.
Hash128 ComputeGISkyboxSignature(const Material& skybox, const Light* sun);
// Every saved property of the material (sorted), its GI flags, keywords,
// the colour space and the albedo boost.
Hash128 ComputeGIMaterialSignature(const Material& material);

// The enabled lights on active game objects (with the filter, only those of
// positive intensity) whose GI mode (GetLightGIMode of the kind when
// useGIMode, else their stored bake-output flags) shares a bit with the
// mask; answers how many were added.
size_t CollectGILights(dynamic_array<Light*>& out, uint32_t mask, bool useGIMode, bool intensityFilter,
                       int32_t kind);
// The light's signature: its kind, quantised frame, range, cone, colour,
// intensities, shadows and temperature with the graphics settings' two
// light switches. A value that is not finite is hashed as 0 (logged once
// per light).
Hash128 ComputeGILightSignature(Light& light);
// Low half: how the light is lit; high half: 1 realtime, 2 baked.
uint32_t GetLightGIMode(const Light& light, int32_t kind);

// The integer part of v * 1000 + 0.5; 0 for a value that is not finite,
// and clamped to the 32-bit range.
int32_t QuantizeGISignatureValue(float v, bool* nonFinite = nullptr);
