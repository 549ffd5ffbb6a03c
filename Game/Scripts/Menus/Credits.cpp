/*
 * Runs the credits scene from entry to exit. Start picks the parameter that says whether the scene
 * follows the end of the game, sets up the overlay, puts the roll at its start point and starts
 * RollRoutine. The routine compares the scroller with the end mark once per frame and then hands
 * over to Leave, while Skip goes straight to BackToMenu. Both ways out take the mode and progress
 * from GameData, and both set the time scale back to 1 first, because it is global and not tied to
 * this scene.
 */
#include "Game/Scripts/Menus/Credits.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Time;

constinit Nakri::ClassInfo Credits::s_Class{Nakri::DescribeClass<Credits>("", "Credits")};

namespace
{
constexpr int32_t kHardMode = 1;
constexpr int32_t kReturnSequence = 2;
constexpr int32_t kHardModeReveal = 3;
constexpr float kOverlayFadeTime = 2.0f;
constexpr TweenEngine::EaseType kOverlayEase = TweenEngine::EaseType(17);
} // namespace

void Credits::Start()
{
    // A scene parameter of another type casts to null, and then defaultFromGameEnd decides; Leave
    // reads the parameter chosen here.
    parameter = Nakri::TryCast<CreditsParameter>(GameData::get_Instance()->sceneParameter);
    if (parameter == nullptr)
        parameter = CreditsParameter::New(defaultFromGameEnd);
    if (parameter->fromGameEnd)
        overlay->SetActive(false);
    else
    {
        // The zero-length fade-out comes first, so that the two-second fade-in starts from a
        // faded-out overlay.
        GameUtil::FadeOut(overlay.Get(), kOverlayEase, true, true, 0.0f);
        GameUtil::FadeIn(overlay.Get(), kOverlayEase, true, true, kOverlayFadeTime);
    }
    rollRoot->get_transform()->set_position(startPoint->get_position());
    StartCoroutine(RollRoutine());
}

void Credits::OpenLink()
{
    CorvaEngine::Application::OpenURL(linkUrl);
}

void Credits::Skip()
{
    // Skipped with a finger still down, the fast-forward would outlive the
    // scene.
    Time::set_timeScale(1.0f);
    BackToMenu();
}

void Credits::BackToMenu()
{
    GameData* data = GameData::get_Instance();
    // In hard mode with a hard progress of 7 the call becomes ShowMenu(2, 7, 7); the other mode's
    // progress plays no part.
    const int32_t progress = data->get_Mode() == kHardMode ? data->get_HardProgress() : data->get_NormalProgress();
    data->ShowMenu(kReturnSequence, progress, progress);
}

Nakri::ScriptCoroutine Credits::RollRoutine()
{
    while (scroller->get_position().y < endMark->get_position().y)
    {
        // Written anew each frame, so that a released finger brings the scale back to 1; a
        // scroller already at the mark skips the loop entirely.
        Time::set_timeScale(CorvaEngine::Input::GetMouseButton(0) ? fastForward : 1.0f);
        co_yield nullptr;
    }
    Time::set_timeScale(1.0f);
    Leave();
}

void Credits::Leave()
{
    if (!parameter->fromGameEnd)
    {
        BackToMenu();
        return;
    }
    GameData* data = GameData::get_Instance();
    // After a game end in normal mode, a hard progress of 3 leads to the normal mode's card, while
    // 0 leads to the reveal.
    if (data->get_Mode() == kHardMode)
        data->ShowMenu(kReturnSequence, data->get_HardProgress(), data->get_HardProgress());
    else if (data->get_HardProgress() != 0)
        BackToMenu();
    else
        // The first finish of the game: the hard mode's reveal.
        data->ShowMenu(kHardModeReveal, 0, 0);
}

void Credits::Register(Nakri::ImageBuilder& image)
{
    image.Class<Credits>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("rollRoot", &Credits::rollRoot)
        .Field("scroller", &Credits::scroller)
        .Field("endMark", &Credits::endMark)
        .Field("startPoint", &Credits::startPoint)
        .Field("overlay", &Credits::overlay)
        .Field("linkUrl", &Credits::linkUrl)
        .Field("fastForward", &Credits::fastForward)
        .Field("parameter", &Credits::parameter)
        .Field("defaultFromGameEnd", &Credits::defaultFromGameEnd)
        .Method<&Credits::Start>("Start", Nakri::kMethodPrivate)
        .Method<&Credits::OpenLink>("OpenLink")
        .Method<&Credits::Skip>("Skip")
        .Method<&Credits::BackToMenu>("BackToMenu");
}
} // namespace Game
