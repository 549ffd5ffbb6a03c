/*
 * Drives the developer panels by sending mouse events through their OnGUI calls and then checks
 * the tweens behind the buttons. PanelTest supplies the GUI pass and the click, and
 * CollectionPanelTest adds helpers for tweens made of several items. GUI passes and frames are
 * separate: a click handles input without advancing a tween, while Frame and Frames let time run
 * and give components their first update. Several panels build their tween in that first update,
 * so their targets are set beforehand. The last group tests a frame rate counter, with frame
 * lengths chosen so that the sums are exact.
 */
#include "Game/Scripts/GameLiterals.h"
#include "Game/Scripts/Tests/DeveloperPanels.h"
#include "Game/Tween/Tween.h"
#include "Game/Tween/TweenCollection.h"
#include "Game/Tween/TweenConfig.h"
#include "Game/Tween/TweenManager.h"
#include "Game/Tween/TweenProperties.h"
#include "Managed/CorvaEngine/GUIElement.h"
#include "Managed/CorvaEngine/IMGUI/GUI.h"
#include "Managed/CorvaEngine/IMGUI/GUISkin.h"
#include "Managed/CorvaEngine/IMGUI/GUIStyle.h"
#include "Managed/CorvaEngine/Material.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/IMGUI/GUIScriptCalls.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/GUIText.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::GUI;
using CorvaEngine::GUISkin;
using CorvaEngine::Rect;
using CorvaEngine::Vector3;
using Game::TweenTestBase;
using TweenEngine::EaseType;
using TweenEngine::LoopType;
using TweenEngine::TweenState;

// These values go into the type field of the GUI event. The move serves as a pass that presses
// nothing.
constexpr int32_t kMouseDown = 0;
constexpr int32_t kMouseUp = 1;
constexpr int32_t kMouseMove = 2;

// The echo scene with the immediate-mode GUI module: the test runs a
// component's OnGUI inside a GUI pass of display 0, as the engine's pass
// runs it, with a skin of its own (the program has no built-in skin).
class PanelTest : public EchoSceneTest
{
protected:
    PanelTest()
    {
        // The destructor undoes this in a fixed order: tweens and their manager first, then the
        // module, then the static skin pointers.
        CreateIMGUIModule();
        Guarded(
            [&]
            {
                skin = GUISkin::New();
                skin->Apply();
            });
    }
    ~PanelTest() override
    {
        // The next test starts with a new tween manager and no tweens.
        Guarded(
            []
            {
                // The list of tweens is reached without a manager object, so destroying the
                // manager is not relied on to empty it. The search may find no manager, hence the
                // check.
                TweenEngine::TweenManager::get_tweens()->Clear();
                if (auto* manager = CorvaEngine::Object::FindObjectOfType<TweenEngine::TweenManager>())
                    DestroyGameObjectHierarchy(
                        *static_cast<GameObject*>(GetCachedNativePointer(manager->get_gameObject())));
            });
        DestroyIMGUIModule();
        // Both pointers are static and still refer to this fixture's skin. Cleared, they cannot
        // carry it over into the next test.
        GUI::s_Skin = nullptr;
        GUISkin::s_Current = nullptr;
    }

    // One event of the type at the point through body's OnGUI calls.
    template <class Body> void Pass(int32_t type, CorvaEngine::Vector2 mouse, Body&& body)
    {
        // The event of display 0 is made current first, then its type and position are overwritten
        // with those of the test.
        GetGUIScriptCalls()->MakeMasterEventCurrent(0);
        GUIState& state = GetGUIState(0);
        GUIEventData& event = state.GetEvent();
        event.type = type;
        event.mousePosition = Vector2f(mouse.x, mouse.y);
        state.clipState.BeginOnGUI(event);
        // The begin and end calls have to stay paired around the body. The same controls object
        // goes into each pass, so what the mouse down leaves in it is there for the mouse up.
        BeginGUIObject(state, controls);
        // An exception is caught here and not passed on, so the closing calls below run even when
        // the body fails. The failure is reported only after the GUI state has been put in order.
        System::Exception* raised = Nakri::RunGuarded(
            [&]
            {
                GUI::set_skin(skin);
                body();
            });
        EndGUIObject(state);
        state.clipState.Reset();
        // The message is built only when the check fails, so a null pointer is not followed. A
        // failed ASSERT returns from this function only; the calling test goes on.
        ASSERT_EQ(raised, nullptr) << Utf8(raised->GetMessage());
    }
    // Mouse down and up on the middle of the rectangle.
    template <class Body> void Click(Rect rect, Body&& body)
    {
        // For a rectangle at x 10 with a width of 40 this gives 30. The middle keeps the click
        // clear of the borders and of neighbouring buttons.
        const CorvaEngine::Vector2 middle(rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f);
        Pass(kMouseDown, middle, body);
        Pass(kMouseUp, middle, body);
    }

