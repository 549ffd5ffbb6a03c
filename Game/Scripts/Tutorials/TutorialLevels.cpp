/*
 * Runs the tutorial levels: each Begin calls Level::Begin first and, in hard mode, stops before
 * any prompt or text is set up. The lessons with a demonstration choose a clip for the input in
 * use, start it on the player's pointer panel and light the controls involved; all of them but the
 * throw lesson also subscribe to the panel's Finished event for a follow-up. Later steps arrive
 * through callbacks or Update, and flags on the level record which of them are over.
 */
#include "Game/Scripts/Tutorials/TutorialLevels.h"

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Data/Localization.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/FloatTween.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/PlayerAreaTrigger.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace Game
{
using System::String;

// constinit demands constant initialisation, so these class descriptions are ready before any
// dynamic initialiser runs.
constinit Nakri::ClassInfo WalkTutorialLevel::s_Class{Nakri::DescribeClass<WalkTutorialLevel>("", "WalkTutorialLevel")};
constinit Nakri::ClassInfo ShoutTutorialLevel::s_Class{
    Nakri::DescribeClass<ShoutTutorialLevel>("", "ShoutTutorialLevel")};
constinit Nakri::ClassInfo TextLevel::s_Class{Nakri::DescribeClass<TextLevel>("", "TextLevel")};
constinit Nakri::ClassInfo ListenerTutorialLevel::s_Class{
    Nakri::DescribeClass<ListenerTutorialLevel>("", "ListenerTutorialLevel")};
constinit Nakri::ClassInfo SneakTutorialLevel::s_Class{
    Nakri::DescribeClass<SneakTutorialLevel>("", "SneakTutorialLevel")};
constinit Nakri::ClassInfo ThrowTutorialLevel::s_Class{
    Nakri::DescribeClass<ThrowTutorialLevel>("", "ThrowTutorialLevel")};

namespace
{
// Raises when the player has no panel, so callers use the result without a null test.
PointerPanel* PanelOf(GameController* game)
{
    PlayerController* player = PlayerController::Of(game);
    PointerPanel* panel = player->pointer.Get();
    if (panel == nullptr)
        Nakri::RaiseNullReferenceException("The player has no pointer panel");
    return panel;
}

// Raises when there is no player, which lets callers dereference the result directly.
PlayerController* PlayerOf(GameController* game)
{
    PlayerController* player = PlayerController::Of(game);
    if (player == nullptr)
        Nakri::RaiseNullReferenceException("The game has no player");
    return player;
}

void StartPrompt(PointerPanel* panel, const TutorialPrompt& prompt)
{
    panel->Show(prompt.clip, prompt.mode, 1.0f);
}

// Touch is what remains when neither gamepad mode nor input mode 1 is on; it is not tested for
// directly.
bool TouchInput()
{
    return !FocusManager::IsGamepadMode() && !FocusManager::IsInputMode1();
}

// The level travels as the delegate's target and comes back to the function as a plain Object,
// which is why the lambdas passed here capture nothing and cast the target to their own level
// type.
template <class T> void SubscribeFinished(PointerPanel* panel, T* level, void (*function)(System::Object*))
{
    panel->add_Finished(PointerPanelFinished::New(level, function));
}
} // namespace

// Clip and mode are always set as a pair. The gamepad is tried first, and an input without a clip
// of its own falls through: in gamepad mode with a null gamepadClip and input mode 1 off, the
// result is promptClip with mode 0, not mode 1.
TutorialPrompt ChoosePrompt(CorvaEngine::AnimationClip* promptClip, CorvaEngine::AnimationClip* gamepadClip,
                            CorvaEngine::AnimationClip* modeOneClip)
{
    TutorialPrompt prompt{promptClip, 0};
    if (FocusManager::IsGamepadMode() && gamepadClip != nullptr)
        prompt = {gamepadClip, 1};
    else if (FocusManager::IsInputMode1() && modeOneClip != nullptr)
        prompt = {modeOneClip, 2};
    return prompt;
}

bool InHardMode()
{
    return GameData::get_Instance()->get_Mode() == 1;
}

void ShowTutorialText(GameController* game, String* key)
{
    // The game is tested before its display because the second test reads through the first; if
    // either is missing this raises instead of dropping the text silently.
    if (game == nullptr || !game->messageDisplay)
        Nakri::RaiseNullReferenceException("The game has no message display");
    game->messageDisplay->Show(Localization::Translate(key), false, -1.0f);
}

// The walk lesson.

void WalkTutorialLevel::Construct()
{
    // Register names this method as the class's constructor, so the string fields hold String
    // objects instead of the null in their declarations.
    targetName = String::New(GameLiterals::WalkTargetName);
    afterPromptKey = String::New("");
    arrivedKey = String::New("");
}

void WalkTutorialLevel::Begin()
{
    Level::Begin();
    if (InHardMode())
        return;
    PointerPanel* panel = PanelOf(game.Get());
    StartPrompt(panel, ChoosePrompt(promptClip.Get(), gamepadPromptClip.Get(), modeOnePromptClip.Get()));
    // The button is optional: a panel without it simply gets no highlight.
    if (panel->pressButton)
        panel->pressButton->set_lit(true);
    // Across the lessons the first flag is set for walking, sneaking and throwing, the second for
    // shouting, the third for sneaking and the fourth for throwing.
    panel->SetPrompts(true, false, false, false);
    SubscribeFinished(panel, this,
                      [](System::Object* target) { Nakri::Cast<WalkTutorialLevel>(target)->OnPromptClosed(); });
    // targetName is a registered field and must name an object of this level that has a player
    // area. A miss raises here, since otherwise the arrival text could never appear.
    PlayerAreaTrigger* area = game->levelManager->GetObjectComponent<PlayerAreaTrigger>(targetName);
    if (area == nullptr)
        Nakri::RaiseNullReferenceException("The walk lesson's target has no player area");
    area->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<WalkTutorialLevel>(target)->OnArrived(); }));
    // This sits after the hard mode return, so hard mode and replays both leave the player's shout
    // lock as it was.
    if (!game->replay)
        PlayerOf(game.Get())->shoutLocked = true;
}

