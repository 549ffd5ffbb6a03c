/*
 * Builds a small set of linked animator assets in memory, adds them to a serialized file, and
 * turns three of them into fuzz seeds. The caller owns the fixture and must pair its making with
 * the matching destroy call. Transitions, motions and the root-motion node are named by index into
 * the arrays handed to the assets, so the order in which those arrays are filled is part of the
 * data. Controllers with state-machine behaviours take a separate path, which checks the
 * behaviours before it adds the first object.
 */
#include "tools/DataBuilder/AnimatorAssetWriter.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tools/DataBuilder/ScriptObjectWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <unordered_set>

namespace
{
// The created object is cast to T without a check, so T::GetTypeStatic must name T itself. Reset
// runs before SetName so that it cannot undo the name.
template <class T> T* NewAnimatorAsset(const char* name)
{
    T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    object->SetName(name);
    return object;
}

// The parent is an index into the same node array, -1 for the root. The path is spelled in full
// from below the root: "Hips/Spine" goes with parent 1, the index of "Hips".
AvatarNode FixtureAvatarNode(const char* path, int32_t parent, float height)
{
    AvatarNode node;
    node.m_Path = path;
    node.m_ParentIndex = parent;
    node.m_Position = Vector3f(0.0f, height, 0.0f);
    return node;
}

// The destination is an index into the states of the machine that holds the transition, not a name
// or an identifier.
AnimatorTransitionRecord FixtureTransition(uint32_t destination, uint32_t mode, const char* parameter, float threshold)
{
    AnimatorTransitionRecord transition;
    transition.m_Destination = destination;
    transition.m_Duration = 0.25f;
    transition.m_HasFixedDuration = true;
    AnimatorConditionRecord condition;
    condition.m_Mode = mode;
    condition.m_Parameter = parameter;
    condition.m_Threshold = threshold;
    transition.m_Conditions.push_back(condition);
    return transition;
}
} // namespace

// The controller comes last because its description refers to the clips, which must exist by then.
AnimatorAssetFixture MakeAnimatorAssetFixture()
{
    AnimatorAssetFixture fixture;
    fixture.avatar = NewAnimatorAsset<Avatar>("Walker");
    dynamic_array<AvatarNode> nodes(kMemTempAlloc);
    nodes.push_back(FixtureAvatarNode("", -1, 0.0f));
    nodes.push_back(FixtureAvatarNode("Hips", 0, 1.0f));
    nodes.push_back(FixtureAvatarNode("Hips/Spine", 1, 0.5f));
    // The second argument is an index into nodes, so a node inserted before "Hips" would move the
    // root motion to another node.
    fixture.avatar->SetNodes(nodes, 1);

    fixture.mask = NewAnimatorAsset<AvatarMask>("UpperBody");
    fixture.mask->SetBodyPart(kinova::kMaskBody, true);
    fixture.mask->SetBodyPart(kinova::kMaskHead, true);
    fixture.mask->AddElement(core::string("Hips/Spine"), 1.0f);

    fixture.clips[0] = NewAnimatorAsset<AnimationClip>("Idle");
    fixture.clips[1] = NewAnimatorAsset<AnimationClip>("Walk");

    fixture.controller = NewAnimatorAsset<RuntimeAnimatorController>("Locomotion");
    dynamic_array<AnimatorParameterRecord> parameters(kMemTempAlloc);
    AnimatorParameterRecord speed;
    speed.m_Name = "Speed";
    speed.m_Type = kinova::kValueFloat;
    parameters.push_back(speed);
    AnimatorParameterRecord stop;
    stop.m_Name = "Stop";
    stop.m_Type = kinova::kValueTrigger;
    parameters.push_back(stop);
    dynamic_array<AnimatorLayerRecord> layers(kMemTempAlloc);
    AnimatorLayerRecord base;
    base.m_Name = "Base";
    layers.push_back(base);
    dynamic_array<AnimatorStateMachineRecord> machines(kMemTempAlloc);
    AnimatorStateMachineRecord machine;
    machine.m_Name = "Base";
    AnimatorStateRecord idle;
    idle.m_Name = "Idle";
    // An index into the clip array passed to SetDescription, not into the states; the two agree
    // because both list Idle first.
    idle.m_Motion = 0;
    // State 1 is Walk, which is pushed second below. Swapping the two pushes into m_States would
    // make each state lead to itself.
    idle.m_Transitions.push_back(FixtureTransition(1, kinova::kConditionGreater, "Speed", 0.5f));
    AnimatorStateRecord walk;
    walk.m_Name = "Walk";
    walk.m_Motion = 1;
    walk.m_Transitions.push_back(FixtureTransition(0, kinova::kConditionIf, "Stop", 0.0f));
    machine.m_States.push_back(idle);
    machine.m_States.push_back(walk);
    machines.push_back(machine);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    for (AnimationClip* clip : fixture.clips)
        clips.push_back(PPtr<AnimationClip>(clip));
    fixture.controller->SetDescription(parameters, layers, machines, clips);
    return fixture;
}

