/*
 * Drives tweens that follow a spline and checks the value they write to a position, a scale or a
 * Vector3 member after frames of known length. Most tests build a path, hand a property to
 * TweenManager inside Guarded, step the clock with Frame and read the target back; others call the
 * property's own methods directly. Expected points are worked out by hand from a short path of
 * straight segments. Manager and recorded ticks outlive a loop pass, so loops that leave tweens
 * running clear the manager before the next case.
 */
#include "Game/Tween/PathTweenProperties.h"
#include "Game/Tween/Spline.h"
#include "Game/Tween/TweenProperties.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Runtime/Mono/ManagedExceptionReport.h"
#include "tests/Game/Tween/TweenSceneTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <cmath>
#include <initializer_list>
#include <string>

namespace TweenTests
{
namespace
{
using CorvaEngine::Quaternion;
using CorvaEngine::Transform;
using TweenEngine::Spline;
using TweenEngine::TweenProperty;

// The order of the points is the order of travel. The segments have to be straight, since the
// tests expect points found by plain interpolation between neighbouring nodes.
Spline* StraightPath(std::initializer_list<Vector3> points)
{
    Spline::NodeList* nodes = Spline::NodeList::New();
    for (const Vector3& point : points)
        nodes->Add(point);
    return Spline::New(nodes, true);
}

// Two straight segments of length 2: the fractions 0.25, 0.5 and 0.75 land
// on (1, 0, 0), the corner and (2, 1, 0).
Spline* CornerPath()
{
    // Each call builds a fresh spline. That matters because a from-tween reverses the nodes in
    // place and the null tests clear the solver, so a shared path would carry such changes into
    // the next case.
    return StraightPath({Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 2, 0)});
}

// For unit quaternions the dot product is the cosine of half the angle between them. Its absolute
// value is compared because q and -q are the same rotation. The default tolerance of 1e-5 lets
// rotations about half a degree apart pass as equal.
bool SameRotation(const Quaternion& a, const Quaternion& b, float tolerance = 1e-5f)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(dot) - 1.0f) < tolerance;
}

class PathTweenProperties : public TweenSceneTest
{
protected:
    // The bodies given to Guarded return nothing, so the value read comes out through a captured
    // local.
    template <class Read> Vector3 Read3(Read read)
    {
        Vector3 value;
        Guarded([&] { value = read(); });
        return value;
    }
};