    GUISkin* skin = nullptr;
    // Lives as long as the test, so both passes of a click work on the same control state.
    IMGUIBehaviourState controls;
};

TEST_F(PanelTest, ThePanelsButtonsDriveTheTweenAndTheStateLabelNamesItsState)
{
    CorvaEngine::GameObject* cube = NewObject("Cube");
    TweenTestBase* panel = Add<TweenTestBase>(NewObject("Panel"));
    Guarded(
        [&]
        {
            panel->tween = TweenEngine::TweenManager::To(
                cube->get_transform(), 2.0f, TweenEngine::TweenConfig::New()->Position(Vector3(4.0f, 0.0f, 0.0f)));
        });
    TweenEngine::TweenBase* tween = panel->tween;
    // Some time has to pass first, so that the steps act on a tween that is already under way.
    Frames(8);
    ASSERT_GT(tween->totalElapsed, 0.0f);

    // Each row starts from the state the row before left, so the order matters. Flipping the
    // direction also starts a paused tween: the seventh row goes from paused and reversed to
    // running and forwards. Reverse, in contrast, is pressed on a tween that is already running.
    // No frames run between the clicks, so the tween cannot finish on the way.
    const struct Step
    {
        int32_t button;
        TweenState state;
        bool reversed;
        const char* label;
    } steps[] = {
        {TweenTestBase::kPause, TweenState::Paused, false, "State: Paused"},
        {TweenTestBase::kPlay, TweenState::Running, false, "State: Running"},
        {TweenTestBase::kFlipPause, TweenState::Paused, false, "State: Paused"},
        {TweenTestBase::kFlipPause, TweenState::Running, false, "State: Running"},
        {TweenTestBase::kReverse, TweenState::Running, true, "State: Running"},
        {TweenTestBase::kPause, TweenState::Paused, true, "State: Paused"},
        {TweenTestBase::kFlipDirection, TweenState::Running, false, "State: Running"},
        {TweenTestBase::kFlipDirection, TweenState::Running, true, "State: Running"},
    };
    for (const Step& step : steps)
    {
        // Adds the button's number to a failure message, since the checks in the loop are the same
        // for all rows.
        SCOPED_TRACE(step.button);
        Click(TweenTestBase::ButtonRect(step.button), [&] { panel->OnGUI(); });
        EXPECT_EQ(tween->state, step.state);
        EXPECT_EQ(tween->isReversed, step.reversed);
        System::String* label = nullptr;
        Guarded([&] { label = panel->StateText(); });
        EXPECT_EQ(Utf8(label), step.label);
    }
    // Restart goes back to the start of its direction (reversed: the end) and plays.
    Guarded([&] { tween->Pause(); });
    Click(TweenTestBase::ButtonRect(TweenTestBase::kRestart), [&] { panel->OnGUI(); });
    EXPECT_EQ(tween->state, TweenState::Running);
    // The last step left the tween reversed, so its start is the full duration and not 0.
    EXPECT_EQ(tween->totalElapsed, tween->totalDuration);
}

TEST_F(PanelTest, TheSliderWritesTheTimeScaleOnlyWhenItChanges)
{
    TweenTestBase* panel = Add<TweenTestBase>(NewObject("Panel"));
    Guarded(
        [&]
        {
            panel->tween = TweenEngine::TweenManager::To(NewObject("Cube")->get_transform(), 2.0f,
                                                         TweenEngine::TweenConfig::New()->Position(Vector3()));
        });
    // A pass that moves nothing leaves the tween's own scale.
    panel->tween->timeScale = 0.25f;
    // The panel's own value is 1 and the tween's is 0.25. A panel that wrote its value on every
    // pass would overwrite the 0.25 here.
    Pass(kMouseMove, CorvaEngine::Vector2(0.0f, 0.0f), [&] { panel->OnGUI(); });
    EXPECT_EQ(panel->tween->timeScale, 0.25f);
    EXPECT_EQ(panel->timeScale, 1.0f);

    // A press near the right end of the track: near the maximum of 3.
    const Rect track = TweenTestBase::TimeScaleRect();
    // One unit inside the right edge, so the press still lands on the track. That is why the value
    // is checked as a range, above 2.9 and at most 3.
    const CorvaEngine::Vector2 near(track.x + track.width - 1.0f, track.y + track.height * 0.5f);
    Pass(kMouseDown, near, [&] { panel->OnGUI(); });
    Pass(kMouseUp, near, [&] { panel->OnGUI(); });
    EXPECT_GT(panel->timeScale, 2.9f);
    EXPECT_LE(panel->timeScale, 3.0f);
    // The changed value has to reach the tween too, not just the panel's field.
    EXPECT_EQ(panel->tween->timeScale, panel->timeScale);
}

