/*
 * Turns an animator controller's serialized records into the ControllerConstant the Kinova runtime
 * plays, and keeps the nodes using it in step. BuildConstant checks the records, lays the constant
 * out in m_Allocator through the BuildController helpers, has it validated, and then derives the
 * name table and the behaviour lookup. Loading and SetDescription rebuild the whole constant,
 * while SetBehaviours renews just the lookup. In both cases the attached nodes drop the controller
 * before the constant or lookup is replaced and take it again afterwards. The animation set is
 * made on request and goes away with the constant.
 */
#include "Runtime/Animation/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorControllerPlayable.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Kinova/AnimationSetBindings.h"
#include "Runtime/Animation/Kinova/BlendTree.h"
#include "Runtime/Animation/Kinova/NameHash.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr size_t kControllerAllocatorBlockSize = 4096;

// Returns null for a count of zero as well as for a refused allocation, so a caller whose count
// may be zero has to test the count too, as BuildControllerValues does. Items are
// value-initialized, so plain numbers start at zero.
template <class T> T* NewControllerArray(uint32_t count, kinova::memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T) * count, alignof(T));
    if (block == nullptr)
        return nullptr;
    T* items = static_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i)
        new (items + i) T();
    return items;
}

// count empty offsets; false when the allocator refuses.
template <class T>
bool NewControllerList(kinova::BlobList<T>& list, uint32_t count, kinova::memory::Allocator& allocator)
{
    // The count is set before the slots exist, so after a refusal the list has a count without
    // data. Callers must then give up the whole build, which ends in ReleaseConstant.
    list.m_Count = count;
    if (count == 0)
        return true;
    OffsetPtr<T>* slots = NewControllerArray<OffsetPtr<T>>(count, allocator);
    if (slots == nullptr)
        return false;
    list.m_Data.Set(slots);
    return true;
}

// Guards BuildControllerValues, which numbers whatever is neither float nor int among the bools:
// an unknown type would get a bool slot there without an error.
bool IsControllerParameterType(uint32_t type)
{
    return type == kinova::kValueFloat || type == kinova::kValueInt || type == kinova::kValueBool ||
           type == kinova::kValueTrigger;
}

// BuildControllerConditions copies the mode into the constant unchanged, so an unknown one has to
// be refused beforehand.
bool IsControllerConditionMode(uint32_t mode)
{
    return mode == kinova::kConditionIf || mode == kinova::kConditionIfNot || mode == kinova::kConditionGreater ||
           mode == kinova::kConditionLess || mode == kinova::kConditionEquals || mode == kinova::kConditionNotEqual;
}

// A destination is a state index, or kSelectorDestinationBase plus a selector index. With 4
// states, 2 selectors and a base above both, 3 and base + 1 pass while 4 and base + 2 fail. The
// comparison with the base comes before the subtraction because the numbers are unsigned and a
// smaller destination would wrap round.
bool IsControllerDestinationValid(uint32_t destination, uint32_t stateCount, uint32_t selectorCount)
{
    return destination < stateCount || (destination >= kinova::kSelectorDestinationBase &&
                                        destination - kinova::kSelectorDestinationBase < selectorCount);
}

// One infinite or NaN threshold fails the whole list; an empty list is valid.
bool AreControllerConditionsValid(const dynamic_array<AnimatorConditionRecord>& conditions)
{
    for (const AnimatorConditionRecord& condition : conditions)
        if (!IsControllerConditionMode(condition.m_Mode) || !std::isfinite(condition.m_Threshold))
            return false;
    return true;
}

// Destinations are checked against the counts of the state machine that owns the list, so a
// transition cannot lead into another machine. The times have to be finite, with no limit on sign
// or size.
bool AreControllerTransitionsValid(const dynamic_array<AnimatorTransitionRecord>& transitions, uint32_t stateCount,
                                   uint32_t selectorCount)
{
    for (const AnimatorTransitionRecord& transition : transitions)
    {
        if (!IsControllerDestinationValid(transition.m_Destination, stateCount, selectorCount) ||
            !std::isfinite(transition.m_Duration) || !std::isfinite(transition.m_Offset) ||
            !std::isfinite(transition.m_ExitTime) || !AreControllerConditionsValid(transition.m_Conditions))
            return false;
    }
    return true;
}

// A machine without states is valid whatever its default state says; otherwise the default has to
// be a plain state index, not a selector destination.
bool IsControllerStateMachineValid(const AnimatorStateMachineRecord& stateMachine)
{
    const uint32_t stateCount = uint32_t(stateMachine.m_States.size());
    const uint32_t selectorCount = uint32_t(stateMachine.m_Selectors.size());
    bool valid = (stateCount == 0 || stateMachine.m_DefaultState < stateCount) &&
                 AreControllerTransitionsValid(stateMachine.m_AnyStateTransitions, stateCount, selectorCount);
    for (const AnimatorStateRecord& state : stateMachine.m_States)
    {
        // Once valid is false the && chains skip the remaining checks. Motions and thresholds must
        // pair up one to one, because BuildControllerBlendTree reads both with the same index.
        valid = valid && std::isfinite(state.m_Speed) &&
                AreControllerTransitionsValid(state.m_Transitions, stateCount, selectorCount) &&
                state.m_BlendMotions.size() == state.m_BlendThresholds.size();
        // Thresholds may repeat but not fall: 0, 0.5, 0.5 passes, while 0.5, 0 fails at i = 1. The
        // i == 0 test keeps the first entry from reading before the array.
        for (size_t i = 0; valid && i < state.m_BlendThresholds.size(); ++i)
            valid = std::isfinite(state.m_BlendThresholds[i]) &&
                    (i == 0 || state.m_BlendThresholds[i - 1] <= state.m_BlendThresholds[i]);
    }
    // Selector transitions have their own record type, without times, so they are checked here
    // instead of by AreControllerTransitionsValid.
    for (const AnimatorSelectorRecord& selector : stateMachine.m_Selectors)
        for (const AnimatorSelectorTransitionRecord& transition : selector.m_Transitions)
            valid = valid && IsControllerDestinationValid(transition.m_Destination, stateCount, selectorCount) &&
                    AreControllerConditionsValid(transition.m_Conditions);
    return valid;
}

