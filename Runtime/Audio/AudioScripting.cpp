/*
 * Lets an audio callback enter managed code: a scope attaches the calling thread if needed and
 * detaches it again, using the root domain that is offered while the runtime runs.
 */
#include "Runtime/Audio/AudioScripting.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Thread.h"

AudioScriptingThreadScope::AudioScriptingThreadScope(Nakri::Domain* domain)
{
    if (Nakri::GetCurrentThread() != nullptr)
    {
        m_Attached = true;
        return;
    }
    if (domain != nullptr && Nakri::AttachCurrentThread(domain) != nullptr)
        m_Attached = m_AttachedHere = true;
}

AudioScriptingThreadScope::~AudioScriptingThreadScope()
{
    // Detaching a thread attached elsewhere would break its owner's managed calls.
    if (m_AttachedHere)
        Nakri::DetachCurrentThread();
}

Nakri::Domain* GetAudioScriptingDomain()
{
    return Nakri::GetRuntimeState() == Nakri::RuntimeState::Running ? Nakri::GetRootDomain() : nullptr;
}
