#pragma once

// The engine's receivers of the device's motion, location and heading, as
// the shell hands them over (in the frame of the interface orientation).
// Nothing in the engine reads them yet; they are kept as the latest values
// (and the acceleration samples as a short queue) for whoever asks.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>
#include <vector>

// Location-service states, one for location and one for heading.
enum CorvaLocationServiceStatus : int32_t
{
    kCorvaLocationServiceStopped = 0,
    kCorvaLocationServiceRunning = 2,
    kCorvaLocationServiceFailed = 3,
};

struct CorvaAcceleration
{
    Vector3f acceleration;
    double timestamp = 0.0;
};

struct CorvaMotionValues
{
    Vector3f rotationRate;
    Vector3f rotationRateUnbiased;
    Vector3f userAcceleration;
    Vector3f gravity;
    Quaternionf attitude;
};

struct CorvaLocationValues
{
    // Seconds since 1970.
    double timestamp = 0.0;
    float latitude = 0.0f;
    float longitude = 0.0f;
    float altitude = 0.0f;
    float horizontalAccuracy = 0.0f;
    float verticalAccuracy = 0.0f;
};

struct CorvaHeadingValues
{
    float magneticHeading = 0.0f;
    float trueHeading = 0.0f;
    Vector3f raw;
    // Seconds since 1970.
    double timestamp = 0.0;
};

// The player settings' accelerometer frequency in Hz; 0 without settings.
int32_t CorvaGetAccelerometerFrequency();

// Any thread. Queued; beyond kCorvaQueuedAccelerationLimit samples the
// oldest goes.
constexpr size_t kCorvaQueuedAccelerationLimit = 64;
void CorvaDidAccelerate(float x, float y, float z, double timestamp);
// Empties the queue into samples, oldest first.
void CorvaTakeAccelerationEvents(std::vector<CorvaAcceleration>& samples);

// Once per frame, main thread.
void CorvaSetRotationRate(float x, float y, float z);
void CorvaSetRotationRateUnbiased(float x, float y, float z);
void CorvaSetUserAcceleration(float x, float y, float z);
void CorvaSetGravity(float x, float y, float z);
void CorvaSetAttitude(float x, float y, float z, float w);
const CorvaMotionValues& CorvaGetMotionValues();

// Main thread.
void CorvaSetLocationStatus(int32_t status);
void CorvaSetHeadingStatus(int32_t status);
int32_t CorvaGetLocationStatus();
int32_t CorvaGetHeadingStatus();
void CorvaSetLastLocation(double timestamp, float latitude, float longitude, float altitude, float horizontalAccuracy,
                          float verticalAccuracy);
void CorvaSetLastHeading(float magneticHeading, float trueHeading, float rawX, float rawY, float rawZ,
                         double timestamp);
const CorvaLocationValues& CorvaGetLastLocation();
const CorvaHeadingValues& CorvaGetLastHeading();

// Back to the state of a fresh start.
void CorvaResetSensorInputForTesting();
