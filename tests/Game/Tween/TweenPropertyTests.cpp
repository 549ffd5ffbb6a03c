/*
 * Checks what the built-in tween properties write to their targets while the manager steps a tween
 * through time. A typical test makes a target, starts a tween from a config inside Guarded, moves
 * the clock with Frame or Frames, and compares the target with numbers worked out by hand. A frame
 * without an argument is a quarter of a second, so a tween of one second takes four. Later tests
 * cover properties that refuse their target, edits to a running tween's list, and fields set to
 * null between frames. The manager, the tick and event records and the material table are shared
 * state, so several looping tests clear or set them in each round.
 */
#include "Game/Tween/Spline.h"
#include "Game/Tween/TweenProperties.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace TweenTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Quaternion;
using CorvaEngine::Transform;
using TweenEngine::TweenProperty;

// Adds readers for world position and rotation to the scene fixture. Each runs the getter inside
// Guarded, like the other engine calls here, and hands the value out through a captured local.
class TweenProperties : public TweenSceneTest
{
protected:
    Vector3 PositionOf(Transform* transform)
    {
        Vector3 position;
        Guarded([&] { position = transform->get_position(); });
        return position;
    }
    Quaternion RotationOf(Transform* transform)
    {
        Quaternion rotation;
        Guarded([&] { rotation = transform->get_rotation(); });
        return rotation;
    }
};

// The same rotation (either sign) within the tolerance.
bool SamePropertyRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations. It is 1 for equal ones and -1 when one is the negation of the other, which is the
    // same turn.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // The default tolerance of 1e-5 lets through about half a degree, because the cosine is flat
    // near zero. Two rotations 90 degrees apart give 0.707 and miss by 0.293.
    return std::fabs(std::fabs(dot) - 1.0f) < tolerance;
}

