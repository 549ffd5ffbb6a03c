#pragma once

// The device's motion as the platform's motion manager gives it, over the
// host's sensors (SDL2's sensor API): accelerometer samples in g with the
// platform's sign (at rest, screen up, (0, 0, -1)), delivered while SDL's
// event pump runs on the main thread, and the gyroscope's rotation rate read
// on demand. SDL has no fused attitude or gravity, so there is no device
// motion. Main thread only.

#include <cstdint>
#include <functional>

union SDL_Event;

namespace uikit
{
struct Acceleration
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct AccelerometerData
{
    // Seconds.
    double timestamp = 0.0;
    Acceleration acceleration;
};

struct RotationRate
{
    // Radians per second, counter-clockwise about each axis.
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

struct GyroData
{
    double timestamp = 0.0;
    RotationRate rotationRate;
};

struct MotionAttitude
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double w = 1.0;
};

struct DeviceMotion
{
    double timestamp = 0.0;
    MotionAttitude attitude;
    RotationRate rotationRate;
    Acceleration gravity;
    Acceleration userAcceleration;
};

enum class MotionSensor
{
    kAccelerometer,
    kGyroscope,
    kDeviceMotion,
};

// Where the sensors' readings come from: SDL's sensors, unless a test gives
// other hardware. Accelerometer samples always arrive as SDL's sensor update
// events (SDL's units and sign) of the instance the host names.
class MotionSensorHost
{
public:
    virtual ~MotionSensorHost() = default;
    virtual bool IsAvailable(MotionSensor sensor) = 0;
    // False when the sensor cannot start.
    virtual bool Start(MotionSensor sensor) = 0;
    virtual void Stop(MotionSensor sensor) = 0;
    // The SDL sensor instance of the started accelerometer; -1 for none.
    virtual int32_t AccelerometerInstance() = 0;
    // The latest readings of started sensors; false when there is none.
    virtual bool ReadGyroscope(GyroData& data) = 0;
    virtual bool ReadDeviceMotion(DeviceMotion& motion) = 0;
};

class MotionManager
{
public:
    typedef std::function<void(const AccelerometerData&)> AccelerometerHandler;

    MotionManager();
    // Stops every update.
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool IsAccelerometerAvailable() const;
    bool IsGyroAvailable() const;
    bool IsDeviceMotionAvailable() const;

    // Samples closer together than the interval (seconds) are skipped.
    void SetAccelerometerUpdateInterval(double seconds) { m_AccelerometerInterval = seconds; }
    double GetAccelerometerUpdateInterval() const { return m_AccelerometerInterval; }
    void SetGyroUpdateInterval(double seconds) { m_GyroInterval = seconds; }
    double GetGyroUpdateInterval() const { return m_GyroInterval; }
    void SetDeviceMotionUpdateInterval(double seconds) { m_DeviceMotionInterval = seconds; }
    double GetDeviceMotionUpdateInterval() const { return m_DeviceMotionInterval; }

    // The handler gets each sample during SDL's event pump.
    void StartAccelerometerUpdates(AccelerometerHandler handler);
    void StopAccelerometerUpdates();
    bool IsAccelerometerActive() const { return m_AccelerometerActive; }
    void StartGyroUpdates();
    void StopGyroUpdates();
    bool IsGyroActive() const { return m_GyroActive; }
    void StartDeviceMotionUpdates();
    void StopDeviceMotionUpdates();
    bool IsDeviceMotionActive() const { return m_DeviceMotionActive; }

    // The latest readings while their updates run; null otherwise.
    const GyroData* GetGyroData();
    const DeviceMotion* GetDeviceMotion();

    // The host new managers use; null restores SDL's sensors.
    static void SetSensorHostForTesting(MotionSensorHost* host);

private:
    static int Watch(void* self, SDL_Event* event);
    void Deliver(const AccelerometerData& data);

    MotionSensorHost* m_Host;
    double m_AccelerometerInterval = 0.01;
    double m_GyroInterval = 0.01;
    double m_DeviceMotionInterval = 0.01;
    bool m_AccelerometerActive = false;
    bool m_GyroActive = false;
    bool m_DeviceMotionActive = false;
    bool m_Watching = false;
    int32_t m_AccelerometerInstance = -1;
    bool m_HasDelivered = false;
    double m_LastDelivered = 0.0;
    AccelerometerHandler m_AccelerometerHandler;
    GyroData m_GyroData;
    DeviceMotion m_DeviceMotion;
};
} // namespace uikit
