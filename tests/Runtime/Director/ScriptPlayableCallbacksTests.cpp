/*
 * Resolves script classes to callback indexes, delivers callbacks through them, and compares what
 * the scripts recorded with written-out expectations. An index leads through GetCallbackEntry() to
 * an entry with one method per callback slot, and a playable stores the index of its script's
 * class. Some tests deliver a callback directly, others evaluate a graph pass and read the order
 * from Deliveries() or DeliveryLog(). The expected indexes are literal numbers, so they depend on
 * the order in which a test first resolves its classes and on how often the cache was cleared
 * before.
 */
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "tests/Runtime/Director/DirectorTestSupport.h"

#include <cstring>

namespace DirectorTests
{
namespace
{
using ScriptCallbacksTest = DirectorTest;

// An unfilled slot gives "" instead of null, so a test can compare it as a string like the filled
// ones.
const char* SlotName(const ScriptCallbackEntry& entry, PlayableScriptCallback slot)
{
    const Nakri::MethodInfo* method = entry.methods[slot].method;
    return method != nullptr ? method->GetName() : "";
}

// Only overrides below PlayableBehaviour count; each method goes into its
// own slot whatever the lookup order.
TEST_F(ScriptCallbacksTest, TheLookupFindsOverridesBelowPlayableBehaviour)
{
    // The expected indexes are the entry's place, counted from 1, times 4, plus the cache
    // generation. The first entry in generation 0 is therefore 1 * 4 + 0 = 4, the next ones 8 and
    // 12.
    const int16_t recording = ResolveScriptCallbacks(*runtime, &RecordingBehaviour::s_Class);
    EXPECT_EQ(4, recording);
    const ScriptCallbackEntry& entry = GetCallbackEntry(*runtime, recording);
    // The slot number is the subscript here, so the names must stand in the order of the callback
    // enum's values.
    const char* const names[] = {"PrepareFrame",    "ProcessFrame",     "OnPlayableDestroy", "OnPlayableCreate",
                                 "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart",      "OnGraphStop"};
    for (int32_t slot = 0; slot < kScriptCallbackCount; ++slot)
    {
        EXPECT_STREQ(names[slot], SlotName(entry, PlayableScriptCallback(slot))) << slot;
        EXPECT_EQ(&RecordingBehaviour::s_Class, entry.methods[slot].method->GetClass()) << slot;
        EXPECT_EQ(0, entry.methods[slot].flags);
    }

    // One override: an entry with one method.
    const int16_t startOnly = ResolveScriptCallbacks(*runtime, &GraphStartOnlyBehaviour::s_Class);
    EXPECT_EQ(8, startOnly);
    const ScriptCallbackEntry& single = GetCallbackEntry(*runtime, startOnly);
    for (int32_t slot = 0; slot < kScriptCallbackCount; ++slot)
        EXPECT_STREQ(slot == kScriptOnGraphStart ? "OnGraphStart" : "", SlotName(single, PlayableScriptCallback(slot)));

    // A derived class has an entry of its own with the inherited overrides.
    const int16_t derived = ResolveScriptCallbacks(*runtime, &DerivedBehaviour::s_Class);
    // The base class was resolved before, yet the derived class does not share its index 4: it
    // takes the third place, 3 * 4 + 0.
    EXPECT_EQ(12, derived);
    // The entry is separate but the method is not: an inherited override is still the one declared
    // by the base class.
    EXPECT_EQ(&RecordingBehaviour::s_Class,
              GetCallbackEntry(*runtime, derived).methods[kScriptPrepareFrame].method->GetClass());

    // No overrides: -1 without an entry, also the second time.
    const Nakri::ClassInfo* none[] = {&SilentBehaviour::s_Class,
                                      CorvaEngine::Playables::PlayableBehaviour::StaticClass(), &Behaviour::s_Class};
    for (const Nakri::ClassInfo* klass : none)
    {
        EXPECT_EQ(-1, ResolveScriptCallbacks(*runtime, klass)) << klass->GetName();
        EXPECT_EQ(-1, ResolveScriptCallbacks(*runtime, klass)) << klass->GetName();
    }
    // The six failed lookups above added nothing. The three entries are those of the recording,
    // the start-only and the derived class.
    EXPECT_EQ(size_t(3), runtime->GetScriptCallbackEntryCount());
    // A class that is already in the cache gets its old index back and no second entry.
    EXPECT_EQ(4, ResolveScriptCallbacks(*runtime, &RecordingBehaviour::s_Class));
    EXPECT_EQ(size_t(3), runtime->GetScriptCallbackEntryCount());
}

// An instance of a generic class is keyed by its first ancestor that is
// not generic, and looked up from there: its own methods do not count.
TEST_F(ScriptCallbacksTest, AGenericClassIsKeyedByItsParent)
{
    const Nakri::ClassInfo* generic = GenericBehaviour<int32_t>::StaticClass();
    // Without an inflated class the rest would only repeat the ordinary lookup, so the test stops
    // here.
    ASSERT_TRUE(generic->IsInflated());
    EXPECT_EQ(4, ResolveScriptCallbacks(*runtime, generic));
    EXPECT_EQ(4, ResolveScriptCallbacks(*runtime, &RecordingBehaviour::s_Class));
    // The generic class and its parent share one entry, whichever of them is resolved first.
    EXPECT_EQ(size_t(1), runtime->GetScriptCallbackEntryCount());
    EXPECT_EQ(&RecordingBehaviour::s_Class,
              GetCallbackEntry(*runtime, 4).methods[kScriptOnGraphStop].method->GetClass());
    EXPECT_EQ(4, ResolveScriptCallbacks(*runtime, generic));
}

// Indexes carry the generation of their cache; after a clear they lead to
// the empty entry and are not resolved again.
TEST_F(ScriptCallbacksTest, IndexesCarryTheirGeneration)
{
    PlayableGraph& graph = NewGraph();
    Playable& stale = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1);
    // The rest of the test needs the playable to hold place 1 of generation 0, so a different
    // index ends it here.
    ASSERT_EQ(4, stale.GetScriptCallbackIndex());
    // The clear drops the entries and raises the generation, but the playable keeps the index 4 it
    // was given.
    ClearScriptCallbackCache(*runtime);
    EXPECT_EQ(1, runtime->GetCacheGeneration());
    EXPECT_EQ(size_t(0), runtime->GetScriptCallbackEntryCount());
    // Another class now takes place 1, with the index 1 * 4 + 1 = 5. Without the generation in the
    // index, the playable's old 4 would lead to this class's methods.
    EXPECT_EQ(5, ResolveScriptCallbacks(*runtime, &GraphStartOnlyBehaviour::s_Class));
    EXPECT_EQ(9, ResolveScriptCallbacks(*runtime, &RecordingBehaviour::s_Class));

