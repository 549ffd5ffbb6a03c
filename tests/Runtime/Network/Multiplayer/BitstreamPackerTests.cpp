/*
 * Checks how values are packed into a bit stream, whole or as differences against a previous
 * state. In delta form a packer compares each value with the bytes at the same place in the
 * previous state, writes what changed and builds the next state, which the caller passes in as the
 * previous one next time. The same Serialize calls read the stream back, so writer and reader must
 * use the same order and hold matching states. The tests count bits exactly, because the size on
 * the wire is part of what they fix.
 */
#include "Platform/Transport/BitStream.h"
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace MultiplayerTests
{
namespace
{
// The values lie in it back to back without padding, in the order in which they were serialized.
typedef dynamic_array<uint8_t> State;

// What one delta write of a single value puts out.
struct DeltaOutcome
{
    size_t bits;
    bool different;
    State next;
};

// Packs one value in delta form on a fresh stream. The last constructor argument selects reading,
// so false makes this a writer, and passing a next state is what turns delta form on.
template <class T, class Serialize> DeltaOutcome WriteOne(const State& previous, T value, Serialize serialize)
{
    transport::BitStream stream;
    State next(kMemNetwork);
    BitstreamPacker packer(stream, previous.data(), int32_t(previous.size()), &next, false);
    serialize(packer, value);
    EXPECT_TRUE(packer.m_NoErrors);
    return DeltaOutcome{stream.GetNumberOfBitsUsed(), packer.m_IsDifferent, next};
}

// Builds the state that holds just this value by copying its bytes, the form in which the packer
// keeps it.
template <class T> State StateOf(const T& value)
{
    State state(kMemNetwork);
    state.resize_uninitialized(sizeof(T));
    std::memcpy(state.data(), &value, sizeof(T));
    return state;
}

// An unchanged value costs one zero bit. A changed one costs a one bit plus its wire form: 1 + 32
// = 33 for the int, 1 + 8 = 9 for the byte and 1 + 16 = 17 for these view IDs. The state keeps the
// full 12 bytes of a view ID, whatever its form on the wire.
TEST(BitstreamPackerTest, ExactKindsSendAZeroBitWhenUnchangedAndTheValueOtherwise)
{
    const auto serializeInt = [](BitstreamPacker& p, int32_t v) { p.Serialize(v); };
    const auto serializeByte = [](BitstreamPacker& p, uint8_t v) { p.Serialize(v); };
    const auto serializeView = [](BitstreamPacker& p, NetworkViewID v) { p.Serialize(v); };
    struct Case
    {
        const char* name;
        std::function<DeltaOutcome(bool changed)> run;
        size_t changedBits;
        // Expected for both outcomes: the next state must receive an unchanged value as well, or
        // every later value would be compared at the wrong place.
        size_t stateSize;
    };
    const Case cases[] = {
        {"int", [&](bool changed) { return WriteOne(StateOf(int32_t(-5)), int32_t(changed ? 6 : -5), serializeInt); },
         33, 4},
        {"byte", [&](bool changed) { return WriteOne(StateOf(uint8_t(7)), uint8_t(changed ? 8 : 7), serializeByte); },
         9, 1},
        {"view ID",
         [&](bool changed)
         {
             return WriteOne(StateOf(NetworkViewID::Allocated(20000)),
                             changed ? NetworkViewID::Scene(1, 2) : NetworkViewID::Allocated(20000), serializeView);
         },
         17, 12},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const DeltaOutcome same = c.run(false);
        EXPECT_EQ(1u, same.bits);
        EXPECT_FALSE(same.different);
        EXPECT_EQ(c.stateSize, same.next.size());
        const DeltaOutcome changed = c.run(true);
        EXPECT_EQ(c.changedBits, changed.bits);
        EXPECT_TRUE(changed.different);
        EXPECT_EQ(c.stateSize, changed.next.size());
    }
    // The next state holds the new value.
    const DeltaOutcome changed = WriteOne(StateOf(int32_t(-5)), int32_t(6), serializeInt);
    int32_t stored = 0;
    std::memcpy(&stored, changed.next.data(), 4);
    EXPECT_EQ(6, stored);
}

// Values with no counterpart in the previous state are compared with zero, so a zero is cheap even
// in the first message. Writer and reader have to agree on this, because the reader gets only the
// zero bit and must come up with the same old value.
TEST(BitstreamPackerTest, ZeroAgainstAnEmptyPreviousStateIsOneZeroBit)
{
    const State empty(kMemNetwork);
    transport::BitStream stream;
    State next(kMemNetwork);
    BitstreamPacker packer(stream, nullptr, 0, &next, false);
    int32_t zero = 0;
    packer.Serialize(zero);
    EXPECT_EQ(1u, stream.GetNumberOfBitsUsed());
    EXPECT_FALSE(packer.m_IsDifferent);
    EXPECT_EQ(4u, next.size());
    // And past the end of a short previous state the old values are zeros.
    const State shortState = StateOf(uint8_t(9));
    transport::BitStream second;
    State secondNext(kMemNetwork);
    BitstreamPacker shortPacker(second, shortState.data(), int32_t(shortState.size()), &secondNext, false);
    uint8_t nine = 9;
    float zeroFloat = 0.0f;
    NetworkViewID none;
    shortPacker.Serialize(nine);
    shortPacker.Serialize(zeroFloat, 0.0f);
    shortPacker.Serialize(none);
    // One zero bit each: the 9 equals the stored byte, and the float and the view ID lie past its
    // end and equal zero.
    EXPECT_EQ(3u, second.GetNumberOfBitsUsed());
    EXPECT_FALSE(shortPacker.m_IsDifferent);

    // A reader past the end of its previous state takes zeros for the old
    // values that stand.
    transport::BitStream unchanged;
    // One bit for each of the four values read below, each saying that the old value stands.
    for (int i = 0; i < 4; ++i)
        unchanged.Write0();
    State readNext(kMemNetwork);
    BitstreamPacker reader(unchanged, shortState.data(), int32_t(shortState.size()), &readNext, true);
    // The variables start away from the expected results, so a reader that left them untouched
    // would fail.
    uint8_t byte = 1;
    int32_t number = 1;
    float scalar = 1.0f;
    NetworkViewID view = NetworkViewID::Scene(1, 1);
    reader.Serialize(byte);
    reader.Serialize(number);
    reader.Serialize(scalar, 0.0f);
    reader.Serialize(view);
    EXPECT_TRUE(reader.m_NoErrors);
    EXPECT_EQ(9, byte);
    EXPECT_EQ(0, number);
    EXPECT_EQ(0.0f, scalar);
    EXPECT_EQ(NetworkViewID(), view);
    // The next state comes out whole, 21 bytes, though the previous one had a single byte.
    EXPECT_EQ(1u + 4 + 4 + 12, readNext.size());
}

// A float that is not sent leaves the old value in the next state, so small steps are measured
// from the last value sent. From 1.0 the first three values stay within 0.1, and 1.12 goes out.
// From there 1.13 and 1.2 stay within, and 1.25 is 0.13 away and goes out.
TEST(BitstreamPackerTest, FloatCreepIsSentOnceItAddsUpPastTheMaximumDifference)
{
    const float maxDelta = 0.1f;
    State previous = StateOf(1.0f);
    const float values[] = {1.04f, 1.08f, 1.099f, 1.12f, 1.13f, 1.2f, 1.25f};
    const bool sent[] = {false, false, false, true, false, false, true};
    for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i)
    {
        SCOPED_TRACE(i);
        transport::BitStream stream;
        State next(kMemNetwork);
        BitstreamPacker packer(stream, previous.data(), int32_t(previous.size()), &next, false);
        float value = values[i];
        packer.Serialize(value, maxDelta);
        EXPECT_EQ(sent[i] ? 33u : 1u, stream.GetNumberOfBitsUsed());
        EXPECT_EQ(sent[i], packer.m_IsDifferent);
        // Carries the last sent value forward; starting from the same state each time would hide
        // the build-up.
        previous = next;
    }
    float last = 0;
    std::memcpy(&last, previous.data(), 4);
    EXPECT_EQ(1.25f, last);

    // -1 counts every value as changed, the same one too.
    transport::BitStream stream;
    State next(kMemNetwork);
    const State one = StateOf(1.0f);
    BitstreamPacker packer(stream, one.data(), 4, &next, false);
    float same = 1.0f;
    packer.Serialize(same, -1.0f);
    EXPECT_EQ(33u, stream.GetNumberOfBitsUsed());
    EXPECT_TRUE(packer.m_IsDifferent);
}

// A vector and a rotation packed whole against the same components packed
// one float after another: the same bits, states and flags, wherever the
// previous state ends and whatever the values.
TEST(BitstreamPackerTest, VectorsAndRotationsPackAsTheirComponentsOneAfterAnother)
{
    const float nan = std::nanf("");
    struct Case
    {
        const char* name;
        // The first three are the vector's components, the other four the rotation's x, y, z and
        // w.
        float old[7];
        float now[7];
        float maxDelta;
        int32_t prevFloats; // of the 7 after the leading byte; -1: no previous state
        uint32_t leadingBits;
    };
    // The rows hold no expected bits, because packing the floats singly supplies them. They cover
    // the places where a combined path could drift from that: signed zeros, values that are not
    // numbers, and previous states that end partway through a field.
    const Case cases[] = {
        {"all unchanged", {1, 2, 3, 0, 0, 0, 1}, {1, 2, 3, 0, 0, 0, 1}, 0.01f, 7, 0},
        {"within and past the difference", {1, 2, 3, 0, 0, 0, 1}, {1.005f, 2.5f, 3, 0.2f, 0, 0.009f, 1}, 0.01f, 7, 3},
        {"every one changed", {1, 2, 3, 4, 5, 6, 7}, {-1, -2, -3, -4, -5, -6, -7}, 0.01f, 7, 7},
        {"last ones changed", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 9, 4, 5, 6, 9}, 0.0f, 7, 1},
        {"minus one sends the same values", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, -1.0f, 7, 5},
        {"zero difference, signed zero", {0, 1, 2, 0, 0, 0, 1}, {-0.0f, 1, 2, 0, -0.0f, 0, 1}, 0.0f, 7, 2},
        {"not a number now and before", {nan, 1, 2, 0, nan, 0, 1}, {1, nan, 2, 0, nan, 0, 1}, 0.5f, 7, 6},
        {"previous state ends inside the vector", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, 0.01f, 2, 4},
        {"previous state ends inside the rotation", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 9, 7}, 0.01f, 5, 0},
        {"empty previous state", {0, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 2}, 0.01f, 0, 3},
        {"no previous state", {0, 0, 0, 0, 0, 0, 0}, {0, 3, 0, 0, 0, 0, 2}, 0.01f, -1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A leading byte puts the floats of the state off their alignment.
        State previous(kMemNetwork);
        if (c.prevFloats >= 0)
        {
            // With 2 floats this makes 9 bytes, so the state stops after the vector's y and z is
            // compared with zero.
            previous.resize_uninitialized(1 + 4 * size_t(c.prevFloats));
            previous[0] = 3;
            std::memcpy(previous.data() + 1, c.old, 4 * size_t(c.prevFloats));
        }
        struct Packed
        {
            transport::BitStream stream;
            State next = State(kMemNetwork);
            bool different = false, noErrors = false;
        };
        // Packs the same seven floats either as a vector and a rotation or one at a time;
        // everything before them is identical in both runs.
        const auto pack = [&](Packed& out, bool whole)
        {
            // Leading bits put the fields at every offset within a byte.
            for (uint32_t i = 0; i < c.leadingBits; ++i)
                out.stream.WriteBit(i & 1);
            BitstreamPacker packer(out.stream, c.prevFloats >= 0 ? previous.data() : nullptr, int32_t(previous.size()),
                                   &out.next, false);
            // Matches the state's leading byte, so it costs one bit there. Its real use is to move
            // the place in the state to offset 1. With no previous state it counts as changed from
            // zero.
            uint8_t byte = 3;
            packer.Serialize(byte);
            Vector3f position(c.now[0], c.now[1], c.now[2]);
            Quaternionf rotation(c.now[3], c.now[4], c.now[5], c.now[6]);
            if (whole)
            {
                packer.Serialize(position, c.maxDelta);
                packer.Serialize(rotation, c.maxDelta);
            }
            else
            {
                for (float* value :
                     {&position.x, &position.y, &position.z, &rotation.x, &rotation.y, &rotation.z, &rotation.w})
                    packer.Serialize(*value, c.maxDelta);
            }
            out.different = packer.m_IsDifferent;
            out.noErrors = packer.m_NoErrors;
        };
        Packed whole, single;
        pack(whole, true);
        pack(single, false);
        // An assertion, since the comparison below reads as many bytes from both streams as the
        // single one has.
        ASSERT_EQ(single.stream.GetNumberOfBitsUsed(), whole.stream.GetNumberOfBitsUsed());
        EXPECT_EQ(0,
                  std::memcmp(single.stream.GetData(), whole.stream.GetData(), single.stream.GetNumberOfBytesUsed()));
        // One byte and seven floats, 29 bytes, however short the previous state was.
        ASSERT_EQ(1u + 7 * 4, whole.next.size());
        ASSERT_EQ(single.next.size(), whole.next.size());
        // Compares bytes instead of floats, because a float that is not a number differs from
        // itself and the two zeros compare equal.
        EXPECT_EQ(0, std::memcmp(single.next.data(), whole.next.data(), whole.next.size()));
        EXPECT_EQ(single.different, whole.different);
        EXPECT_TRUE(whole.noErrors);
    }
}

