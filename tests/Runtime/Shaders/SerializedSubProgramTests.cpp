/*
 * Checks the stream format of serialized sub-programs from several sides: the type tree, the exact
 * bytes written, what the readers give back, the defaults of new records and the refusal of
 * impossible counts. SmallSubProgramBytes and SmallSubProgram describe one record twice, as bytes
 * and as an object, so a change to one needs the same change in the other. The Stored types
 * describe a narrower layout, which the converting reader maps onto the current record. A field
 * added to the record has to be entered in the layout lists and in the bytes alike.
 */
#include "Runtime/Serialization/TransferHelpers.h"
#include "tests/Runtime/Shaders/ShaderSerializationSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace shadertest;
typedef SerializedSubProgram Sub;
typedef std::vector<std::string> Lines;

// The child lists are compared whole and in order, so a field that is moved, renamed or added
// fails here even when writing and reading still agree with each other.
TEST(SerializedSubProgram, TheLayoutNamesTheFieldsInStreamOrder)
{
    Sub sub;
    const TypeTree tree = TreeOf(sub);
    EXPECT_STREQ("SerializedSubProgram", tree.Root().Type());
    EXPECT_EQ(2, tree.Root().Node().m_Version);
    EXPECT_EQ((Lines{"m_BlobIndex: unsigned int", "m_Channels: ParserBindChannels", "m_KeywordIndices: vector",
                     "m_ShaderHardwareTier: SInt8", "m_GpuProgramType: SInt8 (aligned)", "m_VectorParams: vector",
                     "m_MatrixParams: vector", "m_TextureParams: vector", "m_BufferParams: vector",
                     "m_ConstantBuffers: vector", "m_ConstantBufferBindings: vector", "m_UAVParams: vector",
                     "m_Samplers: vector"}),
              Children(tree.Root()));
    // A vector is nested: the vector node, its Array, then size and data, which is why element
    // paths end in Array/data. The channel list carries its alignment on the vector node, while
    // the tables below carry it on their Array node.
    EXPECT_EQ((Lines{"m_Channels: vector (aligned)", "m_SourceMap: int"}), Children(FindNode(tree, "m_Channels")));
    EXPECT_EQ((Lines{"source: SInt8", "target: SInt8"}), Children(FindNode(tree, "m_Channels/m_Channels/Array/data")));
    EXPECT_EQ((Lines{"size: int", "data: UInt16"}), Children(FindNode(tree, "m_KeywordIndices/Array")));

    // One row per table: the path of the vector, the type name of its elements and the fields of
    // one element in stream order.
    struct Element
    {
        const char* vector;
        const char* type;
        Lines fields;
    };
    // Trailing SInt8 fields share one aligned word: a VectorParameter takes 4 + 4 + 4 + 2 bytes
    // and 2 of padding, 16 in all. A ConstantBuffer lists its matrices before its vectors, the
    // reverse of the sub-program around it.
    const Element elements[] = {
        {"m_VectorParams",
         "VectorParameter",
         {"m_NameIndex: int", "m_Index: int", "m_ArraySize: int", "m_Type: SInt8", "m_Dim: SInt8 (aligned)"}},
        {"m_MatrixParams",
         "MatrixParameter",
         {"m_NameIndex: int", "m_Index: int", "m_ArraySize: int", "m_Type: SInt8", "m_RowCount: SInt8 (aligned)"}},
        {"m_TextureParams",
         "TextureParameter",
         {"m_NameIndex: int", "m_Index: int", "m_SamplerIndex: int", "m_Dim: SInt8 (aligned)"}},
        {"m_BufferParams", "BufferBinding", {"m_NameIndex: int", "m_Index: int"}},
        {"m_ConstantBuffers",
         "ConstantBuffer",
         {"m_NameIndex: int", "m_MatrixParams: vector", "m_VectorParams: vector", "m_Size: int"}},
        {"m_ConstantBufferBindings", "BufferBinding", {"m_NameIndex: int", "m_Index: int"}},
        {"m_UAVParams", "UAVParameter", {"m_NameIndex: int", "m_Index: int", "m_OriginalIndex: int"}},
        {"m_Samplers", "SamplerParameter", {"sampler: unsigned int", "bindPoint: int"}},
    };
    for (const Element& element : elements)
    {
        const std::string vector = element.vector;
        EXPECT_EQ((Lines{"Array: Array (aligned)"}), Children(FindNode(tree, vector))) << vector;
        EXPECT_EQ((Lines{"size: int", std::string("data: ") + element.type}),
                  Children(FindNode(tree, vector + "/Array")));
        EXPECT_EQ(element.fields, Children(FindNode(tree, vector + "/Array/data"))) << vector;
    }
    // The loop visits the outer tables only, so the two tables nested in a constant buffer have
    // their alignment checked here.
    EXPECT_EQ((Lines{"Array: Array (aligned)"}),
              Children(FindNode(tree, "m_ConstantBuffers/Array/data/m_VectorParams")));
    EXPECT_EQ((Lines{"Array: Array (aligned)"}),
              Children(FindNode(tree, "m_ConstantBuffers/Array/data/m_MatrixParams")));

    // The program wraps nothing but the list of sub-programs, so its stream starts directly with
    // their count.
    SerializedProgram program;
    const TypeTree programTree = TreeOf(program);
    EXPECT_EQ((Lines{"m_SubPrograms: vector"}), Children(programTree.Root()));
    EXPECT_EQ((Lines{"Array: Array (aligned)"}), Children(FindNode(programTree, "m_SubPrograms")));
    EXPECT_EQ((Lines{"size: int", "data: SerializedSubProgram"}),
              Children(FindNode(programTree, "m_SubPrograms/Array")));
}

