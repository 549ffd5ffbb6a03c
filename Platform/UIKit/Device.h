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

    // A desktop has no device orientation: the flag is kept, and no
    // orientation notice is ever posted.
    bool IsGeneratingDeviceOrientationNotifications() const { return m_OrientationNotices > 0; }
    void BeginGeneratingDeviceOrientationNotifications() { ++m_OrientationNotices; }
    void EndGeneratingDeviceOrientationNotifications()
    {
        if (m_OrientationNotices > 0)
            --m_OrientationNotices;
    }

private:
    Device();

    std::string m_Name;
    std::string m_SystemName;
    std::string m_SystemVersion;
    std::string m_Model;
    int m_OrientationNotices = 0;
};

// Numeric comparison of version texts: runs of digits compare as numbers
// ("10.0" after "9.1", "8.10" after "8.9"), other characters as themselves;
// -1, 0 or 1.
int CompareVersions(const char* a, const char* b);
} // namespace uikit
