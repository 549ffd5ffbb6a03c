/*
 * Governs how long a clip holds its sound and when it counts as modified. UnloadAudioData drops
 * the sound through the manager and registers a preloading clip as modified; Reload leaves that
 * list and reads a persistent clip again.
 */
#include "Runtime/Audio/SampleClip.h"

#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <limits>

CORVA_IMPLEMENT_OBJECT_CLASS(SampleClip);

SampleClip::SampleClip(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Resource{core::string(kMemString), 0, 0},
      m_WeakData(WeakPtr<SampleClip>::SharedData::Create(this)), m_ModifiedNode(this)
{
}

SampleClip::~SampleClip()
{
    m_ModifiedNode.RemoveFromList();
    m_Sound = SoundHandle();
    // Clearing comes before the release, as holders of weak pointers may keep the shared data
    // longer than the clip lives.
    m_WeakData->Clear();
    m_WeakData->Release();
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(SampleClip)

void SampleClip::Reload()
{
    m_ModifiedNode.RemoveFromList();
    // Reading the clip again runs its transfer and after-load steps, which
    // open its sound anew; a clip made at run time has no file to go back to.
    if (IsPersistent())
        GetPersistentManager().ReloadFromDisk(this);
}

bool SampleClip::UnloadAudioData()
{
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return true;
    SoundHandle::LoadState state = m_Sound->GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandle::kLoaded && state != SoundHandle::kFailed)
        LogReport(kLogModeWarning,
                  "Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, "
                  "some scripts may be doing too many dynamic load/unload operations which will negatively affect "
                  "performance.",
                  GetInstanceID());
    // An unfinished load only causes the warning; the unload goes ahead.
    manager->UnloadClip(this);
    if (m_PreloadAudioData)
        manager->RegisterModifiedClip(this);
    return true;
}

void SampleClip::ReleaseSoundIfOwned(const SoundHandle& handle)
{
    // A handle to some other sound leaves the clip's current one alone.
    if (m_Sound == handle)
        m_Sound.Release();
}

unsigned int SecondsToSampleFrames(float seconds, int frequency)
{
    const double samples = static_cast<double>(seconds) * static_cast<double>(frequency);
    if (!(samples > 0.0))
        return 0;
    // Converting a double that does not fit would be undefined. 1.5 s at 44100 gives 66150, while
    // 100000 s at 48000 is 4.8 billion and is clamped.
    if (samples >= static_cast<double>(std::numeric_limits<unsigned int>::max()))
        return std::numeric_limits<unsigned int>::max();
    return static_cast<unsigned int>(samples);
}