// A change flag would cost as much as the value, so a bool goes out as its own bit with none
// before it. Only the difference flag depends on the old value, and the state stores it as a whole
// byte.
TEST(BitstreamPackerTest, BoolIsAlwaysItsBitAndDifferentOnlyWhenChanged)
{
    const auto serializeBool = [](BitstreamPacker& p, bool v) { p.Serialize(v); };
    for (bool old : {false, true})
        for (bool value : {false, true})
        {
            const DeltaOutcome outcome = WriteOne(StateOf(uint8_t(old)), value, serializeBool);
            EXPECT_EQ(1u, outcome.bits);
            EXPECT_EQ(old != value, outcome.different);
            ASSERT_EQ(1u, outcome.next.size());
            EXPECT_EQ(uint8_t(value), outcome.next[0]);
        }
}

// A block lies in the state as a 4-byte length followed by its bytes. The comparison ends at the
// first zero byte: "abc", zero, "qqqq" equals the old block though its tail differs, while
// "abcdxyzw" differs at the fourth byte, where the old text ends. A change sends the whole block,
// 1 + 8 * 8 = 65 bits.
TEST(BitstreamPackerTest, ByteBlocksCompareAsText)
{
    State previous(kMemNetwork);
    const int32_t length = 8;
    previous.resize_uninitialized(4 + length);
    std::memcpy(previous.data(), &length, 4);
    std::memcpy(previous.data() + 4, "abc\0xyzw", 8);
    struct Case
    {
        const char* bytes;
        bool changed;
    };
    const Case cases[] = {{"abc\0qqqq", false}, {"abd\0xyzw", true}, {"abcdxyzw", true}, {"ab\0\0xyzw", true}};
    for (const Case& c : cases)
    {
        transport::BitStream stream;
        State next(kMemNetwork);
        BitstreamPacker packer(stream, previous.data(), int32_t(previous.size()), &next, false);
        char block[8];
        std::memcpy(block, c.bytes, 8);
        packer.Serialize(block, length);
        EXPECT_EQ(c.changed ? 65u : 1u, stream.GetNumberOfBitsUsed()) << c.bytes;
        EXPECT_EQ(c.changed, packer.m_IsDifferent);
        // The 4-byte length and all 8 bytes, changed or not.
        EXPECT_EQ(12u, next.size());
    }
}

