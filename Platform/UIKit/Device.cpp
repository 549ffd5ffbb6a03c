/*
 * Holds the single device object, passes orientation changes on to observers and view controllers,
 * and compares version texts.
 */
#include "Platform/UIKit/Device.h"

#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/ViewController.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <unistd.h>

namespace uikit
{
Device& Device::Current()
{
    static Device device;
    return device;
}

Device::Device() : m_SystemName("Linux"), m_SystemVersion(kSystemVersion), m_Model("Desktop")
{
    char host[256] = {};
    // The buffer starts zeroed and its last byte is never offered, so the name ends in a zero even
    // when it is cut short.
    if (gethostname(host, sizeof(host) - 1) == 0)
        m_Name = host;
}

bool Device::SetOrientation(int orientation)
{
    if (!IsGeneratingDeviceOrientationNotifications() || orientation < kDeviceOrientationPortrait ||
        orientation > kDeviceOrientationLandscapeRight)
        return false;
    // Repeating the current orientation succeeds but posts nothing.
    if (orientation == m_Orientation)
        return true;
    // Stored before the notice goes out, so an observer that asks Orientation() gets the new
    // value.
    m_Orientation = orientation;
    NotificationCenter::Default().Post(kDeviceOrientationDidChangeNotification, this);
    ViewController::AttemptRotationToDeviceOrientation();
    return true;
}

int CompareVersions(const char* a, const char* b)
{
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";
    while (*a != '\0' && *b != '\0')
    {
        if (std::isdigit(static_cast<unsigned char>(*a)) && std::isdigit(static_cast<unsigned char>(*b)))
        {
            // Leading zeros carry no value: "10.03" and "10.3" compare equal.
            while (*a == '0')
                ++a;
            while (*b == '0')
                ++b;
            const char* endA = a;
            const char* endB = b;
            while (std::isdigit(static_cast<unsigned char>(*endA)))
                ++endA;
            while (std::isdigit(static_cast<unsigned char>(*endB)))
                ++endB;
            const ptrdiff_t lengthA = endA - a, lengthB = endB - b;
            // Without leading zeros the longer run is the larger number: "10" against "9" gives 1.
            // No run is converted to an integer, so long ones cannot overflow.
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            const int order = std::strncmp(a, b, size_t(lengthA));
            if (order != 0)
                return order < 0 ? -1 : 1;
            a = endA;
            b = endB;
            continue;
        }
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        ++a;
        ++b;
    }
    if (*a == *b)
        return 0;
    // One text has ended and all before was equal; the shorter comes first, so "10.3" against
    // "10.3.1" gives -1.
    return *a == '\0' ? -1 : 1;
}
} // namespace uikit
