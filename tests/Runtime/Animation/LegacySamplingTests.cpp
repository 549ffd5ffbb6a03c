/*
 * These tests drive the legacy Animation component from clips built in code. A test fills clips
 * with curves, adds the component to a hierarchy, lets EnsureStates make one state per clip,
 * switches states on with Enable and calls Sample, then reads back transforms, the list of bound
 * properties or the logged reports. EnsureStates has to come before Enable, because Enable looks
 * the state up by name and writes to it. Sample binds curves by itself when needed, so
 * RebindCurves is called directly only where the binding alone is under test. Two tests without
 * the fixture check the curve key hash and the parsing of material attribute strings.
 */
#include "Runtime/Animation/AnimationCurveBinding.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Animation/AnimationComponentTestSupport.h"

#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace AnimationTests
{
namespace
{
// Filled in once by SetUpTestSuite. Both type getters return its address, so the address is valid
// before the contents are, but objects must not be created through it until the suite is set up.
TypeRecord g_AnimatableFieldsType;

// Plain fields of a native class beside the meta flags that make a UInt8 a
// bool (0x100) and keep a float from animation (0x800000).
class AnimatableFields : public Corva::Component
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_AnimatableFieldsType; }
    const TypeRecord* GetType() const override { return &g_AnimatableFieldsType; }
    AnimatableFields(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

    void VirtualTransfer(TypeTreeBuilder& transfer) override { TransferObjectRoot(*this, transfer); }
    // The base class transfers first, then the fields of this class. The names given here are what
    // the field table is hashed from, so a renamed field must be renamed in the table test's
    // expected list as well.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Corva::Component::Transfer(transfer);
        transfer.Transfer(speed, "speed");
        // A float like speed that differs from it by the flag alone, so its absence from the field
        // table can be put down to the flag and not to the type.
        transfer.Transfer(locked, "locked", 0x800000);
        transfer.Transfer(flagged, "flagged", 0x100);
        // The same C++ type as flagged but without the 0x100 flag, which makes it a plain number
        // and keeps it out of the table.
        transfer.Transfer(count, "count");
        transfer.Transfer(on, "on");
        transfer.Transfer(number, "number");
    }

    float speed = 0.0f;
    float locked = 0.0f;
    uint8_t flagged = 0;
    uint8_t count = 0;
    bool on = false;
    int32_t number = 0;
};

using Key3 = KeyframeTpl<Vector3f>;
using KeyQ = KeyframeTpl<Quaternionf>;

// Components over a small hierarchy: "Walker" with the children "Body" (and
// its child "Arm") and "Tail"; clips of constant or linear curves.
class LegacySamplingTest : public AnimationComponentTest
{
protected:
    static void SetUpTestSuite()
    {
        AnimationComponentTest::SetUpTestSuite();
        InitializeAnimationRuntime();
        // The initialiser of a static local runs once per process, so the type record is filled a
        // single time even if the suite is set up again.
        static const bool registered = []
        {
            MakeStandInType(g_AnimatableFieldsType, TypeRecords::MeshCollider, "AnimatableFields",
                            &ProduceObject<AnimatableFields>);
            // The size is set after the helper call and is that of this class, since the table
            // test creates its object through this record.
            g_AnimatableFieldsType.size = sizeof(AnimatableFields);
            return true;
        }();
        (void)registered;
    }
    // Parents are made before their children because each child takes its parent as an argument.
    // Curve paths are relative to the object with the component, so from Walker the arm is reached
    // as "Body/Arm".
    void SetUp() override
    {
        AnimationComponentTest::SetUp();
        walker = &NewObject("Walker");
        body = &NewObject("Body", walker);
        arm = &NewObject("Arm", body);
        tail = &NewObject("Tail", walker);
    }

