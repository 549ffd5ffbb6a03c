/*
 * Borrows one texture, or two for a stereo pair, from the temporary pool and returns them on
 * Release or destruction.
 */
#include "Runtime/Graphics/RenderTexture/StereoRenderTexture.h"

#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

StereoRenderTexture::~StereoRenderTexture()
{
    if (m_Allocated)
        Release();
}

void StereoRenderTexture::Allocate(const RenderTextureDesc& desc)
{
    if (m_Allocated)
    {
        LogReportFormat(kLogModeError, 0, "StereoRenderTexture already allocated.");
        return;
    }
    // Set before the requests, so Release is due even when the pool returned null; IsEmpty tells
    // that case.
    m_Allocated = true;
    RenderTextureManager& pool = GetRenderTextureManager();
    m_Eyes[0] = pool.GetTempBufferFromDesc(desc);
    m_Eyes[1] = desc.stereoUsage == 1 ? pool.GetTempBufferFromDesc(desc) : nullptr;
}

void StereoRenderTexture::Release()
{
    if (!m_Allocated)
    {
        LogReportFormat(kLogModeError, 0, "Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    // Without a pool, the pointers are merely dropped.
    if (RenderTextureManager* pool = GetRenderTextureManagerPointer())
    {
        pool->ReleaseTempBuffer(m_Eyes[0]);
        if (m_Eyes[1] != nullptr)
            pool->ReleaseTempBuffer(m_Eyes[1]);
    }
    m_Eyes[0] = m_Eyes[1] = nullptr;
    m_Allocated = false;
}

RenderTexture* StereoRenderTexture::GetTexture(int eye) const
{
    if (m_Eyes[1] != nullptr)
        return m_Eyes[eye == 1 ? 1 : 0];
    return m_Eyes[0];
}
