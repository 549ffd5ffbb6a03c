#pragma once

#include "Runtime/Graphics/Texture/Texture.h"

#include <cstdint>

// The texture through which the engine reads the low-resolution rendering
// surface when the game renders below the screen's resolution. It holds no
// pixels: the app shell sets its size and texel size and binds its texture
// ID to the native surface.
class LowerResBlitTexture : public Texture
{
    CORVA_DECLARE_OBJECT_CLASS(LowerResBlitTexture, Texture)

public:
    LowerResBlitTexture(MemLabel label, ObjectCreationMode mode);
    ~LowerResBlitTexture() override;

    // A fresh object with a run-time instance ID, reset, loaded and hidden
    // (hide flags 61).
    static LowerResBlitTexture* Create();

    void CleanupBeforeDestroy() override;

    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDimension() const override { return kDimension2D; }
    void UnloadFromGPU(bool) override {}
    void ReloadToGPU() override {}
    bool ExtractImage(ImageReference&, int32_t, int32_t, int32_t) override { return false; }

    // The app shell's set-up of the surface.
    void SetSize(int32_t width, int32_t height, float texelWidth, float texelHeight);

private:
    static constexpr int32_t kDimension2D = 2;

    int32_t m_Width = 0;
    int32_t m_Height = 0;
};
