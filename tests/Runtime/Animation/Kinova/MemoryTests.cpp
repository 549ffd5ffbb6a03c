/*
 * Checks that cloning an animator's memory records yields one block that can be moved, and that a
 * recorder can keep such clones as timed frames and play them back. BuildController fills a source
 * record with distinct values inside a TestBlob, CopyBlob clones it, and the Expect helpers
 * compare both sides by content, since offsets may differ. Byte positions are worked out
 * separately from lists of field kinds by LayOut and Planner and then read raw from the clone, so
 * the expected layout does not lean on the C++ structs. The recorder tests share a fixture and
 * count allocations to show who frees which block.
 */
#include "Runtime/Animation/Kinova/Memory.h"

#include "tests/Runtime/Animation/Kinova/KinovaTestBlobs.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace
{
using kinova::AnimatorRecorder;
using kinova::AvatarMemory;
using kinova::ControllerMemory;
using kinova::CopyBlob;
using kinova::MemoryBlock;
using kinova::StateMachineMemory;
using kinova::ValueArray;
using kinova::math::float4;
using kinova_test::CountingAllocator;
using kinova_test::LayoutValue;
using kinova_test::TestBlob;

// The field kinds of the memory records and how the blob lays each out.
enum class Field
{
    // kU32, kI32 and kF32 lay out alike; they are kept apart so that the field lists mirror the
    // types the tests read back.
    kU32,
    kI32,
    kF32,
    kBool,
    kPointer,
    kFloat4,
    kXform
};

// Sizes in the blob, not of C++ types: a pointer field is a 64-bit offset and counts 8 whatever
// the platform's pointer size. The 4-byte scalars share the default, so a new kind of another size
// needs a case of its own.
size_t SizeOf(Field field)
{
    switch (field)
    {
    case Field::kBool:
        return 1;
    case Field::kPointer:
        return 8;
    case Field::kFloat4:
        return 16;
    case Field::kXform:
        return 48;
    default:
        return 4;
    }
}

// A kind aligns to its own size except the transform, whose 48 bytes would be no usable alignment;
// it takes 16, like kFloat4.
size_t AlignmentOf(Field field)
{
    return field == Field::kXform ? 16 : SizeOf(field);
}

// Integer division drops the remainder, so a value already on a multiple stays where it is.
// AlignUp(45, 8) is 52 / 8 = 6, times 8 = 48. The alignment must not be 0.
size_t AlignUp(size_t value, size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Each field at the next multiple of its alignment; the record padded to its
// largest.
struct RecordLayout
{
    // offsets[i] belongs to the i-th kind given to LayOut. The tests index it by position, so a
    // field list must keep the order of the record's fields.
    std::vector<size_t> offsets;
    size_t size;
};

// layout.size is the running cursor while the fields are placed and the record's size at the end.
// AvatarFields gives transforms at 0, 48 and 96, the float4 at 144, the float at 160 and the bools
// at 164 and 165; the end at 166 is padded to 176.
RecordLayout LayOut(const std::vector<Field>& fields)
{
    RecordLayout layout{{}, 0};
    // Starting at 1 keeps the last AlignUp valid for an empty list, whose size stays 0.
    size_t largest = 1;
    for (Field field : fields)
    {
        layout.size = AlignUp(layout.size, AlignmentOf(field));
        layout.offsets.push_back(layout.size);
        layout.size += SizeOf(field);
        largest = std::max(largest, AlignmentOf(field));
    }
    layout.size = AlignUp(layout.size, largest);
    return layout;
}

// The offsets come out as 0, 8, 16, 24, 32, 40 and 44: a pointer after a 4-byte count moves up to
// the next multiple of 8, and the end at 45 is padded to 48.
std::vector<Field> ControllerFields()
{
    return {Field::kU32, Field::kPointer, Field::kU32, Field::kPointer, Field::kPointer, Field::kI32, Field::kBool};
}

// The clone test depends on where the runs start: index 0 is the motion set count, 1 the weights
// offset, 2 to 5 the state indices, 6 and 7 the signed transition fields, 8 the transition type, 9
// to 25 the floats and 26 to 32 the bools. The last bool sits at byte 118 and the record is padded
// to 120.
std::vector<Field> StateMachineFields()
{
    std::vector<Field> fields = {Field::kU32, Field::kPointer};
    fields.insert(fields.end(), 4, Field::kU32);
    fields.insert(fields.end(), 2, Field::kI32);
    fields.push_back(Field::kU32);
    fields.insert(fields.end(), 17, Field::kF32);
    fields.insert(fields.end(), 7, Field::kBool);
    return fields;
}

// Six pairs of count and offset, with 4 bytes of padding after each count. Kind k has its count at
// byte 16 * k and its offset at 16 * k + 8, which is entry 2 * k + 1 of the layout.
std::vector<Field> ValueArrayFields()
{
    std::vector<Field> fields;
    for (int kind = 0; kind < 6; ++kind)
    {
        fields.push_back(Field::kU32);
        fields.push_back(Field::kPointer);
    }
    return fields;
}

std::vector<Field> AvatarFields()
{
    return {Field::kXform, Field::kXform, Field::kXform, Field::kFloat4, Field::kF32, Field::kBool, Field::kBool};
}

// Appends pieces at the output's end, aligned, as the blob does.
struct Planner
{
    // The first byte not yet taken. Padding is added when the next piece asks for it, not after
    // the last one, so Place has to be called in transfer order. With end at 188, Place(8, 120)
    // returns 192 and leaves end at 312.
    size_t end = 0;
    size_t Place(size_t alignment, size_t size)
    {
        const size_t at = AlignUp(end, alignment);
        end = at + size;
        return at;
    }
};

// Copies the bytes out rather than dereferencing a cast pointer, so the offset needs no alignment.
// T must be trivially copyable and lie wholly inside the block.
template <class T> T Read(const unsigned char* bytes, size_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// The position an offset field at the position points to, or 0 for null.
size_t Target(const unsigned char* bytes, size_t field)
{
    // Offsets count from the field that holds them, not from the start of the block: the field at
    // 8 stores 40 to reach the slots at 48. A stored 0 would point at the field itself, which
    // leaves it free to stand for null.
    const int64_t offset = Read<int64_t>(bytes, field);
    return offset == 0 ? 0 : size_t(int64_t(field) + offset);
}

struct ValueCounts
{
    // The tests fill this by position in braces, so the order here is part of every shape they
    // write.
    uint32_t positions, quaternions, scales, floats, ints, bools;
};

// A controller memory in the test block: one state machine per entry of
// motionSets (with that many auto weights), the layer weights and a value
// array of the counts, every scalar distinct.
struct ControllerShape
{
    // An entry of 0 still makes a state machine, but one without a weight array.
    std::vector<uint32_t> motionSets;
    std::vector<float> layerWeights;
    ValueCounts values;
};

// Expands the counts to one entry per value, numbered from 0 across the kinds: {0, 1, 0, 2, 0, 0}
// gives quaternion 0 and floats 1 and 2.
std::vector<LayoutValue> LayoutOf(const ValueCounts& counts)
{
    std::vector<LayoutValue> layout;
    const std::pair<uint32_t, uint32_t> kinds[] = {
        {counts.positions, kinova::kValuePosition}, {counts.quaternions, kinova::kValueQuaternion},
        {counts.scales, kinova::kValueScale},       {counts.floats, kinova::kValueFloat},
        {counts.ints, kinova::kValueInt},           {counts.bools, kinova::kValueBool}};
    for (const auto& kind : kinds)
        for (uint32_t i = 0; i < kind.first; ++i)
            layout.push_back(LayoutValue{uint32_t(layout.size()), kind.second});
    return layout;
}

// The loops run on the counts already stored in the array, so it must have been created from its
// layout first. Fourth components carry data as well, so a copy that moves three floats of a
// position is noticed. Bools alternate, starting with true.
void FillValues(ValueArray* values)
{
    for (uint32_t i = 0; i < values->m_PositionCount; ++i)
        values->m_PositionValues.Get()[i] = float4(1.0f + i, 2.0f, 3.0f, 4.0f + i);
    for (uint32_t i = 0; i < values->m_QuaternionCount; ++i)
        values->m_QuaternionValues.Get()[i] = float4(0.5f, 0.5f + i, 0.5f, -0.5f);
    for (uint32_t i = 0; i < values->m_ScaleCount; ++i)
        values->m_ScaleValues.Get()[i] = float4(2.0f, 3.0f, 4.0f, 5.0f + i);
    for (uint32_t i = 0; i < values->m_FloatCount; ++i)
        values->m_FloatValues.Get()[i] = 0.25f * float(i + 1);
    for (uint32_t i = 0; i < values->m_IntCount; ++i)
        values->m_IntValues.Get()[i] = -7 - int32_t(i);
    for (uint32_t i = 0; i < values->m_BoolCount; ++i)
        values->m_BoolValues.Get()[i] = i % 2 == 0;
}

// Seeds 10 apart keep the machines distinguishable: seed 0 gives integers of magnitude 1 to 7 and
// floats 0.5 to 8.5, seed 10 gives 11 to 17 and 10.5 to 18.5. The motion set count and the weights
// are left to the caller.
void FillStateMachine(StateMachineMemory& memory, uint32_t seed)
{
    memory.m_CurrentStateIndex = seed + 1;
    memory.m_NextStateIndex = seed + 2;
    memory.m_ExitStateIndex = seed + 3;
    memory.m_InterruptedStateIndex = seed + 4;
    memory.m_TransitionIndex = -int32_t(seed) - 5;
    memory.m_TransitionSourceStateIndex = -int32_t(seed) - 6;
    memory.m_TransitionType = seed + 7;
    // The clone test reads the floats back in this order at layout entries 9 to 25, so the list
    // has to follow the order of the record's fields.
    float* times[] = {&memory.m_CurrentStatePreviousTime,
                      &memory.m_NextStatePreviousTime,
                      &memory.m_InterruptedStatePreviousTime,
                      &memory.m_ExitStatePreviousTime,
                      &memory.m_CurrentStateDuration,
                      &memory.m_NextStateDuration,
                      &memory.m_NextStateBaseDuration,
                      &memory.m_ExitStateDuration,
                      &memory.m_InterruptedStateDuration,
                      &memory.m_CurrentStateSpeedModifier,
                      &memory.m_NextStateSpeedModifier,
                      &memory.m_ExitStateSpeedModifier,
                      &memory.m_InterruptedStateSpeedModifier,
                      &memory.m_TransitionStartTime,
                      &memory.m_TransitionTime,
                      &memory.m_TransitionDuration,
                      &memory.m_TransitionOffset};
    // Steps of one half are exact in binary, which lets the tests compare with EXPECT_EQ.
    for (size_t i = 0; i < 17; ++i)
        *times[i] = float(seed) + 0.5f * float(i + 1);
    // With an even seed the odd entries are true, so m_ResetPlayableGraph, entry 6, starts false.
    // The playback test needs that to see PlayFrame set it.
    bool* flags[] = {&memory.m_InInterruptedTransition, &memory.m_InTransition,    &memory.m_InDynamicTransition,
                     &memory.m_ActiveGotoState,         &memory.m_FixedTransition, &memory.m_CleanAfterTransition,
                     &memory.m_ResetPlayableGraph};
    for (size_t i = 0; i < 7; ++i)
        *flags[i] = (i + seed) % 2 == 1;
}

// Puts the pieces into the blob and links them by offset. Pointers from earlier New calls are
// still written through after later ones, so the blob must not move its pieces. The result points
// into the blob and must not outlive it.
ControllerMemory* BuildController(TestBlob& blob, const ControllerShape& shape)
{
    ControllerMemory* memory = blob.New<ControllerMemory>();
    memory->m_StateMachineCount = uint32_t(shape.motionSets.size());
    // With no state machines no slot array is made and the offset is not set here; the count of 0
    // marks the array as empty.
    if (!shape.motionSets.empty())
    {
        auto* slots = blob.New<OffsetPtr<StateMachineMemory>>(shape.motionSets.size());
        for (size_t i = 0; i < shape.motionSets.size(); ++i)
        {
            // Slots hold offsets, not machines, so machines of different weight counts can follow
            // one another, each with its own weights behind it.
            StateMachineMemory* stateMachine = blob.New<StateMachineMemory>();
            FillStateMachine(*stateMachine, uint32_t(10 * i));
            stateMachine->m_MotionSetCount = shape.motionSets[i];
            if (shape.motionSets[i] != 0)
            {
                // The whole part of a weight names its machine: machine 1 with three motion sets
                // gets 1.1, 1.2 and 1.3.
                float* weights = blob.New<float>(shape.motionSets[i]);
                for (uint32_t k = 0; k < shape.motionSets[i]; ++k)
                    weights[k] = 0.1f * float(k + 1) + float(i);
                stateMachine->m_MotionSetAutoWeightArray.Set(weights);
            }
            slots[i].Set(stateMachine);
        }
        memory->m_StateMachineMemory.Set(slots);
    }
    memory->m_LayerCount = uint32_t(shape.layerWeights.size());
    if (!shape.layerWeights.empty())
    {
        float* weights = blob.New<float>(shape.layerWeights.size());
        std::copy(shape.layerWeights.begin(), shape.layerWeights.end(), weights);
        memory->m_LayerWeights.Set(weights);
    }
    // Created even when all counts are 0, because ExpectControllerEqual dereferences m_Values
    // without a null check.
    ValueArray* values =
        kinova::CreateValueArray(kinova_test::BuildValueLayout(blob, LayoutOf(shape.values)), blob.Allocator());
    FillValues(values);
    memory->m_Values.Set(values);
    // The clone test reads these two back as 1 and 0, and a false m_InPlayback lets the playback
    // test see it turn true.
    memory->m_FirstEval = 1;
    memory->m_InPlayback = false;
    return memory;
}

// Counts are asserted before elements are read, so a wrong count cannot drive a loop past the
// shorter array. A failed ASSERT leaves this helper, not the test that called it.
void ExpectValuesEqual(const ValueArray& a, const ValueArray& b)
{
    ASSERT_EQ(a.m_PositionCount, b.m_PositionCount);
    ASSERT_EQ(a.m_QuaternionCount, b.m_QuaternionCount);
    ASSERT_EQ(a.m_ScaleCount, b.m_ScaleCount);
    ASSERT_EQ(a.m_FloatCount, b.m_FloatCount);
    ASSERT_EQ(a.m_IntCount, b.m_IntCount);
    ASSERT_EQ(a.m_BoolCount, b.m_BoolCount);
    for (uint32_t i = 0; i < a.m_PositionCount; ++i)
        EXPECT_EQ(a.m_PositionValues.Get()[i], b.m_PositionValues.Get()[i]);
    for (uint32_t i = 0; i < a.m_QuaternionCount; ++i)
        EXPECT_EQ(a.m_QuaternionValues.Get()[i], b.m_QuaternionValues.Get()[i]);
    for (uint32_t i = 0; i < a.m_ScaleCount; ++i)
        EXPECT_EQ(a.m_ScaleValues.Get()[i], b.m_ScaleValues.Get()[i]);
    for (uint32_t i = 0; i < a.m_FloatCount; ++i)
        EXPECT_EQ(a.m_FloatValues.Get()[i], b.m_FloatValues.Get()[i]);
    for (uint32_t i = 0; i < a.m_IntCount; ++i)
        EXPECT_EQ(a.m_IntValues.Get()[i], b.m_IntValues.Get()[i]);
    for (uint32_t i = 0; i < a.m_BoolCount; ++i)
        EXPECT_EQ(a.m_BoolValues.Get()[i], b.m_BoolValues.Get()[i]);
}

void ExpectStateMachineEqual(const StateMachineMemory& a, const StateMachineMemory& b)
{
    // Everything but the offset of the auto weights, which moves.
    const size_t fieldsEnd = LayOut(StateMachineFields()).offsets.back() + 1;
    // Compares bytes 16 to 118: past the count at 0 and the offset at 8, up to the last bool. The
    // fields in this range leave no gaps, and the padding byte 119 is kept out because no field
    // defines it.
    EXPECT_EQ(0, std::memcmp(reinterpret_cast<const unsigned char*>(&a) + 16,
                             reinterpret_cast<const unsigned char*>(&b) + 16, fieldsEnd - 16));
    ASSERT_EQ(a.m_MotionSetCount, b.m_MotionSetCount);
    for (uint32_t i = 0; i < a.m_MotionSetCount; ++i)
        EXPECT_EQ(a.m_MotionSetAutoWeightArray.Get()[i], b.m_MotionSetAutoWeightArray.Get()[i]);
}

// Each side is read through its own offsets, so the two records may sit at different addresses and
// have their pieces in different places.
void ExpectControllerEqual(const ControllerMemory& a, const ControllerMemory& b)
{
    ASSERT_EQ(a.m_StateMachineCount, b.m_StateMachineCount);
    for (uint32_t i = 0; i < a.m_StateMachineCount; ++i)
        ExpectStateMachineEqual(*a.m_StateMachineMemory.Get()[i], *b.m_StateMachineMemory.Get()[i]);
    ASSERT_EQ(a.m_LayerCount, b.m_LayerCount);
    for (uint32_t i = 0; i < a.m_LayerCount; ++i)
        EXPECT_EQ(a.m_LayerWeights.Get()[i], b.m_LayerWeights.Get()[i]);
    ExpectValuesEqual(*a.m_Values, *b.m_Values);
    EXPECT_EQ(a.m_FirstEval, b.m_FirstEval);
    EXPECT_EQ(a.m_InPlayback, b.m_InPlayback);
}

// The byte counts in kindSizes below are these counts times the element sizes, so the two have to
// change together.
const ValueCounts kEveryKind = {2, 2, 1, 3, 2, 3};

// The whole block, traced: record at 0, slots at 48, machine 0 at 64 with its weight at 184,
// machine 1 at 192 with its weights at 312, layer weights at 324, value record at 336, and the
// value arrays at 432, 464, 496, 512, 524 and 532, ending at 535.
TEST(KinovaMemoryCopy, AControllerIsClonedDepthFirstAtThePlacesItsRulesGive)
{
    TestBlob blob;
    ControllerMemory* source = BuildController(blob, ControllerShape{{1, 3}, {1.0f, 0.25f}, kEveryKind});
    CountingAllocator allocator;
    size_t size = 0;
    ControllerMemory* clone = CopyBlob(*source, allocator, size);
    ASSERT_NE(clone, nullptr);
    // A single request means one Deallocate releases the whole clone.
    ASSERT_EQ(allocator.Requests().size(), 1u);
    EXPECT_EQ(allocator.Requests()[0].alignment, 16u);
    EXPECT_EQ(allocator.Requests()[0].size, size);

    // The expected layout, piece by piece in transfer order.
    const RecordLayout controller = LayOut(ControllerFields());
    const RecordLayout stateMachine = LayOut(StateMachineFields());
    const RecordLayout values = LayOut(ValueArrayFields());
    // Pins the field lists to literal sizes, which the later tests use directly in their sums.
    EXPECT_EQ(controller.size, 48u);
    EXPECT_EQ(stateMachine.size, 120u);
    EXPECT_EQ(values.size, 96u);
    Planner plan;
    const size_t root = plan.Place(8, controller.size);
    const size_t slots = plan.Place(8, 2 * 8);
    const size_t machine0 = plan.Place(8, stateMachine.size);
    const size_t weights0 = plan.Place(4, 1 * 4);
    // Alignment costs bytes here: the single weight before it ends at 188, so this machine starts
    // at 192.
    const size_t machine1 = plan.Place(8, stateMachine.size);
    const size_t weights1 = plan.Place(4, 3 * 4);
    const size_t layers = plan.Place(4, 2 * 4);
    const size_t record = plan.Place(8, values.size);
    // Alignment and byte count of each array, in the order of ValueCounts.
    const size_t kindSizes[6][2] = {{16, 2 * 16}, {16, 2 * 16}, {16, 1 * 16}, {4, 3 * 4}, {4, 2 * 4}, {1, 3}};
    size_t kinds[6];
    for (int k = 0; k < 6; ++k)
        kinds[k] = plan.Place(kindSizes[k][0], kindSizes[k][1]);
    // The block ends with the last bool, with no padding to 16 behind it.
    EXPECT_EQ(size, plan.end);

    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(clone);
    const std::vector<size_t>& c = controller.offsets;
    EXPECT_EQ(root, 0u);
    EXPECT_EQ(Read<uint32_t>(bytes, c[0]), 2u);
    EXPECT_EQ(Target(bytes, c[1]), slots);
    EXPECT_EQ(Read<uint32_t>(bytes, c[2]), 2u);
    EXPECT_EQ(Target(bytes, c[3]), layers);
    EXPECT_EQ(Target(bytes, c[4]), record);
    EXPECT_EQ(Read<int32_t>(bytes, c[5]), 1);
    EXPECT_EQ(Read<uint8_t>(bytes, c[6]), 0u);
    // Slot offsets are relative to the slot: slot 0 at 48 stores 16 to reach 64, slot 1 at 56
    // stores 136 to reach 192.
    EXPECT_EQ(Target(bytes, slots), machine0);
    EXPECT_EQ(Target(bytes, slots + 8), machine1);

    const size_t machines[2] = {machine0, machine1};
    const size_t machineWeights[2] = {weights0, weights1};
    for (int m = 0; m < 2; ++m)
    {
        SCOPED_TRACE(m);
        const std::vector<size_t>& s = stateMachine.offsets;
        const size_t at = machines[m];
        const uint32_t seed = uint32_t(10 * m);
        EXPECT_EQ(Read<uint32_t>(bytes, at + s[0]), m == 0 ? 1u : 3u);
        EXPECT_EQ(Target(bytes, at + s[1]), machineWeights[m]);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(Read<uint32_t>(bytes, at + s[2 + i]), seed + 1 + uint32_t(i));
        EXPECT_EQ(Read<int32_t>(bytes, at + s[6]), -int32_t(seed) - 5);
        EXPECT_EQ(Read<int32_t>(bytes, at + s[7]), -int32_t(seed) - 6);
        EXPECT_EQ(Read<uint32_t>(bytes, at + s[8]), seed + 7);
        for (int i = 0; i < 17; ++i)
            EXPECT_EQ(Read<float>(bytes, at + s[9 + i]), float(seed) + 0.5f * float(i + 1));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(Read<uint8_t>(bytes, at + s[26 + i]), (i + seed) % 2 == 1 ? 1u : 0u);
        EXPECT_EQ(Read<float>(bytes, machineWeights[m]), 0.1f + float(m));
    }
    EXPECT_EQ(Read<float>(bytes, layers + 4), 0.25f);

    for (int k = 0; k < 6; ++k)
    {
        EXPECT_EQ(Target(bytes, record + values.offsets[2 * k + 1]), kinds[k]) << "kind " << k;
        if (kindSizes[k][0] == 16)
        {
            // A multiple of 16 within the block is also one in memory, because the block itself
            // was requested with alignment 16.
            EXPECT_EQ(kinds[k] % 16, 0u) << "float4 arrays start at multiples of 16";
        }
    }
    ExpectControllerEqual(*source, *clone);
}

TEST(KinovaMemoryCopy, EmptyArraysAreNullWhateverTheSourceOffsetHolds)
{
    struct Case
    {
        const char* name;
        ControllerShape shape;
        // Padding between pieces counts, padding after the last one does not exist. In the last
        // case 48 + 96 = 144 is already a multiple of 4, so the float follows directly and the
        // total is 148.
        size_t expectedSize;
    };
    const Case cases[] = {
        // The record, one layer weight, 4 bytes to the value array at 56 and
        // its two floats.
        {"no state machines", {{}, {0.5f}, {0, 0, 0, 2, 0, 0}}, 48 + 4 + 4 + 96 + 8},
        // The record, the slot, the state machine, its two weights, the
        // value array at 184 and 8 bytes to the quaternion at 288.
        {"no layers", {{2}, {}, {0, 1, 0, 0, 0, 0}}, 48 + 8 + 120 + 8 + 96 + 8 + 16},
        {"neither", {{}, {}, {0, 0, 0, 1, 0, 0}}, 48 + 96 + 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestBlob blob;
        ControllerMemory* source = BuildController(blob, c.shape);
        // A stale offset beside a count of 0 is not followed.
        if (source->m_StateMachineCount == 0)
            source->m_StateMachineMemory.Set(reinterpret_cast<OffsetPtr<StateMachineMemory>*>(source));
        // Pointing back at the record gives a nonzero offset, so a copy that looked at the offset
        // instead of the count would produce a non-null field.
        if (source->m_LayerCount == 0)
            source->m_LayerWeights.Set(reinterpret_cast<float*>(source));
        CountingAllocator allocator;
        size_t size = 0;
        ControllerMemory* clone = CopyBlob(*source, allocator, size);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(size, c.expectedSize);
        EXPECT_EQ(clone->m_StateMachineMemory.IsNull(), c.shape.motionSets.empty());
        EXPECT_EQ(clone->m_LayerWeights.IsNull(), c.shape.layerWeights.empty());
        EXPECT_FALSE(clone->m_Values.IsNull());
        ExpectValuesEqual(*source->m_Values, *clone->m_Values);
    }
}

TEST(KinovaMemoryCopy, AnEmptyValueArrayIsTheBareRecord)
{
    TestBlob blob;
    ControllerMemory* source = BuildController(blob, ControllerShape{{}, {}, {0, 0, 0, 0, 0, 0}});
    ValueArray* values = source->m_Values.Get();
    // Stale offsets beside counts of 0.
    values->m_PositionValues.Set(reinterpret_cast<float4*>(blob.Data()));
    values->m_BoolValues.Set(reinterpret_cast<bool*>(blob.Data()));
    CountingAllocator allocator;
    size_t size = 0;
    ControllerMemory* clone = CopyBlob(*source, allocator, size);
    ASSERT_NE(clone, nullptr);
    // Nothing follows the value record, so the block ends at 144.
    EXPECT_EQ(size, 48u + 96u);
    const ValueArray* cloned = clone->m_Values.Get();
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(cloned) - reinterpret_cast<const unsigned char*>(clone), 48);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(cloned);
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ(Read<uint32_t>(bytes, 16 * k), 0u);
        EXPECT_EQ(Read<int64_t>(bytes, 16 * k + 8), 0) << "kind " << k;
    }
}

TEST(KinovaMemoryCopy, AnAvatarMemoryKeepsEveryComponentAndPadsTo16)
{
    // This record holds no offsets, so it can live on the stack without a blob, and its clone is a
    // single piece.
    AvatarMemory source;
    source.m_AvatarX.t = kinova::math::float3(float4(1.0f, 2.0f, 3.0f, 9.0f));
    source.m_AvatarX.q = float4(0.0f, 0.6f, 0.0f, 0.8f);
    source.m_LeftFootX.s = kinova::math::float3(float4(2.0f, 2.0f, 2.0f, 1.0f));
    source.m_RightFootX.t = kinova::math::float3(float4(-1.0f, 0.0f, 5.0f, 7.0f));
    source.m_Pivot = float4(0.5f, 0.25f, 0.125f, 3.0f);
    source.m_PivotWeight = 0.5f;
    source.m_FirstEval = true;
    source.m_SkeletonPoseOutputReady = true;

    CountingAllocator allocator;
    size_t size = 0;
    AvatarMemory* clone = CopyBlob(source, allocator, size);
    ASSERT_NE(clone, nullptr);
    const RecordLayout layout = LayOut(AvatarFields());
    EXPECT_EQ(layout.offsets[5], layout.offsets[4] + 4) << "the first bool follows the pivot weight";
    EXPECT_EQ(layout.offsets[6], layout.offsets[5] + 1);
    EXPECT_EQ(layout.size, 176u);
    EXPECT_EQ(size, layout.size);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(clone);
    EXPECT_EQ(Read<float>(bytes, layout.offsets[4]), 0.5f);
    EXPECT_EQ(Read<uint8_t>(bytes, layout.offsets[5]), 1u);
    EXPECT_EQ(Read<uint8_t>(bytes, layout.offsets[6]), 1u);
    // The fourth component of the pivot, at 144 + 12 = 156.
    EXPECT_EQ(Read<float>(bytes, layout.offsets[3] + 12), 3.0f);
    // The w of a position and of a scale travels too: the clone is the
    // record's bytes.
    EXPECT_EQ(Read<float>(bytes, 12), 9.0f);
    // Stops after the last bool at byte 165; the ten padding bytes up to 176 hold no field and may
    // differ.
    EXPECT_EQ(0, std::memcmp(clone, &source, offsetof(AvatarMemory, m_SkeletonPoseOutputReady) + 1));
}

TEST(KinovaMemoryCopy, AMovedCloneReadsEqual)
{
    TestBlob blob;
    ControllerMemory* source = BuildController(blob, ControllerShape{{1, 3}, {1.0f, 0.25f}, kEveryKind});
    CountingAllocator allocator;
    size_t size = 0;
    ControllerMemory* clone = CopyBlob(*source, allocator, size);
    ASSERT_NE(clone, nullptr);
    TestBlob other;
    // 64 is a multiple of 16, so the copy is aligned to 16 whenever the start of the blob is.
    unsigned char* elsewhere = other.Data() + 64;
    std::memcpy(elsewhere, clone, size);
    // Overwrites the first clone, so an offset still leading back into it would read 0xCD bytes
    // and fail the comparison.
    std::memset(static_cast<void*>(clone), 0xCD, size);
    const ControllerMemory* moved = reinterpret_cast<const ControllerMemory*>(elsewhere);
    ExpectControllerEqual(*source, *moved);
    // Every offset lands inside the moved block.
    const unsigned char* end = elsewhere + size;
    for (uint32_t i = 0; i < moved->m_StateMachineCount; ++i)
    {
        const unsigned char* machine =
            reinterpret_cast<const unsigned char*>(moved->m_StateMachineMemory.Get()[i].Get());
        // Strictly greater, because the controller record itself occupies the start of the block.
        EXPECT_TRUE(machine > elsewhere && machine < end);
    }
}

TEST(KinovaMemoryCopy, ARefusingAllocatorGivesNullAndStillTheSize)
{
    TestBlob blob;
    ControllerMemory* controller = BuildController(blob, ControllerShape{{2}, {1.0f}, kEveryKind});
    AvatarMemory avatar;
    CountingAllocator allocator;
    allocator.RefuseFrom(0);
    size_t size = 0;
    EXPECT_EQ(CopyBlob(*controller, allocator, size), nullptr);
    // The refused request is recorded too, which shows that the size was known before memory was
    // asked for.
    EXPECT_EQ(size, allocator.Requests().back().size);
    EXPECT_GT(size, 48u);
    // Cleared so that the next check cannot pass on the controller's size.
    size = 0;
    EXPECT_EQ(CopyBlob(avatar, allocator, size), nullptr);
    EXPECT_EQ(size, 176u);
    EXPECT_EQ(allocator.LiveCount(), 0u);
}

class AnimatorRecorderTest : public testing::Test
{
protected:
    AnimatorRecorderTest()
    {
        // The controller points into m_Blob, which the fixture keeps alive for the whole test. Its
        // playback and reset flags start false.
        m_Controller = BuildController(m_Blob, ControllerShape{{1, 3}, {1.0f, 0.25f}, kEveryKind});
        m_Avatar.m_PivotWeight = 0.5f;
        m_Avatar.m_AvatarX.t = kinova::math::float3(1.0f, 2.0f, 3.0f);
    }

    TestBlob m_Blob;
    ControllerMemory* m_Controller;
    AvatarMemory m_Avatar;
};

TEST_F(AnimatorRecorderTest, FramesHoldClonesWithTheirTime)
{
    // Declared outside the inner scope so that its live count can still be read after the recorder
    // is destroyed.
    CountingAllocator frames;
    {
        AnimatorRecorder recorder;
        recorder.SetFrameAllocator(&frames);
        ASSERT_TRUE(recorder.RecordFrame(0.5f, m_Avatar, m_Controller));
        // Changing the live records between the two recordings tells a clone from a stored
        // pointer.
        m_Avatar.m_PivotWeight = 0.75f;
        m_Controller->m_LayerWeights.Get()[1] = 0.5f;
        ASSERT_TRUE(recorder.RecordFrame(1.0f, m_Avatar, nullptr));
        ASSERT_EQ(recorder.GetFrames().size(), 2u);
        // Two blocks for the first frame and one for the second, which was recorded without a
        // controller.
        EXPECT_EQ(frames.LiveCount(), 3u);

        const AnimatorRecorder::Frame& first = recorder.GetFrames()[0];
        EXPECT_EQ(first.time, 0.5f);
        EXPECT_EQ(first.avatar.memory->m_PivotWeight, 0.5f);
        EXPECT_EQ(first.avatar.size, 176u);
        ASSERT_NE(first.controller.memory, nullptr);
        EXPECT_EQ(first.controller.memory->m_LayerWeights.Get()[1], 0.25f) << "a clone, not the live memory";
        const AnimatorRecorder::Frame& second = recorder.GetFrames()[1];
        EXPECT_EQ(second.time, 1.0f);
        EXPECT_EQ(second.avatar.memory->m_PivotWeight, 0.75f);
        EXPECT_EQ(second.controller.memory, nullptr);

        // FindFrame gives the latest frame that is not after the asked time: 0.9 gives the one at
        // 0.5. A time before the first frame gives the first.
        const struct
        {
            float time;
            float expected;
        } finds[] = {{0.0f, 0.5f}, {0.5f, 0.5f}, {0.9f, 0.5f}, {1.0f, 1.0f}, {7.0f, 1.0f}};
        for (const auto& find : finds)
            EXPECT_EQ(recorder.FindFrame(find.time)->time, find.expected) << find.time;
    }
    EXPECT_EQ(frames.LiveCount(), 0u) << "the recorder frees its frames";
}

TEST_F(AnimatorRecorderTest, WithoutAFrameBufferNothingIsRecorded)
{
    AnimatorRecorder recorder;
    LogCapture log;
    EXPECT_FALSE(recorder.RecordFrame(0.0f, m_Avatar, m_Controller));
    EXPECT_EQ(log.Count("Could not record Animator. Frame allocation has failed."), 1u);
    EXPECT_TRUE(recorder.GetFrames().empty());
    EXPECT_EQ(recorder.FindFrame(0.0f), nullptr);

    // A buffer that cannot give the second clone keeps no half frame.
    CountingAllocator frames;
    // Grants the first clone and refuses the second, so the block already made has to be given
    // back: the live count ends at 0.
    frames.RefuseFrom(1);
    recorder.SetFrameAllocator(&frames);
    EXPECT_FALSE(recorder.RecordFrame(0.0f, m_Avatar, m_Controller));
    EXPECT_EQ(log.Count("Could not record Animator. Frame allocation has failed."), 2u);
    EXPECT_TRUE(recorder.GetFrames().empty());
    EXPECT_EQ(frames.LiveCount(), 0u);
}

TEST_F(AnimatorRecorderTest, PlaybackReusesABlockThatFitsAndMarksThePlayback)
{
    // Declared before the recorder and so destroyed after it, because the recorder returns its
    // frames to this allocator when it is destroyed.
    CountingAllocator frames;
    AnimatorRecorder recorder;
    recorder.SetFrameAllocator(&frames);
    ASSERT_TRUE(recorder.RecordFrame(0.0f, m_Avatar, m_Controller));
    const AnimatorRecorder::Frame& frame = recorder.GetFrames()[0];

    struct Case
    {
        const char* name;
        // Of the live blocks, in bytes beyond the clone (negative: short).
        int32_t spare;
        bool reused;
    };
    const Case cases[] = {{"exactly the clone's size", 0, true},
                          {"larger", 64, true},
                          {"too small", -16, false},
                          {"none yet", -1000000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CountingAllocator live;
        MemoryBlock<AvatarMemory> avatar;
        MemoryBlock<ControllerMemory> controller;
        // -1000000 stands for no live blocks at all, leaving both slots as they are constructed.
        if (c.spare > -1000000)
        {
            // The sum goes through int64_t because spare can be negative: the avatar's 176 bytes
            // become 240 with 64 to spare and 160 when 16 short.
            avatar.size = size_t(int64_t(frame.avatar.size) + c.spare);
            controller.size = size_t(int64_t(frame.controller.size) + c.spare);
            // Raw storage with no record constructed in it; PlayFrame has to fill it before
            // anything is read.
            avatar.memory = static_cast<AvatarMemory*>(live.Allocate(avatar.size, 16));
            controller.memory = static_cast<ControllerMemory*>(live.Allocate(controller.size, 16));
        }
        AvatarMemory* oldAvatar = avatar.memory;
        ControllerMemory* oldController = controller.memory;
        const size_t requestsBefore = live.Requests().size();
        const size_t freedBefore = live.Deallocations();

        ASSERT_TRUE(AnimatorRecorder::PlayFrame(frame, avatar, &controller, live));
        if (c.reused)
        {
            EXPECT_EQ(avatar.memory, oldAvatar);
            EXPECT_EQ(controller.memory, oldController);
            EXPECT_EQ(live.Requests().size(), requestsBefore);
            EXPECT_EQ(live.Deallocations(), freedBefore);
        }
        else
        {
            // Blocks that are too small are both freed; with empty slots there is nothing to free.
            EXPECT_EQ(live.Deallocations(), freedBefore + (oldAvatar != nullptr ? 2u : 0u));
            ASSERT_EQ(live.Requests().size(), requestsBefore + 2);
            // The avatar is requested before the controller, and for the clone's exact size.
            EXPECT_EQ(live.Requests()[requestsBefore].size, frame.avatar.size);
            EXPECT_EQ(live.Requests()[requestsBefore + 1].size, frame.controller.size);
            EXPECT_EQ(avatar.size, frame.avatar.size);
            EXPECT_EQ(controller.size, frame.controller.size);
        }
        EXPECT_EQ(live.LiveCount(), 2u) << "an outgrown block is freed";

        EXPECT_EQ(avatar.memory->m_AvatarX.t, m_Avatar.m_AvatarX.t);
        EXPECT_EQ(avatar.memory->m_PivotWeight, 0.5f);
        EXPECT_TRUE(controller.memory->m_InPlayback);
        // The recorded machines had this flag false, so true can come from PlayFrame alone.
        for (uint32_t i = 0; i < controller.memory->m_StateMachineCount; ++i)
            EXPECT_TRUE(controller.memory->m_StateMachineMemory.Get()[i]->m_ResetPlayableGraph) << i;
        EXPECT_EQ(controller.memory->m_LayerWeights.Get()[1], 0.25f);
        ExpectValuesEqual(*m_Controller->m_Values, *controller.memory->m_Values);
        EXPECT_FALSE(frame.controller.memory->m_InPlayback) << "the frame itself stays as recorded";
        // PlayFrame leaves the blocks with its caller, who frees them through the same allocator.
        live.Deallocate(avatar.memory);
        live.Deallocate(controller.memory);
    }

    // A live allocator that cannot give a block leaves the slot empty.
    CountingAllocator refusing;
    refusing.RefuseFrom(0);
    MemoryBlock<AvatarMemory> avatar;
    // A null controller slot is accepted even though the frame holds a controller.
    EXPECT_FALSE(AnimatorRecorder::PlayFrame(frame, avatar, nullptr, refusing));
    EXPECT_EQ(avatar.memory, nullptr);
    EXPECT_EQ(avatar.size, 0u);
}
} // namespace
