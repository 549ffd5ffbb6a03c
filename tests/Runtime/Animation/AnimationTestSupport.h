/*
 * Prepares the engine once per process and gives each clip test empty logs, an installed state
 * hook and objects that are cleaned up by id. Changes to a clip reach a test on two ways: motion
 * messages go to MotionDependent objects and end up in Received, while linked legacy states are
 * updated by StatesChangedHook, which also logs to HookCalls. Both logs are shared statics, so
 * ClipTest clears them before every test. The Make functions build curve and event records to be
 * put into a clip.
 */
#pragma once

// Clips and what depends on them: a dependent class that records the motion
// messages it receives, legacy-state stand-ins kept in step by a state hook
// that does what the legacy module's does, and clips built in the test.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Kinova/ClipMuscleConstant.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/ObjectTable.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace AnimationTests
{
// Stands in for a named class of the build that has no implementation here,
// so that its message row is free for the dependent's handlers.
inline TypeRecord g_MotionDependentType;

using Range = std::pair<float, float>;

// A static inside an inline function gives one list for the whole program, even when several test
// sources include this header.
inline std::vector<std::string>& Received()
{
    static std::vector<std::string> received;
    return received;
}

// Links into motions as the animator does and records "<name>:<message>".
class MotionDependent : public NamedObject
{
public:
    MotionDependent(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode), dependents(this) {}
    const TypeRecord* GetType() const override { return &g_MotionDependentType; }
    void CleanupBeforeDestroy() override
    {
        // The links to motions are dropped before the base cleanup runs, so that no motion still
        // points at this object when it goes.
        DependentList::Clear(dependents);
        NamedObject::CleanupBeforeDestroy();
    }

    static void OnMessage(Object* receiver, int32_t messageID, MessageData*)
    {
        // The cast holds because this handler is registered only for g_MotionDependentType, whose
        // factory produces MotionDependent objects.
        MotionDependent& self = *static_cast<MotionDependent*>(receiver);
        Received().push_back(std::string(self.GetName()) + ":" +
                             GetMessageHandler().GetMessageIdentifier(messageID).name);
        // Called after the message is logged, so the log is complete even when the callback
        // changes or destroys something. The test guards against an empty function, which would
        // throw when called.
        if (self.onMessage)
            self.onMessage(self);
    }

    DependentList dependents;
    std::function<void(MotionDependent&)> onMessage;
};

// The legacy state's flag: its clip has at least one event.
constexpr uint32_t kStateClipHasEvents = 0x0080;

// What the legacy module keeps per state of a clip.
struct StateStandIn
{
    explicit StateStandIn(AnimationClip* playing) : node(reinterpret_cast<AnimationState*>(this)), clip(playing) {}

    ListNode<AnimationState> node;
    AnimationClip* clip;
    // -1 marks a range that the hook has not filled in yet.
    float rangeStart = -1.0f;
    float rangeEnd = -1.0f;
    uint32_t flags = 0;
    uint32_t pendingDirty = 0;
};

struct HookCall
{
    AnimationClip* clip;
    // The length of the list when the hook was called, before a departing clip's list is emptied.
    size_t states;
};

inline std::vector<HookCall>& HookCalls()
{
    static std::vector<HookCall> calls;
    return calls;
}

// As the legacy module's hook: the states take the range and the event flag
// of a clip that changed, or forget a clip that goes and leave its list.
inline void StatesChangedHook(AnimationClip* clip, List<AnimationState>& states)
{
    HookCalls().push_back(HookCall{clip, states.size()});
    // The loop only changes the states and unlinks none of them, so GetNext stays valid; the list
    // is cleared after it.
    for (ListNode<AnimationState>* node = states.begin(); node != states.end(); node = node->GetNext())
    {
        StateStandIn& state = *reinterpret_cast<StateStandIn*>(node->GetOwner());
        // A null clip means that the clip is going away. In the other case the data is read
        // through the state's own clip pointer, which is still set.
        if (clip != nullptr)
        {
            const std::pair<float, float> range = state.clip->GetRange();
            state.rangeStart = range.first;
            state.rangeEnd = range.second;
            if (state.clip->m_Events.empty())
                state.flags &= ~kStateClipHasEvents;
            else
                state.flags |= kStateClipHasEvents;
        }
        else
        {
            state.clip = nullptr;
            state.flags &= ~kStateClipHasEvents;
        }
        // Set in both cases, because losing a clip changes the bindings as much as a new range or
        // event does.
        state.pendingDirty |= 1;
    }
    if (clip == nullptr)
        states.clear();
}

inline void EnsureAnimationTestEngine()
{
    // The static initializer runs the lambda once, on the first call, however many suites ask for
    // it. The object model has to be started before the class lookup that follows.
    static const bool started = []
    {
        EnsureObjectModelStarted();
        ClassImplementation::Find(&TypeRecords::AnimationClip)->initializeHook();
        // The whole record is copied first and then given its own name and factory; the other way
        // round, the copy would overwrite both.
        g_MotionDependentType = TypeRecords::TextRendering_Font;
        g_MotionDependentType.className = "MotionDependent";
        g_MotionDependentType.factory = &ProduceObject<MotionDependent>;
        for (const MessageId* message : {&kOnDidModifyMotion, &kOnDidDeleteMotion})
            GetMessageHandler().RegisterCallback(&g_MotionDependentType, *message, &MotionDependent::OnMessage,
                                                 nullptr);
        // Comes after the registrations, so that the new handlers are included when the callbacks
        // are resolved.
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

template <class T> dynamic_array<KeyframeTpl<T>> Keys(std::initializer_list<KeyframeTpl<T>> keys)
{
    dynamic_array<KeyframeTpl<T>> array(kMemDynamicArray);
    array.assign(keys.begin(), keys.end());
    return array;
}

// The defaults give a float curve on a sprite's alpha, so a test that cares only about times and
// values passes just the keys.
inline FloatCurve MakeFloatCurve(std::initializer_list<KeyframeFloat> keys, const char* attribute = "m_Alpha",
                                 const TypeRecord* type = &TypeRecords::SpriteRenderer)
{
    FloatCurve record;
    record.path = "Body";
    record.attribute = attribute;
    record.classID = type;
    const dynamic_array<KeyframeFloat> array = Keys<float>(keys);
    record.curve.AssignKeys(array.begin(), array.end());
    return record;
}

inline Vector3Curve MakeVectorCurve(std::initializer_list<KeyframeTpl<Vector3f>> keys, const char* path = "Body")
{
    Vector3Curve record;
    record.path = path;
    const dynamic_array<KeyframeTpl<Vector3f>> array = Keys<Vector3f>(keys);
    record.curve.AssignKeys(array.begin(), array.end());
    return record;
}

inline QuaternionCurve MakeRotationCurve(std::initializer_list<KeyframeTpl<Quaternionf>> keys,
                                         const char* path = "Body")
{
    QuaternionCurve record;
    record.path = path;
    const dynamic_array<KeyframeTpl<Quaternionf>> array = Keys<Quaternionf>(keys);
    record.curve.AssignKeys(array.begin(), array.end());
    return record;
}

inline AnimationEvent MakeEvent(float time, const char* function = "OnStep")
{
    AnimationEvent event;
    event.time = time;
    event.functionName = function;
    return event;
}

class ClipTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureAnimationTestEngine(); }
    void SetUp() override
    {
        // The logs are static and outlive a test, so entries from the one before would be counted
        // here.
        Received().clear();
        HookCalls().clear();
        SetClipStatesChangedHook(&StatesChangedHook);
    }
    void TearDown() override
    {
        // Objects are looked up by id because a test may have destroyed some itself; those are no
        // longer found and are skipped.
        for (int32_t id : m_Made)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        // Removed only after the loop, so clips destroyed during cleanup still go through the
        // hook.
        SetClipStatesChangedHook(nullptr);
    }

    AnimationClip& NewClip(const char* name = "Walk")
    {
        AnimationClip* clip = static_cast<AnimationClip*>(
            CreateObjectFromType(&TypeRecords::AnimationClip, 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        m_Made.push_back(clip->GetInstanceID());
        return *clip;
    }
    MotionDependent& NewDependent(const char* name)
    {
        MotionDependent* dependent = static_cast<MotionDependent*>(
            CreateObjectFromType(&g_MotionDependentType, 0, kMemBaseObject, kCreateObjectDefault));
        dependent->SetName(name);
        m_Made.push_back(dependent->GetInstanceID());
        return *dependent;
    }
    // A fresh muscle clip in the clip's allocator.
    static ClipMuscleConstant& AddMuscleClip(AnimationClip& clip, uint32_t size = sizeof(ClipMuscleConstant))
    {
        // The constant is placed in memory from the clip's own allocator, so the test does not
        // free it. The allocation is always the full structure, whatever size was passed in.
        void* memory = clip.GetClipAllocator().Allocate(sizeof(ClipMuscleConstant), 16);
        ClipMuscleConstant* constant = new (memory) ClipMuscleConstant();
        // The size argument only changes what the clip is told about its muscle data, which lets a
        // test report a size other than the real one.
        clip.SetMuscleClip(constant, size);
        return *constant;
    }
    // Takes an id and not a pointer, so it can be asked after the object has been destroyed.
    static bool IsLive(int32_t instanceID) { return GetObjectTable()->Find(instanceID) != nullptr; }

private:
    std::vector<int32_t> m_Made;
};
} // namespace AnimationTests
