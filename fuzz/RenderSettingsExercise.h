#pragma once

#include "Runtime/GI/RenderSettings.h"
#include "fuzz/CameraSettingsExercise.h"

#include <cmath>
#include <cstdint>

// Outside bytes as stored render settings, read in both byte orders. After
// the consistency check the fog density and halo strength are in 0..1 (a NaN
// takes its default), the reflection resolution is at least 2, the bounces
// 1 to 5 and the linear fog end past its start; the ambient probe, fog,
// ambient and indirect colours are then derived from whatever else came in.
namespace rendersettingsfuzz
{
template <class Reader> void ReadSettings(const dynamic_array<uint8_t>& bytes)
{
    RenderSettings* settings = static_cast<RenderSettings*>(
        CreateObjectFromType(&TypeRecords::RenderSettings, 0, kMemBaseObject, kCreateObjectDefault));
    camerafuzz::Read<Reader>(*settings, bytes);
    settings->CheckConsistency();
    camerafuzz::Check(settings->m_FogDensity >= 0.0f && settings->m_FogDensity <= 1.0f);
    camerafuzz::Check(settings->m_HaloStrength >= 0.0f && settings->m_HaloStrength <= 1.0f);
    camerafuzz::Check(settings->m_DefaultReflectionResolution >= 2);
    camerafuzz::Check(settings->m_ReflectionBounces >= 1 && settings->m_ReflectionBounces <= 5);
    camerafuzz::Check(std::isnan(settings->m_LinearFogStart) ||
                      !(settings->m_LinearFogEnd < settings->m_LinearFogStart + 0.01f));
    settings->UpdateAmbientProbe();
    settings->ApplyFog();
    settings->SetupAmbient();
    settings->UpdateIndirectSpecularColor();
    DestroySingleObject(settings);
}

inline void ExerciseRenderSettings(const uint8_t* input, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(input, input + size);
    ReadSettings<BinaryStreamReader>(bytes);
    ReadSettings<BinaryStreamReaderSwapped>(bytes);
}
} // namespace rendersettingsfuzz
