/*
 * Manages the one-shot hook that resumes a waiting coroutine: once set, it is used up by either
 * invoking or cancelling it, and both empty the fields before calling out.
 */
#include "Runtime/SceneManager/AsyncOperation.h"

#include "Runtime/Core/Object.h"
#include "Runtime/Core/PPtr.h"

void AsyncOperation::SetCoroutineCallback(CoroutineCallback callback, Object* behaviour, void* userData,
                                          CleanupCallback cleanup)
{
    // Kept as an ID, not a pointer, so that a behaviour destroyed in the meantime resolves to null
    // and is not called.
    m_Behaviour = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    m_CoroutineCallback = callback;
    m_CleanupCallback = cleanup;
    m_UserData = userData;
}

void AsyncOperation::InvokeCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    // Cleared first: the callback may complete or release other operations.
    CoroutineCallback callback = m_CoroutineCallback;
    CleanupCallback cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    const int32_t behaviourID = m_Behaviour;
    ClearCoroutineCallback();
    if (Object* behaviour = ResolveInstanceID(behaviourID))
        callback(behaviour, userData);
    // Runs even when the behaviour is gone, since the user data still needs its cleanup.
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CancelCoroutineCallback()
{
    if (m_CoroutineCallback == nullptr)
        return;
    CleanupCallback cleanup = m_CleanupCallback;
    void* userData = m_UserData;
    ClearCoroutineCallback();
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::ClearCoroutineCallback()
{
    m_CoroutineCallback = nullptr;
    m_CleanupCallback = nullptr;
    m_UserData = nullptr;
    m_Behaviour = 0;
}
