#pragma once

#include "Platform/SoundKit/SoundKit.h"
#include "Runtime/Audio/sound/SoundUserData.h"
#include "Runtime/Audio/sound/WeakPtr.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Services/AsyncReads/StreamedResource.h"

#include <cstdint>

class SampleClip;
class SoundChannel;
class SoundChannelInstance;
class SoundManager;
class SoundHandleAPI;

// A counted reference to one opened kit sound.
class SoundHandle
{
public:
    class Instance;
    enum LoadState : uint32_t
    {
        kNone = 0,
        kLoadingContainer = 1,
        kLoadingSubSound = 2,
        kLoaded = 3,
        kFailed = 4,
    };
    // Request flags.
    static constexpr uint32_t kShareable = 1u << 0;
    static constexpr uint32_t kOneChannelPerSound = 1u << 1;

    SoundHandle() : m_Data(nullptr) {}
    SoundHandle(const SoundHandle& other);
    explicit SoundHandle(Instance* instance);
    ~SoundHandle();
    SoundHandle& operator=(const SoundHandle& other);

    void Release();
    // Never null: an empty or stale handle reads through a neutral view
    // (load state 0, lengths 0).
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const;
    bool IsValid() const { return GetInstance() != nullptr; }
    bool operator==(const SoundHandle& other) const { return m_Data == other.m_Data; }
    bool operator!=(const SoundHandle& other) const { return m_Data != other.m_Data; }

    SoundChannel CreateChannel(bool paused);

private:
    WeakPtr<Instance>::SharedData* m_Data;
};

// An instance as callers see it through a handle.
class SoundHandleAPI
{
public:
    SoundHandle::LoadState GetLoadState() const;
    unsigned int GetLengthPCM() const;
    float GetLengthMS() const;
    float GetFrequency() const;

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
    // Set on the one neutral view behind empty handles.
    bool m_IsNeutral = false;
    friend class SoundHandle;
};

class SoundHandle::Instance : public SoundHandleAPI
{
public:
    explicit Instance(SoundManager* manager);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void Dispose();
    void ReleaseIfNotReferenced();
    void UpdateLoadState();
    SampleClip* GetSampleClip() const;
    WeakPtr<Instance>::SharedData* GetWeakData() const { return m_WeakData; }
    void SetClip(SampleClip* clip);
    // Joins the ring of instances opened for one request, right after this one.
    void InsertInRingAfterThis(Instance* other);
    void LeaveRing();
    // The sub-sound of a container, or null (the container plays itself).
    FMOD::Sound* SelectSubSound(FMOD::Sound* container, int index);

    ListNode<Instance> m_Node;
    SoundUserDataGeneric m_UserData;
    int m_SubSoundIndex = -1;
    List<SoundChannelInstance> m_Channels;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    SoundHandle::LoadState m_LoadState = SoundHandle::kNone;
    FMOD_MODE m_Mode = 0;
    WeakPtr<SampleClip>::SharedData* m_Clip = nullptr;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    List<SoundChannelInstance> m_PendingChannels;
    Instance* m_RingPrev;
    Instance* m_RingNext;
    bool m_Disposed = false;
    WeakPtr<Instance>::SharedData* m_WeakData;
    SoundManager* m_Manager;

private:
    friend class SoundHandle;
    struct NeutralTag
    {
    };
    explicit Instance(NeutralTag);
};

// Owns every opened kit sound and every channel object. Main thread only.
class SoundManager
{
public:
    // The kit system it opens and plays sounds with.
    explicit SoundManager(FMOD::System* system);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out,
                                    uint32_t flags, SampleClip* clip);
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags,
                          SampleClip* clip, bool forceNew);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip* clip);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags,
                                   int subSoundIndex, SoundHandle::LoadState state);
    void DisposeSound(SoundHandle::Instance* instance);
    void Update();
    void UpdateChannels();
    void FlushDisposedSounds();
    void RegisterModifiedClip(SampleClip* clip);
    void UnloadClip(SampleClip* clip);
    void OnExitPlayMode();
    static void OnExitPlayModeStatic();
    FMOD_RESULT HandleSystemCallback();
    FMOD_RESULT HandleSystemCallbackWithData(void* data);

    FMOD::System* GetKitSystem() const { return m_System; }

    List<SoundChannelInstance> m_Channels;
    List<SoundHandle::Instance> m_LoadingSounds;
    List<SoundHandle::Instance> m_LoadedSounds;
    List<SoundHandle::Instance> m_DisposedSounds;
    List<SampleClip> m_ModifiedClips;

private:
    // Gives the channels waiting on a loaded instance their kit channels.
    void StartPendingChannels(SoundHandle::Instance& instance);
    static void DestroyInstance(SoundHandle::Instance* instance);

    FMOD::System* m_System;
};

// The audio manager's sound manager; null without one. The audio manager
// installs it when it creates it (and clears it when it destroys it).
SoundManager* GetSoundManager();
void SetSoundManager(SoundManager* manager);

// Opens a kit sound into a new instance. Safe on the loading thread: it
// touches no manager list.
FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* name, FMOD_MODE mode, SampleClip* clip,
                                    uint32_t length, uint32_t fileOffset, FMOD_CREATESOUNDEXINFO* exinfo);

template <> inline const char* SoundUserDataGeneric::GetUserDataString<SoundHandle::Instance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundHandle::Instance]";
}
