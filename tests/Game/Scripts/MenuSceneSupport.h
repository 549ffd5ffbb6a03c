#pragma once

// The menu scenes' fixture: the echo scene with sound and tweens, the input
// manager for taps, the progress store without a file, the gamepad focus
// and the play mode reset, a social platform whose sign-in the test answers,
// and the URLs the scripts open caught before they reach the desktop.

#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "tests/Game/Scripts/GameAudioSceneSupport.h"

#include <cstdint>
#include <string>
#include <vector>

class InputManager;

namespace GameScriptsTests
{
// What the scripts asked of the social platform.
struct SocialRecord
{
    bool signedIn = false;
    // Answer a sign-in at once (else it waits in pending).
    bool answerAtOnce = false;
    bool answer = false;
    int32_t signInRequests = 0;
    int32_t achievementViews = 0;
    int32_t banners = 0;
    bool bannerShown = false;
    CorvaEngine::SocialPlatforms::BoolCallback* pending = nullptr;

    void Reset() { *this = SocialRecord(); }
};
// The record the installed platform writes (static data: the collector
// sees the pending callback).
SocialRecord& RecordedSocial();

class MenuSceneTest : public GameAudioSceneTest
{
protected:
    MenuSceneTest();
    ~MenuSceneTest() override;

    // A frame whose input has the primary button held (or not).
    void InputFrame(bool buttonDown, float seconds = kFrame);
    // An object with a box collider, as the touchable parts have.
    CorvaEngine::GameObject* WithCollider(const char* name, CorvaEngine::Vector3 at = CorvaEngine::Vector3());
    bool Logged(const std::string& part) const;
    static bool Active(CorvaEngine::GameObject* object);
    // The alpha of the object's toolkit sprite.
    static float AlphaOf(CorvaEngine::GameObject* object);
    bool SceneRequested(const char* scene) const { return Logged(std::string("'") + scene + "'"); }

    InputManager* input = nullptr;
    // The URLs handed to the desktop's opener.
    std::vector<std::string> opened;
    SocialRecord& social = RecordedSocial();
};
} // namespace GameScriptsTests
