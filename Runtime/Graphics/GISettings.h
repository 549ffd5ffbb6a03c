#pragma once

#include <cstdint>

// The switches and scales of the global illumination, kept by the lightmap
// settings manager.
struct GISettings
{
    static constexpr int32_t kVersion = 2;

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

    static const char* GetTypeString() { return "GISettings"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

template <class TransferFunction> void GISettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    transfer.Transfer(m_BounceScale, "m_BounceScale");
    transfer.Transfer(m_IndirectOutputScale, "m_IndirectOutputScale");
    transfer.Transfer(m_AlbedoBoost, "m_AlbedoBoost");
    transfer.Transfer(m_TemporalCoherenceThreshold, "m_TemporalCoherenceThreshold");
    // Baked environment lighting means nothing without baked lightmaps: it
    // is stored as realtime.
    uint32_t environmentMode = m_EnvironmentLightingMode;
    if constexpr (TransferFunction::IsWriting())
        if (environmentMode == 1 && !m_EnableBakedLightmaps)
            environmentMode = 0;
    transfer.Transfer(environmentMode, "m_EnvironmentLightingMode");
    if constexpr (TransferFunction::IsReading())
        m_EnvironmentLightingMode = environmentMode;
    transfer.Transfer(m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
    transfer.Transfer(m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
    transfer.Align();

    if constexpr (TransferFunction::IsConvertingReader())
    {
        if (transfer.IsVersionAtMost(1))
        {
            bool dynamicEnvironment = false;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            m_EnvironmentLightingMode = transfer.DidReadLastField() && !dynamicEnvironment ? 1u : 0u;
        }
    }
}
