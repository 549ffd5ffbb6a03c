/*
 * Calls the script-facing input, touch, on-screen keyboard and layer-name functions directly and
 * checks the values they give back and the exact text of the exceptions they raise. The input
 * tests share a fixture that puts an InputManager into the manager table; they write key, touch or
 * controller state on the native side and read it back through the bindings. A frame ends where a
 * test calls NextFrame or Frame, so the order of those calls and the state changes decides what
 * the bindings report. The keyboard and layer tests use no fixture and set up the shell or the
 * TagManager themselves.
 */
#include "Classes/Corva/KeyboardDelegate.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Mono/Bindings/InputBindings.h"
#include "Runtime/Platform/iOS/CorvaInitApplication.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Services/Input/InputManager.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Mono/Bindings/RaisedExceptionText.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tests/TestSupport/ShellTouches.h"
#include "tests/TestSupport/VirtualGamepads.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace ScriptingTests
{
namespace
{
class InputBindingTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InputManager::InitializeClass();
        input = NewTestObject<InputManager>();
        // The bindings take no manager argument, so the object has to be in the manager table
        // before a test calls one of them.
        SetGameManager(kManagerInputManager, input);
    }
    // Touches are settled and dropped while the input manager is still registered. The table entry
    // is then cleared before the object is destroyed, so the table does not keep a pointer to a
    // dead manager.
    void TearDown() override
    {
        if (touches)
        {
            touches->Settle();
            touches.reset();
        }
        SetGameManager(kManagerInputManager, nullptr);
        DestroySingleObject(input);
    }

    InputManager* input = nullptr;
    // Filled by the touch test only. As a fixture member it is still settled in TearDown when a
    // fatal assertion leaves the test early.
    std::unique_ptr<ShellTouches> touches;
};

// The accepted ranges are key codes 0 to 569 and mouse buttons 0 to 6. The rows step just over
// each end, with 570 and -1 for keys and 7 and -1 for buttons.
TEST_F(InputBindingTest, KeyCodesAndMouseButtonsAtAndBeyondTheirLimits)
{
    const struct
    {
        std::function<void()> call;
        const char* raised;
    } cases[] = {
        {[] { Input_GetKeyInt(0); }, ""},
        {[] { Input_GetKeyInt(1); }, ""},
        {[] { Input_GetKeyInt(569); }, ""},
        {[] { Input_GetKeyInt(570); }, "ArgumentException: Invalid KeyCode enum."},
        {[] { Input_GetKeyInt(-1); }, "ArgumentException: Invalid KeyCode enum."},
        {[] { Input_GetKeyDownInt(570); }, "ArgumentException: Invalid KeyCode enum."},
        {[] { Input_GetMouseButton(0); }, ""},
        {[] { Input_GetMouseButton(6); }, ""},
        {[] { Input_GetMouseButton(7); }, "ArgumentException: Invalid mouse button index."},
        {[] { Input_GetMouseButtonDown(-1); }, "ArgumentException: Invalid mouse button index."},
        {[] { Input_GetMouseButtonUp(7); }, "ArgumentException: Invalid mouse button index."},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Raised(cases[i].call), cases[i].raised) << i;
    EXPECT_EQ(Input_GetKeyInt(0).value, 0);
}

TEST_F(InputBindingTest, AKeyPressedAndReleasedInOneFrameReadsHeldAndPressed)
{
    // The name lookup yields the same code that the integer bindings take, so one key can be
    // checked through both routes.
    const int32_t space = InputManager::StringToKey("space");
    input->SetKeyState(space, true);
    input->SetKeyState(space, false);
    EXPECT_EQ(Input_GetKeyInt(space).value, 1);
    EXPECT_EQ(Input_GetKeyDownInt(space).value, 1);
    EXPECT_EQ(Input_GetKeyString(System::String::New("space")).value, 1);
    // The release arrived in the frame before, so once the frame ends nothing keeps the key held.
    input->NextFrame();
    EXPECT_EQ(Input_GetKeyInt(space).value, 0);

    // Mouse buttons live in the key state too: button 2 is key code kMouseButtonKeyCode + 2.
    input->SetKeyState(kMouseButtonKeyCode + 2, true);
    EXPECT_EQ(Input_GetMouseButton(2).value, 1);
    EXPECT_EQ(Input_GetMouseButtonDown(2).value, 1);
    input->NextFrame();
    // This release falls in a frame without a press, so the button reads as not held at once,
    // unlike the space key above.
    input->SetKeyState(kMouseButtonKeyCode + 2, false);
    EXPECT_EQ(Input_GetMouseButton(2).value, 0);
    EXPECT_EQ(Input_GetMouseButtonUp(2).value, 1);
}