bool BuildControllerConditions(kinova::BlobList<kinova::ConditionConstant>& list,
                               const dynamic_array<AnimatorConditionRecord>& records,
                               kinova::memory::Allocator& allocator)
{
    if (!NewControllerList(list, uint32_t(records.size()), allocator))
        return false;
    for (uint32_t c = 0; c < records.size(); ++c)
    {
        kinova::ConditionConstant* condition = kinova::memory::NewRecord<kinova::ConditionConstant>(allocator);
        if (condition == nullptr)
            return false;
        condition->m_Mode = records[c].m_Mode;
        // A condition refers to its parameter by the CRC-32 of the name, the hash
        // BuildControllerValues stores for the parameter itself, so the two have to keep using the
        // same function.
        condition->m_ParameterID = ComputeCrc32(records[c].m_Parameter.c_str());
        condition->m_Threshold = records[c].m_Threshold;
        list.m_Data.Get()[c].Set(condition);
    }
    return true;
}

// Serves both a state's transitions and a machine's any-state transitions. Slot i holds record i,
// so the order is kept. After a refused allocation the list stays part-filled, and the false
// result travels up to BuildConstant, which drops the whole layout.
bool BuildControllerTransitions(kinova::BlobList<kinova::TransitionConstant>& list,
                                const dynamic_array<AnimatorTransitionRecord>& records,
                                kinova::memory::Allocator& allocator)
{
    if (!NewControllerList(list, uint32_t(records.size()), allocator))
        return false;
    for (uint32_t i = 0; i < records.size(); ++i)
    {
        const AnimatorTransitionRecord& record = records[i];
        kinova::TransitionConstant* transition = kinova::memory::NewRecord<kinova::TransitionConstant>(allocator);
        if (transition == nullptr || !BuildControllerConditions(transition->m_Conditions, record.m_Conditions, allocator))
            return false;
        list.m_Data.Get()[i].Set(transition);
        transition->m_Destination = record.m_Destination;
        transition->m_Duration = record.m_Duration;
        transition->m_Offset = record.m_Offset;
        transition->m_ExitTime = record.m_ExitTime;
        transition->m_HasExitTime = record.m_HasExitTime;
        transition->m_HasFixedDuration = record.m_HasFixedDuration;
    }
    return true;
}

// The one-leaf tree of a state that plays one clip.
kinova::BlendTreeConstant* BuildControllerClipTree(int32_t clip, kinova::memory::Allocator& allocator)
{
    // Both records are requested before one common test. If just one of them is refused, the other
    // is not freed by itself but goes with the rest of the allocator.
    kinova::BlendTreeConstant* tree = kinova::memory::NewRecord<kinova::BlendTreeConstant>(allocator);
    kinova::BlendTreeNodeConstant* leaf = kinova::memory::NewRecord<kinova::BlendTreeNodeConstant>(allocator);
    if (tree == nullptr || leaf == nullptr || !NewControllerList(tree->m_NodeArray, 1, allocator))
        return nullptr;
    leaf->m_ClipID = clip;
    leaf->m_Duration = 1.0f;
    tree->m_NodeArray.m_Data.Get()[0].Set(leaf);
    return tree;
}

// The state's 1-D tree: a root over one leaf per clip.
kinova::BlendTreeConstant* BuildControllerBlendTree(const AnimatorStateRecord& record,
                                                    kinova::memory::Allocator& allocator)
{
    // Needs at least one motion: with none, both arrays would be null and the function would fail
    // as if memory had run out. BuildControllerState calls it for states whose m_BlendMotions is
    // not empty.
    const uint32_t count = uint32_t(record.m_BlendMotions.size());
    kinova::BlendTreeConstant* tree = kinova::memory::NewRecord<kinova::BlendTreeConstant>(allocator);
    kinova::BlendTreeNodeConstant* root = kinova::memory::NewRecord<kinova::BlendTreeNodeConstant>(allocator);
    kinova::Blend1dConstant* blend = kinova::memory::NewRecord<kinova::Blend1dConstant>(allocator);
    uint32_t* children = NewControllerArray<uint32_t>(count, allocator);
    float* thresholds = NewControllerArray<float>(count, allocator);
    if (tree == nullptr || root == nullptr || blend == nullptr || children == nullptr || thresholds == nullptr ||
        !NewControllerList(tree->m_NodeArray, count + 1, allocator))
        return nullptr;
    root->m_BlendType = kinova::kBlend1d;
    root->m_BlendEventID = ComputeCrc32(record.m_BlendParameter.c_str());
    // Node 0 is the root, so leaf i sits in slot i + 1. Clips 4, 7 and 9 give four nodes and the
    // child indexes 1, 2 and 3, each threshold under the same i as its child.
    for (uint32_t i = 0; i < count; ++i)
    {
        kinova::BlendTreeNodeConstant* leaf = kinova::memory::NewRecord<kinova::BlendTreeNodeConstant>(allocator);
        if (leaf == nullptr)
            return nullptr;
        leaf->m_ClipID = record.m_BlendMotions[i];
        leaf->m_Duration = 1.0f;
        tree->m_NodeArray.m_Data.Get()[i + 1].Set(leaf);
        children[i] = i + 1;
        thresholds[i] = record.m_BlendThresholds[i];
    }
    // These lists hold plain values, not offsets, so NewControllerList does not fit and count and
    // data are set by hand.
    root->m_ChildIndices.m_Count = count;
    root->m_ChildIndices.m_Data.Set(children);
    blend->m_ChildThresholdArray.m_Count = count;
    blend->m_ChildThresholdArray.m_Data.Set(thresholds);
    root->m_Blend1dData.Set(blend);
    tree->m_NodeArray.m_Data.Get()[0].Set(root);
    return tree;
}

