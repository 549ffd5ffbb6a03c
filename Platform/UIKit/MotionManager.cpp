/*
 * Turns SDL's sensors into start, stop and read calls for an accelerometer, a gyroscope and fused
 * device motion. A manager takes its sensor host at construction and starts and stops sensors
 * through it. Accelerometer samples are pushed: SDL's event pump calls Watch, which converts the
 * units and hands the sample to Deliver, which drops those that come too early and calls the
 * handler. Gyroscope and device motion readings are pulled from the host on request. An active
 * flag per sensor keeps repeated starts and stops from reaching the host twice.
 */
#include "Platform/UIKit/MotionManager.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <SDL2/SDL.h>

namespace uikit
{
namespace
{
// A sample this much early still counts as due: sensors tick with jitter.
constexpr double kIntervalSlack = 0.0005;

// SDL's sensors. Nothing is opened until a sensor starts.
class SDLSensorHost : public MotionSensorHost
{
public:
    bool IsAvailable(MotionSensor sensor) override
    {
        const SDL_SensorType type = TypeOf(sensor);
        return type != SDL_SENSOR_INVALID && Started() && Find(type) >= 0;
    }

    bool Start(MotionSensor sensor) override
    {
        const SDL_SensorType type = TypeOf(sensor);
        // Device motion has no SDL type, so it fails here and never reaches Slot, which would take
        // it for the gyroscope.
        if (type == SDL_SENSOR_INVALID || !Started())
            return false;
        SDL_Sensor*& opened = Slot(sensor);
        // SDL counts opens of one sensor. Returning early keeps it to a single open, which the
        // single close in Stop balances.
        if (IsOpen(opened))
            return true;
        const int device = Find(type);
        // A missing device just gives false; only a device that is present but will not open is
        // logged.
        opened = device >= 0 ? SDL_SensorOpen(device) : nullptr;
        if (opened == nullptr && device >= 0)
            LogReportFormat(kLogModeWarning, 0, "SDL_SensorOpen(%d) failed: %s", device, SDL_GetError());
        return opened != nullptr;
    }

    void Stop(MotionSensor sensor) override
    {
        if (TypeOf(sensor) == SDL_SENSOR_INVALID)
            return;
        SDL_Sensor*& opened = Slot(sensor);
        if (IsOpen(opened))
            SDL_SensorClose(opened);
        opened = nullptr;
    }

    int32_t AccelerometerInstance() override
    {
        return IsOpen(m_Accelerometer) ? SDL_SensorGetInstanceID(m_Accelerometer) : -1;
    }

    bool ReadGyroscope(GyroData& data) override
    {
        float values[3] = {};
        Uint64 microseconds = 0;
        if (!IsOpen(m_Gyroscope) || SDL_SensorGetDataWithTimestamp(m_Gyroscope, &microseconds, values, 3) != 0)
            return false;
        // SDL's microseconds become seconds: 1500000 gives 1.5. The rates need no scaling, since
        // SDL also reports radians per second.
        data.timestamp = double(microseconds) / 1e6;
        data.rotationRate = RotationRate{values[0], values[1], values[2]};
        return true;
    }

    bool ReadDeviceMotion(DeviceMotion&) override { return false; }

private:
    static SDL_SensorType TypeOf(MotionSensor sensor)
    {
        switch (sensor)
        {
        case MotionSensor::kAccelerometer:
            return SDL_SENSOR_ACCEL;
        case MotionSensor::kGyroscope:
            return SDL_SENSOR_GYRO;
        default:
            return SDL_SENSOR_INVALID;
        }
    }

    SDL_Sensor*& Slot(MotionSensor sensor)
    {
        // Returns a reference so that Start and Stop can replace the stored pointer. Every value
        // but the accelerometer maps to the gyroscope, so callers must filter with TypeOf first.
        return sensor == MotionSensor::kAccelerometer ? m_Accelerometer : m_Gyroscope;
    }

    // A sensor SDL has not closed itself (at its shutdown).
    static bool IsOpen(SDL_Sensor* sensor)
    {
        return sensor != nullptr && SDL_SensorFromInstanceID(SDL_SensorGetInstanceID(sensor)) == sensor;
    }

    bool Started()
    {
        // Asked before the failure flag, so a sensor subsystem that other code starts later is
        // still used after our own attempt failed.
        if (SDL_WasInit(SDL_INIT_SENSOR) != 0)
            return true;
        // SDL shut down and closed what we had open.
        m_Accelerometer = nullptr;
        m_Gyroscope = nullptr;
        if (m_StartFailed)
            return false;
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0)
        {
            // One failed attempt is remembered, so availability queries neither retry nor log the
            // warning again.
            m_StartFailed = true;
            LogReportFormat(kLogModeWarning, 0, "SDL_InitSubSystem(SDL_INIT_SENSOR) failed: %s; no motion sensors",
                            SDL_GetError());
            return false;
        }
        return true;
    }

    static int Find(SDL_SensorType type)
    {
        // Gives a device index, which SDL_SensorOpen takes, not an instance id. The first device
        // of the type wins.
        const int count = SDL_NumSensors();
        for (int device = 0; device < count; ++device)
            if (SDL_SensorGetDeviceType(device) == type)
                return device;
        return -1;
    }

    SDL_Sensor* m_Accelerometer = nullptr;
    SDL_Sensor* m_Gyroscope = nullptr;
    bool m_StartFailed = false;
};

MotionSensorHost* s_TestHost = nullptr;

MotionSensorHost& DefaultHost()
{
    // Never destroyed: it may hold SDL's sensors until SDL itself goes.
    static SDLSensorHost* host = new SDLSensorHost();
    return *host;
}
} // namespace

