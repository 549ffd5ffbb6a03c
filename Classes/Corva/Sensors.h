#pragma once

// The device's motion for the engine's input: accelerometer samples as they
// arrive, and, with the gyroscope switch on, the gyroscope and the device
// motion once per frame, every vector first turned into the frame of the
// current interface orientation. Also the location-service delegate that
// reports location and compass heading; nothing here starts location or
// heading updates. Main thread.

#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>
#include <vector>

void StartSensors();
// The engine's input step: rotation rates, user acceleration, gravity and
// attitude (zero vectors and the identity without a manager or data).
void ReadGyroscopeAndMotion();
// Stops every update and releases the motion manager.
void StopSensors();
// False without a motion manager.
bool IsGyroAvailable();
// This host has no compass.
bool IsHeadingAvailable();

// The interface orientation the corrections turn vectors into (1 portrait,
// 2 portrait upside down, 3 and 4 the landscapes); null or unset reads 1.
typedef int32_t (*ContentOrientationQuery)();
void SetSensorContentOrientationQuery(ContentOrientationQuery query);

// The corrections into the frame of interface orientation o; any value
// other than 2, 3 and 4 leaves the input unchanged.
Vector3f CorrectVectorForOrientation(const Vector3f& v, int32_t orientation);
// The attitude q times the orientation's correction quaternion c (q * c).
Quaternionf CorrectAttitudeForOrientation(const Quaternionf& attitude, int32_t orientation);
// Degrees: (h + 360 + offset) mod 360 with the offsets -180, -270, -90.
float CorrectHeadingForOrientation(float heading, int32_t orientation);

// What the location manager reports (CoreLocation's values).
struct LocationReading
{
    // Seconds since 1970.
    double timestamp = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double horizontalAccuracy = 0.0;
    double verticalAccuracy = 0.0;
};

struct HeadingReading
{
    double magneticHeading = 0.0;
    double trueHeading = 0.0;
    // The raw magnetic vector, in the device's frame.
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double timestamp = 0.0;
};

// The location manager's delegate.
class LocationServiceDelegate
{
public:
    // Kept for whoever starts location updates.
    static constexpr double kDesiredAccuracyMeters = 1000.0;
    static constexpr double kDistanceFilterMeters = 500.0;

    // The last location reaches the engine; an empty list changes nothing.
    void DidUpdateLocations(const std::vector<LocationReading>& locations);
    void DidUpdateHeading(const HeadingReading& heading);
    // The calibration panel is never shown.
    bool ShouldDisplayHeadingCalibration() const { return false; }
    void DidFailWithError();
};