    const ScriptCallbackEntry& empty = GetCallbackEntry(*runtime, 4);
    for (const ScriptCallbackMethod& method : empty.methods)
        EXPECT_EQ(nullptr, method.method);
    // Each index misses for a different reason: 0 has no place, -1 stands for a class without
    // overrides, 13 = 3 * 4 + 1 has the right generation but only two places are filled, and 4 is
    // from generation 0. Comparing addresses shows that all of them share one empty entry.
    for (int16_t index : {int16_t(0), int16_t(-1), int16_t(13), int16_t(4)})
        EXPECT_EQ(&empty, &GetCallbackEntry(*runtime, index)) << index;

    // The script does override the destroy callback, so only the outdated index keeps it from
    // being called.
    stale.OnDestroy();
    EXPECT_TRUE(Deliveries().empty());

    // The generation runs 0 to 3.
    for (int i = 0; i < 3; ++i)
        ClearScriptCallbackCache(*runtime);
    // With the clear at the start of the test these are four: the generation went 1, 2, 3 and back
    // to 0.
    EXPECT_EQ(0, runtime->GetCacheGeneration());
}

// Each callback's arguments: the handle (as the script's Playable), the frame
// record, and for "ProcessFrame" the output's user data.
TEST_F(ScriptCallbacksTest, EachCallbackReceivesItsArguments)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 7);
    const PlayableHandle handle = GetPlayableHandle(playable);
    System::Object* userData = NewScriptingObject(&Behaviour::s_Class);
    // The values checked below differ from each other, so a swapped field shows up. Fractions such
    // as 0.125 and 0.25 are exact in binary, which allows comparing with EXPECT_EQ.
    PlayableFrameInfo info{41,   0.125, 3.0, 1.0f,         9, 48000, ToScriptingObjectPtr(userData), 0.25f,
                           0.5f, 2.0f,  1,   kEvaluatePass};
    struct Case
    {
        PlayableScriptCallback callback;
        const char* method;
        // Whether the callback takes the frame record. If not, the recorded frame must be all zero
        // in the fields checked.
        bool frame;
        // Whether the output's user data must arrive. For the other callbacks null is expected,
        // although the record holds an object.
        bool userData;
    };
    const Case cases[] = {
        {kScriptPrepareFrame, "PrepareFrame", true, false},
        {kScriptProcessFrame, "ProcessFrame", true, true},
        {kScriptOnBehaviourPlay, "OnBehaviourPlay", true, false},
        {kScriptOnBehaviourPause, "OnBehaviourPause", true, false},
        {kScriptOnGraphStart, "OnGraphStart", false, false},
        {kScriptOnGraphStop, "OnGraphStop", false, false},
        {kScriptOnPlayableDestroy, "OnPlayableDestroy", false, false},
        {kScriptOnPlayableCreate, "OnPlayableCreate", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        Deliveries().clear();
        // The frame record is passed for every callback, also for those that take none, so the
        // zeros expected below prove that it is not handed on to them.
        DeliverScriptCallback(playable, c.callback, &info);
        ASSERT_EQ(size_t(1), Deliveries().size());
        const Delivery& delivery = Deliveries()[0];
        EXPECT_EQ(7, delivery.label);
        EXPECT_EQ(c.method, delivery.method);
        EXPECT_EQ(handle, delivery.handle);
        EXPECT_EQ(c.frame ? uint64_t(41) : 0u, delivery.frame.m_FrameID);
        EXPECT_EQ(c.frame ? 0.125 : 0.0, delivery.frame.m_DeltaTime);
        EXPECT_EQ(c.frame ? 0.5f : 0.0f, delivery.frame.m_Weight);
        EXPECT_EQ(c.frame ? 0.25f : 0.0f, delivery.frame.m_EffectiveWeight);
        EXPECT_EQ(c.frame ? 2.0f : 0.0f, delivery.frame.m_EffectiveSpeed);
        EXPECT_EQ(c.userData ? userData : nullptr, delivery.userData);
    }
}

