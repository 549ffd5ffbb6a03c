/*
 * Lends temporary render textures and takes them back for reuse. The request forms all end in
 * GetTempBufferFromDesc, which settles the description, searches the free list for a match and
 * creates a texture when none fits. A lent texture is recorded in m_InUse; ReleaseTempBuffer moves
 * that record to the tail of the free list, and GarbageCollect, which also advances the frame
 * counter, destroys it there once it is too old. CreateRenderTextureManager has to run before
 * GetRenderTextureManager, which dereferences s_Manager.
 */
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"

#include "Runtime/Core/Math/ColorUtility.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>
#include <cstdio>

namespace
{
RenderTextureManager* s_Manager = nullptr;

// Pins the mask to 0x4 + 0x10 + 0x40 + 0x100, so that a changed flag value or a new matched flag
// has to be acknowledged here.
static_assert(RenderTextureManager::kMatchedFlags == 0x154);
constexpr uint32_t kTempBufferHideFlags = 61;
constexpr int32_t kEntryChunkBytes = 16 * 1024;

bool IsPowerOfTwo(int32_t value)
{
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 leaves 64.
    // Zero and negative values are ruled out first.
    return value > 0 && (value & (value - 1)) == 0;
}

RenderTexture* Resolve(int32_t instanceID)
{
    // Null when the object is gone. The type must be exactly RenderTexture; an object of a derived
    // type would not resolve.
    Object* object = InstanceIDToObjectThreadSafe(instanceID, 0);
    if (object == nullptr || object->GetType() != RenderTexture::GetTypeStatic())
        return nullptr;
    return static_cast<RenderTexture*>(object);
}

void DestroyByID(int32_t instanceID)
{
    if (RenderTexture* texture = Resolve(instanceID))
        DestroySingleObject(texture);
}
} // namespace

RenderTextureManager::RenderTextureManager()
    : m_EntryPool(kMemRenderer, sizeof(FreeTempBuffer), kEntryChunkBytes), m_InUse(kMemRenderer)
{
}

RenderTextureManager::~RenderTextureManager()
{
    Cleanup();
}

namespace
{
// The description of a request by size, formats and request flags.
inline RenderTextureDesc TempBufferRequestDesc(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                               uint32_t flags, int32_t volumeDepth, int32_t readWrite,
                                               int32_t antiAliasing, uint32_t memorylessMode)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    desc.memorylessMode = memorylessMode;
    // The cube bit wins when a request sets both the cube and the array bit.
    desc.dimension = (flags & kTempBufferCube) != 0      ? kTexDimCUBE
                     : (flags & kTempBuffer2DArray) != 0 ? kTexDim2DArray
                                                         : kTexDim2D;
    desc.shadowSamplingMode = 2;
    desc.stereoUsage = 0;
    desc.flags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip;
    if (readWrite != 1)
        desc.flags |= kRTFlagSRGB;
    if ((flags & kTempBufferDeferredCreation) != 0)
        desc.flags |= kRTFlagDeferredCreation;
    if ((flags & kTempBufferDepthSurfaceOption) != 0)
        desc.flags |= kRTFlagDepthSurfaceOption;
    if ((flags & kTempBufferRandomWrite) != 0)
        desc.flags |= kRTFlagEnableRandomWrite;
    return desc;
}
} // namespace

RenderTexture* RenderTextureManager::GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat,
                                                   int32_t colorFormat, uint32_t flags, int32_t readWrite,
                                                   int32_t antiAliasing, uint32_t memorylessMode)
{
    // This form has no depth parameter, so an array requested through it gets a single slice.
    return GetTempBufferFromDesc(TempBufferRequestDesc(width, height, depthFormat, colorFormat, flags, 1, readWrite,
                                                       antiAliasing, memorylessMode));
}

RenderTexture* RenderTextureManager::GetTempBufferWithDesc(int32_t width, int32_t height, int32_t depthFormat,
                                                           int32_t colorFormat, uint32_t flags, int32_t volumeDepth,
                                                           int32_t readWrite, int32_t antiAliasing,
                                                           uint32_t memorylessMode)
{
    return GetTempBufferFromDesc(TempBufferRequestDesc(width, height, depthFormat, colorFormat, flags, volumeDepth,
                                                       readWrite, antiAliasing, memorylessMode));
}