TEST_F(PanelTest, TheEaseGridSetsAPlainTweensEaseInTwoColumnsOfSixteen)
{
    // Indices 0 to 15 run down the first column and 16 to 31 down the second. Index 16 is
    // therefore level with 0, and 31 level with 15.
    const Rect first = TweenTestBase::EaseButtonRect(0);
    const Rect last = TweenTestBase::EaseButtonRect(15);
    const Rect second = TweenTestBase::EaseButtonRect(16);
    EXPECT_EQ(last.x, first.x);
    EXPECT_GT(last.y, first.y);
    // The comparison allows one unit less than the full width, so columns that touch each other
    // also pass.
    EXPECT_GT(second.x, first.x + first.width - 1.0f);
    EXPECT_EQ(second.y, first.y);
    EXPECT_EQ(TweenTestBase::EaseButtonRect(31).y, last.y);

    TweenTestBase* panel = Add<TweenTestBase>(NewObject("Panel"));
    TweenEngine::Tween* plain = nullptr;
    Guarded(
        [&]
        {
            plain = TweenEngine::TweenManager::To(NewObject("Cube")->get_transform(), 2.0f,
                                                  TweenEngine::TweenConfig::New()->Position(Vector3()));
        });
    panel->tween = plain;
    // Covers both ends of both columns, 0, 15, 16 and 31, and one button further in. The index of
    // a button is also the number of its ease type.
    for (int32_t ease : {17, 15, 16, 31, 0})
    {
        Click(TweenTestBase::EaseButtonRect(ease), [&] { panel->OnGUI(); });
        EXPECT_EQ(plain->get_easeType(), EaseType(ease));
    }

    // A chain has no grid: a click there changes none of its tweens.
    Game::TweenChainTest* chain = Add<Game::TweenChainTest>(NewObject("Chain"));
    Guarded(
        [&]
        {
            chain->transforms = Nakri::Array<CorvaEngine::Transform*>::New(1);
            chain->transforms->GetData()[0] = NewObject("Cube")->get_transform();
        });
    // The chain's tween does not exist until the component has had a frame, and by then the array
    // must be filled.
    Frame();
    ASSERT_NE(chain->tween, nullptr);
    Click(TweenTestBase::EaseButtonRect(17), [&] { chain->OnGUI(); });
    auto* collection = static_cast<TweenEngine::TweenCollection*>(chain->tween);
    // The ease belongs to the tween inside the chain's first item, so that is where a stray click
    // would show.
    auto* child = static_cast<TweenEngine::Tween*>((*collection->items)[0]->tween);
    EXPECT_EQ(child->get_easeType(), EaseType::QuadIn);
}

TEST_F(PanelTest, WithoutATweenThePanelDrawsNothing)
{
    TweenTestBase* panel = Add<TweenTestBase>(NewObject("Panel"));
    // Clicks where the Play button would be. Pass also checks that OnGUI raises nothing while the
    // tween is null.
    Click(TweenTestBase::ButtonRect(TweenTestBase::kPlay), [&] { panel->OnGUI(); });
    EXPECT_EQ(panel->tween, nullptr);
}