// motions: the state's clip in each motion set, -1 for none.
bool BuildControllerState(kinova::StateConstant& state, const AnimatorStateRecord& record, uint32_t pathId,
                          const dynamic_array<int32_t>& motions, kinova::memory::Allocator& allocator)
{
    if (!BuildControllerTransitions(state.m_TransitionConstantArray, record.m_Transitions, allocator))
        return false;
    const uint32_t motionSets = uint32_t(motions.size());
    int32_t* indices = NewControllerArray<int32_t>(motionSets, allocator);
    // The trees are counted first because their list needs its final size up front. Motions 3, -1
    // and 5 give two trees and the indexes 0, -1 and 1.
    uint32_t treeCount = 0;
    for (int32_t motion : motions)
        treeCount += motion >= 0 ? 1 : 0;
    // The caller always puts the base motion first, so motionSets is at least 1 and a null here
    // means a refused allocation.
    if (indices == nullptr || !NewControllerList(state.m_BlendTreeConstantArray, treeCount, allocator))
        return false;
    state.m_BlendTreeConstantIndexArray.m_Count = motionSets;
    state.m_BlendTreeConstantIndexArray.m_Data.Set(indices);
    uint32_t tree = 0;
    for (uint32_t m = 0; m < motionSets; ++m)
    {
        indices[m] = -1;
        if (motions[m] < 0)
            continue;
        // The base motion set plays the state's blend tree when it has one.
        kinova::BlendTreeConstant* built = m == 0 && !record.m_BlendMotions.empty()
                                               ? BuildControllerBlendTree(record, allocator)
                                               : BuildControllerClipTree(motions[m], allocator);
        if (built == nullptr)
            return false;
        state.m_BlendTreeConstantArray.m_Data.Get()[tree].Set(built);
        indices[m] = int32_t(tree++);
    }
    // The name identifier hashes the bare state name, while pathId is the caller's hash of the
    // machine and state names joined by a dot. BuildBehaviourLookup uses m_FullPathID as the key
    // of the state's behaviours.
    state.m_NameID = ComputeCrc32(record.m_Name.c_str());
    state.m_PathID = pathId;
    state.m_FullPathID = pathId;
    state.m_Speed = record.m_Speed;
    return true;
}

bool BuildControllerSelectors(kinova::StateMachineConstant& constant, const AnimatorStateMachineRecord& record,
                              kinova::memory::Allocator& allocator)
{
    // The slots must keep the order of the records, since destinations and behaviour placements
    // address a selector by its index above kSelectorDestinationBase.
    if (!NewControllerList(constant.m_SelectorStateConstantArray, uint32_t(record.m_Selectors.size()), allocator))
        return false;
    for (uint32_t i = 0; i < record.m_Selectors.size(); ++i)
    {
        const AnimatorSelectorRecord& selectorRecord = record.m_Selectors[i];
        kinova::SelectorStateConstant* selector = kinova::memory::NewRecord<kinova::SelectorStateConstant>(allocator);
        if (selector == nullptr ||
            !NewControllerList(selector->m_Transitions, uint32_t(selectorRecord.m_Transitions.size()), allocator))
            return false;
        // For a machine Base with a nested Sub this hashes Base.Sub. The entry and exit selectors
        // of one nested machine get the same identifier and differ in m_IsEntry.
        const core::string path = record.m_Name + "." + selectorRecord.m_StateMachine;
        selector->m_StateMachineID = ComputeCrc32(path.c_str());
        selector->m_IsEntry = selectorRecord.m_IsEntry;
        for (uint32_t t = 0; t < selectorRecord.m_Transitions.size(); ++t)
        {
            kinova::SelectorTransitionConstant* transition =
                kinova::memory::NewRecord<kinova::SelectorTransitionConstant>(allocator);
            if (transition == nullptr ||
                !BuildControllerConditions(transition->m_Conditions, selectorRecord.m_Transitions[t].m_Conditions,
                                           allocator))
                return false;
            transition->m_Destination = selectorRecord.m_Transitions[t].m_Destination;
            selector->m_Transitions.m_Data.Get()[t].Set(transition);
        }
        constant.m_SelectorStateConstantArray.m_Data.Get()[i].Set(selector);
    }
    return true;
}

// syncedLayers: the layers synchronized with a layer over this state
// machine, in motion-set order from 1.
kinova::StateMachineConstant* BuildControllerStateMachine(const AnimatorStateMachineRecord& record,
                                                          const dynamic_array<const AnimatorLayerRecord*>& syncedLayers,
                                                          kinova::memory::Allocator& allocator)
{
    kinova::StateMachineConstant* constant = kinova::memory::NewRecord<kinova::StateMachineConstant>(allocator);
    if (constant == nullptr ||
        !NewControllerList(constant->m_StateConstantArray, uint32_t(record.m_States.size()), allocator) ||
        !BuildControllerTransitions(constant->m_AnyStateTransitionConstantArray, record.m_AnyStateTransitions,
                                    allocator) ||
        !BuildControllerSelectors(*constant, record, allocator))
        return nullptr;
    constant->m_DefaultState = record.m_DefaultState;
    // Set 0 is the machine's own motions and each synchronized layer adds one, so two such layers
    // give three sets. This has to agree with the motion set indexes BuildConstant hands out to
    // the layers.
    constant->m_MotionSetCount = 1 + uint32_t(syncedLayers.size());
    dynamic_array<int32_t> motions(kMemTempAlloc);
    for (uint32_t i = 0; i < record.m_States.size(); ++i)
    {
        const AnimatorStateRecord& stateRecord = record.m_States[i];
        motions.clear();
        // For a state with a blend tree, 0 is just a mark that the base set has something to play:
        // being non-negative, it makes BuildControllerState count and build a tree, whose clips
        // then come from m_BlendMotions.
        motions.push_back(stateRecord.m_BlendMotions.empty() ? stateRecord.m_Motion : 0);
        // A synchronized layer may list fewer motions than there are states. With 4 states and the
        // motions 7 and 2, states 2 and 3 get -1 and so no tree in that set.
        for (const AnimatorLayerRecord* synced : syncedLayers)
            motions.push_back(i < synced->m_SyncedMotions.size() ? synced->m_SyncedMotions[i] : -1);
        const core::string path = record.m_Name + "." + stateRecord.m_Name;
        kinova::StateConstant* state = kinova::memory::NewRecord<kinova::StateConstant>(allocator);
        if (state == nullptr ||
            !BuildControllerState(*state, stateRecord, ComputeCrc32(path.c_str()), motions, allocator))
            return nullptr;
        constant->m_StateConstantArray.m_Data.Get()[i].Set(state);
    }
    return constant;
}

