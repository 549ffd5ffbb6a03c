/*
 * Sets up and takes down what the menu tests share: a recording social platform, a URL opener that
 * only stores its argument, an input manager, and fresh progress, focus and gamepad state. The
 * platform is a table of plain functions, so they write to one static record, which is reset at
 * both ends of a test.
 */
#include "tests/Game/Scripts/MenuSceneSupport.h"

#include "Game/GamepadKit/GamepadManager.h"
#include "Game/Scripts/Data/Achievements.h"
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/Menus/FocusManager.h"
#include "Game/SpriteToolkit/Sprites/PixSprite.h"
#include "Managed/CorvaEngine/Time.h"
#include "Platform/GamepadKit/HostGamepads.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"

#include <filesystem>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::SocialPlatforms::BoolCallback;

SocialRecord s_Social;

bool IsAuthenticated()
{
    return s_Social.signedIn;
}
// The callback is never invoked, so a script waiting for the report's result gets no answer.
void ReportNothing(System::String*, double, BoolCallback*) {}
void Authenticate(BoolCallback* done)
{
    ++s_Social.signInRequests;
    if (s_Social.answerAtOnce)
    {
        // Set before the callback runs, so a callback that asks whether the player is signed in
        // already sees the answer.
        s_Social.signedIn = s_Social.answer;
        done->Invoke(s_Social.answer);
        return;
    }
    // A later request replaces a waiting one. A test that invokes the callback itself must also
    // set signedIn.
    s_Social.pending = done;
}
void ShowAchievementsUI()
{
    ++s_Social.achievementViews;
}
void ShowCompletionBanner(bool shown)
{
    // Hiding counts too: showing and then hiding gives banners 2 and bannerShown false.
    ++s_Social.banners;
    s_Social.bannerShown = shown;
}

constexpr Game::GameSocial::Platform kRecordingPlatform = {&IsAuthenticated, &ReportNothing, &Authenticate,
                                                           &ShowAchievementsUI, &ShowCompletionBanner};

void ForgetFocusManager()
{
    if (Game::FocusManager* manager = Game::FocusManager::Existing())
        CorvaEngine::Object::DestroyImmediate(manager->get_gameObject());
}
} // namespace

SocialRecord& RecordedSocial()
{
    return s_Social;
}

MenuSceneTest::MenuSceneTest()
{
    ForgetProgress();
    s_Social.Reset();
    Game::GameSocial::SetPlatform(&kRecordingPlatform);
    SetURLOpener(
        [this](const std::vector<std::string>& arguments)
        {
            // A call without exactly two arguments is stored as "?", so it still shows up in the
            // list.
            opened.push_back(arguments.size() == 2 ? arguments[1] : std::string("?"));
            return true;
        });
    InputManager::InitializeClass();
    input = NewTestObject<InputManager>();
    SetGameManager(kManagerInputManager, input);
    Guarded(
        []
        {
            ForgetFocusManager();
            GamepadKit::GamepadManager::Apply({});
            Game::GameData::get_Instance()->mode = 0;
        });
}

MenuSceneTest::~MenuSceneTest()
{
    Guarded(
        []
        {
            CorvaEngine::Time::set_timeScale(1.0f);
            ForgetFocusManager();
            GamepadKit::GamepadManager::Apply({});
        });
    SetGameManager(kManagerInputManager, nullptr);
    DestroySingleObject(input);
    // The opener captured this fixture and must not outlive it.
    SetURLOpener(nullptr);
    Game::GameSocial::SetPlatform(nullptr);
    s_Social.Reset();
    ForgetProgress();
    // With the error code the removal reports failure without throwing, which matters in a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(ProgressPath(), ignored);
}

void MenuSceneTest::InputFrame(bool buttonDown, float seconds)
{
    // The button state must be in place before InputUpdate, and NextFrame comes last so the
    // scene's frame runs on this input. A tap is a frame with true followed by one with false.
    input->SetKeyState(kMouseButtonKeyCode, buttonDown);
    input->InputUpdate();
    AudioFrame(seconds);
    input->NextFrame();
}

CorvaEngine::GameObject* MenuSceneTest::WithCollider(const char* name, CorvaEngine::Vector3 at)
{
    CorvaEngine::GameObject* object = NewObject(name, at);
    ::GameObject* native = static_cast<::GameObject*>(GetCachedNativePointer(object));
    EXPECT_NE(AddComponent(*native, &TypeRecords::BoxCollider), nullptr);
    return object;
}

bool MenuSceneTest::Active(CorvaEngine::GameObject* object)
{
    bool active = false;
    Guarded([&] { active = object->get_activeSelf(); });
    return active;
}

float MenuSceneTest::AlphaOf(CorvaEngine::GameObject* object)
{
    float alpha = 0.0f;
    Guarded([&] { alpha = object->GetComponent<PixToolkit::PixSprite>()->get_Alpha(); });
    return alpha;
}

bool MenuSceneTest::Logged(const std::string& part) const
{
    // Searches the whole log and leaves the cursorless entries in place, so repeated calls agree.
    // SceneRequested puts quotes around the name, so Menu does not match 'Menu2'.
    for (const std::string& message : log.Messages())
        if (message.find(part) != std::string::npos)
            return true;
    return false;
}
} // namespace GameScriptsTests
