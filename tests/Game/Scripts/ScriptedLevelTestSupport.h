/*
 * Builds the scene that scripted levels are tested in and gives tests the steps to drive one. The
 * constructor makes the panel, message display, shake and listener prefab and links them to the
 * player's scene; Pack writes level files and their list and packs them; Load instantiates one by
 * its index and hands it to the level manager; Unload takes it down again. Pack has to come before
 * Load, which looks levels up in the packed list. The functions at the end make JSON text for
 * single level objects, to be joined with commas and passed to Pack.
 */
#pragma once

// The scripted levels' fixture: the player's scene with a pointer panel, a
// message display, a camera shake and a listener prefab; levels packed with
// the script their list entry names, and the level objects they hold.
#include "Game/Scripts/Data/GameData.h"
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Levels/AmbushLevels.h"
#include "Game/Scripts/Levels/CameraEffects.h"
#include "Game/Scripts/Levels/LevelList.h"
#include "Game/Scripts/Levels/LevelManager.h"
#include "Game/Scripts/Levels/LevelScripts.h"
#include "Game/Scripts/Levels/PathMover.h"
#include "Game/Scripts/Levels/ScriptedLevels.h"
#include "Game/Scripts/Levels/Triggers.h"
#include "Game/Scripts/Listeners/Listener.h"
#include "Game/Scripts/Menus/MessageDisplay.h"
#include "Game/Scripts/Player/PointerPanel.h"
#include "Game/Scripts/Tutorials/TutorialLevels.h"
#include "Game/SpriteToolkit/Text/PixTextMesh.h"
#include "Game/SpriteToolkit/UI/PixUIItem.h"
#include "Managed/CorvaEngine/Animation.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "fuzz/FuzzSupport.h"
#include "tests/Game/Scripts/GameDataTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"
#include "tests/Game/Scripts/LevelDataSupport.h"
#include "tests/Game/Scripts/PlayerSceneSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace GameScriptsTests
{
using CorvaEngine::GameObject;
using CorvaEngine::Vector3;
using Game::PointerPanel;

// A room of 200 level units (40 scene units) round the origin.
inline constexpr char kRoomWalls[] =
    R"("walls":[[-100,-100,100,-100],[100,-100,100,100],[100,100,-100,100],[-100,100,-100,-100]])";
// The player's start, far from every area.
inline constexpr char kStart[] = R"({"kind":"PlayerStart","pos":{"x":-80,"y":-80},"angle":0})";
// An object of no consequence, for levels that need none.
inline constexpr char kMarker[] = R"({"kind":"Marker","name":"marker","pos":{"x":50,"y":-50}})";

inline ::GameObject& Native(GameObject* object)
{
    // With the leading colons this is the engine's own class, while the plain name is the
    // script-side wrapper. The pointer is not checked, so the wrapper must still have its native
    // object.
    return *static_cast<::GameObject*>(GetCachedNativePointer(object));
}

// The player's scene with a whole pointer panel (its hints and a legacy
// demonstration clip), a message display, a camera shake and a listener
// prefab; levels are packed with the script their list entry names.
class TutorialLevelsTest : public PlayerSceneTest
{
protected:
    TutorialLevelsTest()
    {
        StartLegacyAnimation();
        // Reset here and in the destructor, so that a mode set by one test does not reach the
        // next.
        Game::GameData::ResetForTesting();
        MakePanel();
        GameObject* line = NewObject("Message");
        // Added natively before the text mesh and the display, and needed further down, where the
        // renderer is looked up on this object.
        AddComponent(Native(line), &TypeRecords::MeshFilter);
        AddComponent(Native(line), &TypeRecords::MeshRenderer);
        text = Add<PixToolkit::PixTextMesh>(line);
        display = Add<Game::MessageDisplay>(line);
        shake = Add<Game::CameraShake>(NewObject("Shake"));
        // The prefab is a live object in the scene. At (500, 500) it stands far outside the room,
        // which ends 20 scene units from the origin.
        GameObject* ear = NewObject("ListenerPrefab", Vector3(500.0f, 500.0f, 0.0f));
        listenerPrefab = Add<Game::Listener>(ear);
        Guarded(
            [&]
            {
                display->textMesh = text;
                display->textRenderer = line->GetComponent<CorvaEngine::Renderer>();
                game->messageDisplay = display;
                game->cameraShake = shake;
                shake->target = NewObject("Shaken")->get_transform();
                listenerPrefab->levelManager = level;
                level->listenerPrefab = ear;
            });
        clip = NewClip(1.0f);
        // Runs only after the fields are linked, so the new behaviours have them in their first
        // frame.
        Frame();
    }
    ~TutorialLevelsTest() override
    {
        // Done here because the base fixture's destructor, which runs after this one, takes the
        // scene away.
        Guarded([&] { level->UnloadLevel(true); });
        Game::GameData::ResetForTesting();
        // Ids and not pointers are kept, so a clip that is already gone is simply not found.
        for (int32_t id : m_Clips)
            if (Object* made = GetObjectTable()->Find(id))
                DestroySingleObject(made);
    }

    void MakePanel()
    {
        GameObject* holder = NewObject("Pointer");
        // Added before the block below, which fetches it from the holder for the panel.
        AddComponent(Native(holder), &TypeRecords::Animation);
        panel = Add<PointerPanel>(holder);
        GameObject* touchRoot = NewObject("TouchHints");
        GameObject* padRoot = NewObject("PadHints");
        hud = NewObject("Hud");
        auto* area = Add<PixToolkit::PixUIItem>(NewObject("TouchArea"));
        Guarded(
            [&]
            {
                panel->game = game;
                panel->player = hero;
                panel->animation = holder->GetComponent<CorvaEngine::Animation>();
                panel->hand = NewSprite("Hand", holder->get_transform());
                panel->ring = NewSprite("Ring", holder->get_transform());
                panel->arrow = NewSprite("Arrow", holder->get_transform());
                panel->touchHints = touchRoot;
                panel->padHints = padRoot;
                panel->promptA = NewObject("PromptA");
                panel->padAnchor = NewObject("PadAnchor")->get_transform();
                panel->touchHintSpriteA = NewSprite("TouchHintA", touchRoot->get_transform());
                panel->touchHintSpriteB = NewSprite("TouchHintB", touchRoot->get_transform());
                panel->padHintSpriteA = NewSprite("PadHintA", padRoot->get_transform());
                panel->padHintSpriteB = NewSprite("PadHintB", padRoot->get_transform());
                GameObject* stickObject = NewObject("Stick");
                GameObject* limit = NewObject("Limit", Vector3(2.0f, 0.0f, 0.0f));
                limit->get_transform()->set_parent(stickObject->get_transform());
                auto* stick = stickObject->AddComponent<Game::HintStick>();
                stick->baseSprite = NewSprite("Base", stickObject->get_transform());
                stick->knobSprite = NewSprite("Knob", stickObject->get_transform());
                stick->limit = limit->get_transform();
                panel->stick = stick;
                // Going over the addresses of the fields lets one body make a separate button for
                // each. The list needs pointers of one type, so the pad buttons have their own
                // loop.
                for (auto* slot : {&panel->pressButton, &panel->fourthButton, &panel->sneakButton, &panel->throwButton})
                {
                    GameObject* button = NewObject("Button");
                    auto* hint = button->AddComponent<Game::HintButton>();
                    hint->baseSprite = NewSprite("Base", button->get_transform());
                    hint->glowSprite = NewSprite("Glow", button->get_transform());
                    *slot = hint;
                }
                for (auto* slot : {&panel->padLeft, &panel->padRight, &panel->padUp, &panel->padDown, &panel->padSneak,
                                   &panel->padPress, &panel->padThrow})
                {
                    GameObject* button = NewObject("PadButton");
                    auto* hint = button->AddComponent<Game::HintPadButton>();
                    hint->normalSprite = NewSprite("Normal", button->get_transform());
                    hint->pressedSprite = NewSprite("Pressed", button->get_transform());
                    *slot = hint;
                }
                // The link runs both ways: the panel was given the player above, and the player
                // gets the panel here.
                hero->pointer = panel;
                touch->uiItem = area;
                game->hud = hud;
                // There is no separate camera for the interface in this scene; it shares the one
                // on the camera rig.
                game->uiCamera = game->cameraRig.Get();
            });
    }
    // Hands over m_Clips, the list from which the destructor destroys the clips.
    CorvaEngine::AnimationClip* NewClip(float length) { return NewUnboundLegacyClip(length, m_Clips); }

    // Packs one level per (script, objects), in that order; once a test.
    void Pack(const std::vector<std::pair<std::string, std::string>>& levels)
    {
        const std::filesystem::path root = NewTemporaryFolder();
        const std::filesystem::path source = root / "Levels";
        std::filesystem::create_directories(source);
        std::string list = R"({"levels":[)";
        std::vector<std::string> names;
        for (size_t i = 0; i < levels.size(); ++i)
        {
            // The number in the name is the index that Load takes. Two pairs with scripts A and B
            // give Played0 with A and Played1 with B.
            const std::string name = "Played" + std::to_string(i);
            names.push_back(name);
            list += std::string(i > 0 ? "," : "") + R"({"levelFile":")" + name + R"(","script":")" + levels[i].first +
                    R"("})";
            // The walls and the player's start go into every level. The test's objects follow a
            // comma as raw text, so they must hold at least one object, which is what kMarker is
            // for; an empty string would leave the comma dangling.
            WriteFileBytes(source / (name + ".json"),
                           std::string("{") + kRoomWalls + R"(,"objects":[)" + kStart + "," + levels[i].second + "]}");
        }
        WriteFileBytes(source / "LevelList.json", list + "]}");
        const PackedLevels packed = folder.PackInto(source, root / "Data");
        // The order matters as well as the names, since tests pick their levels by index.
        EXPECT_EQ(packed.levels, names);
    }
    // A fresh instance of the packed level, as the game controller makes
    // it; prepare sets its fields before the level manager builds it (in the
    // mode, on a first play or a replay) and calls Begin. The exception the
    // build or Begin raised, if any.
    template <class T>
    System::Exception* Load(int32_t index, T** played, const std::function<void(T*)>& prepare = {}, int32_t mode = 0,
                            bool replay = false)
    {
        *played = nullptr;
        // The prefab stand-in started in the scene: back to an asset's state.
        listenerPrefab->target = Vector3();
        Guarded(
            [&]
            {
                Game::Level* entry = Game::LevelList::GetLevel(index);
                // A copy is played, so the list's own entry stays as packed and can be loaded
                // again.
                auto* instance = Nakri::Cast<GameObject>(CorvaEngine::Object::Instantiate(entry->get_gameObject()));
                // Noted before the cast to T, so that Unload destroys the instance even if its
                // script turns out to be another one.
                m_Instances.push_back(instance);
                *played = Nakri::Cast<T>(instance->GetComponent<Game::Level>());
                // Has to run before LoadLevel, as the fields it sets are read while the level is
                // built or begins.
                if (prepare)
                    prepare(*played);
            });
        // ASSERT cannot be used in a function that returns a value. The early return gives null,
        // just as a load without an exception does, so only the failure recorded here tells the
        // two apart.
        EXPECT_NE(*played, nullptr);
        if (*played == nullptr)
            return nullptr;
        // RunGuarded and not Guarded, because the caller wants the exception itself.
        return Nakri::RunGuarded([&] { level->LoadLevel(*played, mode, replay); });
    }
    void Unload()
    {
        Guarded(
            [&]
            {
                // The level manager lets go of the level first, and only then are the instances it
                // was built from destroyed.
                level->UnloadLevel(false);
                for (GameObject* instance : m_Instances)
                    CorvaEngine::Object::Destroy(instance);
            });
        // Emptied so that a later Unload does not destroy the same instances a second time.
        m_Instances.clear();
        Frame();
    }
    // Takes scene units, unlike the JSON helpers below, which take level units. Five level units
    // make one scene unit, so the marker at (50, -50) is reached with Place(10, -10).
    void Place(float x, float y)
    {
        Guarded([&] { figure->get_transform()->set_position(Vector3(x, y, 0.0f)); });
    }
    // The message display's text once a new message has faded in.
    std::string Message()
    {
        Ticks(3.0f);
        std::string shown;
        Guarded([&] { shown = Utf8(text->get_text()); });
        return shown;
    }
    // The builder's yellow zones, from a prefab whose own area is far off.
    void UseYellowZonePrefab()
    {
        GameObject* prefab = NewObject("YellowPrefab");
        Game::YellowZone* zone = Add<Game::YellowZone>(prefab);
        Guarded(
            [&]
            {
                zone->levelManager = level;
                // The prefab's zone is active in the scene too, so its area is put where the
                // player does not come: the room ends at 100 level units, or 20 scene units.
                zone->area = CorvaEngine::Rect(900.0f, 900.0f, 1.0f, 1.0f);
            });
        level->yellowZonePrefab = prefab;
    }
    // The level manager does the lookup, so a level holding an object of this name has to be
    // loaded first.
    Vector3 At(const char* name)
    {
        Vector3 at;
        Guarded([&] { at = level->GetObjectPosition(S(name)); });
        return at;
    }
    Vector3 Position(CorvaEngine::Component* component) const
    {
        Vector3 at;
        Guarded([&] { at = component->get_transform()->get_position(); });
        return at;
    }
    void ShowMessage(const char* line)
    {
        Guarded([&] { display->Show(S(line), true, -1.0f); });
    }
    static void SetHardMode(bool hard)
    {
        // Changes the mode in the game data and leaves alone the mode argument that Load passes to
        // the level manager.
        Guarded([&] { Game::GameData::get_Instance()->set_Mode(hard ? 1 : 0); });
    }

    LevelDataFolder folder;
    PointerPanel* panel = nullptr;
    GameObject* hud = nullptr;
    PixToolkit::PixTextMesh* text = nullptr;
    Game::MessageDisplay* display = nullptr;
    Game::CameraShake* shake = nullptr;
    Game::Listener* listenerPrefab = nullptr;
    CorvaEngine::AnimationClip* clip = nullptr;