// The layout indexes each value within its kind, triggers among the bools.
bool BuildControllerValues(kinova::ControllerConstant& constant, const dynamic_array<AnimatorParameterRecord>& records,
                           kinova::memory::Allocator& allocator)
{
    kinova::ValueArrayConstant* layout = kinova::memory::NewRecord<kinova::ValueArrayConstant>(allocator);
    if (layout == nullptr)
        return false;
    const uint32_t count = uint32_t(records.size());
    kinova::ValueConstant* entries = NewControllerArray<kinova::ValueConstant>(count, allocator);
    if (count != 0 && entries == nullptr)
        return false;
    // Each kind has its own counter, and next refers to the one for this type. Parameters of the
    // types float, bool, trigger, float get the indexes 0, 0, 1, 1.
    uint32_t floats = 0, ints = 0, bools = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t type = records[i].m_Type;
        uint32_t& next = type == kinova::kValueFloat ? floats : type == kinova::kValueInt ? ints : bools;
        entries[i] = kinova::ValueConstant{ComputeCrc32(records[i].m_Name.c_str()), type, next++};
    }
    layout->m_ValueArray.m_Count = count;
    layout->m_ValueArray.m_Data.Set(entries);
    // The layout has to be filled in by now: the default values are created from it, and the loop
    // below writes them at the indexes just given out.
    kinova::ValueArray* defaults = kinova::CreateValueArray(layout, allocator);
    if (defaults == nullptr)
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        const AnimatorParameterRecord& record = records[i];
        const uint32_t index = entries[i].m_Index;
        // A trigger starts false whatever default its record carries.
        if (record.m_Type == kinova::kValueFloat)
            defaults->m_FloatValues.Get()[index] = record.m_DefaultFloat;
        else if (record.m_Type == kinova::kValueInt)
            defaults->m_IntValues.Get()[index] = record.m_DefaultInt;
        else if (record.m_Type == kinova::kValueBool)
            defaults->m_BoolValues.Get()[index] = record.m_DefaultBool;
        else
            defaults->m_BoolValues.Get()[index] = false;
    }
    // Both parts are attached after the last step that can fail, so a false return leaves the
    // constant with neither.
    constant.m_Values.Set(layout);
    constant.m_DefaultValues.Set(defaults);
    return true;
}
} // namespace

// Where data is read by position, the order of the fields and the Align calls are part of the
// format, and changing them alters how existing data is read. Here and in the records below, an
// Align follows each single string, whose length varies.
template <class TransferFunction> void AnimatorConditionRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Mode);
    TRANSFER(m_Parameter);
    transfer.Align();
    TRANSFER(m_Threshold);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorConditionRecord);

template <class TransferFunction> void AnimatorTransitionRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Destination);
    TRANSFER(m_Conditions);
    TRANSFER(m_Duration);
    TRANSFER(m_Offset);
    TRANSFER(m_ExitTime);
    // The two flags lie back to back and share the one Align after them.
    TRANSFER(m_HasExitTime);
    TRANSFER(m_HasFixedDuration);
    transfer.Align();
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorTransitionRecord);

// The blend motions and thresholds are separate lists, so loaded data may give them different
// lengths; IsControllerStateMachineValid refuses that before anything is built.
template <class TransferFunction> void AnimatorStateRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    transfer.Align();
    TRANSFER(m_Motion);
    TRANSFER(m_Speed);
    TRANSFER(m_Transitions);
    TRANSFER(m_BlendParameter);
    transfer.Align();
    TRANSFER(m_BlendMotions);
    TRANSFER(m_BlendThresholds);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorStateRecord);

template <class TransferFunction> void AnimatorStateMachineRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    transfer.Align();
    TRANSFER(m_DefaultState);
    TRANSFER(m_States);
    TRANSFER(m_AnyStateTransitions);
    TRANSFER(m_Selectors);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorStateMachineRecord);

template <class TransferFunction> void AnimatorLayerRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    transfer.Align();
    TRANSFER(m_StateMachineIndex);
    TRANSFER(m_DefaultWeight);
    TRANSFER(m_BlendingMode);
    TRANSFER(m_Mask);
    TRANSFER(m_IKPass);
    transfer.Align();
    // A negative index marks a layer that is not synchronized. For a synchronized one,
    // BuildConstant takes the state machine of the source layer in place of the
    // m_StateMachineIndex stored above.
    TRANSFER(m_SyncedLayerIndex);
    TRANSFER(m_SyncedLayerAffectsTiming);
    transfer.Align();
    TRANSFER(m_SyncedMotions);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorLayerRecord);

template <class TransferFunction> void AnimatorSelectorTransitionRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Destination);
    TRANSFER(m_Conditions);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorSelectorTransitionRecord);

