#pragma once

// The current device as the shell asks about it: its name, system, model,
// idiom and the system version the shell compares against.

#include <string>

namespace uikit
{
enum UserInterfaceIdiom : int
{
    kIdiomPhone = 0,
    kIdiomPad = 1,
};

// Posted (object: the device) when the device's orientation changes while
// orientation notices are generated.
constexpr const char* kDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

// Device orientations: 0 unknown, 1 portrait, 2 portrait upside down,
// 3 landscape left (its top turned left: the interface's landscape right),
// 4 landscape right; the numbers match the interface orientations of the
// same physical turn.
enum DeviceOrientation : int
{
    kDeviceOrientationUnknown = 0,
    kDeviceOrientationPortrait = 1,
    kDeviceOrientationPortraitUpsideDown = 2,
    kDeviceOrientationLandscapeLeft = 3,
    kDeviceOrientationLandscapeRight = 4,
};

// The platform level this layer answers to: the shell takes its newest paths
// (size transitions, touch types) on it.
constexpr const char* kSystemVersion = "10.3";

class Device
{
public:
    static Device& Current();

    // The host's name.
    const std::string& Name() const { return m_Name; }
    const std::string& SystemName() const { return m_SystemName; }
    const std::string& SystemVersion() const { return m_SystemVersion; }
    const std::string& Model() const { return m_Model; }
    // A desktop window resizes and turns freely, as a tablet's screen does.
    int Idiom() const { return kIdiomPad; }

    // The orientation comes from the host's orientation events of the key
    // window's display (and from whoever turns it: recorded input, tests).
    // It is unknown until notices are generated and the first turn arrives.
    bool IsGeneratingDeviceOrientationNotifications() const { return m_OrientationNotices > 0; }
    void BeginGeneratingDeviceOrientationNotifications() { ++m_OrientationNotices; }
    void EndGeneratingDeviceOrientationNotifications()
    {
        if (m_OrientationNotices > 0)
            --m_OrientationNotices;
    }
    int Orientation() const { return m_Orientation; }
    // While notices are generated: a new orientation 1-4 is kept, the change
    // notice posted and every window asked to rotate to it (each rotates
    // when its root controller autorotates and supports it). Otherwise, or
    // for another value, nothing changes; false then.
    bool SetOrientation(int orientation);
    // Back to unknown, posting nothing.
    void ResetOrientation() { m_Orientation = kDeviceOrientationUnknown; }

private:
    Device();

    std::string m_Name;
    std::string m_SystemName;
    std::string m_SystemVersion;
    std::string m_Model;
    int m_OrientationNotices = 0;
    int m_Orientation = kDeviceOrientationUnknown;
};

// Numeric comparison of version texts: runs of digits compare as numbers
// ("10.0" after "9.1", "8.10" after "8.9"), other characters as themselves;
// -1, 0 or 1.
int CompareVersions(const char* a, const char* b);
} // namespace uikit
