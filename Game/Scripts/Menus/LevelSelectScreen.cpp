/*
 * Builds the level-select chain from the level list and the player's progress, then runs the entry
 * sequence that the scene parameter asks for. Awake prepares the parameter and a private copy of
 * the levels, and Start trims the copy, builds the cards and starts one coroutine. Update turns
 * drags, glides and focus moves into the x of scrollTarget and places the camera between
 * scrollTarget and followTarget. The coroutines steer that same camera through followBlend and
 * zoomBlend, and use locked and userControl to keep the player's input out while they run.
 */
#include "Game/Scripts/Menus/LevelSelectScreen.h"

#include "Game/GamepadKit/GamepadDevice.h"
#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Audio/Music.h"
#include "Game/Scripts/Data/DeviceServices.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/LevelAnalytics.h"
#include "Game/Scripts/Echo/RunningAverage.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/GameUtil.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/LevelCard.h"
#include "Game/Scripts/Menus/OptionsPanel.h"
#include "Game/Scripts/Menus/RepeatInput.h"
#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "Game/Tween/Easing.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Managed/CorvaEngine/Application.h"
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Input.h"
#include "Managed/CorvaEngine/Joint2D.h"
#include "Managed/CorvaEngine/Mathf.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Random.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Managed/CorvaEngine/RuntimeHandles.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Checked.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Game
{
constinit Nakri::ClassInfo LevelSelectFocus::s_Class{Nakri::DescribeClass<LevelSelectFocus>("", "LevelSelectFocus")};
constinit Nakri::ClassInfo LevelSelectScreen::s_Class{Nakri::DescribeClass<LevelSelectScreen>("", "LevelSelectScreen")};

namespace
{
namespace L = GameLiterals;
using CorvaEngine::Transform;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using TweenEngine::EaseType;

// Has the same value as LevelCard::kHardMode and is compared with the mode GameData holds, so the
// two constants have to change together.
constexpr int32_t kSelectHardMode = 1;
constexpr int32_t kMouseButton = 0;
constexpr float kButtonFade = 1.5f;
constexpr float kTitleFade = 2.0f;
constexpr float kSelectFade = 2.0f;
constexpr float kFocusScrollTime = 0.4f;
constexpr float kLeaveFade = 0.5f;
constexpr float kLeaveTime = 2.0f;
constexpr float kModeSwitchWait = 0.5f;
constexpr float kRestartWait = 1.0f;
constexpr float kReturnZoomOut = 2.0f;
constexpr float kRevealOffset = 1000.0f;
constexpr float kRevealWait = 1.0f;
constexpr float kRevealPan = 5.0f;
constexpr float kRevealButtonFade = 1.0f;
constexpr float kRevealButtonWait = 2.0f;
constexpr float kRevealModeWait = 1.0f;
constexpr float kCardRevealTime = 1.0f;
constexpr float kMusicFade = 2.0f;
constexpr float kWaveSeedScale = 10000.0f;

System::String* SelectText(const char* text)
{
    return System::String::New(text);
}

// Tweens a float property of the target, found by its name, to the end value. The name has to
// match a member of the target's class. A delay of zero or less leaves the config without one.
TweenEngine::Tween* TweenFloat(System::Object* target, const char* property, float end, float duration, EaseType ease,
                               float delay = 0.0f)
{
    TweenEngine::TweenConfig* config =
        TweenEngine::TweenConfig::New()->FloatMember(SelectText(property), end)->SetEaseType(ease);
    if (delay > 0.0f)
        config->SetDelay(delay);
    return TweenEngine::TweenManager::To(target, duration, config);
}

// Accepts null, so a caller need not know whether its tween was ever started. The caller clears
// its own pointer afterwards.
void KillSelectTween(TweenEngine::Tween* tween)
{
    if (tween != nullptr)
        tween->Destroy();
}

float LocalX(Transform* transform)
{
    return transform->get_localPosition().x;
}
} // namespace

LevelSelectFocus* LevelSelectFocus::New()
{
    auto* focus = static_cast<LevelSelectFocus*>(s_Class.New());
    if (focus == nullptr)
        Nakri::Raise(nullptr);
    return focus;
}

void LevelSelectFocus::FocusPrevious()
{
    // Stops at the first card. The focus is set again even when the index stays the same, so the
    // element keeps it at the end of the chain.
    index = std::max(0, index - 1);
    FocusManager::SetFocus(element.Get());
}

void LevelSelectFocus::FocusNext()
{
    // Stops at the progress index: with a progress of 4 the focus goes no further than card 4,
    // although card 5 is shown as the next one.
    index = std::min(index + 1, GameData::get_Instance()->get_NormalProgress());
    FocusManager::SetFocus(element.Get());
}

// Creates the helper objects that Update and BuildChain use without a null check, so this has to
// run before Awake and Start.
void LevelSelectScreen::Construct()
{
    cards = CardList::New();
    dragAverage = RunningAverage::New(4);
    leftRepeat = RepeatInput::New();
    rightRepeat = RepeatInput::New();
    focus = LevelSelectFocus::New();
}

void LevelSelectScreen::Awake()
{
    levelList = LevelList::get_Instance();
    GameData* data = GameData::get_Instance();
    if (modeButton)
    {
        // A fade of zero length makes the button opaque at once. Whether it is shown at all then
        // depends on the player's progress.
        GameUtil::FadeIn(modeButton.Get(), EaseType::ExpoOut, true, true, 0.0f);
        modeButton->SetActive(data->PastSecondMarkNormal());
    }
    Music::Play(music.Get(), true, kMusicFade, kMusicFade);
    if (const AnalyticsTracker::Hits* tracker = AnalyticsTracker::get_Shared())
        tracker->screenView(SelectText(L::LevelSelectScreenName));
    if (popup)
    {
        popup->get_gameObject()->SetActive(false);
        GameUtil::FadeOut(popup->get_gameObject(), EaseType::ExpoOut, true, true, 0.0f);
    }
    // Null when the scene was opened without a parameter or with one of another class. The scene's
    // default values then stand in, and testFlag lets SetCardStates use the test limits.
    parameter = Nakri::TryCast<LevelSelectParameter>(data->sceneParameter);
    if (parameter == nullptr)
    {
        parameter = LevelSelectParameter::New(defaultType, defaultCurrent, defaultNext);
        parameter->testFlag = true;
    }
    // A copy, because Start removes levels from its end. Trimming the shared list itself would
    // shorten it for its other users.
    levels = LevelList::Levels::New();
    levels->AddRange(levelList->levels.Get());
}

void LevelSelectScreen::Start()
{
    // Hides the buttons at once; the entry sequences that give the player control fade them in
    // again at their end.
    FadeButtons(false, 0.0f);
    CorvaEngine::Application::set_targetFrameRate(60);
    // The screen shows the levels up to two beyond the progress.
    const int32_t shown = GameData::get_Instance()->get_NormalProgress() + 3;
    // With a progress of 4, shown is 7 and levels 0 to 6 stay. A shorter list is left as it is.
    // EndChainAfterProgress later hides the seventh card.
    while (levels->Count() > shown)
        levels->RemoveAt(levels->Count() - 1);
    // Has to follow the trimming, since current and next are used as card indices and the trimmed
    // list may be shorter than they expect.
    ClampParameter();

    // Both targets are the same at first, so followBlend has no effect on the camera until a zoom
    // picks a card.
    followTarget = scrollTarget;
    if (title)
    {
        title->set_Alpha(1.0f);
        title->get_gameObject()->SetActive(true);
        GameUtil::TweenAlpha(title.Get(), EaseType::CubicIn, 0.0f, kTitleFade);
    }
    cardTemplate->SetActive(false);
    BuildChain();

    switch (parameter->type)
    {
    case kEntryPan:
        // The handle is kept so that a press can stop this pan in StartDrag. The other sequences
        // lock the screen and are not cut short.
        introRoutine = StartCoroutine(EntryPan(true));
        break;
    case kAdvance:
        StartCoroutine(Advance());
        break;
    case kReturn:
        StartCoroutine(Return());
        break;
    case kHardModeReveal:
        StartCoroutine(HardModeReveal());
        break;
    default:
        break;
    }
}

// Keeps both indices within the level list. For an empty list last is 0 rather than -1, which
// keeps the lower bound from passing the upper one, as std::clamp requires.
void LevelSelectScreen::ClampParameter()
{
    const int32_t last = std::max(0, levels->Count() - 1);
    parameter->current = std::clamp(parameter->current, 0, last);
    parameter->next = std::clamp(parameter->next, 0, last);
}

void LevelSelectScreen::BuildChain()
{
    const int32_t count = levels->Count();
    // One random seed for the whole chain shifts the sine wave, so neighbouring cards lie on one
    // smooth curve that differs from visit to visit. The random range adds a separate offset for
    // each card.
    const float seed = CorvaEngine::Random::get_value();
    for (int32_t i = 0; i < count; ++i)
    {
        const float y = CorvaEngine::Random::Range(waveMin, waveMax) +
                        std::sin(seed * kWaveSeedScale + float(i) * waveStep) * waveAmplitude;
        auto* copy = Nakri::TryCast<CorvaEngine::GameObject>(CorvaEngine::Object::Instantiate(
            cardTemplate.Get(), Vector3(float(i) * spacing, y, 0.0f), CorvaEngine::Quaternion::get_identity()));
        if (copy == nullptr)
            Nakri::RaiseNullReferenceException();
        copy->SetActive(true);
        cards->Add(copy->GetComponent<LevelCard>());
    }
    cardCount = count;
    // Linking needs a second pass, because a card's right joint and its next transform refer to a
    // card that the first pass has not created yet at that point.
    for (int32_t j = 0; j < count; ++j)
    {
        LevelCard* card = (*cards)[j];
        card->screen = this;
        card->next = j + 1 < count ? (*cards)[j + 1]->get_transform() : nullptr;
        Level* level = (*levels)[j];
        if (level == nullptr)
        {
            CorvaEngine::Debug::LogError(SelectText((std::string(L::MissingLevelError) + std::to_string(j)).c_str()));
            // The card stays in the list so that card and level indices still match, but it gets
            // no links, text or lock states.
            continue;
        }
        LinkCard(j);
        SetCardStates(j, level);
    }
    EndChainAfterProgress();
    if (slider)
    {
        Vector3 at = slider->get_localPosition();
        at.x = spacing * float(cardCount);
        slider->set_localPosition(at);
    }
}

// Joins card j to the bodies on both sides. The end cards have no neighbour there and hang from
// fixed points one spacing further out: with 5 cards at 0 to 4 spacings, the anchors lie at -1 and
// 5 spacings.
void LevelSelectScreen::LinkCard(int32_t j)
{
    const int32_t count = cards->Count();
    LevelCard* card = (*cards)[j];
    if (j == 0)
    {
        card->leftJoint->set_connectedBody(nullptr);
        card->leftJoint->set_connectedAnchor(Vector2(-spacing, 0.0f));
    }
    else
        card->leftJoint->set_connectedBody((*cards)[j - 1]->body.Get());
    if (j == count - 1)
    {
        card->rightJoint->set_connectedBody(nullptr);
        card->rightJoint->set_connectedAnchor(Vector2(spacing * float(count), 0.0f));
    }
    else
        card->rightJoint->set_connectedBody((*cards)[j + 1]->body.Get());
}

void LevelSelectScreen::SetCardStates(int32_t j, Level* level)
{
    LevelCard* card = (*cards)[j];
    bool lockedNormal = false, markA = false, lockedHard = false, markB = false;
    // The test limits need both flags: testMode set in the scene and a parameter that Awake made
    // from the defaults. With testLockedFrom at 3, cards 0 to 2 are open and card 3 onwards is
    // locked.
    if (parameter->testFlag && testMode)
    {
        lockedNormal = j >= testLockedFrom;
        markA = j < testMarkABelow;
        lockedHard = j >= testHardLockedFrom;
        markB = j < testMarkBBelow;
    }
    else
    {
        GameData* data = GameData::get_Instance();
        // A level with the reached tag is open in both modes whatever the saved progress says. The
        // marks stay false on this path.
        const bool reached = level->levelTag == Level::kReachedTag;
        lockedNormal = !(reached || data->ReachedNormal(j));
        lockedHard = !(reached || data->ReachedBoth(j));
    }
    card->SetLevel(level->get_DisplayName(), j, level->index);
    card->SetLockedNormal(lockedNormal);
    card->SetMarkA(markA);
    card->SetLockedHard(lockedHard);
    card->SetMarkB(markB);
}

// Makes the card after the progress the visible end of the chain. With a progress of 4 and 7
// cards, card 5 becomes the next card, card 6 is hidden and cardCount drops to 6, while the list
// still holds 7. When the progress is at the last card there is nothing to end and the chain stays
// as built.
void LevelSelectScreen::EndChainAfterProgress()
{
    const int32_t p = GameData::get_Instance()->get_NormalProgress();
    if (p + 1 >= cards->Count())
        return;
    LevelCard* last = (*cards)[p + 1];
    last->ShowAsNext();
    if (CorvaEngine::Rigidbody2D* neighbour = last->rightJoint->get_connectedBody())
    {
        // Pins the joint to where the neighbour stands now before letting go of its body, so the
        // last card keeps its place when the neighbour is switched off.
        const Vector3 at = neighbour->get_transform()->get_position();
        last->rightJoint->set_connectedAnchor(Vector2(at.x, at.y));
        last->rightJoint->set_connectedBody(nullptr);
    }
    if (p + 2 < cards->Count())
    {
        last->UseLongConnector();
        (*cards)[p + 2]->get_gameObject()->SetActive(false);
        --cardCount;
    }
}

void LevelSelectScreen::Update()
{
    GamepadKit::GamepadDevice* device = GamepadKit::GamepadManager::get_ActiveDevice();
    // The repeat inputs are updated even while the popup is open, so their state follows the
    // stick; just the focus moves are held back.
    leftRepeat->Update(device->get_Direction()->get_Left(), nullptr, 0.0f);
    rightRepeat->Update(device->get_Direction()->get_Right(), nullptr, 0.0f);
    if (!popup || !popup->get_gameObject()->get_activeInHierarchy())
    {
        const int32_t before = focus->index;
        if (leftRepeat->get_Fired())
            focus->FocusPrevious();
        else if (rightRepeat->get_Fired())
            focus->FocusNext();
        // At either end of the chain the index does not change, and the camera is not scrolled
        // again.
        if (focus->index != before)
            ScrollToFocus();
    }

    Transform* target = scrollTarget.Get();
    float x = target->get_position().x;
    if (!locked)
    {
        const float pointerX = CorvaEngine::Input::get_mousePosition().x;
        if (CorvaEngine::Input::GetMouseButtonDown(kMouseButton))
        {
            // StartDrag returns at once when dragging is set, so it has to be called before the
            // flag is raised here.
            StartDrag();
            dragging = true;
            dragStartX = pointerX;
            dragAverage->Clear();
        }
        if (CorvaEngine::Input::GetMouseButtonUp(kMouseButton))
        {
            EndDrag();
            // The release frame already glides. velocity is a distance per frame, as it averages
            // the drag steps of single frames, and so it is added without the frame time.
            x += velocity;
        }
        else if (dragging)
        {
            if (CorvaEngine::Input::GetMouseButton(kMouseButton))
            {
                // Turns screen pixels into world units. At 2 pixels per unit, a finger moving 20
                // pixels right gives a delta of 10 and the view moves 10 units left, so the chain
                // follows the finger.
                const float delta = (pointerX - dragStartX) / camera->get_ScreenToWorldScale();
                dragStartX = pointerX;
                dragAverage->Add(-delta);
                x -= delta;
            }
        }
        else
            x += velocity;
    }
    // While userControl is off a sequence owns the target's position, and writing x here would
    // fight its tween.
    if (userControl)
    {
        x = ClampScroll(x);
        GameUtil::SetX(target, x);
    }
    Transform* rig = cameraRig->get_transform();
    const Vector3 targetAt = target->get_position();
    // followBlend 0 shows the scroll position and 1 the followed card. The rig keeps its own z, so
    // the camera's depth does not change with the target.
    const Vector3 blended =
        Vector3::Lerp(Vector3(x, targetAt.y, targetAt.z), followTarget->get_position(), followBlend);
    rig->set_position(Vector3(blended.x, blended.y, rig->get_position().z));
    // A zoomBlend of 0 gives the plain factor 1. With zoom at 3, a blend of 0.5 gives 2.5 and a
    // blend of 1 gives 4.
    camera->set_ZoomFactor(zoom * zoomBlend + 1.0f);
}

void LevelSelectScreen::StartDrag()
{
    if (dragging)
        return;
    // A press during the entry pan hands control to the player. The stopped coroutine no longer
    // reaches its own ending, so userControl and the buttons are restored here in its place.
    if (introTween != nullptr && introRoutine)
    {
        KillSelectTween(introTween);
        introTween = nullptr;
        userControl = true;
        StopCoroutine(introRoutine.Get());
        introRoutine = nullptr;
        FadeButtons(true, kButtonFade);
    }
    dragging = true;
    dragAverage->Clear();
    // The brake of the last glide would go on changing velocity during the new drag.
    KillSelectTween(brakeTween);
    brakeTween = nullptr;
}

// Lets the chain glide on at the average speed of the drag and brakes it evenly. A velocity of 12
// is down to 6 after half of brakeTime.
void LevelSelectScreen::EndDrag()
{
    dragging = false;
    velocity = dragAverage->Average();
    brakeTween = TweenFloat(this, L::ScrollVelocityProperty, 0.0f, brakeTime, EaseType::Linear);
}

// The right limit follows cardCount, so a hidden last card cannot be scrolled to. With a spacing
// of 200, 6 cards and a right margin of 100, x ends at 200 * 5 - 100 = 900.
float LevelSelectScreen::ClampScroll(float x)
{
    return CorvaEngine::Mathf::Clamp(x, scrollMarginLeft, spacing * float(cardCount - 1) - scrollMarginRight);
}

// Checks the index against the built cards, the hidden one included. A bad index is logged and
// gives null, which the callers take as a reason to do nothing.
LevelCard* LevelSelectScreen::CardAt(int32_t index)
{
    if (index >= 0 && index < cards->Count())
        return (*cards)[index];
    CorvaEngine::Debug::LogError(SelectText((std::string(L::NoSuchCardError) + std::to_string(index)).c_str()));
    return nullptr;
}

void LevelSelectScreen::ScrollToFocus()
{
    // The focused card comes to the middle, as a drag would bring it; a
    // drag or the next move takes over from the tween.
    LevelCard* card = CardAt(focus->index);
    if (card == nullptr || locked || !userControl)
        return;
    velocity = 0.0f;
    TweenEngine::TweenManager::KillAllTweensWithTarget(scrollTarget.Get());
    GameUtil::TweenX(scrollTarget.Get(), EaseType::QuadOut, nullptr,
                     ClampScroll(card->get_transform()->get_position().x), kFocusScrollTime);
}

void LevelSelectScreen::OpenFocusedLevel()
{
    // The pad's first action button on the chain, as a tap on the card.
    LevelCard* card = CardAt(focus->index);
    // A card locked in hard mode still opens in the normal one, so lockedHard counts together with
    // the current mode.
    if (card == nullptr || locked || card->lockedNormal ||
        (card->lockedHard && GameData::get_Instance()->get_Mode() == kSelectHardMode))
        return;
    SelectLevel(focus->index);
}

// Locks the screen, fades it out and starts the level once the zoom has ended. It checks the index
// but not the card's lock states; OpenFocusedLevel does that before calling. The lock is not
// lifted on this path, as the level start follows.
void LevelSelectScreen::SelectLevel(int32_t index)
{
    LevelCard* card = CardAt(index);
    if (card == nullptr)
        return;
    SetLocked(true);
    FadeButtons(false, kSelectFade);
    Music::Stop(false, kMusicFade);
    if (title)
        GameUtil::TweenAlpha(title.Get(), EaseType::CubicOut, 1.0f, kTitleFade);
    StartCoroutine(ZoomIntoCard(card, true, kSelectFade));
}

void LevelSelectScreen::SetLocked(bool on)
{
    // The input sources keep one saved mask: switching them off twice would
    // save the cleared mask, and on while they are on would restore a stale
    // one, so only a change of state touches them.
    const bool changed = locked != on;
    // The flag is stored before the early return, and Update reads it on the next frame to ignore
    // the pointer.
    locked = on;
    if (!changed)
        return;
    FocusManager* focusManager = FocusManager::Existing();
    if (on)
    {
        if (focusManager != nullptr)
            focusManager->set_enabled(false);
        if (uiInputA)
            uiInputA->SuspendRaycasts();
        if (uiInputB)
            uiInputB->SuspendRaycasts();
    }
    else
    {
        if (uiInputA)
            uiInputA->ResumeRaycasts();
        if (uiInputB)
            uiInputB->ResumeRaycasts();
        if (focusManager != nullptr)
            focusManager->Enable();
    }
}

void LevelSelectScreen::FadeButtons(bool in, float duration)
{
    if (!buttons)
        return;
    // Empty entries in the list are skipped. A duration of zero sets the alpha at once, as Start
    // does.
    for (int32_t i = 0; i < buttons->Count(); ++i)
        if (CorvaEngine::GameObject* button = (*buttons.Get())[i])
            GameUtil::FadeAlpha(button, EaseType::ExpoOut, true, true, in ? 1.0f : 0.0f, duration);
}

void LevelSelectScreen::Back()
{
    SetLocked(true);
    StartCoroutine(Leave());
}

void LevelSelectScreen::Restart()
{
    StartCoroutine(RestartSequence());
}

void LevelSelectScreen::ZoomToFirst()
{
    LevelCard* first = CardAt(0);
    if (first == nullptr)
        return;
    // Suspends the raycasts of this one source without touching locked. ZoomOutButton resumes
    // them, so the two calls belong together as a pair.
    if (uiInputA)
        uiInputA->SuspendRaycasts();
    StartCoroutine(ZoomIntoCard(first, false, cardZoomTime));
}

void LevelSelectScreen::ZoomOutButton()
{
    StartCoroutine(ZoomOut(cardZoomTime));
    if (uiInputA)
        uiInputA->ResumeRaycasts();
}

void LevelSelectScreen::Quit()
{
    CorvaEngine::Debug::Log(SelectText(L::QuitMessage));
    CorvaEngine::Cursor::set_visible(true);
    CorvaEngine::Application::Quit();
}

// Switches the item and its collider together, so the button neither handles presses nor catches
// them while a mode change is running.
void LevelSelectScreen::SetModeButtonEnabled(bool on)
{
    if (!modeButton)
        return;
    if (auto* item = modeButton->GetComponent<PixToolkit::PixUIItem>())
        item->set_enabled(on);
    if (auto* collider = modeButton->GetComponent<CorvaEngine::Collider>())
        collider->set_enabled(on);
}

void LevelSelectScreen::ToggleMode()
{
    // A stored handle means that a switch is still running, and further presses are dropped until
    // ModeSwitch clears it.
    if (modeRoutine)
        return;
    SetModeButtonEnabled(false);
    // Mode 1 goes to 0 and any other mode goes to 1. ModeSwitch clears modeRoutine after its wait,
    // so that happens later than this assignment.
    modeRoutine =
        StartCoroutine(ModeSwitch(GameData::get_Instance()->get_Mode() != kSelectHardMode ? kSelectHardMode : 0));
}

void LevelSelectScreen::OpenPopup()
{
    if (!popup)
        return;
    // Called directly: the closed popup's object is inactive and would take
    // no "Open" message.
    if (auto* panel = popup->GetComponent<OptionsPanel>())
        panel->Open();
    else
        CorvaEngine::Debug::LogError(SelectText(L::PopupWithoutPanelError), this);
}

void LevelSelectScreen::ClosePopup()
{
    if (popup)
        popup->SendMessage(SelectText(L::PopupCloseMessage), nullptr, CorvaEngine::SendMessageOptions::RequireReceiver);
}

bool LevelSelectScreen::IsUiReady()
{
    return CorvaEngine::Application::get_isPlaying() && PixToolkit::PixUIManager::get_InstanceIfExists() != nullptr;
}

// Pans from the start point to the card at parameter->next, then gives control to the player. kept
// tells whether introRoutine holds this run: Start passes true so the handle is cleared at the
// end, while RestartSequence passes false.
Nakri::ScriptCoroutine LevelSelectScreen::EntryPan(bool kept)
{
    FadeButtons(false, kButtonFade);
    LevelCard* card = (*cards)[parameter->next];
    userControl = false;
    // The pan takes longer the further the card is: with a base of 1, 0.5 per level and next at 4,
    // it lasts 3 seconds. The wait below uses the same time as the tween.
    const float duration = panDelayBase + float(parameter->next) * panDelayPerLevel;
    GameUtil::SetLocalX(scrollTarget.Get(), LocalX(startPoint.Get()));
    introTween = TweenEngine::TweenManager::To(
        scrollTarget.Get(), duration,
        TweenEngine::TweenConfig::New()
            ->Vector3XMember(SelectText(L::AxisLocalProperty), ClampScroll(card->get_transform()->get_position().x))
            ->SetEaseType(EaseType::CubicOut));
    co_yield CorvaEngine::WaitForSeconds::New(duration);
    if (kept)
    {
        introTween = nullptr;
        introRoutine = nullptr;
    }
    userControl = true;
    FadeButtons(true, kButtonFade);
    // A pending hard mode is applied once the pan is over, and the request is dropped afterwards
    // even when the progress does not allow it.
    if (hardModePending && GameData::get_Instance()->PastSecondMarkNormal())
        ToggleMode();
    hardModePending = false;
}

// Plays the way from a finished level to the next: out of the old card, along the chain, open the
// new card and into it. The last zoom starts the level, so the screen stays locked to the end.
Nakri::ScriptCoroutine LevelSelectScreen::Advance()
{
    SetLocked(true);
    FadeButtons(false, kButtonFade);
    userControl = false;
    LevelCard* from = (*cards)[parameter->current];
    LevelCard* to = (*cards)[parameter->next];
    // Shown as locked whatever the saved progress says, so that Reveal has something to open once
    // the camera arrives.
    to->SetLockedNormal(true);
    // The scroll target is now the card's own transform. With userControl on, Update would write
    // the clamped scroll position into the card and move it.
    scrollTarget = from->get_transform();
    // A duration of zero puts the camera inside the card at once, so the sequence begins where the
    // level left off.
    co_yield static_cast<System::Collections::IEnumerator*>(ZoomIntoCard(from, false, 0.0f));
    co_yield static_cast<System::Collections::IEnumerator*>(ZoomOut(zoomOutTime));
    co_yield CorvaEngine::WaitForSeconds::New(advancePause);
    co_yield static_cast<System::Collections::IEnumerator*>(MoveScrollTarget(to->get_transform(), advanceMoveTime));
    co_yield static_cast<System::Collections::IEnumerator*>(to->Reveal(false, kCardRevealTime));
    co_yield CorvaEngine::WaitForSeconds::New(advancePause);
    co_yield static_cast<System::Collections::IEnumerator*>(ZoomIntoCard(to, true, zoomOutTime));
}

// Starts inside the card of the level just left, zooms out and unlocks the screen. Control comes
// back after the zoom, as input during it would move the view away from the card.
Nakri::ScriptCoroutine LevelSelectScreen::Return()
{
    SetLocked(true);
    FadeButtons(false, kButtonFade);
    LevelCard* card = (*cards)[parameter->current];
    GameUtil::SetX(scrollTarget.Get(), ClampScroll(card->get_transform()->get_position().x));
    co_yield static_cast<System::Collections::IEnumerator*>(ZoomIntoCard(card, false, 0.0f));
    co_yield static_cast<System::Collections::IEnumerator*>(ZoomOut(kReturnZoomOut));
    SetLocked(false);
    FadeButtons(true, kButtonFade);
    GameData* data = GameData::get_Instance();
    if (data->ReachedNormal(kReviewLevel) && !data->get_ReviewRequested())
    {
        // The flag is stored before the request is made, so the player is asked once and not on
        // each later return.
        data->set_ReviewRequested(true);
        StoreReview::RequestReview();
    }
}

// Pans back from beyond the end of the chain, shows the mode button and then switches to hard
// mode. The waits add up to 1 + 5 + 2 + 1 = 9 seconds, during which the player has no control.
Nakri::ScriptCoroutine LevelSelectScreen::HardModeReveal()
{
    SetLocked(true);
    FadeButtons(false, kButtonFade);
    dragging = true;
    if (modeButton)
    {
        // The button may have been switched off in Awake. It is made active but invisible here, so
        // the later fade has something to show.
        GameUtil::ActivateHierarchy(modeButton.Get());
        GameUtil::FadeOut(modeButton.Get(), EaseType::ExpoOut, true, true, 0.0f);
    }
    userControl = false;
    LevelCard* last = (*cards)[cards->Count() - 1];
    GameUtil::SetLocalX(scrollTarget.Get(), LocalX(last->get_transform()) + kRevealOffset);
    co_yield CorvaEngine::WaitForSeconds::New(kRevealWait);
    TweenEngine::TweenManager::To(scrollTarget.Get(), kRevealPan,
                                  TweenEngine::TweenConfig::New()
                                      ->Vector3XMember(SelectText(L::AxisLocalProperty),
                                                       ClampScroll(LocalX((*cards)[parameter->next]->get_transform())))
                                      ->SetEaseType(EaseType::CubicOut));
    co_yield CorvaEngine::WaitForSeconds::New(kRevealPan);
    if (modeButton)
        GameUtil::FadeIn(modeButton.Get(), EaseType::ExpoOut, true, true, kRevealButtonFade);
    co_yield CorvaEngine::WaitForSeconds::New(kRevealButtonWait);
    GameData::get_Instance()->set_Mode(kSelectHardMode);
    co_yield CorvaEngine::WaitForSeconds::New(kRevealModeWait);
    userControl = true;
    SetLocked(false);
    FadeButtons(true, kButtonFade);
    dragging = false;
}

// Moves the camera onto a card and, if start is set, begins its level when the time is up. With a
// duration of 2 the card's own zoom ends after 0.5 seconds, the camera's zoom after 1 and the move
// to the card after 2.
Nakri::ScriptCoroutine LevelSelectScreen::ZoomIntoCard(LevelCard* card, bool start, float duration)
{
    followTarget = card->get_transform();
    // Without a duration the end state is set directly, as a tween would leave the first frame
    // unzoomed. No level is started on this path, whatever start says.
    if (duration <= 0.0f)
    {
        followBlend = 1.0f;
        zoomBlend = 1.0f;
        card->set_ZoomValue(1.0f);
        co_return;
    }
    TweenFloat(this, L::FollowBlendProperty, 1.0f, duration, EaseType::CubicIn);
    TweenFloat(card, L::CardZoomProperty, 1.0f, duration * 0.25f, EaseType::SineOut);
    TweenFloat(this, L::ZoomBlendProperty, 1.0f, duration * 0.5f, EaseType::SineOut);
    co_yield CorvaEngine::WaitForSeconds::New(duration);
    if (start)
        GameData::get_Instance()->StartLevel(card->levelNumber, 0);
}

// Reverses ZoomIntoCard. The card's own zoom waits for the second half: with a duration of 2 it
// starts after 1 second and takes 1 second.
Nakri::ScriptCoroutine LevelSelectScreen::ZoomOut(float duration)
{
    TweenFloat(this, L::FollowBlendProperty, 0.0f, duration, EaseType::CubicOut);
    // followTarget may still be the plain scroll target, which is not a card, and then just the
    // camera zooms out.
    if (LevelCard* card = followTarget ? followTarget->GetComponent<LevelCard>() : nullptr)
        TweenFloat(card, L::CardZoomProperty, 0.0f, duration * 0.5f, EaseType::SineIn, duration * 0.5f);
    TweenFloat(this, L::ZoomBlendProperty, 0.0f, duration, EaseType::SineIn);
    co_yield CorvaEngine::WaitForSeconds::New(duration);
}

Nakri::ScriptCoroutine LevelSelectScreen::MoveScrollTarget(Transform* target, float duration)
{
    CorvaEngine::GameObject* point = GameUtil::NewGameObject(L::FollowPointName);
    const Vector3 from = scrollTarget->get_position();
    point->get_transform()->set_position(from);
    // A separate point travels along the chain, because scrollTarget may be a card's own transform
    // and moving that would drag the card away.
    scrollTarget = point->get_transform();
    const float startTime = CorvaEngine::Time::get_time();
    while (true)
    {
        const float now = CorvaEngine::Time::get_time();
        const float e = TweenEngine::Easing::ExpoInOut(
            CorvaEngine::Mathf::InverseLerp(startTime, startTime + duration, now), 0.0f, 1.0f, 1.0f);
        // The target's position is read anew in each pass, since cards hang on joints and may
        // still swing. The eased value runs from 0 to 1, and the loop ends after the pass that
        // reaches the full time.
        point->get_transform()->set_position(Vector3::Lerp(from, target->get_position(), e));
        if (now >= startTime + duration)
            break;
        co_yield nullptr;
    }
    // From here on the camera follows the target itself rather than the travelling point.
    scrollTarget = target;
}

Nakri::ScriptCoroutine LevelSelectScreen::ModeSwitch(int32_t mode)
{
    GameData::get_Instance()->set_Mode(mode);
    co_yield CorvaEngine::WaitForSeconds::New(kModeSwitchWait);
    modeRoutine = nullptr;
    SetModeButtonEnabled(true);
}

Nakri::ScriptCoroutine LevelSelectScreen::Leave()
{
    FadeButtons(false, kLeaveFade);
    // Taken away before the move starts, or Update would clamp the target's x and hold it back
    // from the start point.
    userControl = false;
    if (title)
        GameUtil::TweenAlpha(title.Get(), EaseType::CubicOut, 1.0f, kLeaveTime);
    const Vector3 to = startPoint->get_position();
    GameUtil::MoveTo(scrollTarget.Get(), EaseType::SineIn, nullptr, to.x, to.y, to.z, kLeaveTime);
    // Waits as long as the move and the title's fade take, so the start screen opens when both are
    // done.
    co_yield CorvaEngine::WaitForSeconds::New(kLeaveTime);
    GameData::get_Instance()->ShowStart();
}

Nakri::ScriptCoroutine LevelSelectScreen::RestartSequence()
{
    co_yield CorvaEngine::WaitForSeconds::New(kRestartWait);
    parameter->current = defaultCurrent;
    parameter->next = defaultNext;
    // The defaults come from the scene and may lie beyond the trimmed level list, while EntryPan
    // uses next as a card index straight away.
    ClampParameter();
    StartCoroutine(EntryPan(false));
}

void LevelSelectFocus::Register(Nakri::ImageBuilder& image)
{
    image.Class<LevelSelectFocus>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("element", &LevelSelectFocus::element)
        .Field("index", &LevelSelectFocus::index)
        .Method<&LevelSelectFocus::FocusPrevious>("FocusPrevious")
        .Method<&LevelSelectFocus::FocusNext>("FocusNext");
}

void LevelSelectScreen::Register(Nakri::ImageBuilder& image)
{
    using S = LevelSelectScreen;
    using Nakri::kFieldNotSerialized;
    using Nakri::kFieldPrivate;
    static constexpr int32_t kDefaultCapacity = CardList::kDefaultCapacity;
    // The chain's list class, for the runtime list of built cards.
    image.Class<CardList>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .GenericInstanceOf(&System::Collections::Generic::ListDefinition::s_Class, {Nakri::ClassOf<LevelCard*>::Get()})
        .StaticField("DefaultCapacity", &kDefaultCapacity, kFieldPrivate)
        .Field("_items", &CardList::_items, kFieldPrivate)
        .Field("_size", &CardList::_size, kFieldPrivate)
        .Field("_version", &CardList::_version, kFieldPrivate);
    // The names are the ones by which the runtime finds these members, so renaming a C++ member
    // does not call for a new string. Fields marked kFieldNotSerialized hold state built at run
    // time; the others can take their values from the scene.
    image.Class<S>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("levelList", &S::levelList)
        .Field("title", &S::title)
        .Field("cardTemplate", &S::cardTemplate)
        .Field("spacing", &S::spacing)
        .Field("cameraRig", &S::cameraRig)
        .Field("camera", &S::camera)
        .Field("slider", &S::slider)
        .Field("uiInputA", &S::uiInputA)
        .Field("uiInputB", &S::uiInputB)
        .Field("popup", &S::popup)
        .Field("waveMin", &S::waveMin)
        .Field("waveMax", &S::waveMax)
        .Field("waveStep", &S::waveStep)
        .Field("waveAmplitude", &S::waveAmplitude)
        .Field("scrollTarget", &S::scrollTarget)
        .Field("startPoint", &S::startPoint)
        .Field("panDelayBase", &S::panDelayBase)
        .Field("panDelayPerLevel", &S::panDelayPerLevel)
        .Field("advanceMoveTime", &S::advanceMoveTime)
        .Field("zoomOutTime", &S::zoomOutTime)
        .Field("advancePause", &S::advancePause)
        .Field("defaultType", &S::defaultType)
        .Field("defaultCurrent", &S::defaultCurrent)
        .Field("defaultNext", &S::defaultNext)
        .Field("testLockedFrom", &S::testLockedFrom)
        .Field("testMarkABelow", &S::testMarkABelow)
        .Field("testHardLockedFrom", &S::testHardLockedFrom)
        .Field("testMarkBBelow", &S::testMarkBBelow)
        .Field("scrollMarginLeft", &S::scrollMarginLeft)
        .Field("scrollMarginRight", &S::scrollMarginRight)
        .Field("userControl", &S::userControl)
        .Field("modeButton", &S::modeButton)
        .Field("cards", &S::cards, kFieldPrivate | kFieldNotSerialized)
        .Field("dragAverage", &S::dragAverage, kFieldPrivate | kFieldNotSerialized)
        .Field("parameter", &S::parameter, kFieldPrivate | kFieldNotSerialized)
        .Field("levels", &S::levels, kFieldPrivate | kFieldNotSerialized)
        .Field("introTween", &S::introTween, kFieldPrivate | kFieldNotSerialized)
        .Field("buttons", &S::buttons)
        .Field("testMode", &S::testMode)
        .Field("cardCount", &S::cardCount, kFieldPrivate | kFieldNotSerialized)
        .Field("music", &S::music)
        .Field("leftRepeat", &S::leftRepeat, kFieldPrivate | kFieldNotSerialized)
        .Field("rightRepeat", &S::rightRepeat, kFieldPrivate | kFieldNotSerialized)
        .Field("focus", &S::focus)
        .Field("dragStartX", &S::dragStartX, kFieldPrivate | kFieldNotSerialized)
        .Field("locked", &S::locked, kFieldPrivate | kFieldNotSerialized)
        .Field("dragging", &S::dragging, kFieldPrivate | kFieldNotSerialized)
        .Field("velocity", &S::velocity, kFieldPrivate | kFieldNotSerialized)
        .Field("brakeTween", &S::brakeTween, kFieldPrivate | kFieldNotSerialized)
        .Field("brakeTime", &S::brakeTime)
        .Field("introRoutine", &S::introRoutine, kFieldPrivate | kFieldNotSerialized)
        .Field("modeRoutine", &S::modeRoutine, kFieldPrivate | kFieldNotSerialized)
        .Field("followTarget", &S::followTarget, kFieldPrivate | kFieldNotSerialized)
        .Field("zoom", &S::zoom)
        .Field("followBlend", &S::followBlend, kFieldPrivate | kFieldNotSerialized)
        .Field("zoomBlend", &S::zoomBlend, kFieldPrivate | kFieldNotSerialized)
        .Field("cardZoomTime", &S::cardZoomTime)
        .StaticField("hardModePending", &S::hardModePending, kFieldPrivate)
        .Constructor<&S::Construct>()
        .Method<&S::Awake>("Awake", Nakri::kMethodPrivate)
        .Method<&S::Start>("Start", Nakri::kMethodPrivate)
        .Method<&S::Update>("Update", Nakri::kMethodPrivate)
        .Method<&S::SelectLevel>("SelectLevel")
        .Method<&S::OpenFocusedLevel>("OpenFocusedLevel")
        .Method<&S::SetLocked>("SetLocked")
        .Method<&S::FadeButtons>("FadeButtons")
        .Method<&S::ClampScroll>("ClampScroll")
        .Method<&S::Back>("Back")
        .Method<&S::Restart>("Restart")
        .Method<&S::ZoomToFirst>("ZoomToFirst")
        .Method<&S::ZoomOutButton>("ZoomOutButton")
        .Method<&S::Quit>("Quit")
        .Method<&S::ToggleMode>("ToggleMode")
        .Method<&S::OpenPopup>("OpenPopup")
        .Method<&S::ClosePopup>("ClosePopup")
        .Method<&S::IsUiReady>("IsUiReady")
        .Method<&S::RequestHardModeReveal>("RequestHardModeReveal")
        .Method<&S::get_ScrollVelocity>("get_ScrollVelocity")
        .Method<&S::set_ScrollVelocity>("set_ScrollVelocity")
        .Method<&S::get_FollowBlend>("get_FollowBlend")
        .Method<&S::set_FollowBlend>("set_FollowBlend")
        .Method<&S::get_ZoomBlend>("get_ZoomBlend")
        .Method<&S::set_ZoomBlend>("set_ZoomBlend");
}
} // namespace Game
