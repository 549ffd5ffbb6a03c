/*
 * Keeps one music track across calls and scenes by pairing a remembered clip with the audio
 * manager's current music source. A new clip goes to the manager's PlayMusic, while a repeat of
 * the remembered one only fades its source up. Stop decides through forget whether that memory
 * survives. MusicStarter feeds its clip into Play when it starts.
 */
#include "Game/Scripts/Audio/Music.h"

#include "Game/Scripts/Audio/GameAudio.h"
#include "Managed/CorvaEngine/AudioClip.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo Music::s_Class{Nakri::DescribeClass<Music>("", "Music")};
constinit Nakri::ClassInfo MusicStarter::s_Class{Nakri::DescribeClass<MusicStarter>("", "MusicStarter")};

CorvaEngine::AudioClip* Music::s_Current = nullptr;

namespace
{
// Fades of the scene starters.
constexpr float kStarterFadeOutTime = 2.0f;

// Asking for the instance makes a manager when there is none. Its currentMusic starts out null, so
// callers test the result.
GameSoundSource* CurrentMusicSource()
{
    return GameAudio::get_Instance()->currentMusic;
}
} // namespace

void Music::Play(CorvaEngine::AudioClip* clip, bool fadeIn, float fadeInTime, float fadeOutTime)
{
    // Without the null test a null clip would match an empty s_Current and fade in instead of out.
    if (clip != nullptr && clip == s_Current)
    {
        FadeIn(fadeInTime);
        return;
    }
    if (clip != nullptr)
    {
        s_Current = clip;
        GameAudio::get_Instance()->PlayMusic(clip, true, true, fadeIn, fadeInTime, fadeOutTime);
        return;
    }
    s_Current = nullptr;
    // The source is not told to stop, but with s_Current cleared the next Play of any clip goes
    // through PlayMusic.
    if (GameSoundSource* source = CurrentMusicSource())
        source->FadeOut(false, fadeOutTime);
}

void Music::Stop(bool forget, float duration)
{
    if (forget)
        s_Current = nullptr;
    if (GameSoundSource* source = CurrentMusicSource())
        source->FadeOut(forget, duration);
}

void Music::FadeIn(float duration)
{
    if (GameSoundSource* source = CurrentMusicSource())
        source->FadeIn(0, duration);
}

bool Music::get_IsPlaying()
{
    // Still true after Stop with forget false, since the clip stays remembered while silent.
    return s_Current != nullptr;
}

void Music::Register(Nakri::ImageBuilder& image)
{
    image.Class<Music>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&Music::Play>("Play")
        .Method<&Music::Stop>("Stop")
        .Method<&Music::FadeIn>("FadeIn")
        .Method<&Music::get_IsPlaying>("get_IsPlaying");
}

void MusicStarter::Start()
{
    Music::Play(clip.Get(), fadeIn, fadeInTime, kStarterFadeOutTime);
}

void MusicStarter::Register(Nakri::ImageBuilder& image)
{
    image.Class<MusicStarter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("clip", &MusicStarter::clip)
        .Field("fadeIn", &MusicStarter::fadeIn)
        .Field("fadeInTime", &MusicStarter::fadeInTime)
        .Method<&MusicStarter::Start>("Start");
}
} // namespace Game
