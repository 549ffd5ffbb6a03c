#pragma once

#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Audio/sound/WeakPtr.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Services/AsyncReads/StreamedResource.h"

// The data of one piece of sound and the sound opened from it. This holds
// what the sound manager reads; the audio clip builds on it.
class SampleClip : public NamedObject
{
    CORVA_DECLARE_OBJECT_CLASS(SampleClip, NamedObject)

public:
    SampleClip(MemLabel label, ObjectCreationMode mode);
    ~SampleClip() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    WeakPtr<SampleClip>::SharedData* GetWeakPtrSharedData() const { return m_WeakData; }
    // Called by the sound manager when play mode ends, as m_PreloadAudioData
    // chooses: leaves the modified list and reads the clip again from its file.
    virtual void Reload();
    virtual bool UnloadAudioData();
    // Releases the clip's sound when it is that handle.
    void ReleaseSoundIfOwned(const SoundHandle& handle);

    int m_Frequency = 0;
    int m_Channels = 0;
    int m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int m_LoadType = 0;
    SoundHandle m_Sound;
    int m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int m_CompressionFormat = 0;
    WeakPtr<SampleClip>::SharedData* m_WeakData;
    ListNode<SampleClip> m_ModifiedNode;
};

// seconds x frequency as whole sample frames: 0 for a NaN or negative
// product (corrupt data), the largest count for one that does not fit.
unsigned int SecondsToSampleFrames(float seconds, int frequency);

template <class TransferFunction> void SampleClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
