/*
 * Drives smoothed vectors and rotations with a clock that the tests advance by hand, and compares
 * what they return with values worked out beforehand. Writing a value stores a target and starts a
 * new glide from wherever the value is at that moment; for types 0 and 1, reading it blends from
 * start to target by elapsed time over duration. Nothing has to be ticked in between, so a test is
 * a sequence of writes, clock steps and reads. A read before the clock moves still gives the
 * start, unless the duration is zero.
 */
#include "Game/Tween/SmoothedValues.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/Time.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"

#include <cmath>

namespace TweenTests
{
namespace
{
using CorvaEngine::Quaternion;
using TweenEngine::SmoothedQuaternion;
using TweenEngine::SmoothedVector3;

class SmoothedValues : public TweenSceneTest
{
};

// Compares by component, so a failure shows which axis is off, and leaves room for float rounding
// in the blend.
void ExpectNear(Vector3 actual, Vector3 expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// Compares raw components, so q and -q count as different here although they are the same
// rotation.
void ExpectNear(Quaternion actual, Quaternion expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-4f) << what;
}

TEST_F(SmoothedValues, AVectorGlidesToEachTargetOverTheDuration)
{
    SmoothedVector3 value(Vector3(1, 2, 3));
    EXPECT_EQ(value.smoothingType, 0);
    EXPECT_FLOAT_EQ(value.duration, 0.2f);
    EXPECT_FLOAT_EQ(value.startTime, CorvaEngine::Time::get_time());

    value.set_Value(Vector3(3, 2, 1));
    ExpectNear(value.get_Value(), Vector3(1, 2, 3), "right after the target is set");
    struct Step
    {
        double seconds;
        Vector3 expected;
    };
    // The seconds add up, since the loop advances one clock: after 0.05 of 0.2 seconds a quarter
    // is done, so x is 1 + 0.25 * 2 = 1.5. The last step runs far past the end and must stay on
    // the target.
    const Step steps[] = {{0.05, Vector3(1.5f, 2, 2.5f)},
                          {0.05, Vector3(2, 2, 2)},
                          {0.1, Vector3(3, 2, 1)},
                          {1.0, Vector3(3, 2, 1)}};
    for (const Step& step : steps)
    {
        AdvanceClock(step.seconds);
        ExpectNear(value.get_Value(), step.expected, "along the glide");
    }

    // Mid-glide the next one starts from where the value is, not from the
    // old target.
    value.set_Value(Vector3(7, 2, 1));
    // Half of the 0.2 seconds takes x from 3 to 3 + 0.5 * 4 = 5, which the next write picks up as
    // its start.
    AdvanceClock(0.1);
    value.set_Value(Vector3(5, 2, 1));
    ExpectNear(value.start, Vector3(5, 2, 1), "the new glide's start");
    AdvanceClock(0.1);
    ExpectNear(value.get_Value(), Vector3(5, 2, 1), "half way from the current value to the same place");

    // Writing one component heads for the current target with it replaced.
    value.set_y(4);
    ExpectNear(value.target, Vector3(5, 4, 1), "the component's target");
    // The component getter answers from the target: no time has passed, so the smoothed y is still
    // 2.
    EXPECT_FLOAT_EQ(value.get_y(), 4.0f);
    AdvanceClock(0.1);
    ExpectNear(value.get_Value(), Vector3(5, 3, 1), "half way to the component's target");
}

TEST_F(SmoothedValues, TypesTwoAndUpNeverMoveAndTimeScaleZeroStopsAGlide)
{
    SmoothedVector3 still(Vector3(1, 0, 0));
    still.smoothingType = 2;
    still.set_Value(Vector3(0, 1, 0));
    AdvanceClock(1.0);
    ExpectNear(still.get_Value(), Vector3(1, 0, 0), "type 2");

    SmoothedVector3 gliding(Vector3(0, 0, 0));
    gliding.set_Value(Vector3(2, 0, 0));
    AdvanceClock(0.1);
    // The glide is at 0.1 / 0.2, half of the way to 2. With the scale at zero, later clock steps
    // no longer count towards it.
    time->SetTimeScale(0.0f);
    AdvanceClock(0.1);
    ExpectNear(gliding.get_Value(), Vector3(1, 0, 0), "frozen half way");
    AdvanceClock(1.0);
    ExpectNear(gliding.get_Value(), Vector3(1, 0, 0), "still half way");
    time->SetTimeScale(1.0f);
}

TEST_F(SmoothedValues, RotationsUseTheEnginesLerpOrSlerp)
{
    const Quaternion from = Quaternion::get_identity();
    const Quaternion to = Quaternion::Euler(0, 120, 0);
    struct Case
    {
        int32_t type;
        Quaternion expected;
    };
    // The first clock step below is 0.05 of the default 0.2 seconds, hence the fraction 0.25; the
    // second, 0.15, completes the turn.
    const Case cases[] = {{0, Quaternion::Lerp(from, to, 0.25f)}, {1, Quaternion::Slerp(from, to, 0.25f)}};
    // The two differ a quarter of the way along a wide turn.
    ASSERT_GT(std::fabs(cases[0].expected.y - cases[1].expected.y), 1e-3f);
    for (const Case& c : cases)
    {
        SmoothedQuaternion rotation(from);
        rotation.smoothingType = c.type;
        rotation.set_Value(to);
        AdvanceClock(0.05);
        ExpectNear(rotation.get_Value(), c.expected, c.type == 0 ? "linear" : "spherical");
        AdvanceClock(0.15);
        ExpectNear(rotation.get_Value(), to, "at the end");
    }

    SmoothedQuaternion still(from);
    still.smoothingType = 5;
    still.set_Value(to);
    AdvanceClock(1.0);
    ExpectNear(still.get_Value(), from, "type 5");

    SmoothedQuaternion component(from);
    component.set_w(0.5f);
    EXPECT_FLOAT_EQ(component.target.w, 0.5f);
    EXPECT_FLOAT_EQ(component.get_w(), 0.5f);
    EXPECT_FLOAT_EQ(component.startTime, CorvaEngine::Time::get_time());
}

TEST_F(SmoothedValues, AGlideOfNoLengthReachesTheTargetAtOnce)
{
    // Read in the same frame as the target is set, 0 / 0 must not give NaN.
    for (int32_t type : {0, 1})
    {
        SCOPED_TRACE(type);
        SmoothedVector3 vector(Vector3(1, 0, 0));
        vector.smoothingType = type;
        vector.duration = 0.0f;
        vector.set_Value(Vector3(0, 1, 0));
        ExpectNear(vector.get_Value(), Vector3(0, 1, 0), "vector in the same frame");
        AdvanceClock(0.1);
        ExpectNear(vector.get_Value(), Vector3(0, 1, 0), "vector a frame later");

        SmoothedQuaternion rotation(Quaternion::get_identity());
        rotation.smoothingType = type;
        rotation.duration = 0.0f;
        const Quaternion to = Quaternion::Euler(0, 90, 0);
        rotation.set_Value(to);
        ExpectNear(rotation.get_Value(), to, "rotation in the same frame");
    }
}
} // namespace
} // namespace TweenTests