// The bytes of a small sub-program, field by field in stream order.
Bytes SmallSubProgramBytes(bool bigEndian = false)
{
    // Each vector is a 32-bit count followed by its elements, and Align pads to a multiple of
    // four. The byte order changes the wider values only; every field keeps its position.
    Bytes bytes(bigEndian);
    bytes.U32(5);
    // Two channels of two bytes each, 0 to 1 and 3 to -1, with 0xFF as the signed byte -1. The
    // source map 6 is a stored value of its own and does not follow from the channels: sources 0
    // and 3 would give 1 + 8 = 9.
    bytes.U32(2).U8(0).U8(1).U8(3).U8(0xFF).Align().U32(6);
    // One 16-bit keyword leaves two bytes of padding, so the tier that follows starts at byte 24.
    bytes.U32(1).U16(7).Align();
    bytes.U8(2).U8(4).Align();
    bytes.U32(1).U32(0).U32(1).U32(2).U8(0xFF).U8(0xFE).Align();
    // The third value after the count is the array size, which SmallSubProgram leaves at its
    // default of 0.
    bytes.U32(1).U32(1).U32(2).U32(0).U8(3).U8(4).Align();
    bytes.U32(1).U32(2).U32(3).U32(4).U8(5).Align();
    bytes.U32(1).U32(3).U32(5);
    // Name index 4, a count of 0 matrices, one vector and the size 16. The vector's array size and
    // type are the defaults, 0. With the two tables swapped, the vector's count would be taken for
    // the number of matrices.
    bytes.U32(1).U32(4).U32(0).U32(1).U32(5).U32(6).U32(0).U8(0).U8(2).Align().U32(16);
    // The name index 4 is that of the constant buffer above; the index 0 is a default.
    bytes.U32(1).U32(4).U32(0);
    bytes.U32(1).U32(6).U32(1).U32(2);
    bytes.U32(1).U32(0xAB).U32(3);
    return bytes;
}

