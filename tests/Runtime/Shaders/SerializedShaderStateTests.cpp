/*
 * Checks the stored form of a shader pass's render state. One group of tests fixes the current
 * layout, version 2, both as a type tree and as exact bytes, and reads a filled state back with
 * several kinds of reader. Another writes small stand-alone structs that share the state's type
 * name but have an older or shorter layout, and reads them through the converting reader to check
 * upgrades and defaults. The last cuts the stream short. Field order matters throughout, since the
 * plain binary reader has no names to go by.
 */
#include "tests/Runtime/Shaders/ShaderSerializationSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace shadertest;

std::string Name(const FastPropertyName& name)
{
    return name.GetName();
}

TEST(SerializedShaderState, TheLayoutNamesTheFieldsInStreamOrder)
{
    SerializedShaderState state;
    const TypeTree tree = TreeOf(state);
    EXPECT_STREQ("SerializedShaderState", tree.Root().Type());
    // Version 1 kept a single blend state at the top level, so the number tells a converting
    // reader whether that state has to be moved.
    EXPECT_EQ(2, tree.Root().Node().m_Version);
    // The order is part of the format: moving a line here means that existing binary data no
    // longer fits. The eight blend states are separate named fields, not an array.
    const std::vector<std::string> expected = {
        "m_Name: string",
        "rtBlend0: SerializedShaderRTBlendState",
        "rtBlend1: SerializedShaderRTBlendState",
        "rtBlend2: SerializedShaderRTBlendState",
        "rtBlend3: SerializedShaderRTBlendState",
        "rtBlend4: SerializedShaderRTBlendState",
        "rtBlend5: SerializedShaderRTBlendState",
        "rtBlend6: SerializedShaderRTBlendState",
        "rtBlend7: SerializedShaderRTBlendState",
        "rtSeparateBlend: bool (aligned)",
        "zTest: SerializedShaderFloatValue",
        "zWrite: SerializedShaderFloatValue",
        "culling: SerializedShaderFloatValue",
        "offsetFactor: SerializedShaderFloatValue",
        "offsetUnits: SerializedShaderFloatValue",
        "alphaToMask: SerializedShaderFloatValue",
        "stencilOp: SerializedStencilOp",
        "stencilOpFront: SerializedStencilOp",
        "stencilOpBack: SerializedStencilOp",
        "stencilReadMask: SerializedShaderFloatValue",
        "stencilWriteMask: SerializedShaderFloatValue",
        "stencilRef: SerializedShaderFloatValue",
        "fogStart: SerializedShaderFloatValue",
        "fogEnd: SerializedShaderFloatValue",
        "fogDensity: SerializedShaderFloatValue",
        "fogColor: SerializedShaderVectorValue",
        "fogMode: int",
        "gpuProgramID: int",
        "m_Tags: SerializedTagMap",
        "m_LOD: int",
        "lighting: bool (aligned)",
    };
    EXPECT_EQ(expected, Children(tree.Root()));
    // The padding after a string belongs to its inner array, so the string field itself is not
    // marked as aligned.
    EXPECT_EQ((std::vector<std::string>{"Array: Array (aligned)"}), Children(FindNode(tree, "m_Name")));
    // A number is stored along with the name of the property that can supply it, and the same pair
    // recurs in the blend, stencil and fog fields.
    EXPECT_EQ((std::vector<std::string>{"val: float", "name: string"}), Children(FindNode(tree, "zTest")));
    // Each component has a property name of its own, and one more for the whole vector follows the
    // four.
    EXPECT_EQ(
        (std::vector<std::string>{"x: SerializedShaderFloatValue", "y: SerializedShaderFloatValue",
                                  "z: SerializedShaderFloatValue", "w: SerializedShaderFloatValue", "name: string"}),
        Children(FindNode(tree, "fogColor")));
    EXPECT_EQ(
        (std::vector<std::string>{"srcBlend: SerializedShaderFloatValue", "destBlend: SerializedShaderFloatValue",
                                  "srcBlendAlpha: SerializedShaderFloatValue",
                                  "destBlendAlpha: SerializedShaderFloatValue", "blendOp: SerializedShaderFloatValue",
                                  "blendOpAlpha: SerializedShaderFloatValue", "colMask: SerializedShaderFloatValue"}),
        Children(FindNode(tree, "rtBlend5")));
    EXPECT_EQ((std::vector<std::string>{"pass: SerializedShaderFloatValue", "fail: SerializedShaderFloatValue",
                                        "zFail: SerializedShaderFloatValue", "comp: SerializedShaderFloatValue"}),
              Children(FindNode(tree, "stencilOpBack")));
    EXPECT_EQ((std::vector<std::string>{"tags: map"}), Children(FindNode(tree, "m_Tags")));
    // Tags are held in memory as registered identifiers but stored as text on both sides, so the
    // data does not depend on the order of registration.
    EXPECT_EQ((std::vector<std::string>{"first: string", "second: string"}),
              Children(FindNode(tree, "m_Tags/tags/Array/data")));
}

