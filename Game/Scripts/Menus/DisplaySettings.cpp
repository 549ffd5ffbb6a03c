/*
 * Wraps the engine's screen modes for the game and, separately, ties the target frame rate to
 * application focus. DisplaySettings works on a list that LoadResolutions must fetch before an
 * index can be looked up or applied; applying a mode or full screen changes the screen first and
 * then writes the choice to the player preferences. FrameRateKeeper is a component reached through
 * get_Instance, which creates it on demand, and each focus message starts a coroutine that sets
 * the rate.
 */
#include "Game/Scripts/Menus/DisplaySettings.h"

#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/PlayerPrefs.h"
#include "Managed/CorvaEngine/Screen.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
using CorvaEngine::Resolution;
using CorvaEngine::Screen;
using Nakri::StringMembers;
using System::String;

constinit Nakri::ClassInfo DisplaySettings::s_Class{Nakri::DescribeClass<DisplaySettings>("", "DisplaySettings")};
constinit Nakri::ClassInfo FrameRateKeeper::s_Class{Nakri::DescribeClass<FrameRateKeeper>("", "FrameRateKeeper")};

DisplaySettings::ResolutionArray* DisplaySettings::s_Resolutions = nullptr;
FrameRateKeeper* FrameRateKeeper::s_Instance = nullptr;

void DisplaySettings::LoadResolutions()
{
    // Indices given out earlier refer to the list fetched before, so look them up again after
    // another load.
    s_Resolutions = Screen::get_resolutions();
}

int32_t DisplaySettings::CurrentIndex()
{
    if (s_Resolutions == nullptr)
        Nakri::RaiseNullReferenceException("The resolutions are not loaded");
    const Resolution current = Screen::get_currentResolution();
    for (int32_t i = 0; i < s_Resolutions->GetLength(); ++i)
    {
        const Resolution& r = (*s_Resolutions)[i];
        // All three values must match exactly: with 1920 x 1080 at 60 listed and the same size at
        // 59 current, the result is -1, which must not be passed on to Apply.
        if (r.m_Width == current.m_Width && r.m_Height == current.m_Height && r.m_RefreshRate == current.m_RefreshRate)
            return i;
    }
    return -1;
}

Resolution DisplaySettings::CurrentResolution()
{
    return Screen::get_currentResolution();
}

void DisplaySettings::Apply(int32_t index)
{
    if (s_Resolutions == nullptr)
        Nakri::RaiseNullReferenceException("The resolutions are not loaded");
    // The index is not checked here; the array's own bounds check raises for one outside the list.
    ApplyResolution((*s_Resolutions)[index]);
}

void DisplaySettings::ApplyResolution(Resolution r)
{
    // The full screen state is read back and passed along, so that changing the mode leaves it as
    // it is.
    if (r.m_RefreshRate != 0)
        Screen::SetResolution(r.m_Width, r.m_Height, Screen::get_fullScreen(), r.m_RefreshRate);
    else
        Screen::SetResolution(r.m_Width, r.m_Height, Screen::get_fullScreen());
    // The refresh rate is stored even when it is 0, so the stored mode keeps the meaning of "no
    // particular rate".
    CorvaEngine::PlayerPrefs::SetInt(String::New(GameLiterals::ResolutionWidthKey), r.m_Width);
    CorvaEngine::PlayerPrefs::SetInt(String::New(GameLiterals::ResolutionHeightKey), r.m_Height);
    CorvaEngine::PlayerPrefs::SetInt(String::New(GameLiterals::ResolutionRefreshRateKey), r.m_RefreshRate);
}

bool DisplaySettings::get_FullScreen()
{
    return Screen::get_fullScreen();
}

void DisplaySettings::SetFullScreen(bool value)
{
    Screen::set_fullScreen(value);
    CorvaEngine::PlayerPrefs::SetInt(String::New(GameLiterals::FullScreenKey), value ? 1 : 0);
}

String* DisplaySettings::Describe(Resolution r)
{
    // ConcatObjects takes objects, so each number is boxed first.
    auto number = [](int32_t value) { return Nakri::Box<int32_t>::New(value); };
    String* size = StringMembers::ConcatObjects(number(r.m_Width), String::New(GameLiterals::ResolutionSeparator),
                                                number(r.m_Height));
    if (r.m_RefreshRate == 0)
        return size;
    // For 1920 x 1080 at 60 the text is width, separator, height, prefix, 60 and suffix; at a rate
    // of 0 it stops after the height.
    return StringMembers::Concat(
        size, String::New(GameLiterals::RefreshRatePrefix),
        StringMembers::ConcatObjects(number(r.m_RefreshRate), String::New(GameLiterals::RefreshRateSuffix)));
}

FrameRateKeeper* FrameRateKeeper::get_Instance()
{
    // A destroyed keeper counts as none, so the next call builds a new one. The return value
    // relies on Awake having set s_Instance while AddComponent ran.
    if (!CorvaEngine::Object::IsAlive(s_Instance))
    {
        auto* holder = static_cast<CorvaEngine::GameObject*>(CorvaEngine::GameObject::StaticClass()->New());
        if (holder == nullptr)
            Nakri::Raise(nullptr);
        holder->Construct(String::New(GameLiterals::FrameRateKeeperName));
        // Awake names the instance.
        holder->AddComponent<FrameRateKeeper>();
    }
    return s_Instance;
}

void FrameRateKeeper::Awake()
{
    s_Instance = this;
    // Without this a scene change would destroy the keeper, and focus messages would no longer
    // reach it.
    CorvaEngine::Object::DontDestroyOnLoad(get_gameObject());
}

void FrameRateKeeper::OnApplicationFocus(bool focused)
{
    StartCoroutine(FrameRateRoutine(focused));
}

Nakri::ScriptCoroutine FrameRateKeeper::FrameRateRoutine(bool focused)
{
    if (!focused)
    {
        // Losing focus takes effect in the coroutine's first step, since this path never yields.
        CorvaEngine::Application::set_targetFrameRate(kUnfocusedFrameRate);
        co_return;
    }
    // Yields for i = 0 to 4, and the higher rate is set on the resume after the fifth yield.
    for (int32_t i = 0; i < kRegainFrames; ++i)
        co_yield nullptr;
    CorvaEngine::Application::set_targetFrameRate(kFocusedFrameRate);
}

void DisplaySettings::Register(Nakri::ImageBuilder& image)
{
    image.Class<DisplaySettings>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&DisplaySettings::LoadResolutions>("LoadResolutions")
        .Method<&DisplaySettings::CurrentIndex>("CurrentIndex")
        .Method<&DisplaySettings::CurrentResolution>("CurrentResolution")
        .Method<&DisplaySettings::Apply>("Apply")
        .Method<&DisplaySettings::ApplyResolution>("ApplyResolution")
        .Method<&DisplaySettings::get_FullScreen>("get_FullScreen")
        .Method<&DisplaySettings::SetFullScreen>("SetFullScreen")
        .Method<&DisplaySettings::Describe>("Describe");
}

void FrameRateKeeper::Register(Nakri::ImageBuilder& image)
{
    image.Class<FrameRateKeeper>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&FrameRateKeeper::get_Instance>("get_Instance")
        .Method<&FrameRateKeeper::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&FrameRateKeeper::OnApplicationFocus>("OnApplicationFocus", Nakri::kMethodPrivate);
}
} // namespace Game
