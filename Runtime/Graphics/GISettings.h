#pragma once

#include <cstdint>

// The switches and scales of the global illumination, kept by the lightmap
// settings manager.
struct GISettings
{
    float m_BounceScale = 1.0f;
    float m_IndirectOutputScale = 1.0f;
    float m_AlbedoBoost = 1.0f;
    float m_TemporalCoherenceThreshold = 1.0f;
    // 0 puts the environment lighting into the realtime GI.
    uint32_t m_EnvironmentLightingMode = 0;
    bool m_EnableBakedLightmaps = true;
    bool m_EnableRealtimeLightmaps = true;

    void Reset();
    // Whether the environment lighting goes into the realtime GI: realtime
    // lightmaps on, and mode 0 or baked lightmaps off.
    bool UsesRealtimeEnvironment() const;
};
