/*
 * Runs the public raycast overloads of the managed Physics class against a scripted query and
 * checks both what reaches that query and what comes back. A table wraps each overload in a lambda
 * with one common signature and folds its result into an Answer, so a single loop can cross
 * overloads with inputs. The fixture's query records its calls and hands back the hits that a test
 * put into it, so the recorded calls must be emptied before a cast whose calls are counted.
 * Further tests cover the default layer mask, the exception for a missing hit record and the field
 * layout of the managed record.
 */
#include "Managed/CorvaEngine/Collider.h"
#include "Managed/CorvaEngine/Physics.h"
#include "Managed/CorvaEngine/Ray.h"
#include "tests/Runtime/Mono/Bindings/PhysicsBindingTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/Marshal.h"
#include "Platform/ManagedRuntime/FieldInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace BindingTests
{
namespace
{
using CorvaEngine::Physics;
using CorvaEngine::QueryTriggerInteraction;
using CorvaEngine::Vector3;
using HitArray = Nakri::Array<CorvaEngine::RaycastHit>;

// What one overload answered: the test's or the single hit's bool, or the
// length of the array (-1 when the overload returns no array).
struct Answer
{
    bool found = false;
    int32_t length = -1;
    // Null for the test overloads, for an empty array and for a one-hit cast that found nothing.
    System::Object* firstCollider = nullptr;
};

// One public overload, called with the arguments it takes; the rest are its
// defaults.
struct Overload
{
    const char* name;
    // Name of the query method that the overload has to end in. It is compared with the kind that
    // ScriptedQuery records, so the spelling must match the strings there.
    const char* kind;
    // The three flags tell which arguments the overload passes on. Where one is false, the test
    // expects the default to reach the query: infinity for the distance, -5 for the mask, 0 for
    // the triggers.
    bool takesDistance;
    bool takesMask;
    bool takesTriggers;
    // Takes every argument that some overload may need; a row ignores those that its overload
    // lacks. Only the RaycastClosest rows use the hit pointer.
    std::function<Answer(Vector3 origin, Vector3 direction, float distance, CorvaEngine::RaycastHit* hit)> call;
};

// Bits 4 and 5. It differs from the default mask of -5, so an overload that dropped its mask
// argument would be noticed.
constexpr int32_t kMask = 0x30;
constexpr QueryTriggerInteraction kTriggers = QueryTriggerInteraction::Collide;

Answer Found(bool found)
{
    return Answer{found, -1, nullptr};
}
// Reads the collider through the pointer. The cast is itself an argument of this call, so it has
// finished writing the record before this body starts.
Answer Found(bool found, const CorvaEngine::RaycastHit* hit)
{
    return Answer{found, -1, hit->get_collider()};
}
Answer All(HitArray* hits)
{
    // A null array gets -2, apart from the -1 of overloads that return no array, so that the test
    // can tell a wrong null from a result of another kind.
    if (hits == nullptr)
        return Answer{false, -2, nullptr};
    const int32_t length = hits->GetLength();
    // The first element is read only when there is one; an empty array gives {false, 0, nullptr}.
    return Answer{length > 0, length, length > 0 ? (*hits)[0].get_collider() : nullptr};
}
CorvaEngine::Ray RayOf(Vector3 origin, Vector3 direction)
{
    return CorvaEngine::Ray(origin, direction);
}

// Eight rows for each of the three kinds: four that take an origin and a direction and four that
// take a ray, each adding one argument to the row before. The lambdas capture nothing, so the rows
// stay valid after the vector is returned.
std::vector<Overload> Overloads()
{
    using Hit = CorvaEngine::RaycastHit;
    return {
        {"test (o, d)", "RaycastAny", false, false, false,
         [](Vector3 o, Vector3 d, float, Hit*) { return Found(Physics::Raycast(o, d)); }},
        {"test (o, d, distance)", "RaycastAny", true, false, false,
         [](Vector3 o, Vector3 d, float s, Hit*) { return Found(Physics::Raycast(o, d, s)); }},
        {"test (o, d, distance, mask)", "RaycastAny", true, true, false,
         [](Vector3 o, Vector3 d, float s, Hit*) { return Found(Physics::Raycast(o, d, s, kMask)); }},
        {"test (o, d, distance, mask, triggers)", "RaycastAny", true, true, true,
         [](Vector3 o, Vector3 d, float s, Hit*) { return Found(Physics::Raycast(o, d, s, kMask, kTriggers)); }},
        {"test (ray)", "RaycastAny", false, false, false,
         [](Vector3 o, Vector3 d, float, Hit*) { return Found(Physics::Raycast(RayOf(o, d))); }},
        {"test (ray, distance)", "RaycastAny", true, false, false,
         [](Vector3 o, Vector3 d, float s, Hit*) { return Found(Physics::Raycast(RayOf(o, d), s)); }},
        {"test (ray, distance, mask)", "RaycastAny", true, true, false,
         [](Vector3 o, Vector3 d, float s, Hit*) { return Found(Physics::Raycast(RayOf(o, d), s, kMask)); }},
        {"test (ray, distance, mask, triggers)", "RaycastAny", true, true, true,
         [](Vector3 o, Vector3 d, float s, Hit*) { return Found(Physics::Raycast(RayOf(o, d), s, kMask, kTriggers)); }},

        {"hit (o, d, hit)", "RaycastClosest", false, false, false,
         [](Vector3 o, Vector3 d, float, Hit* h) { return Found(Physics::Raycast(o, d, h), h); }},
        {"hit (o, d, hit, distance)", "RaycastClosest", true, false, false,
         [](Vector3 o, Vector3 d, float s, Hit* h) { return Found(Physics::Raycast(o, d, h, s), h); }},
        {"hit (o, d, hit, distance, mask)", "RaycastClosest", true, true, false,
         [](Vector3 o, Vector3 d, float s, Hit* h) { return Found(Physics::Raycast(o, d, h, s, kMask), h); }},
        {"hit (o, d, hit, distance, mask, triggers)", "RaycastClosest", true, true, true,
         [](Vector3 o, Vector3 d, float s, Hit* h)
         { return Found(Physics::Raycast(o, d, h, s, kMask, kTriggers), h); }},
        {"hit (ray, hit)", "RaycastClosest", false, false, false,
         [](Vector3 o, Vector3 d, float, Hit* h) { return Found(Physics::Raycast(RayOf(o, d), h), h); }},
        {"hit (ray, hit, distance)", "RaycastClosest", true, false, false,
         [](Vector3 o, Vector3 d, float s, Hit* h) { return Found(Physics::Raycast(RayOf(o, d), h, s), h); }},
        {"hit (ray, hit, distance, mask)", "RaycastClosest", true, true, false,
         [](Vector3 o, Vector3 d, float s, Hit* h) { return Found(Physics::Raycast(RayOf(o, d), h, s, kMask), h); }},
        {"hit (ray, hit, distance, mask, triggers)", "RaycastClosest", true, true, true,
         [](Vector3 o, Vector3 d, float s, Hit* h)
         { return Found(Physics::Raycast(RayOf(o, d), h, s, kMask, kTriggers), h); }},

        {"all (ray)", "RaycastAllHits", false, false, false,
         [](Vector3 o, Vector3 d, float, Hit*) { return All(Physics::RaycastAll(RayOf(o, d))); }},
        {"all (ray, distance)", "RaycastAllHits", true, false, false,
         [](Vector3 o, Vector3 d, float s, Hit*) { return All(Physics::RaycastAll(RayOf(o, d), s)); }},
        {"all (ray, distance, mask)", "RaycastAllHits", true, true, false,
         [](Vector3 o, Vector3 d, float s, Hit*) { return All(Physics::RaycastAll(RayOf(o, d), s, kMask)); }},
        {"all (ray, distance, mask, triggers)", "RaycastAllHits", true, true, true,
         [](Vector3 o, Vector3 d, float s, Hit*)
         { return All(Physics::RaycastAll(RayOf(o, d), s, kMask, kTriggers)); }},
        {"all (o, d)", "RaycastAllHits", false, false, false,
         [](Vector3 o, Vector3 d, float, Hit*) { return All(Physics::RaycastAll(o, d)); }},
        {"all (o, d, distance)", "RaycastAllHits", true, false, false,
         [](Vector3 o, Vector3 d, float s, Hit*) { return All(Physics::RaycastAll(o, d, s)); }},
        {"all (o, d, distance, mask)", "RaycastAllHits", true, true, false,
         [](Vector3 o, Vector3 d, float s, Hit*) { return All(Physics::RaycastAll(o, d, s, kMask)); }},
        {"all (o, d, distance, mask, triggers)", "RaycastAllHits", true, true, true,
         [](Vector3 o, Vector3 d, float s, Hit*) { return All(Physics::RaycastAll(o, d, s, kMask, kTriggers)); }},
    };
}

// Adds nothing to the fixture; it gives the tests here a suite name apart from those that use
// PhysicsBindingTest itself.
class PhysicsApiTest : public PhysicsBindingTest
{
};

// Every overload over every kind of input: what reaches the query (the
// defaults for what the caller left out), and what comes back when the
// input may not be cast.
TEST_F(PhysicsApiTest, EveryOverloadFillsItsDefaultsAndCastsOnlyUsableRays)
{
    struct Input
    {
        const char* name;
        Vector3 origin;
        Vector3 direction;
        float distance;
        // Whether the distance alone makes the ray unusable.
        bool badDistance;
        // Whether the ray may be cast by an overload that passes the distance on.
        bool usable;
    };
    const Vector3 origin(1.0f, 2.0f, 3.0f);
    // Its length is 4, not 1, so the direction (0, 0, 1) expected at the query shows that the ray
    // was normalised on the way.
    const Vector3 forward(0.0f, 0.0f, 4.0f);
    const Input inputs[] = {
        {"finite", origin, forward, 7.5f, false, true},
        {"zero direction", origin, Vector3(0.0f, 0.0f, 0.0f), 7.5f, false, false},
        {"direction of length 0.00001", origin, Vector3(0.00001f, 0.0f, 0.0f), 7.5f, false, false},
        {"NaN origin", Vector3(kNaN, 0.0f, 0.0f), forward, 7.5f, false, false},
        {"infinite origin", Vector3(0.0f, -kInf, 0.0f), forward, 7.5f, false, false},
        {"NaN direction", origin, Vector3(0.0f, kNaN, 1.0f), 7.5f, false, false},
        {"infinite direction", origin, Vector3(kInf, 0.0f, 0.0f), 7.5f, false, false},
        {"NaN distance", origin, forward, kNaN, true, false},
        {"distance -infinity", origin, forward, -kInf, true, false},
    };
    // The wrapper is fetched once and compared by pointer, so a cast has to hand back this very
    // object and not a second wrapper for the same collider.
    BoxCollider& box = MakeWith<BoxCollider>();
    System::Object* wrapper = GetOrCreateScriptingWrapper(&box);
    RaycastHit scripted;
    scripted.collider = &box;
    scripted.distance = 2.0f;
    // The scripted query gives this hit for whatever ray it gets. An answer of false can therefore
    // only come from a check made before the query.
    query.hits = {scripted};

    for (const Overload& overload : Overloads())
        for (const Input& input : inputs)
        {
            SCOPED_TRACE(std::string(overload.name) + ", " + input.name);
            // An overload without a distance casts as far as it can.
            const bool usable = input.usable || (input.badDistance && !overload.takesDistance);
            // Emptied for each pair, since the checks below expect either exactly one call or
            // none.
            query.calls.clear();
            CorvaEngine::RaycastHit hit;
            // The record goes in filled: a collider that an unusable ray must clear, and a
            // distance of -7 that it must leave alone.
            hit.m_Collider = static_cast<CorvaEngine::Collider*>(wrapper);
            hit.m_Distance = -7.0f;
            const Answer answer = overload.call(input.origin, input.direction, input.distance, &hit);
            const bool isAll = std::string(overload.kind) == "RaycastAllHits";
            const bool isHit = std::string(overload.kind) == "RaycastClosest";
            if (isAll)
            {
                ASSERT_NE(answer.length, -2) << "never a null array";
                EXPECT_EQ(answer.length, usable ? 1 : 0);
            }
            // One check serves the three kinds, because Answer holds either the returned bool or,
            // for arrays, whether the length is above 0.
            EXPECT_EQ(answer.found, usable);
            if (!usable)
            {
                EXPECT_TRUE(query.calls.empty());
                if (isHit)
                {
                    EXPECT_EQ(hit.get_collider(), nullptr);
                    EXPECT_EQ(hit.m_Distance, -7.0f) << "only the collider is cleared";
                }
                continue;
            }
            if (isHit || isAll)
            {
                EXPECT_EQ(answer.firstCollider, wrapper);
            }
            if (isHit)
            {
                EXPECT_EQ(hit.get_distance(), 2.0f);
            }
            // The test has to stop here on a wrong count, because the next line reads the first
            // call.
            ASSERT_EQ(query.calls.size(), 1u);
            const ScriptedQuery::Call& call = query.calls[0];
            EXPECT_EQ(call.kind, overload.kind);
            EXPECT_EQ(call.ray.m_Origin, Vector3f(1.0f, 2.0f, 3.0f));
            EXPECT_EQ(call.ray.m_Direction, Vector3f(0.0f, 0.0f, 1.0f));
            // For the NaN distance, only overloads without a distance come this far, and for them
            // infinity is expected. The comparison is thus never made with NaN, which equals
            // nothing.
            EXPECT_EQ(call.distance, overload.takesDistance ? input.distance : kInf);
            EXPECT_EQ(call.layerMask, overload.takesMask ? kMask : -5);
            EXPECT_EQ(call.interaction, overload.takesTriggers ? int32_t(kTriggers) : 0);
        }
}

// The default mask leaves out layer 2 and no other.
TEST_F(PhysicsApiTest, TheDefaultMaskIsEveryLayerButLayerTwo)
{
    // 1 << 2 is 4 and its complement is -5, the number that the overload test expects where no
    // mask is passed.
    EXPECT_EQ(Physics::kDefaultRaycastLayers, ~(1 << 2));
    // No hit is scripted, so the cast finds nothing, yet the query still records the mask it was
    // given.
    EXPECT_FALSE(Physics::Raycast(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)));
    ASSERT_EQ(query.calls.size(), 1u);
    // The mask is negative, but only the lowest bit of each shifted value is read, so layer 31,
    // the sign bit, is tested like the others.
    for (int32_t layer = 0; layer < 32; ++layer)
        EXPECT_EQ((query.calls[0].layerMask >> layer) & 1, layer == 2 ? 0 : 1) << layer;
}

// A script that passes no hit record gets an exception, not a write through
// null, and nothing is cast.
TEST_F(PhysicsApiTest, AOneHitCastWithoutARecordRaisesAndCastsNothing)
{
    BoxCollider& box = MakeWith<BoxCollider>();
    RaycastHit scripted;
    scripted.collider = &box;
    // With a hit ready, a cast that got past the check would have something to write through the
    // null pointer.
    query.hits = {scripted};
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    const Vector3 forward(0.0f, 0.0f, 1.0f);
    auto* managedBox = static_cast<CorvaEngine::Collider*>(GetOrCreateScriptingWrapper(&box));
    // Covers a static overload that fills in defaults, one that takes every argument, and the
    // collider's own raycast, which takes another path.
    const std::function<void()> calls[] = {
        [&] { Physics::Raycast(origin, forward, nullptr); },
        [&] { Physics::Raycast(RayOf(origin, forward), nullptr, 5.0f, kMask, kTriggers); },
        [&] { managedBox->Raycast(RayOf(origin, forward), nullptr, 5.0f); },
    };
    for (const std::function<void()>& call : calls)
    {
        query.calls.clear();
        const Raised raised = RaisedBy(call);
        EXPECT_EQ(raised.klass, System::NullReferenceException::StaticClass());
        // The message is the literal text (null), whereas a destroyed receiver in
        // PhysicsBindingsTests.cpp raises the same class with an empty message.
        EXPECT_EQ(raised.message, "(null)");
        EXPECT_TRUE(query.calls.empty());
    }
}

// The layout matters because the binding tests read an array of native hit records through the
// managed type with a reinterpret_cast, so each field has to lie where the table says.
TEST(ManagedRaycastHit, FieldsLieInOrderWithoutGapsAndTheRecordIsNotMarshalled)
{
    const Nakri::ClassInfo& hitClass = Nakri::ValueTypeClass<CorvaEngine::RaycastHit>::s_Class;
    const struct
    {
        const char* name;
        // Counted from the start of the value, without an object header.
        size_t offset;
        size_t size;
    } fields[] = {
        {"m_Point", 0, 12},    {"m_Normal", 12, 12}, {"m_FaceID", 24, 4},
        {"m_Distance", 28, 4}, {"m_UV", 32, 8},      {"m_Collider", 40, 8},
    };
    const std::vector<const Nakri::FieldInfo*>& declared = hitClass.GetFields();
    // The loop below indexes the declared fields by the same i, so the counts have to agree first.
    ASSERT_EQ(declared.size(), std::size(fields));
    // Running sum of the sizes: 0, 12, 24, 28, 32, 40 and finally 48. A field that does not start
    // at this sum would leave a gap or overlap the one before.
    size_t end = 0;
    for (size_t i = 0; i < std::size(fields); ++i)
    {
        SCOPED_TRACE(fields[i].name);
        EXPECT_STREQ(declared[i]->GetName(), fields[i].name);
        // The declared offset includes the object header, so the header is taken off before
        // comparing it with the place inside the value.
        EXPECT_EQ(size_t(declared[i]->GetOffset()) - System::Object::kHeaderSize, fields[i].offset);
        EXPECT_EQ(fields[i].offset, end) << "no gap before it";
        end = fields[i].offset + fields[i].size;
    }
    // Here end is 40 + 8 = 48, so the check also rules out padding after the last field.
    EXPECT_EQ(hitClass.GetElementSize(), end);
    // Index 2 is m_FaceID, which has to be an unsigned 32-bit field.
    EXPECT_EQ(declared[2]->GetType(), &Nakri::ValueTypeClass<uint32_t>::s_Class);

    CorvaEngine::RaycastHit hit{};
    unsigned char native[sizeof(hit)] = {};
    const Raised raised = RaisedBy([&] { Nakri::CopyValueToNative(&hitClass, &hit, native); });
    // The class of the exception is left open; what counts is that the message names the field
    // that stopped the copy.
    EXPECT_NE(raised.klass, nullptr);
    EXPECT_NE(raised.message.find("m_Collider"), std::string::npos) << raised.message;
}
} // namespace
} // namespace BindingTests
