/*
 * Passes motion, location and heading readings to the engine, turning the directional ones to the
 * content's orientation first. Accelerometer samples are pushed through a callback, while
 * gyroscope and device motion are fetched whenever ReadGyroscopeAndMotion is called. Both need the
 * motion manager, which StartSensors creates and StopSensors drops. The location delegate works
 * without it and shares only the orientation query.
 */
#include "Classes/Corva/Sensors.h"

#include "Platform/UIKit/MotionManager.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Platform/iOS/SensorInput.h"

#include <cmath>
#include <memory>

namespace
{
// The motion manager lives from the first start to the stop. Accelerometer
// samples arrive during SDL's event pump on the main thread, which stands in
// for the platform's operation queue here.
std::unique_ptr<uikit::MotionManager> s_MotionManager;
// Nothing sets it: gyroscope and device-motion updates stay off here.
constexpr double kGyroUpdateInterval = 1.0 / 60.0;
// While this is null the orientation reads 1, which the correction functions pass through
// unchanged.
ContentOrientationQuery s_ContentOrientation = nullptr;

int32_t ContentOrientation()
{
    return s_ContentOrientation != nullptr ? s_ContentOrientation() : 1;
}

Vector3f ToVector(double x, double y, double z)
{
    return Vector3f(float(x), float(y), float(z));
}

void OnAccelerometerSample(const uikit::AccelerometerData& data)
{
    const Vector3f corrected = CorrectVectorForOrientation(
        ToVector(data.acceleration.x, data.acceleration.y, data.acceleration.z), ContentOrientation());
    CorvaDidAccelerate(corrected.x, corrected.y, corrected.z, data.timestamp);
}
} // namespace

void SetSensorContentOrientationQuery(ContentOrientationQuery query)
{
    s_ContentOrientation = query;
}

// Turns a vector about the z axis, so z stays as it is. (1, 2, 3) becomes (-1, -2, 3) for 2, (-2,
// 1, 3) for 3 and (2, -1, 3) for 4.
Vector3f CorrectVectorForOrientation(const Vector3f& v, int32_t orientation)
{
    switch (orientation)
    {
    case 2:
        return Vector3f(-v.x, -v.y, v.z);
    case 3:
        return Vector3f(-v.y, v.x, v.z);
    case 4:
        return Vector3f(v.y, -v.x, v.z);
    default:
        return v;
    }
}

// Multiplies on the right, so the turn is about the attitude's own z axis. The factors are unit
// quaternions: a half turn for 2 and quarter turns in opposite directions for 3 and 4, where
// 0.70710677 is the sine and cosine of half of 90 degrees.
Quaternionf CorrectAttitudeForOrientation(const Quaternionf& attitude, int32_t orientation)
{
    switch (orientation)
    {
    case 2:
        return attitude * Quaternionf(0.0f, 0.0f, 1.0f, 0.0f);
    case 3:
        return attitude * Quaternionf(0.0f, 0.0f, 0.70710677f, -0.70710677f);
    case 4:
        return attitude * Quaternionf(0.0f, 0.0f, -0.70710677f, -0.70710677f);
    default:
        return attitude;
    }
}

float CorrectHeadingForOrientation(float heading, int32_t orientation)
{
    float offset = 0.0f;
    switch (orientation)
    {
    case 2:
        offset = -180.0f;
        break;
    case 3:
        offset = -270.0f;
        break;
    case 4:
        offset = -90.0f;
        break;
    default:
        return heading;
    }
    // fmod keeps the sign of its first argument, so 360 is added before the offset: heading 10
    // with orientation 3 gives 10 + 360 - 270 = 100, not -260. Heading 300 with orientation 4
    // gives 570, which wraps to 210.
    return std::fmod(heading + 360.0f + offset, 360.0f);
}

void StartSensors()
{
    // Remembered now, because after the next lines the pointer no longer tells a first start from
    // a repeated one.
    const bool created = s_MotionManager == nullptr;
    if (created)
        s_MotionManager = std::make_unique<uikit::MotionManager>();
    uikit::MotionManager& manager = *s_MotionManager;
    // Runs on every start, so a repeated start picks up gyroscope and motion updates enabled since
    // the first.
    if (CorvaIsGyroscopeAndMotionEnabled())
    {
        if (manager.IsGyroAvailable())
        {
            manager.StartGyroUpdates();
            manager.SetGyroUpdateInterval(kGyroUpdateInterval);
        }
        if (manager.IsDeviceMotionAvailable())
        {
            manager.StartDeviceMotionUpdates();
            manager.SetDeviceMotionUpdateInterval(kGyroUpdateInterval);
        }
    }
    // Starting again while the manager exists leaves the accelerometer as it was.
    if (!created || !manager.IsAccelerometerAvailable())
        return;
    const int32_t frequency = CorvaGetAccelerometerFrequency();
    // Zero or less leaves the accelerometer off and keeps the division below valid; a frequency of
    // 50 gives an interval of 0.02 seconds.
    if (frequency <= 0)
        return;
    manager.StartAccelerometerUpdates(&OnAccelerometerSample);
    manager.SetAccelerometerUpdateInterval(1.0 / frequency);
}

