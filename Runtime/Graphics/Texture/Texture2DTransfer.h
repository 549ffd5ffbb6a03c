/*
 * Moves a 2D texture between its members and its stored form, with a separate branch for reading
 * and for writing. Both branches pass the fields in the same order, which is the stored layout, so
 * a change to one has to be mirrored in the other. Reading collects sizes in locals, sets the
 * members, drops the old pixels and GPU texture, and builds a new pixel record only if sizes and
 * byte count agree. Pixels then come either from the bytes stored inline or, when none are stored,
 * from the resource that m_StreamData names.
 */
#pragma once

// The stored form of a 2D texture; included by the classes that extend it.

#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"

template <class TransferFunction> void Texture2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // A pass that only remaps object references has nothing to do beyond the base class.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    else if constexpr (TransferFunction::IsReading())
    {
        UnshareTextureData();
        int32_t width = 0, height = 0, imageSize = 0, format = 0, mipCount = 1, imageCount = 0;
        transfer.Transfer(width, "m_Width", kTextureSizeFieldMetaFlag);
        transfer.Transfer(height, "m_Height", kTextureSizeFieldMetaFlag);
        transfer.Transfer(imageSize, "m_CompleteImageSize", kTextureSizeFieldMetaFlag);
        transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
        bool mipMapOnly = false;
        if constexpr (TransferFunction::IsConvertingReader())
        {
            // Version 1 stored a flag instead of a level count, so the count is derived from the
            // GPU sizes. That takes width, height and format, which must therefore be read before
            // this point.
            if (transfer.IsVersionAtMost(1))
            {
                bool mipMap = false;
                transfer.Transfer(mipMap, "m_MipMap");
                const TextureFormat f = TextureFormat(format);
                mipCount = mipMap
                               ? MipLevelCount(GetGPUTextureSize(width, true, f), GetGPUTextureSize(height, true, f), 1)
                               : 1;
                mipMapOnly = true;
            }
        }
        // Skipped for version 1 data, where the count derived above has to stand.
        if (!mipMapOnly)
            transfer.Transfer(mipCount, "m_MipCount", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        // The one-byte flag leaves the position off a four-byte boundary; the writer aligns at the
        // same place.
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        uint32_t byteCount = 0;
        // Only the byte count is taken here. The bytes themselves follow directly, so no other
        // field may be transferred until TransferImageBytes has run below.
        transfer.TransferTypeless(&byteCount, "image data");

        const TextureFormat f = TextureFormat(format);
        m_Width = width;
        m_Height = height;
        m_TextureFormat = f;
        m_CompleteImageSize = imageSize;
        m_ImageCount = imageCount;
        // More than one level brings in the stricter size rule for mip chains. A DXT1 width of 5
        // becomes 8, a whole number of 4-pixel blocks.
        m_GPUWidth = GetGPUTextureSize(width, mipCount > 1, f);
        m_GPUHeight = GetGPUTextureSize(height, mipCount > 1, f);
        SetMipCount(mipCount);

        ReleaseTextureData();
        DeleteGfxTexture();
        // Only the byte count is passed, so the size members have to be set before this call.
        const bool agree = StoredSizesAgree(byteCount);
        const bool allocate = byteCount != 0 || !ShouldSkipImageDataAllocation(m_IsReadable, transfer);
        // Without stored bytes the buffer waits for the stream record: the
        // resource file must hold what it is sized by.
        const bool deferred = agree && allocate && byteCount == 0;
        // On disagreement no new record is made and the buffer below stays null. In the deferred
        // case the record is made without the allocate flag and replaced once m_StreamData is
        // known.
        if (agree)
        {
            const MemLabel label = GetDataLabel();
            m_TextureData =
                CORVA_NEW(SharedTextureData, label)(label, width, height, f, imageSize, imageCount, mipCount,
                                                    allocate && !deferred ? SharedTextureData::kAllocate : 0u);
        }
        // A zero GPU size gives a texel size of 1 instead of a division by zero; a width of 256
        // gives 1/256.
        SetTexelSize(m_GPUWidth > 0 ? 1.0f / float(m_GPUWidth) : 1.0f,
                     m_GPUHeight > 0 ? 1.0f / float(m_GPUHeight) : 1.0f);
        // Tests the stored size, not the GPU size: 256 & 255 is 0 and passes, 96 & 95 is 64 and
        // fails. Zero would pass the mask, so it is excluded first.
        m_PowerOfTwo = (width > 0 && (width & (width - 1)) == 0) && (height > 0 && (height & (height - 1)) == 0);

        uint8_t* buffer = nullptr;
        uint64_t capacity = 0;
        if (m_TextureData != nullptr && !m_TextureData->GetData().empty())
        {
            buffer = m_TextureData->GetDataPtr();
            capacity = m_TextureData->GetData().size();
        }
        // Called even with a null buffer, because the stored bytes still lie ahead of
        // m_StreamData.
        TransferImageBytes(transfer, byteCount, buffer, capacity);
        // The smaller of the two counts keeps the swap inside both the buffer and the bytes that
        // were stored.
        if (buffer != nullptr && ReadsOtherByteOrder(transfer))
            SwapTextureImageBytes(buffer, size_t(std::min<uint64_t>(capacity, byteCount)), format);
        transfer.Transfer(m_StreamData, "m_StreamData");
        // Pixels that do not match their sizes are not streamed either.
        if (!agree)
            m_StreamData.path.clear();
        else if (deferred && StreamedBytesAvailable())
        {
            const MemLabel label = GetDataLabel();
            ReleaseTextureData();
            m_TextureData = CORVA_NEW(SharedTextureData, label)(label, width, height, f, imageSize, imageCount,
                                                                mipCount, SharedTextureData::kAllocate);
        }
    }
    else
    {
        // Sizes are written from the record that owns the pixels. Without one, they go out as
        // zeros with a level count of 1.
        const SharedTextureData* record = m_TextureData;
        int32_t width = record != nullptr ? record->GetWidth() : 0;
        int32_t height = record != nullptr ? record->GetHeight() : 0;
        int32_t imageSize = record != nullptr ? int32_t(record->GetImageSize()) : 0;
        int32_t format = record != nullptr ? int32_t(record->GetFormat()) : 0;
        int32_t mipCount = record != nullptr ? m_MipCount : 1;
        int32_t imageCount = record != nullptr ? record->GetImageCount() : 0;
        transfer.Transfer(width, "m_Width", kTextureSizeFieldMetaFlag);
        transfer.Transfer(height, "m_Height", kTextureSizeFieldMetaFlag);
        transfer.Transfer(imageSize, "m_CompleteImageSize", kTextureSizeFieldMetaFlag);
        transfer.Transfer(format, "m_TextureFormat", kHideInEditorMask);
        transfer.Transfer(mipCount, "m_MipCount", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_IsReadable, "m_IsReadable");
        transfer.Align();
        transfer.Transfer(imageCount, "m_ImageCount", kTextureSizeFieldMetaFlag);
        transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
        transfer.Transfer(m_TextureSettings, "m_TextureSettings");
        transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
        // Streamed pixels lie in the resource file, not in the blob.
        uint32_t byteCount = 0;
        // The count is limited to the image bytes, so anything behind them in the buffer is not
        // stored: one 64-byte image in a 68-byte buffer writes 64.
        if (record != nullptr && !record->GetData().empty() && m_StreamData.path.empty())
            byteCount =
                uint32_t(std::min<uint64_t>(uint64_t(imageSize) * uint64_t(imageCount), record->GetData().size()));
        transfer.TransferTypeless(&byteCount, "image data");
        transfer.TransferTypelessData(byteCount, record != nullptr ? record->GetData().data() : nullptr);
        transfer.Transfer(m_StreamData, "m_StreamData");
    }
}
