/*
 * Keeps one device's frame counters, screen memory figure and timings. BeginTiming stores a start
 * time that either EndTiming or EndRenderThreadTiming turns into elapsed seconds, each adding to
 * its own total. The copy methods split a block between the drawing side, which owns ownCounters
 * and the accumulated time, and the render side, which supplies the rest of the frame's figures.
 * Nothing here locks, so callers must order access between threads.
 */
#include "Runtime/GfxDevice/GfxDeviceStats.h"

#include "Runtime/Platform/iOS/TimeSinceStartup.h"

#include <cstring>

GfxDeviceStats::GfxDeviceStats()
    : m_Draw{}, m_ScreenWidth(64), m_ScreenHeight(64), m_ScreenBytes{4, 4, 4}, m_ScreenMemory(64 * 64 * 12),
      m_RenderTextureBytes(0), m_Resources{}, m_StartTime(0.0), m_AccumulatedTime(0.0f), m_RenderThreadTime(0.0f),
      m_CaptureActive(0)
{
}

void GfxDeviceStats::SetScreenParams(int32_t width, int32_t height, int32_t a, int32_t b, int32_t c)
{
    m_ScreenWidth = width;
    m_ScreenHeight = height;
    if (a >= 0)
        m_ScreenBytes[1] = a;
    if (b >= 0)
        m_ScreenBytes[0] = b;
    if (c >= 0)
        m_ScreenBytes[2] = c;
    // Recomputed from the stored sizes, so a negative argument keeps the earlier one: 1920 × 1080
    // with the initial 4 + 4 + 4 bytes gives 24883200. The product is 32-bit and wraps beyond that
    // range.
    m_ScreenMemory = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) *
                     static_cast<uint32_t>(m_ScreenBytes[0] + m_ScreenBytes[1] + m_ScreenBytes[2]);
}

void GfxDeviceStats::ResetFrameCounters()
{
    std::memset(&m_Draw, 0, sizeof(m_Draw));
    std::memset(&m_Resources, 0, sizeof(m_Resources));
}

void GfxDeviceStats::CountBufferUpload(uint32_t target, uint64_t bytes)
{
    if ((target & 1u) != 0)
    {
        ++m_Resources.vertexBufferCount;
        m_Resources.vertexBufferBytes += bytes;
    }
    if ((target & 2u) != 0)
    {
        ++m_Resources.indexBufferCount;
        m_Resources.indexBufferBytes += bytes;
    }
}

void GfxDeviceStats::BeginTiming()
{
    m_CaptureActive = 1;
    m_StartTime = GetTimeSinceStartup();
}

void GfxDeviceStats::EndTiming()
{
    m_CaptureActive = 0;
    // Needs a BeginTiming before it: from the initial start time of 0 the whole clock value would
    // be added. The subtraction is done in double and only the short difference is narrowed.
    m_AccumulatedTime += static_cast<float>(GetTimeSinceStartup() - m_StartTime);
}

void GfxDeviceStats::EndRenderThreadTiming(double excludedSeconds)
{
    m_CaptureActive = 0;
    m_RenderThreadTime += static_cast<float>(GetTimeSinceStartup() - m_StartTime);
    m_RenderThreadTime -= static_cast<float>(excludedSeconds);
}

void GfxDeviceStats::ExcludeFromAccumulatedTime(double seconds)
{
    m_AccumulatedTime -= static_cast<float>(seconds);
}

void GfxDeviceStats::CopyFrameFieldsFrom(const GfxDeviceStats& other)
{
    m_Draw = other.m_Draw;
    m_Resources = other.m_Resources;
    m_AccumulatedTime = other.m_AccumulatedTime;
    m_RenderThreadTime = other.m_RenderThreadTime;
}

void GfxDeviceStats::ClearOwnFields()
{
    std::memset(m_Draw.ownCounters, 0, sizeof(m_Draw.ownCounters));
    m_AccumulatedTime = 0.0f;
}

void GfxDeviceStats::CopySynchronizedFieldsFrom(const GfxDeviceStats& other)
{
    uint64_t own[3];
    // The own counters lie inside m_Draw, so they are set aside while the whole block is
    // overwritten and then put back.
    std::memcpy(own, m_Draw.ownCounters, sizeof(own));
    m_Draw = other.m_Draw;
    std::memcpy(m_Draw.ownCounters, own, sizeof(own));
    m_Resources = other.m_Resources;
    m_RenderThreadTime = other.m_RenderThreadTime;
}

void GfxDeviceStats::CopyOwnFieldsFrom(const GfxDeviceStats& other)
{
    std::memcpy(m_Draw.ownCounters, other.m_Draw.ownCounters, sizeof(m_Draw.ownCounters));
    m_AccumulatedTime = other.m_AccumulatedTime;
}
