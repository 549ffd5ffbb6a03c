#pragma once

// The host's displays as screens: the main one first, bounds in points, a
// scale, the current mode. Connect and disconnect post
// kScreenDidConnectNotification and kScreenDidDisconnectNotification with
// the screen as object. Main thread only.

#include "Platform/UIKit/Geometry.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace uikit
{
constexpr const char* kScreenDidConnectNotification = "UIScreenDidConnectNotification";
constexpr const char* kScreenDidDisconnectNotification = "UIScreenDidDisconnectNotification";

struct ScreenMode
{
    // Pixels.
    Size size;
    // As the driver reports it: 0 when it does not know.
    double refreshRate = 0.0;
};

inline bool operator==(const ScreenMode& a, const ScreenMode& b)
{
    return a.size == b.size && a.refreshRate == b.refreshRate;
}

// One display as the host describes it.
struct DisplayDescription
{
    std::string name;
    // Points.
    Rect bounds;
    double scale = 1.0;
    ScreenMode mode;
    // Every mode the display offers, as the driver lists them.
    std::vector<ScreenMode> modes;
};

class Screen
{
public:
    // The connected screens, the main one first.
    static const std::vector<std::shared_ptr<Screen>>& Screens();
    // Null when the host has no display (before it started).
    static std::shared_ptr<Screen> Main();
    // Reads the host's displays again: screens that are gone are removed
    // and announced, new ones are added and announced. Called on the host's
    // display events.
    static void Refresh();
    // Forgets every screen, without notices (at shutdown).
    static void Clear();

    // Replaces the host's displays (SDL's) as the source of screens; null
    // restores them. The next Refresh reads it.
    typedef std::function<std::vector<DisplayDescription>()> DisplaySource;
    static void SetDisplaySource(DisplaySource source);

    explicit Screen(const DisplayDescription& description);

    const std::string& Name() const { return m_Name; }
    Rect Bounds() const { return m_Bounds; }
    double Scale() const { return m_Scale; }
    double NativeScale() const { return m_Scale; }
    // The pixels per point of the windows on this screen (high-DPI): the
    // first window measures it.
    void SetScale(double scale);

    // A desktop does not switch modes: the current mode is the one the
    // display runs, and setting it records the wish.
    ScreenMode CurrentMode() const { return m_Current; }
    ScreenMode PreferredMode() const { return m_Preferred; }
    // The modes the host lists for the display, without repeats; may be
    // empty where the driver lists none.
    const std::vector<ScreenMode>& AvailableModes() const { return m_Modes; }
    void SetCurrentMode(const ScreenMode& mode) { m_Current = mode; }
    // The refresh rate, or 60 where the driver reports 0.
    double MaximumFramesPerSecond() const;
    // Neither a desktop's pointer nor its touch screens measure force.
    bool IsForceTouchAvailable() const { return false; }
    int OverscanCompensation() const { return m_Overscan; }
    void SetOverscanCompensation(int value) { m_Overscan = value; }

private:
    friend struct ScreenRegistry;
    void Update(const DisplayDescription& description);

    std::string m_Name;
    Rect m_Bounds;
    double m_Scale = 1.0;
    ScreenMode m_Current;
    ScreenMode m_Preferred;
    std::vector<ScreenMode> m_Modes;
    int m_Overscan = 0;
};

// The display index the host knows a screen by; -1 for none.
int DisplayIndexOf(const Screen* screen);
} // namespace uikit