template <class TransferFunction> void AnimatorSelectorRecord::Transfer(TransferFunction& transfer)
{
    // The nested machine's name without its parent's; BuildControllerSelectors puts the parent's
    // name in front before hashing.
    TRANSFER(m_StateMachine);
    transfer.Align();
    TRANSFER(m_IsEntry);
    transfer.Align();
    TRANSFER(m_Transitions);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorSelectorRecord);

// The indexes are not checked on transfer: FilterPlacements later drops placements that point
// outside the controller. m_StateIndex may also name a selector, as kSelectorDestinationBase plus
// its index.
template <class TransferFunction> void AnimatorBehaviourPlacement::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateMachineIndex);
    TRANSFER(m_StateIndex);
    TRANSFER(m_BehaviourIndex);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorBehaviourPlacement);

// The three defaults are transferred whatever the type. BuildControllerValues reads the one that
// fits m_Type, and none for a trigger.
template <class TransferFunction> void AnimatorParameterRecord::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    transfer.Align();
    TRANSFER(m_Type);
    TRANSFER(m_DefaultFloat);
    TRANSFER(m_DefaultInt);
    TRANSFER(m_DefaultBool);
    transfer.Align();
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(AnimatorParameterRecord);

CORVA_IMPLEMENT_OBJECT_CLASS(RuntimeAnimatorController);

RuntimeAnimatorController::RuntimeAnimatorController(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Parameters(kMemAnimation), m_Layers(kMemAnimation), m_StateMachines(kMemAnimation),
      m_AnimationClips(kMemAnimation), m_Allocator(kControllerAllocatorBlockSize, kMemAnimation)
{
}

// The nodes have to let go while the constant still exists, so ReleaseConstant comes last. It is
// called explicitly because the animation set has to be handed back through
// DestroyAnimationSetBindings.
RuntimeAnimatorController::~RuntimeAnimatorController()
{
    DependentList::Clear(m_Dependents);
    // Copied: each node detaches itself as it lets go.
    dynamic_array<AnimatorControllerPlayable*> nodes(kMemTempAlloc);
    nodes.assign(m_Nodes.begin(), m_Nodes.end());
    for (AnimatorControllerPlayable* node : nodes)
        node->SetController(nullptr);
    ReleaseConstant();
}

// Nodes are kept as plain pointers. One attached twice is listed once: DetachNode erases a single
// entry, so a duplicate would stay behind after the node had detached.
void RuntimeAnimatorController::AttachNode(AnimatorControllerPlayable* node)
{
    if (node != nullptr && std::find(m_Nodes.begin(), m_Nodes.end(), node) == m_Nodes.end())
        m_Nodes.push_back(node);
}

// A node that is not listed is ignored, so a second call for the same node changes nothing.
void RuntimeAnimatorController::DetachNode(AnimatorControllerPlayable* node)
{
    auto found = std::find(m_Nodes.begin(), m_Nodes.end(), node);
    if (found != m_Nodes.end())
        m_Nodes.erase(found);
}

// The nodes let go first because BuildConstant starts by resetting the allocator under the old
// constant. They are copied because letting go takes them off m_Nodes and the second loop still
// needs them. They get the controller back even when the build was refused and there is no
// constant.
void RuntimeAnimatorController::RebuildForNodes()
{
    dynamic_array<AnimatorControllerPlayable*> nodes(kMemTempAlloc);
    nodes.assign(m_Nodes.begin(), m_Nodes.end());
    for (AnimatorControllerPlayable* node : nodes)
        node->SetController(nullptr);
    BuildConstant();
    for (AnimatorControllerPlayable* node : nodes)
        node->SetController(this);
}

// Makes the bindings on the first call and keeps them until ReleaseConstant; without a constant
// the result is null. The clips go in by their position in m_AnimationClips, and whatever GetClip
// returns keeps its place, so that clip indexes do not shift.
const kinova::AnimationSetBindings* RuntimeAnimatorController::GetAnimationSet()
{
    if (m_Constant == nullptr)
        return nullptr;
    if (m_AnimationSet == nullptr)
    {
        dynamic_array<AnimationClip*> clips(kMemTempAlloc);
        for (uint32_t i = 0; i < m_AnimationClips.size(); ++i)
            clips.push_back(GetClip(i));
        m_AnimationSet = kinova::CreateAnimationSetBindings(clips.data(), clips.size(), m_SetAllocator);
    }
    return m_AnimationSet;
}

// Resetting the allocator drops the constant's records together, so pointers into the constant or
// the animation set must not be used afterwards. The name table and the lookup belong to the same
// build and go with it; the description, the placements and the list of nodes stay.
void RuntimeAnimatorController::ReleaseConstant()
{
    kinova::DestroyAnimationSetBindings(m_AnimationSet, m_SetAllocator);
    m_AnimationSet = nullptr;
    m_Constant = nullptr;
    m_Allocator.Reset();
    m_TOS.clear();
    m_BehaviourRanges.clear();
    m_BehaviourIndices.clear();
}

// Placements are filtered first because the rebuild ends in BuildBehaviourLookup, which copies
// their behaviour indexes unchecked. Filtering also fills m_Behaviours, which is not transferred.
void RuntimeAnimatorController::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    FilterPlacements();
    RebuildForNodes();
}

void RuntimeAnimatorController::SetDescription(const dynamic_array<AnimatorParameterRecord>& parameters,
                                               const dynamic_array<AnimatorLayerRecord>& layers,
                                               const dynamic_array<AnimatorStateMachineRecord>& stateMachines,
                                               const dynamic_array<PPtr<AnimationClip>>& clips)
{
    // The records change while m_Constant is still the old build, so the objects notified below
    // find the old constant in place. If the new description is refused, the controller ends up
    // without a constant; it does not go back to the old one.
    m_Parameters = parameters;
    m_Layers = layers;
    m_StateMachines = stateMachines;
    m_AnimationClips = clips;
    // The animators running the old constant let go of it first.
    MessageData data;
    DependentList::Notify(m_Dependents, kOnDidModifyAnimatorController, data);
    RebuildForNodes();
}

