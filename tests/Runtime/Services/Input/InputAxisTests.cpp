/*
 * Checks how input axes turn keys, joystick positions and mouse movement into values, and how the
 * manager picks a result when several axes share a name. Key axes build their value up over
 * frames, while joystick and mouse axes take it from the current device state. Tests either update
 * the axes by hand with a fixed time step or call InputUpdate, which also combines the joysticks
 * and takes its step from the time manager. The last tests cover the default axis list and the
 * name hash.
 */
#include "tests/Runtime/Services/Input/InputTestSupport.h"

#include "Runtime/Services/Time/TimeManager.h"

#include <cmath>

namespace
{
// At the default sensitivity and gravity of 3, one frame moves a horizontal key axis by 3 * 0.02 =
// 0.06.
constexpr float kFrame = 0.02f;

class InputAxisTest : public InputManagerTest
{
protected:
    // Two default axes are called "Horizontal", so the type is needed to get the one driven by
    // keys.
    InputAxis& Keys() { return Axis("Horizontal", InputAxis::kKeyOrMouseButton); }
    void Hold(const char* key, bool down) { input->SetKeyState(InputManager::StringToKey(key), down); }
    // One frame of the axes at 50 frames per second.
    void Frame()
    {
        for (InputAxis& axis : input->GetAxes())
            axis.Update(*input, kFrame);
        // Comes after the loop, so that all axes see the same key state within a frame.
        input->NextFrame();
    }
};

TEST_F(InputAxisTest, HorizontalRampsWhileHeldFallsBackAndSnaps)
{
    Hold("right", true);
    for (int frame = 1; frame <= 16; ++frame)
    {
        Frame();
        EXPECT_NEAR(0.06f * static_cast<float>(frame), Keys().GetValue(), 1e-5f) << "frame " << frame;
        EXPECT_EQ(1.0f, Keys().GetValueRaw());
    }
    // Sixteen frames gave 0.96; the seventeenth would reach 1.02 without the clamp.
    Frame();
    EXPECT_EQ(1.0f, Keys().GetValue()) << "clamped at 1";

    // Gravity of 3 units per second back to rest, stopping at 0.
    Hold("right", false);
    Frame();
    EXPECT_NEAR(0.94f, Keys().GetValue(), 1e-5f);
    EXPECT_EQ(0.0f, Keys().GetValueRaw());
    // From 0.94 it takes 16 steps of 0.06 to reach 0. The remaining frames show that the value
    // rests there and does not swing below.
    for (int frame = 0; frame < 20; ++frame)
        Frame();
    EXPECT_EQ(0.0f, Keys().GetValue());

    // The opposite direction while positive jumps to 0 first.
    Hold("d", true);
    Frame();
    Frame();
    ASSERT_NEAR(0.12f, Keys().GetValue(), 1e-5f);
    // Swaps "d" for "a" between two frames, so the axis meets the opposite key while its value is
    // still 0.12. The snap uses up the whole frame: the value becomes 0 and the ramp to -0.06
    // starts one frame later, although the raw value is -1 at once.
    Hold("d", false);
    Hold("a", true);
    Frame();
    EXPECT_EQ(0.0f, Keys().GetValue());
    EXPECT_EQ(-1.0f, Keys().GetValueRaw());
    Frame();
    EXPECT_NEAR(-0.06f, Keys().GetValue(), 1e-5f);

    // Both directions held: the value keeps its level.
    Hold("right", true);
    Frame();
    EXPECT_NEAR(-0.06f, Keys().GetValue(), 1e-5f);
    EXPECT_EQ(0.0f, Keys().GetValueRaw());
}

TEST_F(InputAxisTest, WithoutSnapTheOppositeKeyIsHelpedByGravity)
{
    // This axis is not in the manager's list, so it is updated directly; the manager only supplies
    // the key state.
    InputAxis axis("Lean");
    axis.SetPositiveButton(InputManager::StringToKey("e"));
    axis.SetNegativeButton(InputManager::StringToKey("q"));
    axis.SetSensitivity(1.0f);
    axis.SetGravity(2.0f);
    axis.SetValue(0.5f);
    Hold("q", true);
    // 0.5 - 0.02 * 1, still above 0, then - 0.02 * 2.
    axis.Update(*input, kFrame);
    EXPECT_NEAR(0.44f, axis.GetValue(), 1e-6f);
}

TEST_F(InputAxisTest, JoystickDeadZoneAndScaling)
{
    InputAxis& stick = Axis("Horizontal", InputAxis::kJoystickAxis);
    struct Case
    {
        float position;
        float value;
    };
    // Beyond the dead zone of 0.19 the rest of the range is stretched to start at 0: (0.5 - 0.19)
    // / (1 - 0.19) = 0.3827. A position of exactly 0.19 still gives 0, and positions past 1 are
    // clamped with their sign kept.
    const Case cases[] = {
        {0.5f, 0.38271606f}, {-0.5f, -0.38271606f}, {0.1f, 0.0f}, {-0.1f, 0.0f},
        {0.0f, 0.0f},        {0.19f, 0.0f},         {2.0f, 1.0f}, {-3.0f, -1.0f},
    };
    for (const Case& c : cases)
    {
        input->SetJoystickPosition(0, 0, c.position);
        stick.Update(*input, kFrame);
        EXPECT_EQ(c.value, stick.GetValue()) << c.position;
        EXPECT_EQ(c.value, stick.GetValueRaw()) << "the raw value of a joystick axis is its value";
        // GetRawValue and GetValueRaw differ: this one is the position before dead zone and clamp,
        // so 2 stays 2 here while the other gives 1.
        EXPECT_EQ(c.position, stick.GetRawValue());
    }
}

TEST_F(InputAxisTest, DefaultVerticalJoystickAxisIsInverted)
{
    // The position goes to joystick 4, but the default axis has joystick number 0 and reads the
    // combined slot. InputUpdate fills that slot, so updating the axis alone would not see this
    // position.
    input->SetJoystickPosition(4, 1, 0.5f);
    input->InputUpdate();
    const InputAxis& stick = Axis("Vertical", InputAxis::kJoystickAxis);
    EXPECT_EQ(-0.38271606f, stick.GetValue());
    EXPECT_EQ(-0.5f, stick.GetRawValue());
    EXPECT_EQ(-0.38271606f, input->GetAxis("Vertical"));

    // Inversion is undone before each update, so the value does not flip.
    input->InputUpdate();
    EXPECT_EQ(-0.38271606f, stick.GetValue());
}

TEST_F(InputAxisTest, AxisOfOneNameReadsTheLargerMagnitude)
{
    // Keys at 0.06 after one frame; the joystick as in each row.
    struct Case
    {
        float stick;
        float axis;
        float raw;
    };
    const Case cases[] = {
        {0.5f, 0.38271606f, 1.0f},   // joystick larger
        {0.1f, 0.06f, 1.0f},         // dead zone: the keys win
        {-0.5f, -0.38271606f, 1.0f}, // magnitude, not sign; raw keys 1 beats -0.38
        {-2.0f, -1.0f, 1.0f},        // tie of magnitudes in the raw values: the first axis wins
    };
    for (const Case& c : cases)
    {
        // The fixture lives through all rows, so without this the key ramp would carry on and the
        // keys would no longer stand at 0.06.
        Keys().SetValue(0.0f);
        Hold("right", true);
        input->SetJoystickPosition(0, 0, c.stick);
        Frame();
        // GetAxis weighs the ramped key value of 0.06 against the stick. GetAxisRaw weighs the
        // keys' full 1 instead, which is why the raw column stays at 1 in each row.
        EXPECT_NEAR(c.axis, input->GetAxis("Horizontal"), 1e-6f) << c.stick;
        EXPECT_EQ(c.raw, input->GetAxisRaw("Horizontal")) << c.stick;
        Hold("right", false);
    }
    // An unknown name and a null name both read as 0.
    EXPECT_EQ(0.0f, input->GetAxis("NoSuchAxis"));
    EXPECT_EQ(0.0f, input->GetAxis(nullptr));
}

TEST_F(InputAxisTest, MouseAxesReadTheirDeltaComponent)
{
    Touches().Down(1, 10, 20);
    Touches().Frame(input);
    // The touch moves by 14 - 10 = 4 and 12 - 20 = -8. With the mouse axes' sensitivity of 0.1
    // that becomes 0.4 and -0.8.
    Touches().Move(1, 14, 12);
    Touches().Frame(input);
    ASSERT_EQ(4.0f, input->GetMouseDelta().x);
    ASSERT_EQ(-8.0f, input->GetMouseDelta().y);

    input->InputUpdate();
    EXPECT_FLOAT_EQ(0.4f, input->GetAxis("Mouse X"));
    EXPECT_FLOAT_EQ(-0.8f, input->GetAxis("Mouse Y"));
    // Only key axes have a raw value of their own.
    EXPECT_FLOAT_EQ(-0.8f, input->GetAxisRaw("Mouse Y"));
    EXPECT_EQ(-8.0f, Axis("Mouse Y", InputAxis::kMouseMovement).GetRawValue());
    // The scroll wheel (axis 2) reads the fourth component, which touches leave at 0.
    EXPECT_EQ(0.0f, input->GetAxis("Mouse ScrollWheel"));
}

TEST_F(InputAxisTest, JoysticksCombineIntoSlotZeroByMagnitude)
{
    input->SetJoystickPosition(0, 2, 0.9f); // stale: slot 0 is rebuilt
    input->SetJoystickPosition(1, 2, 0.3f);
    input->SetJoystickPosition(2, 2, -0.6f);
    input->SetJoystickPosition(11, 5, 0.2f);
    input->InputUpdate();
    // The larger magnitude wins and keeps its sign: -0.6 beats 0.3. The 0.9 written to slot 0
    // beforehand takes no part.
    EXPECT_EQ(-0.6f, input->GetJoystickPosition(0, 2));
    // Slot 11 is the only one with a position on axis 5, which shows that the combination reaches
    // that far.
    EXPECT_EQ(0.2f, input->GetJoystickPosition(0, 5));
    EXPECT_EQ(0.0f, input->GetJoystickPosition(0, 0));
}

TEST_F(InputAxisTest, InputUpdateStepsByTheTimeManagersDeltaTime)
{
    ManagerTableScope managers;
    TimeManager* time = NewTestObject<TimeManager>();
    SetGameManager(kManagerTimeManager, time);
    // Static, so that the lambda can read the clock without capturing it.
    static double now = 0.0;
    TimeManager::SetTimeSource([] { return now; });
    time->Reset();
    time->ResetTime(true);
    // The clock advances by the same 0.05 each time, and the assertion below makes sure the delta
    // has settled there before the axis relies on it.
    for (int frame = 0; frame < 3; ++frame)
    {
        now += 0.05;
        time->Update();
    }
    ASSERT_NEAR(0.05f, time->GetDeltaTime(), 1e-4f);

    Hold("right", true);
    input->InputUpdate();
    // One update from rest moves the axis by sensitivity times delta time, about 3 * 0.05 = 0.15,
    // and not by the 0.06 that kFrame would give.
    EXPECT_FLOAT_EQ(3.0f * time->GetDeltaTime(), input->GetAxis("Horizontal"));

    // The time source belongs to the class, not to this object, so it has to be taken out or it
    // would stay in place for later tests.
    TimeManager::SetTimeSource(nullptr);
    DestroySingleObject(time);
}

TEST_F(InputManagerTest, DefaultAxes)
{
    struct Row
    {
        const char* name;
        int32_t type, axis;
        const char *positive, *negative, *altPositive, *altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
    };
    // The rows are compared by index, so their order matters. It also decides ties between axes of
    // one name: the key "Horizontal" comes before the joystick one. Types 0, 1 and 2 are keys or
    // buttons, mouse movement and joystick axis.
    const Row rows[] = {
        {"Horizontal", 0, 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false},
        {"Vertical", 0, 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false},
        {"Fire1", 0, 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false},
        {"Fire2", 0, 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false},
        {"Fire3", 0, 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, false},
        {"Jump", 0, 0, "space", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Mouse X", 1, 0, "", "", "", "", 0, 0, 0.1f, false, false},
        {"Mouse Y", 1, 1, "", "", "", "", 0, 0, 0.1f, false, false},
        {"Mouse ScrollWheel", 1, 2, "", "", "", "", 0, 0, 0.1f, false, false},
        {"Horizontal", 2, 0, "", "", "", "", 0, 0.19f, 1, false, false},
        {"Vertical", 2, 1, "", "", "", "", 0, 0.19f, 1, false, true},
        {"Fire1", 0, 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Fire2", 0, 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Fire3", 0, 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Jump", 0, 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false},
        {"Submit", 0, 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, false},
        {"Submit", 0, 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, false},
        {"Cancel", 0, 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, false},
    };
    // Reset rebuilds the same list after a change.
    input->GetAxes().erase(input->GetAxes().begin());
    input->Reset();
    const dynamic_array<InputAxis>& axes = input->GetAxes();
    // Stops the test on a different length, since the loop below indexes the rows by the axis
    // count.
    ASSERT_EQ(std::size(rows), axes.size());
    for (size_t i = 0; i < axes.size(); ++i)
    {
        const Row& r = rows[i];
        const InputAxis& a = axes[i];
        EXPECT_STREQ(r.name, a.GetName().c_str()) << i;
        EXPECT_EQ(InputAxis::HashName(r.name, std::strlen(r.name)), a.GetNameHash()) << i;
        EXPECT_EQ(r.type, a.GetType()) << i;
        EXPECT_EQ(r.axis, a.GetAxis()) << i;
        // A button that is not set converts to the empty name, which is what "" in a row stands
        // for.
        EXPECT_STREQ(r.positive, InputManager::KeyToString(a.GetPositiveButton())) << i;
        EXPECT_STREQ(r.negative, InputManager::KeyToString(a.GetNegativeButton())) << i;
        EXPECT_STREQ(r.altPositive, InputManager::KeyToString(a.GetAltPositiveButton())) << i;
        EXPECT_STREQ(r.altNegative, InputManager::KeyToString(a.GetAltNegativeButton())) << i;
        EXPECT_EQ(r.gravity, a.GetGravity()) << i;
        EXPECT_EQ(r.dead, a.GetDeadZone()) << i;
        EXPECT_EQ(r.sensitivity, a.GetSensitivity()) << i;
        EXPECT_EQ(r.snap, a.GetSnap()) << i;
        EXPECT_EQ(r.invert, a.GetInvert()) << i;
        EXPECT_EQ(0, a.GetJoystickNumber()) << i;
        EXPECT_TRUE(a.GetDescriptiveName().empty()) << i;
        EXPECT_TRUE(a.GetDescriptiveNegativeName().empty()) << i;
        EXPECT_EQ(0.0f, a.GetValue()) << i;
    }
}

TEST(InputAxisNameHashTest, IsFnv1aOfTheNameBytes)
{
    // Published FNV-1a test vectors.
    EXPECT_EQ(0x811c9dc5u, InputAxis::HashName("", 0));
    EXPECT_EQ(0xe40c292cu, InputAxis::HashName("a", 1));
    EXPECT_EQ(0xbf9cf968u, InputAxis::HashName("foobar", 6));
    InputAxis axis;
    EXPECT_EQ(0.1f, axis.GetSensitivity());
    EXPECT_EQ(0.001f, axis.GetDeadZone());
    // Setting the name must renew the stored hash as well.
    axis.SetName("foobar");
    EXPECT_EQ(0xbf9cf968u, axis.GetNameHash());
}
} // namespace
