#pragma once

#include "Platform/PhysicsKit/PxTask.h"

// Runs the kit's tasks on the engine's worker job queue ("Worker Thread").
// Tasks may be submitted from any thread, workers included; submitting
// never waits.
class PhysxJobDispatcher : public physicskit::PxCpuDispatcher
{
public:
    // One job per task, which runs the task and then releases it. Without a
    // job queue the task runs at once on the calling thread.
    void submitTask(physicskit::PxBaseTask& task) override;
    // The queue's workers and the thread that waits for the step.
    physicskit::PxU32 getWorkerCount() const override;
    ~PhysxJobDispatcher() override {}
};