TEST_F(InputBindingTest, AnUnknownOrEmptyKeyNameRaisesWithTheName)
{
    EXPECT_EQ(Raised([] { Input_GetKeyString(System::String::New("no such key")); }),
              "ArgumentException: Input Key named: no such key is unknown");
    EXPECT_EQ(Raised([] { Input_GetKeyString(System::String::New("")); }),
              "ArgumentException: Input Key named:  is unknown");
    // A null name raises the same ArgumentException as an unknown one instead of a null reference
    // error.
    EXPECT_EQ(Raised([] { Input_GetKeyString(nullptr); }), "ArgumentException: Input Key named:  is unknown");
}

TEST_F(InputBindingTest, TouchesCopyWholeAndIndicesOutsideTheCountRaise)
{
    touches = std::make_unique<ShellTouches>(uikit::Size{256, 512});
    ASSERT_TRUE(touches->Launched());
    touches->Down(4, 30, 30);
    touches->Down(7, 10, 20);
    // The frame between press and move gives the second touch a previous position, from which its
    // delta is taken.
    touches->Frame();
    touches->Up(4, 30, 30);
    touches->Move(7, 12, 22);
    touches->Frame();
    // The ended touch is still in the frame's count.
    ASSERT_EQ(Input_get_touchCount(), 2);

    ScriptTouch touch{};
    Input_INTERNAL_CALL_GetTouch(1, &touch);
    // Scripts do not see the shell's identifiers 4 and 7: the second finger down reports fingerId
    // 1.
    EXPECT_EQ(touch.fingerId, 1);
    EXPECT_EQ(touch.positionX, 12.0f);
    EXPECT_EQ(touch.positionY, 22.0f);
    EXPECT_EQ(touch.viewPositionX, 12.0f);
    // The finger went from x 10 to x 12 between the two frames.
    EXPECT_EQ(touch.positionDeltaX, 2.0f);
    EXPECT_EQ(touch.tapCount, 1);
    EXPECT_EQ(touch.phase, int32_t(kTouchMoved));
    EXPECT_EQ(touch.force, 1.0f);
    EXPECT_EQ(touch.maximumForce, 1.0f);
    EXPECT_EQ(touch.azimuthAngle, 0.0f);
    Input_INTERNAL_CALL_GetTouch(0, &touch);
    EXPECT_EQ(touch.phase, int32_t(kTouchEnded));

    // With two touches the valid indices are 0 and 1, so 2 is the first one refused.
    for (int32_t index : {2, -1, 3})
        EXPECT_EQ(Raised([&] { Input_INTERNAL_CALL_GetTouch(index, &touch); }),
                  "ArgumentException: Index out of bounds.")
            << index;
    EXPECT_EQ(Input_get_multiTouchEnabled().value, 1);
    // The binding follows the view's current setting, so a change made on the view shows at the
    // next read.
    touches->View().SetMultipleTouchEnabled(false);
    EXPECT_EQ(Input_get_multiTouchEnabled().value, 0);
}

TEST_F(InputBindingTest, MousePositionHasZeroDepthAndControllerNamesComeShellFirst)
{
    // Starting from 9 shows that the call itself writes the zero depth.
    Vector3f position(9.0f, 9.0f, 9.0f);
    Input_INTERNAL_get_mousePosition(&position);
    EXPECT_EQ(position.z, 0.0f);

    ScopedGameControllers controllers;
    VirtualGamepad one("Pad One");
    VirtualGamepad two("Forwarded Pad", VirtualGamepad::kBasic);
    dynamic_array<core::string> expected(kMemTempAlloc);
    GetScriptJoystickNames(input, expected);
    System::Array* names = Input_GetJoystickNames();
    // The managed array is measured against the native list, and only two names are demanded, so
    // further controllers would not fail the test.
    ASSERT_EQ(ScriptingArrayLength(names), int32_t(expected.size()));
    ASSERT_GE(expected.size(), 2u);
    EXPECT_EQ(Text(static_cast<System::String*>(GetScriptingArrayElementPointer(names, 0))),
              "[extended,wireless] joystick 1 by Pad One");
    EXPECT_EQ(Text(static_cast<System::String*>(GetScriptingArrayElementPointer(names, 1))),
              "[basic,unknown] joystick 2 by Forwarded Pad");
    EXPECT_EQ(Text(Input_get_inputString()), "");
}

