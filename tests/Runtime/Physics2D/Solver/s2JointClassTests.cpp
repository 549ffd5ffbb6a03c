/*
 * Checks the distance, rope, pulley, gear, friction, motor and mouse joints, with hinges and
 * sliders serving as inputs to the gear. A test builds bodies and a joint in the fixture's world,
 * then runs whole steps through Run, calls single solver phases by hand on a StepData, or writes
 * joint fields directly and reads them back through an accessor, Dump or ShiftOrigin. StepData
 * copies body state when it is built, so velocities and angles must be set on the bodies first,
 * and the results of hand-run phases are read from its arrays, not from the bodies.
 */
#include "Runtime/Physics2D/Solver/s2DistanceJoint.h"
#include "Runtime/Physics2D/Solver/s2FrictionJoint.h"
#include "Runtime/Physics2D/Solver/s2GearJoint.h"
#include "Runtime/Physics2D/Solver/s2MotorJoint.h"
#include "Runtime/Physics2D/Solver/s2MouseJoint.h"
#include "Runtime/Physics2D/Solver/s2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/s2PulleyJoint.h"
#include "Runtime/Physics2D/Solver/s2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/s2RopeJoint.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "Runtime/Physics2D/Solver/s2WeldJoint.h"
#include "tests/Runtime/Physics2D/Solver/s2WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

namespace
{
using s2scenes::AddBody;
using s2scenes::AddShape;
using s2scenes::MakeBox;

constexpr float kDt = 1.0f / 60.0f;

// Gives a test an empty world without gravity and one static body at the origin. With no gravity a
// body keeps its velocity until a joint or contact acts on it, so the tests can compare velocities
// with exact values; those that need a load set m_gravity themselves.
class s2JointClassTest : public testing::Test
{
protected:
    // Also called by hand inside parameter loops, although gtest has already run it once for the
    // test. Assigning a new world destroys the old one, so bodies and joints from the previous
    // pass must not be used afterwards. The world has to exist before the ground body, which is
    // created in it.
    void SetUp() override
    {
        world = s2test::MakeWorld();
        world->m_gravity = s2Vec2();
        ground = AddBody(world.get(), s2_staticBody, s2Vec2());
    }

    // A unit box of density 1.
    s2Body* Box(const s2Vec2& position, float angle = 0.0f)
    {
        // MakeBox takes half extents, so 0.5 by 0.5 is a box of side 1: mass 1 and rotational
        // inertia (1 + 1) / 12 = 1/6. The expected speeds and forces further down rest on this
        // mass.
        s2Body* body = AddBody(world.get(), s2_dynamicBody, position, angle);
        AddShape(body, MakeBox(0.5f, 0.5f));
        return body;
    }

    void Run(int steps, float dt = kDt)
    {
        for (int i = 0; i < steps; ++i)
            world->Step(dt, 8, 3);
    }

    // Creates the joint from a definition and casts it to its concrete class. The cast is
    // unchecked, so Joint must be the class that matches the definition's type. A null result is
    // recorded with EXPECT because ASSERT cannot be used in a function that returns a value; the
    // caller then receives null and the test goes on.
    template <class Joint> Joint* Make(const s2JointDef& def)
    {
        s2Joint* joint = world->CreateJoint(&def);
        EXPECT_NE(joint, nullptr);
        return static_cast<Joint*>(joint);
    }

