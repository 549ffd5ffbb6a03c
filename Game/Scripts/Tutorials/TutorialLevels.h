#pragma once

#include "Game/Scripts/Levels/Level.h"
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Platform/ManagedRuntime/String.h"

#include <cstdint>

namespace Game
{
class PlayerAreaTrigger;

// The pointer panel's demonstration for the input in use: the clip and the
// panel's mode.
struct TutorialPrompt
{
    CorvaEngine::AnimationClip* clip = nullptr;
    int32_t mode = 0;
};
TutorialPrompt ChoosePrompt(CorvaEngine::AnimationClip* promptClip, CorvaEngine::AnimationClip* gamepadClip,
                            CorvaEngine::AnimationClip* modeOneClip);
// The game is in hard mode: tutorials stay silent.
bool InHardMode();
// Reveals the translated key through the game's message display, without a
// time limit.
void ShowTutorialText(GameController* game, System::String* key);

// Teaches walking: a demonstration, then a text when the player reaches the
// named target. Shouting stays locked on a first play.
class WalkTutorialLevel : public Level
{
    NAKRI_CLASS(WalkTutorialLevel, Level)

public:
    void Begin() override;
    void OnPromptClosed();
    void OnArrived();

    static void Register(Nakri::ImageBuilder& image);
    void Construct();

    System::String* targetName = nullptr;
    System::String* afterPromptKey = nullptr;
    System::String* arrivedKey = nullptr;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> promptClip;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> gamepadPromptClip;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> modeOnePromptClip;
    bool arrived = false;
};

// Teaches shouting: done after a loud shout of the player's own (not the
// demonstration's) once the panel has seen the player's input.
class ShoutTutorialLevel : public Level
{
    NAKRI_CLASS(ShoutTutorialLevel, Level)

public:
    static constexpr float kLoudCharge = 0.5f;

    void Begin() override;
    void OnPromptClosed();
    void OnShout(float charge);
    void Update();

    static void Register(Nakri::ImageBuilder& image);
    void Construct();

    System::String* promptKey = nullptr;
    System::String* gamepadPromptKey = nullptr;
    System::String* doneKey = nullptr;
    bool loudShout = false;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> promptClip;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> gamepadPromptClip;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> modeOnePromptClip;
    bool doneShown = false;
};

// Shows one text when the level begins.
class TextLevel : public Level
{
    NAKRI_CLASS(TextLevel, Level)

public:
    void Begin() override;

    static void Register(Nakri::ImageBuilder& image);
    void Construct();

    System::String* textKey = nullptr;
};

// Explains listeners: a text at the start, cleared at the lesson's target,
// and a text the first time a listener hunts.
class ListenerTutorialLevel : public Level
{
    NAKRI_CLASS(ListenerTutorialLevel, Level)

public:
    void Begin() override;
    void OnArrived();
    void Update();

    static void Register(Nakri::ImageBuilder& image);
    void Construct();

    System::String* startKey = nullptr;
    System::String* huntedKey = nullptr;
    bool hunted = false;
    bool enabledLesson = true;
};

// Teaches sneaking: the demonstration once, then a text.
class SneakTutorialLevel : public Level
{
    NAKRI_CLASS(SneakTutorialLevel, Level)

public:
    void Begin() override;
    void OnPromptClosed();

    static void Register(Nakri::ImageBuilder& image);
    void Construct();

    System::String* afterPromptKey = nullptr;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> promptClip;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> gamepadPromptClip;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> modeOnePromptClip;
};

// Teaches throwing: stones to throw and the demonstration.
class ThrowTutorialLevel : public Level
{
    NAKRI_CLASS(ThrowTutorialLevel, Level)

public:
    static constexpr int32_t kLessonStones = 30;

    void Begin() override;

    static void Register(Nakri::ImageBuilder& image);

    CorvaEngine::Ref<CorvaEngine::AnimationClip> promptClip;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> gamepadPromptClip;
    CorvaEngine::Ref<CorvaEngine::AnimationClip> modeOnePromptClip;
};
} // namespace Game
