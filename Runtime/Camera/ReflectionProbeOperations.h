#pragma once

#include "Runtime/GI/ReflectionProbes.h"

class Camera;

// The reflection probes' drawing through the camera code: render textures
// for their targets, the hidden camera's renders into cube faces (or a
// card's texture), the blurred and convolved mip chain (CubemapBlurMips)
// and copies (CubemapBlend with both sources the same and a weight of 1).
// Installed at start-up.
class CameraReflectionProbeOperations : public ReflectionProbeRenderOperations
{
public:
    ~CameraReflectionProbeOperations() override;

    ProbeTexture* CreateTexture(const ProbeTextureDesc& desc, const char* name) override;
    void DestroyTexture(ProbeTexture* texture) override;
    void DiscardContents(ProbeTexture* texture, bool color, bool depth) override;
    void RenderToCubemap(const ProbeCameraSetup& setup, ProbeTexture* target, uint32_t faceMask) override;
    int32_t ConvolveCubemap(ProbeTexture* source, ProbeTexture* scratch, int32_t flag, uint32_t faceMask,
                            int32_t startMip, int32_t endMip, bool finalPass) override;
    void CopyCubemap(ProbeTexture* source, ProbeTexture* destination) override;
    bool CanRenderMipmaps() const override;

    // The hidden camera the probes render with; made on first use.
    Camera* GetProbeCamera();

private:
    int32_t m_CameraObject = 0;
};

// The installed operations; null before start-up.
CameraReflectionProbeOperations* GetCameraReflectionProbeOperations();
