/*
 * Builds and frees the records one animator needs to run a state machine, looks up states and
 * transitions in its constant, and checks a constant against the block that holds it. Blend trees
 * are reached through one shared table of services: creating a workspace asks it for the largest
 * tree's node count, then for an input, output and scratch record per motion set. The table
 * therefore has to be registered before a workspace is made and still be there when it is
 * destroyed. The check works from the outside in, proving each record lies in the block before
 * reading its fields. The lookups and the sizing follow offsets without such tests, so the check
 * comes first.
 */
#include "Runtime/Animation/Kinova/StateMachine.h"

#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

namespace kinova
{
namespace
{
// Constant initialisation gives this its null before any dynamic initialiser runs, so a static
// constructor elsewhere can register services without having them overwritten later.
constinit const BlendTreeServices* s_BlendTreeServices = nullptr;

// The slots start as null so that a workspace abandoned halfway can tell filled entries from
// unfilled ones. Null is returned both for a count of 0 and for a refused allocation, so the
// caller has to look at the count to tell them apart.
template <class T> T** NewPointerArray(uint32_t count, memory::Allocator& allocator)
{
    if (count == 0)
        return nullptr;
    void* block = allocator.Allocate(sizeof(T*) * count, alignof(T*));
    if (block != nullptr)
        std::memset(block, 0, sizeof(T*) * count);
    return static_cast<T**>(block);
}

// Bounds and alignment of everything a constant reaches, against the
// block that holds it.
class BlockBounds
{
public:
    // Keeps plain addresses, not pointers, because the targets compared with them may lie outside
    // the block, where ordering pointers has no defined meaning.
    BlockBounds(const void* block, size_t size)
        : m_Begin(reinterpret_cast<uintptr_t>(block)), m_End(reinterpret_cast<uintptr_t>(block) + size)
    {
    }

    bool Holds(const void* target, size_t size, size_t alignment) const
    {
        const uintptr_t address = reinterpret_cast<uintptr_t>(target);
        // The size is compared with the room left, since address + size could wrap around. The
        // test address <= m_End has to come first to keep the subtraction from wrapping. With a
        // block from 1000 to 1100, a 16-byte record at 1088 fails because only 12 bytes remain.
        return target != nullptr && address >= m_Begin && address <= m_End && size <= m_End - address &&
               address % alignment == 0;
    }

    template <class T> bool HoldsRecord(const T* record) const { return Holds(record, sizeof(T), alignof(T)); }

    // An empty array needs no elements.
    template <class T> bool HoldsArray(const BlobArray<T>& array) const
    {
        if (array.m_Count == 0)
            return true;
        // Dividing first caps the count, so the product on the next line cannot overflow where
        // size_t is 32 bits. A 64-byte block admits at most 8 elements of 8 bytes.
        return array.m_Count <= (m_End - m_Begin) / sizeof(T) &&
               Holds(array.m_Data.Get(), sizeof(T) * array.m_Count, alignof(T));
    }

