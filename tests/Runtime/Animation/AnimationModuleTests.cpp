/*
 * Checks the start-up and shutdown of the legacy animation module and the global state it fills:
 * player loop phases, hooks, the network state provider and custom bindings. This state is
 * process-wide, so tests that change it restore it afterwards or reset it before they begin. Other
 * tests drive an Animation component with a test clock and read the times of its states. The last
 * test needs no module and checks how floats and bools are written through bound pointers.
 */
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Animation/Kinova/MuscleCurveNames.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Animation/AnimationComponentTestSupport.h"

#include <cmath>
#include <cstring>

namespace AnimationTests
{
namespace
{
class ModuleTest : public AnimationComponentTest
{
protected:
    // A static function is hidden rather than overridden, so the base version has to be called by
    // name before the runtime is initialised once for the suite.
    static void SetUpTestSuite()
    {
        AnimationComponentTest::SetUpTestSuite();
        InitializeAnimationRuntime();
    }
};

// A binding that accepts one attribute and records who asked.
class NamedBinding : public IAnimationBinding
{
public:
    // Keeps the pointer without copying the text, so the string must outlive the binding; the
    // tests pass literals.
    explicit NamedBinding(const char* accepted) : m_Accepted(accepted) {}
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Counts the question before comparing, so asked also grows when the answer is no. The binding
    // passed in is left as it came.
    bool GenerateBinding(const char* attribute, bool, GenericBinding&) const override
    {
        ++asked;
        return std::strcmp(attribute, m_Accepted) == 0;
    }
    const void* BindValue(Object&, const GenericBinding&, BoundCurve&) const override { return nullptr; }
    // Mutable because GenerateBinding is const.
    mutable int asked = 0;

private:
    const char* m_Accepted;
};

TEST_F(ModuleTest, TheClassIsRegisteredWithItsFactoryPhasesAndProvider)
{
    EXPECT_EQ(TypeRecords::Animation.persistentTypeID, 111);
    EXPECT_TRUE(TypeRecords::Animation.IsDerivedFrom(&TypeRecords::Behaviour));
    const ClassImplementation* implementation = ClassImplementation::Find(&TypeRecords::Animation);
    ASSERT_NE(implementation, nullptr);
    EXPECT_NE(implementation->factory, nullptr);
    // A reference to the live table, so the checks after the cleanup see the emptied slots.
    PlayerLoopTable& table = GetPlayerLoopTable();
    EXPECT_EQ(table.slots[kAnimationFixedUpdateSlot], &AnimationFixedUpdatePhase);
    EXPECT_EQ(table.slots[kAnimationUpdateSlot], &AnimationUpdatePhase);
    EXPECT_NE(GetIAnimationStateNetworkProvider(), nullptr);
    EXPECT_EQ(GetClipStatesChangedHook(), &AnimationStatesClipChanged);

    // Run by hand: cleanup must clear both slots, the provider and the clip hook. The two calls at
    // the end restore this shared state for the tests that follow.
    implementation->cleanupHook();
    EXPECT_EQ(table.slots[kAnimationFixedUpdateSlot], nullptr);
    EXPECT_EQ(table.slots[kAnimationUpdateSlot], nullptr);
    EXPECT_EQ(GetIAnimationStateNetworkProvider(), nullptr);
    EXPECT_EQ(GetClipStatesChangedHook(), nullptr);
    implementation->initializeHook();
    SetClipStatesChangedHook(&AnimationStatesClipChanged);
}

TEST_F(ModuleTest, ThePhasesRunOnlyWhileTheLoopPlays)
{
    AnimationClip& clip = NewClip("Walk");
    Animation& animation = NewAnimation({&clip});
    animation.Play(core::string("Walk"), Animation::kPlayStopSameLayer);
    ASSERT_TRUE(animation.IsInUpdateList());
    AdvanceTo(0.5);
    // While the loop is not playing, the phase must leave the time at 0 although the clock has
    // moved to 0.5. The direct list update further down has no such condition and advances the
    // state by 0.5.
    ASSERT_FALSE(IsPlayingThisFrame());
    GetPlayerLoopTable().slots[kAnimationUpdateSlot]();
    EXPECT_EQ(animation.GetState(core::string("Walk"))->time, 0.0);
    UpdateAnimationList(0.5);
    EXPECT_DOUBLE_EQ(animation.GetState(core::string("Walk"))->time, 0.5);
}

TEST_F(ModuleTest, PhysicsComponentsAdvanceOnlyInTheFixedStep)
{
    AnimationClip& clip = NewClip("Walk");
    Animation& animation = NewAnimation({&clip});
    animation.m_AnimatePhysics = true;
    animation.Play(core::string("Walk"), Animation::kPlayStopSameLayer);
    // Called after m_AnimatePhysics is set, so that the component is entered in the physics list.
    animation.AddToManager();
    // Without this check, the time of 0 below could also come from a component that is in no list.
    ASSERT_FALSE(GetAnimationPhysicsList().empty());
    UpdateAnimationList(0.25);
    EXPECT_EQ(animation.GetState(core::string("Walk"))->time, 0.0);
}

TEST_F(ModuleTest, TheNetworkProviderBuildsStatesAndRetimesThemInSinglePrecision)
{
    AnimationClip& walk = NewClip("Walk");
    AnimationClip& run = NewClip("Run");
    Animation& animation = NewAnimation({&walk, &run});
    IAnimationStateNetworkProvider& provider = *GetIAnimationStateNetworkProvider();
    ASSERT_EQ(provider.GetStateCount(animation), 2);
    AdvanceTo(3.0);
    // Each record holds the enabled flag, the weight and the time, in that order.
    const AnimationStateNetworkRecord in[] = {{1, 0.25f, 1.0f}, {0, 0.5f, 0.75f}};
    provider.SetStates(animation, in, 2);
    const AnimationState& first = *animation.GetStates()[0];
    EXPECT_TRUE(first.IsEnabled());
    // Enabled now: the time it spent disabled does not count.
    EXPECT_EQ(first.lastUpdateTime, Now());
    EXPECT_EQ(first.time, 1.0);
    EXPECT_TRUE(first.HasFlag(AnimationState::kTimeWasSet));
    // Floats just above 1 are about 1.2e-7 apart, so the extra 1e-9 is lost in the record and the
    // time reads exactly 1.
    animation.GetStates()[0]->time = 1.0 + 1e-9;
    AnimationStateNetworkRecord out[2] = {};
    provider.GetStates(animation, out, 2);
    EXPECT_EQ(out[0].enabled, 1);
    EXPECT_EQ(out[0].time, 1.0f);
    EXPECT_EQ(out[0].weight, 0.25f);
    EXPECT_EQ(out[1].enabled, 0);
    EXPECT_EQ(out[1].time, 0.75f);
}

TEST_F(ModuleTest, StartUpRegistersTheModuleAndTheBindingsShutdownRemovesThem)
{
    // Starts from a stopped module, so the interface found later comes from the hooks invoked
    // here.
    ShutdownAnimationModule();
    ASSERT_EQ(GetIAnimation(), nullptr);
    // A separate set of callbacks, so that invoking the hooks runs just what this registration
    // added.
    GlobalCallbacks callbacks{};
    RegisterLegacyAnimationModule(callbacks);
    callbacks.moduleInitializeHooks.Invoke();
    ASSERT_NE(GetIAnimation(), nullptr);
    for (int32_t type : {21, 22, 23, 24, 28})
        EXPECT_NE(GetCustomAnimationBinding(type), nullptr) << type;
    EXPECT_NE(GetAnimationStateScriptingObjectFunction(), nullptr);
    AnimationClip& clip = NewClip("Walk");
    // Compares addresses: the module hands out the clip's own constant, not a copy.
    EXPECT_EQ(GetIAnimation()->GetClipBindingConstant(&clip), &clip.GetBindingConstant());
    EXPECT_EQ(GetIAnimation()->GetClipBindingConstant(nullptr), nullptr);
    callbacks.moduleCleanupHooks.Invoke();
    EXPECT_EQ(GetIAnimation(), nullptr);
    for (int32_t type : {21, 22, 23, 24, 28})
        EXPECT_EQ(GetCustomAnimationBinding(type), nullptr) << type;
    EXPECT_EQ(GetAnimationStateScriptingObjectFunction(), nullptr);
}

TEST_F(ModuleTest, ABindingNumberOutsideTheTableIsRefused)
{
    StartAnimationModule();
    NamedBinding binding("x");
    // -1 and 31 lie just outside the two ends of the range. The reports are cleared in each round,
    // so the count of one belongs to the current number.
    for (int32_t number : {-1, 31, 1000})
    {
        reports.clear();
        GetIAnimation()->RegisterCustomBinding(&TypeRecords::Renderer, number, &binding);
        ASSERT_EQ(ReportsWith("outside 0-30").size(), 1u) << number;
        EXPECT_EQ(ReportsWith("outside 0-30")[0].mode, kLogModeError);
    }
    ShutdownAnimationModule();
}

TEST_F(ModuleTest, TheModuleMessagesAreDefined)
{
    EXPECT_STREQ(kOnDidModifyAnimatorController.name, "OnDidModifyAnimatorController");
    EXPECT_STREQ(kOnDidModifyOverrideClip.name, "OnDidModifyOverrideClip");
}

TEST_F(ModuleTest, GenericBindingsHashTheirNamesAndAskTheRegisteredBindingsInOrder)
{
    GenericBindingCache& cache = *GetGenericBindingCache();
    // The names are built before RootT.x is looked up; it then resolves to the index 7 with custom
    // type 8.
    BuildMuscleCurveNames();
    const GenericBinding muscle = cache.CreateGenericBinding("", &TypeRecords::Animator, 0, "RootT.x", false);
    EXPECT_EQ(muscle.attribute, 7u);
    EXPECT_EQ(muscle.customType, 8);

    // Registered for Renderer (a base of SpriteRenderer) first, then for the
    // class itself: the first that answers wins.
    NamedBinding base("m_Glow");
    NamedBinding exact("m_Glow");
    RegisterCustomAnimationBinding(TypeRecords::Renderer, 29, &base);
    // Both bindings accept m_Glow, so the order of registration decides. The first match ends the
    // search, and the second is not asked.
    RegisterCustomAnimationBinding(TypeRecords::SpriteRenderer, 30, &exact);
    const GenericBinding glow =
        cache.CreateGenericBinding("Body/Arm", &TypeRecords::SpriteRenderer, 0, "m_Glow", false);
    EXPECT_EQ(glow.customType, 29);
    EXPECT_EQ(glow.path, ComputeCrc32("Body/Arm"));
    EXPECT_EQ(glow.typeID, TypeRecords::SpriteRenderer.persistentTypeID);
    EXPECT_EQ(exact.asked, 0);
    // A class the registration does not cover is not asked.
    const int before = base.asked;
    const GenericBinding other = cache.CreateGenericBinding("", &TypeRecords::Transform, 0, "m_Glow", false);
    // 0 means that no custom binding took the attribute.
    EXPECT_EQ(other.customType, 0);
    EXPECT_EQ(base.asked, before);
    // Both bindings are locals registered by address, so they must leave the table before this
    // function returns.
    UnregisterCustomAnimationBinding(29);
    UnregisterCustomAnimationBinding(30);
}

// The cases form a sequence: field and flag keep their values from one to the next, so 0.5 reports
// a change the first time and none the second.
TEST(BoundFloat, FloatsStoreBoolsUseTheDeadZoneAndChangesAreReported)
{
    float field = 0.0f;
    uint8_t flag = 0;
    BoundGenericCurve asFloat;
    asFloat.kind = kBoundGenericFloat;
    asFloat.value = &field;
    BoundGenericCurve asBool;
    asBool.kind = kBoundGenericBool;
    asBool.value = &flag;
    const struct
    {
        float value;
        bool floatChanged;
        // A bool is false from -0.001 to 0.001 inclusive, so 0.001 stores 0 and -0.0011 stores 1.
        // The last step, from -0.001 to 0, changes the float but not the flag.
        uint8_t stored;
        bool boolChanged;
    } cases[] = {{0.5f, true, 1, true},     {0.5f, false, 1, false},  {0.001f, true, 0, true},
                 {-0.0011f, true, 1, true}, {-0.001f, true, 0, true}, {0.0f, true, 0, false}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(SetBoundFloat(asFloat, c.value), c.floatChanged) << c.value;
        EXPECT_EQ(field, c.value);
        EXPECT_EQ(SetBoundFloat(asBool, c.value), c.boolChanged) << c.value;
        EXPECT_EQ(flag, c.stored) << c.value;
        // Reading a bool gives 1 or 0, not the number that was written.
        EXPECT_EQ(GetBoundFloat(asBool), c.stored ? 1.0f : 0.0f);
    }
}
} // namespace
} // namespace AnimationTests
