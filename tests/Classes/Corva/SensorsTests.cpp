/*
 * Runs the sensor code over made-up hardware and checks what reaches the engine's side.
 * Accelerometer samples travel as SDL events and are collected with TakeSamples, while gyroscope
 * and device motion readings are pulled from the fake host by ReadGyroscopeAndMotion. Both are
 * turned into the frame of the current interface orientation, and the correction functions are
 * also tested alone. The host, the orientation query, the gyroscope switch, the player settings
 * and SDL's queue are shared by the process, so the fixture installs them before a test and takes
 * them back afterwards.
 */
#include "Classes/Corva/Sensors.h"

#include "Platform/UIKit/MotionManager.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"
#include "Runtime/Platform/iOS/SensorInput.h"
#include "Runtime/Player/PlayerSettings.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using uikit::MotionSensor;

// Hardware the tests make up: which sensors exist, what they read, and the
// SDL instance whose update events carry the accelerometer's samples.
class FakeSensorHost : public uikit::MotionSensorHost
{
public:
    static constexpr int32_t kAccelerometerInstance = 0x51ab;

    bool IsAvailable(MotionSensor sensor) override { return Has(sensor); }
    bool Start(MotionSensor sensor) override
    {
        calls.push_back("start " + Name(sensor));
        // Starting a sensor that does not exist is still recorded in calls, but leaves it stopped
        // and returns false.
        Started(sensor) = Has(sensor);
        return Has(sensor);
    }
    void Stop(MotionSensor sensor) override
    {
        calls.push_back("stop " + Name(sensor));
        Started(sensor) = false;
    }
    // Gives -1 while the accelerometer is stopped, so its instance can be learned only after a
    // successful start.
    int32_t AccelerometerInstance() override { return m_Started[0] ? kAccelerometerInstance : -1; }
    bool ReadGyroscope(uikit::GyroData& data) override
    {
        // The reading is copied out even when the sensor is stopped; the return value alone tells
        // whether it counts.
        data = gyro;
        return m_Started[1];
    }
    bool ReadDeviceMotion(uikit::DeviceMotion& data) override
    {
        data = motion;
        return m_Started[2];
    }

    bool accelerometer = true;
    bool gyroscope = true;
    // Off by default. A test that wants an attitude turns it on before StartSensors, because Start
    // looks at this flag at that moment.
    bool deviceMotion = false;
    uikit::GyroData gyro;
    uikit::DeviceMotion motion;
    std::vector<std::string> calls;

private:
    bool Has(MotionSensor sensor) const
    {
        return sensor == MotionSensor::kAccelerometer ? accelerometer
               : sensor == MotionSensor::kGyroscope   ? gyroscope
                                                      : deviceMotion;
    }
    // The readers above use the indices 0, 1 and 2 directly, so they rely on the enum's values
    // running accelerometer, gyroscope, device motion.
    bool& Started(MotionSensor sensor) { return m_Started[int(sensor)]; }
    static std::string Name(MotionSensor sensor)
    {
        return sensor == MotionSensor::kAccelerometer ? "accelerometer"
               : sensor == MotionSensor::kGyroscope   ? "gyroscope"
                                                      : "device motion";
    }
    bool m_Started[3] = {};
};

// Lives at file scope because the query is a plain function without arguments. A test writes it to
// turn the interface.
int32_t s_Orientation = 1;
int32_t TestOrientation()
{
    return s_Orientation;
}

