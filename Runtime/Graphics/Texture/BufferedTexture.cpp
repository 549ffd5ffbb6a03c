/*
 * Manages a texture that keeps its pixels in a buffer of its own beside the copy on the graphics
 * device. AdoptBuffer installs new pixels, an upload sends them to the device, and FinishUpload
 * registers the result and frees the buffer of a texture that is not readable. m_Uploaded records
 * whether there is a device texture to delete, and m_Pixels may be null at any time after an
 * upload.
 */
#include "Runtime/Graphics/Texture/BufferedTexture.h"

#include "Runtime/Core/Utilities/File.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

#include <cstring>

BufferedTexture::BufferedTexture(MemLabel label, ObjectCreationMode mode) : Texture(label, mode) {}

BufferedTexture::~BufferedTexture()
{
    FreeBuffer();
    DeleteGfxTexture();
}

void BufferedTexture::CleanupBeforeDestroy()
{
    // A pending upload must be cancelled before the texture it would fill is deleted.
    CancelPendingUpload();
    DeleteGfxTexture();
    Texture::CleanupBeforeDestroy();
}

void BufferedTexture::AfterLoad(int32_t mode)
{
    if ((mode == 0 || mode == 4) && m_Pixels == nullptr)
        return;
    // The direct upload is the fallback when no asynchronous one can start.
    if (!BeginAsyncUpload())
        UploadTexture();
}

void BufferedTexture::PrepareAfterLoad()
{
    CreateAsyncUploadRequest(0, GetMipmapCount());
}

void BufferedTexture::Reset()
{
    Texture::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
    m_TextureSettings = GLTextureSettings();
}

bool BufferedTexture::CanRestoreData() const
{
    // Once an upload has freed the pixels, only the file can bring them back.
    return m_Pixels != nullptr || CanReloadFromFile();
}

void BufferedTexture::UnloadFromGPU(bool forceUnloadAll)
{
    if (m_KeepOnDevice && !forceUnloadAll)
        return;
    DeleteGfxTexture();
}

void BufferedTexture::ReloadToGPU()
{
    if (m_KeepOnDevice)
        return;
    if (!ReloadFromDisk(m_Pixels, m_IsReadable))
        UploadTexture();
}

bool BufferedTexture::ExtractImage(ImageReference& destination, int32_t blitMode, int32_t /*chooseLevel*/,
                                   int32_t /*image*/)
{
    if (m_Pixels == nullptr)
        return false;
    // Describes just the image at the start of the buffer, which is why the level and image
    // arguments go unused.
    const ImageReference source(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format,
                                m_Pixels);
    BlitImage(destination, source, blitMode);
    return true;
}

void BufferedTexture::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMaps();
    UploadTexture();
}

void BufferedTexture::DeleteGfxTexture()
{
    if (!m_Uploaded)
        return;
    // The device may already be gone; the flag is cleared regardless, so a second call does
    // nothing.
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->DeleteTexture(m_TexID);
    m_Uploaded = false;
}

// A negative fill leaves the memory uninitialised, for callers that overwrite it all. Null means
// the size does not fit or memory ran out.
uint8_t* BufferedTexture::AllocateBuffer(uint64_t size, int fill)
{
    if (size > uint64_t(SIZE_MAX))
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(AllocateWithLabel(size_t(size), kBufferAlignment, kMemTexture,
                                                           kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (pixels != nullptr && fill >= 0)
        std::memset(pixels, fill, size_t(size));
    return pixels;
}

void BufferedTexture::FreeBuffer()
{
    if (m_Pixels != nullptr)
        FreeWithLabel(m_Pixels, kMemTexture);
    m_Pixels = nullptr;
}

// Takes ownership of pixels, which must come from AllocateBuffer to match the label used for
// freeing. Width and height must already hold the new, nonzero size, as the texel size is computed
// from them.
void BufferedTexture::AdoptBuffer(uint8_t* pixels, uint64_t dataSize)
{
    FreeBuffer();
    DeleteGfxTexture();
    m_Pixels = pixels;
    m_DataSize = dataSize;
    SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
}

void BufferedTexture::FillStreamedFields(AsyncUploadRequest& command, int32_t slices, uint64_t levelsBytes)
{
    command.format = int32_t(m_Format);
    command.filePath = GetAbsolutePath(m_StreamData.path.c_str());
    command.fileOffset = m_StreamData.offset;
    command.slices = slices;
    // Crunched data has no size that follows from its dimensions, so the stored size is used.
    // Otherwise 6 slices of 1000 bytes give 6000, and a negative slice count gives 0.
    if (m_Format == kTexFormatDXT1Crunched || m_Format == kTexFormatDXT5Crunched)
        command.dataSize = m_StreamData.size;
    else
        command.dataSize = levelsBytes * uint64_t(std::max(slices, 0));
    if (HasMipMap())
        command.flags |= kAsyncUploadHasMipMaps;
    m_Uploaded = true;
}

// Checks the format, then width, then height, and logs only the first failure. Both limits are
// inclusive.
bool BufferedTexture::CheckArrayShape(const char* className, int32_t width, int32_t height, TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t id = GetInstanceID();
    if (!IsValidTextureFormat(format))
    {
        LogReportFormat(kLogModeError, id, "Invalid texture format (%i) for %s", int(format), className);
        return false;
    }
    if (width < 1 || width > caps.maxTextureSize)
    {
        LogReportFormat(kLogModeError, id, "%s has out of range width (got %i max supported %i)", className, width,
                        caps.maxTextureSize);
        return false;
    }
    if (height < 1 || height > caps.maxTextureSize)
    {
        LogReportFormat(kLogModeError, id, "%s has out of range height (got %i max supported %i)", className, height,
                        caps.maxTextureSize);
        return false;
    }
    return true;
}

void BufferedTexture::FinishUpload()
{
    // Needs a finished device texture under m_TexID.
    RegisterTextureID(m_TexID, this);
    ApplySettings();
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SetTextureName(m_TexID, GetName());
    m_Uploaded = true;
    if (!m_IsReadable)
    {
        FreeBuffer();
        m_DataSize = 0;
    }
}
