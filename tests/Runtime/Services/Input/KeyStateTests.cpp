/*
 * Pins down the key handling of InputManager in two halves: the static conversion between key
 * codes and key names, and the state an instance keeps from frame to frame. The name tests walk
 * the code range in both directions through KeyToString and StringToKey. The state tests feed keys
 * and joystick positions, read them back, and call NextFrame to end the frame, so the order feed,
 * read, advance matters throughout. The key name map and the manager table are shared beyond one
 * test, and the tests that change them leave the map rebuilt and the slot empty.
 */
#include "tests/Runtime/Services/Input/InputTestSupport.h"

#include "Runtime/Services/Time/TimeManager.h"

#include <set>
#include <string>

namespace
{
TEST_F(InputManagerTest, StringToKeyOfEdgeNames)
{
    // Empty and null names give 0, the same answer as an unknown name, so a caller cannot tell
    // these cases apart by the result.
    EXPECT_EQ(0, InputManager::StringToKey(""));
    EXPECT_EQ(0, InputManager::StringToKey(nullptr));
    // This is the last named code: joystick n button b sits at 350 + (n - 1) * 20 + b, here 350 +
    // 200 + 19 = 569.
    EXPECT_EQ(569, InputManager::StringToKey("joystick 11 button 19"));
    // '%' is the one printable character without a key name.
    EXPECT_EQ(0, InputManager::StringToKey("%"));
    // Names must match exactly: case is not folded and surrounding blanks are not trimmed.
    EXPECT_EQ(0, InputManager::StringToKey("Space"));
    EXPECT_EQ(0, InputManager::StringToKey("space "));
}

TEST_F(InputManagerTest, KeyNameTable)
{
    struct Case
    {
        int32_t code;
        const char* name;
    };
    // The rows sit mostly at both ends of each run of names and at the codes just outside it,
    // where an offset mistake would show. Numbered names count from the start of their run, so
    // "world 95" is 160 + 95 = 255 and "joystick 11 button 5" is 350 + 200 + 5 = 555. Codes
    // outside the range, -1 and 570, give an empty string and not null, so the result can be
    // dereferenced without a check.
    const Case cases[] = {
        {0, ""},
        {7, ""},
        {8, "backspace"},
        {9, "tab"},
        {10, ""},
        {12, "clear"},
        {13, "return"},
        {19, "pause"},
        {27, "escape"},
        {32, "space"},
        {33, "!"},
        {34, "\""},
        {36, "$"},
        {37, ""},
        {38, "&"},
        {48, "0"},
        {57, "9"},
        {64, "@"},
        {65, ""},
        {90, ""},
        {91, "["},
        {92, "\\"},
        {93, "]"},
        {94, "^"},
        {95, "_"},
        {96, "`"},
        {97, "a"},
        {122, "z"},
        {123, ""},
        {127, "delete"},
        {159, ""},
        {160, "world 0"},
        {255, "world 95"},
        {256, "[0]"},
        {265, "[9]"},
        {266, "[.]"},
        {267, "[/]"},
        {268, "[*]"},
        {269, "[-]"},
        {270, "[+]"},
        {271, "enter"},
        {272, "equals"},
        {273, "up"},
        {274, "down"},
        {275, "right"},
        {276, "left"},
        {277, "insert"},
        {278, "home"},
        {279, "end"},
        {280, "page up"},
        {281, "page down"},
        {282, "f1"},
        {296, "f15"},
        {297, ""},
        {299, ""},
        {300, "numlock"},
        {301, "caps lock"},
        {302, "scroll lock"},
        {303, "right shift"},
        {304, "left shift"},
        {305, "right ctrl"},
        {306, "left ctrl"},
        {307, "right alt"},
        {308, "left alt"},
        {309, "right cmd"},
        {310, "left cmd"},
        {311, "left super"},
        {312, "right super"},
        {313, "alt gr"},
        {314, "compose"},
        {315, "help"},
        {316, "print screen"},
        {317, "sys req"},
        {318, "break"},
        {319, "menu"},
        {320, "power"},
        {321, "euro"},
        {322, "undo"},
        {323, "mouse 0"},
        {329, "mouse 6"},
        {330, "joystick button 0"},
        {349, "joystick button 19"},
        {350, "joystick 1 button 0"},
        {369, "joystick 1 button 19"},
        {370, "joystick 2 button 0"},
        {555, "joystick 11 button 5"},
        {569, "joystick 11 button 19"},
        {-1, ""},
        {570, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_STREQ(c.name, InputManager::KeyToString(c.code)) << c.code;
        // Unnamed codes share the empty string, which converts back to 0, so the reverse direction
        // holds just for named ones.
        if (*c.name != '\0')
        {
            EXPECT_EQ(c.code, InputManager::StringToKey(c.name)) << c.name;
        }
    }
}

TEST_F(InputManagerTest, EveryNamedCodeRoundTripsAndNamesAreUnique)
{
    std::set<std::string> names;
    int named = 0;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const char* name = InputManager::KeyToString(code);
        // Skipping the empty names keeps them out of the set, where the second one would count as
        // a duplicate.
        if (*name == '\0')
            continue;
        ++named;
        // The second member of insert's result is false when the name is already present, which
        // would mean two codes answer to one name.
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(code, InputManager::StringToKey(name)) << name;
    }
    // Every code of the ranges without names: 0-7, 10, 11, 14-18, 20-26,
    // 28-31, 37, 65-90, 123-126, 128-159, 297-299.
    EXPECT_EQ(kKeyCodeCount - (8 + 2 + 5 + 7 + 4 + 1 + 26 + 4 + 32 + 3), named);
}

TEST_F(InputManagerTest, KeyPressedAndReleasedWithinOneFrameReadsHeldDownAndUp)
{
    const int32_t space = InputManager::StringToKey("space");
    input->SetKeyState(space, true);
    input->SetKeyState(space, false);
    // The release came before anything read the key. The key still reads as held for this frame,
    // so a tap shorter than a frame is not lost to code that polls GetKey.
    EXPECT_TRUE(input->GetKey(space));
    EXPECT_TRUE(input->GetKeyDown(space));
    EXPECT_TRUE(input->GetKeyUp(space));

    // Ending the frame drops both edges and lets the release take effect on the held state.
    input->NextFrame();
    EXPECT_FALSE(input->GetKey(space));
    EXPECT_FALSE(input->GetKeyDown(space));
    EXPECT_FALSE(input->GetKeyUp(space));
}

TEST_F(InputManagerTest, KeyHeldOverFramesIsDownOnlyInItsFirstFrame)
{
    const int32_t key = InputManager::StringToKey("left ctrl");
    struct Step
    {
        int feed; // 1 down, 0 up, -1 nothing this frame
        bool held, down, up;
    };
    // Each row is one frame. In the third the key is fed down again while already held: it stays
    // held but reports no new press, so key repeat from the platform does not look like fresh
    // presses. The sixth row is the same for a release.
    const Step steps[] = {
        {1, true, true, false},  {-1, true, false, false},  {1, true, false, false},  // repeated down: no new press
        {0, false, false, true}, {-1, false, false, false}, {0, false, false, false}, // repeated up: no new release
    };
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        if (steps[i].feed >= 0)
            input->SetKeyState(key, steps[i].feed == 1);
        EXPECT_EQ(steps[i].held, input->GetKey(key)) << "frame " << i;
        EXPECT_EQ(steps[i].down, input->GetKeyDown(key)) << "frame " << i;
        EXPECT_EQ(steps[i].up, input->GetKeyUp(key)) << "frame " << i;
        // The frame ends after the reads, because NextFrame would wipe the edges that the row
        // expects.
        input->NextFrame();
    }
}