struct FlagCase
{
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // and underscores.
    const char* name;
    FramePassKind kind;
    // The complete set of flags the playable has in this case, since the test clears all others
    // first.
    uint32_t playableFlags;
    int32_t expected;
};

// WithParamInterface only adds the parameter. TestWithParam would bring in testing::Test a second
// time beside the one DirectorTest already has.
class ScriptFrameFlagsTest : public DirectorTest, public testing::WithParamInterface<FlagCase>
{
};

TEST_P(ScriptFrameFlagsTest, TheFlagsWordComesFromThePassAndTheLastAdvance)
{
    const FlagCase& c = GetParam();
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewPlayable(graph);
    // A new playable may start with flags of its own; they would add bits to the result that the
    // case does not list.
    playable.ClearFlags(~0u);
    playable.SetFlags(c.playableFlags);
    PlayableFrameInfo info{};
    info.passKind = c.kind;
    EXPECT_EQ(uint32_t(c.expected), BuildScriptFrameInfo(playable, info).flags);
}

// The bits add up: 1 for a manual pass, 2 when the time was not advanced, 4 for a wrap, 8 for a
// hold at the end. "All" is a manual pass without kPlayableTimeAdvanced, wrapped and stopped, so 1
// + 2 + 4 + 8 = 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptFrameFlagsTest,
    testing::Values(FlagCase{"Advanced", kEvaluatePass, kPlayableTimeAdvanced, 0},
                    FlagCase{"Manual", kManualPass, kPlayableTimeAdvanced, 1}, FlagCase{"TimeSet", kEvaluatePass, 0, 2},
                    FlagCase{"Wrapped", kEvaluatePass, kPlayableTimeAdvanced | kPlayableWrapped, 4},
                    FlagCase{"Held", kEvaluatePass, kPlayableTimeAdvanced | kPlayableStoppedAtEnd, 8},
                    FlagCase{"All", kManualPass, kPlayableWrapped | kPlayableStoppedAtEnd, 15}),
    [](const testing::TestParamInfo<FlagCase>& info) { return info.param.name; });

