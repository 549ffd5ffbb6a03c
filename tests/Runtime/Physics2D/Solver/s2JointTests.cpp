/*
 * Checks the revolute, prismatic, wheel and weld joints: limits, motors, warm starting, position
 * correction, reactions and dump text. Tests create bodies and a joint in the fixture's world and
 * either advance it with Run or pass a TwoBodyData to single solver phases. The joint's own fields
 * or the bodies' motion then show the result. Calling SetUp again inside a loop replaces the
 * world, so pointers from the previous pass end with it.
 */
#include "Runtime/Physics2D/Solver/s2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "Runtime/Physics2D/Solver/s2WeldJoint.h"
#include "Runtime/Physics2D/Solver/s2WheelJoint.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace
{
using s2scenes::AddBody;
using s2scenes::AddShape;
using s2scenes::MakeBox;

constexpr float kDt = 1.0f / 60.0f;

// Keeps the gravity that MakeWorld sets, because the pendulum and weld tests need a load. Tests
// about free motion or exact impulses switch it off.
class s2JointTest : public testing::Test
{
protected:
    void SetUp() override
    {
        world = s2test::MakeWorld();
        ground = AddBody(world.get(), s2_staticBody, s2Vec2());
    }

    // A unit box, dynamic unless stated.
    s2Body* Box(const s2Vec2& position, bool fixedRotation = false)
    {
        // Built from a full definition rather than through AddBody because fixedRotation has to be
        // known when the body is created, before its shape gives it mass and inertia.
        s2BodyDef def;
        def.type = s2_dynamicBody;
        def.position = position;
        def.fixedRotation = fixedRotation;
        s2Body* body = world->CreateBody(&def);
        AddShape(body, MakeBox(0.5f, 0.5f));
        return body;
    }

    void Run(int steps, float dt = kDt)
    {
        for (int i = 0; i < steps; ++i)
            world->Step(dt, 8, 3);
    }

    std::unique_ptr<s2World> world;
    s2Body* ground = nullptr;
};

// A pendulum hanging from the origin: a box 2 to the right of the pin.
s2RevoluteJointDef Pendulum(s2Body* ground, s2Body* bob)
{
    // For a box at (2, 0) with angle 0 the anchor falls on (2, 0) + (-2, 0) = (0, 0), the same
    // point as the ground's, so the joint starts without error. Callers add limits or a motor to
    // the result.
    s2RevoluteJointDef def;
    def.bodyA = ground;
    def.bodyB = bob;
    def.localAnchorA = s2Vec2();
    def.localAnchorB = s2Vec2(-2.0f, 0.0f);
    return def;
}

// The bob starts to the right of the pin and falls clockwise, which makes its angle negative, so
// it comes to rest on the lower limit. Angle and pin distance are checked after each step, because
// a short overshoot would be invisible at the end.
TEST_F(s2JointTest, ALimitedPendulumStaysWithinItsLimits)
{
    s2Body* bob = Box(s2Vec2(2.0f, 0.0f));
    s2RevoluteJointDef def = Pendulum(ground, bob);
    def.enableLimit = true;
    def.lowerAngle = -0.25f;
    def.upperAngle = 0.25f;
    s2RevoluteJoint* joint = static_cast<s2RevoluteJoint*>(world->CreateJoint(&def));
    ASSERT_NE(joint, nullptr);
    float lowest = 0.0f;
    for (int i = 0; i < 240; ++i)
    {
        Run(1);
        const float angle = bob->GetAngle();
        lowest = std::fmin(lowest, angle);
        ASSERT_GE(angle, def.lowerAngle - s2_angularSlop) << i;
        ASSERT_LE(angle, def.upperAngle + s2_angularSlop) << i;
        ASSERT_LT(s2Distance(joint->GetAnchorA(), joint->GetAnchorB()), 0.02f) << i;
    }
    // Shows that the bob really swung down to the limit; a joint that froze it at 0 would pass all
    // the checks in the loop.
    EXPECT_LT(lowest, -0.2f);
    EXPECT_EQ(joint->GetLimitState(), e_atLowerLimit);
}

// When the two limits lie closer than twice the angular slop, the joint treats them as one fixed
// angle. The reference angle of -0.3 makes the joint angle 0 - (-0.3) = 0.3 at the start, exactly
// the lower limit. Gravity pushes the bob against that limit, so it stays near 0 even where the
// gap is left open.
TEST_F(s2JointTest, LimitsCloserThanTwiceTheSlopLockTheAngle)
{
    for (float gap : {0.0f, 0.06f, 0.08f})
    {
        SCOPED_TRACE(gap);
        SetUp();
        s2Body* bob = Box(s2Vec2(2.0f, 0.0f));
        s2RevoluteJointDef def = Pendulum(ground, bob);
        def.enableLimit = true;
        def.lowerAngle = 0.3f;
        def.upperAngle = 0.3f + gap;
        def.referenceAngle = -0.3f;
        s2RevoluteJoint* joint = static_cast<s2RevoluteJoint*>(world->CreateJoint(&def));
        Run(60);
        const bool locked = gap < 2.0f * s2_angularSlop;
        EXPECT_EQ(joint->GetLimitState() == e_equalLimits, locked);
        EXPECT_NEAR(bob->GetAngle(), 0.0f, s2_angularSlop);
    }
}

// The ground is static and the box has fixed rotation, so neither can be turned and there is no
// angular mass to divide by. The angle 0 lies outside the limits 0.5 to 1 and the motor is strong,
// yet the joint must leave both inactive instead of building up impulse.
TEST_F(s2JointTest, TwoBodiesThatCannotTurnIgnoreLimitAndMotor)
{
    s2Body* bob = Box(s2Vec2(2.0f, 0.0f), true);
    s2RevoluteJointDef def = Pendulum(ground, bob);
    def.enableLimit = true;
    def.lowerAngle = 0.5f;
    def.upperAngle = 1.0f;
    def.enableMotor = true;
    def.motorSpeed = 3.0f;
    def.maxMotorTorque = 1000.0f;
    s2RevoluteJoint* joint = static_cast<s2RevoluteJoint*>(world->CreateJoint(&def));
    Run(30);
    EXPECT_EQ(joint->GetLimitState(), e_inactiveLimit);
    EXPECT_EQ(joint->GetMotorImpulse(), 0.0f);
    EXPECT_EQ(bob->GetAngle(), 0.0f);
}

// The speed of 1000 is out of reach: a torque of 2 on an inertia of 1/6 adds 12 per second, so the
// motor works at its limit throughout. Three steps are run to show that the stored impulse belongs
// to one step and is not a running total: at 1/60 it stays 2 / 60.
TEST_F(s2JointTest, TheMotorImpulsePerStepIsTheStepTimesItsMaximum)
{
    for (float dt : {1.0f / 60.0f, 1.0f / 120.0f})
    {
        SCOPED_TRACE(dt);
        SetUp();
        world->m_gravity = s2Vec2();
        s2Body* wheel = Box(s2Vec2());
        s2RevoluteJointDef def;
        def.bodyA = ground;
        def.bodyB = wheel;
        def.enableMotor = true;
        def.motorSpeed = 1000.0f;
        def.maxMotorTorque = 2.0f;
        s2RevoluteJoint* joint = static_cast<s2RevoluteJoint*>(world->CreateJoint(&def));
        Run(3, dt);
        EXPECT_FLOAT_EQ(joint->GetMotorImpulse(), dt * 2.0f);
        // The motor has its own accumulator, so its impulse does not appear in the reaction
        // torque, which is zero here because no limit is enabled.
        EXPECT_FLOAT_EQ(joint->GetReactionTorque(1.0f / dt), 0.0f);
    }
}

// The slider is thrown at (5, 3) and spinning. The joint has to remove the sideways motion and the
// spin at once, while the motion along the axis goes on until the upper limit is reached after
// about 1 / 5 = 0.2 seconds.
TEST_F(s2JointTest, PrismaticLimitsHold)
{
    world->m_gravity = s2Vec2();
    s2Body* slider = Box(s2Vec2());
    s2PrismaticJointDef def;
    def.bodyA = ground;
    def.bodyB = slider;
    def.localAxisA = s2Vec2(2.0f, 0.0f);
    def.enableLimit = true;
    def.lowerTranslation = -1.0f;
    def.upperTranslation = 1.0f;
    s2PrismaticJoint* joint = static_cast<s2PrismaticJoint*>(world->CreateJoint(&def));
    // The axis was given with length 2 and is normalised on creation. Otherwise a translation
    // measured along it would be twice the real distance and the limits would act too early.
    EXPECT_EQ(joint->m_localXAxisA, s2Vec2(1.0f, 0.0f));
    slider->m_linearVelocity = s2Vec2(5.0f, 3.0f);
    slider->m_angularVelocity = 2.0f;
    for (int i = 0; i < 60; ++i)
    {
        Run(1);
        ASSERT_LE(slider->GetPosition().x, 1.0f + s2_linearSlop) << i;
        ASSERT_NEAR(slider->GetPosition().y, 0.0f, s2_linearSlop) << i;
        ASSERT_NEAR(slider->GetAngle(), 0.0f, s2_angularSlop) << i;
    }
    EXPECT_EQ(joint->GetLimitState(), e_atUpperLimit);
}

// Normalising a zero vector must leave zero and not produce NaN. The wheel joint keeps the length
// it is given, and its second axis is the first turned by a quarter, so (2, 0) yields (0, 2).
TEST_F(s2JointTest, AZeroPrismaticAxisStaysZeroAndAWheelAxisIsUsedAsGiven)
{
    s2Body* body = Box(s2Vec2());
    s2PrismaticJointDef prismatic;
    prismatic.bodyA = ground;
    prismatic.bodyB = body;
    prismatic.localAxisA = s2Vec2();
    s2PrismaticJoint* slider = static_cast<s2PrismaticJoint*>(world->CreateJoint(&prismatic));
    EXPECT_EQ(slider->m_localXAxisA, s2Vec2());
    EXPECT_EQ(slider->m_localYAxisA, s2Vec2());

    s2WheelJointDef wheel;
    wheel.bodyA = ground;
    wheel.bodyB = body;
    wheel.localAxisA = s2Vec2(2.0f, 0.0f);
    s2WheelJoint* joint = static_cast<s2WheelJoint*>(world->CreateJoint(&wheel));
    EXPECT_EQ(joint->m_localXAxisA, s2Vec2(2.0f, 0.0f));
    EXPECT_EQ(joint->m_localYAxisA, s2Vec2(0.0f, 2.0f));
}

// Without a spring just the line constraint is left: the speed of 2 across the axis disappears,
// while 3 along it and the spin of 1.5 survive. The anchor is the body's centre, so the constraint
// has no lever arm to change the spin. The travel is 30 / 60 * 3 = 1.5.
TEST_F(s2JointTest, AWheelWithoutSpringLeavesItsAxisFreeAndHoldsTheLine)
{
    world->m_gravity = s2Vec2();
    s2Body* body = Box(s2Vec2(0.0f, 1.0f));
    s2WheelJointDef def;
    def.Initialize(ground, body, body->GetWorldCenter(), s2Vec2(1.0f, 0.0f));
    def.frequencyHz = 0.0f;
    world->CreateJoint(&def);
    body->m_linearVelocity = s2Vec2(3.0f, 2.0f);
    body->m_angularVelocity = 1.5f;
    Run(30);
    EXPECT_NEAR(body->GetLinearVelocity().x, 3.0f, 1e-4f);
    EXPECT_NEAR(body->GetLinearVelocity().y, 0.0f, 1e-4f);
    EXPECT_NEAR(body->GetAngularVelocity(), 1.5f, 1e-4f);
    EXPECT_NEAR(body->GetPosition().y, 1.0f, s2_linearSlop);
    EXPECT_NEAR(body->GetPosition().x, 30.0f * kDt * 3.0f, 1e-3f);
}

// One step's worth of the solver's data for two bodies, by hand.
struct TwoBodyData
{
    TwoBodyData(s2Body* a, s2Body* b)
    {
        // A joint finds its bodies' entries by island index, so a is entry 0 and b entry 1. Body
        // state is copied here; set velocities on the bodies before building this, and read the
        // results from the arrays.
        a->m_islandIndex = 0;
        b->m_islandIndex = 1;
        for (int i = 0; i < 2; ++i)
        {
            s2Body* body = i == 0 ? a : b;
            positions[i].c = body->GetWorldCenter();
            positions[i].a = body->GetAngle();
            velocities[i].v = body->GetLinearVelocity();
            velocities[i].w = body->GetAngularVelocity();
        }
        data.step.dt = kDt;
        data.step.inv_dt = 1.0f / kDt;
        data.step.dtRatio = 1.0f;
        data.step.warmStarting = true;
        // These point into the object itself, so it must not be copied and has to outlive the
        // phases run on it.
        data.positions = positions;
        data.velocities = velocities;
    }
    s2Position positions[2];
    s2Velocity velocities[2];
    s2SolverData data;
};

// An impulse of 0.5 is planted before the set-up phase. With a spring or a motor it must be kept
// and applied across the axis, giving the resting body a vertical speed. With neither it must be
// cleared and the velocity left at 0. No world step runs, so gravity cannot cause that speed.
TEST_F(s2JointTest, OnlyAWheelWithSpringOrMotorIsWarmStarted)
{
    const struct
    {
        float frequencyHz;
        bool enableMotor;
        bool warmStarted;
    } cases[] = {{0.0f, false, false}, {4.0f, false, true}, {0.0f, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.frequencyHz << " " << c.enableMotor);
        SetUp();
        s2Body* body = Box(s2Vec2(0.0f, 1.0f));
        s2WheelJointDef def;
        def.Initialize(ground, body, body->GetWorldCenter(), s2Vec2(1.0f, 0.0f));
        def.frequencyHz = c.frequencyHz;
        def.enableMotor = c.enableMotor;
        def.maxMotorTorque = 10.0f;
        s2WheelJoint* joint = static_cast<s2WheelJoint*>(world->CreateJoint(&def));
        joint->m_impulse = 0.5f;
        TwoBodyData step(ground, body);
        joint->InitVelocityConstraints(step.data);
        EXPECT_EQ(joint->m_impulse != 0.0f, c.warmStarted);
        EXPECT_EQ(step.velocities[1].v.y != 0.0f, c.warmStarted);
    }
}

// The anchors already meet at (0.5, 0), but the reference angle of 1 leaves an angular error of a
// full radian. The rigid weld must count that as unsolved, whereas the soft one leaves the angle
// to its spring and judges the anchor distance alone.
TEST_F(s2JointTest, ASoftWeldIsSolvedOnceItsAnchorsMeet)
{
    for (float frequencyHz : {0.0f, 5.0f})
    {
        SCOPED_TRACE(frequencyHz);
        SetUp();
        s2Body* a = Box(s2Vec2());
        s2Body* b = Box(s2Vec2(1.0f, 0.0f));
        s2WeldJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.localAnchorA = s2Vec2(0.5f, 0.0f);
        def.localAnchorB = s2Vec2(-0.5f, 0.0f);
        def.referenceAngle = 1.0f;
        def.frequencyHz = frequencyHz;
        def.dampingRatio = 0.5f;
        s2WeldJoint* joint = static_cast<s2WeldJoint*>(world->CreateJoint(&def));
        TwoBodyData step(a, b);
        joint->InitVelocityConstraints(step.data);
        EXPECT_EQ(joint->SolvePositionConstraints(step.data), frequencyHz > 0.0f);
    }
}

// The box hangs on the ground body by an anchor at its left edge, so gravity both pulls it down
// and tries to turn it. The tolerance is wider for height and angle, the directions in which the
// load acts.
TEST_F(s2JointTest, ARigidWeldHoldsTwoBodiesTogether)
{
    s2Body* a = Box(s2Vec2(2.0f, 0.0f));
    s2WeldJointDef def;
    def.bodyA = ground;
    def.bodyB = a;
    def.localAnchorA = s2Vec2(1.5f, 0.0f);
    def.localAnchorB = s2Vec2(-0.5f, 0.0f);
    world->CreateJoint(&def);
    Run(60);
    EXPECT_NEAR(a->GetPosition().x, 2.0f, 0.01f);
    EXPECT_NEAR(a->GetPosition().y, 0.0f, 0.02f);
    EXPECT_NEAR(a->GetAngle(), 0.0f, 0.02f);
}

// One step under gravity fills the impulse, and the reaction must be exactly that impulse times
// the inverse step. With an inverse step of 0 the force is zero although the impulse is still
// there.
TEST_F(s2JointTest, ReactionsScaleTheAccumulatedImpulses)
{
    s2Body* body = Box(s2Vec2(2.0f, 0.0f));
    const s2RevoluteJointDef def = Pendulum(ground, body);
    s2RevoluteJoint* joint = static_cast<s2RevoluteJoint*>(world->CreateJoint(&def));
    Run(1);
    const s2Vec2 force = joint->GetReactionForce(60.0f);
    EXPECT_EQ(force.x, 60.0f * joint->m_impulse.x);
    EXPECT_EQ(force.y, 60.0f * joint->m_impulse.y);
    EXPECT_EQ(joint->GetReactionForce(0.0f), s2Vec2());
}

// Collects what Dump writes to standard output. Starting the capture and reading it back form a
// pair and must not be nested.
std::string DumpText(s2Joint& joint)
{
    testing::internal::CaptureStdout();
    joint.Dump();
    return testing::internal::GetCapturedStdout();
}

// The full text is compared, so adding, dropping or reordering a printed field breaks the test.
// The order differs between the classes: the revolute joint prints the motor speed before its
// maximum torque, the prismatic and wheel joints after their maximum. Body numbers come from the
// island indices set here; the joint number is the 0 of a joint not yet numbered.
TEST_F(s2JointTest, DumpPrintsEachDefinitionsFieldsInOrder)
{
    s2Body* a = Box(s2Vec2());
    s2Body* b = Box(s2Vec2(1.0f, 0.0f));
    a->m_islandIndex = 4;
    b->m_islandIndex = 7;
    const std::string head = "  jd.bodyA = bodies[4];\n  jd.bodyB = bodies[7];\n  jd.collideConnected = bool(1);\n";
    const std::string tail = "  joints[0] = m_world->CreateJoint(&jd);\n";

    s2RevoluteJointDef revolute;
    revolute.bodyA = a;
    revolute.bodyB = b;
    revolute.collideConnected = true;
    revolute.localAnchorB = s2Vec2(0.5f, -1.0f);
    revolute.enableLimit = true;
    revolute.upperAngle = 0.25f;
    s2WheelJointDef wheel;
    wheel.bodyA = a;
    wheel.bodyB = b;
    wheel.collideConnected = true;
    wheel.localAxisA = s2Vec2(0.0f, 1.0f);
    s2PrismaticJointDef prismatic;
    prismatic.bodyA = a;
    prismatic.bodyB = b;
    prismatic.collideConnected = true;
    prismatic.enableMotor = true;
    s2WeldJointDef weld;
    weld.bodyA = a;
    weld.bodyB = b;
    weld.collideConnected = true;
    weld.frequencyHz = 3.0f;

    // Fields that were not set above show the defaults of the definitions, such as the wheel's
    // frequency of 2 and damping of 0.7. The latter prints as 6.999999880790710e-01 because the
    // nearest float lies slightly below 0.7.
    const struct
    {
        const s2JointDef* def;
        std::string expected;
    } cases[] = {
        {&revolute, "  s2RevoluteJointDef jd;\n" + head +
                        "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                        "  jd.localAnchorB.Set(5.000000000000000e-01f, -1.000000000000000e+00f);\n"
                        "  jd.referenceAngle = 0.000000000000000e+00f;\n"
                        "  jd.enableLimit = bool(1);\n"
                        "  jd.lowerAngle = 0.000000000000000e+00f;\n"
                        "  jd.upperAngle = 2.500000000000000e-01f;\n"
                        "  jd.enableMotor = bool(0);\n"
                        "  jd.motorSpeed = 0.000000000000000e+00f;\n"
                        "  jd.maxMotorTorque = 0.000000000000000e+00f;\n" +
                        tail},
        {&prismatic, "  s2PrismaticJointDef jd;\n" + head +
                         "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                         "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                         "  jd.localAxisA.Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                         "  jd.referenceAngle = 0.000000000000000e+00f;\n"
                         "  jd.enableLimit = bool(0);\n"
                         "  jd.lowerTranslation = 0.000000000000000e+00f;\n"
                         "  jd.upperTranslation = 0.000000000000000e+00f;\n"
                         "  jd.enableMotor = bool(1);\n"
                         "  jd.maxMotorForce = 0.000000000000000e+00f;\n"
                         "  jd.motorSpeed = 0.000000000000000e+00f;\n" +
                         tail},
        {&wheel, "  s2WheelJointDef jd;\n" + head +
                     "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                     "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                     "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n"
                     "  jd.enableMotor = bool(0);\n"
                     "  jd.maxMotorTorque = 0.000000000000000e+00f;\n"
                     "  jd.motorSpeed = 0.000000000000000e+00f;\n"
                     "  jd.frequencyHz = 2.000000000000000e+00f;\n"
                     "  jd.dampingRatio = 6.999999880790710e-01f;\n" +
                     tail},
        {&weld, "  s2WeldJointDef jd;\n" + head +
                    "  jd.localAnchorA.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                    "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                    "  jd.referenceAngle = 0.000000000000000e+00f;\n"
                    "  jd.frequencyHz = 3.000000000000000e+00f;\n"
                    "  jd.dampingRatio = 0.000000000000000e+00f;\n" +
                    tail},
    };
    for (const auto& c : cases)
    {
        s2Joint* joint = world->CreateJoint(c.def);
        ASSERT_NE(joint, nullptr);
        EXPECT_EQ(DumpText(*joint), c.expected);
        world->DestroyJoint(joint);
    }
}
} // namespace