// The sensors over made-up hardware, with player settings for the
// accelerometer's frequency and SDL's events for its samples.
class SensorsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        uikit::MotionManager::SetSensorHostForTesting(&host);
        SetSensorContentOrientationQuery(&TestOrientation);
        s_Orientation = 1;
        // The switch outlives the fixture, so its value is kept here and put back in TearDown.
        m_GyroSwitch = CorvaIsGyroscopeAndMotionEnabled();
        CorvaSetGyroscopeAndMotionEnabled(false);
        settings = NewTestObject<PlayerSettings>();
        SetGameManager(kManagerPlayerSettings, settings);
        CorvaResetSensorInputForTesting();
    }
    void TearDown() override
    {
        // Stopping calls into the host, so it has to happen while the fake one is still installed.
        StopSensors();
        // The slot is cleared before the object is destroyed, so the manager table never points at
        // a dead object.
        SetGameManager(kManagerPlayerSettings, nullptr);
        DestroySingleObject(settings);
        CorvaSetGyroscopeAndMotionEnabled(m_GyroSwitch);
        SetSensorContentOrientationQuery(nullptr);
        uikit::MotionManager::SetSensorHostForTesting(nullptr);
        CorvaResetSensorInputForTesting();
        // Events a test left unread would otherwise wait in the queue for the next one.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    // A sample as SDL's pump posts it: m/s^2, gravity pointing up.
    static void PushSample(float x, float y, float z, double seconds,
                           int32_t instance = FakeSensorHost::kAccelerometerInstance)
    {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_SENSORUPDATE;
        e.sensor.which = instance;
        e.sensor.data[0] = x;
        e.sensor.data[1] = y;
        e.sensor.data[2] = z;
        // Rounds instead of truncating: a product that falls a hair below 1010000 for 1.010 s
        // would lose a microsecond, and the tests compare times exactly.
        e.sensor.timestamp_us = uint64_t(std::llround(seconds * 1e6));
        // SDL_PushEvent returns 1 for a queued event and 0 for a filtered one. A failed assertion
        // here leaves this helper but not the test that called it.
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Taking the samples also empties the store, so a test that pushes one and takes one sees a
    // single sample each round.
    static std::vector<CorvaAcceleration> TakeSamples()
    {
        std::vector<CorvaAcceleration> samples;
        CorvaTakeAccelerationEvents(samples);
        return samples;
    }

    FakeSensorHost host;
    PlayerSettings* settings = nullptr;
    bool m_GyroSwitch = true;
};

// The failure is reported at these lines and not at the caller's, so the text in what is needed to
// tell which case broke.
void ExpectVector(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

void ExpectQuaternion(const Quaternionf& expected, const Quaternionf& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-5f) << what;
}

TEST(SensorCorrection, VectorsTurnIntoTheFrameOfTheInterfaceOrientation)
{
    // Orientation 2 negates x and y, 3 gives (-y, x, z) and 4 gives (y, -x, z); z stays as it is.
    // Orientation 1 and the values outside 1 to 4 change nothing. With three different components
    // a swapped axis or a lost sign shows.
    const struct Case
    {
        int32_t orientation;
        Vector3f in;
        Vector3f out;
    } cases[] = {
        {1, {1, 2, 3}, {1, 2, 3}},  {2, {1, 2, 3}, {-1, -2, 3}}, {3, {1, 2, 3}, {-2, 1, 3}}, {4, {1, 2, 3}, {2, -1, 3}},
        {0, {1, 2, 3}, {1, 2, 3}},  {5, {1, 2, 3}, {1, 2, 3}},   {-1, {1, 2, 3}, {1, 2, 3}}, {3, {1, 0, 0}, {0, 1, 0}},
        {2, {1, 0, 0}, {-1, 0, 0}}, {4, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases)
        ExpectVector(c.out, CorrectVectorForOrientation(c.in, c.orientation),
                     ("orientation " + std::to_string(c.orientation)).c_str());
}

TEST(SensorCorrection, TheAttitudeIsMultipliedOnTheRightByTheOrientationsQuaternion)
{
    // A rotation of 60 degrees about (1, 2, 3) normalised: no component is 0.
    const float s = std::sin(0.5236f) / std::sqrt(14.0f);
    // A quaternion takes half the angle, 0.5236 rad or 30 degrees, and the axis has length sqrt(1
    // + 4 + 9), so q has unit length.
    const Quaternionf q(s, 2 * s, 3 * s, std::cos(0.5236f));
    const float h = 0.70710677f;
    // The factors turn about z: 180 degrees for 2, 270 for 3 and 90 for 4, the last with both
    // signs flipped. A quaternion and its negative are the same rotation, but the comparison goes
    // by component, so the signs have to match too.
    const struct Case
    {
        int32_t orientation;
        Quaternionf c;
    } cases[] = {
        {1, {0, 0, 0, 1}},   {2, {0, 0, 1, 0}}, {3, {0, 0, h, -h}},
        {4, {0, 0, -h, -h}}, {0, {0, 0, 0, 1}}, {7, {0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        // The Hamilton product q * c, written out.
        const Quaternionf expected(q.w * c.c.x + q.x * c.c.w + q.y * c.c.z - q.z * c.c.y,
                                   q.w * c.c.y - q.x * c.c.z + q.y * c.c.w + q.z * c.c.x,
                                   q.w * c.c.z + q.x * c.c.y - q.y * c.c.x + q.z * c.c.w,
                                   q.w * c.c.w - q.x * c.c.x - q.y * c.c.y - q.z * c.c.z);
        const std::string what = "orientation " + std::to_string(c.orientation);
        ExpectQuaternion(expected, CorrectAttitudeForOrientation(q, c.orientation), what.c_str());
        // With the identity as input the result is the orientation's own quaternion, which pins
        // the factor apart from the product.
        ExpectQuaternion(c.c, CorrectAttitudeForOrientation(Quaternionf::identity, c.orientation), what.c_str());
    }
}

TEST(SensorCorrection, HeadingsTakeTheOrientationsOffsetModulo360)
{
    // The offsets are 0, 180, 90 and 270 degrees for orientations 1 to 4. In orientation 3 a
    // heading of 350 becomes 440 and wraps to 80; in 4 a heading of 90 becomes 360 and wraps to 0.
    // An unknown orientation does not wrap either: 370 stays 370.
    const struct Case
    {
        int32_t orientation;
        float heading;
        float corrected;
    } cases[] = {
        {1, 10, 10},  {2, 10, 190}, {3, 10, 100},       {4, 10, 280}, {0, 10, 10}, {6, 370, 370},
        {2, 200, 20}, {3, 350, 80}, {4, 45.5f, 315.5f}, {4, 90, 0},   {2, 180, 0},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.corrected, CorrectHeadingForOrientation(c.heading, c.orientation))
            << c.heading << " in " << c.orientation;
}

TEST_F(SensorsTest, OnlyTheStartThatCreatesTheManagerStartsTheAccelerometerAndAFrequencyOf0LeavesItOff)
{
    settings->accelerometerFrequency = 0;
    StartSensors();
    PushSample(0, 0, 9.80665f, 1.0);
    EXPECT_TRUE(TakeSamples().empty());
    EXPECT_TRUE(host.calls.empty()) << "nothing started";

    // The manager exists now: a later start does not start it either.
    settings->accelerometerFrequency = 50;
    StartSensors();
    PushSample(0, 0, 9.80665f, 1.0);
    EXPECT_TRUE(TakeSamples().empty());

    // Stopping gives up the manager, so the next start creates a new one and now finds the
    // frequency of 50.
    StopSensors();
    host.calls.clear();
    StartSensors();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"start accelerometer"}));
    StartSensors();
    EXPECT_EQ(host.calls.size(), 1u) << "not restarted";

    // At 50 Hz samples closer than 20 ms apart are skipped.
    for (double at : {1.000, 1.010, 1.019, 1.020, 1.030, 1.040, 1.100})
        PushSample(0, 0, 9.80665f, at);
    // At 2.0 s this sample is far enough from the one at 1.100 s, so its foreign instance is the
    // only thing that keeps it out.
    PushSample(0, 0, 9.80665f, 2.0, FakeSensorHost::kAccelerometerInstance + 1);
    const std::vector<CorvaAcceleration> samples = TakeSamples();
    std::vector<double> times;
    for (const CorvaAcceleration& sample : samples)
    {
        times.push_back(sample.timestamp);
        ExpectVector(Vector3f(0, 0, -1), sample.acceleration, "at rest, screen up");
    }
    // The gap is measured from the last sample kept, not from the last one seen: 1.020 comes 1 ms
    // after the skipped 1.019 but 20 ms after 1.000, so it passes. 1.030 is then only 10 ms after
    // 1.020 and is dropped. A gap of exactly one interval is enough.
    EXPECT_EQ(times, (std::vector<double>{1.000, 1.020, 1.040, 1.100}));
}

TEST_F(SensorsTest, SamplesReachTheEngineInTheFrameOfTheOrientationWithThePlatformsSign)
{
    settings->accelerometerFrequency = 100;
    StartSensors();
    // The reading is divided by 9.80665 and negated, then turned. For orientation 3, (-9.80665, 0,
    // 0) becomes (1, 0, 0) and then (0, 1, 0). For 4, (0, 4.903325, 0) becomes (0, -0.5, 0) and
    // then (-0.5, 0, 0).
    const struct Case
    {
        int32_t orientation;
        // SDL's reading of the device, m/s^2.
        Vector3f sdl;
        Vector3f engine;
    } cases[] = {
        {1, {0, 0, 9.80665f}, {0, 0, -1}},
        {3, {-9.80665f, 0, 0}, {0, 1, 0}},
        {2, {-9.80665f, 0, 0}, {-1, 0, 0}},
        {4, {0, 4.903325f, 0}, {-0.5f, 0, 0}},
    };
    double at = 10.0;
    for (const Case& c : cases)
    {
        s_Orientation = c.orientation;
        // Steps of one second are far above the 10 ms interval of 100 Hz, so no sample is skipped
        // for coming too soon.
        PushSample(c.sdl.x, c.sdl.y, c.sdl.z, at += 1.0);
        const std::vector<CorvaAcceleration> samples = TakeSamples();
        ASSERT_EQ(samples.size(), 1u);
        ExpectVector(c.engine, samples[0].acceleration, ("orientation " + std::to_string(c.orientation)).c_str());
        EXPECT_DOUBLE_EQ(samples[0].timestamp, at);
    }
}

TEST_F(SensorsTest, TheGyroscopeSwitchStartsTheGyroscopeAndDeviceMotionAndTheFrameReadsThemCorrected)
{
    host.deviceMotion = true;
    host.gyro.rotationRate = uikit::RotationRate{1, 0, 0};
    // The attitude is a turn of 45 degrees about z: the sine and cosine of 22.5 degrees.
    host.motion.attitude = uikit::MotionAttitude{0, 0, 0.38268343, 0.9238795};
    host.motion.rotationRate = uikit::RotationRate{0, 2, 0};
    host.motion.gravity = uikit::Acceleration{0, -1, 0};
    host.motion.userAcceleration = uikit::Acceleration{0.5, 0, 0.25};
    settings->accelerometerFrequency = 60;

    StartSensors();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"start accelerometer"})) << "the switch is off";
    s_Orientation = 3;
    // The host holds nonzero readings all along, so the zeros and the identity below show that
    // sensors which were not started do not leak into the values.
    ReadGyroscopeAndMotion();
    const CorvaMotionValues& none = CorvaGetMotionValues();
    ExpectVector(Vector3f(), none.rotationRate, "no gyroscope data");
    ExpectVector(Vector3f(), none.gravity, "no device motion");
    ExpectQuaternion(Quaternionf::identity, none.attitude, "no device motion");
    // The manager goes before the switch is turned on, so that the next start creates one with the
    // switch already set.
    StopSensors();

    CorvaSetGyroscopeAndMotionEnabled(true);
    host.calls.clear();
    StartSensors();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"start gyroscope", "start device motion", "start accelerometer"}));
    ReadGyroscopeAndMotion();
    const CorvaMotionValues& read = CorvaGetMotionValues();
    // The plain rate comes from the gyroscope and the unbiased one from device motion. In
    // orientation 3 a vector becomes (-y, x, z): the gyroscope's (1, 0, 0) gives (0, 1, 0), device
    // motion's (0, 2, 0) gives (-2, 0, 0) and the gravity (0, -1, 0) gives (1, 0, 0).
    ExpectVector(Vector3f(0, 1, 0), read.rotationRate, "rotation rate");
    ExpectVector(Vector3f(-2, 0, 0), read.rotationRateUnbiased, "unbiased rotation rate");
    ExpectVector(Vector3f(1, 0, 0), read.gravity, "gravity");
    ExpectVector(Vector3f(0, 0.5f, 0.25f), read.userAcceleration, "user acceleration");
    const Quaternionf q(0, 0, 0.38268343f, 0.9238795f);
    // The right-hand factor is the quaternion for orientation 3 from the attitude test above.
    ExpectQuaternion(q * Quaternionf(0, 0, 0.70710677f, -0.70710677f), read.attitude, "attitude");
    EXPECT_TRUE(IsGyroAvailable());
    EXPECT_TRUE(CorvaIsGyroAvailable());

    host.calls.clear();
    StopSensors();
    // Sensors stop in the order they started, not in reverse.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"stop gyroscope", "stop device motion", "stop accelerometer"}));
    EXPECT_FALSE(IsGyroAvailable()) << "no manager";
    // A read without a manager puts the values back to zero and identity; the last readings do not
    // linger.
    ReadGyroscopeAndMotion();
    ExpectVector(Vector3f(), CorvaGetMotionValues().rotationRate, "no manager");
    ExpectVector(Vector3f(), CorvaGetMotionValues().userAcceleration, "no manager");
    ExpectQuaternion(Quaternionf::identity, CorvaGetMotionValues().attitude, "no manager");
    PushSample(0, 0, 9.80665f, 1.0);
    EXPECT_TRUE(TakeSamples().empty()) << "the stopped accelerometer's samples go nowhere";
}

