/*
 * Runs the options panel of the level-select menu: the haptics setting, links, credits and
 * achievements sign-in. Open and Close both go through PanelTransitionRoutine, which cross-fades
 * panel and menu, keeps the panel's colliders off meanwhile and hands the focus to the side that
 * ends up visible. Toggling haptics only changes GameData and sets dirty; Close does the writing.
 * A refused sign-in swaps the achievements button for a label, which stays until the panel is next
 * opened.
 */
#include "Game/Scripts/Menus/OptionsPanel.h"

#include "Game/Scripts/Data/Achievements.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/LevelSelectScreen.h"
#include "Game/Scripts/Menus/NavElement.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/StringMembers.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using CorvaEngine::Collider;
using CorvaEngine::GameObject;
using CorvaEngine::Ref;
using CorvaEngine::WaitForSeconds;
using System::String;
using TweenEngine::EaseType;

constinit Nakri::ClassInfo OptionsPanel::s_Class{Nakri::DescribeClass<OptionsPanel>("", "OptionsPanel")};

namespace
{
constexpr EaseType kFadeEase = EaseType(17);
constexpr float kCreditsFadeTime = 1.0f;
constexpr EaseType kCreditsFadeEase = EaseType(8);

// The panel's own fades go through here to share one ease; the credits fade has another.
void Fade(GameObject* object, float alpha, float duration)
{
    GameUtil::FadeAlpha(object, kFadeEase, true, true, alpha, duration);
}

// The achievements button has to carry a NavElement, because that element is switched on and off
// directly.
NavElement* NavOf(GameObject* object)
{
    return object->GetComponent<NavElement>();
}

// The callback is a plain function with an object beside it; ShowAchievements passes the panel
// itself, which makes the cast valid.
void OnAuthenticatedThunk(System::Object* panel, bool success)
{
    static_cast<OptionsPanel*>(panel)->OnAuthenticated(success);
}
} // namespace

void OptionsPanel::Construct()
{
    // Gives the collider loops an empty list to run over until one is assigned.
    colliders = ColliderList::New();
}

void OptionsPanel::Start()
{
    if (!HapticFeedback::get_IsSupported())
    {
        hapticsRow->SetActive(false);
        hapticsLabel->SetActive(false);
        // Without any optional row the last two rows close up.
        if (!replacedRow->get_activeSelf() && !optionalRow->get_activeSelf())
        {
            CorvaEngine::Transform* upper = upperRow->get_transform();
            const CorvaEngine::Vector3 at = upper->get_localPosition();
            const float lowerY = lowerRow->get_transform()->get_localPosition().y;
            // The upper row moves by labelGap towards the lower one, whether that lies below or
            // above. With the upper row at y 40, the lower at 10 and a gap of 20, the upper row
            // ends at 20.
            const float towards = lowerY < at.y ? -labelGap : labelGap;
            upper->set_localPosition(CorvaEngine::Vector3(at.x, at.y + towards, at.z));
        }
    }
    RefreshHaptics();
}

void OptionsPanel::Open()
{
    // Only changes made from this opening on count for the save in Close.
    dirty = false;
    // The host runs the routine because the routine switches the panel's own object on and off.
    coroutineHost->StartCoroutine(Transition(true));
}

void OptionsPanel::Close()
{
    if (dirty)
        GameData::get_Instance()->Write();
    coroutineHost->StartCoroutine(Transition(false));
}

void OptionsPanel::Back()
{
    Close();
}

System::Collections::IEnumerator* OptionsPanel::Transition(bool show)
{
    return PanelTransitionRoutine(show);
}

// Takes in the back and link colliders, which DisableInput leaves as they are.
void OptionsPanel::SetCollidersEnabled(bool enabled)
{
    Ref<ColliderList> list(colliders);
    for (int32_t i = 0; i < list->Count(); ++i)
        Ref<Collider>((*list)[i])->set_enabled(enabled);
    backCollider->set_enabled(enabled);
    linkCollider->set_enabled(enabled);
}

