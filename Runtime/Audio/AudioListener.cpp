/*
 * Feeds the kit the position, velocity and facing of one listener and hangs its game object's
 * script filters on the manager's effects group. AddToManager seeds the last position, registers
 * the listener, claims the filters and sends a first update. After that the manager calls both
 * update hooks, and the listener acts on just one of them, chosen by whether its hierarchy has a
 * rigidbody. DoUpdate derives the velocity from the position it stored last time, so it must run
 * once per step of the chosen kind.
 */
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioKitCheck.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioRigidbody.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Time/TimeManager.h"

CORVA_IMPLEMENT_OBJECT_CLASS(AudioListener, &AudioListener::InitializeClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{
const char* const kFile = "Runtime/Audio/AudioListener.cpp";

// Only a listener that takes part in the sound claims filters.
void OnDidAddComponentCallback(Object* receiver, int32_t, MessageData*)
{
    AudioListener* listener = static_cast<AudioListener*>(receiver);
    if (listener->IsAddedToManager())
        listener->ApplyFilters();
}

// A unit direction, or zero for one too short to have a direction.
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

FMOD_VECTOR ToFMOD(const Vector3f& v)
{
    return FMOD_VECTOR{v.x, v.y, v.z};
}
} // namespace

void AudioListener::InitializeClass()
{
    GetMessageHandler().RegisterCallback(GetTypeStatic(), kOnDidAddComponent, &OnDidAddComponentCallback,
                                         &TypeRecords::Corva_Component);
}

AudioListener::AudioListener(MemLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_Node(this), m_VelocityUpdateMode(kVelocityUpdateUndecided)
{
    // Readers of GetWorldToLocalMatrix get an identity matrix until the first DoUpdate.
    m_WorldToLocal.SetIdentity();
}

AudioListener::~AudioListener() {}

template <class TransferFunction> void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AudioListener);

void AudioListener::CleanupBeforeDestroy()
{
    // Filters that named this listener read it as gone; the game object may
    // already be destroyed, so it is not walked here.
    m_Node.RemoveFromList();
    Super::CleanupBeforeDestroy();
}

void AudioListener::AddToManager()
{
    // Taken before DoUpdate below, so that the first velocity is zero and not a jump from wherever
    // the listener was last seen.
    if (Transform* transform = GetTransformPtr())
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManager())
        manager->AddListener(*this);
    ApplyFilters();
    DoUpdate();
}

void AudioListener::RemoveFromManager()
{
    m_Node.RemoveFromList();
}

void AudioListener::DecideVelocityUpdateMode()
{
    // Decided once, and only when there is a game object to search. A rigidbody added or removed
    // later does not change the mode.
    if (m_VelocityUpdateMode != kVelocityUpdateUndecided || GetGameObjectPtr() == nullptr)
        return;
    m_VelocityUpdateMode =
        FindAudioRigidbodyInHierarchy(GetGameObject()) != nullptr ? kVelocityUpdateFixed : kVelocityUpdateFrame;
}

void AudioListener::OnAudioUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateFrame)
        DoUpdate();
}

void AudioListener::OnAudioFixedUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityUpdateFixed)
        DoUpdate();
}

void AudioListener::DoUpdate()
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManager();
    // Distance since the last update times the inverse step: 0.5 units moved at 50 steps per
    // second is a velocity of 25. Without a time manager the velocity is zero.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    // Through the full matrix: a transform scaled to nothing faces nowhere.
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    const Vector3f forward = NormalizedOrZero(localToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f)));
    const Vector3f up = NormalizedOrZero(localToWorld.MultiplyVector3(Vector3f(0.0f, 1.0f, 0.0f)));
    if (FMOD::System* system = GetFMODSystem())
    {
        const FMOD_VECTOR kitPosition = ToFMOD(position), kitVelocity = ToFMOD(m_Velocity);
        const FMOD_VECTOR kitForward = ToFMOD(forward), kitUp = ToFMOD(up);
        CORVA_KIT_CHECK(kFile, system->set3DListenerAttributes(0, &kitPosition, &kitVelocity, &kitForward, &kitUp));
    }
    // Stored last, because the velocity above needs the previous position.
    m_LastPosition = position;
}

// Can run again on the same filters, as it does when a component is added or the kit is reloaded.
// Filters without a DSP are passed over.
void AudioListener::ApplyFilters()
{
    GameObject* gameObject = GetGameObjectPtr();
    AudioManager* manager = GetAudioManager();
    if (gameObject == nullptr || manager == nullptr)
        return;
    dynamic_array<IAudioFilterScript*> scripts(kMemTempAlloc);
    GetAudioFilterScripts(*gameObject, scripts);
    for (IAudioFilterScript* script : scripts)
    {
        FMOD::DSP* dsp = script->GetOrCreateAudioFilterDSP();
        AudioCustomFilter* filter = AudioCustomFilter::FromDSP(dsp);
        if (filter == nullptr)
            continue;
        // A DSP sits in one place of the graph, so a filter that a source has already claimed
        // stays with that source.
        if (filter->GetSource() != nullptr)
        {
            LogReport(kLogModeWarning, kAudioFilterSharedWarning, GetInstanceID());
            continue;
        }
        filter->SetListener(this);
        // Detached first, so that a repeated call moves the unit and does not insert it a second
        // time.
        CORVA_KIT_CHECK(kFile, dsp->remove());
        // FX_UseVol is a child of this group, so one insertion here covers the sources of both
        // effect groups.
        if (FMOD::ChannelGroup* group = manager->GetChannelGroup_FX_IgnoreVolume())
            ReportKitResult(group->addDSP(dsp, 0), kFile, __LINE__,
                            "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilters()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    dynamic_array<IAudioFilterScript*> scripts(kMemTempAlloc);
    GetAudioFilterScripts(*gameObject, scripts);
    // Asks for the existing DSP and not GetOrCreate, which would make a unit only to release it
    // again.
    for (IAudioFilterScript* script : scripts)
        if (AudioCustomFilter* filter = AudioCustomFilter::FromDSP(script->GetAudioFilterDSP()))
            filter->Release();
}