// Through a pass: SetTime, a wrap and a hold reach the script.
TEST_F(ScriptCallbacksTest, TheFrameFlagsOfThePassReachTheScript)
{
    PlayableGraph& graph = NewGraph();
    Playable& looping = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1);
    Playable& held = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 2);
    Playable& seeked = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 3);
    looping.SetWrapMode(kPlayableLoop);
    looping.SetDuration(1.0);
    held.SetWrapMode(kPlayableClampAtEnd);
    held.SetDuration(1.0);
    for (Playable* playable : {&looping, &held, &seeked})
        NewScriptOutput(graph, playable);
    graph.StepFrameId();
    // The first pass brings all three to 0.75, still short of the duration of 1, so nothing wraps
    // or holds yet.
    EvaluateGraphPass(graph, kEvaluatePass, 0, 0, 0.75);
    // From 0.75 by 0.5: the loop wraps to 0.25, the clamp holds at 1.
    seeked.SetTime(0.25);
    // Drops the first pass's deliveries, so that only the flags of the second pass are collected.
    Deliveries().clear();
    graph.StepFrameId();
    EvaluateGraphPass(graph, kEvaluatePass, 0, 0, 0.5);
    std::vector<int32_t> flags;
    for (const Delivery& delivery : Deliveries())
    {
        if (delivery.method == "PrepareFrame")
            flags.push_back(delivery.frame.m_Flags);
    }
    // One value per playable, in the order their outputs were created: 0.75 + 0.5 = 1.25 wraps
    // (4), the clamp stops at its end (8), and the seeked one was not advanced (2).
    EXPECT_EQ((std::vector<int32_t>{4, 8, 2}), flags);
    EXPECT_DOUBLE_EQ(0.25, looping.GetTime());
    EXPECT_EQ(1.0, held.GetTime());
    // The pass after SetTime() leaves the time as set: 0.25, not 0.25 + 0.5.
    EXPECT_EQ(0.25, seeked.GetTime());
}

// An exception is logged by the invocation and the pass goes on.
TEST_F(ScriptCallbacksTest, AThrowingCallbackIsLoggedAndThePassGoesOn)
{
    PlayableGraph& graph = NewGraph();
    Playable& root = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 1);
    Playable& input = NewScriptPlayable(graph, &RecordingBehaviour::s_Class, 2);
    ASSERT_TRUE(Connect(&input, &root, 0, -1));
    NewScriptOutput(graph, &root);
    // Only the root's PrepareFrame throws. The delivery is recorded before this runs, which is why
    // "1:PrepareFrame" is still in the log below.
    CallbackAction() = [](const Delivery& delivery)
    {
        if (delivery.label == 1 && delivery.method == "PrepareFrame")
            Nakri::RaiseArgumentException("prepare failed");
    };
    graph.StepFrameId();
    EvaluateGraphPass(graph, kEvaluatePass, 0, 0, 0.1);
    // Both of the input's callbacks come after the root's exception, so the walk went on into the
    // inputs.
    EXPECT_EQ((std::vector<std::string>{"1:OnBehaviourPlay", "1:PrepareFrame", "2:OnBehaviourPlay", "2:PrepareFrame"}),
              DeliveryLog());
    int exceptions = 0;
    for (const auto& entry : logs.entries)
        exceptions += entry.message.find("prepare failed") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1, exceptions);
    // The input was advanced as well, so the exception cost it neither its callbacks nor its time.
    EXPECT_EQ(0.1, input.GetTime());
}