RenderTexture* RenderTextureManager::GetTempBufferFromDesc(RenderTextureDesc desc)
{
    // Only an sRGB request has anything to decide.
    if ((desc.flags & kRTFlagSRGB) != 0)
    {
        GfxDevice& device = *GetGfxDevice();
        // The default formats are resolved in a local variable for the sRGB decision alone. desc
        // keeps the format as requested, and that is the value the free list is matched on.
        int32_t deviceFormat = desc.colorFormat;
        if (deviceFormat == kRTFormatDefault)
            deviceFormat = device.GetDefaultRenderTextureFormat();
        else if (deviceFormat == kRTFormatDefaultHDR)
            deviceFormat = device.GetDefaultHDRRenderTextureFormat();
        // A kRTFormatDefaultHDR request therefore loses the flag in either colour space, as its
        // format is the device's HDR default. Clearing the flag before the search matters because
        // sRGB is one of the matched flags.
        const bool keepSRGB = GetActiveColorSpace() == 1 && deviceFormat != device.GetDefaultHDRRenderTextureFormat();
        if (!keepSRGB)
            desc.flags &= ~uint32_t(kRTFlagSRGB);
    }

    if (desc.width < 1 || desc.height < 1)
    {
        const RenderTextureCameraHooks& cameras = GetRenderTextureCameraHooks();
        if (desc.dimension == kTexDimCUBE)
            return nullptr;
        if (cameras.hasCurrentCamera == nullptr || !cameras.hasCurrentCamera() ||
            cameras.currentCameraScreenRectInt == nullptr)
            return nullptr;
        const RectInt viewport = cameras.currentCameraScreenRectInt();
        // A negative side is a divisor of the camera's viewport and zero means the whole of it:
        // with a viewport 1920 wide, -2 gives 960 and 0 gives 1920.
        desc.width = desc.width < 0 ? viewport.width / -desc.width : viewport.width;
        desc.height = desc.height < 0 ? viewport.height / -desc.height : viewport.height;
    }
    if (desc.dimension == kTexDimCUBE &&
        (desc.width != desc.height || !IsPowerOfTwo(desc.width) || !IsPowerOfTwo(desc.height)))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;

    // Entries are appended on release, so the walk from the head reuses the match that has been
    // free longest.
    for (FreeTempBuffer* entry = m_FreeHead; entry != nullptr; entry = entry->next)
    {
        if (!DescriptionsMatch(entry->desc, desc))
            continue;
        RenderTexture* texture = Resolve(entry->instanceID);
        // The texture was destroyed elsewhere. Its entry stays in the list until GarbageCollect or
        // Cleanup drops it.
        if (texture == nullptr)
            continue;
        // Copy from the entry before it goes back to the block pool; its memory must not be read
        // after Deallocate.
        m_InUse.push_back(InUse{entry->instanceID, entry->desc});
        Unlink(entry);
        m_EntryPool.Deallocate(entry);
        --m_FreeCount;

        GLTextureSettings& settings = texture->GetSettings();
        // Sampler settings are not part of the match, so whatever the last user set is replaced
        // with defaults, clamped wrapping and no anisotropy.
        settings = GLTextureSettings();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        const bool deferred = (desc.flags & kRTFlagDeferredCreation) != 0;
        // The deferred flag is not matched either, so a reused texture may carry the opposite
        // value. If the caller wants deferred creation and the surfaces already exist, their old
        // contents are discarded instead.
        texture->SetFlag(kRTFlagDeferredCreation, deferred);
        if (deferred && texture->IsCreated())
            texture->DiscardContents(true, true);
        if (!GetGraphicsCaps().usesOpenGLTextureCoords && texture->GetTexelSize().y < 0.0f)
            texture->CorrectVerticalTexelSize(true);
        return texture;
    }

    ++m_Sequence;
    RenderTexture* texture = static_cast<RenderTexture*>(
        CreateObjectFromType(&TypeRecords::RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kTempBufferHideFlags);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %d %ix%i", m_Sequence, desc.width, desc.height);
    texture->SetName(name);
    texture->SetRenderTextureDesc(desc);
    texture->AfterLoad(4);
    if ((desc.flags & kRTFlagDeferredCreation) == 0)
        texture->Create();
    // Records the settled description, with sRGB decided and the size in pixels, so that later
    // requests are compared with final values.
    m_InUse.push_back(InUse{texture->GetInstanceID(), desc});
    return texture;
}

void RenderTextureManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    const int32_t id = texture->GetInstanceID();
    // found is the index plus one, which leaves 0 to mean not found: a match at index 1 of three
    // ends the loop with found at 2.
    size_t found = m_InUse.size();
    while (found > 0 && m_InUse[found - 1].instanceID != id)
        --found;
    if (found == 0)
    {
        LogReportFormat(kLogModeError, id, "Attempting to release RenderTexture that were not gotten as a temp buffer");
        return;
    }
    auto* entry = static_cast<FreeTempBuffer*>(m_EntryPool.Allocate());
    entry->prev = m_FreeTail;
    entry->next = nullptr;
    entry->releaseFrame = m_Frame;
    entry->instanceID = id;
    // Take the description before the slot is overwritten by the removal below.
    entry->desc = m_InUse[found - 1].desc;
    if (m_FreeTail != nullptr)
        m_FreeTail->next = entry;
    else
        m_FreeHead = entry;
    m_FreeTail = entry;
    ++m_FreeCount;
    // Removal by moving the last record into the gap; the order of the remaining records may
    // change.
    m_InUse[found - 1] = m_InUse.back();
    m_InUse.pop_back();
}

