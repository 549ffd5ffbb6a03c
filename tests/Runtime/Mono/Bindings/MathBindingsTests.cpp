/*
 * Calls the engine's math, random and record bindings directly as plain functions and compares the
 * results with hand-worked values or with draws from a known seed. Many of these functions take
 * pointers to their arguments and write the result through the last one, so small helpers wrap
 * them to return by value. Several tests fill the output with wrong values first, so that a call
 * that writes nothing fails. The random tests share one global generator and must reseed it before
 * relying on a particular draw. The record tests depend on order: Init comes before any accessor,
 * and Cleanup ends the record's life. The final test runs itself again in a child process, where
 * leak checking is switched on.
 */
#include "Runtime/Mono/Bindings/MathBindings.h"

#include "Runtime/Core/Math/RandomGenerator.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ScriptingTests
{
namespace
{
using CorvaEngine::Matrix4x4;
using CorvaEngine::Quaternion;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;

constexpr float kDegToRad = 0.017453292f;
const Quaternion kIdentity(0.0f, 0.0f, 0.0f, 1.0f);

// The tolerance is absolute and applies to each component. A NaN component fails, since no
// comparison with it holds.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Compares signs too: q and -q count as different here although they are the same rotation, so
// expected values must carry the sign the binding returns.
void ExpectNear(const Quaternion& actual, const Quaternion& expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
    EXPECT_NEAR(actual.w, expected.w, tolerance);
}

// Exact comparison without tolerance, for results that must come from the same computation or be a
// fixed constant. Zero and negative zero still match.
bool SameFloats(const Quaternion& a, const Quaternion& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Angles go in as degrees in x, y, z order; the binding itself takes radians.
Quaternion FromEulerDegrees(float x, float y, float z)
{
    Vector3 radians(x * kDegToRad, y * kDegToRad, z * kDegToRad);
    Quaternion q;
    Quaternion_INTERNAL_CALL_Internal_FromEulerRad(&radians, &q);
    return q;
}

// Takes its vectors by value because the binding wants non-const pointers: callers can then pass
// constants and temporaries.
Vector3 Slerp(Vector3 a, Vector3 b, float t)
{
    Vector3 result;
    Vector3_INTERNAL_CALL_Slerp(&a, &b, t, &result);
    return result;
}

TEST(MathBindings, Vector3SlerpClampsTAndBlendsLengths)
{
    // Lengths 2 and 4 blend to 3 at the middle, and the direction is at 45 degrees, so x and y are
    // both 3 * 0.7071, about 2.121.
    const Vector3 a(2.0f, 0.0f, 0.0f), b(0.0f, 4.0f, 0.0f);
    // Half way round, half way between the lengths.
    ExpectNear(Slerp(a, b, 0.5f), Vector3(3.0f * std::sqrt(0.5f), 3.0f * std::sqrt(0.5f), 0.0f));
    EXPECT_TRUE(Slerp(a, b, 2.0f).ComponentsEqual(Slerp(a, b, 1.0f)));
    ExpectNear(Slerp(a, b, -1.0f), a);

    // Opposite directions turn about an axis orthogonal to a.
    const Vector3 halfTurn = Slerp(Vector3(1.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), 0.5f);
    // Many axes are orthogonal to a, so y and z are left open. A plain linear blend would also
    // give x = 0, but its length would be 0; the length check tells them apart.
    EXPECT_NEAR(halfTurn.x, 0.0f, 1e-6f);
    EXPECT_NEAR(halfTurn.get_magnitude(), 1.0f, 1e-6f);

    // A zero vector falls back to the linear blend.
    EXPECT_TRUE(Slerp(Vector3(), b, 0.25f).ComponentsEqual(Vector3(0.0f, 1.0f, 0.0f)));
}

TEST(MathBindings, AngleAxisOfAZeroAxisIsTheIdentity)
{
    for (float angle : {30.0f, 0.0f, -720.0f})
    {
        // The second axis is not exactly zero: a length of 1e-7 must be treated as no axis too.
        for (Vector3 axis : {Vector3(0.0f, 0.0f, 0.0f), Vector3(1e-7f, 0.0f, 0.0f)})
        {
            // Starts far from the identity, so the call has to write all four components.
            Quaternion q(9.0f, 9.0f, 9.0f, 9.0f);
            Quaternion_INTERNAL_CALL_AngleAxis(angle, &axis, &q);
            EXPECT_TRUE(SameFloats(q, kIdentity)) << angle;
        }
    }
    // The axis need not be normalised.
    Vector3 longAxis(0.0f, 0.0f, 5.0f);
    Quaternion q;
    // Half of 90 degrees is 45, so z and w are both sqrt(0.5). If the axis length of 5 leaked in,
    // z would be far off.
    Quaternion_INTERNAL_CALL_AngleAxis(90.0f, &longAxis, &q);
    ExpectNear(q, Quaternion(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
}

TEST(MathBindings, EulerAppliesZThenXThenY)
{
    ExpectNear(FromEulerDegrees(0.0f, 0.0f, 90.0f) * Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    // x first, then y: forward turns down under x and then stays.
    ExpectNear(FromEulerDegrees(90.0f, 90.0f, 0.0f) * Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, -1.0f, 0.0f));
    // z first, then x: right turns up under z, then forward under x.
    ExpectNear(FromEulerDegrees(90.0f, 0.0f, 90.0f) * Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f));

    // Back to the angles, also from a quaternion of another length.
    const Vector3 angles[] = {{0.3f, -1.1f, 2.0f}, {-0.7f, 3.0f, 0.1f}, {0.0f, 0.0f, -0.001f * kDegToRad}};
    // These are radians, with x within a quarter turn and y and z within a half turn either way,
    // so the same triple can come back. The last z is about -1.75e-5, just over the 1e-5
    // tolerance: rounding it to zero would fail.
    for (Vector3 e : angles)
    {
        Quaternion q;
        Quaternion_INTERNAL_CALL_Internal_FromEulerRad(&e, &q);
        for (float scale : {1.0f, 2.5f})
        {
            Quaternion scaled(q.x * scale, q.y * scale, q.z * scale, q.w * scale);
            Vector3 back;
            Quaternion_INTERNAL_CALL_Internal_ToEulerRad(&scaled, &back);
            ExpectNear(back, e);
        }
    }
    // Shorter than 1e-5 counts as the identity.
    Quaternion tiny(1e-6f, 0.0f, 0.0f, 1e-6f);
    // Ones, so that the zeros expected below must have been written by the call.
    Vector3 back(1.0f, 1.0f, 1.0f);
    Quaternion_INTERNAL_CALL_Internal_ToEulerRad(&tiny, &back);
    EXPECT_TRUE(back.ComponentsEqual(Vector3()));
}

TEST(MathBindings, InterpolationsClampTAndTakeTheShortWay)
{
    Quaternion a = FromEulerDegrees(0.0f, 10.0f, 0.0f);
    Quaternion b = FromEulerDegrees(0.0f, 100.0f, 0.0f);
    struct Call
    {
        // Slerp and Lerp share this signature, which lets one loop hold both to the same rules.
        void (*function)(Quaternion*, Quaternion*, float, Quaternion*);
        const char* name;
    };
    for (const Call& call :
         {Call{&Quaternion_INTERNAL_CALL_Slerp, "Slerp"}, Call{&Quaternion_INTERNAL_CALL_Lerp, "Lerp"}})
    {
        SCOPED_TRACE(call.name);
        Quaternion atOne, beyond, atZero, before;
        call.function(&a, &b, 1.0f, &atOne);
        call.function(&a, &b, 2.0f, &beyond);
        call.function(&a, &b, 0.0f, &atZero);
        call.function(&a, &b, -3.0f, &before);
        // Exact equality is right here: once t is clamped, 2 and 1 are the same input, as are -3
        // and 0.
        EXPECT_TRUE(SameFloats(beyond, atOne));
        EXPECT_TRUE(SameFloats(before, atZero));

        // q and -q are one rotation: blending them gives q.
        Quaternion negated(-a.x, -a.y, -a.z, -a.w);
        Quaternion blended;
        call.function(&a, &negated, 0.5f, &blended);
        // Without flipping one sign, the halfway blend of a and -a would cancel to zero. The
        // result carries the sign of the first argument.
        ExpectNear(blended, a);
    }

    // Half way from 10 to 100 degrees about y is 55.
    Quaternion half;
    Quaternion_INTERNAL_CALL_Slerp(&a, &b, 0.5f, &half);
    ExpectNear(half, FromEulerDegrees(0.0f, 55.0f, 0.0f));
}

TEST(MathBindings, LookRotation)
{
    Vector3 up(0.0f, 1.0f, 0.0f);
    Quaternion q;

    // Only the direction counts: a length of 3 must still turn z onto the unit x axis.
    Vector3 right(3.0f, 0.0f, 0.0f);
    Quaternion_INTERNAL_CALL_LookRotation(&right, &up, &q);
    ExpectNear(q * Vector3(0.0f, 0.0f, 1.0f), Vector3(1.0f, 0.0f, 0.0f));
    ExpectNear(q * up, up);

    // Along the up vector: the shortest turn of z onto it.
    Vector3 along(0.0f, 2.0f, 0.0f);
    Quaternion_INTERNAL_CALL_LookRotation(&along, &up, &q);
    ExpectNear(q * Vector3(0.0f, 0.0f, 1.0f), up);

    LogEntries log;
    Vector3 zero;
    // Neither the identity nor the previous result, so the fallback has to be written by the call.
    q = Quaternion(1.0f, 2.0f, 3.0f, 4.0f);
    Quaternion_INTERNAL_CALL_LookRotation(&zero, &up, &q);
    EXPECT_TRUE(SameFloats(q, kIdentity));
    // Stops the test here if nothing was logged, because the next lines read the first entry.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "Look rotation viewing vector is zero");
    EXPECT_EQ(log.entries[0].mode, kLogModeLog);
}

TEST(MathBindings, TRSScalesThenRotatesThenTranslates)
{
    Vector3 position(1.0f, 2.0f, 3.0f), scale(2.0f, 2.0f, 2.0f);
    Quaternion rotation = FromEulerDegrees(0.0f, 0.0f, 90.0f);
    Matrix4x4 m = Matrix4x4::identityMatrix;
    // A stale value in the bottom row, which the call must overwrite rather than keep.
    m.m30 = 5.0f;
    Matrix4x4_INTERNAL_CALL_TRS(&position, &rotation, &scale, &m);
    // (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to (1, 4, 3). Another order
    // would end elsewhere: translating first would scale and turn the position as well.
    ExpectNear(m.MultiplyPoint(Vector3(1.0f, 0.0f, 0.0f)), Vector3(1.0f, 4.0f, 3.0f));
    EXPECT_TRUE(m.GetColumn(3).ComponentsEqual(CorvaEngine::Vector4(1.0f, 2.0f, 3.0f, 1.0f)));
    EXPECT_EQ(m.m30, 0.0f);
}

TEST(MathBindings, RandomFromASetState)
{
    RandomGenerator& generator = GetGlobalRandomGenerator();

    generator.SetSeed(0);
    EXPECT_EQ(Random_get_value(), 0.584139645f);
    generator.SetSeed(0);
    EXPECT_EQ(Random_RandomRangeInt(0, 10), 6);
    generator.SetSeed(0);
    // Reversed bounds count down from the first argument: the same draw that gave 0 + 6 above
    // gives 10 - 6 = 4.
    EXPECT_EQ(Random_RandomRangeInt(10, 0), 4);
    generator.SetSeed(0);
    // The draw weights the first bound, so a larger draw lands nearer to 2: 0.584 * 2 + 0.416 * 5
    // is about 3.25.
    EXPECT_EQ(Random_Range(2.0f, 5.0f), 0.584139645f * 2.0f + (1.0f - 0.584139645f) * 5.0f);

    // Equal bounds draw nothing.
    generator.SetSeed(0);
    EXPECT_EQ(Random_RandomRangeInt(5, 5), 5);
    // Still the seed's first value, which shows that the call with equal bounds did not advance
    // the generator.
    EXPECT_EQ(Random_get_value(), 0.584139645f);

    // The upper bound never comes out; reversed bounds stay within.
    generator.SetSeed(12345);
    // Indexed by the value drawn, up to 7. The assertions in the loop come before the write and
    // keep the index in range.
    bool seen[8] = {};
    for (int i = 0; i < 1000; ++i)
    {
        const int32_t up = Random_RandomRangeInt(3, 7);
        const int32_t down = Random_RandomRangeInt(7, 3);
        ASSERT_GE(up, 3);
        ASSERT_LT(up, 7);
        ASSERT_GT(down, 3);
        ASSERT_LE(down, 7);
        seen[down] = true;
        Vector2 point;
        Random_GetRandomUnitCircle(&point);
        ASSERT_LE(point.get_sqrMagnitude(), 1.0001f);
    }
    // With bounds (7, 3) the first is included and the second is not, so 4 to 7 must all turn up.
    for (int v = 4; v <= 7; ++v)
        EXPECT_TRUE(seen[v]) << v;
}

TEST(MathBindings, RectOffsetRecordsAndTheirLimits)
{
    CorvaEngine::RectOffset* offset =
        static_cast<CorvaEngine::RectOffset*>(CorvaEngine::RectOffset::StaticClass()->New());
    RectOffset_Init(offset);
    ASSERT_NE(offset->m_Ptr.value, nullptr);
    EXPECT_EQ(RectOffset_get_right(offset), 0);
    // The sums wrap as 32-bit integers.
    RectOffset_set_left(offset, INT32_MAX);
    RectOffset_set_right(offset, 1);
    // INT32_MAX + 1 wraps round to INT32_MIN.
    EXPECT_EQ(RectOffset_get_horizontal(offset), INT32_MIN);

    // Cleaned up once, the record is gone; a second clean-up does nothing.
    RectOffset_Cleanup(offset);
    EXPECT_EQ(offset->m_Ptr.value, nullptr);
    RectOffset_Cleanup(offset);
    // An object whose record is gone and a null object must raise the same exception with the same
    // message.
    for (CorvaEngine::RectOffset* receiver : {offset, static_cast<CorvaEngine::RectOffset*>(nullptr)})
    {
        System::Exception* raised = Nakri::RunGuarded([&] { RectOffset_get_top(receiver); });
        ASSERT_NE(raised, nullptr);
        EXPECT_EQ(raised->GetClass(), System::NullReferenceException::StaticClass());
        EXPECT_EQ(System::String::ToUtf8(raised->GetMessage()), "GetRef");
    }
}
#if defined(__SANITIZE_ADDRESS__)
// Runs on a thread of its own that ends before the leak check, so that no
// stale word of its stack or registers can keep a record reachable.
template <typename Work>
void MathBindingsOnEndedThread(Work work)
{
    // Joining before returning means the work may capture the caller's locals by reference, and
    // its results are ready afterwards.
    std::thread(work).join();
}
#endif

// The leak checker does not scan the collector's heap: a record that only its
// managed object references must not count as leaked (the process may end
// before the finalizer runs), while a plain block referenced the same way
// still does.
TEST(MathBindings, RecordsHeldOnlyByTheirManagedObjectsAreNoLeaks)
{
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer reads its options when a process starts, so the parent sets them and runs this
    // test again in a child. Only the child goes past this block.
    if (!testing_child::InChild())
    {
        const char* options = std::getenv("ASAN_OPTIONS");
        // Copied into a string because setenv may invalidate the pointer from getenv, and the old
        // value is needed again after the child has run.
        const std::string previous = options != nullptr ? options : "";
        setenv("ASAN_OPTIONS", (previous + ":detect_leaks=1").c_str(), 1);
        const testing_child::ChildResult child = testing_child::RunCurrentTestInChild({});
        setenv("ASAN_OPTIONS", previous.c_str(), 1);
        EXPECT_EQ(child.exitCode, 0) << child.output;
        // An exit code of 0 alone would also fit a child that ran no test at all.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return;
    }
    auto* offset = static_cast<CorvaEngine::RectOffset*>(CorvaEngine::RectOffset::StaticClass()->New());
    auto* curve = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    auto* plain = static_cast<CorvaEngine::RectOffset*>(CorvaEngine::RectOffset::StaticClass()->New());
    MathBindingsOnEndedThread([&] {
        RectOffset_Init(offset);
        AnimationCurve_Init(curve, nullptr);
    });
    ASSERT_NE(offset->m_Ptr.value, nullptr);
    ASSERT_NE(curve->m_Ptr.value, nullptr);
    // The recoverable check returns nonzero on a leak instead of ending the process, so it can be
    // called several times in one test.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "a record made by its Init was counted as leaked";

    // The counterpart to the check above: it shows that the checker is running and cannot see
    // through a managed object. Otherwise the first result could be 0 for the wrong reason.
    MathBindingsOnEndedThread([&] { plain->m_Ptr.value = std::malloc(64); });
    EXPECT_NE(__lsan_do_recoverable_leak_check(), 0) << "a block only a managed object references was not seen";
    std::free(plain->m_Ptr.value);
    // Cleared so that nothing later takes the freed block for a record.
    plain->m_Ptr.value = nullptr;

    RectOffset_Cleanup(offset);
    AnimationCurve_Cleanup(curve);
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    GTEST_SKIP() << "only the address sanitizer's build checks for leaks";
#endif
}
} // namespace
} // namespace ScriptingTests
