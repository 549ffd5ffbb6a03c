#pragma once

#include "Runtime/Graphics/RenderTexture/RenderTexture.h"

// A temporary render target of the cameras with one texture, or one per eye
// when the description asks for a stereo pair; the textures belong to the
// temporary pool.
class StereoRenderTexture
{
public:
    StereoRenderTexture() = default;
    ~StereoRenderTexture();
    StereoRenderTexture(const StereoRenderTexture&) = delete;
    StereoRenderTexture& operator=(const StereoRenderTexture&) = delete;

    void Allocate(const RenderTextureDesc& desc);
    void Release();
    bool IsEmpty() const { return m_Eyes[0] == nullptr; }
    bool IsAllocated() const { return m_Allocated; }
    // With one texture, that texture for either eye.
    RenderTexture* GetTexture(int eye) const;

private:
    RenderTexture* m_Eyes[2] = {nullptr, nullptr};
    bool m_Allocated = false;
};
