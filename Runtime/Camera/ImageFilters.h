#pragma once

#include "Runtime/Camera/Camera.h"
#include "Runtime/Core/Math/Vector2f.h"

#include <cstdint>

class GfxDevice;
class Material;
class RenderTexture;
class Shader;
class SharedMaterialData;
class Texture;
struct ShaderPassContext;

// Flags of a material blit.
enum BlitFlags : uint32_t
{
    // Bind the destination even when it is already the active target.
    kBlitRebindDestination = 1u << 0,
    // Set "_MainTex" from the source.
    kBlitSetMainTexture = 1u << 1,
    // Keep the viewport when binding the destination.
    kBlitKeepViewport = 1u << 2,
};

// The engine's copy materials, made on first use and kept; null (with the
// error logged) while their shader cannot be found, so a later call retries.
Material* GetBlitCopyMaterial(bool fromTextureArray);
Material* GetBlitCopyDepthMaterial();
// Drops the three kept copy materials: shutdown does it.
void ForgetBlitCopyMaterials();

// Binds dest (null: the back buffer) as the blit's single target when it has
// to be: a multisampled active target, or kBlitRebindDestination.
void SetBlitRenderTarget(GfxDevice& device, RenderTexture* dest, int depthSlice, uint32_t flags, int face);

// Draws a screen quad from source into dest with one pass of the shader
// (-1: every pass in order), under full-screen matrices that are restored.
void BlitMaterialPasses(ShaderPassContext& context, Texture* source, RenderTexture* dest, int depthSlice,
                        const SharedMaterialData& material, const char* materialName, Shader* shader, int pass,
                        uint32_t flags, int face, const Vector2f* scale, const Vector2f* offset);

// A temporary of the image-effect chain ("ImageEffects Temp"): the source's
// size and kind (screen-sized for the back buffer), no depth, LDR unless hdr.
RenderTexture* CreateImageEffectTemp(RenderTexture* source, bool hdr);

// Copies and the camera's image-effect chain.
class ImageFilters
{
public:
    // A copy with the engine's copy material for the source's kind; source
    // null grabs the screen into dest; source == dest does nothing.
    static void Blit(ShaderPassContext& context, Texture* source, RenderTexture* dest, int depthSlice = 0,
                     const Vector2f* scale = nullptr, const Vector2f* offset = nullptr, bool keepViewport = false);
    static void BlitMaterial(ShaderPassContext& context, Texture* source, RenderTexture* dest, int depthSlice,
                             Material* material, int pass, uint32_t flags, int face, const Vector2f* scale = nullptr,
                             const Vector2f* offset = nullptr);

    // The opaque list in place on the stack's intermediate texture; the
    // camera's stack target after it.
    static RenderTexture* RenderOpaqueFilters(Camera& camera, ShaderPassContext& context);
    // The other list from the intermediate into the camera's effect
    // destination; the final target for the stack's last camera.
    static RenderTexture* RenderFilters(Camera& camera, ShaderPassContext& context);
    // Runs the filters one after another through temporaries.
    static void DoRender(ShaderPassContext& context, RenderTexture* source, RenderTexture* dest,
                         const dynamic_array<ImageFilter>& filters);
};

// The render loops' image-effect step of a camera: the chain of the stage,
// then the camera draws on into the chain's output.
void RenderLoopImageEffects(Camera& camera, bool opaqueStage);

// The rectangle rounded to whole pixels as the device viewport.
void SetViewportFromRect(const Rectf& rect);
