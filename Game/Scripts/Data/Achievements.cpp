/*
 * Sends achievement percentages to a social platform through a replaceable table of function
 * pointers. Achievements hands out shared Achievement objects, which turn counts into a percentage
 * and call GameSocial, and GameSocial forwards to whichever table s_Platform points at. The
 * platform's answer comes back through a callback bound to the Achievement that reported. Signing
 * in is a separate call: a report made before it succeeds is logged and dropped, not queued.
 */
#include "Game/Scripts/Data/Achievements.h"

#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <string>

namespace Game
{
constinit Nakri::ClassInfo GameSocial::s_Class{Nakri::DescribeClass<GameSocial>("", "GameSocial")};
constinit Nakri::ClassInfo Achievement::s_Class{Nakri::DescribeClass<Achievement>("", "Achievement")};
constinit Nakri::ClassInfo Achievements::s_Class{Nakri::DescribeClass<Achievements>("", "Achievements")};

namespace
{
using CorvaEngine::SocialPlatforms::BoolCallback;

bool NotAuthenticated()
{
    return false;
}
void SendNothing(System::String*, double, BoolCallback*) {}
void RefuseSignIn(BoolCallback* done)
{
    if (done != nullptr)
        done->Invoke(false);
}
void ShowNothing() {}
void ShowNoBanner(bool) {}

bool SocialIsAuthenticated()
{
    return CorvaEngine::Social::get_localUser()->get_authenticated();
}
void SocialReportProgress(System::String* id, double percent, BoolCallback* done)
{
    CorvaEngine::Social::ReportProgress(id, percent, done);
}
void SocialAuthenticate(BoolCallback* done)
{
    CorvaEngine::Social::get_localUser()->Authenticate(done);
}
void SocialShowAchievementsUI()
{
    CorvaEngine::Social::ShowAchievementsUI();
}
void SocialShowCompletionBanner(bool shown)
{
    CorvaEngine::Social::get_Active()->ShowDefaultAchievementCompletionBanner(shown);
}

// Both tables are filled by position, so their entries must keep the member order of
// GameSocial::Platform.
const GameSocial::Platform kStandIn = {&NotAuthenticated, &SendNothing, &RefuseSignIn, &ShowNothing, &ShowNoBanner};
const GameSocial::Platform kSocial = {&SocialIsAuthenticated, &SocialReportProgress, &SocialAuthenticate,
                                      &SocialShowAchievementsUI, &SocialShowCompletionBanner};
// Only the pointer is kept, so an installed table must stay alive for as long as it is in use.
const GameSocial::Platform* s_Platform = &kSocial;

// Static data: the collector sees these.
Achievement* s_Achievements[Achievements::kCount] = {};

// The cast is unchecked: the callback's target must be an Achievement, as it is when Report binds
// this.
void OnReportedThunk(System::Object* target, bool success)
{
    static_cast<Achievement*>(target)->OnReported(success);
}
} // namespace

bool GameSocial::IsAuthenticated()
{
    // This entry and reportProgress are called without a null test, so every platform must supply
    // both; the other three may be null.
    return s_Platform->isAuthenticated();
}

void GameSocial::ReportProgress(System::String* id, double percent, BoolCallback* done)
{
    s_Platform->reportProgress(id, percent, done);
}

void GameSocial::Authenticate(BoolCallback* done)
{
    (s_Platform->authenticate != nullptr ? s_Platform->authenticate : &RefuseSignIn)(done);
}

void GameSocial::ShowAchievementsUI()
{
    if (s_Platform->showAchievementsUI != nullptr)
        s_Platform->showAchievementsUI();
}

void GameSocial::ShowCompletionBanner(bool shown)
{
    if (s_Platform->showCompletionBanner != nullptr)
        s_Platform->showCompletionBanner(shown);
}

void GameSocial::SetPlatform(const Platform* platform)
{
    s_Platform = platform != nullptr ? platform : &kSocial;
}

const GameSocial::Platform* GameSocial::NotSignedIn()
{
    return &kStandIn;
}

Achievement* Achievement::New(System::String* id)
{
    auto* achievement = static_cast<Achievement*>(s_Class.New());
    // A null object is raised here, before the id is written through it.
    if (achievement == nullptr)
        Nakri::Raise(nullptr);
    achievement->id = id;
    return achievement;
}

void Achievement::ReportProgress(int32_t current, int32_t total)
{
    // current / 0 would report NaN (or infinity) to the platform.
    if (total <= 0)
    {
        Report(0.0);
        return;
    }
    // The casts make this a float division; as integers 3 / 4 would be 0. So 3 of 4 reports 75, 5
    // of 4 is clamped to 100, and a negative current gives 0.
    Report(double(CorvaEngine::Mathf::Clamp01(float(current) / float(total)) * 100.0f));
}

void Achievement::Report(double percent)
{
    if (!GameSocial::IsAuthenticated())
    {
        CorvaEngine::Debug::Log(System::String::New(GameLiterals::NotSignedInText));
        return;
    }
    // Binding this as the target lets OnReported name the right id in its warning, whenever the
    // answer arrives.
    GameSocial::ReportProgress(id, percent, BoolCallback::New(this, &OnReportedThunk));
}

void Achievement::OnReported(bool success)
{
    if (success)
        return;
    const std::string text =
        std::string(GameLiterals::ReportFailedPrefix) + System::String::ToUtf8(id) + GameLiterals::ReportFailedSuffix;
    CorvaEngine::Debug::LogWarning(System::String::New(text.c_str()));
}

// A null slot 0 stands for an unfilled table, so a first call of Get(2) makes entries 0, 1 and 2
// in that order. Later calls return the same objects.
Achievement* Achievements::Get(int32_t index)
{
    if (index < 0 || index >= kCount)
        Nakri::RaiseIndexOutOfRangeException();
    // The static constructor: all three at once, in order.
    if (s_Achievements[0] == nullptr)
        for (int32_t i = 0; i < kCount; ++i)
            s_Achievements[i] = Achievement::New(System::String::New(GameLiterals::AchievementIds[i]));
    return s_Achievements[index];
}

void GameSocial::Register(Nakri::ImageBuilder& image)
{
    // Abstract and sealed together are how .NET metadata marks a static class.
    image.Class<GameSocial>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&GameSocial::IsAuthenticated>("IsAuthenticated")
        .Method<&GameSocial::Authenticate>("Authenticate")
        .Method<&GameSocial::ShowAchievementsUI>("ShowAchievementsUI")
        .Method<&GameSocial::ShowCompletionBanner>("ShowCompletionBanner");
}

void Achievement::Register(Nakri::ImageBuilder& image)
{
    image.Class<Achievement>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("id", &Achievement::id)
        .Method<&Achievement::ReportProgress>("ReportProgress")
        .Method<&Achievement::Report>("Report")
        .Method<&Achievement::OnReported>("OnReported");
}

void Achievements::Register(Nakri::ImageBuilder& image)
{
    image.Class<Achievements>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeAbstract | Nakri::kTypeSealed)
        .Method<&Achievements::Get>("Get");
}
} // namespace Game
