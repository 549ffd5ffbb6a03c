/*
 * Opens sounds through the kit, shares them through counted handles and follows them through
 * loading, loaded and disposed lists. An instance sits in one of these lists at a time, and moving
 * its node is how it changes stage. Handles do not own the instance: when only its own reference
 * is left, it is queued for disposal, and a later Update deletes it. Channels asked for before a
 * sound is ready wait in its pending list until Update can start them. Update must therefore run
 * regularly, along with the kit system's own update, for loads to finish and disposed sounds to
 * go.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/SampleClip.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <atomic>
#include <climits>
#include <cstring>

namespace
{
const char* const kFile = "Runtime/Audio/sound/SoundManager.cpp";
// The kit's sound-bank container type, the format of the engine's audio data.
constexpr FMOD_SOUND_TYPE kSoundBankType = static_cast<FMOD_SOUND_TYPE>(8);

// Stored with release and loaded with acquire, so a thread that picks up the pointer also sees the
// manager fully built.
std::atomic<SoundManager*> g_SoundManager{nullptr};

// Gives the log a clip to point at; 0 stands for a sound whose clip was not set or no longer
// exists.
int ClipInstanceID(const SoundHandle::Instance& instance)
{
    SampleClip* clip = instance.GetSampleClip();
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

template <class T> T* Owner(ListNode<T>* node)
{
    return node->GetOwner();
}
} // namespace

SoundManager* GetSoundManager()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(nullptr, "SoundManager *GetSoundManager()");
    return g_SoundManager.load(std::memory_order_acquire);
}

void SetSoundManager(SoundManager* manager)
{
    g_SoundManager.store(manager, std::memory_order_release);
}

// ---- SoundHandle

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

// An instance that went through Dispose has no weak block any more, so a handle made from it comes
// out empty.
SoundHandle::SoundHandle(Instance* instance) : m_Data(instance != nullptr ? instance->m_WeakData : nullptr)
{
    if (m_Data != nullptr)
        m_Data->AddRef();
}

// Drops this handle's count and lets the instance check whether it was the last one. With one
// handle the count is 2, the handle's and the instance's own; after the release it is 1 and the
// sound is queued for disposal.
SoundHandle::~SoundHandle()
{
    // Fetched before the release, because the block may be gone afterwards.
    Instance* instance = GetInstance();
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // Handles to the same block return early, so the count does not dip and cannot trigger a
    // disposal.
    if (m_Data == other.m_Data)
        return *this;
    Instance* old = GetInstance();
    if (other.m_Data != nullptr)
        other.m_Data->AddRef();
    if (m_Data != nullptr)
        m_Data->Release();
    // The old instance is checked only after this handle has let go and points elsewhere, so the
    // check sees the final count.
    m_Data = other.m_Data;
    if (old != nullptr)
        old->ReleaseIfNotReferenced();
    return *this;
}

void SoundHandle::Release()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundHandle::Release()");
    *this = SoundHandle();
}

SoundHandle::Instance* SoundHandle::GetInstance() const
{
    return m_Data != nullptr ? m_Data->GetTarget() : nullptr;
}

// An empty or expired handle yields a shared neutral instance instead of null, so queries through
// the arrow need no check: lengths and frequency read 0 and the load state reads kNone.
SoundHandleAPI* SoundHandle::operator->() const
{
    static Instance neutral{Instance::NeutralTag()};
    Instance* instance = GetInstance();
    return instance != nullptr ? static_cast<SoundHandleAPI*>(instance) : static_cast<SoundHandleAPI*>(&neutral);
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(SoundChannel(), "SoundChannel SoundHandle::CreateChannel(bool)");
    Instance* instance = GetInstance();
    // An expired handle and a failed load both end in an empty SoundChannel, which callers must
    // test before using the arrow on it.
    if (instance == nullptr || instance->m_LoadState == kFailed)
        return SoundChannel();
    // Passed as a reference on purpose: a busy one-channel sound may redirect this handle to a new
    // instance of the same resource.
    return instance->CreateChannel(*this, paused);
}

// ---- SoundHandleAPI

SoundHandle::LoadState SoundHandleAPI::GetLoadState() const
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(SoundHandle::kNone, "SoundHandle::LoadState SoundHandleAPI::GetLoadState() const");
    // The neutral instance has no kit sound, so it answers before any instance state is looked at.
    if (m_IsNeutral)
        return SoundHandle::kNone;
    return static_cast<const SoundHandle::Instance*>(this)->m_LoadState;
}

unsigned int SoundHandleAPI::GetLengthPCM() const
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(0, "unsigned int SoundHandleAPI::GetLengthPCM() const");
    if (m_IsNeutral)
        return 0;
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    // Before kLoaded, m_Sound may be null or still opening, so the kit is not asked and the length
    // is 0.
    if (instance->m_LoadState != SoundHandle::kLoaded)
        return 0;
    unsigned int length = 0;
    CORVA_KIT_CHECK(kFile, instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM));
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(0.0f, "float SoundHandleAPI::GetLengthMS() const");
    if (m_IsNeutral)
        return 0.0f;
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    if (instance->m_LoadState != SoundHandle::kLoaded)
        return 0.0f;
    unsigned int length = 0;
    CORVA_KIT_CHECK(kFile, instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    // The kit counts whole milliseconds; a float holds them exactly up to 16777216, a little over
    // four and a half hours.
    return static_cast<float>(length);
}

float SoundHandleAPI::GetFrequency() const
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(0.0f, "float SoundHandleAPI::GetFrequency() const");
    if (m_IsNeutral)
        return 0.0f;
    const SoundHandle::Instance* instance = static_cast<const SoundHandle::Instance*>(this);
    if (instance->m_LoadState != SoundHandle::kLoaded)
        return 0.0f;
    float frequency = 0.0f;
    CORVA_KIT_CHECK(kFile, instance->m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr));
    return frequency;
}

// ---- SoundHandle::Instance

SoundHandle::Instance::Instance(SoundManager* manager)
    : m_Node(this), m_Resource{core::string(kMemString), 0, 0}, m_RingPrev(this), m_RingNext(this),
      m_WeakData(WeakPtr<Instance>::SharedData::Create(this)), m_Manager(manager)
{
    // The kit sound is given the address of this member, so the instance must not be deleted or
    // moved while the kit sound is in use.
    m_UserData.Set(this);
}

SoundHandle::Instance::Instance(NeutralTag)
    : m_Node(this), m_RingPrev(this), m_RingNext(this), m_WeakData(nullptr), m_Manager(nullptr)
{
    m_IsNeutral = true;
}

// Stops what still plays, then cuts the weak block, leaves the ring and releases the kit sound, in
// that order, so the kit sound outlives the channels that use it.
SoundHandle::Instance::~Instance()
{
    if (m_IsNeutral)
        return;
    // Stop every channel; one whose kit stop is refused leaves the lists anyway.
    while (!m_Channels.empty())
    {
        SoundChannelInstance* channel = Owner(m_Channels.front());
        // Stop may delete the channel, so this weak reference, not the raw pointer, tells whether
        // it can still be touched. Unlinking a survivor also lets the loop come to an end.
        SoundChannel alive = channel->GetChannel();
        channel->Stop();
        if (alive.IsValid())
        {
            channel->m_SoundNode.RemoveFromList();
            channel->m_PendingNode.RemoveFromList();
        }
    }
    if (m_WeakData != nullptr)
    {
        m_WeakData->Clear();
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    LeaveRing();
    // With a container held, m_Sound is one of its subsounds and is freed along with it. Only a
    // sound without a container is released by itself.
    if (m_FSB != nullptr)
        CORVA_KIT_CHECK(kFile, m_FSB->release());
    else if (m_Sound != nullptr)
        CORVA_KIT_CHECK(kFile, m_Sound->release());
    m_FSB = nullptr;
    m_Sound = nullptr;
    m_Node.RemoveFromList();
    m_Channels.clear();
    m_PendingChannels.clear();
    if (m_Clip != nullptr)
        m_Clip->Release();
    m_Clip = nullptr;
}

void SoundHandle::Instance::SetClip(SampleClip* clip)
{
    // The clip is held weakly: the sound does not keep it alive, and GetSampleClip returns null
    // once it is gone. The new block is counted before the old one is released, so setting the
    // same clip again does no harm.
    WeakPtr<SampleClip>::SharedData* data = clip != nullptr ? clip->GetWeakPtrSharedData() : nullptr;
    if (data != nullptr)
        data->AddRef();
    if (m_Clip != nullptr)
        m_Clip->Release();
    m_Clip = data;
}

SampleClip* SoundHandle::Instance::GetSampleClip() const
{
    return m_Clip != nullptr ? m_Clip->GetTarget() : nullptr;
}

// The ring links instances opened from the same resource for simultaneous playback. With a ring
// A-B, inserting C after A gives A-C-B.
void SoundHandle::Instance::InsertInRingAfterThis(Instance* other)
{
    // Its former neighbours must be joined first, or they would go on pointing at an instance that
    // has moved.
    other->LeaveRing();
    other->m_RingPrev = this;
    other->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrev = other;
    m_RingNext = other;
}

void SoundHandle::Instance::LeaveRing()
{
    // An instance on its own points at itself both ways, so these steps change nothing and leaving
    // twice is harmless.
    m_RingPrev->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrev = m_RingPrev;
    m_RingPrev = this;
    m_RingNext = this;
}

// Null tells the caller to play the container itself, either because it has no subsounds or
// because the requested one could not be had.
FMOD::Sound* SoundHandle::Instance::SelectSubSound(FMOD::Sound* container, int index)
{
    int count = 0;
    CORVA_KIT_CHECK(kFile, container->getNumSubSounds(&count));
    if (count <= 0)
        return nullptr;
    FMOD::Sound* sub = nullptr;
    if (container->getSubSound(index, &sub) != FMOD_OK)
        return nullptr;
    return sub;
}

void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    // A count of 1 is the instance's own reference, meaning no handle is left. Playing channels
    // hold a handle too, so a sound in use is not disposed here.
    if (m_WeakData == nullptr || m_WeakData->GetRefCount() != 1)
        return;
    // A sound that is still opening is left alone, even with no handles.
    if (m_LoadState != SoundHandle::kLoaded && m_LoadState != SoundHandle::kFailed)
        return;
    if (m_Manager != nullptr)
        m_Manager->DisposeSound(this);
}

// Forced disposal that does not wait for handles to go: it stops the channels and expires the
// handles at once, then queues the instance for deletion.
void SoundHandle::Instance::Dispose()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundHandle::Instance::Dispose()");
    // Keeps the count above 1 while channels drop their handles, so ReleaseIfNotReferenced stays
    // quiet during the loop. Once the block is cleared below, this handle finds no target and its
    // destructor does not check either.
    SoundHandle self(this);
    for (ListNode<SoundChannelInstance>* node = m_Channels.begin(); node != m_Channels.end();)
    {
        // Read before Stop, which may delete the channel together with the node.
        ListNode<SoundChannelInstance>* next = node->GetNext();
        SoundChannelInstance* channel = Owner(node);
        SoundChannel alive = channel->GetChannel();
        channel->Stop();
        // A refused stop must not keep the channel on a disposed sound.
        if (alive.IsValid())
        {
            channel->m_SoundNode.RemoveFromList();
            channel->m_PendingNode.RemoveFromList();
        }
        node = next;
    }
    if (m_WeakData != nullptr)
    {
        WeakPtr<Instance>::SharedData* data = m_WeakData;
        // Nulled before the block is cleared, so from here on no new handle can be made from this
        // instance and its destructor skips the block.
        m_WeakData = nullptr;
        data->Clear();
        data->Release();
    }
    LeaveRing();
    if (m_Manager != nullptr)
        m_Manager->DisposeSound(this);
}

// Moves a non-blocking open on by at most one stage per call: first the container, then the chosen
// subsound. A sound with a subsound thus needs at least two calls to reach kLoaded.
void SoundHandle::Instance::UpdateLoadState()
{
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    switch (m_LoadState)
    {
    case SoundHandle::kLoadingContainer:
        // If the kit cannot tell the state, nothing changes and the next update asks again.
        if (m_FSB == nullptr || m_FSB->getOpenState(&state, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            if (FMOD::Sound* sub = SelectSubSound(m_FSB, m_SubSoundIndex))
            {
                m_Sound = sub;
                m_LoadState = SoundHandle::kLoadingSubSound;
            }
            else
            {
                // The container got its user data from the open's extended info.
                m_Sound = m_FSB;
                // The container becomes the sound itself, and the field is cleared so that the
                // destructor releases it once.
                m_FSB = nullptr;
                m_LoadState = SoundHandle::kLoaded;
            }
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandle::kFailed;
        return;
    case SoundHandle::kLoadingSubSound:
        if (m_Sound == nullptr || m_Sound->getOpenState(&state, nullptr, nullptr) != FMOD_OK)
            return;
        if (state == FMOD_OPENSTATE_READY)
        {
            // A subsound is a kit object of its own, so it needs its own link back to this
            // instance.
            CORVA_KIT_CHECK(kFile, m_Sound->setUserData(&m_UserData));
            m_LoadState = SoundHandle::kLoaded;
        }
        else if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandle::kFailed;
        return;
    default:
        return;
    }
}

// Makes a channel that plays at once, or waits in the pending list if the sound is not ready. The
// handle may be switched to another instance, so callers should go on with the handle and not with
// the instance they started from.
SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(SoundChannel(),
                                 "SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle &, bool)");
    if (m_LoadState == SoundHandle::kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        LogReport(kLogModeError, "Error: Trying to play disposed sound!\n", ClipInstanceID(*this));
        return SoundChannel();
    }
    SoundManager& manager = *m_Manager;
    // The flag limits an instance to one channel, waiting channels included, since those are in
    // m_Channels as well.
    if ((m_Flags & SoundHandle::kOneChannelPerSound) != 0 && !m_Channels.empty())
    {
        // This sound is busy: a separate instance of the same resource plays.
        SoundHandle other = manager.GetHandle(m_Resource, m_SubSoundIndex, m_Mode, m_Flags, GetSampleClip(), true);
        // The forced-new request above skips the search for a shared sound, which could otherwise
        // return this busy one again.
        Instance* instance = other.GetInstance();
        if (instance == nullptr)
            return SoundChannel();
        InsertInRingAfterThis(instance);
        if (instance->m_LoadState == SoundHandle::kFailed)
        {
            manager.DisposeSound(instance);
            return SoundChannel();
        }
        // From here the caller's handle names the new instance, so it is the one that controls and
        // keeps what is about to play.
        handle = other;
        // Goes one level deep: the new instance has no channels yet, so the busy branch is not
        // taken again.
        if (instance->m_LoadState == SoundHandle::kLoaded)
            return instance->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(SoundHandle(handle), paused);
        if (SoundChannelInstance* created = channel.GetInstance())
        {
            // The pending list drives the later start, while m_Channels lets the sound count as
            // busy and stop the channel on disposal. A waiting channel needs both.
            instance->m_PendingChannels.push_back(created->m_PendingNode);
            instance->m_Channels.push_back(created->m_SoundNode);
        }
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(SoundHandle(handle), paused);
    SoundChannelInstance* created = channel.GetInstance();
    if (created == nullptr)
        return SoundChannel();
    if (m_LoadState != SoundHandle::kLoaded)
    {
        m_PendingChannels.push_back(created->m_PendingNode);
        m_Channels.push_back(created->m_SoundNode);
        return channel;
    }
    FMOD::Channel* kitChannel = nullptr;
    // Started paused so that buffered settings are in place first; SetFMODChannel then applies the
    // wanted pause state. FMOD_CHANNEL_FREE leaves the choice of channel to the kit.
    FMOD_RESULT result = manager.GetKitSystem()->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel);
    if (result == FMOD_OK && kitChannel != nullptr)
    {
        m_Channels.push_back(created->m_SoundNode);
        created->SetFMODChannel(kitChannel);
        return channel;
    }
    const int instanceID = ClipInstanceID(*this);
    // The stream cannot start yet. The channel is kept as pending, and Update tries it again
    // although the sound is already loaded.
    if (result == FMOD_ERR_NOTREADY)
    {
        LogReportFormat(kLogModeWarning, instanceID, "Streaming system overload -- deferring playback. FMOD Error: %s",
                        FMOD_ErrorString(result));
        m_PendingChannels.push_back(created->m_PendingNode);
        m_Channels.push_back(created->m_SoundNode);
        return channel;
    }
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        LogReport(kLogModeWarning, "Ran out of virtual channels. Sound will not be played.", instanceID);
    else
        LogReportFormat(kLogModeError, instanceID, "Sound could not be played. FMOD Error: %s",
                        FMOD_ErrorString(result));
    // The channel has no kit channel at this point, so Stop deletes it directly and the created
    // pointer is dead afterwards.
    created->Stop();
    return SoundChannel();
}

// ---- opening

FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* name, FMOD_MODE mode, SampleClip* clip,
                                    uint32_t length, uint32_t fileOffset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Reads the global directly instead of through GetSoundManager, which is restricted to the
    // main thread.
    SoundManager* manager = g_SoundManager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        *out = nullptr;
        return FMOD_ERR_UNINITIALIZED;
    }
    FMOD_CREATESOUNDEXINFO local;
    // Length and file offset are used only when the caller brings no extended info; with one, its
    // own fields decide.
    if (exinfo == nullptr)
    {
        std::memset(&local, 0, sizeof(local));
        local.cbsize = sizeof(local);
        local.length = length;
        local.fileoffset = fileOffset;
        // Only blocking opens get the container type as a hint. If the hint is wrong, the format
        // retry below drops it.
        if ((mode & FMOD_NONBLOCKING) == 0)
            local.suggestedsoundtype = kSoundBankType;
        exinfo = &local;
    }
    SoundHandle::Instance* instance = CORVA_NEW(SoundHandle::Instance, kMemAudio)(manager);
    *out = instance;
    // Provisional: IntegrateFMODSound sets the final state and places the instance in a list.
    instance->m_LoadState =
        (mode & FMOD_NONBLOCKING) != 0 ? SoundHandle::kLoadingContainer : SoundHandle::kLoadingSubSound;
    instance->m_Mode = mode;
    instance->SetClip(clip);
    // Written into the caller's structure as well, replacing any user data it held.
    exinfo->userdata = &instance->m_UserData;

    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = manager->GetKitSystem()->createSound(name, mode, exinfo, &sound);
    // Tries once more with an unknown type, so that the kit detects the format itself instead of
    // relying on the hint.
    if (result == FMOD_ERR_FORMAT)
    {
        exinfo->suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = manager->GetKitSystem()->createSound(name, mode, exinfo, &sound);
    }
    if (result != FMOD_OK)
    {
        LogReportFormat(kLogModeError, 0, "Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                        name != nullptr ? name : "", FMOD_ErrorString(result));
        // The instance is in no manager list yet, so it is deleted here directly, and the output
        // is nulled so that no caller keeps the dead pointer.
        CORVA_DELETE(instance, kMemAudio);
        *out = nullptr;
        return result;
    }
    // What was opened is first treated as a container; whether it has a subsound to play is
    // settled later.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return FMOD_OK;
}

// ---- SoundManager

SoundManager::SoundManager(FMOD::System* system) : m_System(system)
{
    // Does not make this the global manager; that takes a separate SetSoundManager call.
    EngineCallbacks::Get().exitPlayMode.Register(OnExitPlayModeStatic);
}

// Blocks until pending loads have finished, because a sound still opening cannot be deleted. What
// has loaded is then disposed and flushed, and the global pointer goes last so that teardown code
// still finds the manager.
SoundManager::~SoundManager()
{
    EngineCallbacks::Get().exitPlayMode.Unregister(OnExitPlayModeStatic);
    while (!m_LoadingSounds.empty())
    {
        // Update polls the open states and the kit update lets the kit do its part; the loop needs
        // both to come to an end.
        Update();
        m_System->update();
    }
    for (ListNode<SoundHandle::Instance>* node = m_LoadedSounds.begin(); node != m_LoadedSounds.end();)
    {
        // DisposeSound moves the node to another list, so the next one must be known beforehand.
        ListNode<SoundHandle::Instance>* next = node->GetNext();
        DisposeSound(Owner(node));
        node = next;
    }
    FlushDisposedSounds();
    m_Channels.clear();
    m_LoadingSounds.clear();
    m_LoadedSounds.clear();
    m_DisposedSounds.clear();
    m_ModifiedClips.clear();
    SoundManager* self = this;
    // Clears the global only if it still names this manager; one installed in the meantime stays.
    g_SoundManager.compare_exchange_strong(self, nullptr);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                              SoundHandle& out, uint32_t flags, SampleClip* clip)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(FMOD_ERR_INVALID_PARAM,
                                 "FMOD_RESULT SoundManager::CreateSoundInternal(const char *, FMOD_MODE, "
                                 "FMOD_CREATESOUNDEXINFO *, SoundHandle &, UInt32, SampleClip *)");
    SoundHandle::Instance* instance = nullptr;
    FMOD_RESULT result = CreateFMODSoundInstance(&instance, name, mode, clip, 0, 0, exinfo);
    if (result != FMOD_OK)
    {
        out = SoundHandle();
        return result;
    }
    // Skips subsound selection: what was opened is itself the sound, so it moves out of the
    // container field and counts as loaded at once.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    // With a resource size of 0, the channel destructor does not ask the clip to let go of this
    // sound when a stream ends.
    StreamedResource empty{core::string(kMemString), 0, 0};
    out = IntegrateFMODSound(instance, empty, flags, -1, SoundHandle::kLoaded);
    return FMOD_OK;
}

// Returns a loaded shareable sound with the same resource, subsound and mode, or opens a new one.
// Sounds still loading are not searched, so two requests in quick succession can give two
// instances.
SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags,
                                    SampleClip* clip, bool forceNew)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(SoundHandle(), "SoundHandle SoundManager::GetHandle(const StreamedResource &, int, "
                                                "FMOD_MODE, UInt32, SampleClip *, bool)");
    if (!forceNew)
        for (ListNode<SoundHandle::Instance>* node = m_LoadedSounds.begin(); node != m_LoadedSounds.end();
             node = node->GetNext())
        {
            SoundHandle::Instance* instance = Owner(node);
            if (instance->m_Resource == resource && instance->m_SubSoundIndex == subSoundIndex &&
                instance->m_Mode == mode && (instance->m_Flags & SoundHandle::kShareable) != 0)
                return SoundHandle(instance);
        }
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSoundInstance(&instance, resource.m_Source.c_str(), mode, clip,
                                static_cast<uint32_t>(resource.m_Size), static_cast<uint32_t>(resource.m_Offset),
                                nullptr) != FMOD_OK)
        return SoundHandle();
    // The state is a starting point: a blocking open is turned into kLoaded during integration,
    // while a non-blocking one waits for Update.
    return IntegrateFMODSound(instance, resource, flags, subSoundIndex, SoundHandle::kLoadingContainer);
}

// Takes over an instance opened earlier, for example by CreateFMODSoundInstance, and puts it under
// this manager. If a loaded instance already has the same kit sound, the handle refers to that
// one.
SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags, SampleClip*)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(SoundHandle(), "SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::"
                                                "Instance *, UInt32, SampleClip *)");
    if (instance == nullptr)
        return SoundHandle();
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    if (sound == nullptr)
        return SoundHandle();
    for (ListNode<SoundHandle::Instance>* node = m_LoadedSounds.begin(); node != m_LoadedSounds.end();
         node = node->GetNext())
    {
        SoundHandle::Instance* loaded = Owner(node);
        if (loaded->m_LoadState == SoundHandle::kLoaded && loaded->m_Sound == sound)
            return SoundHandle(loaded);
    }
    // Put back into the container field, so that integration chooses a subsound just as it does
    // for a fresh open.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    StreamedResource empty{core::string(kMemString), 0, 0};
    return IntegrateFMODSound(instance, empty, flags, -1, SoundHandle::kLoadingContainer);
}

// Last step of opening: fills in the instance, settles its state, links it into the loading or
// loaded list and returns the first handle to it.
SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             uint32_t flags, int subSoundIndex, SoundHandle::LoadState state)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(SoundHandle(), "SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance "
                                                "*, const StreamedResource &, UInt32, int, SoundHandle::LoadState)");
    instance->m_Manager = this;
    if (state == SoundHandle::kLoadingContainer && (instance->m_Mode & FMOD_NONBLOCKING) == 0)
    {
        // Opened blocking: ready now.
        if (FMOD::Sound* sub =
                instance->m_FSB != nullptr ? instance->SelectSubSound(instance->m_FSB, subSoundIndex) : nullptr)
            instance->m_Sound = sub;
        else
        {
            // No usable subsound, so the container plays as the sound and is released as such.
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandle::kLoaded;
    }
    instance->m_Flags = flags;
    instance->m_SubSoundIndex = subSoundIndex;
    instance->m_LoadState = state;
    instance->m_Resource.m_Source.assign(resource.m_Source.c_str());
    instance->m_Resource.m_Offset = resource.m_Offset;
    instance->m_Resource.m_Size = resource.m_Size;
    if (instance->m_Sound != nullptr)
        CORVA_KIT_CHECK(kFile, instance->m_Sound->setUserData(&instance->m_UserData));
    if (state == SoundHandle::kLoaded)
        m_LoadedSounds.push_back(instance->m_Node);
    else
        m_LoadingSounds.push_back(instance->m_Node);
    // The container takes precedence for the loop points; it is the object that exists while a
    // subsound is still being chosen.
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    SampleClip* clip = instance->GetSampleClip();
    if (sound != nullptr && clip != nullptr && clip->m_CompressionFormat == 7)
    {
        // Skips the encoder delay of that format.
        const unsigned int start = 2112;
        // The product is taken in float. Corrupt lengths give no frames or the
        // most, never an undefined conversion.
        const double last = static_cast<double>(clip->m_Length * static_cast<float>(clip->m_Frequency)) + start;
        // Starting from the lowest value covers a length that is not a number: both comparisons
        // below are false and the end stays at the start.
        unsigned int end = start;
        if (last >= static_cast<double>(UINT_MAX))
            end = UINT_MAX;
        else if (last > start)
            end = static_cast<unsigned int>(last);
        CORVA_KIT_CHECK(kFile, sound->setLoopPoints(start, FMOD_TIMEUNIT_PCM, end, FMOD_TIMEUNIT_PCM));
    }
    // Brings the count to 2. If the caller drops this handle while the sound is loaded, the sound
    // is queued for disposal.
    return SoundHandle(instance);
}

// Only queues the sound; Update deletes it later. That matters because callers can be in the
// middle of one of the instance's own methods, as ReleaseIfNotReferenced is.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundManager::DisposeSound(SoundHandle::Instance *)");
    if (instance->m_Disposed)
        return;
    // Moving the node takes the sound out of the loaded list, so GetHandle no longer finds it to
    // share.
    m_DisposedSounds.push_back(instance->m_Node);
    instance->m_Disposed = true;
}

void SoundManager::DestroyInstance(SoundHandle::Instance* instance)
{
    CORVA_DELETE(instance, kMemAudio);
}

// Tries to start the waiting channels of a loaded sound. A channel leaves the pending list only
// once it has a kit channel, so one put off by a busy stream gets another try at the next Update.
void SoundManager::StartPendingChannels(SoundHandle::Instance& instance)
{
    const int instanceID = ClipInstanceID(instance);
    for (ListNode<SoundChannelInstance>* node = instance.m_PendingChannels.begin();
         node != instance.m_PendingChannels.end();)
    {
        // A started channel unlinks its pending node below, so the walk needs the next node in
        // advance.
        ListNode<SoundChannelInstance>* next = node->GetNext();
        SoundChannelInstance* channel = Owner(node);
        FMOD::Channel* kitChannel = nullptr;
        FMOD_RESULT result = m_System->playSound(FMOD_CHANNEL_FREE, instance.m_Sound, true, &kitChannel);
        if (result == FMOD_OK && kitChannel != nullptr)
        {
            channel->SetFMODChannel(kitChannel);
            channel->m_Buffer.Apply(kitChannel);
            channel->UpdateVolume();
            channel->UpdatePauseState();
            channel->m_PendingNode.RemoveFromList();
        }
        else if (result == FMOD_ERR_CHANNEL_ALLOC)
            LogReport(kLogModeWarning, "Ran out of virtual channels. Sound will not be played.", instanceID);
        else if (result == FMOD_ERR_NOTREADY)
            LogReportFormat(kLogModeWarning, instanceID,
                            "Streaming system overload -- deferring playback. FMOD Error: %s",
                            FMOD_ErrorString(result));
        else
            LogReportFormat(kLogModeError, instanceID, "Sound could not be played. FMOD Error: %s",
                            FMOD_ErrorString(result));
        node = next;
    }
}

// One turn of the manager: retry channel positions, start deferred channels, advance loads, then
// delete disposed sounds. With deletion last, a load that fails in this turn is also cleared away
// in this turn.
void SoundManager::Update()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundManager::Update()");
    UpdateChannels();
    // Loaded sounds whose playback the kit deferred get their turn too.
    for (ListNode<SoundHandle::Instance>* node = m_LoadedSounds.begin(); node != m_LoadedSounds.end();
         node = node->GetNext())
    {
        SoundHandle::Instance* instance = Owner(node);
        if (!instance->m_PendingChannels.empty() && instance->m_LoadState == SoundHandle::kLoaded)
            StartPendingChannels(*instance);
    }
    for (ListNode<SoundHandle::Instance>* node = m_LoadingSounds.begin(); node != m_LoadingSounds.end();)
    {
        // The node may move to the loaded or disposed list below, and following it from there
        // would walk the wrong list.
        ListNode<SoundHandle::Instance>* next = node->GetNext();
        SoundHandle::Instance* instance = Owner(node);
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandle::kLoaded)
        {
            // Channels requested during the load start in the same turn in which it completes.
            StartPendingChannels(*instance);
            m_LoadedSounds.push_back(instance->m_Node);
        }
        else if (instance->m_LoadState == SoundHandle::kFailed)
            DisposeSound(instance);
        node = next;
    }
    for (ListNode<SoundHandle::Instance>* node = m_DisposedSounds.begin(); node != m_DisposedSounds.end();)
    {
        ListNode<SoundHandle::Instance>* next = node->GetNext();
        SoundHandle::Instance* instance = Owner(node);
        // A disposed sound whose open is still running is polled until it is loaded or has failed,
        // and only then deleted.
        if (instance->m_LoadState == SoundHandle::kLoaded || instance->m_LoadState == SoundHandle::kFailed)
            DestroyInstance(instance);
        else
            instance->UpdateLoadState();
        node = next;
    }
}

void SoundManager::UpdateChannels()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundManager::UpdateChannels()");
    for (ListNode<SoundChannelInstance>* node = m_Channels.begin(); node != m_Channels.end();)
    {
        // Read first in case the update ends the channel and its node goes with it.
        ListNode<SoundChannelInstance>* next = node->GetNext();
        Owner(node)->Update();
        node = next;
    }
}

// Blocks until the disposed sounds are gone, waiting for opens still in progress. It runs full
// updates, so other sounds can finish loading and start playing meanwhile.
void SoundManager::FlushDisposedSounds()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundManager::FlushDisposedSounds()");
    while (!m_DisposedSounds.empty())
    {
        Update();
        m_System->update();
        // Pauses only when something is left, giving the kit's loading time to get on instead of
        // spinning.
        if (!m_DisposedSounds.empty())
            ThreadSleep(0.01);
    }
}

void SoundManager::RegisterModifiedClip(SampleClip* clip)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundManager::RegisterModifiedClip(SampleClip *)");
    m_ModifiedClips.push_back(clip->m_ModifiedNode);
}

// Removes the sounds of this clip's resource at once, stopping their channels. The match is by
// resource and not by clip, so instances opened for another clip with an equal resource go as
// well.
void SoundManager::UnloadClip(SampleClip* clip)
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundManager::UnloadClip(SampleClip *)");
    for (List<SoundHandle::Instance>* list : {&m_LoadingSounds, &m_LoadedSounds})
        for (ListNode<SoundHandle::Instance>* node = list->begin(); node != list->end();)
        {
            ListNode<SoundHandle::Instance>* next = node->GetNext();
            SoundHandle::Instance* instance = Owner(node);
            if (instance->m_Resource == clip->m_Resource)
                instance->Dispose();
            node = next;
        }
    // Disposal only queues, so the flush is what makes sure the kit has let go of the resource
    // before this returns.
    FlushDisposedSounds();
    // An unloaded clip needs no restoring when play mode ends.
    clip->m_ModifiedNode.RemoveFromList();
}

void SoundManager::OnExitPlayMode()
{
    CORVA_AUDIO_MAIN_THREAD_ONLY(, "void SoundManager::OnExitPlayMode()");
    for (ListNode<SampleClip>* node = m_ModifiedClips.begin(); node != m_ModifiedClips.end();)
    {
        // Read before the clip is handled, since UnloadClip takes a clip's node out of this list.
        ListNode<SampleClip>* next = node->GetNext();
        SampleClip* clip = Owner(node);
        // Clips that preload get their data back right away; the others just drop it.
        if (clip->m_PreloadAudioData)
            clip->Reload();
        else
            clip->UnloadAudioData();
        node = next;
    }
}

// A static function, so the callback list needs no object. It looks up the installed manager and
// does nothing if there is none.
void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

FMOD_RESULT SoundManager::HandleSystemCallback()
{
    return FMOD_OK;
}

FMOD_RESULT SoundManager::HandleSystemCallbackWithData(void*)
{
    return FMOD_ERR_INVALID_PARAM;
}
