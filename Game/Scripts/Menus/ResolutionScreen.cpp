#include "Game/Scripts/Menus/ResolutionScreen.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Menus/DisplaySettings.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Screen.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace Game
{
using CorvaEngine::Debug;
using CorvaEngine::Resolution;
using Nakri::StringMembers;
using System::String;

constinit Nakri::ClassInfo ResolutionScreen::s_Class{Nakri::DescribeClass<ResolutionScreen>("", "ResolutionScreen")};

namespace
{
System::Object* Number(int32_t value)
{
    return Nakri::Box<int32_t>::New(value);
}
} // namespace

void ResolutionScreen::Start()
{
    DisplaySettings::LoadResolutions();
    index = DisplaySettings::CurrentIndex();
    const Resolution current = DisplaySettings::CurrentResolution();
    String* separator = String::New(GameLiterals::ResolutionSeparator);
    Debug::Log(StringMembers::Concat(
        String::New(GameLiterals::CurrentResolutionLog),
        StringMembers::ConcatObjects(Number(current.m_Width), separator, Number(current.m_Height))));
    Debug::Log(StringMembers::Format(String::New(GameLiterals::ScreenDpiLogFormat),
                                     Nakri::Box<float>::New(CorvaEngine::Screen::get_dpi())));
    DisplaySettings::ResolutionArray* resolutions = DisplaySettings::get_Resolutions();
    for (int32_t i = 0; i < resolutions->GetLength(); ++i)
    {
        const Resolution& r = (*resolutions)[i];
        Debug::Log(StringMembers::Concat(
            String::New(GameLiterals::ListedResolutionLog),
            StringMembers::ConcatObjects(Number(r.m_Width), separator, Number(r.m_Height)),
            StringMembers::ConcatObjects(String::New(GameLiterals::RefreshRatePrefix), Number(r.m_RefreshRate))));
    }
    ShowSelected();
}

bool ResolutionScreen::Listed() const
{
    DisplaySettings::ResolutionArray* resolutions = DisplaySettings::get_Resolutions();
    return index >= 0 && index < Nakri::Array<Resolution>::LengthOf(resolutions);
}

void ResolutionScreen::ShowSelected()
{
    // An unlisted current mode shows as itself rather than as an entry.
    const Resolution shown =
        Listed() ? (*DisplaySettings::get_Resolutions())[index] : DisplaySettings::CurrentResolution();
    selectedLabel->set_text(DisplaySettings::Describe(shown));
}

void ResolutionScreen::Next()
{
    const int32_t count = Nakri::Array<Resolution>::LengthOf(DisplaySettings::get_Resolutions());
    if (count > 0)
        index = index + 1 >= count ? 0 : index + 1;
    ShowSelected();
}

void ResolutionScreen::Previous()
{
    const int32_t count = Nakri::Array<Resolution>::LengthOf(DisplaySettings::get_Resolutions());
    if (count > 0)
    {
        // From an unlisted mode the first step lands on the first entry.
        if (index < 0)
            index = 0;
        else
            index = index - 1 < 0 ? count - 1 : index - 1;
    }
    ShowSelected();
}

void ResolutionScreen::Apply()
{
    if (!Listed())
    {
        Debug::LogWarning(String::New(GameLiterals::NoResolutionToApply), this);
        return;
    }
    DisplaySettings::Apply(index);
}

void ResolutionScreen::ToggleFullScreen()
{
    DisplaySettings::SetFullScreen(!CorvaEngine::Screen::get_fullScreen());
}

void ResolutionScreen::ShowCurrent()
{
    currentLabel->set_text(DisplaySettings::Describe(CorvaEngine::Screen::get_currentResolution()));
}

void ResolutionScreen::Back()
{
    GameData::get_Instance()->ShowStart();
}

void ResolutionScreen::Register(Nakri::ImageBuilder& image)
{
    image.Class<ResolutionScreen>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("selectedLabel", &ResolutionScreen::selectedLabel)
        .Field("currentLabel", &ResolutionScreen::currentLabel)
        .Field("index", &ResolutionScreen::index)
        .Method<&ResolutionScreen::Start>("Start", Nakri::kMethodPrivate)
        .Method<&ResolutionScreen::ShowSelected>("ShowSelected")
        .Method<&ResolutionScreen::Next>("Next")
        .Method<&ResolutionScreen::Previous>("Previous")
        .Method<&ResolutionScreen::Apply>("Apply")
        .Method<&ResolutionScreen::ToggleFullScreen>("ToggleFullScreen")
        .Method<&ResolutionScreen::ShowCurrent>("ShowCurrent")
        .Method<&ResolutionScreen::Back>("Back");
}
} // namespace Game
