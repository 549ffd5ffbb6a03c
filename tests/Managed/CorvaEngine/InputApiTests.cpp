/*
 * Checks the managed Input API against a fresh InputManager placed in the engine's slot. Keys and
 * joystick positions are set on the manager directly, touches come in through a simulated host,
 * and controllers through a virtual gamepad. The managed answers are then compared with fixed
 * values, with the manager or with the native binding. Out-of-range arguments are run through
 * RaisedBy, which returns the class and message of what was raised.
 */
#include "Managed/CorvaEngine/Input.h"
#include "Runtime/Mono/Bindings/InputBindings.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Managed/CorvaEngine/ValueTypeTestSupport.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/TestSupport/ShellTouches.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace EngineApiTests
{
namespace
{
using CorvaEngine::Input;
using CorvaEngine::Touch;
using CorvaEngineTests::RaisedBy;
using CorvaEngineTests::Text;

class InputApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InputManager::InitializeClass();
        input = NewTestObject<InputManager>();
        SetGameManager(kManagerInputManager, input);
    }
    void TearDown() override
    {
        // The mouse emulation keeps the last frame for the process: the
        // fingers lift so that the next test starts at rest.
        if (touches)
        {
            // The fingers are lifted while the manager is still in its slot.
            touches->Settle();
            touches.reset();
        }
        // The slot is emptied before the object is destroyed, so it never points at a dead
        // manager.
        SetGameManager(kManagerInputManager, nullptr);
        DestroySingleObject(input);
    }

    // Touches through the host on a 256 x 512 screen; made on first use.
    ShellTouches& Touches()
    {
        // Making the touches launches the host, so tests that need none run without it. The last
        // test depends on this: it looks at the state before the launch and after.
        if (!touches)
        {
            touches = std::make_unique<ShellTouches>(uikit::Size{256, 512});
            EXPECT_TRUE(touches->Launched());
        }
        return *touches;
    }

    InputManager* input = nullptr;
    std::unique_ptr<ShellTouches> touches;
};

TEST_F(InputApiTest, KeyCodesButtonsAndNamesOutsideTheirRangesRaiseTheirTexts)
{
    const struct
    {
        const char* what;
        std::function<void()> call;
        // The rows sit on both sides of each limit: key codes run from 0 to 569, mouse buttons
        // from 0 to 6, and a touch index must be below the touch count, so the count itself is
        // already out of range.
        const char* message; // nullptr: nothing raised
    } cases[] = {
        {"GetKey(0)", [] { EXPECT_FALSE(Input::GetKey(0)); }, nullptr},
        {"GetKey(569)", [] { EXPECT_FALSE(Input::GetKey(569)); }, nullptr},
        {"GetKey(570)", [] { Input::GetKey(570); }, "Invalid KeyCode enum."},
        {"GetKey(-1)", [] { Input::GetKey(-1); }, "Invalid KeyCode enum."},
        {"GetKeyDown(570)", [] { Input::GetKeyDown(570); }, "Invalid KeyCode enum."},
        {"GetKeyDown(0)", [] { EXPECT_FALSE(Input::GetKeyDown(0)); }, nullptr},
        {"GetMouseButton(6)", [] { EXPECT_FALSE(Input::GetMouseButton(6)); }, nullptr},
        {"GetMouseButton(7)", [] { Input::GetMouseButton(7); }, "Invalid mouse button index."},
        {"GetMouseButton(-1)", [] { Input::GetMouseButton(-1); }, "Invalid mouse button index."},
        {"GetMouseButtonDown(-1)", [] { Input::GetMouseButtonDown(-1); }, "Invalid mouse button index."},
        {"GetMouseButtonUp(7)", [] { Input::GetMouseButtonUp(7); }, "Invalid mouse button index."},
        {"GetKey(name)", [] { Input::GetKey(System::String::New("no such key")); },
         "Input Key named: no such key is unknown"},
        {"GetTouch(touchCount)", [] { Input::GetTouch(Input::get_touchCount()); }, "Index out of bounds."},
        {"GetTouch(-1)", [] { Input::GetTouch(-1); }, "Index out of bounds."},
    };
    for (const auto& c : cases)
    {
        const CorvaEngineTests::Raised raised = RaisedBy(c.call);
        if (c.message == nullptr)
        {
            // A null class means nothing was raised. The message is printed to show what came
            // instead when this fails.
            EXPECT_EQ(raised.klass, nullptr) << c.what << ": " << raised.message;
            continue;
        }
        EXPECT_EQ(raised.klass, System::ArgumentException::StaticClass()) << c.what;
        EXPECT_EQ(raised.message, c.message) << c.what;
    }
}