TEST_F(PathTweenProperties, PositionPathFollowsTheSplineAtTheEasedFraction)
{
    // Where the path is after each quarter of the 1 second tween. It is 4 units long, so each
    // frame covers 1 unit. These evenly spaced points hold only while the config's default ease is
    // linear.
    const Vector3 corner[] = {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}};
    const struct
    {
        const char* name;
        bool local;
        bool relative;
        // A relative path is shifted by the start, so those rows repeat it in added: "world
        // relative" expects (2, 1, 0) + (10, 0, 5) = (12, 1, 5) on the third frame. An absolute
        // path ignores the start, which is why "world" begins at (7, 7, 7) and adds nothing.
        Vector3 start;
        Vector3 added; // added to each corner point
    } cases[] = {
        {"world", false, false, {7, 7, 7}, {0, 0, 0}},
        {"local under a moved parent", true, false, {0, 0, 0}, {0, 0, 0}},
        {"world relative", false, true, {10, 0, 5}, {10, 0, 5}},
        {"local relative", true, true, {1, 1, 1}, {1, 1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform* ship = NewTransform("Ship");
        // The dock's offset tells local from world: were the local path written as a world
        // position, the first frame would read back as a local (-99, 0, 0) instead of (1, 0, 0).
        Transform* dock = NewTransform("Dock", Vector3(100, 0, 0));
        Guarded(
            [&]
            {
                if (c.local)
                    ship->set_parent(dock);
                // Comes after the parenting, so that the start is measured from the dock.
                if (c.local)
                    ship->set_localPosition(c.start);
                else
                    ship->set_position(c.start);
                TweenManager::To(ship, 1.0f,
                                 TweenConfig::New()->AddTweenProperty(TweenEngine::PositionPathTweenProperty::New(
                                     CornerPath(), c.relative, c.local, 0, nullptr)));
            });
        for (const Vector3& point : corner)
        {
            // Four frames of 0.25 seconds bring the tween to its end, so it has finished before
            // the next case begins.
            Frame();
            const Vector3 expected = point + c.added;
            const Vector3 seen = Read3([&] { return c.local ? ship->get_localPosition() : ship->get_position(); });
            EXPECT_TRUE(Same(seen, expected)) << Describe(seen) << " expected " << Describe(expected);
        }
    }
}

// Reversed, the path runs (2, 2, 0), (2, 0, 0), (0, 0, 0). At 0.75 it has covered 3 of its 4
// units: 2 down to the corner and 1 towards the origin, giving (1, 0, 0). Followed forwards, the
// same fraction would give (2, 1, 0).
TEST_F(PathTweenProperties, FromPathRunsTheNodesBackwardsFromTheLastOne)
{
    Transform* ship = NewTransform();
    Spline* path = CornerPath();
    Guarded([&] { TweenManager::From(ship, 1.0f, TweenConfig::New()->PositionPath(path)); });
    EXPECT_TRUE(path->nodesAreReversed);
    Frame(0.75);
    const Vector3 seen = Read3([&] { return ship->get_position(); });
    EXPECT_TRUE(Same(seen, Vector3(1, 0, 0))) << Describe(seen);
}

TEST_F(PathTweenProperties, ScaleAndMemberPathsWriteTheirValue)
{
    // The two tweens differ in mode on purpose: the scale path is relative and the member path is
    // absolute.
    Transform* ship = NewTransform();
    MemberTarget* target = nullptr;
    Guarded(
        [&]
        {
            ship->set_localScale(Vector3(3, 3, 3));
            TweenManager::To(ship, 1.0f, TweenConfig::New()->ScalePath(CornerPath(), true));
            target = MemberTarget::New();
            // A start well off the path, so that adding it by mistake would show.
            target->offset = Vector3(9, 9, 9);
            TweenManager::To(target, 1.0f,
                             TweenConfig::New()->Vector3PathMember(System::String::New("offset"), CornerPath()));
        });
    Frame(0.75);
    const Vector3 scale = Read3([&] { return ship->get_localScale(); });
    // The relative scale adds the path's point at 0.75 to the start: (3, 3, 3) + (2, 1, 0) = (5,
    // 4, 3).
    EXPECT_TRUE(Same(scale, Vector3(5, 4, 3))) << Describe(scale);
    EXPECT_TRUE(Same(target->offset, Vector3(2, 1, 0))) << Describe(target->offset);
    Frame(0.25);
    EXPECT_TRUE(Same(target->offset, Vector3(2, 2, 0))) << Describe(target->offset);
}

TEST_F(PathTweenProperties, LookAlongThePathAndAtATarget)
{
    Transform* ship = NewTransform();
    Transform* beacon = NewTransform("Beacon", Vector3(0, 0, -50));
    Quaternion alongPath, facingBeacon, withoutTarget;
    // Runs one tween from the same starting state with the given look mode. The expectations below
    // show that 1 looks along the path, 2 looks at the target, and 2 with a null target leaves the
    // rotation alone.
    const auto run = [&](int32_t lookAtType, Transform* lookTarget, Quaternion* seen)
    {
        Guarded(
            [&]
            {
                ship->set_position(Vector3());
                // The last run expects identity, and it follows the one that turned the ship to
                // the beacon. Without this reset it would read that earlier rotation.
                ship->set_rotation(Quaternion::identityQuaternion);
                // Drops the previous run's tween, which has used only half of its second and would
                // go on moving and turning the same ship.
                TweenManager::get_tweens()->Clear();
                TweenManager::To(ship, 1.0f,
                                 TweenConfig::New()->PositionPath(StraightPath({Vector3(0, 0, 0), Vector3(4, 0, 0)}),
                                                                  false, lookAtType, lookTarget));
            });
        // Each tick aims the smoothed rotation anew and shows where it was:
        // the second tick shows the first aim.
        Frames(2);
        Guarded([&] { *seen = ship->get_rotation(); });
    };
    run(1, nullptr, &alongPath);
    run(2, beacon, &facingBeacon);
    run(2, nullptr, &withoutTarget);
    Quaternion towardsX, towardsBeacon;
    Guarded(
        [&]
        {
            towardsX = Quaternion::LookRotation(Vector3(1, 0, 0));
            // Turned before the move, from where the first tick left the ship.
            towardsBeacon = Quaternion::LookRotation(Vector3(-1, 0, -50));
        });
    EXPECT_TRUE(SameRotation(alongPath, towardsX));
    // The check can tell where the ship stood when it was aimed. From the origin the direction
    // would be (0, 0, -50), about 0.02 radians away, and the dot product would fall 5e-5 short of
    // 1, which is more than the tolerance of 1e-5.
    EXPECT_TRUE(SameRotation(facingBeacon, towardsBeacon));
    EXPECT_TRUE(SameRotation(withoutTarget, Quaternion::identityQuaternion));
}

TEST_F(PathTweenProperties, LookingAlongThePathAtTheCurrentPointAimsAtIdentity)
{
    Transform* ship = NewTransform();
    Guarded(
        [&]
        {
            // Starts away from identity, so that reading identity at the end proves the tween
            // turned the ship rather than left it alone.
            ship->set_rotation(Quaternion::LookRotation(Vector3(1, 0, 0)));
            // A path of one repeated point: every tick lands where the ship is.
            TweenManager::To(ship, 1.0f,
                             TweenConfig::New()->PositionPath(StraightPath({Vector3(), Vector3()}), false, 1));
        });
    Frames(2);
    Quaternion seen;
    Guarded([&] { seen = ship->get_rotation(); });
    EXPECT_TRUE(SameRotation(seen, Quaternion::identityQuaternion));
}

// Equality goes by what a property writes, not by the value or path it heads for: a path equals a
// plain property on the same target value, while world and local differ, and so do members of
// different names.
TEST_F(PathTweenProperties, EqualityMatchesThePlainProperties)
{
    Guarded(
        [&]
        {
            using namespace TweenEngine;
            Spline* path = CornerPath();
            auto* worldPosition = PositionTweenProperty::New(Vector3(1, 2, 3), false, false);
            auto* localPosition = PositionTweenProperty::New(Vector3(1, 2, 3), false, true);
            auto* worldPath = PositionPathTweenProperty::New(path, false, false, 0, nullptr);
            // Differs from worldPath in being relative and in its look mode, yet the table expects
            // the two to be equal, so neither may take part in Equals.
            auto* worldPath2 = PositionPathTweenProperty::New(path, true, false, 1, nullptr);
            auto* localPath = PositionPathTweenProperty::New(path, false, true, 0, nullptr);
            auto* scale = ScaleTweenProperty::New(Vector3(1, 1, 1), false);
            auto* scalePath = ScalePathTweenProperty::New(path, false);
            auto* offsetPath = Vector3PathMemberTweenProperty::New(System::String::New("offset"), path, false);
            auto* offset = Vector3MemberTweenProperty::New(System::String::New("offset"), Vector3(), false);
            auto* tintPath = Vector3PathMemberTweenProperty::New(System::String::New("tint"), path, false);
            const struct
            {
                const char* name;
                TweenProperty* a;
                TweenProperty* b;
                bool equal;
            } cases[] = {
                {"world position and world path", worldPosition, worldPath, true},
                {"world paths", worldPath, worldPath2, true},
                {"world position and local path", worldPosition, localPath, false},
                {"local position and local path", localPosition, localPath, true},
                {"world and local path", worldPath, localPath, false},
                {"scale and scale path", scale, scalePath, true},
                {"scale path and position path", scalePath, worldPath, false},
                {"member path and member of one name", offsetPath, offset, true},
                {"member paths of other names", offsetPath, tintPath, false},
                {"none", worldPath, nullptr, false},
            };
            for (const auto& c : cases)
            {
                SCOPED_TRACE(c.name);
                EXPECT_EQ(c.a->Equals(c.b), c.equal);
                // Equality must hold in both directions, since the pairs mix path and plain
                // classes with their own Equals. The null row has no object to call the reverse
                // on.
                if (c.b != nullptr)
                {
                    EXPECT_EQ(c.b->Equals(c.a), c.equal);
                }
            }
        });
}

TEST_F(PathTweenProperties, CloneSharesTheSpline)
{
    Guarded(
        [&]
        {
            Spline* path = CornerPath();
            auto* original = TweenEngine::PositionPathTweenProperty::New(path, true, false, 1, nullptr);
            auto* copy = static_cast<TweenEngine::PositionPathTweenProperty*>(original->Clone());
            EXPECT_NE(copy, original);
            // Compares pointers: the clone refers to the same spline, not to an equal one.
            EXPECT_EQ(copy->spline, path);
            EXPECT_EQ(copy->lookAtType, 1);
            EXPECT_TRUE(copy->isRelative);
            // A from-tween of the copy reverses the nodes the original follows too.
            Transform* ship = NewTransform();
            // Only the copy is given to a tween, so the reversal seen through the original can
            // only have come by way of the shared spline.
            TweenManager::From(ship, 1.0f, TweenConfig::New()->AddTweenProperty(copy));
            EXPECT_TRUE(original->spline->nodesAreReversed);
        });
}

TEST_F(PathTweenProperties, MissingPathOrMemberIsLoggedAndDropped)
{
    Transform* ship = NewTransform("Ship", Vector3(1, 2, 3));
    // The first three kinds pass a null path. The last has a valid path but names a member the
    // target lacks, so the path cannot be the reason it is refused.
    const struct
    {
        const char* name;
        const char* className;
        int kind; // 0 position path, 1 scale path, 2 member path, 3 member path of a missing name
    } cases[] = {
        {"position without path", "PositionPathTweenProperty", 0},
        {"scale without path", "ScalePathTweenProperty", 1},
        {"member without path", "Vector3PathMemberTweenProperty", 2},
        {"missing member", "Vector3PathMemberTweenProperty", 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Has to exist before the tween is made, because the refusal is logged while To runs.
        LogEntries log;
        Tween* tween = nullptr;
        MemberTarget* target = nullptr;
        Guarded(
            [&]
            {
                target = MemberTarget::New();
                TweenConfig* config = TweenConfig::New();
                // Position and scale paths need a Transform, member paths an object with fields.
                System::Object* tweened = c.kind < 2 ? static_cast<System::Object*>(ship) : target;
                if (c.kind == 0)
                    config->PositionPath(nullptr);
                else if (c.kind == 1)
                    config->ScalePath(nullptr);
                else if (c.kind == 2)
                    config->Vector3PathMember(System::String::New("offset"), nullptr);
                else
                    config->Vector3PathMember(System::String::New("heading"), CornerPath());
                // A valid companion for the refused property. It shows that only the bad one is
                // dropped: the tween keeps a count of 1 and still ticks.
                config->AddTweenProperty(TickRecorder::New());
                tween = TweenManager::To(tweened, 1.0f, config);
            });
        ASSERT_FALSE(log.entries.empty());
        bool named = false;
        // The log may hold several messages; one that names the property's class is enough.
        for (const auto& entry : log.entries)
            named = named || entry.message.find(c.className) != std::string::npos;
        EXPECT_TRUE(named);
        ASSERT_EQ(tween->AllTweenProperties()->Count(), 1);
        Frame();
        // Exactly one tick, at 0.25 seconds. A tween left over from an earlier case would add its
        // own, hence the Clear at the end of the loop.
        EXPECT_EQ(TakeTicks(), (std::vector<float>{0.25f}));
        const Vector3 position = Read3([&] { return ship->get_position(); });
        EXPECT_TRUE(Same(position, Vector3(1, 2, 3)));
        EXPECT_TRUE(Same(target->offset, Vector3()));
        Guarded([] { TweenManager::get_tweens()->Clear(); });
    }
}
TEST_F(PathTweenProperties, APathThatScriptsMadeNullRaisesWhereItIsRead)
{
    // A path property's spline and the spline's solver are public fields: a
    // null one raises NullReferenceException where it is read, and only
    // there; a property whose spline is null is still refused by validation.
    // Each property follows the corner path relatively, run by a tween of 1
    // second that stepped once before the field was cleared.
    enum Field
    {
        kSpline,
        kSolver,
    };
    // What one started tween leaves for the checks: the pointers needed to clear a field and to
    // read the target afterwards.
    struct Started
    {
        Tween* tween;
        TweenProperty* property;
        Spline* path;
        System::Object* target;
    };
    // One row for each path property. The lambdas capture nothing, so they convert to the plain
    // function pointers declared here. The stepped values are the start plus (1, 0, 0): a position
    // from the origin, a scale from (3, 3, 3) and an offset from (9, 9, 9).
    const struct
    {
        const char* name;
        TweenProperty* (*make)(Spline* path);
        void (*clearSpline)(TweenProperty* property);
        bool onTransform;
        Vector3 (*read)(System::Object* target);
        // Where the target is once stepped once: 0.25 of the way.
        Vector3 stepped;
    } kinds[] = {
        {"position path",
         [](Spline* path) -> TweenProperty*
         { return TweenEngine::PositionPathTweenProperty::New(path, true, false, 0, nullptr); },
         [](TweenProperty* property)
         { static_cast<TweenEngine::PositionPathTweenProperty*>(property)->spline = nullptr; },
         true, [](System::Object* target) { return static_cast<Transform*>(target)->get_position(); },
         Vector3(1, 0, 0)},
        {"scale path",
         [](Spline* path) -> TweenProperty* { return TweenEngine::ScalePathTweenProperty::New(path, true); },
         [](TweenProperty* property) { static_cast<TweenEngine::ScalePathTweenProperty*>(property)->spline = nullptr; },
         true, [](System::Object* target) { return static_cast<Transform*>(target)->get_localScale(); },
         Vector3(4, 3, 3)},
        {"member path",
         [](Spline* path) -> TweenProperty*
         { return TweenEngine::Vector3PathMemberTweenProperty::New(System::String::New("offset"), path, true); },
         [](TweenProperty* property)
         { static_cast<TweenEngine::Vector3PathMemberTweenProperty*>(property)->spline = nullptr; },
         false, [](System::Object* target) { return static_cast<MemberTarget*>(target)->offset; }, Vector3(10, 9, 9)},
    };
    // Makes a new target, path and property each time, as clearing a field spoils them for further
    // use. The tween stays in the manager, so the caller has to clear the list when done.
    const auto start = [&](const auto& kind)
    {
        Started started{};
        Guarded(
            [&]
            {
                if (kind.onTransform)
                {
                    Transform* ship = NewTransform();
                    ship->set_localScale(Vector3(3, 3, 3));
                    started.target = ship;
                }
                else
                {
                    MemberTarget* target = MemberTarget::New();
                    target->offset = Vector3(9, 9, 9);
                    started.target = target;
                }
                started.path = CornerPath();
                // The config gets this very property, so clearing its spline later also affects
                // the running tween.
                started.property = kind.make(started.path);
                started.tween =
                    TweenManager::To(started.target, 1.0f, TweenConfig::New()->AddTweenProperty(started.property));
            });
        return started;
    };
    const auto seen = [&](const auto& kind, const Started& started)
    { return Read3([&] { return kind.read(started.target); }); };
    // The spline is a field of the property, while the solver belongs to the path the property
    // still points to.
    const auto clear = [](const auto& kind, const Started& started, Field field)
    {
        if (field == kSpline)
            kind.clearSpline(started.property);
        else
            started.path->solver = nullptr;
    };

    const Nakri::ClassInfo* nullReference = System::NullReferenceException::StaticClass();
    const struct
    {
        const char* name;
        void (*run)(const Started& started);
        // Which fields the call reads.
        bool readsSpline;
        // ValidateTarget is false in both columns because it handles a null spline by refusing it,
        // without raising. Equals and Clone do not look inside the spline, and Clone may copy a
        // null one.
        bool readsSolver;
    } calls[] = {
        {"ValidateTarget", [](const Started& s) { s.property->ValidateTarget(s.target); }, false, false},
        {"PrepareForUse", [](const Started& s) { s.property->PrepareForUse(); }, true, true},
        {"Tick", [](const Started& s) { s.property->Tick(0.5f); }, true, true},
        {"Equals", [](const Started& s) { s.property->Equals(s.property); }, false, false},
        {"Clone", [](const Started& s) { s.property->Clone(); }, false, false},
    };
    for (const auto& kind : kinds)
        for (const Field field : {kSpline, kSolver})
            for (const auto& call : calls)
            {
                SCOPED_TRACE(std::string(kind.name) + (field == kSpline ? ", spline, " : ", solver, ") + call.name);
                const Started started = start(kind);
                Frame();
                // Proves that the property worked before its field was cleared, so that a raise
                // afterwards is down to the null field.
                ASSERT_TRUE(Same(seen(kind, started), kind.stepped)) << Describe(seen(kind, started));
                clear(kind, started, field);
                const bool reads = field == kSpline ? call.readsSpline : call.readsSolver;
                // RaisedClass gives null when nothing was raised, which is what calls that do not
                // read the cleared field must yield.
                EXPECT_EQ(RaisedClass([&] { call.run(started); }), reads ? nullReference : nullptr);
                // The raise must come before any write. Half way along, Tick would otherwise have
                // moved the position target from (1, 0, 0) to the corner at (2, 0, 0).
                EXPECT_TRUE(Same(seen(kind, started), kind.stepped)) << Describe(seen(kind, started));
                Guarded([] { TweenManager::get_tweens()->Clear(); });
            }

    // Validation without a spline logs and refuses, as before the tween
    // took the property; without a solver it has a spline.
    for (const auto& kind : kinds)
        for (const Field field : {kSpline, kSolver})
        {
            SCOPED_TRACE(std::string(kind.name) + (field == kSpline ? ", spline" : ", solver"));
            const Started started = start(kind);
            clear(kind, started, field);
            // Created after the start, so that the counts below cover only the direct
            // ValidateTarget call.
            LogEntries log;
            bool valid = false;
            Guarded([&] { valid = started.property->ValidateTarget(started.target); });
            EXPECT_EQ(valid, field == kSolver);
            ASSERT_EQ(log.entries.size(), field == kSpline ? 1u : 0u);
            if (field == kSpline)
            {
                EXPECT_NE(log.entries[0].message.find("no path to follow"), std::string::npos)
                    << log.entries[0].message;
            }
            Guarded([] { TweenManager::get_tweens()->Clear(); });
        }

    // In the manager's walk each frame's tick raises, which the engine logs
    // for the manager's update, and the target stays where it was. The walk
    // goes backwards and the raise ends it: the tween after the path tween in
    // the list moves, the one before it waits, until the path tween's clock
    // (moved before the tick) completes it and the walk passes it by.
    for (const auto& kind : kinds)
        for (const Field field : {kSpline, kSolver})
        {
            SCOPED_TRACE(std::string(kind.name) + (field == kSpline ? ", spline" : ", solver"));
            // The order of creation is the order in the list, and the test depends on it. At 4
            // seconds the outer tweens are still running after the five frames, which take 1.25
            // seconds.
            Tween* before = RecordedTween(4.0f, TweenConfig::New());
            const Started started = start(kind);
            Tween* after = RecordedTween(4.0f, TweenConfig::New());
            LogEntries log;
            Frame();
            EXPECT_TRUE(log.entries.empty());
            clear(kind, started, field);
            // Both outer tweens stand at 0.25 after the first frame. This one then stays there
            // through frames 2 to 4 and reaches 0.5 on frame 5, while the other goes on to 1.25.
            float beforeElapsed = 0.25f;
            for (int frame = 2; frame <= 5; ++frame)
            {
                SCOPED_TRACE(frame);
                Frame();
                // The path tween's clock reads 0.5, 0.75 and 1.0 on frames 2 to 4. The frame that
                // completes it still ticks the property and so still raises; frame 5 is the first
                // without a raise.
                const bool raises = frame <= 4;
                ASSERT_TRUE(LoggedNullReferences(log, raises ? 1 : 0));
                if (!raises)
                    beforeElapsed += 0.25f;
                // Exact comparison is fine here, as multiples of 0.25 this small have no rounding
                // error in a float.
                EXPECT_EQ(before->totalElapsed, beforeElapsed);
                EXPECT_EQ(after->totalElapsed, 0.25f * float(frame));
                EXPECT_TRUE(Same(seen(kind, started), kind.stepped)) << Describe(seen(kind, started));
            }
            // The tween completes although its last ticks all raised, because its clock does not
            // depend on the property succeeding.
            EXPECT_EQ(started.tween->state, TweenEngine::TweenState::Complete);
            Guarded([] { TweenManager::get_tweens()->Clear(); });
            TakeEvents();
            TakeTicks();
        }
}
} // namespace
} // namespace TweenTests