    AnimationClip& EmptyClip(const char* name)
    {
        // The float curves that NewClip may have put in are dropped, so that a test which counts
        // bindings sees just the curves it added itself.
        AnimationClip& clip = NewClip(name);
        clip.m_FloatCurves.clear();
        return clip;
    }
    static void AddPosition(AnimationClip& clip, const char* path, Vector3f at0, Vector3f at1)
    {
        // Keys at 0 and 1 second. Equal values give a constant; otherwise a sample at 0.5 lies
        // midway, as with y going from 1 to 3, which reads 2 there.
        clip.m_PositionCurves.push_back(MakeVectorCurve({Key3(0.0f, at0), Key3(1.0f, at1)}, path));
    }
    // Slopes that overflow between the keys: the values are not finite.
    static void AddOverflowingPosition(AnimationClip& clip, const char* path)
    {
        // Value and slope are both the largest finite float, so evaluating between the keys leaves
        // the finite range. The tests that use this play the clip at 0.5 for that reason, away
        // from both keys.
        const float huge = std::numeric_limits<float>::max();
        const Vector3f steep(huge, 0, 0);
        clip.m_PositionCurves.push_back(MakeVectorCurve(
            {Key3(0.0f, Vector3f(huge, 0, 0), steep, steep), Key3(1.0f, Vector3f(huge, 0, 0), steep, steep)}, path));
    }
    static void AddRotation(AnimationClip& clip, const char* path, Quaternionf q)
    {
        // The same rotation at both keys, so the curve gives q at whatever time the state is
        // played.
        clip.m_RotationCurves.push_back(MakeRotationCurve({KeyQ(0.0f, q), KeyQ(1.0f, q)}, path));
    }
    // A state playing at the time with the weight, layer and blend mode.
    static AnimationState& Enable(Animation& animation, const char* name, float weight, int32_t layer = 0,
                                  float time = 0.0f, int32_t blendMode = 0)
    {
        // The looked-up state is dereferenced without a test, so a misspelt name or a missing
        // EnsureStates ends in a null access here. Blend mode 0 is the ordinary blend, and the
        // additive test passes 1.
        AnimationState& state = *animation.GetState(core::string(name));
        state.SetEnabled(true);
        state.weight = weight;
        state.layer = layer;
        state.blendMode = blendMode;
        state.SetTime(time);
        return state;
    }
    static Vector3f Position(GameObject& object) { return object.GetTransformPtr()->GetLocalPosition(); }

    GameObject* walker = nullptr;
    GameObject* body = nullptr;
    GameObject* arm = nullptr;
    GameObject* tail = nullptr;
};