// A relative To ends at current plus offset, and a relative From starts there and comes back. With
// the ship at 5 and an offset of 1, To runs 5, 5.5, 6 and From runs 6, 5.5, 5.
TEST_F(TweenProperties, RelativePositionOffsetsToAndFromTheCurrentValue)
{
    const struct
    {
        bool from;
        // The position before any frame has run. From has already moved the ship to 6 by then,
        // while To has left it at 5.
        Vector3 afterAdd;
        Vector3 halfway;
        Vector3 end;
    } cases[] = {
        {false, {5.0f, 0.0f, 0.0f}, {5.5f, 0.0f, 0.0f}, {6.0f, 0.0f, 0.0f}},
        {true, {6.0f, 0.0f, 0.0f}, {5.5f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.from ? "from" : "to");
        Transform* ship = NewTransform("Ship", Vector3(5.0f, 0.0f, 0.0f));
        Guarded(
            [&]
            {
                TweenConfig* config = TweenConfig::New()->Position(Vector3(1.0f, 0.0f, 0.0f), true);
                if (c.from)
                    TweenManager::From(ship, 1.0f, config);
                else
                    TweenManager::To(ship, 1.0f, config);
            });
        EXPECT_TRUE(Same(PositionOf(ship), c.afterAdd)) << Describe(PositionOf(ship));
        Frame(0.5);
        EXPECT_TRUE(Same(PositionOf(ship), c.halfway)) << Describe(PositionOf(ship));
        Frame(0.5);
        EXPECT_TRUE(Same(PositionOf(ship), c.end)) << Describe(PositionOf(ship));
    }
}

// Contrasts two ways of animating an angle about y. Rotation interpolates the turn itself and
// takes the shorter side, whereas EulerAngles interpolates the bare numbers, even when that is the
// longer way round.
TEST_F(TweenProperties, RotationTurnsTheShortestWayAndEulerAnglesDoNotWrap)
{
    const struct
    {
        const char* name;
        bool eulers;
        float from;
        float to;
        float halfway;
    } cases[] = {
        // 350 to 10 turns 20 forwards, through 0.
        {"rotation", false, 350.0f, 10.0f, 0.0f},
        {"rotation backwards", false, 10.0f, 350.0f, 0.0f},
        // Plain numbers: 0 to 270 passes 135, not 315.
        {"euler angles", true, 0.0f, 270.0f, 135.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform* ship = NewTransform();
        Guarded(
            [&]
            {
                // The start must be in place before the tween is made, since the tween takes its
                // start value from the target.
                ship->set_rotation(Quaternion::Euler(0.0f, c.from, 0.0f));
                TweenConfig* config = TweenConfig::New();
                if (c.eulers)
                    config->EulerAngles(Vector3(0.0f, c.to, 0.0f));
                else
                    config->Rotation(Vector3(0.0f, c.to, 0.0f));
                TweenManager::To(ship, 1.0f, config);
            });
        Frame(0.5);
        Quaternion halfway;
        Quaternion end;
        Guarded(
            [&]
            {
                // The expected rotations are built from angles and compared as quaternions, so 0
                // and 360 degrees count as the same answer.
                halfway = Quaternion::Euler(0.0f, c.halfway, 0.0f);
                end = Quaternion::Euler(0.0f, c.to, 0.0f);
            });
        EXPECT_TRUE(SamePropertyRotation(RotationOf(ship), halfway));
        Frame(0.5);
        EXPECT_TRUE(SamePropertyRotation(RotationOf(ship), end));
    }
}

// A relative quaternion is multiplied onto the right of the starting rotation. The order matters
// because quaternion products do not commute, and the test pins it for both the world and the
// local variant.
TEST_F(TweenProperties, RelativeQuaternionRotationEndsAtStartTimesConfigured)
{
    for (const bool local : {false, true})
    {
        SCOPED_TRACE(local ? "local" : "world");
        Transform* ship = NewTransform();
        Quaternion start;
        Quaternion turn;
        Guarded(
            [&]
            {
                // Turns about two different axes, so that the two orders of multiplication give
                // different results. With turns about one axis, the last check could not tell them
                // apart.
                start = Quaternion::Euler(0.0f, 90.0f, 0.0f);
                turn = Quaternion::Euler(90.0f, 0.0f, 0.0f);
                ship->set_rotation(start);
                TweenConfig* config = TweenConfig::New();
                if (local)
                    config->LocalRotation(turn, true);
                else
                    config->Rotation(turn, true);
                TweenManager::To(ship, 1.0f, config);
            });
        Frames(4);
        EXPECT_TRUE(SamePropertyRotation(RotationOf(ship), start * turn));
        // The two products differ in the sign of z only: (0.5, 0.5, -0.5, 0.5) against (0.5, 0.5,
        // 0.5, 0.5). Their dot product is 0.5, far outside the tolerance.
        EXPECT_FALSE(SamePropertyRotation(RotationOf(ship), turn * start));
    }
}

// A modulus of 3 lets the shake write on each third tick and hold still in between. The final tick
// writes whatever its number, so that the ship does not stay at the last random offset.
TEST_F(TweenProperties, ShakeWithAFrameModulusMovesOnEveryNthTickAndEndsAtRest)
{
    // A fixed seed makes the random offsets the same in each run. Without it, a draw close to the
    // previous position could now and then pass for no movement.
    GetGlobalRandomGenerator().SetSeed(7);
    const Vector3 start(1.0f, 2.0f, 3.0f);
    Transform* ship = NewTransform("Ship", start);
    // Ten ticks: the third, sixth and ninth move, and the last puts it back.
    Guarded(
        [&]
        {
            // 2.5 seconds at 0.25 a frame makes ten ticks. Ten is not a multiple of 3, so the
            // return to rest shows up as a tick of its own.
            TweenManager::To(ship, 2.5f,
                             TweenConfig::New()->Shake(Vector3(1.0f, 1.0f, 1.0f),
                                                       int32_t(TweenEngine::ShakeType::Position), 3, false));
        });
    Vector3 previous = start;
    std::vector<int> moved;
    for (int tick = 1; tick <= 10; ++tick)
    {
        Frame();
        const Vector3 now = PositionOf(ship);
        // Compares with the previous tick and not with the start, so the jump back on tick 10
        // counts as a move, and a tick that merely holds an offset does not.
        if (!Same(now, previous))
            moved.push_back(tick);
        previous = now;
    }
    EXPECT_EQ(moved, (std::vector<int>{3, 6, 9, 10}));
    EXPECT_TRUE(Same(PositionOf(ship), start)) << Describe(PositionOf(ship));
}

// Shakes position, scale and euler angles with one property and expects each of them back where it
// began once the second is over.
TEST_F(TweenProperties, ShakeOfEveryKindEndsAtItsStartingValues)
{
    GetGlobalRandomGenerator().SetSeed(3);
    Transform* ship = NewTransform("Ship", Vector3(1.0f, 2.0f, 3.0f));
    Vector3 eulers;
    Guarded(
        [&]
        {
            ship->set_localScale(Vector3(2.0f, 2.0f, 2.0f));
            ship->set_eulerAngles(Vector3(0.0f, 30.0f, 0.0f));
            // Read back instead of assuming (0, 30, 0), so that the final comparison is between
            // two values that went through the same conversion.
            eulers = ship->get_eulerAngles();
            TweenManager::To(ship, 1.0f, TweenConfig::New()->Shake(Vector3(0.5f, 0.5f, 0.5f), 7, 1, true));
        });
    Frame();
    // Proves that the shake did something. Without this check, a property that never wrote would
    // also pass the end checks.
    EXPECT_FALSE(Same(PositionOf(ship), Vector3(1.0f, 2.0f, 3.0f)));
    Frames(3);
    Vector3 scale;
    Vector3 endEulers;
    Guarded(
        [&]
        {
            scale = ship->get_localScale();
            endEulers = ship->get_eulerAngles();
        });
    EXPECT_TRUE(Same(PositionOf(ship), Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(Same(scale, Vector3(2.0f, 2.0f, 2.0f)));
    // A wider tolerance than for position and scale, because euler angles pass through a
    // quaternion and lose some precision.
    EXPECT_NEAR(endEulers.y, eulers.y, 1e-3f);
}

// Equality tells whether two properties would write the same thing on a target, not whether they
// would write the same values. The end value and the flag after it do not count, while world or
// local space, the kind of shake and the material property's name do.
TEST_F(TweenProperties, EqualityFollowsWhatTheyAnimate)
{
    Guarded(
        [&]
        {
            using namespace TweenEngine;
            const Vector3 v(1.0f, 2.0f, 3.0f);
            auto* worldPosition = PositionTweenProperty::New(v, false, false);
            auto* worldPosition2 = PositionTweenProperty::New(Vector3(), true, false);
            auto* localPosition = PositionTweenProperty::New(v, false, true);
            auto* worldEulers = EulerAnglesTweenProperty::New(v, false, false);
            auto* localEulers = EulerAnglesTweenProperty::New(v, false, true);
            auto* worldRotation = RotationTweenProperty::New(v, false, false);
            auto* localQuaternion = QuaternionRotationTweenProperty::New(Quaternion(), false, true);
            auto* localQuaternion2 = QuaternionRotationTweenProperty::New(Quaternion(), true, true);
            auto* worldQuaternion = QuaternionRotationTweenProperty::New(Quaternion(), false, false);
            auto* scale = ScaleTweenProperty::New(v, false);
            auto* scale2 = ScaleTweenProperty::New(Vector3(), true);
            auto* shakePosition = ShakeTweenProperty::New(v, 1, 1, false);
            auto* shakePosition2 = ShakeTweenProperty::New(Vector3(), 1, 4, true);
            auto* shakeScale = ShakeTweenProperty::New(v, 2, 1, false);
            auto* color = MaterialColorTweenProperty::New(Color(), System::String::New("_Color"), false);
            auto* color2 = MaterialColorTweenProperty::New(Color(1, 1, 1, 1), System::String::New("_Color"), true);
            auto* tint = MaterialColorTweenProperty::New(Color(), System::String::New("_Tint"), false);
            // The pairs expected to be equal differ on purpose in what must be ignored: the two
            // position shakes have different amounts, moduli and last flags. World euler angles
            // equal a world euler rotation although the classes differ, but a quaternion rotation
            // does not equal a euler one.
            const struct
            {
                const char* name;
                TweenProperty* a;
                TweenProperty* b;
                bool equal;
            } cases[] = {
                {"world positions", worldPosition, worldPosition2, true},
                {"world and local position", worldPosition, localPosition, false},
                {"world euler angles and rotation", worldEulers, worldRotation, true},
                {"local euler angles and world rotation", localEulers, worldRotation, false},
                {"local quaternions", localQuaternion, localQuaternion2, true},
                {"local and world quaternion", localQuaternion, worldQuaternion, false},
                {"quaternion and euler rotation", worldQuaternion, worldRotation, false},
                {"scales", scale, scale2, true},
                {"scale and position", scale, worldPosition, false},
                {"position shakes", shakePosition, shakePosition2, true},
                {"position and scale shake", shakePosition, shakeScale, false},
                {"same colour name", color, color2, true},
                {"other colour name", color, tint, false},
                {"none", worldPosition, nullptr, false},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                EXPECT_EQ(c.a->Equals(c.b), c.equal);
                // Equality must hold both ways round, which matters for pairs of different
                // classes. The null case can only be asked from the one side.
                if (c.b != nullptr)
                {
                    EXPECT_EQ(c.b->Equals(c.a), c.equal);
                }
            }
        });
}

// Giving a running property a new end re-reads the start from the target but leaves the tween's
// clock alone. The next tick therefore applies the full elapsed fraction to the new path and may
// jump.
TEST_F(TweenProperties, ResetWithNewEndValueHeadsThereFromTheCurrentValue)
{
    Transform* ship = NewTransform();
    TweenEngine::PositionTweenProperty* property = nullptr;
    Guarded(
        [&]
        {
            property = TweenEngine::PositionTweenProperty::New(Vector3(4.0f, 0.0f, 0.0f), false, false);
            // The property is built by hand and passed to the config, so that the test keeps a
            // pointer to call while the tween runs.
            TweenManager::To(ship, 1.0f, TweenConfig::New()->AddTweenProperty(property));
        });
    Frames(2);
    // The rest of the numbers depend on this midpoint, so the test stops here if it is wrong.
    ASSERT_TRUE(Same(PositionOf(ship), Vector3(2.0f, 0.0f, 0.0f)));
    Guarded([&] { property->ResetWithNewEndValue(Vector3(2.0f, 8.0f, 0.0f)); });
    EXPECT_TRUE(Same(property->startValue, Vector3(2.0f, 0.0f, 0.0f)));
    // The difference is the new end minus the current value: (2, 8, 0) minus (2, 0, 0) leaves
    // nothing along x.
    EXPECT_TRUE(Same(property->diffValue, Vector3(0.0f, 8.0f, 0.0f)));
    Frame();
    // The clock now stands at 0.75, so y is 0.75 of 8, which is 6. Had the reset restarted the
    // clock, y would be 2.
    EXPECT_TRUE(Same(PositionOf(ship), Vector3(2.0f, 6.0f, 0.0f))) << Describe(PositionOf(ship));
    Frame();
    EXPECT_TRUE(Same(PositionOf(ship), Vector3(2.0f, 8.0f, 0.0f))) << Describe(PositionOf(ship));
}

TEST_F(TweenProperties, MaterialColourAnimatesTheRenderersMaterial)
{
    TweenEngine::ColorTweenPropertyBase::SetMaterialCalls(&StandInMaterialCalls());
    StandInRenderer* renderer = nullptr;
    Guarded(
        [&]
        {
            renderer = static_cast<StandInRenderer*>(StandInRenderer::StaticClass()->New());
            renderer->material = StandInMaterial::New();
            // The two colours start out different, so that a write to the wrong slot shows.
            renderer->material->color = Color(0.0f, 0.0f, 0.0f, 1.0f);
            renderer->material->tint = Color(0.5f, 0.5f, 0.5f, 0.5f);
            TweenManager::To(
                renderer, 1.0f,
                TweenConfig::New()->MaterialColor(Color(1.0f, 0.5f, 0.0f, 1.0f), System::String::New("_Color")));
        });
    Frame(0.5);
    // Halfway from 0 to 1 and from 0 to 0.5. These fractions are exact in binary, so plain
    // equality works.
    EXPECT_TRUE(renderer->material->color == Color(0.5f, 0.25f, 0.0f, 1.0f));
    Frame(0.5);
    EXPECT_TRUE(renderer->material->color == Color(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_TRUE(renderer->material->tint == Color(0.5f, 0.5f, 0.5f, 0.5f));
    // One write for each of the two frames. Starting the tween reads the material but must not
    // write to it.
    EXPECT_EQ(renderer->material->writes, 2);
}

// A property whose target does not suit it is left out with one log entry that names its class.
// The tween itself is still made and keeps the properties that were accepted.
TEST_F(TweenProperties, PropertyThatRefusesTheTargetIsLoggedAndDropped)
{
    Transform* ship = NewTransform();
    const struct
    {
        const char* name;
        bool materialCalls;
        bool transformTarget;
        bool colour;
    } cases[] = {
        {"colour of a transform without renderer", true, true, true},
        {"colour without material support", false, false, true},
        {"position of a plain object", true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set in each round, to the table or to null, so that no case depends on what the one
        // before installed.
        TweenEngine::ColorTweenPropertyBase::SetMaterialCalls(c.materialCalls ? &StandInMaterialCalls() : nullptr);
        LogEntries log;
        Tween* tween = nullptr;
        Guarded(
            [&]
            {
                System::Object* target =
                    c.transformTarget ? static_cast<System::Object*>(ship) : StandInRenderer::StaticClass()->New();
                if (!c.transformTarget)
                    static_cast<StandInRenderer*>(target)->material = StandInMaterial::New();
                TweenConfig* config = TweenConfig::New();
                if (c.colour)
                    config->MaterialColor(Color(1, 1, 1, 1), System::String::New("_Color"));
                else
                    config->Position(Vector3(1, 1, 1));
                // Added after the property that will be refused, to show that the refusal does not
                // stop the ones behind it from being accepted.
                config->AddTweenProperty(TickRecorder::New());
                tween = TweenManager::To(target, 1.0f, config);
            });
        // An assertion and not an expectation, because the next check reads the first entry.
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find(c.colour ? "MaterialColorTweenProperty" : "PositionTweenProperty"),
                  std::string::npos)
            << log.entries[0].message;
        // The tween runs with the rest.
        ASSERT_EQ(tween->AllTweenProperties()->Count(), 1);
        Frame();
        EXPECT_EQ(TakeTicks(), (std::vector<float>{0.25f}));
        // The tween has run for a quarter of its second. Left in the manager, it would tick on
        // into the next case's record.
        Guarded([] { TweenManager::get_tweens()->Clear(); });
    }
}
// Goes through the transform properties with a target that is an ordinary managed object. Each
// must be refused under its own class name, even when that leaves the tween with nothing to
// animate.
TEST_F(TweenProperties, TransformPropertiesRefuseATargetThatIsNotATransform)
{
    const struct
    {
        const char* className;
        // A function and not a finished config, because the config has to be made inside Guarded,
        // once the log is being recorded. The argument type picks the class: a rotation given as a
        // Vector3 makes a RotationTweenProperty, one given as a Quaternion a
        // QuaternionRotationTweenProperty.
        TweenConfig* (*build)(TweenConfig* config);
    } cases[] = {
        {"PositionTweenProperty", [](TweenConfig* c) { return c->LocalPosition(Vector3(1, 1, 1)); }},
        {"ScaleTweenProperty", [](TweenConfig* c) { return c->Scale(2.0f); }},
        {"EulerAnglesTweenProperty", [](TweenConfig* c) { return c->EulerAngles(Vector3(1, 1, 1)); }},
        {"RotationTweenProperty", [](TweenConfig* c) { return c->LocalRotation(Vector3(1, 1, 1)); }},
        {"QuaternionRotationTweenProperty", [](TweenConfig* c) { return c->Rotation(Quaternion()); }},
        {"ShakeTweenProperty", [](TweenConfig* c) { return c->Shake(Vector3(1, 1, 1), 7); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.className);
        LogEntries log;
        Tween* tween = nullptr;
        MemberTarget* target = MemberTarget::New();
        Guarded([&] { tween = TweenManager::To(target, 1.0f, c.build(TweenConfig::New())); });
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_NE(log.entries[0].message.find(c.className), std::string::npos) << log.entries[0].message;
        EXPECT_EQ(tween->AllTweenProperties()->Count(), 0);
        // The tween still runs to its end without them.
        Frames(4);
        EXPECT_EQ(tween->state, TweenEngine::TweenState::Destroyed);
    }
}

// A change to a tween's property list, whatever makes it, counts from the
// next tick on; a property a tick appends ticks in the same frame.
TEST_F(TweenProperties, ChangesToThePropertyListCountFromTheNextTick)
{
    using Properties = System::Collections::Generic::List<TweenProperty*>;
    const struct
    {
        const char* name;
        // Makes the edit between two frames. The two recorders stand for the property the tween
        // began with and the one that may join it.
        void (*change)(Tween* tween, TickRecorder* first, TickRecorder* second);
        // Ticks expected in the one frame after the last change, not counting those before it.
        int32_t firstTicks;
        int32_t secondTicks;
        // When set, made after one more frame.
        void (*thenChange)(Tween* tween, TickRecorder* first, TickRecorder* second) = nullptr;
    } cases[] = {
        {"replaced in place",
         [](Tween* tween, TickRecorder*, TickRecorder* second) { tween->properties->Set(0, second); }, 0, 1},
        {"removed, another added",
         [](Tween* tween, TickRecorder* first, TickRecorder* second)
         {
             tween->RemoveTweenProperty(first);
             tween->properties->Add(second);
         },
         0, 1},
        {"cleared, another added",
         [](Tween* tween, TickRecorder*, TickRecorder* second)
         {
             tween->properties->Clear();
             tween->properties->Add(second);
         },
         0, 1},
        {"another added", [](Tween* tween, TickRecorder*, TickRecorder* second) { tween->properties->Add(second); }, 1,
         1},
        {"list replaced",
         [](Tween* tween, TickRecorder*, TickRecorder* second)
         {
             tween->properties = Properties::New();
             tween->properties->Add(second);
         },
         0, 1},
        {"removed", [](Tween* tween, TickRecorder* first, TickRecorder*) { tween->RemoveTweenProperty(first); }, 0, 0},
        {"appended by a tick", [](Tween*, TickRecorder* first, TickRecorder* second) { first->addOnTick = second; }, 1,
         1},
        {"unchanged", [](Tween*, TickRecorder*, TickRecorder*) {}, 1, 0},
        // Seen empty by the frame between, then given one by an add, which
        // leaves the version as it was.
        {"emptied, then another added",
         [](Tween* tween, TickRecorder* first, TickRecorder*) { tween->RemoveTweenProperty(first); }, 0, 1,
         [](Tween* tween, TickRecorder*, TickRecorder* second) { tween->properties->Add(second); }},
    };
    for (const auto& c : cases)
        // Alone, or after a tween in step with it: then its clock repeats
        // that one's step.
        for (const bool inStep : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.name << (inStep ? ", in step" : ""));
            // New recorders in each round, so their counters start at zero.
            TickRecorder* first = TickRecorder::New();
            TickRecorder* second = TickRecorder::New();
            Tween* tween = nullptr;
            Guarded(
                [&]
                {
                    // Made before its companion, because the manager walks its tweens from the
                    // end: the companion steps first and this one repeats its step. The duration
                    // of 4 seconds is far more than the four frames a case can take, so no tween
                    // completes halfway.
                    tween = TweenManager::To(MemberTarget::New(), 4.0f, TweenConfig::New()->AddTweenProperty(first));
                    if (inStep)
                        TweenManager::To(MemberTarget::New(), 4.0f,
                                         TweenConfig::New()->AddTweenProperty(TickRecorder::New()));
                });
            // Two frames with the list as it was made.
            Frames(2);
            // The counts below subtract these two ticks, so a wrong number here would make them
            // meaningless.
            ASSERT_EQ(first->ticks, 2);
            Guarded([&] { c.change(tween, first, second); });
            if (c.thenChange != nullptr)
            {
                Frame();
                Guarded([&] { c.thenChange(tween, first, second); });
            }
            // Throws away the ticks recorded so far, so that the list read below holds those of
            // the last frame alone.
            TakeTicks();
            Frame();
            // For example, a replaced recorder stays at 2 and gives 0, while an unchanged one
            // reaches 3 and gives 1.
            EXPECT_EQ(first->ticks - 2, c.firstTicks);
            EXPECT_EQ(second->ticks, c.secondTicks);
            // Every tick of the frame at its time.
            const float time = tween->totalElapsed;
            for (const float t : TakeTicks())
                EXPECT_EQ(t, time);
            Guarded([] { TweenManager::get_tweens()->Clear(); });
        }
}
TEST_F(TweenProperties, AnOwnerOrEaseThatScriptsMadeNullRaisesWhereItIsRead)
{
    // A property's owner tween and ease function are public fields: a null
    // one raises NullReferenceException where it is read, and only there,
    // and the target keeps what it had. Each property runs on a tween of 1
    // second that stepped once before the field was cleared.
    using namespace TweenEngine;
    enum Field
    {
        kOwner,
        kEase,
    };
    enum Target
    {
        kTransform,
        kMembers,
        kRenderer,
    };
    // Two nodes, a straight line from 0 to 4 along x. A new spline is built for each tween, so
    // none is shared between cases.
    const auto path = []
    {
        Spline::NodeList* nodes = Spline::NodeList::New();
        nodes->Add(Vector3(0, 0, 0));
        nodes->Add(Vector3(4, 0, 0));
        return Spline::New(nodes, true);
    };
    const struct
    {
        const char* name;
        Target target;
        // Takes the spline for the kinds that follow a path. The others ignore it.
        TweenConfig* (*configure)(TweenConfig* config, Spline* path);
    } kinds[] = {
        {"position", kTransform, [](TweenConfig* c, Spline*) { return c->Position(Vector3(4, 0, 0)); }},
        {"scale", kTransform, [](TweenConfig* c, Spline*) { return c->Scale(2.0f); }},
        {"rotation", kTransform, [](TweenConfig* c, Spline*) { return c->Rotation(Vector3(0, 90, 0)); }},
        {"quaternion rotation", kTransform,
         [](TweenConfig* c, Spline*) { return c->Rotation(Quaternion::Euler(0, 90, 0)); }},
        {"shake", kTransform, [](TweenConfig* c, Spline*) { return c->Shake(Vector3(1, 1, 1), 7); }},
        {"position path", kTransform, [](TweenConfig* c, Spline* p) { return c->PositionPath(p); }},
        {"material colour", kRenderer,
         [](TweenConfig* c, Spline*) { return c->MaterialColor(Color(1, 1, 1, 1), System::String::New("_Color")); }},
        // The benchmarked tick: the ease inline in a float member's.
        {"float member", kMembers,
         [](TweenConfig* c, Spline*) { return c->FloatMember(System::String::New("alpha"), 4); }},
        {"Vector3 x member", kMembers,
         [](TweenConfig* c, Spline*) { return c->Vector3XMember(System::String::New("offset"), 4); }},
        {"Vector3 path member", kMembers,
         [](TweenConfig* c, Spline* p) { return c->Vector3PathMember(System::String::New("offset"), p); }},
    };
    ColorTweenPropertyBase::SetMaterialCalls(&StandInMaterialCalls());
    // Everything of the target that a property could write.
    const auto state = [](System::Object* target)
    {
        std::vector<float> values;
        Guarded(
            [&]
            {
                if (auto* transform = Nakri::TryCast<Transform>(target))
                {
                    const Vector3 p = transform->get_position();
                    const Vector3 s = transform->get_localScale();
                    const Quaternion r = transform->get_rotation();
                    values = {p.x, p.y, p.z, s.x, s.y, s.z, r.x, r.y, r.z, r.w};
                }
                else if (auto* members = Nakri::TryCast<MemberTarget>(target))
                    values = {members->alpha, members->offset.x, members->offset.y, members->offset.z};
                else
                {
                    const Color c = static_cast<StandInRenderer*>(target)->material->color;
                    values = {c.r, c.g, c.b, c.a};
                }
            });
        return values;
    };
    const auto newTarget = [&](Target kind) -> System::Object*
    {
        if (kind == kTransform)
            return NewTransform();
        if (kind == kMembers)
            return MemberTarget::New();
        auto* renderer = static_cast<StandInRenderer*>(StandInRenderer::StaticClass()->New());
        renderer->material = StandInMaterial::New();
        return renderer;
    };
    // Generic because the table's struct has no name. The config and the path are made inside
    // Guarded along with the tween.
    const auto start = [&](const auto& kind, System::Object* target)
    {
        Tween* tween = nullptr;
        Guarded([&] { tween = TweenManager::To(target, 1.0f, kind.configure(TweenConfig::New(), path())); });
        return tween;
    };
    const auto clear = [](TweenProperty* property, Field field)
    {
        if (field == kOwner)
            property->ownerTween = nullptr;
        else
            property->easeFunction = nullptr;
    };
    const auto name = [](const auto& kind, Field field)
    { return std::string(kind.name) + (field == kOwner ? ", owner" : ", ease"); };

    const Nakri::ClassInfo* nullReference = System::NullReferenceException::StaticClass();
    // The table of who reads what: validation reads neither field, preparation reads the owner,
    // and a tick reads both.
    const struct
    {
        const char* name;
        void (*run)(TweenProperty* property, System::Object* target);
        bool readsOwner;
        bool readsEase;
    } calls[] = {
        {"ValidateTarget", [](TweenProperty* p, System::Object* target) { p->ValidateTarget(target); }, false, false},
        {"PrepareForUse", [](TweenProperty* p, System::Object*) { p->PrepareForUse(); }, true, false},
        {"Tick", [](TweenProperty* p, System::Object*) { p->Tick(0.5f); }, true, true},
    };
    for (const auto& kind : kinds)
        for (const Field field : {kOwner, kEase})
            for (const auto& call : calls)
            {
                SCOPED_TRACE(name(kind, field) + ", " + call.name);
                System::Object* target = newTarget(kind.target);
                Tween* tween = start(kind, target);
                // One real step, so that the property has been prepared and the target has left
                // its starting values before the field is cleared.
                Frame();
                ASSERT_EQ(tween->AllTweenProperties()->Count(), 1);
                // Taken while the tween is intact. The calls below go straight to the property,
                // without the manager.
                TweenProperty* property = (*tween->AllTweenProperties())[0];
                const std::vector<float> stepped = state(target);
                clear(property, field);
                const bool reads = field == kOwner ? call.readsOwner : call.readsEase;
                // RaisedClass gives null when nothing was raised, so the cases that do not read
                // the field must also get through without an exception.
                EXPECT_EQ(RaisedClass([&] { call.run(property, target); }), reads ? nullReference : nullptr);
                // Holds in the raising cases as well: a tick must read both fields before it
                // writes anything.
                EXPECT_EQ(state(target), stepped);
                // The property still has its null field and would raise again in the next frame
                // that reached it.
                Guarded([] { TweenManager::get_tweens()->Clear(); });
            }

    // In the manager's walk each frame's tick raises, which the engine logs
    // for the manager's update, and the target stays where it was until the
    // tween's clock (moved before the tick) completes it. The walk goes
    // backwards and the raise ends it: a twin stepped just before it, whose
    // clock step the raising tween repeats, and the tween after both move;
    // the one before waits.
    for (const auto& kind : kinds)
        for (const Field field : {kOwner, kEase})
        {
            SCOPED_TRACE(name(kind, field));
            // The order of creation matters: before, raising, twin, after. Walked from the end,
            // after and twin step first, then the raising tween ends the walk, and before is not
            // reached.
            Tween* before = RecordedTween(4.0f, TweenConfig::New());
            System::Object* target = newTarget(kind.target);
            Tween* raising = start(kind, target);
            Tween* twin = start(kind, newTarget(kind.target));
            Tween* after = RecordedTween(4.0f, TweenConfig::New());
            LogEntries log;
            Frame();
            EXPECT_TRUE(log.entries.empty());
            const std::vector<float> stepped = state(target);
            clear((*raising->AllTweenProperties())[0], field);
            // All four tweens took the first frame together. From here this one is tracked by
            // hand, because it misses the frames that raise.
            float beforeElapsed = 0.25f;
            for (int frame = 2; frame <= 5; ++frame)
            {
                SCOPED_TRACE(frame);
                Frame();
                // The raising tween's clock reads 0.5, 0.75 and 1 in frames 2 to 4, so its last
                // tick is in frame 4. In frame 5 it no longer ticks and the walk gets through.
                const bool raises = frame <= 4;
                ASSERT_TRUE(LoggedNullReferences(log, raises ? 1 : 0));
                // It adds up to 0.5 at the end: the first frame and the fifth.
                if (!raises)
                    beforeElapsed += 0.25f;
                EXPECT_EQ(before->totalElapsed, beforeElapsed);
                // Stops at 1, because the twin finishes in frame 4 and is not stepped again.
                EXPECT_EQ(twin->totalElapsed, std::min(0.25f * float(frame), 1.0f));
                EXPECT_EQ(after->totalElapsed, 0.25f * float(frame));
                EXPECT_EQ(state(target), stepped);
            }
            // The raise cut off the step in which the clock reached its end, so this tween stays
            // at Complete, while the twin went on to Destroyed.
            EXPECT_EQ(raising->state, TweenState::Complete);
            EXPECT_EQ(twin->state, TweenState::Destroyed);
            Guarded([] { TweenManager::get_tweens()->Clear(); });
            // The recorded tweens fill the shared lists, which are emptied here so that the next
            // kind starts with none.
            TakeEvents();
            TakeTicks();
        }
}
} // namespace
} // namespace TweenTests