// The bytes of a float value: its number, then its property's text.
Bytes& FloatValue(Bytes& bytes, float value, const char* name = "<noninit>")
{
    // A value without a property carries the nine characters "<noninit>", so three bytes of
    // padding bring the next field back to a multiple of four.
    return bytes.F32(value).String(name).Align();
}

// Sets a few fields scattered over the state to unusual values and leaves the rest at their
// defaults, so the byte comparison covers both the position of each field and the default values.
TEST(SerializedShaderState, TheStreamHoldsTheFieldsInStreamOrder)
{
    SerializedShaderState state;
    state.m_Name = "P";
    state.rtBlend[6].colMask = Value(3.0f, "_Mask6");
    state.rtSeparateBlend = true;
    state.zTest = Value(4.0f);
    state.stencilOpBack.comp = Value(6.0f, "_Comp");
    state.fogColor.name.Init("_Fog");
    state.fogMode = 2;
    state.gpuProgramID = -7;
    state.m_Tags.tags.emplace(RegisterShaderTag("LIGHTMODE"), RegisterShaderTag("ALWAYS"));
    state.m_LOD = 9;
    state.lighting = true;

    Bytes expected;
    expected.String("P").Align();
    for (int target = 0; target < kSerializedRenderTargetCount; ++target)
    {
        // The defaults of one target in stream order: source 1 and destination 0, the same again
        // for alpha, both blend operations 0, then a colour mask of 15.
        FloatValue(expected, 1.0f);
        FloatValue(expected, 0.0f);
        FloatValue(expected, 1.0f);
        FloatValue(expected, 0.0f);
        FloatValue(expected, 0.0f);
        FloatValue(expected, 0.0f);
        // Only the mask of target 6 was changed, so a target written in the wrong place would
        // show.
        if (target == 6)
            FloatValue(expected, 3.0f, "_Mask6");
        else
            FloatValue(expected, 15.0f);
    }
    expected.U8(1).Align();
    FloatValue(expected, 4.0f);
    // The five values between zTest and the stencil state: zWrite, culling, offsetFactor,
    // offsetUnits and alphaToMask.
    for (int i = 0; i < 5; ++i)
        FloatValue(expected, 0.0f);
    // Four values each for stencilOp and stencilOpFront, then pass, fail and zFail of
    // stencilOpBack: 4 + 4 + 3 = 11. The next one is its comp.
    for (int i = 0; i < 11; ++i)
        FloatValue(expected, 0.0f);
    FloatValue(expected, 6.0f, "_Comp");
    // Six single values, from stencilReadMask to fogDensity, then the four components of the fog
    // colour. The name of the whole colour comes after them.
    for (int i = 0; i < 6 + 4; ++i)
        FloatValue(expected, 0.0f);
    expected.String("_Fog").Align();
    // The fog mode and the program ID are signed; -7 is written as the same 32 bits taken as
    // unsigned.
    expected.U32(2).U32(uint32_t(-7));
    // The tag map starts with its number of pairs, here one, followed by key and value.
    expected.U32(1).String("LIGHTMODE").Align().String("ALWAYS").Align();
    expected.U32(9).U8(1).Align();
    EXPECT_EQ(expected.data, Write(state));
}