class CollectionPanelTest : public PanelTest
{
protected:
    // Makes a managed array of transforms with the cubes spaced one unit apart along x, in array
    // order.
    Nakri::Array<CorvaEngine::Transform*>* Cubes(int32_t count)
    {
        Nakri::Array<CorvaEngine::Transform*>* cubes = nullptr;
        Guarded(
            [&]
            {
                cubes = Nakri::Array<CorvaEngine::Transform*>::New(count);
                for (int32_t i = 0; i < count; ++i)
                    cubes->GetData()[i] = NewObject("Cube", Vector3(float(i), 0.0f, 0.0f))->get_transform();
            });
        return cubes;
    }
    int32_t Notices() const
    {
        const std::vector<std::string> messages = log.Messages();
        // Counts log messages that contain the notice, so a test can tell a sequence reported once
        // from one reported again on each run.
        return int32_t(std::count_if(messages.begin(), messages.end(),
                                     [](const std::string& message)
                                     { return message.find("sequence complete") != std::string::npos; }));
    }
    // Start times of the items, and that each is a tween of a cube, eased
    // in quadratically, twice in ping-pong, over half a second.
    static std::vector<float> StartTimes(TweenEngine::TweenBase* tween, Nakri::Array<CorvaEngine::Transform*>* cubes,
                                         int32_t perCube)
    {
        std::vector<float> starts;
        auto* collection = static_cast<TweenEngine::TweenCollection*>(tween);
        for (int32_t i = 0; i < collection->items->Count(); ++i)
        {
            TweenEngine::TweenCollectionItem* item = (*collection->items)[i];
            // The start time is stored before the type check. An item of the wrong kind still has
            // its place in the result, and the later times do not shift.
            starts.push_back(item->startTime);
            auto* child = Nakri::TryCast<TweenEngine::Tween>(item->tween);
            EXPECT_NE(child, nullptr) << i;
            if (child == nullptr)
                continue;
            // perCube says how many items in a row belong to one cube. With 2, items 0 and 1 go to
            // cube 0 and items 2 and 3 to cube 1.
            EXPECT_EQ(child->target, cubes->GetData()[i / perCube]) << i;
            EXPECT_EQ(child->duration, 0.5f) << i;
            EXPECT_EQ(child->iterations, 2) << i;
            EXPECT_EQ(child->loopType, LoopType::PingPong) << i;
            EXPECT_EQ(child->get_easeType(), EaseType::QuadIn) << i;
        }
        return starts;
    }
};

TEST_F(CollectionPanelTest, TheChainRunsItsTweensInArrayOrderTwiceThenLogsOnce)
{
    Game::TweenChainTest* test = Add<Game::TweenChainTest>(NewObject("Chain"));
    // Set before the first frame, in which the component builds its chain.
    test->transforms = Cubes(3);
    Frame();
    auto* chain = Nakri::TryCast<TweenEngine::TweenChain>(test->tween);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(chain->iterations, 2);
    EXPECT_EQ(chain->state, TweenState::Running);
    // Each tween runs twice (ping-pong) for one second in all.
    EXPECT_EQ(StartTimes(chain, test->transforms, 1), (std::vector<float>{0.0f, 1.0f, 2.0f}));
    // Half a second played twice makes one second per cube, so three cubes take 3 seconds.
    EXPECT_EQ(chain->duration, 3.0f);
    // Two runs of 3 seconds end at 6. With 64 frames to the second, the notice must still be
    // absent after 5 seconds, although the first run is over, and be there once after 7.
    Frames(64 * 5);
    EXPECT_EQ(Notices(), 0) << chain->totalElapsed;
    Frames(64 * 2);
    EXPECT_EQ(Notices(), 1) << chain->totalElapsed;
    EXPECT_EQ(chain->state, TweenState::Complete);
}

TEST_F(CollectionPanelTest, TheFlowInsertsTwoTweensPerTransformAtTheirStartTimes)
{
    Game::TweenFlowTest* test = Add<Game::TweenFlowTest>(NewObject("Flow"));
    test->transforms = Cubes(3);
    Frame();
    auto* flow = Nakri::TryCast<TweenEngine::TweenFlow>(test->tween);
    ASSERT_NE(flow, nullptr);
    // Each cube has a second tween one second after its first, and the next cube begins 1.25
    // seconds after the one before. The starts of the cubes are thus 0, 1.25 and 2.5, and their
    // tweens overlap in time.
    EXPECT_EQ(StartTimes(flow, test->transforms, 2), (std::vector<float>{0.0f, 1.0f, 1.25f, 2.25f, 2.5f, 3.5f}));
    // The last item starts at 3.5 and plays for one second, which gives 4.5. The notice is
    // therefore absent after 4 seconds and present after 5.
    EXPECT_EQ(flow->duration, 4.5f);
    Frames(64 * 4);
    EXPECT_EQ(Notices(), 0);
    Frames(64 * 1);
    EXPECT_EQ(Notices(), 1);
}

