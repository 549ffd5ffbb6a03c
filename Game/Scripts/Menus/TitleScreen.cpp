/*
 * Runs the title scene as a chain of coroutines. Awake hides what must not show yet and switches
 * the emitters off, and Start launches IntroRoutine, which plays the two panels if showPanels is
 * set and then hands over to TitleRoutine. That one signs in, loads the background level, wakes
 * the emitters and fades the labels in. StartGame launches StartRoutine, which fades to the
 * overlay and leaves for the menu or the first level. The routines talk to the tap handlers
 * through skipPanel, and the start label's collider decides when a press can arrive.
 */
#include "Game/Scripts/Menus/TitleScreen.h"

#include "Game/Scripts/Audio/Music.h"
#include "Game/Scripts/Data/Achievements.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/iCloudUtility.h"
#include "Game/Scripts/Echo/AmbientPulseEmitter.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Levels/Level.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Screen.h"
#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game
{
using CorvaEngine::WaitForSeconds;
using Nakri::StringMembers;
using System::String;
using TweenEngine::EaseType;

constinit Nakri::ClassInfo PanelTiming::s_Class{Nakri::DescribeClass<PanelTiming>("", "PanelTiming")};
constinit Nakri::ClassInfo TitleScreen::s_Class{Nakri::DescribeClass<TitleScreen>("", "TitleScreen")};

bool TitleScreen::showPanels = false;

namespace
{
constexpr int32_t kFrameRate = 60;
constexpr int32_t kNeverSleep = -1;
constexpr float kPreviousMusicFadeOut = 2.0f;
constexpr float kFirstWait = 0.3f;
constexpr float kBackgroundWait = 1.0f;
// Both the length of the label tweens and the wait after them, so focus is set only once the fade
// has run its time.
constexpr float kTitleFadeTime = 3.0f;
constexpr EaseType kTitleFadeEase = EaseType(9);
// Shared by the overlay tween, the music stop and the wait before leaving, so that all three end
// together.
constexpr float kStartFadeTime = 2.0f;
constexpr EaseType kStartFadeEase = EaseType(8);

// Static data: the collector sees it.
CorvaEngine::SocialPlatforms::BoolCallback* s_SignInCallback = nullptr;

// The first parameter is the callback's target, which is null here because SignIn creates the
// callback without one. The result is boxed since the formatter takes objects.
void OnSignedIn(System::Object*, bool success)
{
    CorvaEngine::Debug::Log(
        StringMembers::Format(String::New(GameLiterals::TitleSignInFormat), Nakri::Box<bool>::New(success)));
    if (success)
        GameSocial::ShowCompletionBanner(true);
}
} // namespace

// A failed allocation ends in Raise before any field is written.
PanelTiming* PanelTiming::New(float delay, float duration, int32_t ease)
{
    auto* timing = static_cast<PanelTiming*>(s_Class.New());
    if (timing == nullptr)
        Nakri::Raise(nullptr);
    timing->delay = delay;
    timing->duration = duration;
    timing->ease = ease;
    return timing;
}

// IntroRoutine reads the flag only after its first wait, so a request made during that wait still
// counts. StartRoutine clears it.
void TitleScreen::RequestPanels()
{
    showPanels = true;
}

// The callback is created on the first call and reused by later ones, as it holds no reference to
// a particular title screen.
void TitleScreen::SignIn()
{
    if (s_SignInCallback == nullptr)
        s_SignInCallback = CorvaEngine::SocialPlatforms::BoolCallback::New(nullptr, &OnSignedIn);
    GameSocial::Authenticate(s_SignInCallback);
}

void TitleScreen::Awake()
{
    CorvaEngine::Application::set_targetFrameRate(kFrameRate);
    iCloudUtility::Init();
    HapticFeedback::Init();
    CorvaEngine::Screen::set_sleepTimeout(kNeverSleep);
    Music::Play(music.Get(), true, musicFadeIn, kPreviousMusicFadeOut);
    // Whole objects are switched off here; PanelRoutine and TitleRoutine switch each back on when
    // its turn comes.
    panelB->SetActive(false);
    panelA->SetActive(false);
    introRoot->SetActive(false);
    // Only the components are disabled, not their objects. TitleRoutine enables them after loading
    // the background level, whose objects they need as points.
    CorvaEngine::Ref<EmitterList> list(emitters);
    for (int32_t i = 0; i < list->Count(); ++i)
        CorvaEngine::Ref<AmbientPulseEmitter>((*list)[i])->set_enabled(false);
}

void TitleScreen::Start()
{
    // The labels start transparent because TitleRoutine tweens their alpha up to 1.
    startLabel->set_alpha(0.0f);
    titleLabel->set_alpha(0.0f);
    // With no version text to show, the two moved components take the world positions of their
    // targets. This happens before the intro starts, so no jump is seen during it.
    String* version = versionLabel->get_text();
    if (version == nullptr || version->GetLength() == 0)
    {
        movedA->get_transform()->set_position(targetA->get_position());
        movedB->get_transform()->set_position(targetB->get_position());
    }
    StartCoroutine(IntroRoutine());
}

// Sets a flag that PanelRoutine polls once a frame. Both handlers can share it because the panels
// run one after the other and each run clears it first.
void TitleScreen::SkipPanelA()
{
    skipPanel = true;
}

void TitleScreen::SkipPanelB()
{
    skipPanel = true;
}

void TitleScreen::CountTap()
{
    ++tapCount;
}

void TitleScreen::StartGame()
{
    StartCoroutine(StartRoutine());
}

// Each nested routine is yielded, so it finishes before the next begins: panel A, panel B, then
// the title.
Nakri::ScriptCoroutine TitleScreen::IntroRoutine()
{
    co_yield WaitForSeconds::New(kFirstWait);
    if (showPanels)
    {
        co_yield PanelRoutine(panelA.Get(), panelAIn, panelAOut);
        co_yield PanelRoutine(panelB.Get(), panelBIn, panelBOut);
    }
    co_yield TitleRoutine();
}

// With an in timing of delay 1 and duration 2 and an out timing of delay 3 and duration 1, the
// panel stays invisible for 1 second, fades in for 2, holds for 3 and fades out for 1. A tap
// during the first delay is only noticed when that delay is over.
Nakri::ScriptCoroutine TitleScreen::PanelRoutine(CorvaEngine::GameObject* panel, PanelTiming* in, PanelTiming* out)
{
    CorvaEngine::Ref<PanelTiming> fadeIn(in);
    CorvaEngine::Ref<PanelTiming> fadeOut(out);
    // Cleared on entry, or a tap that ended panel A would end panel B as well.
    skipPanel = false;
    panel->SetActive(true);
    // A fade of zero length makes the panel invisible in the same step that activates it, so it
    // does not flash up before the delay.
    GameUtil::FadeOut(panel, EaseType(fadeIn->ease), true, true, 0.0f);
    co_yield WaitForSeconds::New(fadeIn->delay);
    GameUtil::FadeIn(panel, EaseType(fadeIn->ease), true, true, fadeIn->duration);
    const float t0 = CorvaEngine::Time::get_time();
    // One wait covers both the fade in and the hold, 2 + 3 = 5 seconds in the example above, and
    // lets a tap cut either short.
    while (CorvaEngine::Time::get_time() - t0 < fadeIn->duration + fadeOut->delay && !skipPanel)
        co_yield nullptr;
    // A skipped panel gets no fade out and disappears at once. A tap during the fade out no longer
    // changes anything.
    if (!skipPanel)
    {
        GameUtil::FadeOut(panel, EaseType(fadeOut->ease), true, true, fadeOut->duration);
        co_yield WaitForSeconds::New(fadeOut->duration);
    }
    panel->SetActive(false);
}

// The start label's object must carry a Collider, as the result is used directly.
void TitleScreen::SetStartColliderEnabled(bool enabled)
{
    startLabel->get_gameObject()->GetComponent<CorvaEngine::Collider>()->set_enabled(enabled);
}

void TitleScreen::GiveEmitterPoints(AmbientPulseEmitter* emitter)
{
    // A missing format names nothing: the emitter keeps no points.
    if (emitter->nameFormat == nullptr)
        return;
    // The level must be loaded first, because names are looked up among its objects. A format such
    // as "P{0}" tries P0 to P19; a missing number is passed over and does not end the search.
    // Points are added to those the emitter already has.
    CorvaEngine::Ref<AmbientPulseEmitter::TransformList> points(emitter->emitters);
    for (int32_t j = 0; j < kEmitterPoints; ++j)
    {
        String* name = StringMembers::Format(emitter->nameFormat, Nakri::Box<int32_t>::New(j));
        if (levelManager->HasObject(name))
            points->Add(levelManager->GetObject(name)->get_transform());
    }
}

Nakri::ScriptCoroutine TitleScreen::TitleRoutine()
{
    SignIn();
    introRoot->SetActive(true);
    // The alpha is cleared before the overlay is activated, so an opaque overlay never covers the
    // title. It stays active and transparent until StartRoutine tweens it.
    fadeOverlay->set_Alpha(0.0f);
    fadeOverlay->get_gameObject()->SetActive(true);
    // A background level that does not build leaves the title without its
    // echoes; it must not end the program, as a script exception would.
    if (System::Exception* raised =
            Nakri::RunGuarded([&] { levelManager->LoadLevel(backgroundLevel.Get(), 0, false); }))
        CorvaEngine::Debug::LogError(raised->GetMessage());
    // No press may start the game until the labels begin to appear.
    SetStartColliderEnabled(false);
    co_yield WaitForSeconds::New(kBackgroundWait);

    CorvaEngine::Ref<EmitterList> list(emitters);
    for (int32_t i = 0; i < list->Count(); ++i)
    {
        CorvaEngine::Ref<AmbientPulseEmitter> emitter((*list)[i]);
        emitter->set_enabled(true);
        GiveEmitterPoints(emitter.Get());
        // Shifts each emitter's timer by its place in the list so that they do not pulse in step:
        // with a stagger of 0.2 the fifth one, i = 4, is moved by 0.8.
        emitter->timer += float(i) * emitterStagger;
    }
    co_yield WaitForSeconds::New(introWait);

    GameUtil::TweenAlpha(titleLabel.Get(), kTitleFadeEase, 1.0f, kTitleFadeTime);
    GameUtil::TweenAlpha(startLabel.Get(), kTitleFadeEase, 1.0f, kTitleFadeTime);
    // The collider works from the beginning of the fade, so the game can be started before the
    // label is fully visible. The label's UI item is held back until the fade is over.
    SetStartColliderEnabled(true);
    CorvaEngine::Ref<PixToolkit::PixUIItem> item(startLabel->GetComponent<PixToolkit::PixUIItem>());
    item->set_enabled(false);
    co_yield WaitForSeconds::New(kTitleFadeTime);

    item->set_enabled(true);
    FocusManager::SetFocus(startLabel->GetComponent<FocusElement>());
}

Nakri::ScriptCoroutine TitleScreen::StartRoutine()
{
    // The collider goes first, so that no further tap reaches the label during the fade.
    SetStartColliderEnabled(false);
    // A press can come while the label is still fading in, and that tween would otherwise go on
    // working on its alpha.
    TweenEngine::TweenManager::KillAllTweensWithTarget(startLabel.Get());
    CorvaEngine::Ref<EmitterList> list(emitters);
    for (int32_t i = 0; i < list->Count(); ++i)
        CorvaEngine::Ref<AmbientPulseEmitter>((*list)[i])->get_gameObject()->SetActive(false);
    fadeOverlay->get_gameObject()->SetActive(true);
    GameUtil::TweenAlpha(fadeOverlay.Get(), kStartFadeEase, 1.0f, kStartFadeTime);
    GameData* data = GameData::get_Instance();
    // Without progress the first level comes next and the title music ends with the fade. With
    // progress the menu follows and the music is left playing.
    if (data->get_NormalProgress() == 0)
        Music::Stop(false, kStartFadeTime);
    co_yield WaitForSeconds::New(kStartFadeTime);

    showPanels = false;
    if (data->get_NormalProgress() > 0)
    {
        // The hard progress is used once the normal chain is past its second mark, the normal
        // progress before that. A normal progress of 12 short of the mark gives ShowMenu(0, 12,
        // 12).
        const int32_t at = data->PastSecondMarkNormal() ? data->get_HardProgress() : data->get_NormalProgress();
        // The entry pan from the chain's start to the progress card.
        data->ShowMenu(0, at, at);
    }
    else
        data->StartLevel(0, 0);
}

void PanelTiming::Register(Nakri::ImageBuilder& image)
{
    image.Class<PanelTiming>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("delay", &PanelTiming::delay)
        .Field("duration", &PanelTiming::duration)
        .Field("ease", &PanelTiming::ease);
}

void TitleScreen::Register(Nakri::ImageBuilder& image)
{
    // Static because its address is handed to the class description and must stay valid after this
    // method returns.
    static constexpr int32_t kDefaultCapacity = EmitterList::kDefaultCapacity;
    // Without the list's class the serializer knows no list of emitters and
    // leaves the field out of the scene's data.
    image.Class<EmitterList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class,
                           {Nakri::ClassOf<AmbientPulseEmitter*>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &EmitterList::_items, Nakri::kFieldPrivate)
        .Field("_size", &EmitterList::_size, Nakri::kFieldPrivate)
        .Field("_version", &EmitterList::_version, Nakri::kFieldPrivate);
    image.Class<TitleScreen>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("showPanels", &TitleScreen::showPanels)
        .Field("fadeOverlay", &TitleScreen::fadeOverlay)
        .Field("startLabel", &TitleScreen::startLabel)
        .Field("titleLabel", &TitleScreen::titleLabel)
        .Field("levelManager", &TitleScreen::levelManager)
        .Field("backgroundLevel", &TitleScreen::backgroundLevel)
        .Field("emitters", &TitleScreen::emitters)
        .Field("emitterStagger", &TitleScreen::emitterStagger)
        .Field("introWait", &TitleScreen::introWait)
        .Field("introRoot", &TitleScreen::introRoot)
        .Field("panelB", &TitleScreen::panelB)
        .Field("panelA", &TitleScreen::panelA)
        .Field("targetA", &TitleScreen::targetA)
        .Field("targetB", &TitleScreen::targetB)
        .Field("movedA", &TitleScreen::movedA)
        .Field("versionLabel", &TitleScreen::versionLabel)
        .Field("movedB", &TitleScreen::movedB)
        .Field("panelAIn", &TitleScreen::panelAIn)
        .Field("panelAOut", &TitleScreen::panelAOut)
        .Field("panelBIn", &TitleScreen::panelBIn)
        .Field("panelBOut", &TitleScreen::panelBOut)
        .Field("skipPanel", &TitleScreen::skipPanel)
        .Field("music", &TitleScreen::music)
        .Field("musicFadeIn", &TitleScreen::musicFadeIn)
        .Field("tapCount", &TitleScreen::tapCount)
        .Method<&TitleScreen::RequestPanels>("RequestPanels")
        .Method<&TitleScreen::SignIn>("SignIn")
        .Method<&TitleScreen::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&TitleScreen::Start>("Start", Nakri::kMethodPrivate)
        .Method<&TitleScreen::SkipPanelA>("SkipPanelA")
        .Method<&TitleScreen::SkipPanelB>("SkipPanelB")
        .Method<&TitleScreen::CountTap>("CountTap")
        .Method<&TitleScreen::StartGame>("StartGame");
}
} // namespace Game
