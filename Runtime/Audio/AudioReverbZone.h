#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Core/Behaviour.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Serialization/TransferObject.h"

// A spherical reverb region: drives one kit reverb at the game object's
// place with the zone's distances, its character one of the fixed
// environments or the zone's own values.
class AudioReverbZone : public Behaviour
{
    CORVA_DECLARE_OBJECT_CLASS(AudioReverbZone, Behaviour)

public:
    // 0 to 26 pick a row of the fixed table; any other value (27 is the
    // user setting) the zone's own values.
    enum
    {
        kPresetOff = 0,
        kPresetGeneric = 1,
        kPresetCount = 27,
        kPresetUser = 27,
    };

    AudioReverbZone(MemLabel label, ObjectCreationMode mode);
    ~AudioReverbZone() override;

    void CleanupBeforeDestroy() override;
    void AfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:

    void AddToManager() override;
    void RemoveFromManager() override;
    // The audio manager's frame hook: moves the reverb with the game object.
    void OnAudioUpdate();

    // The table row for the preset, or the user record built from the zone.
    FMOD_REVERB_PROPERTIES GetReverbProperties(int preset) const;
    // Copies the preset's values into the zone's own (a user preset keeps them).
    void ApplyPreset();
    void Activate();
    void UpdateReverb();
    void ReleaseReverb();

    float GetMinDistance() const { return m_MinDistance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMinDistance(float value) { m_MinDistance = value; }
    void SetMaxDistance(float value) { m_MaxDistance = value; }
    int GetReverbPreset() const { return m_ReverbPreset; }
    void SetReverbPreset(int preset);
    FMOD::Reverb* GetKitReverb() const { return m_KitReverb; }

    ListNode<AudioReverbZone> m_Node;

    // Serialized, in declaration order.
    float m_MinDistance;
    float m_MaxDistance;
    int m_ReverbPreset;
    int m_Room;
    int m_RoomHF;
    int m_RoomLF;
    float m_DecayTime;
    float m_DecayHFRatio;
    int m_Reflections;
    float m_ReflectionsDelay;
    int m_Reverb;
    float m_ReverbDelay;
    float m_HFReference;
    float m_LFReference;
    float m_Diffusion;
    float m_Density;

private:
    FMOD::Reverb* m_KitReverb;
};

template <class TransferFunction> void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}