void WalkTutorialLevel::OnPromptClosed()
{
    // Only touch gets a follow-up text here; with a gamepad or input mode 1 the prompt closes
    // without one.
    if (TouchInput())
        ShowTutorialText(game.Get(), afterPromptKey);
}

void WalkTutorialLevel::OnArrived()
{
    // The player can enter the area more than once; the flag makes every entry after the first do
    // nothing.
    if (arrived)
        return;
    arrived = true;
    ShowTutorialText(game.Get(), arrivedKey);
}

// The shout lesson.

void ShoutTutorialLevel::Construct()
{
    promptKey = String::New("");
    gamepadPromptKey = String::New("");
    doneKey = String::New("");
}

void ShoutTutorialLevel::Begin()
{
    Level::Begin();
    if (InHardMode())
        return;
    // The player is required here: PlayerOf raises before any part of the demonstration has been
    // started.
    PlayerOf(game.Get())
        ->add_Shouted(FloatCallback::New(this, [](System::Object* target, float charge)
                                         { Nakri::Cast<ShoutTutorialLevel>(target)->OnShout(charge); }));
    PointerPanel* panel = PanelOf(game.Get());
    StartPrompt(panel, ChoosePrompt(promptClip.Get(), gamepadPromptClip.Get(), modeOnePromptClip.Get()));
    if (panel->stick)
        panel->stick->set_lit(true);
    panel->SetPrompts(false, true, false, false);
    SubscribeFinished(panel, this,
                      [](System::Object* target) { Nakri::Cast<ShoutTutorialLevel>(target)->OnPromptClosed(); });
}

void ShoutTutorialLevel::OnPromptClosed()
{
    // Unlike in the walk lesson, every kind of input gets a text; the gamepad and input mode 1
    // share gamepadPromptKey.
    ShowTutorialText(game.Get(), TouchInput() ? promptKey : gamepadPromptKey);
}

void ShoutTutorialLevel::OnShout(float charge)
{
    // The limit is inclusive: a charge of 0.5 counts, 0.49 does not. Shouts made while the
    // demonstration runs are ignored. Nothing here clears the flag, so one loud shout is enough
    // even if the panel sees the player's input only later.
    if (charge >= kLoudCharge && !PanelOf(game.Get())->demoRunning)
        loudShout = true;
}

void ShoutTutorialLevel::Update()
{
    // Polled each frame because the loud shout and the panel's inputSeen can come in either order.
    // The flags are tested first, so the panel is looked up only between the loud shout and the
    // final text. In hard mode Begin never subscribes OnShout, so this returns at once.
    if (!loudShout || doneShown || !game)
        return;
    if (!PanelOf(game.Get())->inputSeen)
        return;
    doneShown = true;
    ShowTutorialText(game.Get(), doneKey);
}

// A line of text.

void TextLevel::Construct()
{
    textKey = String::New("");
}

void TextLevel::Begin()
{
    Level::Begin();
    if (!InHardMode())
        ShowTutorialText(game.Get(), textKey);
}

// The listener lesson.