TEST(SerializedShaderState, EveryReaderGivesBackTheStateWritten)
{
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        SerializedShaderState source = FilledState();
        SerializedShaderState target;
        ASSERT_TRUE(ReadAs(kind, source, target));
        // Writing both states again compares every stored field at once. The single checks below
        // also catch a field that the writer and the reader would both leave out.
        EXPECT_EQ(Write(source), Write(target));
        EXPECT_EQ("ForwardLit", Text(target.m_Name));
        EXPECT_EQ("_SrcBlend", Name(target.rtBlend[0].srcBlend.name));
        EXPECT_EQ(9.0f, target.rtBlend[7].srcBlend.val);
        EXPECT_EQ(8.0f, target.rtBlend[7].colMask.val);
        EXPECT_EQ("_DstBlend", Name(target.rtBlend[3].destBlend.name));
        // No property is named here. The stored "<noninit>" leaves the fresh target's identifier
        // at -1.
        EXPECT_EQ(-1, target.rtBlend[4].destBlend.name.index);
        EXPECT_TRUE(target.rtSeparateBlend);
        EXPECT_EQ("_StencilZFail", Name(target.stencilOpBack.zFail.name));
        EXPECT_EQ(-1.5f, target.offsetFactor.val);
        EXPECT_EQ("_FogColor", Name(target.fogColor.name));
        EXPECT_EQ("_FogBlue", Name(target.fogColor.z.name));
        EXPECT_EQ(3, target.fogMode);
        EXPECT_EQ(17, target.gpuProgramID);
        EXPECT_EQ(source.m_Tags.tags, target.m_Tags.tags);
        EXPECT_EQ(200, target.m_LOD);
        EXPECT_TRUE(target.lighting);
    }
}

// A name that was never set has a text form in the stream but no identifier to restore. Reading
// into an object that was used before therefore keeps its old property name, while the number is
// replaced; a fresh object is needed to get no name.
TEST(SerializedShaderState, NoninitNamesAreWrittenAsTextAndKeepTheIdentifierOnRead)
{
    SerializedShaderFloatValue value(2.0f);
    Bytes expected;
    FloatValue(expected, 2.0f);
    EXPECT_EQ(expected.data, Write(value));

    // Reading "<noninit>" leaves whatever the identifier held.
    SerializedShaderFloatValue target;
    target.name.Init("_HeldBefore");
    const int32_t held = target.name.index;
    dynamic_array<uint8_t> bytes = expected.Array();
    ReadFromBytes<BinaryStreamReader>(target, bytes);
    EXPECT_EQ(2.0f, target.val);
    EXPECT_EQ(held, target.name.index);
}

// Version 1: one blend state at the state's level, no render-target fields.
struct StoredStateVersion1
{
    core::string m_Name;
    // Stored as true on purpose: the upgrade has to turn it off, which a stored false could not
    // show.
    bool rtSeparateBlend = true;
    // The seven blend values all differ, so a value moved into the wrong field of target 0 is
    // noticed.
    SerializedShaderFloatValue srcBlend{5.0f};
    SerializedShaderFloatValue destBlend{6.0f};
    SerializedShaderFloatValue srcBlendAlpha{2.0f};
    SerializedShaderFloatValue destBlendAlpha{3.0f};
    SerializedShaderFloatValue blendOp{1.0f};
    SerializedShaderFloatValue blendOpAlpha{4.0f};
    SerializedShaderFloatValue colMask{7.0f};
    SerializedShaderFloatValue zTest{3.0f};

    // The same type name as the current state, so that the converting reader takes this as an
    // older layout of it.
    static const char* GetTypeString() { return "SerializedShaderState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_Name);
        TRANSFER(rtSeparateBlend);
        // The one-byte flag is followed by padding, as in the current layout; the floats after it
        // start at a multiple of four.
        transfer.Align();
        TRANSFER(srcBlend);
        TRANSFER(destBlend);
        TRANSFER(srcBlendAlpha);
        TRANSFER(destBlendAlpha);
        TRANSFER(blendOp);
        TRANSFER(blendOpAlpha);
        TRANSFER(colMask);
        TRANSFER(zTest);
    }
};

// Writes a stored struct with its own layout and reads the bytes as a current state. The type tree
// comes from the struct, so the converting reader matches fields by name and sees the struct's
// version, not the current one.
template <class Stored> SerializedShaderState ReadStored(Stored& stored, TransferOptionFlags flags = kNoTransferOptions)
{
    EnsureConvertingReaderReady();
    TypeTree tree;
    BuildStoredTree(stored, tree);
    std::vector<uint8_t> bytes = Write(stored);
    if (flags & kTransferSwapEndianness)
    {
        // The bytes were written in the machine's own order. They are swapped in place, guided by
        // the tree, before the reader gets its copy, so the flag tells it the truth about the
        // data.
        EXPECT_TRUE(SwapObjectDataByteOrder(tree, bytes));
    }
    ConvertingRead read(tree, ToArray(bytes), flags);
    SerializedShaderState state;
    read.Read(state);
    EXPECT_LE(read.End(), read.Size());
    // The read may stop up to three bytes before the end, which leaves room for padding after the
    // last field, but must not pass it.
    EXPECT_GE(read.End() + 3, read.Size());
    return state;
}