// An index past the end gives null, so callers need no range check but have to expect null.
AnimationClip* RuntimeAnimatorController::GetClip(uint32_t index) const
{
    return index < m_AnimationClips.size() ? m_AnimationClips[index].Resolve() : nullptr;
}

// The result is a reference, so an unknown identifier needs a string that outlives the call, hence
// the static. A reference to a known name lasts until ReleaseConstant clears the table.
const core::string& RuntimeAnimatorController::StringFromID(uint32_t id) const
{
    static const core::string kNone;
    const auto found = m_TOS.find(id);
    return found != m_TOS.end() ? found->second : kNone;
}

// Works in stages: release the old build, check the records, lay out the constant, validate it,
// then set m_Constant and derive the tables. As m_Constant is cleared at the start and set after
// validation, an earlier return leaves the controller without a constant. Nodes must have let go
// before the call, as RebuildForNodes arranges.
void RuntimeAnimatorController::BuildConstant()
{
    ReleaseConstant();
    // Having no layers is not an error: there is no constant, and nothing is logged.
    if (m_Layers.empty())
        return;

    // What the constant cannot express safely is refused before it is laid out.
    for (const AnimatorParameterRecord& parameter : m_Parameters)
        if (!IsControllerParameterType(parameter.m_Type))
        {
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "The animator controller '%s' has the parameter '%s' of unknown type %u; it has no "
                            "constant.",
                            GetName(), parameter.m_Name.c_str(), parameter.m_Type);
            return;
        }
    for (uint32_t i = 0; i < m_Layers.size(); ++i)
    {
        const AnimatorLayerRecord& layer = m_Layers[i];
        // A synchronized layer follows an earlier layer that is not itself
        // synchronized, over that layer's states.
        bool valid = layer.m_BlendingMode <= 1 && std::isfinite(layer.m_DefaultWeight);
        // Layer 0 can therefore not be synchronized. If layer 1 follows layer 0, layer 2 may
        // follow 0 as well but not 1.
        if (valid && layer.m_SyncedLayerIndex >= 0)
        {
            const uint32_t source = uint32_t(layer.m_SyncedLayerIndex);
            valid = source < i && m_Layers[source].m_SyncedLayerIndex < 0;
            // The source layer is read again just when its index has passed; otherwise 0 stands in
            // and the next test fails on valid. The machine index is checked because its states
            // are counted here and motionSets is indexed with it later.
            const uint32_t machine = valid ? m_Layers[source].m_StateMachineIndex : 0;
            valid = valid && machine < m_StateMachines.size() &&
                    layer.m_SyncedMotions.size() <= m_StateMachines[machine].m_States.size();
        }
        if (!valid)
        {
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "The animator controller '%s' has an invalid layer '%s'; it has no constant.", GetName(),
                            layer.m_Name.c_str());
            return;
        }
    }
    // Machines are checked even when no layer runs them, so a single invalid one leaves the whole
    // controller without a constant.
    for (const AnimatorStateMachineRecord& stateMachine : m_StateMachines)
    {
        if (!IsControllerStateMachineValid(stateMachine))
        {
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "The animator controller '%s' has an invalid state machine '%s'; it has no constant.",
                            GetName(), stateMachine.m_Name.c_str());
            return;
        }
    }

    kinova::ControllerConstant* constant = kinova::memory::NewRecord<kinova::ControllerConstant>(m_Allocator);
    const uint32_t layerCount = uint32_t(m_Layers.size());
    const uint32_t machineCount = uint32_t(m_StateMachines.size());
    OffsetPtr<kinova::LayerConstant>* layers =
        NewControllerArray<OffsetPtr<kinova::LayerConstant>>(layerCount, m_Allocator);
    OffsetPtr<kinova::StateMachineConstant>* machines =
        NewControllerArray<OffsetPtr<kinova::StateMachineConstant>>(machineCount, m_Allocator);
    // The null test of constant comes first because BuildControllerValues takes it by reference. A
    // null machines array is a failure just when there are state machines; layers cannot be empty
    // at this point.
    bool complete = constant != nullptr && layers != nullptr && (machineCount == 0 || machines != nullptr) &&
                    BuildControllerValues(*constant, m_Parameters, m_Allocator);
    // The motion sets taken so far on each state machine.
    dynamic_array<uint32_t> motionSets(machineCount, 0u, kMemTempAlloc);
    // complete stops this loop and the next at the first part that cannot be built, and the one
    // cleanup after them covers each case.
    for (uint32_t i = 0; complete && i < layerCount; ++i)
    {
        kinova::LayerConstant* layer = kinova::memory::NewRecord<kinova::LayerConstant>(m_Allocator);
        complete = layer != nullptr;
        if (!complete)
            break;
        layer->m_StateMachineIndex = m_Layers[i].m_StateMachineIndex;
        layer->m_StateMachineMotionSetIndex = 0;
        // Set 0 is the machine's own, so the counter is raised before use: layers 1 and 2 both
        // following layer 0 get the sets 1 and 2.
        if (m_Layers[i].m_SyncedLayerIndex >= 0)
        {
            layer->m_StateMachineIndex = m_Layers[uint32_t(m_Layers[i].m_SyncedLayerIndex)].m_StateMachineIndex;
            layer->m_StateMachineMotionSetIndex = ++motionSets[layer->m_StateMachineIndex];
        }
        layer->m_LayerBlendingMode = m_Layers[i].m_BlendingMode;
        layer->m_DefaultWeight = m_Layers[i].m_DefaultWeight;
        layer->m_IKPass = m_Layers[i].m_IKPass;
        layer->m_SyncedLayerAffectsTiming = m_Layers[i].m_SyncedLayerAffectsTiming;
        // Without a mask the layer changes the whole human pose and every transform.
        layer->m_BodyMask = kinova::FullHumanPoseMask();
        if (const AvatarMask* mask = m_Layers[i].m_Mask.Resolve())
        {
            layer->m_BodyMask = kinova::ToHumanPoseMask(mask->GetData());
            // A mask without elements sets the body mask alone and leaves m_SkeletonMask unset, as
            // for a layer without a mask.
            if (mask->GetElementCount() != 0)
            {
                kinova::SkeletonMask* skeletonMask = kinova::ToSkeletonMask(mask->GetData(), m_Allocator);
                complete = skeletonMask != nullptr;
                layer->m_SkeletonMask.Set(skeletonMask);
            }
        }
        layers[i].Set(layer);
    }
    for (uint32_t i = 0; complete && i < machineCount; ++i)
    {
        dynamic_array<const AnimatorLayerRecord*> synced(kMemTempAlloc);
        // Goes through the layers in the same order as the loop above, so a layer's position in
        // synced plus 1 is the motion set index it was given. Reordering one loop without the
        // other would make layers play each other's motions.
        for (const AnimatorLayerRecord& layer : m_Layers)
            if (layer.m_SyncedLayerIndex >= 0 && m_Layers[uint32_t(layer.m_SyncedLayerIndex)].m_StateMachineIndex == i)
                synced.push_back(&layer);
        kinova::StateMachineConstant* machine = BuildControllerStateMachine(m_StateMachines[i], synced, m_Allocator);
        complete = machine != nullptr;
        if (complete)
            machines[i].Set(machine);
    }
    if (!complete)
    {
        // The finished parts are not freed one by one; resetting the allocator drops them
        // together.
        ReleaseConstant();
        return;
    }
    constant->m_LayerCount = layerCount;
    constant->m_LayerArray.Set(layers);
    constant->m_StateMachineCount = machineCount;
    constant->m_StateMachineArray.Set(machines);
    // Clip indexes, and the machine index of a layer that is not synchronized, have not been
    // compared with their lists until now. The clip count is passed in because the constant refers
    // to clips by index.
    if (!kinova::ValidateControllerConstant(*constant, uint32_t(m_AnimationClips.size())))
    {
        LogReportFormat(kLogModeError, GetInstanceID(),
                        "The animator controller '%s' refers to a state machine or clip it does not have; it has no "
                        "constant.",
                        GetName());
        ReleaseConstant();
        return;
    }
    // Has to be set before BuildBehaviourLookup, which reads it and returns at once while it is
    // null.
    m_Constant = constant;

    // Maps hashes back to names for StringFromID. If two different names hash alike, the later
    // assignment wins, so states replace layers and layers replace parameters.
    for (const AnimatorParameterRecord& parameter : m_Parameters)
        m_TOS[ComputeCrc32(parameter.m_Name.c_str())] = parameter.m_Name;
    for (const AnimatorLayerRecord& layer : m_Layers)
        m_TOS[ComputeCrc32(layer.m_Name.c_str())] = layer.m_Name;
    for (const AnimatorStateMachineRecord& stateMachine : m_StateMachines)
        for (const AnimatorStateRecord& state : stateMachine.m_States)
        {
            // Must be joined exactly as in BuildControllerStateMachine, or the path identifiers
            // stored in the states would not be found here.
            const core::string path = stateMachine.m_Name + "." + state.m_Name;
            m_TOS[ComputeCrc32(state.m_Name.c_str())] = state.m_Name;
            m_TOS[ComputeCrc32(path.c_str())] = path;
        }
    BuildBehaviourLookup();
}