Nakri::ScriptCoroutine OptionsPanel::PanelTransitionRoutine(bool show)
{
    // The focus is dropped for the length of the fade; each branch sets it again at its end.
    FocusManager::SetFocus(nullptr, false);
    // Fades left over from an earlier transition or a refused sign-in would pull against the new
    // ones.
    GameUtil::TargetList* fadeables = GameUtil::CollectAlphaTargets(get_gameObject(), true);
    for (int32_t i = 0; i < fadeables->Count(); ++i)
        TweenEngine::TweenManager::KillAllTweensWithTarget((*fadeables)[i]);
    // Every touchable part stays off until the transition ends, so that a
    // second tap cannot start another one half way (also on the first
    // opening, and the link too).
    SetCollidersEnabled(false);
    if (show)
    {
        get_gameObject()->SetActive(true);
        Fade(get_gameObject(), 1.0f, transitionTime);
        Fade(menuRoot.Get(), 0.0f, transitionTime);
        // Undoes what a refused sign-in left behind: the button fades back in, its element works
        // again, and hiding the label lets ShowAchievements try once more.
        Fade(achievementsButton.Get(), 1.0f, transitionTime * 0.5f);
        NavOf(achievementsButton.Get())->set_enabled(true);
        unavailableLabel->SetActive(false);
        co_yield WaitForSeconds::New(transitionTime);
        SetCollidersEnabled(true);
        FocusManager::SetFocus(NavOf(backCollider->get_gameObject()), false);
        co_return;
    }
    // The colliders stay off after closing; the next opening turns them back on.
    Fade(get_gameObject(), 0.0f, transitionTime);
    Fade(menuRoot.Get(), 1.0f, transitionTime);
    co_yield WaitForSeconds::New(transitionTime);
    // Done only after the wait, or the panel would vanish before its fade was seen.
    get_gameObject()->SetActive(false);
    FocusManager::SetFocus(NavOf(menuRoot.Get()), false);
}

void OptionsPanel::ToggleHaptics()
{
    // The setting changes in GameData at once, but writing it is left to Close.
    GameData* data = GameData::get_Instance();
    data->set_HapticsOff(!data->get_HapticsOff());
    // A change is recorded, not a difference: two toggles still save.
    dirty = true;
    HapticFeedback::Selection();
    RefreshHaptics();
}

void OptionsPanel::RefreshHaptics()
{
    // The setting is stored inverted: the mark shows when HapticsOff is false.
    hapticsOnMark->SetActive(!GameData::get_Instance()->get_HapticsOff());
}

void OptionsPanel::DisableInput()
{
    Ref<ColliderList> list(colliders);
    for (int32_t i = 0; i < list->Count(); ++i)
        Ref<Collider>((*list)[i])->set_enabled(false);
}

// The index counts from zero and must lie within OptionsLinkTexts; the callers pass 0, 2 and 3.
void OptionsPanel::OpenLink(int32_t index)
{
    CorvaEngine::Application::OpenURL(String::New(GameLiterals::OptionsLinkTexts[index]));
}

void OptionsPanel::OpenFirstLink()
{
    OpenLink(0);
}

void OptionsPanel::OpenThirdLink()
{
    OpenLink(2);
}

void OptionsPanel::OpenFourthLink()
{
    OpenLink(3);
}

void OptionsPanel::ShowCredits()
{
    // The lock goes on before the fade, and this class does not release it, as the credits follow.
    coroutineHost->SetLocked(true);
    StartCoroutine(CreditsRoutine());
}

Nakri::ScriptCoroutine OptionsPanel::CreditsRoutine()
{
    // The menu's title image covers the screen before the scene changes.
    GameUtil::TweenAlpha(coroutineHost->title.Get(), kCreditsFadeEase, 1.0f, kCreditsFadeTime);
    // The wait is as long as the tween, so the image has had its full fade when the credits are
    // called for.
    co_yield WaitForSeconds::New(kCreditsFadeTime);
    GameData::get_Instance()->ShowCredits(false);
}

// While the unavailable label is active the tap is ignored, so a refused sign-in is not repeated
// until the panel is opened again. Otherwise a signed-in player sees the achievements at once, and
// anyone else is asked to sign in, with OnAuthenticated going on from there.
void OptionsPanel::ShowAchievements()
{
    if (unavailableLabel->get_activeSelf())
        return;
    if (GameSocial::IsAuthenticated())
    {
        GameSocial::ShowAchievementsUI();
        return;
    }
    GameSocial::Authenticate(CorvaEngine::SocialPlatforms::BoolCallback::New(this, &OnAuthenticatedThunk));
}