// The length comes from the state's own bytes, so it has to be limited to what the state really
// holds, here 3 bytes. Otherwise the comparison or the copy would run past the buffer.
TEST(BitstreamPackerTest, ABlockLengthPastThePreviousStateTakesWhatIsThere)
{
    // The previous state claims a block far longer than it holds.
    State previous(kMemNetwork);
    const int32_t claimed = 0x7FFFFFFF;
    previous.resize_uninitialized(4 + 3);
    std::memcpy(previous.data(), &claimed, 4);
    std::memcpy(previous.data() + 4, "ab\0", 3);
    for (bool reading : {false, true})
    {
        SCOPED_TRACE(reading);
        transport::BitStream stream;
        // The two zero bits are the input for the reading round, one for the block and one for the
        // number. The writing round empties the stream again.
        stream.Write0();
        stream.Write0();
        stream.ResetReadPointer();
        if (!reading)
            stream.Reset();
        State next(kMemNetwork);
        BitstreamPacker packer(stream, previous.data(), int32_t(previous.size()), &next, reading);
        char block[4] = {'a', 'b', 0, 0};
        packer.Serialize(block, 4);
        // Placed after the block to show that the state's position did not jump by the claimed
        // length: the next value is found past the end and read as zero.
        int32_t after = 5;
        packer.Serialize(after);
        EXPECT_TRUE(packer.m_NoErrors);
        EXPECT_STREQ("ab", block);
        if (reading)
        {
            EXPECT_EQ(0, after) << "past the state's end the old value is zero";
        }
        // At most a length, the 4 bytes of the block and the number, so the claimed size must not
        // carry over into the next state.
        EXPECT_LE(next.size(), 4u + 4u + 4u);
    }
}