// The constant is left as it is, since behaviours appear in the lookup and not in the constant.
// The nodes are taken off and put back around the new lookup; without a constant it stays empty.
void RuntimeAnimatorController::SetBehaviours(const dynamic_array<int32_t>& behaviours,
                                              const dynamic_array<AnimatorBehaviourPlacement>& placements)
{
    // Nodes hold copies of the old behaviours: they let go of them first.
    MessageData data;
    DependentList::Notify(m_Dependents, kOnDidModifyAnimatorController, data);
    m_StateMachineBehaviours.clear();
    for (int32_t id : behaviours)
        m_StateMachineBehaviours.push_back(PPtr<MonoBehaviour>(id));
    m_BehaviourPlacements = placements;
    FilterPlacements();
    // Nodes hold copies of the old list: they make new ones.
    dynamic_array<AnimatorControllerPlayable*> nodes(kMemTempAlloc);
    nodes.assign(m_Nodes.begin(), m_Nodes.end());
    for (AnimatorControllerPlayable* node : nodes)
        node->SetController(nullptr);
    // BuildBehaviourLookup appends, so both lists have to be emptied first. In a full rebuild
    // ReleaseConstant has already done this.
    m_BehaviourRanges.clear();
    m_BehaviourIndices.clear();
    BuildBehaviourLookup();
    for (AnimatorControllerPlayable* node : nodes)
        node->SetController(this);
}

void RuntimeAnimatorController::FilterPlacements()
{
    // The identifiers are refreshed before the loop because placements are tested against their
    // number.
    m_Behaviours.clear();
    for (const PPtr<MonoBehaviour>& behaviour : m_StateMachineBehaviours)
        m_Behaviours.push_back(behaviour.GetInstanceID());
    dynamic_array<AnimatorBehaviourPlacement> kept(kMemAnimation);
    for (const AnimatorBehaviourPlacement& placement : m_BehaviourPlacements)
    {
        const uint32_t machine = placement.m_StateMachineIndex;
        const uint32_t state = placement.m_StateIndex;
        // The range tests come before m_StateMachines is indexed, and they are what lets
        // BuildBehaviourLookup copy m_BehaviourIndex as it stands.
        bool inside = placement.m_BehaviourIndex < m_Behaviours.size() && machine < m_StateMachines.size();
        if (inside)
        {
            const AnimatorStateMachineRecord& record = m_StateMachines[machine];
            // Same scheme as for transition destinations. With 3 states, 1 selector and a base
            // above both, 2 and base are kept, while 3 and base + 1 are dropped.
            inside = state < record.m_States.size() ||
                     (state >= kinova::kSelectorDestinationBase &&
                      state - kinova::kSelectorDestinationBase < record.m_Selectors.size());
        }
        if (inside)
            kept.push_back(placement);
        else
            LogReportFormat(kLogModeError, GetInstanceID(),
                            "The animator controller '%s' places behaviour %u on state %u of state machine %u, "
                            "which it does not have; the placement is dropped.",
                            GetName(), placement.m_BehaviourIndex, state, machine);
    }
    // The kept list replaces the stored one, so a dropped placement is also absent from what
    // Transfer writes later.
    m_BehaviourPlacements = kept;
}

