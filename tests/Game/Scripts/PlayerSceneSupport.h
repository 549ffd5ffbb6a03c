#pragma once

// The level scene with a real player figure: a body, the player component
// with its touch and gamepad controls (touch off: steering comes from the
// gamepad kit), a pointer panel that demonstrates nothing, a camera rig, a
// stone to throw, a footprint pool of prepared footprints (a print and an overlay sprite
// each, over a small collection of foot images) and step clips.

#include "Game/Scripts/Player/Footprint.h"
#include "Game/Scripts/Player/PlayerController.h"
#include "Game/Scripts/Player/PlayerInputControls.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Game/Scripts/Player/ThrownStone.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "tests/Game/Scripts/LevelSceneSupport.h"

#include <cstdint>
#include <vector>

namespace GameScriptsTests
{
class PlayerSceneTest : public LevelSceneTest
{
protected:
    static constexpr int32_t kFootprints = 24;
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 480;

    PlayerSceneTest();
    ~PlayerSceneTest() override;

    // A sprite of the feet collection on a new object (under parent).
    PixToolkit::PixSprite* NewSprite(const char* name, CorvaEngine::Component* parent = nullptr);
    // A linear curve from (0, from) to (1, to), freed after the test.
    CorvaEngine::AnimationCurve* Curve(float from, float to);
    // A list of new clips.
    Game::PlayerController::ClipList* Clips(int32_t count);
    // The gamepad kit's devices, updated now (before the frame's scripts):
    // one standard pad with its left stick at (x, y) and, when asked,
    // action 3 (sneak) held; or none.
    void Stick(float x, float y, bool sneak = false);
    void NoPad();
    // The footprints the player shows now, oldest first.
    std::vector<Game::Footprint*> Prints() const;
    // The clip of the newest playing sound, or null.
    CorvaEngine::AudioClip* LastPlayedClip() const;
    std::vector<Game::SoundRay*> Rays() const;

    CorvaEngine::GameObject* figure = nullptr;
    CorvaEngine::GameObject* stonePrefab = nullptr;
    Game::PlayerController* hero = nullptr;
    Game::PlayerTouchControls* touch = nullptr;
    Game::PlayerGamepadControls* gamepad = nullptr;
    Game::PointerPanel* pointer = nullptr;
    Game::ObjectPool* pool = nullptr;
    CorvaEngine::Component* rigCamera = nullptr;
    Game::PlayerController::ClipList* leftClips = nullptr;
    Game::PlayerController::ClipList* rightClips = nullptr;
    Game::PlayerController::ClipList* blueClips = nullptr;
    PixToolkit::PixSpriteCollectionData* collection = nullptr;

private:
    // Seen by the collector: a full collection must not finalize the curves
    // that the destructor cleans up.
    std::vector<CorvaEngine::AnimationCurve*, Nakri::TraceableAllocator<CorvaEngine::AnimationCurve*>> m_Curves;
};
} // namespace GameScriptsTests