// Fields left unset here, such as the matrix's array size and the binding's index, still reach the
// stream, so SmallSubProgramBytes pins their defaults too.
Sub SmallSubProgram()
{
    Sub sub;
    sub.m_BlobIndex = 5;
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{0, 1});
    sub.m_Channels.m_Channels.push_back(ShaderBindChannel{3, -1});
    sub.m_Channels.m_SourceMap = 6;
    sub.m_KeywordIndices.push_back(7);
    sub.m_ShaderHardwareTier = 2;
    sub.m_GpuProgramType = 4;
    Sub::VectorParameter vector;
    vector.m_NameIndex = 0;
    vector.m_Index = 1;
    vector.m_ArraySize = 2;
    // Negative values make the sign visible: -1 and -2 are stored as 0xFF and 0xFE.
    vector.m_Type = -1;
    vector.m_Dim = -2;
    sub.m_VectorParams.push_back(vector);
    Sub::MatrixParameter matrix;
    matrix.m_NameIndex = 1;
    matrix.m_Index = 2;
    matrix.m_Type = 3;
    matrix.m_RowCount = 4;
    sub.m_MatrixParams.push_back(matrix);
    Sub::TextureParameter texture;
    texture.m_NameIndex = 2;
    texture.m_Index = 3;
    texture.m_SamplerIndex = 4;
    texture.m_Dim = 5;
    sub.m_TextureParams.push_back(texture);
    Sub::BufferBinding buffer;
    buffer.m_NameIndex = 3;
    buffer.m_Index = 5;
    sub.m_BufferParams.push_back(buffer);
    Sub::ConstantBuffer constants;
    constants.m_NameIndex = 4;
    constants.m_Size = 16;
    Sub::VectorParameter member;
    member.m_NameIndex = 5;
    member.m_Index = 6;
    member.m_Dim = 2;
    constants.m_VectorParams.push_back(member);
    sub.m_ConstantBuffers.push_back(constants);
    Sub::BufferBinding binding;
    binding.m_NameIndex = 4;
    sub.m_ConstantBufferBindings.push_back(binding);
    Sub::UAVParameter uav;
    uav.m_NameIndex = 6;
    uav.m_Index = 1;
    uav.m_OriginalIndex = 2;
    sub.m_UAVParams.push_back(uav);
    sub.m_Samplers.push_back(Sub::SamplerParameter{0xAB, 3});
    return sub;
}

// Comparing all the bytes covers padding and total length as well, where a round trip would pass
// if writer and reader were wrong in the same way.
TEST(SerializedSubProgram, TheStreamHoldsTheFieldsInStreamOrder)
{
    Sub sub = SmallSubProgram();
    EXPECT_EQ(SmallSubProgramBytes().data, Write(sub));
}

// A reader that widened these bytes without their sign would give 255 for 0xFF instead of -1, and
// 128 for 0x80 instead of -128.
TEST(SerializedSubProgram, SignedBytesReadBackSignExtended)
{
    for (bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "other byte order" : "this byte order");
        // Six words precede the tier: blob index, channel count, channels, source map, keyword
        // count and the padded keyword. They take 24 bytes in either byte order, so one offset
        // serves both rounds.
        Bytes bytes = SmallSubProgramBytes(bigEndian);
        // The tier byte is stored as 0x80 here.
        bytes.data[4 + 4 + 4 + 4 + 4 + 4] = 0x80;
        dynamic_array<uint8_t> array = bytes.Array();
        Sub sub;
        const uint64_t end = bigEndian ? ReadFromBytes<BinaryStreamReaderSwapped>(sub, array)
                                       : ReadFromBytes<BinaryStreamReader>(sub, array);
        // The reader must stop exactly at the end; a field read too wide or a missed alignment
        // shows up here.
        EXPECT_EQ(array.size(), end);
        EXPECT_EQ(-128, sub.m_ShaderHardwareTier);
        ASSERT_EQ(1u, sub.m_VectorParams.size());
        EXPECT_EQ(-1, sub.m_VectorParams[0].m_Type);
        EXPECT_EQ(-2, sub.m_VectorParams[0].m_Dim);
        ASSERT_EQ(2u, sub.m_Channels.m_Channels.size());
        EXPECT_EQ(-1, sub.m_Channels.m_Channels[1].target);
        // From here on the values are wider than a byte, which are the ones the swapping reader
        // has to turn round.
        EXPECT_EQ(7, sub.m_KeywordIndices[0]);
        EXPECT_EQ(0xABu, sub.m_Samplers[0].sampler);
        EXPECT_EQ(16, sub.m_ConstantBuffers[0].m_Size);
    }
}