TEST_F(SensorsTest, TheLocationDelegatesMessagesSetTheStatusesAndHandOverTheirValues)
{
    s_Orientation = 4;
    LocationServiceDelegate delegate;
    EXPECT_EQ(CorvaGetLocationStatus(), kCorvaLocationServiceStopped);
    EXPECT_EQ(CorvaGetHeadingStatus(), kCorvaLocationServiceStopped);
    EXPECT_FALSE(delegate.ShouldDisplayHeadingCalibration());
    EXPECT_FALSE(IsHeadingAvailable());

    delegate.DidUpdateLocations({});
    EXPECT_EQ(CorvaGetLocationStatus(), kCorvaLocationServiceStopped) << "no location in the list";
    // The last entry of the list counts: the values expected below are those of the second
    // reading.
    delegate.DidUpdateLocations(
        {LocationReading{1.0, 1, 2, 3, 4, 5}, LocationReading{1.7e9, 59.3293, 18.0686, 28.5, 65, 10}});
    EXPECT_EQ(CorvaGetLocationStatus(), kCorvaLocationServiceRunning);
    EXPECT_EQ(CorvaGetHeadingStatus(), kCorvaLocationServiceStopped);
    const CorvaLocationValues& location = CorvaGetLastLocation();
    EXPECT_EQ(location.timestamp, 1.7e9);
    // The coordinates and accuracies are narrowed to float, so exact comparison with float
    // literals works. The timestamp stays a double.
    EXPECT_EQ(location.latitude, 59.3293f);
    EXPECT_EQ(location.longitude, 18.0686f);
    EXPECT_EQ(location.altitude, 28.5f);
    EXPECT_EQ(location.horizontalAccuracy, 65.0f);
    EXPECT_EQ(location.verticalAccuracy, 10.0f);

    delegate.DidUpdateHeading(HeadingReading{10, 20, 1, 0, 5, 1.7e9 + 1});
    EXPECT_EQ(CorvaGetHeadingStatus(), kCorvaLocationServiceRunning);
    const CorvaHeadingValues& heading = CorvaGetLastHeading();
    // Orientation 4 adds 270 degrees, so 10 and 20 become 280 and 290, and the raw vector (1, 0,
    // 5) turns into (0, -1, 5).
    EXPECT_FLOAT_EQ(heading.magneticHeading, 280.0f);
    EXPECT_FLOAT_EQ(heading.trueHeading, 290.0f);
    ExpectVector(Vector3f(0, -1, 5), heading.raw, "raw vector");
    // The extra second would be lost in a float, whose values lie 128 apart at this size.
    EXPECT_EQ(heading.timestamp, 1.7e9 + 1);

    // One failure marks both services, although the location and the heading arrive by separate
    // messages.
    delegate.DidFailWithError();
    EXPECT_EQ(CorvaGetLocationStatus(), kCorvaLocationServiceFailed);
    EXPECT_EQ(CorvaGetHeadingStatus(), kCorvaLocationServiceFailed);
}

TEST_F(SensorsTest, OnTheHostsOwnSensorsADesktopWithoutAnAccelerometerLeavesItOff)
{
    // Without a fake, the manager goes back to the host's own sensors.
    uikit::MotionManager::SetSensorHostForTesting(nullptr);
    // The sensor subsystem is opened just to count devices and closed again before StartSensors
    // runs. With a real sensor the expectations below would depend on the machine, so the test is
    // skipped there.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_SENSOR), 0) << SDL_GetError();
    const bool desktop = SDL_NumSensors() == 0;
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
    if (!desktop)
        GTEST_SKIP() << "this machine has motion sensors";
    settings->accelerometerFrequency = 60;
    CorvaSetGyroscopeAndMotionEnabled(true);
    StartSensors();
    EXPECT_FALSE(IsGyroAvailable());
    ReadGyroscopeAndMotion();
    ExpectQuaternion(Quaternionf::identity, CorvaGetMotionValues().attitude, "no device motion here");
    StopSensors();
}
} // namespace
