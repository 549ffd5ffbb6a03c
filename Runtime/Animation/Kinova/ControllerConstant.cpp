/*
 * Checks a controller's constant data and creates and destroys the per-instance objects sized from
 * it: memory, workspace and evaluation input. ValidateControllerConstant comes first, because the
 * create functions follow layer and state machine pointers without testing them. Each create
 * function returns either a complete object or null, having released whatever it had built so far.
 * Memory and workspace do this through their own destroy functions, which therefore accept partly
 * built objects. An object must go back to the allocator that made it.
 */
#include "Runtime/Animation/Kinova/ControllerConstant.h"

#include "Runtime/Animation/Kinova/BlendTree.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kinova
{
namespace
{
// count zeroed elements; null for none or when the allocator refuses.
uint32_t LargestMotionSetCount(const ControllerConstant& constant)
{
    // The workspace holds a single weight buffer sized for whichever machine needs the most, so
    // this is a maximum and not a sum: counts of 2, 5 and 3 give 5. Without state machines it is
    // 0.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
        largest = std::max(largest, GetStateMachine(constant, i)->m_MotionSetCount);
    return largest;
}

uint32_t MarkedValueCount(const ControllerConstant& constant)
{
    // Bool and trigger values share one run of marks, so values typed float, bool, trigger and
    // bool need 3. A controller without a value list needs none.
    uint32_t count = 0;
    if (const ValueArrayConstant* values = constant.m_Values.Get())
        for (const ValueConstant& value : values->m_ValueArray)
            if (value.m_Type == kValueBool || value.m_Type == kValueTrigger)
                ++count;
    return count;
}
} // namespace

// Stops at the first problem. Layers must name an existing state machine, and every blend tree a
// state refers to must be valid for motionCount; trees that no index names are not examined.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t motionCount)
{
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
    {
        const LayerConstant* layer = GetLayer(constant, i);
        if (layer == nullptr || layer->m_StateMachineIndex >= constant.m_StateMachineCount)
            return false;
    }
    for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
    {
        const StateMachineConstant* stateMachine = GetStateMachine(constant, i);
        if (stateMachine == nullptr)
            return false;
        // An empty list may have a null start, but a count with no data behind it is refused
        // before any element is reached.
        const BlobList<StateConstant>& states = stateMachine->m_StateConstantArray;
        if (states.m_Count != 0 && states.begin() == nullptr)
            return false;
        for (uint32_t s = 0; s < states.m_Count; ++s)
        {
            const StateConstant* state = ListAt(states, s);
            if (state == nullptr)
                return false;
            const BlobArray<int32_t>& indices = state->m_BlendTreeConstantIndexArray;
            const BlobList<BlendTreeConstant>& trees = state->m_BlendTreeConstantArray;
            if ((indices.m_Count != 0 && indices.begin() == nullptr) ||
                (trees.m_Count != 0 && trees.begin() == nullptr))
                return false;
            for (int32_t index : indices)
            {
                // With 2 trees, -1, 0 and 1 pass while -2 and 2 fail. The sign is tested before
                // the cast because -1 would become 4294967295 and be refused, although it validly
                // means no tree.
                if (index < -1 || (index >= 0 && uint32_t(index) >= trees.m_Count))
                    return false;
                if (index == -1)
                    continue;
                const BlendTreeConstant* tree = ListAt(trees, uint32_t(index));
                if (tree == nullptr || !IsBlendTreeConstantValid(*tree, motionCount))
                    return false;
            }
        }
    }
    return true;
}

ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerMemory* memory = memory::NewRecord<ControllerMemory>(allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_LayerCount = constant.m_LayerCount;
    memory->m_StateMachineCount = constant.m_StateMachineCount;
    memory->m_FirstEval = 0;
    memory->m_InPlayback = false;
    OffsetPtr<StateMachineMemory>* machines = nullptr;
    if (constant.m_StateMachineCount != 0)
    {
        void* block = allocator.Allocate(sizeof(OffsetPtr<StateMachineMemory>) * constant.m_StateMachineCount, 8);
        if (block == nullptr)
        {
            // The machine count is already set here, but the destroy function tests the array
            // pointer before it loops, so a count without an array does no harm.
            DestroyControllerMemory(memory, allocator);
            return nullptr;
        }
        machines = static_cast<OffsetPtr<StateMachineMemory>*>(block);
        // The block is raw storage. Constructing every pointer now, before any machine exists,
        // lets the destroy function tell the slots that were filled from those that were not.
        for (uint32_t i = 0; i < constant.m_StateMachineCount; ++i)
            new (machines + i) OffsetPtr<StateMachineMemory>();
        memory->m_StateMachineMemory.Set(machines);
    }
    float* weights = memory::NewZeroedArray<float>(constant.m_LayerCount, allocator);
    memory->m_LayerWeights.Set(weights);
    ValueArray* values = CreateValueArray(constant.m_Values.Get(), allocator);
    memory->m_Values.Set(values);
    // A null weight array is a failure only if there are layers to weigh, whereas the value array
    // is required even for a controller without layers.
    bool complete = (constant.m_LayerCount == 0 || weights != nullptr) && values != nullptr;
    if (complete && !constant.m_DefaultValues.IsNull())
        ValueArrayCopy(constant.m_DefaultValues.Get(), values);
    for (uint32_t i = 0; complete && i < constant.m_LayerCount; ++i)
        weights[i] = GetLayer(constant, i)->m_DefaultWeight;
    // The first machine that cannot be created ends the loop; its slot and those behind it stay
    // null and are skipped on clean-up.
    for (uint32_t i = 0; complete && i < constant.m_StateMachineCount; ++i)
    {
        StateMachineMemory* machine = CreateStateMachineMemory(*GetStateMachine(constant, i), allocator);
        machines[i].Set(machine);
        complete = machine != nullptr;
    }
    if (!complete)
    {
        DestroyControllerMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyControllerMemory(ControllerMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    // Machines go before the array that points to them, and the record goes last because the other
    // pointers are read from it.
    if (OffsetPtr<StateMachineMemory>* machines = memory->m_StateMachineMemory.Get())
    {
        for (uint32_t i = 0; i < memory->m_StateMachineCount; ++i)
            if (!machines[i].IsNull())
                DestroyStateMachineMemory(machines[i].Get(), allocator);
    }
    DestroyValueArray(memory->m_Values.Get(), allocator);
    memory::Free(memory->m_LayerWeights.Get(), allocator);
    memory::Free(memory->m_StateMachineMemory.Get(), allocator);
    allocator.Deallocate(memory);
}

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator)
{
    ControllerWorkspace* workspace = memory::NewRecord<ControllerWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const uint32_t count = constant.m_StateMachineCount;
    workspace->m_StateMachineCount = count;
    // Both arrays start zeroed so that entries not yet created read as null if a later step fails.
    // The count is stored first, since the destroy function loops by it.
    workspace->m_StateMachineOutput = memory::NewZeroedArray<StateMachineOutput*>(count, allocator);
    workspace->m_StateMachineWorkspace = memory::NewZeroedArray<StateMachineWorkspace*>(count, allocator);
    const uint32_t motionSets = LargestMotionSetCount(constant);
    workspace->m_MotionSetWeights = memory::NewZeroedArray<float>(motionSets, allocator);
    bool complete =
        (count == 0 || (workspace->m_StateMachineOutput != nullptr && workspace->m_StateMachineWorkspace != nullptr)) &&
        (motionSets == 0 || workspace->m_MotionSetWeights != nullptr);
    for (uint32_t i = 0; complete && i < count; ++i)
    {
        const StateMachineConstant& stateMachine = *GetStateMachine(constant, i);
        // Leaves never outnumber the nodes of their tree.
        const uint32_t nodes = LargestStateBlendTreeNodeCount(stateMachine);
        // Both results are stored before either is tested, so if just one creation fails the other
        // is still found and released.
        workspace->m_StateMachineWorkspace[i] = CreateStateMachineWorkspace(stateMachine, nodes, allocator);
        workspace->m_StateMachineOutput[i] = CreateStateMachineOutput(allocator);
        complete = workspace->m_StateMachineWorkspace[i] != nullptr && workspace->m_StateMachineOutput[i] != nullptr;
    }
    const uint32_t marks = MarkedValueCount(constant);
    if (complete && marks != 0)
    {
        workspace->m_ValueMarks = memory::NewZeroedArray<bool>(marks, allocator);
        complete = workspace->m_ValueMarks != nullptr;
    }
    if (!complete)
    {
        DestroyControllerWorkspace(workspace, allocator);
        return nullptr;
    }
    return workspace;
}

void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    for (uint32_t i = 0; i < workspace->m_StateMachineCount; ++i)
    {
        // The two arrays are tested separately because creation allocates both before checking, so
        // either can be missing while the other exists.
        if (workspace->m_StateMachineWorkspace != nullptr)
            DestroyStateMachineWorkspace(workspace->m_StateMachineWorkspace[i], allocator);
        if (workspace->m_StateMachineOutput != nullptr)
            DestroyStateMachineOutput(workspace->m_StateMachineOutput[i], allocator);
    }
    memory::Free(workspace->m_MotionSetWeights, allocator);
    memory::Free(workspace->m_ValueMarks, allocator);
    memory::Free(workspace->m_StateMachineWorkspace, allocator);
    memory::Free(workspace->m_StateMachineOutput, allocator);
    allocator.Deallocate(workspace);
}

ControllerEvaluationInput* CreateControllerEvaluationInput(const ControllerConstant& constant,
                                                           memory::Allocator& allocator)
{
    ControllerEvaluationInput* input = memory::NewRecord<ControllerEvaluationInput>(allocator);
    // Two cases leave here: null when the record could not be allocated, and a finished input
    // without an info array when there are no layers. Null thus always means failure.
    if (input == nullptr || constant.m_LayerCount == 0)
        return input;
    void* block = allocator.Allocate(sizeof(GotoStateInfo) * constant.m_LayerCount, alignof(GotoStateInfo));
    if (block == nullptr)
    {
        allocator.Deallocate(input);
        return nullptr;
    }
    input->m_GotoStateInfos = static_cast<GotoStateInfo*>(block);
    for (uint32_t i = 0; i < constant.m_LayerCount; ++i)
        new (input->m_GotoStateInfos + i) GotoStateInfo();
    return input;
}

void DestroyControllerEvaluationInput(ControllerEvaluationInput* input, memory::Allocator& allocator)
{
    if (input == nullptr)
        return;
    // The infos are released as plain storage and their destructors do not run, so GotoStateInfo
    // must not come to own resources.
    memory::Free(input->m_GotoStateInfos, allocator);
    allocator.Deallocate(input);
}

void DestroyControllerConstant(ControllerConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    // Only the two pointer arrays and the record are released. The layers and machines they point
    // to, and the value lists, are not touched.
    memory::Free(constant->m_LayerArray.Get(), allocator);
    memory::Free(constant->m_StateMachineArray.Get(), allocator);
    allocator.Deallocate(constant);
}

// Lets data that stores these fields under the m_Human names load into m_LayerCount and
// m_LayerArray. Call it before reading such data, and keep the pair together, since the count
// describes the array.
void RegisterControllerConstantRenames()
{
    RegisterRenamedField("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterRenamedField("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}
} // namespace kinova
