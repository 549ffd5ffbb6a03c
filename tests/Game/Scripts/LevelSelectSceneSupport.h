#pragma once

// The level-select scene built in code: a level list and a progress save, a
// card template (body, two spring joints, a touch item, sprites of a one-image
// collection and two title meshes), the scroll target, start point, slider,
// a toolkit camera on the rig, two UI input sources, a mode button and a
// button group; the screen wakes with a scene parameter as when the scene
// loads. Frames run at a fixed clock: the touches through the input
// manager's mouse emulation, the gamepad kit, the frame's scripts, then one
// fixed step with its physics.

#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Menus/LevelCard.h"
#include "Game/Scripts/Menus/LevelSelectScreen.h"
#include "Game/SpriteToolkit/Camera/PixCamera.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteCollectionData.h"
#include "Game/SpriteToolkit/UI/PixUIManager.h"
#include "tests/Game/Scripts/GameAudioSceneSupport.h"
#include "tests/TestSupport/ShellTouches.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class InputManager;
class SpringJoint2D;

namespace GameScriptsTests
{
// Whether the object, or the component's object, is active itself.
bool Shown(CorvaEngine::GameObject* object);
bool Shown(CorvaEngine::Component* part);
CorvaEngine::Vector3 At(CorvaEngine::Component* part);

class LevelSelectSceneTest : public GameAudioSceneTest
{
protected:
    static constexpr int kScreenWidth = 320;
    static constexpr int kScreenHeight = 480;

    LevelSelectSceneTest();
    ~LevelSelectSceneTest() override;

    // The progress save holds these (before the screen wakes).
    void Progress(int32_t normal, int32_t hard, bool reviewRequested = false);
    // count levels in the list; the objects are the fixture's.
    void Levels(int32_t count);
    // A new screen over the scene's references wakes with the parameter
    // (null: none), then runs its first frame (its start).
    // The cards stand on a flat line unless wavy.
    Game::LevelSelectScreen* Open(Game::LevelSelectParameter* parameter, bool wavy = false);

    // One frame of the scene; Run: frames until the seconds have passed.
    void Tick();
    void Run(float seconds);
    // A finger (the mouse through the input manager's emulation) at the
    // engine's pixel x on the screen's middle row.
    void Down(float x);
    void Move(float x);
    void Up(float x);

    Game::LevelCard* Card(int32_t index) const;
    SpringJoint2D& NativeJoint(CorvaEngine::AnchoredJoint2D* joint) const;
    float ScrollX() const;
    int32_t StoreReviews() const;
    bool Logged(const std::string& part) const;
    bool SceneRequested(const char* scene) const { return Logged(std::string("'") + scene + "'"); }

    PixToolkit::PixSprite* NewSprite(const char* name, CorvaEngine::GameObject* parent);

    ScopedGameControllers controllers;
    InputManager* input = nullptr;
    std::unique_ptr<ShellTouches> touches;
    PixToolkit::PixSpriteCollectionData* collection = nullptr;
    CorvaEngine::GameObject* cardTemplate = nullptr;
    CorvaEngine::Transform* scrollTarget = nullptr;
    CorvaEngine::Transform* startPoint = nullptr;
    CorvaEngine::Transform* slider = nullptr;
    CorvaEngine::Component* rigCamera = nullptr;
    PixToolkit::PixCamera* pixCamera = nullptr;
    PixToolkit::PixUICamera* uiInputA = nullptr;
    PixToolkit::PixUICamera* uiInputB = nullptr;
    PixToolkit::PixSprite* title = nullptr;
    PixToolkit::PixSprite* buttonSprite = nullptr;
    CorvaEngine::GameObject* modeButton = nullptr;
    PixToolkit::PixSprite* modeSprite = nullptr;
    Game::LevelSelectScreen* screen = nullptr;
    CorvaEngine::AudioClip* screenMusic = nullptr;
    float frameTime = 1.0f / 64.0f;

private:
    std::vector<CorvaEngine::GameObject*> m_Levels;
};
} // namespace GameScriptsTests