void OptionsPanel::OnAuthenticated(bool success)
{
    CorvaEngine::Debug::Log(Nakri::StringMembers::Concat(String::New(GameLiterals::OptionsSignInText),
                                                         String::New(success ? "True" : "False")));
    if (success)
    {
        GameSocial::ShowCompletionBanner(true);
        GameSocial::ShowAchievementsUI();
        return;
    }
    NavElement* button = NavOf(achievementsButton.Get());
    // Read before the element is disabled: its disable message clears the
    // focus it holds, which would leave nothing to go back from.
    FocusManager* manager = FocusManager::Existing();
    const bool hadFocus = manager != nullptr && manager->get_Current() == button;
    FocusElement* before = hadFocus ? manager->get_Previous() : nullptr;
    button->set_enabled(false);
    // The focus returns to the element that had it before the button; if the button was not
    // focused, the focus is left alone.
    if (hadFocus)
        FocusManager::SetFocus(before, false);
    unavailableLabel->SetActive(true);
    // Disabling the NavElement stops only the gamepad; taps arrive through the collider, so that
    // goes off too.
    achievementsButton->GetComponent<Collider>()->set_enabled(false);
    Fade(achievementsButton.Get(), 0.0f, kUnavailableFadeTime);
    // The zero-length fade makes the label transparent first, so that the next one runs from 0 to
    // 1.
    Fade(unavailableLabel.Get(), 0.0f, 0.0f);
    Fade(unavailableLabel.Get(), 1.0f, kUnavailableFadeTime);
}

void OptionsPanel::Register(Nakri::ImageBuilder& image)
{
    static constexpr int32_t kDefaultCapacity = ColliderList::kDefaultCapacity;
    // Without the list's class the serializer knows no list of colliders and
    // leaves the field out of the scene's data.
    image.Class<ColliderList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {Nakri::ClassOf<Collider*>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, Nakri::kFieldPrivate)
        .Field("_items", &ColliderList::_items, Nakri::kFieldPrivate)
        .Field("_size", &ColliderList::_size, Nakri::kFieldPrivate)
        .Field("_version", &ColliderList::_version, Nakri::kFieldPrivate);
    // OpenLink itself is not registered, only its three wrappers, which take no arguments.
    image.Class<OptionsPanel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("menuRoot", &OptionsPanel::menuRoot)
        .Field("backCollider", &OptionsPanel::backCollider)
        .Field("linkCollider", &OptionsPanel::linkCollider)
        .Field("unavailableLabel", &OptionsPanel::unavailableLabel)
        .Field("achievementsButton", &OptionsPanel::achievementsButton)
        .Field("replacedRow", &OptionsPanel::replacedRow)
        .Field("optionalRow", &OptionsPanel::optionalRow)
        .Field("lowerRow", &OptionsPanel::lowerRow)
        .Field("upperRow", &OptionsPanel::upperRow)
        .Field("hapticsRow", &OptionsPanel::hapticsRow)
        .Field("hapticsOnMark", &OptionsPanel::hapticsOnMark)
        .Field("hapticsLabel", &OptionsPanel::hapticsLabel)
        .Field("labelGap", &OptionsPanel::labelGap)
        .Field("colliders", &OptionsPanel::colliders)
        .Field("coroutineHost", &OptionsPanel::coroutineHost)
        .Field("transitionTime", &OptionsPanel::transitionTime)
        .Field("dirty", &OptionsPanel::dirty, Nakri::kFieldPrivate)
        .Constructor<&OptionsPanel::Construct>()
        .Method<&OptionsPanel::Start>("Start", Nakri::kMethodPrivate)
        .Method<&OptionsPanel::Open>("Open")
        .Method<&OptionsPanel::Close>("Close")
        .Method<&OptionsPanel::Back>("Back")
        .Method<&OptionsPanel::Transition>("Transition")
        .Method<&OptionsPanel::ToggleHaptics>("ToggleHaptics")
        .Method<&OptionsPanel::RefreshHaptics>("RefreshHaptics")
        .Method<&OptionsPanel::DisableInput>("DisableInput")
        .Method<&OptionsPanel::OpenFirstLink>("OpenFirstLink")
        .Method<&OptionsPanel::OpenThirdLink>("OpenThirdLink")
        .Method<&OptionsPanel::OpenFourthLink>("OpenFourthLink")
        .Method<&OptionsPanel::ShowCredits>("ShowCredits")
        .Method<&OptionsPanel::ShowAchievements>("ShowAchievements")
        .Method<&OptionsPanel::OnAuthenticated>("OnAuthenticated");
}
} // namespace Game
