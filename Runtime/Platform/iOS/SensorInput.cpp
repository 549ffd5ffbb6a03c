/*
 * Holds the latest motion, location and heading values that the shell delivers, plus a bounded
 * queue of acceleration samples. The queue has its own mutex, since samples may arrive on any
 * thread; the other values are plain statics without a lock and belong to the main thread. Setters
 * overwrite the previous value, while taking the acceleration events empties the queue.
 */
#include "Runtime/Platform/iOS/SensorInput.h"

#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Threads/Mutex.h"

#include <deque>

namespace
{
struct AccelerationQueue
{
    Mutex mutex;
    std::deque<CorvaAcceleration> samples;
};

// A function-local static is built on first use, and the language makes that construction
// thread-safe, so the first sample may come from any thread.
AccelerationQueue& GetAccelerationQueue()
{
    static AccelerationQueue queue;
    return queue;
}

CorvaMotionValues s_Motion;
int32_t s_LocationStatus = kCorvaLocationServiceStopped;
int32_t s_HeadingStatus = kCorvaLocationServiceStopped;
CorvaLocationValues s_Location;
CorvaHeadingValues s_Heading;
} // namespace

int32_t CorvaGetAccelerometerFrequency()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->accelerometerFrequency : 0;
}

void CorvaDidAccelerate(float x, float y, float z, double timestamp)
{
    AccelerationQueue& queue = GetAccelerationQueue();
    ScopedLock lock(queue.mutex);
    // Testing for equality is enough: samples are added only below, under the same lock, so the
    // size cannot pass the limit. With 64 queued, the oldest is dropped and the new one makes 64
    // again.
    if (queue.samples.size() == kCorvaQueuedAccelerationLimit)
        queue.samples.pop_front();
    queue.samples.push_back(CorvaAcceleration{Vector3f(x, y, z), timestamp});
}

void CorvaTakeAccelerationEvents(std::vector<CorvaAcceleration>& samples)
{
    samples.clear();
    AccelerationQueue& queue = GetAccelerationQueue();
    ScopedLock lock(queue.mutex);
    // The copy and the clear share one lock, so a sample arriving meanwhile waits for the next
    // call and is neither lost nor delivered twice.
    samples.assign(queue.samples.begin(), queue.samples.end());
    queue.samples.clear();
}

void CorvaSetRotationRate(float x, float y, float z)
{
    s_Motion.rotationRate = Vector3f(x, y, z);
}

void CorvaSetRotationRateUnbiased(float x, float y, float z)
{
    s_Motion.rotationRateUnbiased = Vector3f(x, y, z);
}

void CorvaSetUserAcceleration(float x, float y, float z)
{
    s_Motion.userAcceleration = Vector3f(x, y, z);
}

void CorvaSetGravity(float x, float y, float z)
{
    s_Motion.gravity = Vector3f(x, y, z);
}

void CorvaSetAttitude(float x, float y, float z, float w)
{
    s_Motion.attitude = Quaternionf(x, y, z, w);
}

const CorvaMotionValues& CorvaGetMotionValues()
{
    // A reference to the live values: later setter calls show through it, so copy it to keep one
    // frame's state.
    return s_Motion;
}

void CorvaSetLocationStatus(int32_t status)
{
    s_LocationStatus = status;
}

void CorvaSetHeadingStatus(int32_t status)
{
    s_HeadingStatus = status;
}

int32_t CorvaGetLocationStatus()
{
    return s_LocationStatus;
}

int32_t CorvaGetHeadingStatus()
{
    return s_HeadingStatus;
}

void CorvaSetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                          float verticalAccuracy)
{
    // The values are matched to the struct's fields by position; swapping two of the floats would
    // still compile.
    s_Location = CorvaLocationValues{timestamp, latitude, longitude, altitude, horizontalAccuracy, verticalAccuracy};
}

void CorvaSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ, double timestamp)
{
    s_Heading = CorvaHeadingValues{magneticHeading, trueHeading, Vector3f(rawX, rawY, rawZ), timestamp};
}

const CorvaLocationValues& CorvaGetLastLocation()
{
    return s_Location;
}

const CorvaHeadingValues& CorvaGetLastHeading()
{
    return s_Heading;
}

void CorvaResetSensorInputForTesting()
{
    {
        // The inner scope releases the mutex before the remaining values are reset, as those are
        // not guarded by it.
        AccelerationQueue& queue = GetAccelerationQueue();
        ScopedLock lock(queue.mutex);
        queue.samples.clear();
    }
    s_Motion = CorvaMotionValues();
    s_LocationStatus = kCorvaLocationServiceStopped;
    s_HeadingStatus = kCorvaLocationServiceStopped;
    s_Location = CorvaLocationValues();
    s_Heading = CorvaHeadingValues();
}