// Runs once in each byte order, as the moved fields have to be converted just like those that
// stayed in place.
TEST(SerializedShaderState, AVersion1StateMovesItsBlendStateIntoTarget0)
{
    for (TransferOptionFlags flags : {kNoTransferOptions, kTransferSwapEndianness})
    {
        StoredStateVersion1 stored;
        // The property name has to move together with its number, not just the number.
        stored.srcBlend.name.Init("_OldSrc");
        const SerializedShaderState state = ReadStored(stored, flags);
        const SerializedShaderRTBlendState& first = state.rtBlend[0];
        EXPECT_EQ(5.0f, first.srcBlend.val);
        EXPECT_EQ("_OldSrc", Name(first.srcBlend.name));
        EXPECT_EQ(6.0f, first.destBlend.val);
        EXPECT_EQ(2.0f, first.srcBlendAlpha.val);
        EXPECT_EQ(3.0f, first.destBlendAlpha.val);
        EXPECT_EQ(1.0f, first.blendOp.val);
        EXPECT_EQ(4.0f, first.blendOpAlpha.val);
        EXPECT_EQ(7.0f, first.colMask.val);
        // The old data says nothing about targets 1 to 7, so they have to keep the defaults
        // instead of receiving copies of the old blend state.
        for (int i = 1; i < kSerializedRenderTargetCount; ++i)
        {
            const SerializedShaderRTBlendState& blend = state.rtBlend[i];
            EXPECT_EQ(1.0f, blend.srcBlend.val) << i;
            EXPECT_EQ(0.0f, blend.destBlend.val) << i;
            EXPECT_EQ(1.0f, blend.srcBlendAlpha.val) << i;
            EXPECT_EQ(0.0f, blend.destBlendAlpha.val) << i;
            EXPECT_EQ(0.0f, blend.blendOp.val) << i;
            EXPECT_EQ(0.0f, blend.blendOpAlpha.val) << i;
            EXPECT_EQ(15.0f, blend.colMask.val) << i;
            EXPECT_EQ(-1, blend.colMask.name.index) << i;
        }
        // Version 1 knew no blending per target, whatever it stored.
        EXPECT_FALSE(state.rtSeparateBlend);
        // A field that both versions share is read by name as usual, untouched by the move.
        EXPECT_EQ(3.0f, state.zTest.val);
    }
}

// A current state that lacks the fog mode, the program id and the level of detail.
struct StoredStateWithoutIds
{
    SerializedShaderFloatValue zTest{6.0f};

    static const char* GetTypeString() { return "SerializedShaderState"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version is the current one, so no upgrade step runs and the absent fields are simply
        // not found.
        transfer.SetVersion(2);
        TRANSFER(zTest);
    }
};

TEST(SerializedShaderState, FieldsAStoredStateLacksKeepTheirDefaults)
{
    StoredStateWithoutIds stored;
    const SerializedShaderState state = ReadStored(stored);
    EXPECT_EQ(6.0f, state.zTest.val);
    // Minus one stands for a mode or program that was not set, while the level of detail starts at
    // 0. An absent field must not be filled with zero.
    EXPECT_EQ(-1, state.fogMode);
    EXPECT_EQ(-1, state.gpuProgramID);
    EXPECT_EQ(0, state.m_LOD);
    EXPECT_EQ(15.0f, state.rtBlend[0].colMask.val);
    EXPECT_TRUE(state.m_Tags.tags.empty());
}

TEST(SerializedShaderState, AStateSurvivesEveryTruncationWithoutOverreading)
{
    SerializedShaderState source = FilledState();
    const std::vector<uint8_t> bytes = Write(source);
    // Starts with an empty stream. Steps of 7 share no factor with the alignment of 4, so the cuts
    // fall at every position within a word: inside numbers, lengths, texts and padding.
    for (size_t size = 0; size < bytes.size(); size += 7)
    {
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(size));
        // The array holds just the prefix, so its size gives the reader the true end of the data.
        dynamic_array<uint8_t> array = ToArray(prefix);
        SerializedShaderState target;
        LogEntries quiet;
        // No values are expected of the target, as a cut stream fills only part of it; what is
        // tested is that the read comes to an end.
        ReadFromBytes<BinaryStreamReader>(target, array);
    }
}
} // namespace