TEST_F(InputManagerTest, CodesOutsideTheTableAreIgnoredAndReadFalse)
{
    // 0 is what StringToKey answers for an unknown name, so feeding that result on must be
    // harmless. 570 is the first code past the last named one.
    for (int32_t code : {0, -1, 570, 100000})
    {
        input->SetKeyState(code, true);
        EXPECT_FALSE(input->GetKey(code)) << code;
        EXPECT_FALSE(input->GetKeyDown(code)) << code;
    }
    // Nothing spilled into a real key either.
    for (int32_t code = 1; code < kKeyCodeCount; ++code)
        ASSERT_FALSE(input->GetKey(code)) << code;
}

TEST_F(InputManagerTest, ResetInputStateClearsKeysAxesJoysticksAndMouseDelta)
{
    const int32_t right = InputManager::StringToKey("right");
    input->SetKeyState(right, true);
    input->SetJoystickPosition(3, 1, 0.7f);
    // The axis follows its key just when updated, so without this step its value would still be 0
    // and the check after the reset would prove nothing.
    Axis("Horizontal", InputAxis::kKeyOrMouseButton).Update(*input, 0.02f);
    Touches().Down(1, 40, 30);
    Touches().Frame(input);
    // These two asserts make sure there is something to clear.
    ASSERT_NE(0.0f, input->GetMouseDelta().x);
    ASSERT_NE(0.0f, Axis("Horizontal", InputAxis::kKeyOrMouseButton).GetValue());

    // CheckConsistency is the call that performs the reset. It drops the held state and the press
    // edge together, so the key does not stay down for the rest of the frame.
    input->CheckConsistency();
    EXPECT_FALSE(input->GetKey(right));
    EXPECT_FALSE(input->GetKeyDown(right));
    EXPECT_EQ(0.0f, input->GetJoystickPosition(3, 1));
    for (const InputAxis& axis : input->GetAxes())
        EXPECT_EQ(0.0f, axis.GetValue()) << axis.GetName().c_str();
    EXPECT_EQ(0.0f, input->GetMouseDelta().x);
    EXPECT_EQ(0.0f, input->GetMouseDelta().y);
}