// The graph-start and graph-stop flags follow the passes without any script.
TEST_F(ScriptCallbacksTest, GraphFlagsChangeWithoutAScript)
{
    PlayableGraph& graph = NewGraph();
    Playable& native = NewPlayable(graph);
    NewScriptOutput(graph, &native);
    graph.Play();
    Commands();
    EXPECT_TRUE(native.HasFlags(kPlayableGraphStartDelivered));
    EXPECT_FALSE(native.HasFlags(kPlayableGraphStopDelivered));
    graph.Stop();
    Commands();
    // Stopping swaps the pair: one flag is set and the other cleared, so together they tell which
    // of the two came last.
    EXPECT_FALSE(native.HasFlags(kPlayableGraphStartDelivered));
    EXPECT_TRUE(native.HasFlags(kPlayableGraphStopDelivered));
}

// A method whose parameters are not the callback's is reported and not called.
TEST_F(ScriptCallbacksTest, AMethodWithOtherParametersIsRefused)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewScriptPlayable(graph, &MismatchedBehaviour::s_Class, 5);
    NewScriptOutput(graph, &playable);
    ManualEvaluate(graph, 0.1);
    // The refusal is per method: OnBehaviourPlay of the same class has the right parameters and is
    // still called.
    EXPECT_EQ((std::vector<std::string>{"5:OnBehaviourPlay"}), DeliveryLog());
    std::vector<std::string> errors;
    for (const auto& entry : logs.entries)
    {
        if (entry.mode == kLogModeError)
            errors.push_back(entry.message);
    }
    // One error for each refused method, in the order the callbacks came up. The text names the
    // parameters that this callback needs, so the two messages end differently.
    EXPECT_EQ(
        (std::vector<std::string>{
            "Failed to call function OnGraphStart of class MismatchedBehaviour\nThe function must take (Playable).",
            "Failed to call function PrepareFrame of class MismatchedBehaviour\nThe function must take "
            "(Playable, FrameData)."}),
        errors);
}

// Native code attaches a script object; the index is resolved at once.
TEST_F(ScriptCallbacksTest, AttachingAScriptObjectResolvesItsCallbacks)
{
    PlayableGraph& graph = NewGraph();
    Playable& playable = NewPlayable(graph);
    RecordingBehaviour* behaviour = static_cast<RecordingBehaviour*>(NewScriptingObject(&RecordingBehaviour::s_Class));
    behaviour->label = 3;
    EXPECT_TRUE(AttachScriptObject(playable, behaviour));
    EXPECT_EQ(4, playable.GetScriptCallbackIndex());
    EXPECT_FALSE(playable.IsThreadSafe());
    EXPECT_EQ(&RecordingBehaviour::s_Class, playable.GetScriptClass());
    // A callback without a frame record can be delivered with a null one.
    DeliverScriptCallback(playable, kScriptOnGraphStart, nullptr);
    EXPECT_EQ((std::vector<std::string>{"3:OnGraphStart"}), DeliveryLog());

    // Not while the graph plays on jobs.
    Playable& other = NewPlayable(graph);
    // Setting the flag by hand is enough to make the graph count as running; no pass has to be
    // played for it.
    graph.SetFlags(kGraphPlaying);
    // The count below must cover the message of this refusal alone.
    logs.entries.clear();
    EXPECT_FALSE(AttachScriptObject(other, behaviour));
    EXPECT_FALSE(other.HasScriptObject());
    ASSERT_EQ(size_t(1), logs.entries.size());
    EXPECT_EQ("A script object cannot be attached to a playable of a running multi-threaded PlayableGraph. Stop the "
              "PlayableGraph first.",
              logs.entries[0].message);
    graph.ClearFlags(kGraphPlaying);

    // Null takes it away.
    EXPECT_TRUE(AttachScriptObject(playable, nullptr));
    EXPECT_FALSE(playable.HasScriptObject());
    // Without a script object the index is 0, not the -1 of a class without overrides. Both lead
    // to the empty entry.
    EXPECT_EQ(0, playable.GetScriptCallbackIndex());
    EXPECT_TRUE(playable.IsThreadSafe());
}
} // namespace
} // namespace DirectorTests