::testing::AssertionResult Near(const Vector3f& a, const Vector3f& b)
{
    // The tolerance is absolute and applies to each axis. A NaN makes its comparison false, so a
    // non-finite position fails here and is not taken for a match.
    if (std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

TEST(CurveKeyHash, IsTheXorOfTwoSeededXxHashesAndTheTransformClassID)
{
    const char* const cases[][2] = {{"Body", "m_LocalPosition"}, {"", "m_IsActive"}, {"Body/Arm", "_Color.a"}};
    for (const auto& c : cases)
    {
        // Path and attribute are hashed apart with the same seed and joined by xor with 4. The 4
        // is used for every row, also for "m_IsActive" and "_Color.a", which are not transform
        // properties.
        uint32_t expected =
            XXH32(c[0], std::strlen(c[0]), 0x8F37154Bu) ^ 4u ^ XXH32(c[1], std::strlen(c[1]), 0x8F37154Bu);
        // Results of 0 and 1 are both raised to 2, so no curve key has either value as its hash.
        expected = expected < 2 ? 2 : expected;
        EXPECT_EQ(ComputeCurveKeyHash(c[0], c[1]), expected) << c[0] << " " << c[1];
    }
}

// Walk has curves for a missing path, Body's position and Tail's scale, and Run has one for Body's
// position. Four curves thus end in two bindings, with Walk's coming first because it is the first
// clip of the component.
TEST_F(LegacySamplingTest, CurvesOfOnePropertyShareOneBindingAndEachStateKeepsItsOwnCurve)
{
    AnimationClip& walk = EmptyClip("Walk");
    AddPosition(walk, "Missing", Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    AddPosition(walk, "Body", Vector3f(1, 0, 0), Vector3f(1, 0, 0));
    walk.m_ScaleCurves.push_back(MakeVectorCurve({Key3(0.0f, Vector3f(2, 2, 2))}, "Tail"));
    AnimationClip& run = EmptyClip("Run");
    AddPosition(run, "Body", Vector3f(3, 0, 0), Vector3f(3, 0, 0));
    Animation& animation = AddAnimation(*walker, {&walk, &run});
    animation.EnsureStates();
    // Binding is asked for directly here; no state has been enabled and nothing has been sampled,
    // so the checks below see the result of binding alone.
    animation.RebindCurves();

    // The missing path binds nothing and leaves no gap.
    const auto& bound = animation.GetBoundProperties();
    ASSERT_EQ(bound.size(), 2u);
    EXPECT_EQ(bound[0].kind, 1u);
    EXPECT_EQ(bound[0].bound.target, body->GetTransformPtr());
    EXPECT_EQ(bound[1].kind, 3u);
    AnimationState& walkState = *animation.GetState(core::string("Walk"));
    AnimationState& runState = *animation.GetState(core::string("Run"));
    EXPECT_EQ(walkState.curveTable[0], &walk.m_PositionCurves[1].curve);
    // A curve table is indexed by bound property and not by the clip's own curve order. Entry 0 is
    // Walk's second position curve but Run's first, since both animate Body's position.
    EXPECT_EQ(runState.curveTable[0], &run.m_PositionCurves[0].curve);
    // Run has no curve for Tail's scale, and the table marks that with a null entry in place of a
    // shorter table.
    EXPECT_EQ(runState.curveTable[1], nullptr);
    // The hash is cached on the clip's curve.
    EXPECT_EQ(walk.m_PositionCurves[1].hash, ComputeCurveKeyHash("Body", "m_LocalPosition"));

    // The topmost animated transforms, marked.
    EXPECT_EQ(animation.GetAnimatedChannels(), 1u | 8u);
    // The channel bits above are 1 for the position and 8 for the scale curves. Body and Tail are
    // siblings, so neither covers the other and both are listed.
    ASSERT_EQ(animation.GetAffectedTransforms().size(), 2u);
    EXPECT_EQ(animation.GetAffectedTransforms()[0], body->GetTransformPtr());
    EXPECT_EQ(animation.GetAffectedTransforms()[1], tail->GetTransformPtr());
    // The mark goes on the affected transforms and not on their parent: Walker carries the
    // component but no curve moves it.
    EXPECT_NE(body->GetTransformPtr()->GetFlags() & Transform::kAnimatedFlag, 0u);
    EXPECT_EQ(walker->GetTransformPtr()->GetFlags() & Transform::kAnimatedFlag, 0u);
}

// Both curves hold the value 0, which would switch their object off. The one with the empty path
// points at the component's own object and is left out, so Walker stays active while Tail is
// switched off.
TEST_F(LegacySamplingTest, TheRootsOwnActiveFlagStaysUnboundAChildsBinds)
{
    AnimationClip& clip = EmptyClip("Blink");
    FloatCurve own = MakeFloatCurve({{0.0f, 0.0f}}, "m_IsActive", &TypeRecords::GameObject);
    own.path = "";
    clip.m_FloatCurves.push_back(own);
    FloatCurve child = MakeFloatCurve({{0.0f, 0.0f}}, "m_IsActive", &TypeRecords::GameObject);
    child.path = "Tail";
    clip.m_FloatCurves.push_back(child);
    Animation& animation = AddAnimation(*walker, {&clip});
    animation.EnsureStates();
    Enable(animation, "Blink", 1.0f);
    animation.Sample();
    ASSERT_EQ(animation.GetBoundProperties().size(), 1u);
    EXPECT_EQ(animation.GetBoundProperties()[0].kind, 7u);
    EXPECT_FALSE(tail->IsSelfActive());
    EXPECT_TRUE(walker->IsSelfActive());
}

// No rebind is requested after the child is destroyed. The second Sample has to notice that a
// bound target is gone, bind again and carry on with the curves that still find theirs.
TEST_F(LegacySamplingTest, ADestroyedChildForcesARebindThatLeavesItsCurvesUnbound)
{
    AnimationClip& clip = EmptyClip("Walk");
    AddPosition(clip, "Body", Vector3f(1, 0, 0), Vector3f(1, 0, 0));
    AddPosition(clip, "Tail", Vector3f(2, 0, 0), Vector3f(2, 0, 0));
    Animation& animation = AddAnimation(*walker, {&clip});
    animation.EnsureStates();
    Enable(animation, "Walk", 1.0f);
    animation.Sample();
    ASSERT_EQ(animation.GetBoundProperties().size(), 2u);
    DestroyObjectChecked(tail);
    // From here on the fixture's tail pointer refers to a destroyed object and must not be used.
    animation.Sample();
    ASSERT_EQ(animation.GetBoundProperties().size(), 1u);
    EXPECT_EQ(animation.GetBoundProperties()[0].bound.target, body->GetTransformPtr());
    EXPECT_TRUE(Near(Position(*body), Vector3f(1, 0, 0)));
}

TEST(MaterialAttribute, ParsesIndexPropertyAndSelector)
{
    // An attribute is an optional "[n]." prefix, a property name and an optional selector. The
    // refused rows have a selector of several letters, an unknown letter, a bracket without the
    // dot after it, an index that is no number, and a bracket that is not closed.
    const struct
    {
        const char* attribute;
        bool binds;
        uint32_t kind;
        uint32_t component;
        int32_t index;
        const char* property;
    } cases[] = {
        {"_Color.a", true, 11, 3, 0, "_Color"},
        {"[1]._MainTex.offset.y", true, 12, 3, 1, "_MainTex"},
        {"_MainTex.offset.x", true, 12, 2, 0, "_MainTex"},
        {"_MainTex.scale.x", true, 12, 0, 0, "_MainTex"},
        {"_MainTex.scale.y", true, 12, 1, 0, "_MainTex"},
        {"_Glow", true, 10, 0, 0, "_Glow"},
        {"_Color.r", true, 11, 0, 0, "_Color"},
        {"_Color.g", true, 11, 1, 0, "_Color"},
        {"_Vec.z", true, 11, 2, 0, "_Vec"},
        {"_Color.rgb", false, 0, 0, 0, nullptr},
        {"_Color.q", false, 0, 0, 0, nullptr},
        {"[2]_Color", false, 0, 0, 0, nullptr},
        {"[x]._Color", false, 0, 0, 0, nullptr},
        {"[", false, 0, 0, 0, nullptr},
    };
    for (const auto& c : cases)
    {
        uint32_t kind = 0;
        // The index starts at -1 so that a string without a prefix has to write its 0; a parser
        // that left the output alone would fail the comparison.
        int32_t index = -1;
        ASSERT_EQ(ParseMaterialAttribute(c.attribute, kind, index), c.binds) << c.attribute;
        if (!c.binds)
            continue;
        // The packed value holds the kind in the low 4 bits, the property id in the next 24 and
        // the component in the top 4. For "_Color.a" that is 11 at the bottom and 3 at the top,
        // around the id of "_Color". For kind 12, components 0 and 1 are the scale and 2 and 3 the
        // offset.
        EXPECT_EQ(kind & 0xF, c.kind) << c.attribute;
        EXPECT_EQ(kind >> 28, c.component) << c.attribute;
        EXPECT_EQ(int32_t((kind >> 4) & 0xFFFFFF), GetShaderPropertyId(c.property)) << c.attribute;
        EXPECT_EQ(index, c.index) << c.attribute;
    }
}

TEST_F(LegacySamplingTest, AMaterialIndexAtTheCountWritesNothing)
{
    // With a default material to copy, a write past the list would add an
    // instance in a new slot.
    ScriptMapper* mapper = NewTestObject<ScriptMapper>();
    Shader* shader = NewTestObject<Shader>();
    // The default material asserted below is obtained with the help of the registered mapper and
    // its "Standard" shader, so both must be in place before it is asked for.
    mapper->AddShader(*shader, core::string("Standard"));
    SetGameManager(kManagerScriptMapper, mapper);
    ASSERT_NE(Material::GetDefaultMaterial(), nullptr);

    AddRenderer(*body);
    AnimationClip& clip = EmptyClip("Glow");
    // The renderer has one material, whose index is 0. Index 1 equals the count and is the first
    // one out of range.
    FloatCurve curve = MakeFloatCurve({{0.0f, 0.5f}}, "[1]._Glow", &TypeRecords::Material);
    clip.m_FloatCurves.push_back(curve);
    Animation& animation = AddAnimation(*walker, {&clip});
    animation.EnsureStates();
    Enable(animation, "Glow", 1.0f);
    animation.Sample();
    // The curve does get its binding; the index is held against the material count when the value
    // is written.
    ASSERT_EQ(animation.GetBoundProperties().size(), 1u);
    SpriteRenderer& renderer = *body->QueryComponent<SpriteRenderer>();
    // No instance was made for a slot that is not there.
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetMaterials().size(), 1u);

    // The default material goes while its shader still exists, and the manager slot is cleared
    // before the mapper is destroyed, so the slot does not point to a dead object.
    DestroySingleObject(Material::GetDefaultMaterial());
    SetGameManager(kManagerScriptMapper, nullptr);
    DestroySingleObject(mapper);
    DestroySingleObject(shader);
}

// Positions 10 (state A) and 20 (state B) blended by the layer rule.
TEST_F(LegacySamplingTest, LayerWeightsFollowTheRule)
{
    // Within the lowest layer the weights are scaled to add up to one: 0.3 and 0.2 become 0.6 and
    // 0.4, and 0.6 * 10 + 0.4 * 20 is 14. An upper layer keeps its weight as it is and leaves the
    // rest to the layers below, so 0.5 * 10 + 0.5 * 20 is 15. In the last row a state that still
    // counted would give 19.999, which is ten times the tolerance away from 20.
    const struct
    {
        float weightA;
        int32_t layerA;
        float weightB;
        int32_t layerB;
        float expected;
    } cases[] = {
        {0.5f, 0, 0.0f, 0, 10.0f},    // alone at 0.5: the full value
        {0.3f, 0, 0.2f, 0, 14.0f},    // 0.6 and 0.4
        {0.5f, 1, 1.0f, 0, 15.0f},    // upper layer at 0.5 leaves the lower 0.5
        {1.0f, 1, 1.0f, 0, 10.0f},    // upper layer at 1 leaves nothing
        {0.0001f, 0, 1.0f, 0, 20.0f}, // at the threshold a state no longer counts
    };
    for (const auto& c : cases)
    {
        AnimationClip& a = EmptyClip("A");
        AddPosition(a, "Body", Vector3f(10, 0, 0), Vector3f(10, 0, 0));
        AnimationClip& b = EmptyClip("B");
        AddPosition(b, "Body", Vector3f(20, 0, 0), Vector3f(20, 0, 0));
        // Every row gets a hierarchy of its own, so neither states nor a pose are carried over
        // from the row before.
        GameObject& root = NewObject("Root");
        NewObject("Body", &root);
        Animation& animation = AddAnimation(root, {&a, &b});
        animation.EnsureStates();
        Enable(animation, "A", c.weightA, c.layerA);
        // With weight 0 the second state is not enabled at all, which makes the first row a test
        // of one state playing alone.
        if (c.weightB > 0.0f)
            Enable(animation, "B", c.weightB, c.layerB);
        animation.Sample();
        GameObject& target = root.GetTransformPtr()->GetChild(0).GetGameObject();
        EXPECT_NEAR(Position(target).x, c.expected, 1e-4f) << c.weightA << " " << c.weightB;
    }
}

TEST_F(LegacySamplingTest, OppositeQuaternionSignsBlendToTheRotationAndTinySumsToIdentity)
{
    // A turn of 45 degrees about y: the parts are the sine and cosine of 22.5 degrees. The second
    // clip holds the negated quaternion, which is the same rotation, yet a plain sum at equal
    // weights would cancel to zero.
    const Quaternionf q = Normalize(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.9238795f));
    AnimationClip& a = EmptyClip("A");
    AddRotation(a, "Body", q);
    AnimationClip& b = EmptyClip("B");
    AddRotation(b, "Body", Quaternionf(-q.x, -q.y, -q.z, -q.w));
    Animation& animation = AddAnimation(*walker, {&a, &b});
    animation.EnsureStates();
    Enable(animation, "A", 0.5f);
    Enable(animation, "B", 0.5f);
    animation.Sample();
    const Quaternionf r = body->GetTransformPtr()->GetLocalRotation();
    // The blend may come out with either sign, as both stand for the same rotation, so magnitudes
    // are compared.
    EXPECT_NEAR(std::fabs(r.y), q.y, 1e-4f);
    EXPECT_NEAR(std::fabs(r.w), q.w, 1e-4f);
}

TEST_F(LegacySamplingTest, StatesSortByLayerThenNamesDescendingLongerPrefixFirst)
{
    AnimationClip& a = EmptyClip("a");
    AnimationClip& ab = EmptyClip("ab");
    AnimationClip& b = EmptyClip("b");
    AnimationClip& top = EmptyClip("top");
    for (AnimationClip* clip : {&a, &ab, &b, &top})
        AddPosition(*clip, "Body", Vector3f(1, 0, 0), Vector3f(1, 0, 0));
    Animation& animation = AddAnimation(*walker, {&a, &ab, &b, &top});
    animation.EnsureStates();
    // Two of the four states are enabled, but the sorted list checked below holds all four. A
    // disabled state keeps its place in the order.
    Enable(animation, "top", 1.0f, 2);
    Enable(animation, "a", 1.0f);
    animation.Update(Now());
    EXPECT_EQ(StateNames(animation), (std::vector<std::string>{"top", "b", "ab", "a"}));
}

TEST_F(LegacySamplingTest, ThirtyThreeActiveStatesGiveTheMaskedValuesUnmasked)
{
    // Makes count states named from S100 on. State i holds Body at x = i, has weight 0.01 * (i +
    // 1) and sits on layer i % 3; the even ones also move Tail. The component is sampled once
    // before it is returned.
    auto build = [&](int count, GameObject& root)
    {
        std::vector<AnimationClip*> clips;
        for (int i = 0; i < count; ++i)
        {
            // Numbering from 100 keeps the names at one length, so their text order is also their
            // number order.
            const std::string name = "S" + std::to_string(100 + i);
            AnimationClip& clip = EmptyClip(name.c_str());
            AddPosition(clip, "Body", Vector3f(float(i), 0, 0), Vector3f(float(i), 0, 0));
            // With Tail animated by every second state, its blend has to pass over states that
            // have no curve for it.
            if (i % 2 == 0)
                AddPosition(clip, "Tail", Vector3f(0, float(i), 0), Vector3f(0, float(i), 0));
            clips.push_back(&clip);
        }
        Animation& animation = *static_cast<Animation*>(AddComponent(root, &TypeRecords::Animation));
        for (AnimationClip* clip : clips)
            animation.m_Animations.push_back(PPtr<AnimationClip>(clip));
        animation.EnsureStates();
        for (int i = 0; i < count; ++i)
            Enable(animation, ("S" + std::to_string(100 + i)).c_str(), 0.01f * float(i + 1), i % 3);
        animation.Sample();
        return &animation;
    };
    GameObject& masked = NewObject("Masked");
    NewObject("Body", &masked);
    NewObject("Tail", &masked);
    GameObject& unmasked = NewObject("Unmasked");
    NewObject("Body", &unmasked);
    NewObject("Tail", &unmasked);
    // The 33rd state contributes nothing (weight 0.0001): the values are the same.
    Animation& big = *build(33, unmasked);
    // S132 is the state with i = 32, which had weight 0.33 during the sample inside build. Lowered
    // to the threshold it drops out, and the remaining 32 match the states of the other hierarchy
    // one for one.
    big.GetState(core::string("S132"))->weight = 0.0001f;
    big.Sample();
    build(32, masked);
    EXPECT_EQ(big.GetActiveStateCount(), 32);
    for (size_t child = 0; child < 2; ++child)
        EXPECT_TRUE(Near(masked.GetTransformPtr()->GetChild(child).GetLocalPosition(),
                         unmasked.GetTransformPtr()->GetChild(child).GetLocalPosition()))
            << child;
}

// Bob is additive and played at 0.5, where its y is midway between 1 and 3. Its x is the same at
// both keys, so it adds nothing there and Base's 5 stays.
TEST_F(LegacySamplingTest, AdditiveStatesAddTheirDeltaFromTheFirstKey)
{
    AnimationClip& base = EmptyClip("Base");
    AddPosition(base, "Body", Vector3f(5, 0, 0), Vector3f(5, 0, 0));
    AnimationClip& bob = EmptyClip("Bob");
    AddPosition(bob, "Body", Vector3f(1, 1, 0), Vector3f(1, 3, 0));
    AnimationClip& still = EmptyClip("Still");
    AddRotation(still, "Body", Quaternionf(0, 0, 0, 1));
    Animation& animation = AddAnimation(*walker, {&base, &bob, &still});
    animation.EnsureStates();
    Enable(animation, "Base", 1.0f);
    Enable(animation, "Bob", 0.5f, 0, 0.5f, 1);
    Enable(animation, "Still", 1.0f, 0, 0.5f, 1);
    // No ordinary state animates the rotation, so the additive one works on what the transform
    // holds. Still's curve does not move, its delta is no rotation, and the value set here must
    // survive. 0.36 + 0.64 is 1, so the quaternion is already of unit length.
    body->GetTransformPtr()->SetLocalRotation(Quaternionf(0, 0.6f, 0, 0.8f));
    animation.Sample();
    // (1, 2) - (1, 1) at weight 0.5 on top of 5.
    EXPECT_TRUE(Near(Position(*body), Vector3f(5, 0.5f, 0)));
    const Quaternionf r = body->GetTransformPtr()->GetLocalRotation();
    EXPECT_NEAR(r.y, 0.6f, 1e-5f);
    EXPECT_NEAR(r.w, 0.8f, 1e-5f);
}

TEST_F(LegacySamplingTest, ANonFiniteValueWritesNothingAndWarnsOncePerClip)
{
    AnimationClip& clip = EmptyClip("Broken");
    AddOverflowingPosition(clip, "Body");
    AddPosition(clip, "Tail", Vector3f(4, 0, 0), Vector3f(4, 0, 0));
    Animation& animation = AddAnimation(*walker, {&clip});
    animation.EnsureStates();
    Enable(animation, "Broken", 1.0f, 0, 0.5f);
    // A position that neither clip value could produce, so that finding it after sampling proves
    // nothing was written.
    body->GetTransformPtr()->SetLocalPosition(Vector3f(7, 0, 0));
    animation.Sample();
    // The second pass meets the same bad value again and must not add a second report. Tail's
    // curve in the same clip is still applied.
    animation.Sample();
    EXPECT_TRUE(Near(Position(*body), Vector3f(7, 0, 0)));
    EXPECT_TRUE(Near(Position(*tail), Vector3f(4, 0, 0)));
    EXPECT_EQ(ReportsWith("not finite").size(), 1u);
}

// A native class's table: float, bool and flagged UInt8 fields by the CRC-32
// of their names, sorted unsigned, at their offsets; a plain UInt8, an int
// and a float kept from animation are left out.
TEST_F(LegacySamplingTest, ANativeClassTableKeepsItsAnimatableFieldsSortedByHash)
{
    AnimatableFields* fields = static_cast<AnimatableFields*>(
        CreateObjectFromType(&g_AnimatableFieldsType, 0, kMemBaseObject, kCreateObjectDefault));
    const GenericBindingCache::PropertyTable* table = GetGenericBindingCache()->GetClassTable(*fields);
    ASSERT_NE(table, nullptr);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(fields);
    struct Entry
    {
        // The defaulted comparison lets whole vectors be compared, which checks the number of
        // entries, their order and their contents in one step.
        uint32_t hash;
        uint32_t offset;
        uint32_t kind;
        bool operator==(const Entry&) const = default;
    };
    // Offsets are distances in bytes from the start of the object, taken from the live object so
    // that they follow the compiler's layout. Kind 5 is the float, and kind 6 serves both the bool
    // and the flagged byte.
    std::vector<Entry> expected = {
        {ComputeCrc32("speed"), uint32_t(reinterpret_cast<const uint8_t*>(&fields->speed) - base), 5},
        {ComputeCrc32("flagged"), uint32_t(&fields->flagged - base), 6},
        {ComputeCrc32("on"), uint32_t(reinterpret_cast<const uint8_t*>(&fields->on) - base), 6},
    };
    // The order of the hashes cannot be read off the names, so the expected list is sorted the
    // same way as the table, by unsigned comparison.
    std::sort(expected.begin(), expected.end(), [](const Entry& a, const Entry& b) { return a.hash < b.hash; });
    std::vector<Entry> got;
    for (uint32_t i = 0; i < table->count; ++i)
        got.push_back({table->entries[i].hash, table->entries[i].offset, table->entries[i].kind});
    EXPECT_EQ(got, expected);
    // Built once per class.
    EXPECT_EQ(GetGenericBindingCache()->GetClassTable(*fields), table);
    DestroySingleObject(fields);
}

// One change notice per topmost animated transform, with the animated
// channels, and 64 beside them when the component animates physics.
TEST_F(LegacySamplingTest, EachAffectedTransformGetsOneNoticeWithPhysicsAddingSixtyFour)
{
    for (const bool physics : {false, true})
    {
        AnimationClip& clip = EmptyClip(physics ? "Push" : "Walk");
        AddPosition(clip, "Body", Vector3f(1, 0, 0), Vector3f(2, 0, 0));
        // The animated arm lies below the animated body, so Body alone counts as topmost and its
        // notice carries both channels: 1 for the position and 2 for the rotation make 0x3. With
        // physics 0x40 is added, giving 0x43, and the arm hears 0x53.
        AddRotation(clip, "Body/Arm", Quaternionf(0, 0, 0, 1));
        GameObject& root = NewObject("Root");
        GameObject& part = NewObject("Body", &root);
        GameObject& limb = NewObject("Arm", &part);
        // Recorders sit on both objects, so a second notice sent straight to the arm would show up
        // as an extra entry.
        AddComponent(part, &g_TestRecorderType);
        AddComponent(limb, &g_TestRecorderType);
        Animation& animation = AddAnimation(root, {&clip});
        animation.m_AnimatePhysics = physics;
        animation.EnsureStates();
        Enable(animation, physics ? "Push" : "Walk", 1.0f, 0, 0.5f);
        // The first sample also binds the curves. Clearing the events after it leaves just what an
        // ordinary repeated sample sends.
        animation.Sample();
        TestEvents().clear();
        animation.Sample();
        // The arm hears of it below the body (0x10), from the body's one notice.
        const std::vector<std::string> told =
            physics ? std::vector<std::string>{"OnTransformChanged:Body:0x43", "OnTransformChanged:Arm:0x53"}
                    : std::vector<std::string>{"OnTransformChanged:Body:0x3", "OnTransformChanged:Arm:0x13"};
        EXPECT_EQ(TestEventsStartingWith("OnTransformChanged"), told) << physics;
    }
}

// A non-finite value from one of several states writes nothing for that
// property and names that state's clip.
TEST_F(LegacySamplingTest, ANonFiniteValueInABlendWritesNothingForThatProperty)
{
    AnimationClip& broken = EmptyClip("Broken");
    AddOverflowingPosition(broken, "Body");
    AnimationClip& fine = EmptyClip("Fine");
    AddPosition(fine, "Body", Vector3f(3, 0, 0), Vector3f(3, 0, 0));
    AddPosition(fine, "Tail", Vector3f(4, 0, 0), Vector3f(4, 0, 0));
    Animation& animation = AddAnimation(*walker, {&broken, &fine});
    animation.EnsureStates();
    // Both states have the same weight, so if the bad value were merely skipped Body would end at
    // Fine's 3. It has to keep 7, while Tail, which Fine animates alone, gets its full value of 4.
    Enable(animation, "Broken", 0.5f, 0, 0.5f);
    Enable(animation, "Fine", 0.5f, 0, 0.5f);
    body->GetTransformPtr()->SetLocalPosition(Vector3f(7, 0, 0));
    animation.Sample();
    EXPECT_TRUE(Near(Position(*body), Vector3f(7, 0, 0)));
    EXPECT_TRUE(Near(Position(*tail), Vector3f(4, 0, 0)));
    const std::vector<Report> reports = ReportsWith("not finite");
    ASSERT_EQ(reports.size(), 1u);
    // The report carries the instance id of the clip at fault, even though two clips took part in
    // the blend.
    EXPECT_EQ(reports[0].instanceID, broken.GetInstanceID());
}
} // namespace
} // namespace AnimationTests