// The two streams would also match if the transfer code skipped a field altogether, so a number of
// values are checked one by one as well.
TEST(SerializedSubProgram, EveryReaderGivesBackTheSubProgramWritten)
{
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        Sub source = FilledSubProgram();
        Sub target;
        ASSERT_TRUE(ReadAs(kind, source, target));
        EXPECT_EQ(Write(source), Write(target));
        EXPECT_EQ(7u, target.m_BlobIndex);
        EXPECT_EQ(1, target.m_ShaderHardwareTier);
        EXPECT_EQ(4, target.m_GpuProgramType);
        EXPECT_EQ(-2, target.m_Channels.m_Channels[1].target);
        EXPECT_EQ(0x29, target.m_Channels.m_SourceMap);
        ASSERT_EQ(2u, target.m_VectorParams.size());
        EXPECT_EQ(-1, target.m_VectorParams[1].m_Type);
        EXPECT_EQ(3, target.m_VectorParams[1].m_Dim);
        EXPECT_EQ(5, target.m_UAVParams[0].m_OriginalIndex);
        EXPECT_EQ(3, target.m_ConstantBuffers[0].m_MatrixParams[0].m_RowCount);
        // Names are not part of the record: the pass resolves them.
        EXPECT_TRUE(target.m_VectorParams[0].m_Name.empty());
        EXPECT_TRUE(target.m_ConstantBuffers[0].m_Name.empty());
        EXPECT_EQ(1, target.m_VectorParams[1].m_NameIndex);
        // Loaded tables keep no spare room.
        EXPECT_EQ(target.m_VectorParams.size(), target.m_VectorParams.capacity());
        // A new sub-program reserves room for 8 vectors, 4 matrices and 4 textures, so equal size
        // and capacity shows that loading does not keep that reserve.
        EXPECT_EQ(target.m_TextureParams.size(), target.m_TextureParams.capacity());
        EXPECT_EQ(target.m_MatrixParams.size(), target.m_MatrixParams.capacity());
    }
}

TEST(SerializedSubProgram, AnEmptyProgramIsACountOfZero)
{
    SerializedProgram program;
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0}), Write(program));
    SerializedProgram full;
    full.m_SubPrograms.push_back(SmallSubProgram());
    // The target starts with one sub-program, since an empty one could not show whether a count of
    // zero clears the list or leaves it alone.
    SerializedProgram target = full;
    dynamic_array<uint8_t> bytes = ToArray(Write(program));
    ReadFromBytes<BinaryStreamReader>(target, bytes);
    EXPECT_TRUE(target.m_SubPrograms.empty());
}

// An index of -1 means none has been set. Zeroed elements could not express that, because 0 is a
// usable name index, so growing a table has to construct its elements.
TEST(SerializedSubProgram, NewRecordsAndGrownElementsHoldTheirDefaults)
{
    Sub sub;
    EXPECT_EQ(3, sub.m_ShaderHardwareTier);
    EXPECT_EQ(0, sub.m_GpuProgramType);
    EXPECT_EQ(0xFFFFFFFFu, sub.m_BlobIndex);
    EXPECT_EQ(8u, sub.m_VectorParams.capacity());
    EXPECT_EQ(4u, sub.m_MatrixParams.capacity());
    EXPECT_EQ(4u, sub.m_TextureParams.capacity());
    sub.m_VectorParams.resize(1);
    sub.m_ConstantBuffers.resize(1);
    sub.m_Channels.m_Channels.resize(1);
    EXPECT_EQ(-1, sub.m_VectorParams[0].m_NameIndex);
    EXPECT_TRUE(sub.m_VectorParams[0].m_Name.empty());
    EXPECT_EQ(-1, sub.m_ConstantBuffers[0].m_NameIndex);
    EXPECT_EQ(-1, sub.m_Channels.m_Channels[0].source);
    EXPECT_EQ(-1, sub.m_Channels.m_Channels[0].target);
}

