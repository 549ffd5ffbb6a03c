/*
 * Applies settings to scene objects as they wake and answers fixed questions about the build. The
 * two Awake methods act on their own object and its renderer, using values held in their fields.
 * The build getters are static and need no instance.
 */
#include "Game/Scripts/Levels/SceneBehaviours.h"

#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Renderer.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
constinit Nakri::ClassInfo PlatformVisibility::s_Class{
    Nakri::DescribeClass<PlatformVisibility>("", "PlatformVisibility")};
constinit Nakri::ClassInfo SortingLayerSetter::s_Class{
    Nakri::DescribeClass<SortingLayerSetter>("", "SortingLayerSetter")};
constinit Nakri::ClassInfo BuildFlags::s_Class{Nakri::DescribeClass<BuildFlags>("", "BuildFlags")};
constinit Nakri::ClassInfo SceneParameter::s_Class{Nakri::DescribeClass<SceneParameter>("", "SceneParameter")};

// Starts with computed false, so the first call to the getter fills it; the value then lasts as
// long as the program.
BuildFlags::CachedFlag BuildFlags::s_ShowBuildNotice;

void PlatformVisibility::Awake()
{
    // Of the nine flags this one alone decides; the other eight are registered as fields but don't
    // affect the result.
    get_gameObject()->SetActive(firstPlatform);
    // The renderer is optional here: an object without one is still switched by the line above.
    if (CorvaEngine::Renderer* renderer = GetComponent<CorvaEngine::Renderer>())
        renderer->set_enabled(firstPlatform);
}

void SortingLayerSetter::Awake()
{
    // The object must carry a renderer, as the result is used without a test.
    CorvaEngine::Renderer* renderer = GetComponent<CorvaEngine::Renderer>();
    renderer->set_sortingLayerName(System::String::New(GameLiterals::ForegroundSortingLayer));
    // The order ranks renderers within one sorting layer, so it takes effect together with the
    // layer name set just before.
    renderer->set_sortingOrder(sortingOrder);
}

bool BuildFlags::get_ShowBuildNotice()
{
    // A separate computed flag is needed because false is a valid answer and can't also mean "not
    // yet worked out".
    if (!s_ShowBuildNotice.computed)
    {
        s_ShowBuildNotice.value = false;
        s_ShowBuildNotice.computed = true;
    }
    return s_ShowBuildNotice.value;
}

System::String* BuildFlags::get_AppLabel()
{
    // Makes the string from the literal on each call rather than keeping one.
    return System::String::New(GameLiterals::AnalyticsAppLabel);
}

SceneParameter* SceneParameter::New()
{
    auto* parameter = static_cast<SceneParameter*>(s_Class.New());
    // A failed allocation goes to Raise, so callers don't test the result.
    if (parameter == nullptr)
        Nakri::Raise(nullptr);
    return parameter;
}

void PlatformVisibility::Register(Nakri::ImageBuilder& image)
{
    // All nine flags are listed, including those Awake doesn't read, so each has a registered
    // field under its name.
    image.Class<PlatformVisibility>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("firstPlatform", &PlatformVisibility::firstPlatform)
        .Field("secondPlatform", &PlatformVisibility::secondPlatform)
        .Field("thirdPlatform", &PlatformVisibility::thirdPlatform)
        .Field("fourthPlatform", &PlatformVisibility::fourthPlatform)
        .Field("fifthPlatform", &PlatformVisibility::fifthPlatform)
        .Field("sixthPlatform", &PlatformVisibility::sixthPlatform)
        .Field("seventhPlatform", &PlatformVisibility::seventhPlatform)
        .Field("eighthPlatform", &PlatformVisibility::eighthPlatform)
        .Field("ninthPlatform", &PlatformVisibility::ninthPlatform)
        .Method<&PlatformVisibility::Awake>("Awake", Nakri::kMethodPrivate);
}

void SortingLayerSetter::Register(Nakri::ImageBuilder& image)
{
    image.Class<SortingLayerSetter>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("sortingOrder", &SortingLayerSetter::sortingOrder)
        .Method<&SortingLayerSetter::Awake>("Awake", Nakri::kMethodPrivate);
}

void BuildFlags::Register(Nakri::ImageBuilder& image)
{
    image.Class<BuildFlags>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&BuildFlags::get_ShowBuildNotice>("get_ShowBuildNotice")
        .Method<&BuildFlags::get_SupportsGamepads>("get_SupportsGamepads")
        .Method<&BuildFlags::get_AppLabel>("get_AppLabel");
}

void SceneParameter::Register(Nakri::ImageBuilder& image)
{
    image.Class<SceneParameter>().TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable);
}
} // namespace Game
