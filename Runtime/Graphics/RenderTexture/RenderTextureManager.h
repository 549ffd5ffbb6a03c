#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"

#include <cstdint>

// Bits of a temporary request's flags.
enum TempBufferFlags : uint32_t
{
    kTempBufferCube = 0x1,
    kTempBufferDeferredCreation = 0x2,
    kTempBufferDepthSurfaceOption = 0x4,
    kTempBufferRandomWrite = 0x10,
    kTempBuffer2DArray = 0x20,
};

// The pool of temporary render textures. It holds its textures by instance
// ID only and resolves them at every use, so a temporary destroyed elsewhere
// is skipped, never touched. Main thread only.
class RenderTextureManager
{
public:
    RenderTextureManager();
    ~RenderTextureManager();
    RenderTextureManager(const RenderTextureManager&) = delete;
    RenderTextureManager& operator=(const RenderTextureManager&) = delete;

    // readWrite 1 is linear; any other value asks for sRGB.
    RenderTexture* GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                 uint32_t flags, int32_t readWrite, int32_t antiAliasing, uint32_t memorylessMode = 0);
    RenderTexture* GetTempBufferWithDesc(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                         uint32_t flags, int32_t volumeDepth, int32_t readWrite, int32_t antiAliasing,
                                         uint32_t memorylessMode);
    RenderTexture* GetTempBufferFromDesc(RenderTextureDesc desc);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Ages the free temporaries one frame and destroys those older than maxAge.
    void GarbageCollect(int32_t maxAge);
    // Destroys every temporary, in use or free.
    void Cleanup();

    int32_t GetStereoMode() const { return m_StereoMode; }
    void SetStereoMode(int32_t mode) { m_StereoMode = mode; }
    int64_t GetFreeCount() const { return m_FreeCount; }
    size_t GetInUseCount() const { return m_InUse.size(); }
    int32_t GetFrame() const { return m_Frame; }
    void SetFrame(int32_t frame) { m_Frame = frame; }

    // Width, height, samples, volume depth, formats, dimension, stereo usage,
    // memoryless mode and the flags of kMatchedFlags. Inline: the free list
    // is walked with it at every request.
    static bool DescriptionsMatch(const RenderTextureDesc& a, const RenderTextureDesc& b)
    {
        return a.width == b.width && a.height == b.height && a.antiAliasing == b.antiAliasing &&
               a.volumeDepth == b.volumeDepth && a.colorFormat == b.colorFormat && a.depthFormat == b.depthFormat &&
               a.dimension == b.dimension && a.stereoUsage == b.stereoUsage && a.memorylessMode == b.memorylessMode &&
               ((a.flags ^ b.flags) & kMatchedFlags) == 0;
    }
    static constexpr uint32_t kMatchedFlags =
        kRTFlagSRGB | kRTFlagEnableRandomWrite | kRTFlagDepthSurfaceOption | kRTFlagNoResolvedSurface;

private:
    struct FreeTempBuffer
    {
        FreeTempBuffer* prev;
        FreeTempBuffer* next;
        int32_t releaseFrame;
        int32_t instanceID;
        RenderTextureDesc desc;
    };

    struct InUse
    {
        int32_t instanceID;
        RenderTextureDesc desc;
    };

    void Unlink(FreeTempBuffer* entry);

    FixedBlockPool m_EntryPool;
    FreeTempBuffer* m_FreeHead = nullptr;
    FreeTempBuffer* m_FreeTail = nullptr;
    int64_t m_FreeCount = 0;
    // Few at a time: a flat array, searched from the back (the newest).
    dynamic_array<InUse> m_InUse;
    int32_t m_StereoMode = 0;
    int32_t m_Sequence = 0;
    int32_t m_Frame = 0;
};

// The one pool, made at engine start and destroyed at shutdown; null outside.
RenderTextureManager* GetRenderTextureManagerPointer();
RenderTextureManager& GetRenderTextureManager();
void CreateRenderTextureManager();
void DestroyRenderTextureManager();
// The cameras' stereo mode on the pool; 0 without a pool.
int32_t GetRenderTextureManagerStereoMode();