TEST_F(InputApiTest, KeysReadHeldAndPressedThroughTheFrame)
{
    const int32_t space = InputManager::StringToKey("space");
    input->SetKeyState(space, true);
    EXPECT_TRUE(Input::GetKey(space));
    // The name must lead to the same key as the code found by StringToKey.
    EXPECT_TRUE(Input::GetKey(System::String::New("space")));
    EXPECT_TRUE(Input::GetKeyDown(space));
    // The new frame clears the pressed state and keeps the held one, so GetKey and GetKeyDown part
    // ways from here on.
    input->NextFrame();
    EXPECT_TRUE(Input::GetKey(space)) << "still held";
    EXPECT_FALSE(Input::GetKeyDown(space)) << "pressed only in its frame";
    input->SetKeyState(space, false);
    EXPECT_FALSE(Input::GetKey(space));
}

// One finger down: the touch travels whole, and the emulated mouse button 0
// is held at its position.
TEST_F(InputApiTest, ATouchThatBeganThisFrameTravelsWholeAndMovesTheMouse)
{
    // The host's finger number is 3, yet the script sees 0, the slot given to the touch. With a
    // screen 512 high, y = 20 from the bottom is 512 - 20 = 492 in the view's top-down points.
    Touches().Down(3, 10, 20);
    Touches().Frame();

    ASSERT_EQ(Input::get_touchCount(), 1);
    const Touch touch = Input::GetTouch(0);
    EXPECT_EQ(touch.get_fingerId(), 0) << "the pool's first slot";
    EXPECT_EQ(touch.get_position().x, 10.0f);
    EXPECT_EQ(touch.get_position().y, 20.0f);
    EXPECT_EQ(touch.get_tapCount(), 1);
    EXPECT_EQ(touch.get_phase(), 0);
    EXPECT_EQ(touch.force, 1.0f);
    EXPECT_EQ(touch.maximumForce, 1.0f);
    EXPECT_EQ(touch.viewPosition.x, 10.0f);
    EXPECT_EQ(touch.viewPosition.y, 492.0f) << "the view's points run top-down";
    EXPECT_EQ(touch.majorRadius, 0.0f);

    // Every one of the seventeen words is the binding's copy.
    ScriptTouch native{};
    // Asks the native binding for the same touch, to compare it byte by byte with the managed
    // copy; both structs must have the same layout for that.
    Input_INTERNAL_CALL_GetTouch(0, &native);
    EXPECT_EQ(std::memcmp(&touch, &native, sizeof(Touch)), 0);

    // The touch began in this frame, so the emulated button reads as held and as just pressed.
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    const CorvaEngine::Vector3 mouse = Input::get_mousePosition();
    EXPECT_EQ(mouse.x, 10.0f);
    EXPECT_EQ(mouse.y, 20.0f);
    EXPECT_EQ(mouse.z, 0.0f);
}

TEST_F(InputApiTest, AxesControllerNamesAndTextComeFromTheManagerAndTheShell)
{
    // Two "Horizontal" axes by default (keys and joystick): the larger
    // magnitude is the answer.
    input->SetKeyState(InputManager::StringToKey("right"), true);
    input->SetJoystickPosition(0, 0, -0.5f);
    // Smoothed axis values move only in Update, so one step of 0.02 seconds is run before they are
    // read.
    for (InputAxis& axis : input->GetAxes())
        axis.Update(*input, 0.02f);
    EXPECT_EQ(Input::GetAxis(System::String::New("Horizontal")), input->GetAxis("Horizontal"));
    EXPECT_LT(Input::GetAxis(System::String::New("Horizontal")), 0.0f)
        << "the joystick's -0.38 beats the keys' first step";
    // The raw value skips the smoothing: the key counts as a full 1 at once and outweighs the
    // joystick, so the sign is the opposite of the smoothed answer above.
    EXPECT_EQ(Input::GetAxisRaw(System::String::New("Horizontal")), 1.0f);
    // An unknown axis name gives 0 and does not raise, unlike the unknown key name in the first
    // test.
    EXPECT_EQ(Input::GetAxis(System::String::New("No such axis")), 0.0f);

    // Declared before the pad so that it is destroyed after it.
    ScopedGameControllers controllers;
    VirtualGamepad pad("Pad One");
    Nakri::Array<System::String*>* names = Input::GetJoystickNames();
    ASSERT_NE(names, nullptr);
    // The next line reads the first element, so an empty array has to end the test here.
    ASSERT_GE(names->GetLength(), 1);
    EXPECT_EQ(Text(names->GetData()[0]), "[extended,wireless] joystick 1 by Pad One");
    EXPECT_NE(Input::GetJoystickNames(), names) << "a new array each call";

    System::String* text = Input::get_inputString();
    // With nothing typed the answer is an empty string, not null.
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Text(text), "");
    EXPECT_FALSE(Input::get_multiTouchEnabled()) << "no rendering view yet";
    // Called for its side effect: the first use launches the host, after which multi-touch reads
    // as enabled.
    Touches();
    EXPECT_TRUE(Input::get_multiTouchEnabled());
}
} // namespace
} // namespace EngineApiTests