// One object's values, packed in this order.
struct Values
{
    bool flag = false;
    uint8_t byte = 0;
    int32_t number = 0;
    float scalar = 0.0f;
    NetworkViewID view;
    Vector3f position;
    Quaternionf rotation;
    char name[6] = {0};

    // Used for writing and for reading alike, so the order and the maximum differences cannot
    // differ between the two sides.
    void Pack(BitstreamPacker& packer)
    {
        packer.Serialize(flag);
        packer.Serialize(byte);
        packer.Serialize(number);
        packer.Serialize(scalar, 0.001f);
        packer.Serialize(view);
        packer.Serialize(position, 0.00001f);
        packer.Serialize(rotation, 0.0001f);
        packer.Serialize(name, 6);
    }
};

// Three updates go through one stream each, while writer and reader keep their own previous
// states, both empty at the start. Every update builds on the one before, so an error in either
// state would show in the next round.
TEST(BitstreamPackerTest, DeltaStreamsReadBackWithTheReadersOwnStates)
{
    State writerState(kMemNetwork), readerState(kMemNetwork);
    Values updates[3];
    updates[0].flag = true;
    updates[0].number = 77;
    updates[0].view = NetworkViewID::Scene(2, 40);
    updates[0].position = Vector3f(1, 2, 3);
    std::memcpy(updates[0].name, "alpha", 6);
    updates[1] = updates[0];
    updates[1].byte = 200;
    updates[1].rotation = Quaternionf(0, 0, 0, 1);
    updates[2] = updates[1];
    updates[2].scalar = 0.0005f; // within its maximum difference: not sent
    updates[2].position.y = 2.5f;
    // Five bytes cover the text and its terminator; the sixth is still zero from "alpha".
    std::memcpy(updates[2].name, "beta", 5);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        transport::BitStream stream;
        State writerNext(kMemNetwork), readerNext(kMemNetwork);
        BitstreamPacker writer(stream, writerState.data(), int32_t(writerState.size()), &writerNext, false);
        Values sent = updates[i];
        sent.Pack(writer);
        EXPECT_TRUE(writer.m_IsDifferent);
        BitstreamPacker reader(stream, readerState.data(), int32_t(readerState.size()), &readerNext, true);
        Values read;
        read.Pack(reader);
        EXPECT_TRUE(reader.m_NoErrors);
        // A leftover bit would mean that the two sides disagreed on the form of some value.
        EXPECT_EQ(0u, stream.GetNumberOfUnreadBits());
        EXPECT_EQ(sent.flag, read.flag);
        EXPECT_EQ(sent.byte, read.byte);
        EXPECT_EQ(sent.number, read.number);
        EXPECT_EQ(sent.view, read.view);
        EXPECT_EQ(sent.position.y, read.position.y);
        EXPECT_EQ(sent.rotation.w, read.rotation.w);
        EXPECT_STREQ(sent.name, read.name);
        // In the last round the writer holds 0.0005 but sends nothing, since that is within 0.001
        // of the old zero, and the reader stays at 0.
        EXPECT_EQ(i == 2 ? 0.0f : sent.scalar, read.scalar) << "an unsent float keeps the old value";
        // Both sides move on together. The next states hold the old value of an unsent float, not
        // the writer's current one, so they stay alike.
        writerState = writerNext;
        readerState = readerNext;
        EXPECT_EQ(writerState.size(), readerState.size());
    }
}