// The host is fixed here: changing the test host later affects only managers made afterwards.
MotionManager::MotionManager() : m_Host(s_TestHost != nullptr ? s_TestHost : &DefaultHost()) {}

// SDL's event watch holds a raw pointer to this object, so it must be gone before the object is.
MotionManager::~MotionManager()
{
    StopAccelerometerUpdates();
    StopGyroUpdates();
    StopDeviceMotionUpdates();
}

void MotionManager::SetSensorHostForTesting(MotionSensorHost* host)
{
    s_TestHost = host;
}

bool MotionManager::IsAccelerometerAvailable() const
{
    return m_Host->IsAvailable(MotionSensor::kAccelerometer);
}

bool MotionManager::IsGyroAvailable() const
{
    return m_Host->IsAvailable(MotionSensor::kGyroscope);
}

bool MotionManager::IsDeviceMotionAvailable() const
{
    return m_Host->IsAvailable(MotionSensor::kDeviceMotion);
}

void MotionManager::StartAccelerometerUpdates(AccelerometerHandler handler)
{
    // Replaced even when updates already run, so a second call swaps the handler without
    // restarting the sensor or its timing.
    m_AccelerometerHandler = std::move(handler);
    if (m_AccelerometerActive || !m_Host->Start(MotionSensor::kAccelerometer))
        return;
    m_AccelerometerActive = true;
    m_AccelerometerInstance = m_Host->AccelerometerInstance();
    // Forgets the previous run's timestamp, so the first sample after a start is delivered
    // whatever the interval.
    m_HasDelivered = false;
    // Sensor updates are events: the watch sees each as SDL's pump posts it.
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0 && SDL_InitSubSystem(SDL_INIT_EVENTS) != 0)
        LogReportFormat(kLogModeWarning, 0, "SDL_InitSubSystem(SDL_INIT_EVENTS) failed: %s", SDL_GetError());
    SDL_AddEventWatch(&MotionManager::Watch, this);
    m_Watching = true;
}

void MotionManager::StopAccelerometerUpdates()
{
    // The watch goes first, so no sample arrives while the sensor and handler are being taken
    // down.
    if (m_Watching)
        SDL_DelEventWatch(&MotionManager::Watch, this);
    m_Watching = false;
    if (m_AccelerometerActive)
        m_Host->Stop(MotionSensor::kAccelerometer);
    m_AccelerometerActive = false;
    m_AccelerometerInstance = -1;
    m_AccelerometerHandler = nullptr;
}

void MotionManager::StartGyroUpdates()
{
    // A failed start leaves the flag false, so a later call tries again.
    if (!m_GyroActive)
        m_GyroActive = m_Host->Start(MotionSensor::kGyroscope);
}

void MotionManager::StopGyroUpdates()
{
    if (m_GyroActive)
        m_Host->Stop(MotionSensor::kGyroscope);
    m_GyroActive = false;
}

void MotionManager::StartDeviceMotionUpdates()
{
    if (!m_DeviceMotionActive)
        m_DeviceMotionActive = m_Host->Start(MotionSensor::kDeviceMotion);
}

void MotionManager::StopDeviceMotionUpdates()
{
    if (m_DeviceMotionActive)
        m_Host->Stop(MotionSensor::kDeviceMotion);
    m_DeviceMotionActive = false;
}

const GyroData* MotionManager::GetGyroData()
{
    // The result points into the manager and the next successful read overwrites it; copy it to
    // keep a reading.
    return m_GyroActive && m_Host->ReadGyroscope(m_GyroData) ? &m_GyroData : nullptr;
}

const DeviceMotion* MotionManager::GetDeviceMotion()
{
    return m_DeviceMotionActive && m_Host->ReadDeviceMotion(m_DeviceMotion) ? &m_DeviceMotion : nullptr;
}

// Static because SDL takes a plain function; self is the manager given to SDL_AddEventWatch. SDL
// ignores a watch's return value, so returning 0 does not drop the event.
int MotionManager::Watch(void* self, SDL_Event* event)
{
    MotionManager& manager = *static_cast<MotionManager*>(self);
    if (event->type != SDL_SENSORUPDATE || event->sensor.which != manager.m_AccelerometerInstance)
        return 0;
    AccelerometerData data;
    // Prefers the sensor's own microsecond stamp and falls back to the event's millisecond stamp
    // when that is 0. Both end up in seconds.
    data.timestamp =
        event->sensor.timestamp_us != 0 ? double(event->sensor.timestamp_us) / 1e6 : event->sensor.timestamp / 1e3;
    // SDL gives m/s^2 with gravity pointing away from the earth; the platform
    // gives g the other way round.
    data.acceleration.x = -double(event->sensor.data[0]) / SDL_STANDARD_GRAVITY;
    // A device at rest with its screen up reads about (0, 0, 9.80665) from SDL and becomes (0, 0,
    // -1).
    data.acceleration.y = -double(event->sensor.data[1]) / SDL_STANDARD_GRAVITY;
    data.acceleration.z = -double(event->sensor.data[2]) / SDL_STANDARD_GRAVITY;
    manager.Deliver(data);
    return 0;
}

void MotionManager::Deliver(const AccelerometerData& data)
{
    // With an interval of 0.01 the threshold is 0.0095: after a delivery at 1.000, a sample at
    // 1.009 is skipped and one at 1.0096 is delivered. Skipped samples leave the last time alone,
    // so the gap is measured between deliveries.
    if (m_HasDelivered && data.timestamp - m_LastDelivered < m_AccelerometerInterval - kIntervalSlack)
        return;
    m_HasDelivered = true;
    m_LastDelivered = data.timestamp;
    if (m_AccelerometerHandler)
        m_AccelerometerHandler(data);
}
} // namespace uikit
