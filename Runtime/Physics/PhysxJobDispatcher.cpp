#include "Runtime/Physics/PhysxJobDispatcher.h"

#include "Runtime/Services/Jobs/Jobs.h"

using namespace physicskit;

namespace
{
void RunKitTask(void* userData)
{
    PxBaseTask* task = static_cast<PxBaseTask*>(userData);
    task->run();
    task->release();
}
} // namespace

void PhysxJobDispatcher::submitTask(PxBaseTask& task)
{
    // A queue that is not there would leave the step waiting for ever.
    if (GetJobQueue() == nullptr)
    {
        RunKitTask(&task);
        return;
    }
    JobWaitHandle handle;
    ScheduleJob(handle, &RunKitTask, &task, kJobScheduleStartImmediately);
}

PxU32 PhysxJobDispatcher::getWorkerCount() const
{
    return static_cast<PxU32>(GetJobQueueWorkerCount()) + 1;
}
