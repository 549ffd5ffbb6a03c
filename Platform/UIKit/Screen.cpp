/*
 * Keeps the list of screens in step with the host's displays. The displays come from SDL, or from
 * a source set in its place, on first use and again at Refresh. Read matches them to the known
 * screens by name, so a Screen object survives a change of mode or position, and reports which
 * screens went and came. Refresh turns those into notifications, while a first reading posts none.
 * The registry that holds the list has no lock.
 */
#include "Platform/UIKit/Screen.h"

#include "Platform/UIKit/NotificationCenter.h"

#include <SDL2/SDL.h>

#include <algorithm>

namespace uikit
{
namespace
{
// SDL lists a size and rate once per pixel format: one entry each here.
std::vector<ScreenMode> WithoutRepeats(const std::vector<ScreenMode>& modes)
{
    std::vector<ScreenMode> kept;
    for (const ScreenMode& mode : modes)
        if (std::find(kept.begin(), kept.end(), mode) == kept.end())
            kept.push_back(mode);
    return kept;
}

std::vector<DisplayDescription> ReadSDLDisplays()
{
    std::vector<DisplayDescription> displays;
    // Before SDL's video part is started there are no displays to ask for; the empty list makes
    // Screens read again at its next call.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return displays;
    const int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i)
    {
        DisplayDescription d;
        const char* name = SDL_GetDisplayName(i);
        d.name = name != nullptr ? name : "";
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) == 0)
            d.bounds = Rect{Point{double(bounds.x), double(bounds.y)}, Size{double(bounds.w), double(bounds.h)}};
        // If the current mode cannot be read, the size falls back to the bounds and the rate to 0,
        // which MaximumFramesPerSecond turns into 60.
        SDL_DisplayMode mode;
        if (SDL_GetCurrentDisplayMode(i, &mode) == 0)
            d.mode = ScreenMode{Size{double(mode.w), double(mode.h)}, double(mode.refresh_rate)};
        else
            d.mode = ScreenMode{d.bounds.size, 0.0};
        const int modeCount = SDL_GetNumDisplayModes(i);
        for (int m = 0; m < modeCount; ++m)
            if (SDL_GetDisplayMode(i, m, &mode) == 0)
                d.modes.push_back(ScreenMode{Size{double(mode.w), double(mode.h)}, double(mode.refresh_rate)});
        displays.push_back(d);
    }
    return displays;
}
} // namespace

// The one list of screens. screens and indices have to change together, since DisplayIndexOf uses
// a position in one to look up the other.
struct ScreenRegistry
{
    std::vector<std::shared_ptr<Screen>> screens;
    // The host's index of each screen, parallel to screens.
    std::vector<int> indices;
    Screen::DisplaySource source;
    // Also false after a first reading that found no display, so the next use reads again.
    bool read = false;

    static ScreenRegistry& Get()
    {
        static ScreenRegistry registry;
        return registry;
    }

    std::vector<DisplayDescription> Displays() const { return source ? source() : ReadSDLDisplays(); }

    // Matches displays to the screens by name, in order; returns the screens
    // that went and came.
    void Read(std::vector<std::shared_ptr<Screen>>& gone, std::vector<std::shared_ptr<Screen>>& came)
    {
        const std::vector<DisplayDescription> displays = Displays();
        // A copy in which matched entries are set to null, so each screen is used once: with two
        // displays of the same name, the first takes the first old screen and the second takes the
        // next. Entries still non-null at the end are the screens that went.
        std::vector<std::shared_ptr<Screen>> previous = screens;
        std::vector<std::shared_ptr<Screen>> next;
        std::vector<int> nextIndices;
        for (size_t i = 0; i < displays.size(); ++i)
        {
            auto match = std::find_if(previous.begin(), previous.end(),
                                      [&](const std::shared_ptr<Screen>& s)
                                      { return s != nullptr && s->Name() == displays[i].name; });
            if (match != previous.end())
            {
                (*match)->Update(displays[i]);
                next.push_back(*match);
                match->reset();
            }
            else
            {
                next.push_back(std::make_shared<Screen>(displays[i]));
                came.push_back(next.back());
            }
            nextIndices.push_back(int(i));
        }
        for (const std::shared_ptr<Screen>& s : previous)
            if (s != nullptr)
                gone.push_back(s);
        screens = std::move(next);
        indices = std::move(nextIndices);
        read = true;
    }
};

Screen::Screen(const DisplayDescription& description)
    : m_Name(description.name), m_Bounds(description.bounds),
      m_Scale(description.scale > 0.0 ? description.scale : 1.0), m_Current(description.mode),
      m_Preferred(description.mode), m_Modes(WithoutRepeats(description.modes))
{
}

void Screen::Update(const DisplayDescription& description)
{
    // The name and the scale stay as they were.
    m_Bounds = description.bounds;
    m_Preferred = description.mode;
    m_Current = description.mode;
    m_Modes = WithoutRepeats(description.modes);
}

void Screen::SetScale(double scale)
{
    if (scale > 0.0)
        m_Scale = scale;
}

double Screen::MaximumFramesPerSecond() const
{
    return m_Current.refreshRate > 0.0 ? m_Current.refreshRate : 60.0;
}

const std::vector<std::shared_ptr<Screen>>& Screen::Screens()
{
    ScreenRegistry& registry = ScreenRegistry::Get();
    if (!registry.read)
    {
        std::vector<std::shared_ptr<Screen>> gone, came;
        registry.Read(gone, came);
        // The first reading is the starting list, not a connection.
        if (registry.screens.empty())
            registry.read = false;
    }
    // The reference is to the registry's own list, which a later Refresh or Clear changes.
    return registry.screens;
}

std::shared_ptr<Screen> Screen::Main()
{
    const std::vector<std::shared_ptr<Screen>>& screens = Screens();
    return screens.empty() ? nullptr : screens.front();
}

void Screen::Refresh()
{
    ScreenRegistry& registry = ScreenRegistry::Get();
    if (!registry.read)
    {
        Screens();
        return;
    }
    // The registry already holds the new list when observers run, and gone keeps the removed
    // screens alive until their notifications are posted. Disconnections are posted before
    // connections.
    std::vector<std::shared_ptr<Screen>> gone, came;
    registry.Read(gone, came);
    for (const std::shared_ptr<Screen>& s : gone)
        NotificationCenter::Default().Post(kScreenDidDisconnectNotification, s.get());
    for (const std::shared_ptr<Screen>& s : came)
        NotificationCenter::Default().Post(kScreenDidConnectNotification, s.get());
}

void Screen::Clear()
{
    ScreenRegistry& registry = ScreenRegistry::Get();
    registry.screens.clear();
    registry.indices.clear();
    registry.read = false;
}

// Takes effect at the next reading; a list already read stays until Refresh or Clear. An empty
// function goes back to SDL.
void Screen::SetDisplaySource(DisplaySource source)
{
    ScreenRegistry::Get().source = std::move(source);
}

// Compares addresses only and reads nothing, so a null or disconnected screen gives -1, as does
// any screen before the first reading.
int DisplayIndexOf(const Screen* screen)
{
    ScreenRegistry& registry = ScreenRegistry::Get();
    for (size_t i = 0; i < registry.screens.size(); ++i)
        if (registry.screens[i].get() == screen)
            return registry.indices[i];
    return -1;
}
} // namespace uikit
