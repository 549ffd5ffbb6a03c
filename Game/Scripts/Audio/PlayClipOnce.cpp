/*
 * Start plays the clip and stores its length, then Update polls the same object's AudioSource and
 * stores the answer for the getters.
 */
#include "Game/Scripts/Audio/PlayClipOnce.h"

#include "Managed/CorvaEngine/AudioClip.h"
#include "Managed/CorvaEngine/AudioSource.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo PlayClipOnce::s_Class{Nakri::DescribeClass<PlayClipOnce>("", "PlayClipOnce")};

void PlayClipOnce::Start()
{
    CorvaEngine::AudioSource* source = GetComponent<CorvaEngine::AudioSource>();
    if (!IsAlive(source))
        return;
    CorvaEngine::AudioClip* clip = source->get_clip();
    if (!IsAlive(clip))
        return;
    m_ClipLength = clip->get_length();
    source->PlayOneShot(clip);
}

void PlayClipOnce::Update()
{
    CorvaEngine::AudioSource* source = GetComponent<CorvaEngine::AudioSource>();
    // The source is looked up afresh on each update; without a live one the test short-circuits
    // and the flag becomes false.
    m_IsPlaying = IsAlive(source) && source->get_isPlaying();
    // Counts updates even when no source was found.
    ++m_UpdateCount;
}

void PlayClipOnce::Register(Nakri::ImageBuilder& image)
{
    image.Class<PlayClipOnce>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&PlayClipOnce::Start>("Start")
        .Method<&PlayClipOnce::Update>("Update");
}
} // namespace Game
