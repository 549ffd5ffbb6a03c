#pragma once

// Small set-up components of the game's scenes and the build's constant
// flags.

#include "Managed/CorvaEngine/Object.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Game
{
// Shows its object only on the platforms whose flag is set; this build is
// the first platform.
class PlatformVisibility : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(PlatformVisibility, CorvaEngine::MonoBehaviour)

public:
    void Awake();

    static void Register(Nakri::ImageBuilder& image);

    bool firstPlatform = true;
    bool secondPlatform = true;
    bool thirdPlatform = true;
    bool fourthPlatform = true;
    bool fifthPlatform = true;
    bool sixthPlatform = true;
    bool seventhPlatform = true;
    bool eighthPlatform = true;
    bool ninthPlatform = true;
};

// Puts its renderer on the game's foreground sorting layer at its order.
class SortingLayerSetter : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(SortingLayerSetter, CorvaEngine::MonoBehaviour)

public:
    void Awake();

    static void Register(Nakri::ImageBuilder& image);

    int32_t sortingOrder = 0;
};

// Constant flags of this build, computed once.
class BuildFlags : public CorvaEngine::MonoBehaviour
{
    NAKRI_CLASS(BuildFlags, CorvaEngine::MonoBehaviour)

public:
    // Whether the title screen shows the build notice: never in this build.
    static bool get_ShowBuildNotice();
    static bool get_SupportsGamepads() { return true; }
    // The application's label for the analytics plugin.
    static System::String* get_AppLabel();

    static void Register(Nakri::ImageBuilder& image);

private:
    struct CachedFlag
    {
        bool value = false;
        bool computed = false;
    };
    static CachedFlag s_ShowBuildNotice;
};

// The base of the parameters one scene hands the next.
class SceneParameter : public System::Object
{
    NAKRI_CLASS(SceneParameter, System::Object)

public:
    static SceneParameter* New();

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace Game