private:
    std::vector<int32_t> m_Clips;
    // The instances made since the last Unload. Several loads in a row add up here and are
    // destroyed together.
    std::vector<GameObject*> m_Instances;
};

// A named area of 10 level units (2 scene units) at (x, y) level units.
inline std::string Area(const char* name, int x, int y)
{
    // The name goes in unescaped, so a quote or a backslash in it would break the JSON.
    // Area("exit", 20, 30) gives an object whose rect has x 20, y 30, w 10 and h 10.
    return std::string(R"({"kind":"NamedArea","name":")") + name + R"(","rect":{"x":)" + std::to_string(x) +
           R"(,"y":)" + std::to_string(y) + R"(,"w":10,"h":10}})";
}

// A deaf listener: it hunts only when the test says so.
inline std::string ListenerAt(const char* name, int x, int y)
{
    // The brace before the deaf key closes pos, so the key belongs to the listener itself.
    return std::string(R"({"kind":"Listener","name":")") + name + R"(","pos":{"x":)" + std::to_string(x) + R"(,"y":)" +
           std::to_string(y) + R"(},"deaf":true})";
}

// Takes a std::string, so a composed name can be passed directly: Point("p" + std::to_string(3),
// 5, -5) makes a marker named p3 at (5, -5) in level units.
inline std::string Point(const std::string& name, int x, int y)
{
    return std::string(R"({"kind":"Marker","name":")") + name + R"(","pos":{"x":)" + std::to_string(x) + R"(,"y":)" +
           std::to_string(y) + "}}";
}
} // namespace GameScriptsTests
