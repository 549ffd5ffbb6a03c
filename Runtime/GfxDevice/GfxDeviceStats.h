#pragma once

#include <cstdint>
#include <type_traits>

// The counters a device increases while it draws. The base class itself
// counts render-target switches and the dynamic-batching figures; the last
// three 64-bit counters are the ones the drawing side keeps for itself, which
// a hand-over of worker statistics leaves out.
struct GfxDrawCounters
{
    int32_t drawCalls;
    int32_t primitives;
    int32_t vertices;
    int32_t renderTargetSwitches;
    int32_t batches;
    int32_t batchedDrawCalls;
    int32_t batchedPrimitives;
    int32_t batchedVertices;
    int32_t batchingCalls;
    int32_t padding;
    // Platform ticks spent in dynamic batching.
    uint64_t batchingTicks;
    uint64_t ownCounters[3];
};

// The second block of per-frame counters: what the devices add when they
// create buffers (by bit 0 and bit 1 of the buffer's kind) and counters of their own.
struct GfxResourceCounters
{
    int32_t vertexBufferCount;
    int32_t indexBufferCount;
    uint64_t vertexBufferBytes;
    uint64_t indexBufferBytes;
    uint32_t deviceCounters[10];
};
static_assert(sizeof(GfxResourceCounters) == 64);

// The frame statistics of one device.
class GfxDeviceStats
{
public:
    GfxDeviceStats();
    virtual ~GfxDeviceStats() {}

    // Stores width and height and each byte size that is not negative (a goes
    // to the second size, b to the first, c to the third); the screen memory
    // follows from them.
    virtual void SetScreenParams(int32_t width, int32_t height, int32_t a, int32_t b, int32_t c);
    // Called when the statistics are handed over; nothing to do in this system.
    virtual void Synchronize() {}

    // Zeroes both counter blocks, nothing else.
    void ResetFrameCounters();
    // One upload of a buffer of the target flags: counted as a vertex upload
    // for bit 0 and as an index upload for bit 1 (both when both are set).
    void CountBufferUpload(uint32_t target, uint64_t bytes);
    // Timing: capture-active 1 and the start time now; capture-active 0 and the
    // time since the start added to the accumulated time.
    void BeginTiming();
    void EndTiming();
    // The render thread's timing: capture-active 0 and the time since the
    // start, less the excluded seconds, added to the render-thread time.
    void EndRenderThreadTiming(double excludedSeconds);
    // Takes time spent waiting out of the accumulated time.
    void ExcludeFromAccumulatedTime(double seconds);
    // Both counter blocks, the accumulated time and the field after it; screen
    // parameters, render-texture memory, start time and capture flag stay.
    void CopyFrameFieldsFrom(const GfxDeviceStats& other);
    // The three counters the drawing side keeps for itself and the
    // accumulated time: what a threaded client resets, saves and restores of
    // its own block.
    void ClearOwnFields();
    void CopyOwnFieldsFrom(const GfxDeviceStats& other);
    // What the render side hands over: the first counter block but the three
    // own counters, the second block and the render-thread time.
    void CopySynchronizedFieldsFrom(const GfxDeviceStats& other);

    GfxDrawCounters& GetDrawCounters() { return m_Draw; }
    const GfxDrawCounters& GetDrawCounters() const { return m_Draw; }
    GfxResourceCounters& GetResourceCounters() { return m_Resources; }
    const GfxResourceCounters& GetResourceCounters() const { return m_Resources; }

    int32_t GetScreenWidth() const { return m_ScreenWidth; }
    int32_t GetScreenHeight() const { return m_ScreenHeight; }
    int32_t GetScreenBytesPerPixel(int index) const { return m_ScreenBytes[index]; }
    uint32_t GetScreenMemory() const { return m_ScreenMemory; }

    uint64_t GetRenderTextureBytes() const { return m_RenderTextureBytes; }
    void AddRenderTextureBytes(int64_t bytes) { m_RenderTextureBytes += static_cast<uint64_t>(bytes); }

    double GetStartTime() const { return m_StartTime; }
    float GetAccumulatedTime() const { return m_AccumulatedTime; }
    // Seconds the render thread spent on the frame; the worker keeps it.
    float GetRenderThreadTime() const { return m_RenderThreadTime; }
    void SetRenderThreadTime(float seconds) { m_RenderThreadTime = seconds; }
    bool IsCaptureActive() const { return m_CaptureActive != 0; }

private:
    GfxDrawCounters m_Draw;
    int32_t m_ScreenWidth;
    int32_t m_ScreenHeight;
    int32_t m_ScreenBytes[3];
    uint32_t m_ScreenMemory;
    uint64_t m_RenderTextureBytes;
    GfxResourceCounters m_Resources;
    double m_StartTime;
    float m_AccumulatedTime;
    float m_RenderThreadTime;
    uint8_t m_CaptureActive;
};
