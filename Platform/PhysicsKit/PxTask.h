#pragma once

#include "Platform/PhysicsKit/PxTransform.h"

#include <atomic>

// Tasks: the kit runs its step as tasks through a CPU dispatcher that the
// user provides.
namespace physicskit
{
class PxTaskManager;

class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    // The task's work; the dispatcher calls run and then release.
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void release() = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual PxI32 getReference() const = 0;

    PxTaskManager* getTaskManager() const { return m_taskManager; }

protected:
    PxTaskManager* m_taskManager = nullptr;
};

// Receives tasks to run on its threads; may be called from any thread.
// The kit's slot order: the two calls, then the destructor.
class PxCpuDispatcher
{
public:
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
    virtual ~PxCpuDispatcher() = default;
};

// Hands tasks whose references have all gone to the scene's dispatcher.
class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : m_dispatcher(dispatcher) {}
    PxCpuDispatcher* getCpuDispatcher() const { return m_dispatcher; }
    void submit(PxBaseTask& task) { m_dispatcher->submitTask(task); }

private:
    PxCpuDispatcher* m_dispatcher;
};

// A reference-counted task with an optional continuation: it is submitted
// when its last reference goes; release (after run) removes a reference
// from the continuation.
class PxLightCpuTask : public PxBaseTask
{
public:
    // Binds the task to a task manager with one reference and the
    // continuation (which gains a reference).
    void setContinuation(PxTaskManager& taskManager, PxBaseTask* continuation)
    {
        m_taskManager = &taskManager;
        m_refCount.store(1, std::memory_order_relaxed);
        m_continuation = continuation;
        if (continuation != nullptr)
            continuation->addReference();
    }
    PxBaseTask* getContinuation() const { return m_continuation; }

    void addReference() override { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void removeReference() override
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_taskManager != nullptr)
            m_taskManager->submit(*this);
    }
    PxI32 getReference() const override { return m_refCount.load(std::memory_order_acquire); }
    void release() override
    {
        PxBaseTask* continuation = m_continuation;
        m_continuation = nullptr;
        if (continuation != nullptr)
            continuation->removeReference();
    }

private:
    std::atomic<PxI32> m_refCount{0};
    PxBaseTask* m_continuation = nullptr;
};
} // namespace physicskit