TEST(TouchScreenKeyboardBinding, OpensTheShellsKeyboardAndAnswersNeutrallyWithoutARecord)
{
    // The game view the keyboard's edit line goes into.
    ShellTouches shell;
    ASSERT_TRUE(shell.Launched());
    // The keyboard delegate is a shared instance, so a hide request followed by an update clears
    // what an earlier test may have left open.
    KeyboardHide();
    CorvaUpdateKeyboard();
    auto* keyboard = static_cast<CorvaEngine::TouchScreenKeyboard*>(
        NewScriptingObject(CorvaEngine::TouchScreenKeyboard::StaticClass()));
    CorvaEngine::TouchScreenKeyboard_InternalConstructorHelperArguments arguments{4, 1, 0, 1, 0};
    TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper(keyboard, &arguments,
                                                                      System::String::New("start"), nullptr);
    // The constructor helper stores the native record here, and the calls below work through it.
    ASSERT_NE(keyboard->m_Ptr.value, nullptr);
    const uikit::TextField& field = KeyboardDelegate::Instance()->GetTextField();
    EXPECT_EQ(field.KeyboardType(), 4);
    EXPECT_EQ(field.AutocorrectionType(), 0);
    EXPECT_TRUE(field.IsSecureTextEntry());
    EXPECT_EQ(field.Placeholder(), "");
    EXPECT_FALSE(field.IsFirstResponder()) << "the keyboard comes up at the frame's keyboard update";
    CorvaUpdateKeyboard();
    EXPECT_TRUE(field.IsFirstResponder());
    EXPECT_EQ(TouchScreenKeyboard_get_active(keyboard).value, 1);
    EXPECT_EQ(Text(TouchScreenKeyboard_get_text(keyboard)), "start");
    // The text has a two-byte UTF-8 character, which must survive the way into a managed string.
    KeyboardDelegate::Instance()->SetText("typed \xc3\xa9");
    EXPECT_EQ(Text(TouchScreenKeyboard_get_text(keyboard)), "typed \xc3\xa9");
    EXPECT_EQ(TouchScreenKeyboard_get_active(keyboard).value, 1);
    TouchScreenKeyboard_set_active(keyboard, ScriptingBool(false));
    EXPECT_EQ(TouchScreenKeyboard_get_done(keyboard).value, 1);

    // Destroying clears the pointer, which is why a second Destroy does nothing. From here on the
    // getters answer with neutral values and the setter must not bring the keyboard up.
    TouchScreenKeyboard_Destroy(keyboard);
    EXPECT_EQ(keyboard->m_Ptr.value, nullptr);
    TouchScreenKeyboard_Destroy(keyboard);
    EXPECT_EQ(Text(TouchScreenKeyboard_get_text(keyboard)), "");
    TouchScreenKeyboard_set_active(keyboard, ScriptingBool(true));
    EXPECT_FALSE(KeyboardIsActive());
    EXPECT_EQ(TouchScreenKeyboard_get_active(keyboard).value, 0);
    EXPECT_EQ(TouchScreenKeyboard_get_done(keyboard).value, 0);
    EXPECT_EQ(Text(TouchScreenKeyboard_get_text(nullptr)), "");
}

TEST(LayerMaskBinding, NameToLayerGivesTheTagManagersNumberOrMinusOne)
{
    ManagerTableScope table;
    // Without a registered TagManager even a built-in layer name gives -1 rather than an
    // exception.
    EXPECT_EQ(LayerMask_NameToLayer(System::String::New("Water")), -1);
    TagManager* tags = NewTestObject<TagManager>();
    SetGameManager(kManagerTagManager, tags);
    const struct
    {
        // Matching is case-sensitive, as "Water" gives 4 and "water" gives -1. A null name also
        // gives -1.
        const char* name;
        int32_t layer;
    } cases[] = {{"Default", 0}, {"Ignore Raycast", 2}, {"Water", 4}, {"UI", 5},
                 {"water", -1},  {"Nowhere", -1},       {"", -1},     {nullptr, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(LayerMask_NameToLayer(c.name != nullptr ? System::String::New(c.name) : nullptr), c.layer)
            << (c.name != nullptr ? c.name : "(null)");
    SetGameManager(kManagerTagManager, nullptr);
    DestroySingleObject(tags);
}
} // namespace
} // namespace ScriptingTests