// A stored sub-program of a layout without the blob index, the tier, the
// random-write table, a channel's target and a parameter's name index.
struct StoredChannel
{
    // Differs from the -1 of a new channel, so a 2 after the read can only come from the stream.
    int8_t source = 2;
    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(source); }
};

struct StoredVector
{
    // TRANSFER takes the member's name as the field name, so it is spelled as in the current
    // record for the two to be matched.
    int32_t m_Index = 9;
    static const char* GetTypeString() { return "VectorParameter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(m_Index); }
};

// Holds the channel list without a source map. The member has another name here, so the field name
// m_Channels is passed by hand.
struct StoredChannels
{
    dynamic_array<StoredChannel> channels;
    static const char* GetTypeString() { return "ParserBindChannels"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TransferAlignedVector(transfer, channels, "m_Channels");
    }
};

// Type name and version are those the layout test expects of the current record, so the two
// layouts differ in their fields and not in their identity.
struct StoredSubProgram
{
    StoredChannels channels;
    dynamic_array<StoredVector> vectors;
    int8_t m_GpuProgramType = 5;
    // Uses the current element type, so this table has to come through complete.
    dynamic_array<Sub::SamplerParameter> m_Samplers;

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(channels, "m_Channels");
        TRANSFER(m_GpuProgramType);
        // Pads the single type byte to a full word, so that the count of the next table starts
        // aligned.
        transfer.Align();
        TransferAlignedVector(transfer, vectors, "m_VectorParams");
        TransferAlignedVector(transfer, m_Samplers, "m_Samplers");
    }
};

// The record read into is new, so each expected value is either a stored one, such as type 5, or
// the default from before the read, such as tier 3.
TEST(SerializedSubProgram, TheConvertingReaderKeepsWhatAStoredLayoutLacks)
{
    EnsureConvertingReaderReady();
    StoredSubProgram stored;
    stored.channels.channels.resize(2);
    stored.vectors.resize(1);
    stored.m_Samplers.push_back(Sub::SamplerParameter{0x55, 6});
    TypeTree tree;
    // The tree describes the stored types and travels with the bytes; it tells the reader which
    // fields are there and where they lie.
    BuildStoredTree(stored, tree);
    ConvertingRead read(tree, ToArray(Write(stored)));
    Sub sub;
    read.Read(sub);
    EXPECT_EQ(0xFFFFFFFFu, sub.m_BlobIndex);
    EXPECT_EQ(3, sub.m_ShaderHardwareTier);
    EXPECT_EQ(5, sub.m_GpuProgramType);
    EXPECT_TRUE(sub.m_UAVParams.empty());
    ASSERT_EQ(1u, sub.m_Samplers.size());
    EXPECT_EQ(0x55u, sub.m_Samplers[0].sampler);
    EXPECT_EQ(6, sub.m_Samplers[0].bindPoint);
    // Grown elements hold -1 where the stored ones have no field.
    ASSERT_EQ(2u, sub.m_Channels.m_Channels.size());
    EXPECT_EQ(2, sub.m_Channels.m_Channels[1].source);
    EXPECT_EQ(-1, sub.m_Channels.m_Channels[1].target);
    // The map is not rebuilt from the channels read either: their source 2 would have set bit 2
    // and given 4.
    EXPECT_EQ(0, sub.m_Channels.m_SourceMap);
    ASSERT_EQ(1u, sub.m_VectorParams.size());
    EXPECT_EQ(9, sub.m_VectorParams[0].m_Index);
    EXPECT_EQ(-1, sub.m_VectorParams[0].m_NameIndex);
}

