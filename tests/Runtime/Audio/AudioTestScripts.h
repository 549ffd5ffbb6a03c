#pragma once

// The script classes of the audio API tests, in "AudioScripts.dll".

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/Array.h"

#include <atomic>
#include <cstdint>

namespace AudioScriptingTests
{
inline constexpr const char* kAudioScriptImageName = "AudioScripts.dll";

// Halves every sample that passes through it.
class HalvingFilter : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(HalvingFilter, CorvaEngine::MonoBehaviour)

public:
    void OnAudioFilterRead(Nakri::Array<float>* data, int32_t channels);

    static std::atomic<int> s_Calls;
};

void RegisterAudioScriptImage(Nakri::ImageBuilder& image);
} // namespace AudioScriptingTests