    // Every record of the list inside the block, none null.
    template <class T> bool HoldsList(const BlobList<T>& list) const
    {
        // The offsets themselves must be inside the block before ListAt may read one.
        if (!HoldsArray(list))
            return false;
        for (uint32_t i = 0; i < list.m_Count; ++i)
            if (!HoldsRecord(ListAt(list, i)))
                return false;
        return true;
    }

private:
    uintptr_t m_Begin;
    uintptr_t m_End;
};

// A stored bool is one byte, 0 or 1; any other byte is no bool at all.
bool AreBools(std::initializer_list<const bool*> flags)
{
    for (const bool* flag : flags)
    {
        uint8_t byte = 0;
        // The byte is copied out because reading a bool that holds something other than 0 or 1 is
        // undefined, and a compiler may drop a test made on the bool itself.
        std::memcpy(&byte, flag, 1);
        if (byte > 1)
            return false;
    }
    return true;
}

// A condition has no offsets or bools of its own, so its place in the block is all that is tested
// here.
bool HoldsConditions(const BlockBounds& bounds, const BlobList<ConditionConstant>& conditions)
{
    return bounds.HoldsList(conditions);
}

// Destinations share one number range: below the base they index states, from the base up they
// index selectors. For example, 30002 means selector 2 and needs at least three selectors.
bool IsDestinationValid(const StateMachineConstant& constant, uint32_t destination)
{
    // Tested before the ranges, because this value is above the base and would otherwise be taken
    // for a huge selector index.
    if (destination == kNoDestination)
        return true;
    if (destination < kSelectorDestinationBase)
        return destination < constant.m_StateConstantArray.m_Count;
    return destination - kSelectorDestinationBase < constant.m_SelectorStateConstantArray.m_Count;
}

bool AreTransitionsValid(const StateMachineConstant& constant, const BlockBounds& bounds,
                         const BlobList<TransitionConstant>& transitions)
{
    if (!bounds.HoldsList(transitions))
        return false;
    for (uint32_t i = 0; i < transitions.m_Count; ++i)
    {
        // Safe to dereference only because HoldsList has just accepted each record of the list.
        const TransitionConstant& transition = *ListAt(transitions, i);
        if (!HoldsConditions(bounds, transition.m_Conditions) ||
            !IsDestinationValid(constant, transition.m_Destination) ||
            !AreBools({&transition.m_HasExitTime, &transition.m_HasFixedDuration, &transition.m_OrderedInterruption,
                       &transition.m_CanTransitionToSelf}))
            return false;
    }
    return true;
}

bool IsStateValid(const StateMachineConstant& constant, const BlockBounds& bounds, const StateConstant& state)
{
    // The tree list goes through HoldsArray, not HoldsList, since HoldsList would refuse the empty
    // slots that are allowed there.
    if (!AreTransitionsValid(constant, bounds, state.m_TransitionConstantArray) ||
        !bounds.HoldsArray(state.m_BlendTreeConstantIndexArray) || !bounds.HoldsArray(state.m_BlendTreeConstantArray))
        return false;
    if (state.m_BlendTreeConstantIndexArray.m_Count != constant.m_MotionSetCount ||
        !AreBools({&state.m_IKOnFeet, &state.m_NoFallback, &state.m_Loop, &state.m_Mirror}))
        return false;
    for (uint32_t slot = 0; slot < state.m_BlendTreeConstantArray.m_Count; ++slot)
    {
        // A slot may be empty; a tree must start inside the block.
        const BlendTreeConstant* tree = ListAt(state.m_BlendTreeConstantArray, slot);
        if (tree != nullptr && !bounds.Holds(tree, 1, 1))
            return false;
    }
    // -1 is the one negative value accepted. With two trees, -1, 0 and 1 pass while -2 and 2 fail.
    // The sign is tested before the cast, which would turn -1 into a very large index.
    for (int32_t index : state.m_BlendTreeConstantIndexArray)
        if (index < -1 || (index >= 0 && uint32_t(index) >= state.m_BlendTreeConstantArray.m_Count))
            return false;
    return true;
}

// A selector's destination may be another selector or itself, and such a loop passes here;
// ResolveDestination is declared to answer 0 for it.
bool IsSelectorValid(const StateMachineConstant& constant, const BlockBounds& bounds,
                     const SelectorStateConstant& selector)
{
    if (!bounds.HoldsList(selector.m_Transitions) || !AreBools({&selector.m_IsEntry}))
        return false;
    for (uint32_t i = 0; i < selector.m_Transitions.m_Count; ++i)
    {
        const SelectorTransitionConstant& transition = *ListAt(selector.m_Transitions, i);
        if (!HoldsConditions(bounds, transition.m_Conditions) ||
            !IsDestinationValid(constant, transition.m_Destination))
            return false;
    }
    return true;
}
} // namespace

// Stores the pointer, not a copy, so the table must outlive its use. The write takes no lock:
// register before other threads create or destroy workspaces.
void SetBlendTreeServices(const BlendTreeServices* services)
{
    s_BlendTreeServices = services;
}

const BlendTreeServices* GetBlendTreeServices()
{
    return s_BlendTreeServices;
}

// The new memory stands in the default state with no transition running: index -1 makes
// GetActiveTransition return null. The weights are a separate allocation, left null when there are
// no motion sets.
StateMachineMemory* CreateStateMachineMemory(const StateMachineConstant& constant, memory::Allocator& allocator)
{
    StateMachineMemory* memory = memory::NewRecord<StateMachineMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_MotionSetCount = constant.m_MotionSetCount;
    if (constant.m_MotionSetCount != 0)
    {
        void* weights = allocator.Allocate(sizeof(float) * constant.m_MotionSetCount, alignof(float));
        if (weights == nullptr)
        {
            // The record is given back too, so that a failed creation leaves nothing allocated.
            allocator.Deallocate(memory);
            return nullptr;
        }
        std::fill_n(static_cast<float*>(weights), constant.m_MotionSetCount, 0.0f);
        memory->m_MotionSetAutoWeightArray.Set(static_cast<float*>(weights));
    }
    memory->m_CurrentStateIndex = constant.m_DefaultState;
    memory->m_TransitionIndex = -1;
    memory->m_TransitionSourceStateIndex = -1;
    memory->m_TransitionType = kTransitionStarted;
    return memory;
}

void DestroyStateMachineMemory(StateMachineMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // The weights are reached through the record, so they have to be freed before it.
    if (float* weights = memory->m_MotionSetAutoWeightArray.Get())
        allocator.Deallocate(weights);
    allocator.Deallocate(memory);
}

StateMachineOutput* CreateStateMachineOutput(memory::Allocator& allocator)
{
    return memory::NewRecord<StateMachineOutput>(allocator);
}

void DestroyStateMachineOutput(StateMachineOutput* output, memory::Allocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}

// Visits each state's tree for each motion set and keeps the maximum: trees of 3, 7 and 5 nodes
// give 7. Scratch of that size fits whichever state is evaluated, so changing state needs no new
// allocation.
uint32_t LargestStateBlendTreeNodeCount(const StateMachineConstant& constant)
{
    const BlendTreeServices* services = GetBlendTreeServices();
    if (services == nullptr)
        return 0;
    uint32_t largest = 0;
    for (uint32_t s = 0; s < constant.m_StateConstantArray.m_Count; ++s)
    {
        const StateConstant& state = *ListAt(constant.m_StateConstantArray, s);
        for (uint32_t m = 0; m < state.m_BlendTreeConstantIndexArray.m_Count; ++m)
            if (const BlendTreeConstant* tree = GetStateBlendTree(state, m))
                largest = std::max(largest, services->nodeCount(*tree));
    }
    return largest;
}

StateMachineWorkspace* CreateStateMachineWorkspace(const StateMachineConstant& constant, uint32_t outputCapacity,
                                                   memory::Allocator& allocator)
{
    StateMachineWorkspace* workspace = memory::NewRecord<StateMachineWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    // Every motion set gets the same scratch size, even if its own trees are smaller.
    workspace->m_MotionSetWorkspace = CreateMotionSetWorkspace(
        constant.m_MotionSetCount, LargestStateBlendTreeNodeCount(constant), outputCapacity, allocator);
    if (workspace->m_MotionSetWorkspace == nullptr)
    {
        allocator.Deallocate(workspace);
        return nullptr;
    }
    workspace->m_BlendTreeOutputCapacity = outputCapacity;
    return workspace;
}

void DestroyStateMachineWorkspace(StateMachineWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroyMotionSetWorkspace(workspace->m_MotionSetWorkspace, allocator);
    allocator.Deallocate(workspace);
}

// Without services the pointer arrays are still made, but their slots stay null and creation
// succeeds.
MotionSetWorkspace* CreateMotionSetWorkspace(uint32_t count, uint32_t scratchCapacity, uint32_t outputCapacity,
                                             memory::Allocator& allocator)
{
    MotionSetWorkspace* workspace = memory::NewRecord<MotionSetWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    // Set before anything else can fail, because DestroyMotionSetWorkspace uses it to walk the
    // slots when a partial workspace is undone.
    workspace->m_Count = count;
    workspace->m_BlendTreeInputs = NewPointerArray<BlendTreeInput>(count, allocator);
    workspace->m_BlendTreeOutputs = NewPointerArray<BlendTreeOutput>(count, allocator);
    workspace->m_BlendTreeScratch = NewPointerArray<BlendTreeWorkspace>(count, allocator);
    // Null arrays are a failure only when the count is not 0.
    bool complete =
        count == 0 || (workspace->m_BlendTreeInputs != nullptr && workspace->m_BlendTreeOutputs != nullptr &&
                       workspace->m_BlendTreeScratch != nullptr);
    const BlendTreeServices* services = GetBlendTreeServices();
    // Stops after the first motion set with a missing record. The later slots keep their null from
    // NewPointerArray.
    for (uint32_t i = 0; complete && services != nullptr && i < count; ++i)
    {
        workspace->m_BlendTreeInputs[i] = services->createInput(allocator);
        workspace->m_BlendTreeOutputs[i] = services->createOutput(outputCapacity, allocator);
        workspace->m_BlendTreeScratch[i] = services->createScratch(scratchCapacity, allocator);
        complete = workspace->m_BlendTreeInputs[i] != nullptr && workspace->m_BlendTreeOutputs[i] != nullptr &&
                   workspace->m_BlendTreeScratch[i] != nullptr;
    }
    if (!complete)
    {
        DestroyMotionSetWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

// Also cleans up after a failed creation, so any of the three arrays may be null. Slots that were
// never filled are passed on as null, which the services' destroy functions have to accept.
void DestroyMotionSetWorkspace(MotionSetWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    const BlendTreeServices* services = GetBlendTreeServices();
    // The records in the slots can be released only through the services; the arrays and the
    // workspace itself come from the allocator and are freed either way.
    for (uint32_t i = 0; services != nullptr && i < workspace->m_Count; ++i)
    {
        if (workspace->m_BlendTreeInputs != nullptr)
            services->destroyInput(workspace->m_BlendTreeInputs[i], allocator);
        if (workspace->m_BlendTreeOutputs != nullptr)
            services->destroyOutput(workspace->m_BlendTreeOutputs[i], allocator);
        if (workspace->m_BlendTreeScratch != nullptr)
            services->destroyScratch(workspace->m_BlendTreeScratch[i], allocator);
    }
    void* arrays[] = {workspace->m_BlendTreeInputs, workspace->m_BlendTreeOutputs, workspace->m_BlendTreeScratch};
    for (void* array : arrays)
        if (array != nullptr)
            allocator.Deallocate(array);
    allocator.Deallocate(workspace);
}

void DestroyBlobWithThreeArrays(BlobWithThreeArrays* record, memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    // All three offsets are resolved while the record still exists. Each array must be an
    // allocation of its own, since each is handed to the allocator separately.
    void* arrays[] = {record->m_Third.Get(), record->m_Second.Get(), record->m_First.Get()};
    for (void* array : arrays)
        if (array != nullptr)
            allocator.Deallocate(array);
    allocator.Deallocate(record);
}

// The lowest index wins when identifiers collide: if state 2 has the value as its path and state 5
// has it as its name, the result is 2. The tag is not compared.
int32_t FindStateById(const StateMachineConstant& constant, uint32_t id)
{
    for (uint32_t i = 0; i < constant.m_StateConstantArray.m_Count; ++i)
    {
        const StateConstant& state = *ListAt(constant.m_StateConstantArray, i);
        if (state.m_NameID == id || state.m_PathID == id || state.m_FullPathID == id)
            return int32_t(i);
    }
    return -1;
}

// The source state picks the list and the transition index picks the entry. Source 2 with index 1
// is the second transition of the third state; source -1 reads the any-state list instead.
const TransitionConstant* GetActiveTransition(const StateMachineConstant& constant, const StateMachineMemory& memory)
{
    if (memory.m_TransitionIndex == -1)
        return nullptr;
    const BlobList<TransitionConstant>* list = &constant.m_AnyStateTransitionConstantArray;
    if (memory.m_TransitionSourceStateIndex != -1)
    {
        // The cast makes other negative values huge, so -2 is refused by the same comparison as an
        // index past the end.
        if (uint32_t(memory.m_TransitionSourceStateIndex) >= constant.m_StateConstantArray.m_Count)
            return nullptr;
        list = &ListAt(constant.m_StateConstantArray, uint32_t(memory.m_TransitionSourceStateIndex))
                    ->m_TransitionConstantArray;
    }
    if (memory.m_TransitionIndex < 0 || uint32_t(memory.m_TransitionIndex) >= list->m_Count)
        return nullptr;
    return ListAt(*list, uint32_t(memory.m_TransitionIndex));
}

bool IsAnyStateTransitionActive(const StateMachineMemory& memory)
{
    return memory.m_TransitionSourceStateIndex == -1;
}

int32_t InterruptionPassOf(uint32_t interruptionSource, int32_t origin)
{
    // The any-state list is visited first whatever the interruption source, even for
    // kInterruptionNone.
    if (origin == 0)
        return 0;
    switch (interruptionSource)
    {
    case kInterruptionSource:
        return origin == 1 ? 1 : -1;
    case kInterruptionDestination:
        return origin == 2 ? 1 : -1;
    case kInterruptionSourceThenDestination:
        return origin == 1 ? 1 : (origin == 2 ? 2 : -1);
    case kInterruptionDestinationThenSource:
        // The list named first gets pass 1 and the other pass 2: here a transition owned by the
        // destination (origin 2) gives 1 and one owned by the source (origin 1) gives 2.
        return origin == 2 ? 1 : (origin == 1 ? 2 : -1);
    // Covers kInterruptionNone and also values outside the enum, which the constant's check lets
    // through.
    default:
        return -1;
    }
}

// Having no host at all does not count as losing one; only a host that is present and reports
// itself invalid does.
bool IsBehaviourHostLost(const StateMachineInput& input)
{
    return input.m_BehaviourHost != nullptr && !input.m_BehaviourHost->IsValid();
}

void RegisterStateConstantRenames()
{
    // These are plain strings the compiler cannot check, so renaming the class or the field means
    // changing them here as well.
    RegisterRenamedField("StateConstant", "m_ID", "m_PathID");
}

bool IsStateMachineConstantValid(const StateMachineConstant& constant, const void* block, size_t blockSize)
{
    const BlockBounds bounds(block, blockSize);
    // The order matters: the constant's own record must be inside the block before its lists are
    // read.
    if (!bounds.HoldsRecord(&constant) || !bounds.HoldsList(constant.m_StateConstantArray) ||
        !bounds.HoldsList(constant.m_SelectorStateConstantArray))
        return false;
    const uint32_t stateCount = constant.m_StateConstantArray.m_Count;
    // With no states, the default index is not tested, since there is nothing it could name.
    if (stateCount != 0 && constant.m_DefaultState >= stateCount)
        return false;
    // Each state holds one blend-tree index per motion set in the block; a
    // constant without states is held to the same bound.
    if (constant.m_MotionSetCount > blockSize / sizeof(int32_t))
        return false;
    // Runs after both lists above were accepted, because destinations are compared with the counts
    // of states and selectors.
    if (!AreTransitionsValid(constant, bounds, constant.m_AnyStateTransitionConstantArray))
        return false;
    for (uint32_t i = 0; i < stateCount; ++i)
        if (!IsStateValid(constant, bounds, *ListAt(constant.m_StateConstantArray, i)))
            return false;
    for (uint32_t i = 0; i < constant.m_SelectorStateConstantArray.m_Count; ++i)
        if (!IsSelectorValid(constant, bounds, *ListAt(constant.m_SelectorStateConstantArray, i)))
            return false;
    return true;
}
} // namespace kinova
