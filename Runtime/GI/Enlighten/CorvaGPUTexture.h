#pragma once

#include "Platform/GIKit/EnlightenGpuTexture.h"

#include <cstdint>

// Points the GI kit straight at a system's rectangle in the CPU-side image
// of an atlas texture: the kit's worker writes texels there, the frame
// update uploads the image afterwards. Immutable after construction, so the
// kit's threads read it without locks.
class CorvaGPUTextureUpdater : public Enlighten::IGpuTextureUpdater
{
public:
    // Made through the kit's allocator; null without memory.
    static CorvaGPUTextureUpdater* Create(int32_t kitFormat, int32_t rowBytes, int32_t width, int32_t height,
                                          uint8_t* texels, int32_t colorSpace, int32_t outputIndex);

    CorvaGPUTextureUpdater(int32_t kitFormat, int32_t rowBytes, int32_t width, int32_t height, uint8_t* texels,
                           int32_t colorSpace, int32_t outputIndex);

    void Release() override;
    uint8_t* GetTexelAddress() override { return m_Texels; }
    int32_t GetRowBytes() override { return m_RowBytes; }
    int32_t GetPendingUploads() override { return 0; }
    bool IsReady() override { return true; }
    void BeginUpdate() override {}
    void EndUpdate() override {}
    void BeginUpload() override {}
    void EndUpload() override {}
    bool IsFormatCompatible(int32_t kitFormat) override { return kitFormat == m_KitFormat; }

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetColorSpace() const { return m_ColorSpace; }
    int32_t GetOutputIndex() const { return m_OutputIndex; }

private:
    const int32_t m_KitFormat;
    const int32_t m_RowBytes;
    const int32_t m_Width;
    const int32_t m_Height;
    uint8_t* const m_Texels;
    const int32_t m_ColorSpace;
    const int32_t m_OutputIndex;
};

class CorvaGPUTexture : public Enlighten::IGpuTexture
{
public:
    // Takes the updater; null (and nothing made) for a null updater.
    static CorvaGPUTexture* Create(CorvaGPUTextureUpdater* updater);

    explicit CorvaGPUTexture(CorvaGPUTextureUpdater* updater) : m_Updater(updater) {}

    // Releases the updater, then itself.
    void Release() override;
    Enlighten::IGpuTextureUpdater* GetUpdater() override { return m_Updater; }

private:
    CorvaGPUTextureUpdater* m_Updater;
};