TEST_F(PanelTest, EachShakeButtonEndsTheRunningShakeAndStartsItsOwn)
{
    CorvaEngine::GameObject* cube = NewObject("Cube", Vector3(1.0f, 2.0f, 3.0f));
    Game::TweenShakeTest* test = Add<Game::TweenShakeTest>(NewObject("Shake"));
    Guarded([&] { test->target = cube->get_transform(); });
    struct Shake
    {
        int32_t what;
        int32_t frameInterval;
        float amount;
    };
    // One row for each button, in button order, holding the shakes its tween must contain. The
    // table is indexed by the button's number, so it needs at least kShakeCount rows: a new button
    // needs a new row here.
    const std::vector<std::vector<Shake>> table = {
        {{1, 1, 1.0f}},
        {{2, 1, 2.0f}},
        {{4, 1, 150.0f}},
        {{3, 1, 1.0f}},
        {{1, 1, 1.0f}, {4, 1, 150.0f}},
        {{3, 1, 1.0f}, {4, 1, 150.0f}},
        {{1, 2, 1.0f}},
    };
    TweenEngine::TweenBase* previous = nullptr;
    for (int32_t n = 0; n < Game::TweenShakeTest::kShakeCount; ++n)
    {
        SCOPED_TRACE(n);
        Click(Game::TweenShakeTest::ShakeButtonRect(n), [&] { test->OnGUI(); });
        auto* tween = Nakri::TryCast<TweenEngine::Tween>(test->tween);
        ASSERT_NE(tween, nullptr);
        // A click must make a new tween and not reuse the last one, or the check on the old state
        // would look at the wrong object.
        ASSERT_NE(tween, previous);
        if (previous != nullptr)
        {
            // The first click has nothing to end. From the second on, the tween replaced must be
            // destroyed even though it was still running.
            EXPECT_EQ(previous->state, TweenState::Destroyed);
        }
        EXPECT_EQ(tween->target, cube->get_transform());
        EXPECT_EQ(tween->duration, 0.5f);
        const std::vector<Shake>& expected = table[size_t(n)];
        // Stops the test if the count differs, since the loop below reads the properties by index.
        ASSERT_EQ(tween->properties->Count(), int32_t(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
        {
            auto* shake = Nakri::TryCast<TweenEngine::ShakeTweenProperty>((*tween->properties)[int32_t(i)]);
            ASSERT_NE(shake, nullptr);
            EXPECT_EQ(shake->shakeType, expected[i].what);
            EXPECT_EQ(shake->frameMod, expected[i].frameInterval);
            EXPECT_FALSE(shake->useLocal);
            // The same amount applies to all three axes.
            EXPECT_TRUE(shake->magnitude == Vector3(expected[i].amount, expected[i].amount, expected[i].amount));
        }
        // Four frames are far less than the half second a shake lasts, so the next click
        // interrupts it in the middle.
        Frames(4);
        previous = tween;
    }
    // The last shake dies out where the cube started.
    Frames(64);
    Vector3 position;
    // All shakes but the last were cut short. If one of them had left the cube displaced, the next
    // would have started from there and the final position would be off.
    Guarded([&] { position = cube->get_transform()->get_position(); });
    EXPECT_TRUE(position == Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(PanelTest, ThePathTestFollowsTheNamedPathForEverInPingPong)
{
    CorvaEngine::GameObject* mover = NewObject("Mover");
    Game::TweenPathTest* test = Add<Game::TweenPathTest>(NewObject("Path"));
    // The component reads its target when it builds the tween in the first frame, so the target
    // has to be set by then.
    Guarded([&] { test->target = mover->get_transform(); });
    Frame();
    auto* tween = Nakri::TryCast<TweenEngine::Tween>(test->tween);
    ASSERT_NE(tween, nullptr);
    EXPECT_EQ(tween->target, mover->get_transform());
    EXPECT_EQ(tween->duration, 4.0f);
    // -1 stands for no limit on the number of runs.
    EXPECT_EQ(tween->iterations, -1);
    EXPECT_EQ(tween->loopType, LoopType::PingPong);
    // This program ships no path asset: the load is reported, the tween stays.
    const std::vector<std::string> messages = log.Messages();
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                            [](const std::string& message)
                            { return message.find(GameLiterals::TweenTestPathName) != std::string::npos; }));
}

// Provides a counter together with the text it writes to. A test reads the native text directly
// and the colour through the managed material.
class FpsCounterTest : public EchoSceneTest
{
protected:
    // A counter on an object with a GUIText that has a material to copy.
    Game::FpsCounter* Counter()
    {
        CorvaEngine::GameObject* holder = NewObject("Fps");
        GameObject* native = static_cast<GameObject*>(GetCachedNativePointer(holder));
        text = static_cast<TextRenderingPrivate::GUIText*>(
            AddComponent(*native, &TypeRecords::TextRenderingPrivate_GUIText, nullptr));
        Shader* shader = NewTestObject<Shader>();
        ::Material* material = ::Material::CreateMaterial(*shader, 0);
        // The material is made by hand and does not belong to the scene, so the fixture remembers
        // it and destroys it at the end.
        m_Made.push_back(material);
        text->SetMaterial(material);
        // The counter is added last, when the text and its material are already on the object.
        return Add<Game::FpsCounter>(holder);
    }
    ~FpsCounterTest() override
    {
        for (::Object* made : m_Made)
            DestroySingleObject(made);
    }
    CorvaEngine::Color Colour()
    {
        CorvaEngine::Color colour;
        Guarded(
            [&]
            {
                // Goes through the managed wrapper of the native text, so the colour is read from
                // the material that text uses now.
                auto* managed = static_cast<CorvaEngine::GUIText*>(GetOrCreateScriptingWrapper(text));
                colour = managed->get_material()->GetColor(S("_Color"));
            });
        return colour;
    }

    // Null until Counter has been called.
    TextRenderingPrivate::GUIText* text = nullptr;

private:
    std::vector<::Object*> m_Made;
};

TEST_F(FpsCounterTest, WithoutAGUITextItLogsAndSwitchesItselfOff)
{
    Game::FpsCounter* counter = Add<Game::FpsCounter>(NewObject("Fps"));
    bool layout = true;
    // Layout is already off before a frame has run, while the component switches itself off only
    // in its first frame.
    Guarded([&] { layout = counter->get_useGUILayout(); });
    EXPECT_FALSE(layout);
    Frame();
    bool enabled = true;
    Guarded([&] { enabled = counter->get_enabled(); });
    EXPECT_FALSE(enabled);
    const std::vector<std::string> messages = log.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), Game::FpsCounter::kNoTextLog), messages.end());
    // Disabled: no more frames counted, and nothing raised on the frame
    // that ran with it.
    const int32_t counted = counter->frames;
    Frames(4);
    EXPECT_EQ(counter->frames, counted);
    EXPECT_TRUE(Errors().empty()) << Errors()[0];
}