void RuntimeAnimatorController::BuildBehaviourLookup()
{
    if (m_Constant == nullptr)
        return;
    // One range per (state, layer running its state machine), the
    // behaviours in placement order.
    for (uint32_t layer = 0; layer < m_Constant->m_LayerCount; ++layer)
    {
        const uint32_t machineIndex = kinova::GetLayer(*m_Constant, layer)->m_StateMachineIndex;
        if (machineIndex >= m_Constant->m_StateMachineCount)
            continue;
        const kinova::StateMachineConstant& machine = *kinova::GetStateMachine(*m_Constant, machineIndex);
        for (uint32_t state = 0; state < machine.m_StateConstantArray.m_Count; ++state)
        {
            StateMachineBehaviourRange range;
            range.keyA = kinova::ListAt(machine.m_StateConstantArray, state)->m_FullPathID;
            range.keyB = int32_t(layer);
            // A range is a start and a count in m_BehaviourIndices. With one layer and the
            // placements behaviour 2 on state 1, 0 on state 0 and 3 on state 1, the indices become
            // 0, 2, 3; state 0 has first 0 and count 1, state 1 has first 1 and count 2.
            range.first = uint32_t(m_BehaviourIndices.size());
            for (const AnimatorBehaviourPlacement& placement : m_BehaviourPlacements)
                if (placement.m_StateMachineIndex == machineIndex && placement.m_StateIndex == state)
                    m_BehaviourIndices.push_back(placement.m_BehaviourIndex);
            range.count = uint32_t(m_BehaviourIndices.size()) - range.first;
            // A state without behaviours gets no range at all.
            if (range.count != 0)
                m_BehaviourRanges.push_back(range);
        }
        // A nested state machine's entry and exit share its identifier: one
        // range for both.
        const kinova::BlobList<kinova::SelectorStateConstant>& selectors = machine.m_SelectorStateConstantArray;
        for (uint32_t selector = 0; selector < selectors.m_Count; ++selector)
        {
            const uint32_t id = kinova::ListAt(selectors, selector)->m_StateMachineID;
            bool seen = false;
            // The first selector with an identifier gathers the placements of its namesakes too,
            // so later ones are skipped; otherwise their behaviours would be listed twice.
            for (uint32_t earlier = 0; earlier < selector && !seen; ++earlier)
                seen = kinova::ListAt(selectors, earlier)->m_StateMachineID == id;
            if (seen)
                continue;
            StateMachineBehaviourRange range;
            range.keyA = id;
            range.keyB = int32_t(layer);
            range.first = uint32_t(m_BehaviourIndices.size());
            for (const AnimatorBehaviourPlacement& placement : m_BehaviourPlacements)
            {
                // For a plain state this unsigned subtraction wraps round, and the test against
                // kSelectorDestinationBase below keeps the result from being used. The bound on
                // placed likewise has to come before ListAt.
                const uint32_t placed = placement.m_StateIndex - kinova::kSelectorDestinationBase;
                if (placement.m_StateMachineIndex == machineIndex &&
                    placement.m_StateIndex >= kinova::kSelectorDestinationBase && placed < selectors.m_Count &&
                    kinova::ListAt(selectors, placed)->m_StateMachineID == id)
                    m_BehaviourIndices.push_back(placement.m_BehaviourIndex);
            }
            range.count = uint32_t(m_BehaviourIndices.size()) - range.first;
            if (range.count != 0)
                m_BehaviourRanges.push_back(range);
        }
    }
    // Orders the ranges by identifier and then by layer. Only the ranges move: m_BehaviourIndices
    // keeps its order, so each first and count still fit.
    std::sort(m_BehaviourRanges.begin(), m_BehaviourRanges.end(),
              [](const StateMachineBehaviourRange& a, const StateMachineBehaviourRange& b)
              { return a.keyA != b.keyA ? a.keyA < b.keyA : a.keyB < b.keyB; });
}

// The result points into the two lists and is not a copy. It lasts until ReleaseConstant or
// SetBehaviours clears them, so it has to be fetched again after either.
StateMachineBehaviourLookup RuntimeAnimatorController::GetBehaviourLookup() const
{
    StateMachineBehaviourLookup lookup;
    lookup.ranges = m_BehaviourRanges.data();
    lookup.rangeCount = uint32_t(m_BehaviourRanges.size());
    lookup.indices = m_BehaviourIndices.data();
    lookup.indexCount = uint32_t(m_BehaviourIndices.size());
    return lookup;
}

// The constant, the name table, the lookup and m_Behaviours are left out because AfterLoad derives
// them again from the fields transferred here.
template <class TransferFunction> void RuntimeAnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Parameters);
    TRANSFER(m_Layers);
    TRANSFER(m_StateMachines);
    TRANSFER(m_AnimationClips);
    TRANSFER(m_StateMachineBehaviours);
    TRANSFER(m_BehaviourPlacements);
}
CORVA_INSTANTIATE_TEMPLATE_TRANSFER(RuntimeAnimatorController);

CORVA_IMPLEMENT_OBJECT_SERIALIZE(RuntimeAnimatorController)