// When a delta read fails, the value falls back to the one in the previous state and the failure
// shows only in m_NoErrors, which the caller has to check.
TEST(BitstreamPackerTest, ReadingWithNoBitLeftClearsNoErrorsAndKeepsTheOldValue)
{
    const State previous = StateOf(int32_t(41));
    transport::BitStream empty;
    State next(kMemNetwork);
    BitstreamPacker packer(empty, previous.data(), 4, &next, true);
    int32_t value = 5;
    packer.Serialize(value);
    EXPECT_FALSE(packer.m_NoErrors);
    EXPECT_EQ(41, value);
    // A flag that announces a value the stream does not hold.
    transport::BitStream flagged;
    flagged.Write1();
    // Only 8 of the 32 bits that the flag promises, so the read must fail without leaving a partly
    // read number behind.
    flagged.Write(uint8_t(1));
    State flaggedNext(kMemNetwork);
    BitstreamPacker cut(flagged, previous.data(), 4, &flaggedNext, true);
    cut.Serialize(value);
    EXPECT_FALSE(cut.m_NoErrors);
    EXPECT_EQ(41, value);
}

// With no next state there is no delta: no change flags are written and everything counts as
// different, even values left at their defaults. The bits are the plain sizes added up, 1 + 8 + 32
// + 32 + 16 + 96 + 128 + 48 = 361.
TEST(BitstreamPackerTest, WithoutDeltaEveryValueGoesInWireForm)
{
    transport::BitStream stream;
    BitstreamPacker writer(stream, nullptr, 0, nullptr, false);
    Values sent;
    sent.number = -3;
    sent.view = NetworkViewID::Allocated(5);
    sent.Pack(writer);
    EXPECT_TRUE(writer.m_IsDifferent);
    EXPECT_EQ(1u + 8 + 32 + 32 + 16 + 3 * 32 + 4 * 32 + 6 * 8, stream.GetNumberOfBitsUsed());
    BitstreamPacker reader(stream, nullptr, 0, nullptr, true);
    Values read;
    read.Pack(reader);
    EXPECT_TRUE(reader.m_NoErrors);
    EXPECT_EQ(-3, read.number);
    EXPECT_EQ(sent.view, read.view);
    // Reading on past the end fails.
    int32_t more = 8;
    reader.Serialize(more);
    EXPECT_FALSE(reader.m_NoErrors);
    // There is no previous state to fall back on here, so a failed read leaves the variable as it
    // was.
    EXPECT_EQ(8, more);
}

// An ID too large for every wire form must fail the packer, both without delta (null next state)
// and with it.
TEST(BitstreamPackerTest, AViewIDNoFormHoldsFailsThePacker)
{
    LogCapture capture;
    for (State* next : {static_cast<State*>(nullptr), new State(kMemNetwork)})
    {
        transport::BitStream stream;
        BitstreamPacker packer(stream, nullptr, 0, next, false);
        NetworkViewID tooLarge = NetworkViewID::Allocated(536870912);
        packer.Serialize(tooLarge);
        EXPECT_FALSE(packer.m_NoErrors) << "the caller drops the message";
        // The loop owns the state it created with new. Deleting the null pointer of the first
        // round does nothing.
        delete next;
    }
    EXPECT_NE(std::string::npos, capture.Text().find("cannot be sent"));
}
} // namespace
} // namespace MultiplayerTests