// Destroys in the reverse order of creation, so the clips outlive the controller that refers to
// them. Null members are skipped and the fixture is emptied at the end, so a partly filled fixture
// is accepted and a second call does nothing.
void DestroyAnimatorAssetFixture(AnimatorAssetFixture& fixture)
{
    Object* objects[] = {fixture.controller, fixture.clips[1], fixture.clips[0], fixture.mask, fixture.avatar};
    for (Object* object : objects)
        if (object != nullptr)
            DestroySingleObject(object);
    fixture = AnimatorAssetFixture();
}

// Each pointer of the fixture must be set, as all are dereferenced. With firstIdentifier 1 the
// avatar gets 1, the mask 2, Idle 3, Walk 4 and the controller 5.
void AddAnimatorAssetFixture(SerializedFileWriter& file, const AnimatorAssetFixture& fixture, int64_t firstIdentifier)
{
    int64_t identifier = firstIdentifier;
    file.AddObject(*fixture.avatar, identifier++);
    file.AddObject(*fixture.mask, identifier++);
    for (AnimationClip* clip : fixture.clips)
        file.AddObject(*clip, identifier++);
    file.AddObject(*fixture.controller, identifier++);
}

// Works in two passes: the first resolves each behaviour and its script, so a missing one is found
// while the file is still untouched; the second adds the objects. Two behaviours sharing one
// script, from identifier 10, give script 10, behaviours 11 and 12, controller 13, and 14 as the
// next free identifier.
bool AddAnimatorControllerWithBehaviours(SerializedFileWriter& file, ScriptObjectWriter& scripts,
                                         RuntimeAnimatorController& controller, int64_t firstIdentifier,
                                         int64_t* nextIdentifier)
{
    std::vector<MonoBehaviour*> behaviours;
    for (int32_t id : controller.GetBehaviours())
    {
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(id).Resolve();
        if (behaviour == nullptr || PPtr<MonoScript>(behaviour->GetScriptInstanceID()).Resolve() == nullptr)
        {
            LogReportFormat(kLogModeError, controller.GetInstanceID(),
                            "The animator controller '%s' has a state-machine behaviour without a script; it is "
                            "not written",
                            controller.GetName());
            return false;
        }
        behaviours.push_back(behaviour);
    }
    int64_t identifier = firstIdentifier;
    std::unordered_set<int32_t> added;
    for (MonoBehaviour* behaviour : behaviours)
    {
        MonoScript* script = PPtr<MonoScript>(behaviour->GetScriptInstanceID()).Resolve();
        // The insert succeeds once per script, so a shared script uses up a single identifier.
        if (added.insert(script->GetInstanceID()).second)
            scripts.AddScript(*script, identifier++);
        // A failure here leaves the objects added so far in the file, without the controller, and
        // nextIdentifier is not written.
        if (!scripts.AddScriptComponent(*behaviour, identifier++))
            return false;
    }
    file.AddObject(controller, identifier++);
    if (nextIdentifier != nullptr)
        *nextIdentifier = identifier;
    return true;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildAnimatorAssetSeeds()
{
    AnimatorAssetFixture fixture = MakeAnimatorAssetFixture();
    // Outside a file a clip reference is stored as its instance ID, which
    // differs from run to run: the seeds keep two references to none.
    RuntimeAnimatorController& controller = *fixture.controller;
    // Two empty references, rather than none, keep the clip count at 2, so the motion indices 0
    // and 1 of the states stay in range.
    controller.SetDescription(controller.GetParameters(), controller.GetLayers(), controller.GetStateMachines(),
                              dynamic_array<PPtr<AnimationClip>>(2, PPtr<AnimationClip>(), kMemTempAlloc));
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    Object* objects[] = {fixture.avatar, fixture.mask, fixture.controller};
    const char* names[] = {"avatar", "mask", "controller"};
    // kind picks the object and the name and is also the class number in the mode byte, so both
    // arrays must keep this order. The swapped controller seed starts with 2 | 4 = 6.
    for (uint8_t kind = 0; kind < 3; ++kind)
        for (bool big : {false, true})
        {
            std::vector<uint8_t> seed{uint8_t(kind | (big ? 4 : 0))};
            const std::vector<uint8_t> bytes = WriteObjectStreamBytes(*objects[kind], big);
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            seeds.emplace_back(std::string(names[kind]) + (big ? "-swapped" : ""), std::move(seed));
        }
    DestroyAnimatorAssetFixture(fixture);
    return seeds;
}