TEST_F(InputManagerTest, JoystickPositionsOutsideTheSlotsAreIgnored)
{
    struct Case
    {
        int32_t slot, axis;
        bool stored;
    };
    // Slots 0 to 11 and axes 0 to 27 are accepted. The refused pairs step just past one bound at a
    // time, so each of the four limits is tested alone.
    const Case cases[] = {{0, 0, true}, {11, 27, true}, {12, 0, false}, {-1, 0, false}, {0, 28, false}, {5, -1, false}};
    for (const Case& c : cases)
    {
        input->SetJoystickPosition(c.slot, c.axis, 0.25f);
        // Reading a pair outside the bounds gives 0 and does not touch memory beyond the slots.
        EXPECT_EQ(c.stored ? 0.25f : 0.0f, input->GetJoystickPosition(c.slot, c.axis)) << c.slot << "," << c.axis;
    }
}
TEST_F(InputManagerTest, KeyNameMapLivesFromTheClassHookToTheCleanupHook)
{
    // Without the map a lookup answers 0, as for an unknown name, and does not fail.
    InputManager::CleanupClass();
    EXPECT_EQ(0, InputManager::StringToKey("space"));
    // Names of codes do not need the map.
    EXPECT_STREQ("space", InputManager::KeyToString(32));
    // The map belongs to the class and not to the instance, so it has to be rebuilt here or later
    // tests in the process would get 0 for their key names.
    InputManager::InitializeClass();
    EXPECT_EQ(32, InputManager::StringToKey("space"));
}

TEST_F(InputManagerTest, QuitRequestSetsBothFlags)
{
    EXPECT_FALSE(input->GetQuitRequested());
    EXPECT_FALSE(input->GetShouldQuit());
    input->RequestQuit();
    EXPECT_TRUE(input->GetQuitRequested());
    EXPECT_TRUE(input->GetShouldQuit());
}

TEST_F(InputManagerTest, ManagerOfSlotOne)
{
    ManagerTableScope managers;
    EXPECT_EQ(nullptr, GetInputManager());
    SetGameManager(kManagerInputManager, input);
    EXPECT_EQ(input, GetInputManager());
    // Slot 1 holding another class is not an input manager.
    TimeManager* time = NewTestObject<TimeManager>();
    // The lookup checks the class of what the slot holds, so a wrong manager comes back as null
    // and not as a badly cast pointer.
    SetGameManager(kManagerInputManager, time);
    EXPECT_EQ(nullptr, GetInputManager());
    // The slot is emptied before the object is destroyed, so the table is not left with a pointer
    // to freed memory.
    SetGameManager(kManagerInputManager, nullptr);
    DestroySingleObject(time);
}
} // namespace