TEST(SerializedSubProgram, CountsBeyondTheBytesLeftSizeNothing)
{
    // A program claiming 10,000 sub-programs in 10,000 bytes: each needs 52.
    Bytes program;
    // The 52 bytes are 13 words: the blob index, two for the channels, the keyword count, one for
    // tier and type, and eight empty tables. At that size 10,000 bytes hold at most 192 records.
    program.U32(10000).Zeros(10000);
    SerializedProgram target;
    dynamic_array<uint8_t> bytes = program.Array();
    LogEntries quiet;
    ReadFromBytes<BinaryStreamReader>(target, bytes);
    EXPECT_TRUE(target.m_SubPrograms.empty());

    // A vector table claiming 100 parameters with room for 12 of them.
    Bytes sub;
    // Five words bring an otherwise empty record up to its vector table; the fifth holds tier,
    // type and padding.
    sub.U32(1).U32(0).U32(0).U32(0).U32(0).Align();
    sub.U32(100).Zeros(200);
    Sub read;
    dynamic_array<uint8_t> subBytes = sub.Array();
    ReadFromBytes<BinaryStreamReader>(read, subBytes);
    EXPECT_TRUE(read.m_VectorParams.empty());

    // The counts lie around the signed limit: the last two are negative as signed numbers, and
    // each one times 52 overflows 32 bits.
    for (uint32_t count : {0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000000u})
    {
        Bytes huge;
        huge.U32(count).Zeros(64);
        SerializedProgram hugeTarget;
        dynamic_array<uint8_t> hugeBytes = huge.Array();
        // Swapped, 0x80000000 becomes 128, a modest count that still cannot fit, as 64 bytes hold
        // only one record of 52.
        ReadFromBytes<BinaryStreamReaderSwapped>(hugeTarget, hugeBytes);
        ReadFromBytes<BinaryStreamReader>(hugeTarget, hugeBytes);
        EXPECT_TRUE(hugeTarget.m_SubPrograms.empty()) << count;
    }
}

// The minimum tells how many records the bytes left could hold. Declared too large, it would make
// valid streams look impossible; declared too small, it would let bigger claims pass.
TEST(SerializedSubProgram, RecordsDeclareTheFewestBytesTheyTakeInAStream)
{
    // An empty record of each kind is exactly its declared minimum.
    Sub sub;
    EXPECT_EQ(Sub::kMinimumStreamSize, Write(sub).size());
    Sub::VectorParameter vector;
    EXPECT_EQ(Sub::VectorParameter::kMinimumStreamSize, Write(vector).size());
    Sub::MatrixParameter matrix;
    EXPECT_EQ(Sub::MatrixParameter::kMinimumStreamSize, Write(matrix).size());
    Sub::TextureParameter texture;
    EXPECT_EQ(Sub::TextureParameter::kMinimumStreamSize, Write(texture).size());
    Sub::ConstantBuffer buffer;
    // 16 bytes: the name index, two table counts of zero and the size.
    EXPECT_EQ(Sub::ConstantBuffer::kMinimumStreamSize, Write(buffer).size());
    Sub::UAVParameter uav;
    EXPECT_EQ(Sub::UAVParameter::kMinimumStreamSize, Write(uav).size());
    ParserBindChannels channels;
    // 8 bytes: a channel count of zero and the source map.
    EXPECT_EQ(ParserBindChannels::kMinimumStreamSize, Write(channels).size());
    SerializedProgram program;
    EXPECT_EQ(SerializedProgram::kMinimumStreamSize, Write(program).size());
}
} // namespace
