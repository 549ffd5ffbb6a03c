/*
 * Defines a script class for the audio tests, whose filter callback halves samples in place and
 * counts its calls, and describes that class to an image builder.
 */
#include "tests/Runtime/Audio/AudioTestScripts.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace AudioScriptingTests
{
constinit Nakri::ClassInfo HalvingFilter::s_Class{Nakri::DescribeClass<HalvingFilter>("", "HalvingFilter")};
std::atomic<int> HalvingFilter::s_Calls{0};

void HalvingFilter::OnAudioFilterRead(Nakri::Array<float>* data, int32_t)
{
    // Atomic, so calls may be counted on one thread and read on another.
    s_Calls.fetch_add(1);
    float* samples = data->GetData();
    for (int32_t i = 0; i < data->GetLength(); ++i)
        samples[i] *= 0.5f;
}

void RegisterAudioScriptImage(Nakri::ImageBuilder& image)
{
    image.Class<HalvingFilter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&HalvingFilter::OnAudioFilterRead>("OnAudioFilterRead");
}
} // namespace AudioScriptingTests