// Only relinks the neighbours, or the head and tail at the ends. The caller must still deallocate
// the entry and lower m_FreeCount.
void RenderTextureManager::Unlink(FreeTempBuffer* entry)
{
    (entry->prev != nullptr ? entry->prev->next : m_FreeHead) = entry->next;
    (entry->next != nullptr ? entry->next->prev : m_FreeTail) = entry->prev;
}

void RenderTextureManager::GarbageCollect(int32_t maxAge)
{
    // Wrapping is the counter's nature here: a negative age means it wrapped.
    m_Frame = int32_t(uint32_t(m_Frame) + 1u);
    for (FreeTempBuffer* entry = m_FreeHead; entry != nullptr;)
    {
        // Read the successor now, because the entry may be freed below.
        FreeTempBuffer* next = entry->next;
        // Unsigned subtraction keeps the age right across a wrap. With maxAge 2, an entry released
        // at frame 10 survives the passes that reach 11 and 12 and is destroyed at 13.
        const int32_t age = int32_t(uint32_t(m_Frame) - uint32_t(entry->releaseFrame));
        if (age > maxAge || age < 0)
        {
            const int32_t id = entry->instanceID;
            Unlink(entry);
            m_EntryPool.Deallocate(entry);
            --m_FreeCount;
            DestroyByID(id);
        }
        entry = next;
    }
}

void RenderTextureManager::Cleanup()
{
    // Destruction may come back here (a texture's clean-up): take the entries first.
    while (!m_InUse.empty())
    {
        const int32_t id = m_InUse.back().instanceID;
        m_InUse.pop_back();
        DestroyByID(id);
    }
    while (m_FreeHead != nullptr)
    {
        FreeTempBuffer* entry = m_FreeHead;
        const int32_t id = entry->instanceID;
        Unlink(entry);
        m_EntryPool.Deallocate(entry);
        --m_FreeCount;
        DestroyByID(id);
    }
}

RenderTextureManager* GetRenderTextureManagerPointer()
{
    return s_Manager;
}

RenderTextureManager& GetRenderTextureManager()
{
    return *s_Manager;
}

void CreateRenderTextureManager()
{
    if (s_Manager == nullptr)
        s_Manager = CORVA_NEW(RenderTextureManager, kMemRenderer)();
}

void DestroyRenderTextureManager()
{
    // The pointer is cleared after the delete; the destructor destroys the remaining temporaries
    // through Cleanup.
    CORVA_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

int32_t GetRenderTextureManagerStereoMode()
{
    return s_Manager != nullptr ? s_Manager->GetStereoMode() : 0;
}
