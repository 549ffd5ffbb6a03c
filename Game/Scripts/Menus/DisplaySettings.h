#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Resolution.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Game
{
// The game's access to the display modes: the device's list, the current
// mode's place in it, applying a mode or full screen (remembered in the
// player preferences) and a mode as text. Static only.
class DisplaySettings : public System::Object
{
    NAKRI_CLASS(DisplaySettings, System::Object)

public:
    using ResolutionArray = Nakri::Array<CorvaEngine::Resolution>;

    static void LoadResolutions();
    // Null until LoadResolutions.
    static ResolutionArray* get_Resolutions() { return s_Resolutions; }
    // The first listed mode equal in width, height and refresh rate to the
    // current one; -1 for none. Before LoadResolutions: NullReferenceException.
    static int32_t CurrentIndex();
    static CorvaEngine::Resolution CurrentResolution();
    // IndexOutOfRangeException outside the list.
    static void Apply(int32_t index);
    // A refresh rate of 0 asks for none.
    static void ApplyResolution(CorvaEngine::Resolution resolution);
    static bool get_FullScreen();
    static void SetFullScreen(bool value);
    static System::String* Describe(CorvaEngine::Resolution resolution);

    static void Register(Nakri::ImageBuilder& image);

private:
    static ResolutionArray* s_Resolutions;
};

// Lives across scenes and drops the frame rate to 30 while the application
// is out of focus; back to 60 five frames after it regains it.
class FrameRateKeeper : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(FrameRateKeeper, CorvaEngine::MonoBehaviour)

public:
    static constexpr int32_t kUnfocusedFrameRate = 30;
    static constexpr int32_t kFocusedFrameRate = 60;
    static constexpr int32_t kRegainFrames = 5;

    // Made on a game object of its own when there is none.
    static FrameRateKeeper* get_Instance();
    void Awake();
    void OnApplicationFocus(bool focused);
    Nakri::ScriptCoroutine FrameRateRoutine(bool focused);

    static void Register(Nakri::ImageBuilder& image);

private:
    static FrameRateKeeper* s_Instance;
};
} // namespace Game