// Sends all five values on each call. Without a manager or a reading the initial values go out,
// with the identity as attitude, so the engine keeps no stale reading after a stop.
void ReadGyroscopeAndMotion()
{
    Vector3f rotationRate;
    Vector3f rotationRateUnbiased;
    Vector3f userAcceleration;
    Vector3f gravity;
    Quaternionf attitude = Quaternionf::identity;
    // Read once, so all values of one pass are turned the same way.
    const int32_t orientation = ContentOrientation();
    if (s_MotionManager != nullptr)
    {
        if (const uikit::GyroData* gyro = s_MotionManager->GetGyroData())
            rotationRate = CorrectVectorForOrientation(
                ToVector(gyro->rotationRate.x, gyro->rotationRate.y, gyro->rotationRate.z), orientation);
        if (const uikit::DeviceMotion* motion = s_MotionManager->GetDeviceMotion())
        {
            const uikit::MotionAttitude& q = motion->attitude;
            attitude =
                CorrectAttitudeForOrientation(Quaternionf(float(q.x), float(q.y), float(q.z), float(q.w)), orientation);
            rotationRateUnbiased = CorrectVectorForOrientation(
                ToVector(motion->rotationRate.x, motion->rotationRate.y, motion->rotationRate.z), orientation);
            userAcceleration = CorrectVectorForOrientation(
                ToVector(motion->userAcceleration.x, motion->userAcceleration.y, motion->userAcceleration.z),
                orientation);
            gravity = CorrectVectorForOrientation(ToVector(motion->gravity.x, motion->gravity.y, motion->gravity.z),
                                                  orientation);
        }
    }
    CorvaSetRotationRate(rotationRate.x, rotationRate.y, rotationRate.z);
    CorvaSetRotationRateUnbiased(rotationRateUnbiased.x, rotationRateUnbiased.y, rotationRateUnbiased.z);
    CorvaSetUserAcceleration(userAcceleration.x, userAcceleration.y, userAcceleration.z);
    CorvaSetGravity(gravity.x, gravity.y, gravity.z);
    CorvaSetAttitude(attitude.x, attitude.y, attitude.z, attitude.w);
}

void StopSensors()
{
    if (s_MotionManager == nullptr)
        return;
    s_MotionManager->StopGyroUpdates();
    s_MotionManager->StopDeviceMotionUpdates();
    s_MotionManager->StopAccelerometerUpdates();
    // Dropping the manager makes the next StartSensors a first start again, which is what restarts
    // the accelerometer with the frequency then in force.
    s_MotionManager.reset();
}

// Also false before StartSensors and after StopSensors, whatever the device has.
bool IsGyroAvailable()
{
    return s_MotionManager != nullptr && s_MotionManager->IsGyroAvailable();
}

bool IsHeadingAvailable()
{
    return false;
}

void LocationServiceDelegate::DidUpdateLocations(const std::vector<LocationReading>& locations)
{
    // An empty batch changes neither the status nor the last location.
    if (locations.empty())
        return;
    // Of several locations only the last in the list is passed on.
    const LocationReading& last = locations.back();
    CorvaSetLocationStatus(kCorvaLocationServiceRunning);
    CorvaSetLastLocation(last.timestamp, float(last.latitude), float(last.longitude), float(last.altitude),
                         float(last.horizontalAccuracy), float(last.verticalAccuracy));
}

void LocationServiceDelegate::DidUpdateHeading(const HeadingReading& heading)
{
    CorvaSetHeadingStatus(kCorvaLocationServiceRunning);
    const int32_t orientation = ContentOrientation();
    // The raw vector and both headings are corrected with the same orientation, so they agree with
    // each other.
    const Vector3f raw = CorrectVectorForOrientation(ToVector(heading.x, heading.y, heading.z), orientation);
    CorvaSetLastHeading(CorrectHeadingForOrientation(float(heading.magneticHeading), orientation),
                        CorrectHeadingForOrientation(float(heading.trueHeading), orientation), raw.x, raw.y, raw.z,
                        heading.timestamp);
}

// The call does not say which service failed, so both are marked as failed; the next update of
// either sets that one back to running.
void LocationServiceDelegate::DidFailWithError()
{
    CorvaSetLocationStatus(kCorvaLocationServiceFailed);
    CorvaSetHeadingStatus(kCorvaLocationServiceFailed);
}
