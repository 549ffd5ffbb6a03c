#pragma once

#include "Runtime/Core/Containers/ThreadSharedObject.h"

#include <cstdint>

class Object;

// An operation that runs over several frames and that scripts poll or wait
// for. Shared between the loading thread and the main thread, so it is
// reference-counted and freed, with the label it was allocated under, by
// whoever drops the last reference: create it with CORVA_NEW under that
// label and never delete it directly. It carries one completion hook through
// which a waiting coroutine is continued; the hook is main-thread only.
class AsyncOperation : public ThreadSharedObject<AsyncOperation>
{
public:
    typedef void (*CoroutineCallback)(Object* behaviour, void* userData);
    typedef void (*CleanupCallback)(void* userData);

    explicit AsyncOperation(MemLabel label) : ThreadSharedObject<AsyncOperation>(label) {}
    virtual ~AsyncOperation() {}

    void Retain() { AddRef(); }
    // Release (the base's) destroys the operation at the last reference.

    virtual bool IsDone() const = 0;
    virtual float GetProgress() const = 0;
    virtual int32_t GetPriority() const { return 0; }
    virtual void SetPriority(int32_t) {}
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    // All nulls detach the waiting coroutine.
    void SetCoroutineCallback(CoroutineCallback callback, Object* behaviour, void* userData, CleanupCallback cleanup);
    bool HasCoroutineCallback() const { return m_CoroutineCallback != nullptr; }
    // Resumes the waiting coroutine when its behaviour still exists, then
    // always cleans up and clears the hook. Nothing without a hook.
    void InvokeCoroutineCallback();
    // Cleans up without resuming and clears the hook.
    void CancelCoroutineCallback();

private:
    void ClearCoroutineCallback();

    CoroutineCallback m_CoroutineCallback = nullptr;
    CleanupCallback m_CleanupCallback = nullptr;
    void* m_UserData = nullptr;
    int32_t m_Behaviour = 0;
};