void ListenerTutorialLevel::Construct()
{
    startKey = String::New("");
    huntedKey = String::New("");
}

void ListenerTutorialLevel::Begin()
{
    Level::Begin();
    // Set afresh on each Begin, whatever value the registered field held. Hard mode must clear it,
    // because Update runs however Begin ended and would still show the hunted text.
    enabledLesson = true;
    if (InHardMode())
    {
        enabledLesson = false;
        return;
    }
    ShowTutorialText(game.Get(), startKey);
    // The target's name is a fixed literal here, not a field as in the walk lesson, so the level's
    // object has to carry exactly that name.
    PlayerAreaTrigger* area =
        game->levelManager->GetObjectComponent<PlayerAreaTrigger>(String::New(GameLiterals::ListenerLessonTarget));
    if (area == nullptr)
        Nakri::RaiseNullReferenceException("The listener lesson's target has no player area");
    area->add_Entered(PlayerAreaHandler::New(this, [](System::Object* target, PlayerAreaTrigger*)
                                             { Nakri::Cast<ListenerTutorialLevel>(target)->OnArrived(); }));
}

void ListenerTutorialLevel::OnArrived()
{
    // Calls the display directly, so this string does not go through translation. No flag guards
    // it, so each entry into the area repeats the call.
    game->messageDisplay->Show(String::New(""), false, -1.0f);
}

void ListenerTutorialLevel::Update()
{
    // Once hunted is set the polling is over. A missing game or level manager only skips this
    // frame, and the next one tries again.
    if (!enabledLesson || hunted || !game || !game->levelManager)
        return;
    LevelManager::ObjectList<Listener>* listeners = game->levelManager->listeners.Get();
    if (listeners == nullptr)
        return;
    // Every hunter of the frame shows the text; the display ignores a
    // repeat of what it shows.
    for (int32_t i = 0; i < listeners->Count(); ++i)
    {
        Listener* listener = (*listeners)[i];
        // There is no break: if listeners 0 and 2 both hunt, the text is requested twice in this
        // frame, and not again in later ones because hunted is then set.
        if (listener != nullptr && listener->hunting)
        {
            hunted = true;
            ShowTutorialText(game.Get(), huntedKey);
        }
    }
}

// The sneak lesson.

void SneakTutorialLevel::Construct()
{
    afterPromptKey = String::New("");
}

void SneakTutorialLevel::Begin()
{
    Level::Begin();
    if (InHardMode())
        return;
    PointerPanel* panel = PanelOf(game.Get());
    StartPrompt(panel, ChoosePrompt(promptClip.Get(), gamepadPromptClip.Get(), modeOnePromptClip.Get()));
    // Two controls are lit, in step with the two flags passed to SetPrompts; either may be absent
    // from the panel.
    if (panel->stick)
        panel->stick->set_lit(true);
    if (panel->sneakButton)
        panel->sneakButton->set_lit(true);
    panel->SetPrompts(true, false, true, false);
    SubscribeFinished(panel, this,
                      [](System::Object* target) { Nakri::Cast<SneakTutorialLevel>(target)->OnPromptClosed(); });
    // Only this lesson sets a repeat limit; the others leave the panel's value alone.
    panel->maxRepeats = 1;
}

void SneakTutorialLevel::OnPromptClosed()
{
    // Shown for every kind of input, without the touch test of the walk lesson.
    ShowTutorialText(game.Get(), afterPromptKey);
}

// The throw lesson.

void ThrowTutorialLevel::Begin()
{
    Level::Begin();
    if (InHardMode())
        return;
    // Added to what the player already holds, so 2 stones become 32. Hard mode has returned by now
    // and grants none.
    PlayerOf(game.Get())->stones += kLessonStones;
    PointerPanel* panel = PanelOf(game.Get());
    StartPrompt(panel, ChoosePrompt(promptClip.Get(), gamepadPromptClip.Get(), modeOnePromptClip.Get()));
    if (panel->stick)
        panel->stick->set_lit(true);
    if (panel->throwButton)
        panel->throwButton->set_lit(true);
    // Nothing subscribes to Finished here, as this lesson has no text to show after the
    // demonstration.
    panel->SetPrompts(true, false, false, true);
}

// Registration.

namespace
{
// Begin overrides a virtual method of Level, so every lesson registers it as public and virtual.
constexpr uint32_t kOverride = Nakri::kMethodPublic | Nakri::kMethodVirtual;
} // namespace

