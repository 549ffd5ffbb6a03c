/*
 * Keeps one kit reverb in line with a zone's position, distances and preset. The preset selects a
 * row of a fixed table or the zone's own values, and ApplyPreset mirrors the result into the
 * serialized fields. Activate creates the kit reverb on first use, UpdateReverb pushes position
 * and properties, and OnAudioUpdate then moves it each frame. Removal from the manager only
 * deactivates the reverb; CleanupBeforeDestroy releases it.
 */
#include "Runtime/Audio/AudioReverbZone.h"

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

CORVA_IMPLEMENT_OBJECT_CLASS(AudioReverbZone, nullptr);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)

namespace
{
// The fixed environments; every row has Instance 0, RoomLF 0, DecayLFRatio 1,
// HFReference 5000 and LFReference 250.
struct ReverbZonePresetRow
{
    // One less than the row's index in the table: preset 1 has environment 0, preset 26 has 25,
    // and the off row has -1.
    int environment;
    float envDiffusion;
    int room;
    int roomHF;
    float decayTime;
    float decayHFRatio;
    int reflections;
    float reflectionsDelay;
    int reverb;
    float reverbDelay;
    float modulationTime;
    float modulationDepth;
    float diffusion;
    float density;
    unsigned int flags;
};

// Indexed directly by preset number, so the order of the rows is part of the serialized format:
// moving a row changes what stored zones sound like.
const ReverbZonePresetRow kReverbZonePresets[AudioReverbZone::kPresetCount] = {
    {-1, 1.0f, -10000, -10000, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 0.0f, 0.0f, 0x33f},
    {0, 1.0f, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {1, 1.0f, -1000, -6000, 0.17f, 0.1f, -1204, 0.001f, 207, 0.002f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {2, 1.0f, -1000, -454, 0.4f, 0.83f, -1646, 0.002f, 53, 0.003f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {3, 1.0f, -1000, -1200, 1.49f, 0.54f, -370, 0.007f, 1030, 0.011f, 0.25f, 0.0f, 100.0f, 60.0f, 0x3f},
    {4, 1.0f, -1000, -6000, 0.5f, 0.1f, -1376, 0.003f, -1104, 0.004f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {5, 1.0f, -1000, -300, 2.31f, 0.64f, -711, 0.012f, 83, 0.017f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {6, 1.0f, -1000, -476, 4.32f, 0.59f, -789, 0.02f, -289, 0.03f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {7, 1.0f, -1000, -500, 3.92f, 0.7f, -1230, 0.02f, -2, 0.029f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {8, 1.0f, -1000, 0, 2.91f, 1.3f, -602, 0.015f, -302, 0.022f, 0.25f, 0.0f, 100.0f, 100.0f, 0x1f},
    {9, 1.0f, -1000, -698, 7.24f, 0.33f, -1166, 0.02f, 16, 0.03f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {10, 1.0f, -1000, -1000, 10.05f, 0.23f, -602, 0.02f, 198, 0.03f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {11, 1.0f, -1000, -4000, 0.3f, 0.1f, -1831, 0.002f, -1630, 0.03f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {12, 1.0f, -1000, -300, 1.49f, 0.59f, -1219, 0.007f, 441, 0.011f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {13, 1.0f, -1000, -237, 2.7f, 0.79f, -1214, 0.013f, 395, 0.02f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {14, 0.3f, -1000, -270, 1.49f, 0.86f, -1204, 0.007f, -4, 0.011f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {15, 0.3f, -1000, -3300, 1.49f, 0.54f, -2560, 0.162f, -229, 0.088f, 0.25f, 0.0f, 79.0f, 100.0f, 0x3f},
    {16, 0.5f, -1000, -800, 1.49f, 0.67f, -2273, 0.007f, -1691, 0.011f, 0.25f, 0.0f, 50.0f, 100.0f, 0x3f},
    {17, 0.27f, -1000, -2500, 1.49f, 0.21f, -2780, 0.3f, -1434, 0.1f, 0.25f, 0.0f, 27.0f, 100.0f, 0x1f},
    {18, 1.0f, -1000, -1000, 1.49f, 0.83f, -10000, 0.061f, 500, 0.025f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3f},
    {19, 0.21f, -1000, -2000, 1.49f, 0.5f, -2466, 0.179f, -1926, 0.1f, 0.25f, 0.0f, 21.0f, 100.0f, 0x3f},
    {20, 1.0f, -1000, 0, 1.65f, 1.5f, -1363, 0.008f, -1153, 0.012f, 0.25f, 0.0f, 100.0f, 100.0f, 0x1f},
    {21, 0.8f, -1000, -1000, 2.81f, 0.14f, 429, 0.014f, 1023, 0.021f, 0.25f, 0.0f, 80.0f, 60.0f, 0x3f},
    {22, 1.0f, -1000, -4000, 1.49f, 0.1f, -449, 0.007f, 1700, 0.011f, 1.18f, 0.348f, 100.0f, 100.0f, 0x3f},
    {23, 0.5f, -1000, 0, 8.39f, 1.39f, -115, 0.002f, 985, 0.03f, 0.25f, 0.0f, 100.0f, 100.0f, 0x1f},
    {24, 0.6f, -1000, -400, 17.23f, 0.56f, -1713, 0.02f, -613, 0.03f, 0.25f, 0.31f, 100.0f, 100.0f, 0x1f},
    {25, 0.5f, -1000, -151, 7.56f, 0.91f, -626, 0.02f, 774, 0.03f, 0.25f, 0.0f, 100.0f, 100.0f, 0x1f},
};

// Fills in the values shared by all rows next to those of the row itself.
FMOD_REVERB_PROPERTIES ReverbZoneRowProperties(const ReverbZonePresetRow& row)
{
    FMOD_REVERB_PROPERTIES p{};
    p.Instance = 0;
    p.Environment = row.environment;
    p.EnvDiffusion = row.envDiffusion;
    p.Room = row.room;
    p.RoomHF = row.roomHF;
    p.RoomLF = 0;
    p.DecayTime = row.decayTime;
    p.DecayHFRatio = row.decayHFRatio;
    p.DecayLFRatio = 1.0f;
    p.Reflections = row.reflections;
    p.ReflectionsDelay = row.reflectionsDelay;
    p.Reverb = row.reverb;
    p.ReverbDelay = row.reverbDelay;
    p.ModulationTime = row.modulationTime;
    p.ModulationDepth = row.modulationDepth;
    p.HFReference = 5000.0f;
    p.LFReference = 250.0f;
    p.Diffusion = row.diffusion;
    p.Density = row.density;
    p.Flags = row.flags;
    return p;
}

// Brings a value into low..high, both ends included. With -10000 and 0, a room of 50 becomes 0 and
// -12000 becomes -10000.
template <class T> void ClampReverbZoneValue(T& value, T low, T high)
{
    // NaN lands on the low end.
    if (!(value >= low))
        value = low;
    else if (value > high)
        value = high;
}

// The out parameter receives the manager even when the answer is false, so callers may rely on it
// only after true.
bool ReverbZoneAudioRuns(AudioManager*& manager)
{
    manager = GetAudioManager();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr;
}
} // namespace

AudioReverbZone::AudioReverbZone(MemLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Node(this), m_MinDistance(10.0f), m_MaxDistance(15.0f),
      m_ReverbPreset(kPresetGeneric), m_Room(0), m_RoomHF(0), m_RoomLF(0), m_DecayTime(0.0f), m_DecayHFRatio(0.0f),
      m_Reflections(0), m_ReflectionsDelay(0.0f), m_Reverb(0), m_ReverbDelay(0.0f), m_HFReference(0.0f),
      m_LFReference(0.0f), m_Diffusion(0.0f), m_Density(0.0f), m_KitReverb(nullptr)
{
    // Replaces the zeros of the initializer list with the generic row, for example room -1000 and
    // decay time 1.49. It reads m_ReverbPreset, which therefore has to be set first.
    ApplyPreset();
}

AudioReverbZone::~AudioReverbZone() {}

CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AudioReverbZone);

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    m_ReverbPreset = kPresetGeneric;
    ApplyPreset();
}

// Limits the distances and every serialized reverb value, but not the preset, since any number
// outside the table simply means the zone's own values.
void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    // Written as a negated comparison so that NaN, which fails every comparison, is replaced as
    // well.
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = 0.0f;
    // Runs after the minimum is settled, because it is measured against it: minimum 20 with
    // maximum 15 gives 20 for both.
    if (!(m_MaxDistance >= m_MinDistance))
        m_MaxDistance = m_MinDistance;
    ClampReverbZoneValue(m_Room, -10000, 0);
    ClampReverbZoneValue(m_RoomHF, -10000, 0);
    ClampReverbZoneValue(m_RoomLF, -10000, 0);
    ClampReverbZoneValue(m_DecayTime, 0.1f, 20.0f);
    ClampReverbZoneValue(m_DecayHFRatio, 0.1f, 2.0f);
    ClampReverbZoneValue(m_Reflections, -10000, 1000);
    ClampReverbZoneValue(m_ReflectionsDelay, 0.0f, 0.3f);
    ClampReverbZoneValue(m_Reverb, -10000, 2000);
    ClampReverbZoneValue(m_ReverbDelay, 0.0f, 0.1f);
    ClampReverbZoneValue(m_HFReference, 1000.0f, 20000.0f);
    ClampReverbZoneValue(m_LFReference, 20.0f, 1000.0f);
    ClampReverbZoneValue(m_Diffusion, 0.0f, 100.0f);
    ClampReverbZoneValue(m_Density, 0.0f, 100.0f);
}

void AudioReverbZone::AfterLoad(int32_t mode)
{
    // Not every loading path checks the objects it reads: zone files load clamped.
    if ((mode & 0x1) != 0)
        CheckConsistency();
    Super::AfterLoad(mode);
    // For a table preset this overwrites what was loaded: a zone on preset 1 with a stored decay
    // time of 5 returns to 1.49. Only a user preset keeps its loaded values.
    ApplyPreset();
    UpdateReverb();
}

FMOD_REVERB_PROPERTIES AudioReverbZone::GetReverbProperties(int preset) const
{
    // The range check also guards the array access; 27 and negative numbers fall through to the
    // user record.
    if (preset >= 0 && preset < kPresetCount)
        return ReverbZoneRowProperties(kReverbZonePresets[preset]);
    // The off row supplies what the zone has no field for, such as environment, modulation and
    // flags; everything else is overwritten below.
    FMOD_REVERB_PROPERTIES p = ReverbZoneRowProperties(kReverbZonePresets[kPresetOff]);
    p.Room = m_Room;
    p.RoomHF = m_RoomHF;
    p.RoomLF = m_RoomLF;
    p.DecayTime = m_DecayTime;
    p.DecayHFRatio = m_DecayHFRatio;
    p.Reflections = m_Reflections;
    p.ReflectionsDelay = m_ReflectionsDelay;
    p.Reverb = m_Reverb;
    p.ReverbDelay = m_ReverbDelay;
    p.HFReference = m_HFReference;
    p.LFReference = m_LFReference;
    p.Diffusion = m_Diffusion;
    p.Density = m_Density;
    return p;
}

// With a user preset the fields are copied out and back unchanged, so switching from a table
// preset to the user setting starts from that preset's values.
void AudioReverbZone::ApplyPreset()
{
    const FMOD_REVERB_PROPERTIES p = GetReverbProperties(m_ReverbPreset);
    m_Room = p.Room;
    m_RoomHF = p.RoomHF;
    m_RoomLF = p.RoomLF;
    m_DecayTime = p.DecayTime;
    m_DecayHFRatio = p.DecayHFRatio;
    m_Reflections = p.Reflections;
    m_ReflectionsDelay = p.ReflectionsDelay;
    m_Reverb = p.Reverb;
    m_ReverbDelay = p.ReverbDelay;
    m_HFReference = p.HFReference;
    m_LFReference = p.LFReference;
    m_Diffusion = p.Diffusion;
    m_Density = p.Density;
}

void AudioReverbZone::SetReverbPreset(int preset)
{
    m_ReverbPreset = preset;
    ApplyPreset();
    UpdateReverb();
}

// Does nothing while audio is not running. A second call reuses the existing kit reverb and only
// switches it on again.
void AudioReverbZone::Activate()
{
    AudioManager* manager = nullptr;
    if (!ReverbZoneAudioRuns(manager))
        return;
    FMOD::System* system = manager->GetFMODSystem();
    if (m_KitReverb == nullptr)
    {
        const FMOD_RESULT result = system->createReverb(&m_KitReverb);
        if (result != FMOD_OK)
        {
            // Keeps the pointer null after a failure, since the other methods take non-null to
            // mean a usable reverb. The next Activate tries again.
            m_KitReverb = nullptr;
            LogReport(kLogModeError, FMOD_ErrorString(result), GetInstanceID());
        }
    }
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(true);
    RerouteKitReverbUnit(manager->GetChannelGroup_FMODMaster());
    UpdateReverb();
    // Runs last, so the system update already sees the reverb's position and properties.
    system->update();
}

// Must follow any change of preset or distances that should be heard at once. A zone without a
// transform is placed at the origin.
void AudioReverbZone::UpdateReverb()
{
    if (m_KitReverb == nullptr)
        return;
    Transform* transform = GetTransformPtr();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const FMOD_VECTOR at{position.x, position.y, position.z};
    m_KitReverb->set3DAttributes(&at, m_MinDistance, m_MaxDistance);
    const FMOD_REVERB_PROPERTIES p = GetReverbProperties(m_ReverbPreset);
    m_KitReverb->setProperties(&p);
}

// Clearing the pointer makes a repeated call harmless and lets Activate create a new reverb.
void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->release();
    m_KitReverb = nullptr;
}

// Sends only position and distances, so a new distance arrives with the next frame while changed
// properties wait for UpdateReverb. Without a transform the reverb stays where it was.
void AudioReverbZone::OnAudioUpdate()
{
    AudioManager* manager = nullptr;
    if (m_KitReverb == nullptr || !ReverbZoneAudioRuns(manager))
        return;
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    const FMOD_VECTOR at{position.x, position.y, position.z};
    m_KitReverb->set3DAttributes(&at, m_MinDistance, m_MaxDistance);
}

// The zone is handed to the manager even if Activate could not create a reverb; OnAudioUpdate
// skips it until one exists.
void AudioReverbZone::AddToManager()
{
    Activate();
    if (AudioManager* manager = GetAudioManager())
        manager->AddReverbZone(*this);
}

// The kit reverb is kept, so enabling the zone again needs no new one.
void AudioReverbZone::RemoveFromManager()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(false);
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveReverbZone(*this);
}

void AudioReverbZone::CleanupBeforeDestroy()
{
    ReleaseReverb();
    if (m_Node.IsInList())
        if (AudioManager* manager = GetAudioManager())
            manager->RemoveReverbZone(*this);
    // Also covers the case without a manager, so the node is not left linked in a list once the
    // zone is gone.
    m_Node.RemoveFromList();
    Super::CleanupBeforeDestroy();
}