TEST_F(FpsCounterTest, BelowTwentyTheYellowValueIsShownEveryFrameAfterTheFirstInterval)
{
    Game::FpsCounter* counter = Counter();
    // 16 frames per second, exact in binary: the half-second interval ends on frame 8.
    Frame(1.0f / 16.0f);
    // The interval is half a second and the first frame takes 1/16 off it, which leaves 0.4375.
    EXPECT_EQ(counter->timeLeft, 0.5f - 1.0f / 16.0f);
    Frames(6, 1.0f / 16.0f);
    // Seven frames have run by now and 1/16 of a second is left, so nothing may be shown yet.
    EXPECT_EQ(text->GetText(), "");
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        // Cleared before each frame, so text found afterwards was written in that very frame.
        text->SetText("");
        Frame(1.0f / 16.0f);
        EXPECT_EQ(text->GetText(), "16.00 FPS");
        EXPECT_TRUE(Colour() == CorvaEngine::Color::yellow());
        // The count goes on from 8 to 11, so below twenty the end of the interval does not start a
        // new one. That is why the value appears again in each frame.
        EXPECT_EQ(counter->frames, 8 + frame);
    }
}

TEST_F(FpsCounterTest, FromTwentyTheGreenValueIsShownOncePerInterval)
{
    Game::FpsCounter* counter = Counter();
    // At 1/32 of a second per frame the interval takes 16 frames, so after 15 it is still one
    // frame short.
    Frames(15, 1.0f / 32.0f);
    EXPECT_EQ(text->GetText(), "");
    Frame(1.0f / 32.0f);
    EXPECT_EQ(text->GetText(), "32.00 FPS");
    EXPECT_TRUE(Colour() == CorvaEngine::Color::green());
    // From twenty on, showing the value also resets the count, the sum and the time left.
    EXPECT_EQ(counter->frames, 0);
    EXPECT_EQ(counter->accumulated, 0.0f);
    EXPECT_EQ(counter->timeLeft, 0.5f);
    // With the text cleared, another 15 frames must pass without output before the 16th shows the
    // value again.
    text->SetText("");
    Frames(15, 1.0f / 32.0f);
    EXPECT_EQ(text->GetText(), "");
    Frame(1.0f / 32.0f);
    EXPECT_EQ(text->GetText(), "32.00 FPS");
}
} // namespace
} // namespace GameScriptsTests