void WalkTutorialLevel::Register(Nakri::ImageBuilder& image)
{
    // The registered names are string literals, so renaming a C++ member does not change them. The
    // arrived flag is progress within one run and is therefore kept out of the serialized data.
    image.Class<WalkTutorialLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("targetName", &WalkTutorialLevel::targetName)
        .Field("afterPromptKey", &WalkTutorialLevel::afterPromptKey)
        .Field("arrivedKey", &WalkTutorialLevel::arrivedKey)
        .Field("promptClip", &WalkTutorialLevel::promptClip)
        .Field("gamepadPromptClip", &WalkTutorialLevel::gamepadPromptClip)
        .Field("modeOnePromptClip", &WalkTutorialLevel::modeOnePromptClip)
        .Field("arrived", &WalkTutorialLevel::arrived, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&WalkTutorialLevel::Construct>()
        .Method<&WalkTutorialLevel::Begin>("Begin", kOverride)
        .Method<&WalkTutorialLevel::OnPromptClosed>("OnPromptClosed")
        .Method<&WalkTutorialLevel::OnArrived>("OnArrived");
}

void ShoutTutorialLevel::Register(Nakri::ImageBuilder& image)
{
    // loudShout and doneShown are progress within one run and are marked as not serialized, unlike
    // the keys and clips, which are the level's settings.
    image.Class<ShoutTutorialLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("promptKey", &ShoutTutorialLevel::promptKey)
        .Field("gamepadPromptKey", &ShoutTutorialLevel::gamepadPromptKey)
        .Field("doneKey", &ShoutTutorialLevel::doneKey)
        .Field("loudShout", &ShoutTutorialLevel::loudShout, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("promptClip", &ShoutTutorialLevel::promptClip)
        .Field("gamepadPromptClip", &ShoutTutorialLevel::gamepadPromptClip)
        .Field("modeOnePromptClip", &ShoutTutorialLevel::modeOnePromptClip)
        .Field("doneShown", &ShoutTutorialLevel::doneShown, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&ShoutTutorialLevel::Construct>()
        .Method<&ShoutTutorialLevel::Begin>("Begin", kOverride)
        .Method<&ShoutTutorialLevel::OnPromptClosed>("OnPromptClosed")
        .Method<&ShoutTutorialLevel::OnShout>("OnShout")
        .Method<&ShoutTutorialLevel::Update>("Update", Nakri::kMethodPrivate);
}

void TextLevel::Register(Nakri::ImageBuilder& image)
{
    image.Class<TextLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("textKey", &TextLevel::textKey)
        .Constructor<&TextLevel::Construct>()
        .Method<&TextLevel::Begin>("Begin", kOverride);
}

void ListenerTutorialLevel::Register(Nakri::ImageBuilder& image)
{
    // hunted is kept out of the serialized data; enabledLesson is not, but Begin overwrites it in
    // any case.
    image.Class<ListenerTutorialLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("startKey", &ListenerTutorialLevel::startKey)
        .Field("huntedKey", &ListenerTutorialLevel::huntedKey)
        .Field("hunted", &ListenerTutorialLevel::hunted, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("enabledLesson", &ListenerTutorialLevel::enabledLesson)
        .Constructor<&ListenerTutorialLevel::Construct>()
        .Method<&ListenerTutorialLevel::Begin>("Begin", kOverride)
        .Method<&ListenerTutorialLevel::OnArrived>("OnArrived")
        .Method<&ListenerTutorialLevel::Update>("Update", Nakri::kMethodPrivate);
}

void SneakTutorialLevel::Register(Nakri::ImageBuilder& image)
{
    image.Class<SneakTutorialLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("afterPromptKey", &SneakTutorialLevel::afterPromptKey)
        .Field("promptClip", &SneakTutorialLevel::promptClip)
        .Field("gamepadPromptClip", &SneakTutorialLevel::gamepadPromptClip)
        .Field("modeOnePromptClip", &SneakTutorialLevel::modeOnePromptClip)
        .Constructor<&SneakTutorialLevel::Construct>()
        .Method<&SneakTutorialLevel::Begin>("Begin", kOverride)
        .Method<&SneakTutorialLevel::OnPromptClosed>("OnPromptClosed");
}

void ThrowTutorialLevel::Register(Nakri::ImageBuilder& image)
{
    // No constructor is registered, since this lesson has no string fields to fill.
    image.Class<ThrowTutorialLevel>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("promptClip", &ThrowTutorialLevel::promptClip)
        .Field("gamepadPromptClip", &ThrowTutorialLevel::gamepadPromptClip)
        .Field("modeOnePromptClip", &ThrowTutorialLevel::modeOnePromptClip)
        .Method<&ThrowTutorialLevel::Begin>("Begin", kOverride);
}
} // namespace Game
