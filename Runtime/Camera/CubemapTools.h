#pragma once

#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstdint>

class GfxDevice;
class Material;
class RenderTexture;

// The direction each cube face samples at its quad's four corners c0..c3.
extern const Vector3f kCubeFaceCorners[6][4];

// The depth of the first face quad the tools draw: 1 - 2^-16.
constexpr float kCubemapFaceDepth = 0.99998474f;
constexpr float kCubemapFaceDepthStep = 1.0f / 65536.0f;

// What one operation's face quads are drawn with: the material whose pass
// is applied, the applied pass's channels and the values of the next quad.
class CubemapPassState
{
public:
    explicit CubemapPassState(GfxDevice& device);
    CubemapPassState(const CubemapPassState&) = delete;
    CubemapPassState& operator=(const CubemapPassState&) = delete;

    // Applies pass 0 of the material unless it is the current one.
    void SwitchMaterial(Material& material);

    GfxDevice& device;
    Material* material = nullptr;
    int32_t pass = 0;
    // The applied pass's channels; -1 until a pass applied.
    int32_t appliedPass = -1;
    ShaderPropertySheet properties;
};

// Draws one face quad of dest at the mip level with the state's values.
void DrawCubemapFace(GfxDevice& device, CubemapPassState& state, RenderTexture* dest, int mip, int face, float z);

// Writes the weighted mix of texA and texB (t clamped to [0, 1]) into every
// face of dest, at every mip level unless dest has none or makes its own.
// False, drawing nothing, for a missing texture or a missing
// "Hidden/CubeBlend", and on a device that is not in a valid state.
bool CubemapBlend(RenderTexture* texA, RenderTexture* texB, RenderTexture* dest, float t);

// Blurs the cube's mip chain level by level through scratch (the faces of
// faceMask, levels firstMip to lastMip, compared unsigned), then either
// convolves the chain when convolve is set or copies the odd levels back.
// 1 when the last face of a finished chain was written, 0 otherwise; -1 for
// a missing texture or shader and on a device not in a valid state.
// options bit 0: scratch already holds the level below firstMip.
int CubemapBlurMips(RenderTexture* cube, RenderTexture* scratch, int options, uint32_t faceMask, uint32_t firstMip,
                    uint32_t lastMip, bool convolve);

// The level the convolution samples for mip level u of a cube of the width.
float CubemapConvolutionLevel(int32_t width, int32_t u);