    // Sole owner of the world; the tests hold bodies and joints as plain pointers and remove
    // joints through DestroyJoint.
    std::unique_ptr<s2World> world;
    s2Body* ground = nullptr;
};

// The island arrays of one step for up to four bodies, filled by hand in the
// order given.
struct StepData
{
    explicit StepData(std::initializer_list<s2Body*> bodies, float dt = kDt)
    {
        int32_t index = 0;
        for (s2Body* body : bodies)
        {
            // The island index is how a joint finds its bodies' entries in the arrays, so the
            // place in the list decides the slot: in StepData({wheel, other, ground}) the ground
            // is entry 2. The arrays have four entries, which is the longest list allowed.
            body->m_islandIndex = index;
            positions[index].c = body->GetWorldCenter();
            positions[index].a = body->GetAngle();
            velocities[index].v = body->GetLinearVelocity();
            velocities[index].w = body->GetAngularVelocity();
            ++index;
        }
        // A ratio of 1 states that the previous step had the same length, so warm starting applies
        // a stored impulse unscaled. On a newly created joint that impulse is still zero.
        data.step.dt = dt;
        data.step.inv_dt = 1.0f / dt;
        data.step.dtRatio = 1.0f;
        data.step.warmStarting = true;
        // These pointers refer to the arrays inside this same object. A copied StepData would
        // still point into the one it was copied from, so build it in place and keep it alive
        // while the joint is being solved.
        data.positions = positions;
        data.velocities = velocities;
    }
    s2Position positions[4];
    s2Velocity velocities[4];
    s2SolverData data;
};

// False as soon as either component is NaN or infinite. A plain comparison of vectors would not
// tell an infinite result from a merely wrong one.
bool Finite(const s2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Leaves the local anchors at their defaults, so a caller that wants the joint off the centres
// sets them on the result. A frequency of 0 gives a rigid joint and a positive one a spring; the
// damping ratio of 0.5 also turns up in the expected dump text.
s2DistanceJointDef Distance(s2Body* a, s2Body* b, float length, float frequencyHz)
{
    s2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.length = length;
    def.frequencyHz = frequencyHz;
    def.dampingRatio = 0.5f;
    return def;
}

// With a gap of 0.003 the anchors count as coincident: no direction can be trusted, so m_u is
// expected to be exactly zero. The requested length is 1, an error of almost the full length, yet
// eight iterations must leave the velocities bit for bit as they were, for the rigid joint and for
// the spring.
TEST_F(s2JointClassTest, ADistanceJointWhoseAnchorsCoincideAppliesNoImpulse)
{
    for (float frequencyHz : {0.0f, 4.0f})
    {
        SCOPED_TRACE(frequencyHz);
        SetUp();
        s2Body* a = Box(s2Vec2());
        s2Body* b = Box(s2Vec2(0.003f, 0.0f));
        a->m_linearVelocity = s2Vec2(1.0f, -2.0f);
        b->m_linearVelocity = s2Vec2(-3.0f, 0.5f);
        b->m_angularVelocity = 1.0f;
        s2DistanceJoint* joint = Make<s2DistanceJoint>(Distance(a, b, 1.0f, frequencyHz));
        StepData step({a, b});
        joint->InitVelocityConstraints(step.data);
        for (int i = 0; i < 8; ++i)
            joint->SolveVelocityConstraints(step.data);
        EXPECT_EQ(joint->m_u, s2Vec2());
        EXPECT_EQ(step.velocities[0].v, s2Vec2(1.0f, -2.0f));
        EXPECT_EQ(step.velocities[1].v, s2Vec2(-3.0f, 0.5f));
        EXPECT_EQ(step.velocities[1].w, 1.0f);
        EXPECT_EQ(joint->GetReactionForce(60.0f), s2Vec2());
    }
}

// The anchors are about 2.06 apart and the joint wants 1, so there is a clear error to correct. A
// spring must report success and move nothing, since its stretch is legitimate and is handled in
// the velocity phase. The rigid joint must report that it is not yet solved and move both bodies.
TEST_F(s2JointClassTest, ASpringIsNeverPositionCorrectedWhileARigidJointIs)
{
    for (float frequencyHz : {0.0f, 3.0f})
    {
        SCOPED_TRACE(frequencyHz);
        SetUp();
        s2Body* a = Box(s2Vec2());
        s2Body* b = Box(s2Vec2(2.0f, 0.5f));
        s2DistanceJoint* joint = Make<s2DistanceJoint>(Distance(a, b, 1.0f, frequencyHz));
        StepData step({a, b});
        joint->InitVelocityConstraints(step.data);
        const bool spring = frequencyHz > 0.0f;
        EXPECT_EQ(joint->SolvePositionConstraints(step.data), spring);
        // Each comparison yields a bool that is matched against spring, so one line covers both
        // cases: position untouched for the spring, changed for the rigid joint.
        EXPECT_EQ(step.positions[1].c == s2Vec2(2.0f, 0.5f), spring);
        EXPECT_EQ(step.positions[0].c == s2Vec2(), spring);
    }
}

// The bob starts level with the pin, is thrown upward at 3 and then swings under gravity for two
// seconds. At 1 Hz a hanging weight stretches its spring by about 10 / (2 pi)^2 = 0.25 at rest,
// well over the 0.1 asked for, while the rigid joint has to stay within 0.02.
TEST_F(s2JointClassTest, ARigidDistanceJointHoldsItsLengthWhileASpringStretches)
{
    for (float frequencyHz : {0.0f, 1.0f})
    {
        SCOPED_TRACE(frequencyHz);
        SetUp();
        world->m_gravity = s2Vec2(0.0f, -10.0f);
        s2Body* bob = Box(s2Vec2(2.0f, 0.0f));
        s2DistanceJointDef def = Distance(ground, bob, 2.0f, frequencyHz);
        s2DistanceJoint* joint = Make<s2DistanceJoint>(def);
        bob->m_linearVelocity = s2Vec2(0.0f, 3.0f);
        float farthest = 0.0f;
        for (int i = 0; i < 120; ++i)
        {
            // Stepping one at a time catches the worst error on the way; looking at the end alone
            // could hit a moment when the spring passes through its rest length.
            Run(1);
            const float error = std::fabs(s2Distance(joint->GetAnchorA(), joint->GetAnchorB()) - 2.0f);
            farthest = std::fmax(farthest, error);
        }
        if (frequencyHz > 0.0f)
            EXPECT_GT(farthest, 0.1f);
        else
            EXPECT_LT(farthest, 0.02f);
        EXPECT_TRUE(Finite(joint->GetReactionForce(60.0f)));
    }
}

// Body b leaves at speed 2 from a distance of 1. After 30 steps the distance is 1 + 2 * 0.5 = 2,
// still under the maximum of 3, which it reaches after one second in all. The remaining 90 steps
// therefore cover both the moment the rope tightens and the motion after it.
TEST_F(s2JointClassTest, ARopeIsSlackBelowItsMaximumAndStopsTheBodiesBeyondIt)
{
    s2Body* a = Box(s2Vec2());
    s2Body* b = Box(s2Vec2(1.0f, 0.0f));
    s2RopeJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.maxLength = 3.0f;
    s2RopeJoint* joint = Make<s2RopeJoint>(def);
    b->m_linearVelocity = s2Vec2(2.0f, 0.0f);

    // Half a second of slack: nothing acts on either body.
    Run(30);
    EXPECT_EQ(joint->GetLimitState(), e_inactiveLimit);
    EXPECT_EQ(joint->m_impulse, 0.0f);
    EXPECT_EQ(b->GetLinearVelocity(), s2Vec2(2.0f, 0.0f));
    EXPECT_EQ(a->GetLinearVelocity(), s2Vec2());

    for (int i = 0; i < 90; ++i)
    {
        Run(1);
        ASSERT_LE(s2Distance(a->GetPosition(), b->GetPosition()), 3.0f + s2_linearSlop) << i;
    }
    // Equal masses: the pull shares the momentum.
    EXPECT_NEAR(a->GetLinearVelocity().x, 1.0f, 1e-3f);
    // The momentum before is 1 * 2, shared by a total mass of 2, hence a speed of 1 for both. The
    // bodies must not bounce back towards each other either.
    EXPECT_NEAR(b->GetLinearVelocity().x, 1.0f, 1e-3f);
    // A negative impulse pulls the bodies together, and zero means slack. A positive one would
    // mean that the rope pushes.
    EXPECT_LE(joint->m_impulse, 0.0f);
}

// The sum lengthA + ratio * lengthB is fixed when the joint is created: 5 + 2 * 4 = 13 for a ratio
// of 2, and 7 for 0.5. Both lengths match the bodies' starting heights of 0 and 1 below ground
// anchors at height 5, so the constraint is met from the first step.
TEST_F(s2JointClassTest, ThePulleyKeepsItsConstructionConstantByItsRatio)
{
    for (float ratio : {1.0f, 2.0f, 0.5f})
    {
        SCOPED_TRACE(ratio);
        SetUp();
        world->m_gravity = s2Vec2(0.0f, -10.0f);
        s2Body* a = Box(s2Vec2(-2.0f, 0.0f));
        s2Body* b = Box(s2Vec2(2.0f, 1.0f));
        s2PulleyJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.groundAnchorA = s2Vec2(-2.0f, 5.0f);
        def.groundAnchorB = s2Vec2(2.0f, 5.0f);
        def.lengthA = 5.0f;
        def.lengthB = 4.0f;
        def.ratio = ratio;
        s2PulleyJoint* joint = Make<s2PulleyJoint>(def);
        // The lengths are overwritten next to show that the solver works from m_constant alone; if
        // it read them again during a step, the sum would move far from this value.
        EXPECT_EQ(joint->m_constant, 5.0f + ratio * 4.0f);
        // Later lengths change nothing.
        joint->m_lengthA = 100.0f;
        joint->m_lengthB = 100.0f;
        for (int i = 0; i < 60; ++i)
        {
            Run(1);
            const float lengthA = s2Distance(joint->GetAnchorA(), def.groundAnchorA);
            const float lengthB = s2Distance(joint->GetAnchorB(), def.groundAnchorB);
            ASSERT_NEAR(lengthA + ratio * lengthB, 5.0f + ratio * 4.0f, 0.01f) << i;
        }
        // With equal masses the side of the larger lever wins.
        if (ratio > 1.0f)
        {
            // The rope pulls on b with ratio times the force it puts on a. At 2 this beats b's
            // weight and b rises; at 0.5 it is too little and b sinks. At 1 the weights balance,
            // so no direction is checked.
            EXPECT_GT(b->GetPosition().y, 1.0f);
        }
        if (ratio < 1.0f)
        {
            EXPECT_LT(b->GetPosition().y, 1.0f);
        }
    }
}

// A gear keeps coordinate1 + ratio * coordinate2 constant, where a coordinate is the angle of a
// hinge or the travel of a slider. The cases pair a hinge with either kind, use a negative ratio,
// which makes both wheels turn the same way, and let the reference bodies be static or free.
TEST_F(s2JointClassTest, AGearCouplesTwoJointsByItsRatio)
{
    const struct
    {
        s2JointType second;
        float ratio;
        // The joints' bodyA: the static ground, or free bodies the gear turns too.
        bool freeReferences;
    } cases[] = {{e_revoluteJoint, 1.0f, false},  {e_revoluteJoint, 2.0f, false}, {e_revoluteJoint, -0.5f, false},
                 {e_prismaticJoint, 3.0f, false}, {e_revoluteJoint, 2.0f, true},  {e_prismaticJoint, 3.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.second << " " << c.ratio << " " << c.freeReferences);
        SetUp();
        s2Body* wheel = Box(s2Vec2(-3.0f, 0.0f), 0.3f);
        s2Body* other = Box(s2Vec2(3.0f, 0.0f), 0.2f);
        s2Body* referenceC = c.freeReferences ? Box(s2Vec2(-3.0f, 2.0f)) : ground;
        s2Body* referenceD = c.freeReferences ? Box(s2Vec2(3.0f, 2.0f)) : ground;
        // Each joint's anchor sits on its moving body's centre.
        const s2Vec2 anchorC = s2MulT(referenceC->GetTransform(), wheel->GetPosition());
        const s2Vec2 anchorD = s2MulT(referenceD->GetTransform(), other->GetPosition());

        s2RevoluteJointDef hinge;
        hinge.bodyA = referenceC;
        hinge.bodyB = wheel;
        hinge.localAnchorA = anchorC;
        s2Joint* joint1 = world->CreateJoint(&hinge);
        s2RevoluteJointDef hinge2;
        s2PrismaticJointDef slider;
        const s2JointDef* second = &hinge2;
        if (c.second == e_revoluteJoint)
        {
            hinge2.bodyA = referenceD;
            hinge2.bodyB = other;
            hinge2.localAnchorA = anchorD;
            // Equal to the starting angle of the other body, so the second coordinate starts at 0.
            // The first hinge keeps its default reference angle, so its coordinate starts at the
            // wheel's 0.3.
            hinge2.referenceAngle = 0.2f;
        }
        else
        {
            slider.bodyA = referenceD;
            slider.bodyB = other;
            slider.localAnchorA = anchorD;
            slider.localAxisA = s2Vec2(1.0f, 0.0f);
            slider.referenceAngle = 0.2f;
            second = &slider;
        }
        s2Joint* joint2 = world->CreateJoint(second);

        s2GearJointDef def;
        def.joint1 = joint1;
        def.joint2 = joint2;
        def.ratio = c.ratio;
        s2GearJoint* gear = Make<s2GearJoint>(def);
        // The gear's own bodies are the bodyB of the two joints, and m_bodyC and m_bodyD are their
        // bodyA. This is why the moving body must be bodyB in both definitions.
        EXPECT_EQ(gear->GetBodyA(), wheel);
        EXPECT_EQ(gear->GetBodyB(), other);
        EXPECT_EQ(gear->m_bodyC, referenceC);
        EXPECT_EQ(gear->m_bodyD, referenceD);
        // 0.3 + ratio * 0 is 0.3 for whatever ratio, so one value serves all the cases.
        EXPECT_FLOAT_EQ(gear->m_constant, 0.3f);

        wheel->m_angularVelocity = 2.0f;
        Run(60);
        const float coordinate1 = wheel->GetAngle() - referenceC->GetAngle();
        const s2Transform& xfD = referenceD->GetTransform();
        // Both coordinates are rebuilt from the bodies, without asking the gear. The slider's
        // travel is measured along its axis as turned by the reference body, since a free
        // reference rotates during the run.
        const float coordinate2 = c.second == e_revoluteJoint
                                      ? other->GetAngle() - referenceD->GetAngle() - 0.2f
                                      : s2Dot(other->GetPosition() - s2Mul(xfD, anchorD), s2Mul(xfD.q, s2Vec2(1, 0)));
        EXPECT_NEAR(coordinate1 + c.ratio * coordinate2, 0.3f, 0.01f);
        // Guards against an empty success: if nothing moved, the sum would still be 0.3. With a
        // ratio of 3, for example, a first coordinate of 1.5 needs the second to be -0.4.
        EXPECT_GT(std::fabs(coordinate2), 0.1f);
        if (c.freeReferences)
        {
            EXPECT_GT(std::fabs(referenceC->GetAngle()), 0.005f);
        }
        // The velocity rows hold too, not only the position correction.
        float rate2 = other->GetAngularVelocity() - referenceD->GetAngularVelocity();
        if (c.second == e_prismaticJoint)
        {
            const s2Vec2 axis = s2Mul(xfD.q, s2Vec2(1, 0));
            const s2Vec2 rD = s2Mul(xfD.q, anchorD);
            const s2Vec2 separation = other->GetPosition() - referenceD->GetPosition() - rD;
            const float wD = referenceD->GetAngularVelocity();
            // The time derivative of the slider's travel. The first term is the relative velocity
            // at the anchor along the axis; the second arises because the axis itself turns with
            // the reference body, and it vanishes when that body is the static ground.
            rate2 = s2Dot(other->GetLinearVelocity() - referenceD->GetLinearVelocity() - s2Cross(wD, rD), axis) +
                    s2Dot(separation, s2Cross(wD, axis));
        }
        const float rate1 = wheel->GetAngularVelocity() - referenceC->GetAngularVelocity();
        EXPECT_NEAR(rate1 + c.ratio * rate2, 0.0f, 2e-3f);
    }
}

// Covers two separate rules: the position phase reports success even while it is still correcting,
// and creation fails when an input joint has the wrong type or is null.
TEST_F(s2JointClassTest, AGearAlwaysCountsAsSolvedAndNeedsRevoluteOrPrismaticJoints)
{
    s2Body* wheel = Box(s2Vec2(-3.0f, 0.0f));
    s2Body* other = Box(s2Vec2(3.0f, 0.0f));
    s2RevoluteJointDef hinge;
    hinge.bodyA = ground;
    hinge.bodyB = wheel;
    hinge.localAnchorA = s2Vec2(-3.0f, 0.0f);
    s2Joint* joint1 = world->CreateJoint(&hinge);
    hinge.bodyB = other;
    hinge.localAnchorA = s2Vec2(3.0f, 0.0f);
    s2Joint* joint2 = world->CreateJoint(&hinge);
    s2GearJointDef def;
    def.joint1 = joint1;
    def.joint2 = joint2;
    s2GearJoint* gear = Make<s2GearJoint>(def);

    // Both wheels turned far from the gear's constant.
    wheel->m_sweep.a = 1.0f;
    other->m_sweep.a = 1.0f;
    StepData step({wheel, other, ground});
    gear->InitVelocityConstraints(step.data);
    EXPECT_TRUE(gear->SolvePositionConstraints(step.data));
    EXPECT_LT(step.positions[0].a, 1.0f);
    EXPECT_LT(step.positions[1].a, 1.0f);

    s2DistanceJointDef distance = Distance(ground, wheel, 1.0f, 0.0f);
    s2Joint* notAHinge = world->CreateJoint(&distance);
    // Counted after the distance joint has been added, so a rejected gear must leave the number
    // exactly here and not remain half registered in the world.
    const int32_t joints = world->GetJointCount();
    for (s2Joint* wrong : {notAHinge, static_cast<s2Joint*>(nullptr)})
    {
        def.joint2 = wrong;
        EXPECT_EQ(world->CreateJoint(&def), nullptr);
        EXPECT_EQ(world->GetJointCount(), joints);
    }
}

// The limit applies to force, so the impulse allowed in a step must shrink with dt: at 1/30 it is
// 2 / 30, and multiplying by 30 gives 2 again. The puck starts at speed 10, from (6, 8), and is
// still sliding at the end. Friction is therefore at its maximum all the time, which is why the
// force has a lower bound as well.
TEST_F(s2JointClassTest, AFrictionJointsForceNeverExceedsItsMaximumWhateverTheStep)
{
    for (float dt : {1.0f / 30.0f, 1.0f / 60.0f, 1.0f / 240.0f})
    {
        SCOPED_TRACE(dt);
        SetUp();
        s2Body* puck = Box(s2Vec2());
        s2FrictionJointDef def;
        def.bodyA = ground;
        def.bodyB = puck;
        def.maxForce = 2.0f;
        def.maxTorque = 0.5f;
        s2FrictionJoint* joint = Make<s2FrictionJoint>(def);
        puck->m_linearVelocity = s2Vec2(6.0f, 8.0f);
        puck->m_angularVelocity = 20.0f;
        for (int i = 0; i < 10; ++i)
        {
            Run(1, dt);
            const float force = joint->GetReactionForce(1.0f / dt).Length();
            const float torque = joint->GetReactionTorque(1.0f / dt);
            ASSERT_LE(force, 2.0f * 1.0001f) << i;
            ASSERT_GE(force, 2.0f * 0.9999f) << i;
            ASSERT_LE(std::fabs(torque), 0.5f * 1.0001f) << i;
        }
        // A unit mass loses 2 m/s per second of sliding.
        EXPECT_NEAR(puck->GetLinearVelocity().Length(), 10.0f - 2.0f * 10.0f * dt, 1e-3f);
    }
}

// The offset is given in the frame of the base, which stands at (1, 1) turned by 0.5. The follower
// should end near (1 + 2 cos 0.5, 1 + 2 sin 0.5) = (2.755, 1.959) with the angle 0.5 + 0.25 =
// 0.75. Making the base kinematic keeps the joint from pushing it, so the goal stands still.
TEST_F(s2JointClassTest, AMotorJointDrivesBodyBToItsOffset)
{
    s2Body* base = Box(s2Vec2(1.0f, 1.0f), 0.5f);
    s2Body* follower = Box(s2Vec2(-2.0f, 0.0f));
    base->SetType(s2_kinematicBody);
    s2MotorJointDef def;
    def.bodyA = base;
    def.bodyB = follower;
    def.linearOffset = s2Vec2(2.0f, 0.0f);
    def.angularOffset = 0.25f;
    def.maxForce = 50.0f;
    def.maxTorque = 50.0f;
    s2MotorJoint* joint = Make<s2MotorJoint>(def);
    EXPECT_EQ(joint->GetAnchorA(), base->GetPosition());
    EXPECT_EQ(joint->GetAnchorB(), follower->GetPosition());
    Run(240);
    const s2Vec2 wanted = s2Mul(base->GetTransform(), s2Vec2(2.0f, 0.0f));
    EXPECT_NEAR(follower->GetPosition().x, wanted.x, 0.01f);
    EXPECT_NEAR(follower->GetPosition().y, wanted.y, 0.01f);
    EXPECT_NEAR(follower->GetAngle(), 0.75f, 0.01f);
    EXPECT_LE(joint->GetReactionForce(60.0f).Length(), 50.0f * 1.0001f);
}

// The grabbed point is the box's corner, not its centre, so a pull on it also turns the body. The
// force limit of 1000 is far above what a body of mass 1 needs here.
s2MouseJointDef Mouse(s2Body* ground, s2Body* body, float frequencyHz)
{
    s2MouseJointDef def;
    def.bodyA = ground;
    def.bodyB = body;
    def.target = s2Vec2(3.0f, 0.0f);
    def.localAnchorB = s2Vec2(0.5f, 0.5f);
    def.maxForce = 1000.0f;
    def.frequencyHz = frequencyHz;
    def.dampingRatio = 0.7f;
    return def;
}

// Zero, negative, tiny and NaN frequencies must give the very same softness and impulse as 0.0001.
// NaN fails every ordered comparison, so a floor written the wrong way round would let it through.
// No world step is run, so the body keeps its state and each joint starts from the same input.
TEST_F(s2JointClassTest, AMouseJointBelowTheFrequencyFloorActsAtTheFloor)
{
    s2Body* body = Box(s2Vec2());
    s2MouseJoint* floor = Make<s2MouseJoint>(Mouse(ground, body, 0.0001f));
    StepData reference({ground, body});
    floor->InitVelocityConstraints(reference.data);
    floor->SolveVelocityConstraints(reference.data);
    // Ensures that the reference values are not zero; otherwise the equalities below could hold
    // for joints that do nothing.
    EXPECT_GT(floor->m_gamma, 0.0f);
    EXPECT_GT(floor->m_beta, 0.0f);

    for (float frequencyHz : {0.0f, -1.0f, 0.00001f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(frequencyHz);
        s2MouseJoint* joint = Make<s2MouseJoint>(Mouse(ground, body, frequencyHz));
        StepData step({ground, body});
        joint->InitVelocityConstraints(step.data);
        joint->SolveVelocityConstraints(step.data);
        EXPECT_EQ(joint->m_gamma, floor->m_gamma);
        EXPECT_EQ(joint->m_beta, floor->m_beta);
        EXPECT_EQ(joint->m_impulse, floor->m_impulse);
        EXPECT_EQ(step.velocities[1].v, reference.velocities[1].v);
        world->DestroyJoint(joint);
    }
}

// A kinematic body has mass 0, so a stiffness derived from the mass is 0 too, and taking its
// reciprocal would give infinity. The test looks at the fields after hand-run phases and then
// again after full world steps, where a NaN would have reached the position.
TEST_F(s2JointClassTest, AMouseJointOnABodyWithoutMassStaysFinite)
{
    for (float frequencyHz : {0.0f, 5.0f})
    {
        SCOPED_TRACE(frequencyHz);
        SetUp();
        s2Body* body = AddBody(world.get(), s2_kinematicBody, s2Vec2(1.0f, 1.0f));
        body->m_linearVelocity = s2Vec2(1.0f, 0.0f);
        ASSERT_EQ(body->GetMass(), 0.0f);
        s2MouseJoint* joint = Make<s2MouseJoint>(Mouse(ground, body, frequencyHz));
        StepData step({ground, body});
        joint->InitVelocityConstraints(step.data);
        for (int i = 0; i < 8; ++i)
            joint->SolveVelocityConstraints(step.data);
        EXPECT_TRUE(std::isfinite(joint->m_gamma));
        EXPECT_TRUE(std::isfinite(joint->m_beta));
        EXPECT_TRUE(Finite(joint->m_impulse));
        EXPECT_EQ(step.velocities[1].v, s2Vec2(1.0f, 0.0f));
        Run(10);
        EXPECT_TRUE(Finite(body->GetPosition()));
        EXPECT_TRUE(Finite(joint->GetReactionForce(60.0f)));
    }
}

// The first half checks the damping alone. A force limit of 0 clamps the impulse to zero, and the
// angular velocity is read right after the set-up phase, where it must already have dropped from 2
// to 1.96.
TEST_F(s2JointClassTest, AMouseJointDampsTheSpinEachStepAndPullsToItsTarget)
{
    s2Body* body = Box(s2Vec2());
    s2MouseJointDef def = Mouse(ground, body, 5.0f);
    def.maxForce = 0.0f;
    s2MouseJoint* joint = Make<s2MouseJoint>(def);
    body->m_angularVelocity = 2.0f;
    StepData step({ground, body});
    joint->InitVelocityConstraints(step.data);
    EXPECT_EQ(step.velocities[1].w, 2.0f * 0.98f);
    joint->SolveVelocityConstraints(step.data);
    EXPECT_EQ(joint->m_impulse, s2Vec2());

    // The anchor, not the centre, reaches the target.
    joint->m_maxForce = 1000.0f;
    // The hand-run phases changed only the copies in step, so the body itself still spins at 2 and
    // has to be stopped before the world takes over.
    body->m_angularVelocity = 0.0f;
    Run(480);
    EXPECT_LT(s2Distance(joint->GetAnchorB(), s2Vec2(3.0f, 0.0f)), 0.01f);
    EXPECT_EQ(joint->GetAnchorA(), s2Vec2(3.0f, 0.0f));
}

// The impulses and directions are written straight into the joints and no step is run, so the
// accessors are tested apart from the solver. The value q stands for the inverse of the step: the
// distance joint gives 30 * 2 * (0.6, 0.8) = (36, 48).
TEST_F(s2JointClassTest, ReactionsScaleEachClasssImpulse)
{
    s2Body* a = Box(s2Vec2());
    s2Body* b = Box(s2Vec2(0.0f, 2.0f));
    const float q = 30.0f;

    s2DistanceJoint* distance = Make<s2DistanceJoint>(Distance(a, b, 1.0f, 0.0f));
    distance->m_impulse = 2.0f;
    distance->m_u = s2Vec2(0.6f, 0.8f);
    s2RopeJointDef ropeDef;
    ropeDef.bodyA = a;
    ropeDef.bodyB = b;
    s2RopeJoint* rope = Make<s2RopeJoint>(ropeDef);
    rope->m_impulse = -1.0f;
    rope->m_u = s2Vec2(0.0f, 1.0f);
    s2PulleyJointDef pulleyDef;
    pulleyDef.bodyA = a;
    pulleyDef.bodyB = b;
    s2PulleyJoint* pulley = Make<s2PulleyJoint>(pulleyDef);
    pulley->m_impulse = 3.0f;
    // The two directions are chosen at right angles so that the result shows which one is used: 30
    // * 3 * (0, -1) = (0, -90) follows m_uB, and m_uA must not appear in it.
    pulley->m_uA = s2Vec2(1.0f, 0.0f);
    pulley->m_uB = s2Vec2(0.0f, -1.0f);
    s2FrictionJointDef frictionDef;
    frictionDef.bodyA = a;
    frictionDef.bodyB = b;
    s2FrictionJoint* friction = Make<s2FrictionJoint>(frictionDef);
    friction->m_linearImpulse = s2Vec2(0.5f, -0.25f);
    friction->m_angularImpulse = 0.125f;
    s2MotorJointDef motorDef;
    motorDef.bodyA = a;
    motorDef.bodyB = b;
    s2MotorJoint* motor = Make<s2MotorJoint>(motorDef);
    motor->m_linearImpulse = s2Vec2(-1.0f, 2.0f);
    motor->m_angularImpulse = -0.5f;
    s2MouseJoint* mouse = Make<s2MouseJoint>(Mouse(a, b, 5.0f));
    mouse->m_impulse = s2Vec2(0.25f, 4.0f);

    const struct
    {
        s2Joint* joint;
        s2Vec2 force;
        float torque;
    } cases[] = {
        {distance, s2Vec2(36.0f, 48.0f), 0.0f}, {rope, s2Vec2(0.0f, -30.0f), 0.0f},
        {pulley, s2Vec2(0.0f, -90.0f), 0.0f},   {friction, s2Vec2(15.0f, -7.5f), 3.75f},
        {motor, s2Vec2(-30.0f, 60.0f), -15.0f}, {mouse, s2Vec2(7.5f, 120.0f), 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.joint->GetType());
        EXPECT_EQ(c.joint->GetReactionForce(q), c.force);
        EXPECT_EQ(c.joint->GetReactionTorque(q), c.torque);
        // An inverse step of 0 stands for no elapsed step, and the force has to be zero even
        // though an impulse is stored.
        EXPECT_EQ(c.joint->GetReactionForce(0.0f), s2Vec2());
    }
}

// The reaction acts on the moving body of the first joint, so that joint's type decides its form.
// With an impulse of 0.5 and an inverse step of 60, a hinge gives the torque 30 and no force. A
// slider along (0, 1) gives the force (0, 30) and no torque, since its anchor lies on the body's
// centre.
TEST_F(s2JointClassTest, AGearsReactionIsItsImpulseAlongTheFirstJointsMovingBody)
{
    for (s2JointType first : {e_revoluteJoint, e_prismaticJoint})
    {
        SCOPED_TRACE(first);
        SetUp();
        s2Body* wheel = Box(s2Vec2(-3.0f, 0.0f));
        s2Body* other = Box(s2Vec2(3.0f, 0.0f));
        s2RevoluteJointDef hinge;
        hinge.bodyA = ground;
        hinge.bodyB = wheel;
        hinge.localAnchorA = s2Vec2(-3.0f, 0.0f);
        s2PrismaticJointDef slider;
        slider.bodyA = ground;
        slider.bodyB = wheel;
        slider.localAnchorA = s2Vec2(-3.0f, 0.0f);
        slider.localAxisA = s2Vec2(0.0f, 1.0f);
        // Must come before the hinge definition is changed, because the same object goes on to
        // describe the second joint.
        s2Joint* joint1 = first == e_revoluteJoint ? world->CreateJoint(&hinge) : world->CreateJoint(&slider);
        hinge.bodyB = other;
        hinge.localAnchorA = s2Vec2(3.0f, 0.0f);
        s2GearJointDef def;
        def.joint1 = joint1;
        def.joint2 = world->CreateJoint(&hinge);
        s2GearJoint* gear = Make<s2GearJoint>(def);
        StepData step({wheel, other, ground});
        gear->InitVelocityConstraints(step.data);
        // Set after the set-up phase, which works out the directions that the reactions use. Set
        // earlier, the impulse would be applied as a warm start first.
        gear->m_impulse = 0.5f;
        if (first == e_revoluteJoint)
        {
            EXPECT_EQ(gear->GetReactionForce(60.0f), s2Vec2());
            EXPECT_EQ(gear->GetReactionTorque(60.0f), 30.0f);
        }
        else
        {
            EXPECT_EQ(gear->GetReactionForce(60.0f), s2Vec2(0.0f, 30.0f));
            EXPECT_EQ(gear->GetReactionTorque(60.0f), 0.0f);
        }
    }
}

// Runs Dump with standard output redirected and returns what was printed. The capture must be
// closed before another one starts, so the two gtest calls belong together.
std::string DumpText(s2Joint& joint)
{
    testing::internal::CaptureStdout();
    joint.Dump();
    return testing::internal::GetCapturedStdout();
}

// Compares the whole text, so the order of the fields, the spacing and the number format are all
// fixed. The body numbers come from m_islandIndex and the joint number from m_index, both set by
// hand here because no step or world dump assigns them.
TEST_F(s2JointClassTest, DumpPrintsEachClasssDefinitionAndTheMouseJointDeclines)
{
    s2Body* a = Box(s2Vec2());
    s2Body* b = Box(s2Vec2(1.0f, 0.0f));
    a->m_islandIndex = 2;
    b->m_islandIndex = 5;
    const std::string head = "  jd.bodyA = bodies[2];\n  jd.bodyB = bodies[5];\n  jd.collideConnected = bool(1);\n";
    const std::string anchors = "  jd.localAnchorA.Set(5.000000000000000e-01f, 0.000000000000000e+00f);\n"
                                "  jd.localAnchorB.Set(0.000000000000000e+00f, -2.500000000000000e-01f);\n";
    const s2Vec2 anchorA(0.5f, 0.0f), anchorB(0.0f, -0.25f);

    s2DistanceJointDef distance = Distance(a, b, 1.5f, 2.0f);
    distance.localAnchorA = anchorA;
    distance.localAnchorB = anchorB;
    s2RopeJointDef rope;
    rope.localAnchorA = anchorA;
    rope.localAnchorB = anchorB;
    rope.maxLength = 4.0f;
    s2PulleyJointDef pulley;
    pulley.groundAnchorA = s2Vec2(-1.0f, 3.0f);
    pulley.groundAnchorB = s2Vec2(1.0f, 3.0f);
    pulley.localAnchorA = anchorA;
    pulley.localAnchorB = anchorB;
    pulley.lengthA = 2.0f;
    pulley.lengthB = 3.0f;
    pulley.ratio = 1.5f;
    s2FrictionJointDef friction;
    friction.localAnchorA = anchorA;
    friction.localAnchorB = anchorB;
    friction.maxForce = 10.0f;
    friction.maxTorque = 0.5f;
    s2MotorJointDef motor;
    motor.linearOffset = s2Vec2(1.0f, -1.0f);
    motor.angularOffset = 0.25f;
    // The shared fields are filled in one place, and this also makes collideConnected true so that
    // the text shows bool(1) rather than a default.
    s2JointDef* defs[] = {&distance, &rope, &pulley, &friction, &motor};
    for (s2JointDef* def : defs)
    {
        def->bodyA = a;
        def->bodyB = b;
        def->collideConnected = true;
    }

    // Numbers are printed from the float widened to double, so a value without an exact binary
    // form shows its rounding: 0.3 appears as 3.000000119209290e-01, while 1.5 stays clean. The
    // motor's limits and correction factor are not set above, so its entry also pins their
    // defaults of 1, 1 and 0.3.
    const struct
    {
        const s2JointDef* def;
        std::string expected;
    } cases[] = {
        {&distance, "  s2DistanceJointDef jd;\n" + head + anchors +
                        "  jd.length = 1.500000000000000e+00f;\n"
                        "  jd.frequencyHz = 2.000000000000000e+00f;\n"
                        "  jd.dampingRatio = 5.000000000000000e-01f;\n"},
        {&rope, "  s2RopeJointDef jd;\n" + head + anchors + "  jd.maxLength = 4.000000000000000e+00f;\n"},
        {&pulley, "  s2PulleyJointDef jd;\n" + head +
                      "  jd.groundAnchorA.Set(-1.000000000000000e+00f, 3.000000000000000e+00f);\n"
                      "  jd.groundAnchorB.Set(1.000000000000000e+00f, 3.000000000000000e+00f);\n" +
                      anchors +
                      "  jd.lengthA = 2.000000000000000e+00f;\n"
                      "  jd.lengthB = 3.000000000000000e+00f;\n"
                      "  jd.ratio = 1.500000000000000e+00f;\n"},
        {&friction, "  s2FrictionJointDef jd;\n" + head + anchors +
                        "  jd.maxForce = 1.000000000000000e+01f;\n"
                        "  jd.maxTorque = 5.000000000000000e-01f;\n"},
        {&motor, "  s2MotorJointDef jd;\n" + head +
                     "  jd.linearOffset.Set(1.000000000000000e+00f, -1.000000000000000e+00f);\n"
                     "  jd.angularOffset = 2.500000000000000e-01f;\n"
                     "  jd.maxForce = 1.000000000000000e+00f;\n"
                     "  jd.maxTorque = 1.000000000000000e+00f;\n"
                     "  jd.correctionFactor = 3.000000119209290e-01f;\n"},
    };
    for (const auto& c : cases)
    {
        s2Joint* joint = world->CreateJoint(c.def);
        ASSERT_NE(joint, nullptr);
        joint->m_index = 3;
        EXPECT_EQ(DumpText(*joint), c.expected + "  joints[3] = m_world->CreateJoint(&jd);\n");
        world->DestroyJoint(joint);
    }

    s2MouseJoint* mouse = Make<s2MouseJoint>(Mouse(a, b, 5.0f));
    EXPECT_EQ(DumpText(*mouse), "Mouse joint dumping is not supported.\n");
}

// The gear refers to its inputs by their m_index, so in dumped code they must be created before
// it. Its bodies are the two wheels, numbers 1 and 2, and not the ground they share.
TEST_F(s2JointClassTest, TheGearDumpsItsJointsByIndex)
{
    s2Body* wheel = Box(s2Vec2(-3.0f, 0.0f));
    s2Body* other = Box(s2Vec2(3.0f, 0.0f));
    ground->m_islandIndex = 0;
    wheel->m_islandIndex = 1;
    other->m_islandIndex = 2;
    s2RevoluteJointDef hinge;
    hinge.bodyA = ground;
    hinge.bodyB = wheel;
    s2Joint* joint1 = world->CreateJoint(&hinge);
    hinge.bodyB = other;
    s2Joint* joint2 = world->CreateJoint(&hinge);
    joint1->m_index = 0;
    joint2->m_index = 1;
    s2GearJointDef def;
    def.joint1 = joint1;
    def.joint2 = joint2;
    def.ratio = -2.0f;
    s2GearJoint* gear = Make<s2GearJoint>(def);
    gear->m_index = 2;
    EXPECT_EQ(DumpText(*gear), "  s2GearJointDef jd;\n"
                               "  jd.bodyA = bodies[1];\n"
                               "  jd.bodyB = bodies[2];\n"
                               "  jd.collideConnected = bool(0);\n"
                               "  jd.joint1 = joints[0];\n"
                               "  jd.joint2 = joints[1];\n"
                               "  jd.ratio = -2.000000000000000e+00f;\n"
                               "  joints[2] = m_world->CreateJoint(&jd);\n");
}

// ShiftOrigin subtracts the new origin from points kept in world space: (-2, 5) - (1, -3) = (-3,
// 8), and the mouse target (3, 0) becomes (2, 3). Local anchors and lengths do not depend on the
// origin and must stay. The joints are called directly, so the bodies remain where they were.
TEST_F(s2JointClassTest, ShiftOriginMovesOnlyWorldSpaceData)
{
    s2Body* a = Box(s2Vec2(-2.0f, 0.0f));
    s2Body* b = Box(s2Vec2(2.0f, 0.0f));
    s2PulleyJointDef pulleyDef;
    pulleyDef.bodyA = a;
    pulleyDef.bodyB = b;
    pulleyDef.groundAnchorA = s2Vec2(-2.0f, 5.0f);
    pulleyDef.groundAnchorB = s2Vec2(2.0f, 4.0f);
    pulleyDef.localAnchorA = s2Vec2(0.0f, 0.5f);
    s2PulleyJoint* pulley = Make<s2PulleyJoint>(pulleyDef);
    s2MouseJoint* mouse = Make<s2MouseJoint>(Mouse(ground, b, 5.0f));
    s2DistanceJointDef distanceDef = Distance(a, b, 4.0f, 0.0f);
    distanceDef.localAnchorA = s2Vec2(0.5f, 0.0f);
    s2DistanceJoint* distance = Make<s2DistanceJoint>(distanceDef);

    const s2Vec2 origin(1.0f, -3.0f);
    for (s2Joint* joint :
         {static_cast<s2Joint*>(pulley), static_cast<s2Joint*>(mouse), static_cast<s2Joint*>(distance)})
        joint->ShiftOrigin(origin);
    EXPECT_EQ(pulley->m_groundAnchorA, s2Vec2(-3.0f, 8.0f));
    EXPECT_EQ(pulley->m_groundAnchorB, s2Vec2(1.0f, 7.0f));
    EXPECT_EQ(pulley->m_constant, 0.0f);
    // The bodies' anchors follow the bodies, which the world moves itself.
    EXPECT_EQ(pulley->GetAnchorA(), s2Vec2(-2.0f, 0.5f));
    EXPECT_EQ(mouse->m_targetA, s2Vec2(2.0f, 3.0f));
    EXPECT_EQ(mouse->GetAnchorA(), s2Vec2(2.0f, 3.0f));
    EXPECT_EQ(distance->m_localAnchorA, s2Vec2(0.5f, 0.0f));
    EXPECT_EQ(distance->GetAnchorA(), s2Vec2(-1.5f, 0.0f));
}
} // namespace
