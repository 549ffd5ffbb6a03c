/*
 * Tests how a GpuProgramParameters record collects shader parameters and turns them into the bytes
 * of a values buffer. Parameters are added first, Finish then sorts and sizes them, and the
 * prepare calls ask a lookup for each value and write blocks in a fixed order: globals, constant
 * buffers, textures, buffers, samplers. FakeLookup supplies the values, and the results are
 * compared byte for byte with sequences built by hand. The ValuesBufferTest fixture shares one
 * finished record and lookup between the tests of writing, of patch recording and of reading the
 * blocks back into a device.
 */
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tests/Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace
{
typedef GpuProgramParameters Params;

// Gives the index that the record stores for the same name, so expectations can be written with
// names. The numbers themselves depend on which names were registered before, so no test may
// assume their values or their order.
int32_t ID(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property.index;
}

// A property lookup over a few values, textures and buffers, each with the
// source the test gives it.
class FakeLookup : public ShaderPropertyLookup
{
public:
    struct Value
    {
        // The entry owns its floats because FindValue hands out only a pointer to them. The map
        // entry must therefore stay unchanged while a prepare call is reading it.
        std::vector<float> floats;
        int32_t count;
        int32_t ref;
        int32_t source;
    };

    void Set(ShaderParamKind kind, const char* name, std::vector<float> floats, int32_t count, int32_t ref,
             int32_t source)
    {
        // Kind and name together form the key, so a float and a matrix of one name can coexist.
        // Setting the same pair again replaces the entry, which the sheet test uses to shorten an
        // array.
        values[{kind, ID(name)}] = Value{std::move(floats), count, ref, source};
    }
    void SetTexture(const char* name, uint32_t id, int32_t ref, int32_t source)
    {
        textures[ID(name)] = ShaderTextureLookup{true, TextureID(id), ref, source};
    }
    void SetBuffer(const char* name, uint32_t value, int32_t ref, int32_t source)
    {
        buffers[ID(name)] = ShaderBufferLookup{true, value, ref, source};
    }

    ShaderValueLookup FindValue(ShaderParamKind kind, int32_t nameID) const override
    {
        auto found = values.find({kind, nameID});
        if (found == values.end())
            return missing;
        const Value& value = found->second;
        return ShaderValueLookup{value.floats.data(), value.count, value.ref, value.source};
    }
    ShaderTextureLookup FindTexture(int32_t nameID, int32_t dimension) const override
    {
        // The dimension is noted before the search, so names that are not found are recorded as
        // well. It has no effect on which texture is returned.
        dimensions.push_back(dimension);
        auto found = textures.find(nameID);
        return found != textures.end() ? found->second : missingTexture;
    }
    ShaderBufferLookup FindBuffer(int32_t nameID) const override
    {
        auto found = buffers.find(nameID);
        return found != buffers.end() ? found->second : missingBuffer;
    }

    // What a name the lookup lacks gives: the pass lookup's zero value of
    // length 1, or nothing for a sheet alone.
    ShaderValueLookup missing;
    ShaderTextureLookup missingTexture;
    ShaderBufferLookup missingBuffer;
    std::map<std::pair<int, int32_t>, Value> values;
    std::map<int32_t, ShaderTextureLookup> textures;
    std::map<int32_t, ShaderBufferLookup> buffers;
    // Mutable because the const FindTexture appends to it.
    mutable std::vector<int32_t> dimensions;
};

// The pass lookup of a name it has nowhere: a static zero, length 1, not found.
FakeLookup PassLookup()
{
    // Static because the returned lookup keeps a pointer to this array after the function has
    // ended. Sixteen floats are enough for one 4x4 matrix, the largest single value a parameter
    // can ask for here.
    static const float kZero[16] = {};
    FakeLookup lookup;
    lookup.missing = ShaderValueLookup{kZero, 1, -1, kPropertySourceNotFound};
    lookup.missingTexture = ShaderTextureLookup{true, TextureID(0), -1, kPropertySourceNotFound};
    lookup.missingBuffer = ShaderBufferLookup{true, 0, -1, kPropertySourceNotFound};
    return lookup;
}

// Runs PrepareValues and copies the result out of temporary memory, so that tests can compare it
// as a plain vector. A null patches pointer means that nothing is being recorded. The stream
// offset is where the values buffer would start within a larger command stream, and it shows up
// only in the patch offsets.
std::vector<uint8_t> Prepare(const Params& params, const ShaderPropertyLookup& lookup, size_t streamOffset = 0,
                             GfxPatchInfo* patches = nullptr, bool* unpatchable = nullptr)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    const bool flag = params.PrepareValues(lookup, out, streamOffset, patches);
    if (unpatchable != nullptr)
        *unpatchable = flag;
    return ToVector(out);
}

std::vector<uint8_t> PrepareFromSheet(const Params& params, const ShaderPropertyLookup& sheet)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    params.PrepareValuesFromSheet(sheet, out);
    return ToVector(out);
}

// Returns the Bytes it was given, so that the end mark or the next header can be chained directly
// after the values.
Bytes& Floats(Bytes& bytes, std::initializer_list<float> values)
{
    for (float value : values)
        bytes.F32(value);
    return bytes;
}

// Appends the three words that close a values buffer without textures, buffers or samplers. These
// 12 bytes are the constant 12 in the size sums further down.
Bytes& EmptyTail(Bytes& bytes)
{
    // No textures, the buffer block's end, no samplers.
    return bytes.U32(0).U32(0xFFFFFFFFu).U32(0);
}

// Fills in only the fields the tests depend on. The position at which the result is pushed into
// m_ConstantBuffers, not its bind index, is what the add calls take as their buffer argument.
Params::ConstantBuffer Buffer(const char* name, int32_t bindIndex, int32_t kind, int32_t size = 64)
{
    Params::ConstantBuffer buffer;
    buffer.nameID = ID(name);
    buffer.bindIndex = bindIndex;
    buffer.kind = kind;
    buffer.size = size;
    return buffer;
}

TEST(GpuProgramParameters, PerDrawMatricesFillTheirSlotAndOnlyTheLastFourTheList)
{
    struct Case
    {
        const char* name;
        int slot;
        bool listed;
    };
    // Two names lead to slot 0. The matrices of slots 0 and 1 live in their slot alone, while
    // those of slots 2 to 5 are also listed among the values of their constant buffer.
    const Case cases[] = {
        {"corva_ObjectToWorld", 0, false}, {"_Object2World", 0, false},   {"corva_WorldToObject", 1, false},
        {"corva_MatrixV", 2, true},        {"corva_MatrixInvV", 3, true}, {"glstate_matrix_projection", 4, true},
        {"corva_MatrixVP", 5, true},
    };
    for (const Case& c : cases)
    {
        Params params;
        params.m_ConstantBuffers.push_back(Buffer("_PerDrawBuffer", 7, Params::kConstantBufferOrdinary));
        params.AddMatrixParam(c.name, 48, 0, 0, 4, 3, 0, Params::kFlagPerDrawSlot);
        const Params::PerDrawMatrixSlot& slot = params.m_PerDrawMatrices[c.slot];
        EXPECT_EQ(48, slot.bindIndex) << c.name;
        EXPECT_EQ(4, slot.rowCount);
        EXPECT_EQ(3, slot.columnCount);
        // The low 16 bits hold the buffer's name index and the high 16 bits its bind index. With a
        // name index of 300 and bind index 7 this gives 300 + 7 * 65536 = 459052.
        EXPECT_EQ((uint32_t(ID("_PerDrawBuffer")) & 0xFFFFu) | 7u << 16, slot.constantBuffer);
        EXPECT_EQ(1, slot.flags);
        EXPECT_EQ(c.listed ? 1u : 0u, params.m_ConstantBuffers[0].values.size()) << c.name;
        // A bind index of -1 marks a slot that was not filled, so this shows that one name touches
        // one slot only.
        for (int other = 0; other < kBuiltinPerDrawMatrixCount; ++other)
        {
            if (other != c.slot)
            {
                EXPECT_EQ(-1, params.m_PerDrawMatrices[other].bindIndex) << c.name << " " << other;
            }
        }
    }

    // Outside a constant buffer and without the flag.
    Params params;
    // Buffer index -1 places the matrix among the globals. The slot then stores all ones instead
    // of a packed buffer, and the matrix goes into m_Values.
    params.AddMatrixParam("corva_MatrixVP", 12, 0, 0, 4, 4, -1);
    EXPECT_EQ(0xFFFFFFFFu, params.m_PerDrawMatrices[5].constantBuffer);
    EXPECT_EQ(0, params.m_PerDrawMatrices[5].flags);
    ASSERT_EQ(1u, params.m_Values.size());
    EXPECT_EQ(Params::kFlagMatrix, params.m_Values[0].flags);
}

TEST(GpuProgramParameters, TheNameListHoldsPlainIdsSortedOnce)
{
    Params params;
    dynamic_array<int32_t> passNames(kMemTempAlloc);
    params.AddVectorParam("_NameListZ", 0, 0, 0, 4, -1, &passNames);
    params.AddVectorParam("_NameListA", 1, 0, 0, 4, -1, &passNames);
    // The same name as the first vector, now as a matrix. It adds a second value parameter but no
    // second entry in the name lists.
    params.AddMatrixParam("_NameListZ", 2, 0, 0, 4, 4, -1, 0, &passNames);
    params.AddTextureParam("_NameListT", 0, 0, 2, &passNames);
    params.AddUAVParam("_NameListU", 1, 3, &passNames);
    params.AddBufferParam("_NameListB", 2, -1, -1, &passNames);
    // Built-in ids stay out; "<noninit>" leaves -1, which goes in.
    params.AddVectorParam("_Time", 3, 0, 0, 4, -1, &passNames);
    params.AddTextureParam("white", 1, 1, 2, &passNames);
    params.AddVectorParam("<noninit>", 4, 0, 0, 4, -1, &passNames);

    std::vector<int32_t> expected = {
        -1, ID("_NameListZ"), ID("_NameListA"), ID("_NameListT"), ID("_NameListU"), ID("_NameListB")};
    // Name indices follow registration, not spelling, so the expected list has to be sorted at run
    // time.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, std::vector<int32_t>(params.m_NameIDs.begin(), params.m_NameIDs.end()));
    EXPECT_EQ(expected, std::vector<int32_t>(passNames.begin(), passNames.end()));
    // The vectors Z, A, _Time and <noninit> and the matrix Z make five values. Being left out of
    // the name list does not keep _Time or white from becoming parameters, and the UAV counts as
    // neither a value nor a texture.
    EXPECT_EQ(5u, params.m_Values.size());
    EXPECT_EQ(2u, params.m_Textures.size());
}

TEST(GpuProgramParameters, FinishingSortsFloatsVectorsMatricesAndSizesTheValues)
{
    Params params;
    params.m_ConstantBuffers.push_back(Buffer("_CBOrdinary", 0, Params::kConstantBufferOrdinary));
    params.m_ConstantBuffers.push_back(Buffer("_CBInstanced", 1, Params::kConstantBufferInstancing));
    // In reverse: matrices, vectors, floats.
    params.AddMatrixParam("_SortM2", 9, 2, 0, 4, 4, -1);
    params.AddMatrixParam("_SortM3x4", 8, 0, 0, 3, 4, -1);
    params.AddVectorParam("_SortV", 7, 1, 0, 4, -1);
    params.AddVectorParam("_SortV2", 6, 0, 0, 2, -1);
    params.AddVectorParam("_SortF3", 5, 3, 0, 1, -1);
    params.AddVectorParam("_SortF", 4, 0, 0, 1, -1);
    params.AddMatrixParam("_SortCBM", 0, 0, 0, 4, 4, 0);
    params.AddVectorParam("_SortCBV", 64, 0, 0, 4, 0);
    params.AddVectorParam("_SortInst", 0, 0, 0, 4, 1);
    params.AddTextureParam("_SortTex", 0, 0, 2);
    params.AddTextureParam("_SortTex2", 1, 1, 2);
    params.AddBufferParam("_SortBuf", 0);
    params.m_Samplers.push_back(uint64_t(3) << 32 | 1);
    params.Finish();

    std::vector<const char*> order;
    for (const Params::ValueParameter& parameter : params.m_Values)
        order.push_back(FastPropertyName{parameter.nameID}.GetName());
    // The result follows neither the order of the add calls nor the binding index: _SortF3 at
    // index 5 precedes _SortF at 4, yet _SortV2 at 6 precedes _SortV at 7. What later code relies
    // on is that the three kinds form consecutive runs, whose lengths are the counts checked next.
    const std::vector<std::string> expected = {"_SortF3", "_SortF", "_SortV2", "_SortV", "_SortM3x4", "_SortM2"};
    EXPECT_EQ(expected, std::vector<std::string>(order.begin(), order.end()));
    EXPECT_EQ(2, params.m_FloatCount);
    EXPECT_EQ(2, params.m_VectorCount);
    EXPECT_EQ(2, params.m_MatrixCount);
    // Each constant buffer keeps its own counts, so its parameters do not appear in the totals for
    // the globals above.
    EXPECT_EQ(1, params.m_ConstantBuffers[0].vectorCount);
    EXPECT_EQ(1, params.m_ConstantBuffers[0].matrixCount);
    EXPECT_EQ(0, params.m_ConstantBuffers[0].floatCount);

    // Each value takes a 4-byte header plus its data, and each block a 4-byte end mark. A
    // two-component vector still takes 16 bytes and a 3x4 matrix still takes 64. The globals come
    // to 16 + 8 + 20 + 20 + 68 + 132 + 4 = 268 bytes.
    const int32_t globals = (4 + 4 * 3) + (4 + 4) + (4 + 16) + (4 + 16) + (4 + 64) + (4 + 64 * 2) + 4;
    const int32_t ordinary = (4 + 16) + (4 + 64) + 4;
    const int32_t instanced = 4;
    // Adds 12 bytes per texture, 8 per buffer, 20 per sampler and the 12 of the closing words: 268
    // + 92 + 4 + 24 + 8 + 20 + 12 = 428. A sampler takes only 8 bytes when written, so the sum is
    // an upper bound and not an exact length.
    EXPECT_EQ(globals + ordinary + instanced + 12 * 2 + 8 * 1 + 20 * 1 + 12, params.m_ValuesSize);

    // The estimate holds what the values buffer takes (the client reserves it).
    FakeLookup lookup = PassLookup();
    EXPECT_LE(Prepare(params, lookup).size(), size_t(params.m_ValuesSize));
}

TEST(GpuProgramParameters, AShortArrayIsPaddedWithZeroBytes)
{
    Params params;
    params.AddVectorParam("_ShortArray", 0, 3, 0, 1, -1);
    params.Finish();
    FakeLookup lookup = PassLookup();
    lookup.Set(kShaderParamFloat, "_ShortArray", {2.5f, -1.0f}, 2, 16, kPropertySourceSheet);

    Bytes expected;
    // A header holds the array size in its high 16 bits and the binding index in its low 16 bits.
    // The parameter declares three floats and the lookup has two, so the header still says 3 and
    // the third float is written as a zero word. The word 0xFFFF then ends the block.
    expected.U32(3u << 16 | 0);
    Floats(expected, {2.5f, -1.0f}).U32(0).U32(0xFFFF);
    EmptyTail(expected);
    EXPECT_EQ(expected.data, Prepare(params, lookup));
}

// One of everything, with the patches a recording takes.
class ValuesBufferTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The buffers have to be in place before the parameters that name them by position, since
        // adding a parameter to a buffer that does not exist is refused.
        params.m_ConstantBuffers.push_back(Buffer("_VBOrdinary", 0, Params::kConstantBufferOrdinary));
        params.m_ConstantBuffers.push_back(Buffer("_VBInstanced", 1, Params::kConstantBufferInstancing));
        params.m_ConstantBuffers.push_back(Buffer("_VBElsewhere", 2, Params::kConstantBufferFilledElsewhere));
        params.AddVectorParam("_VBFloat", 0, 0, 0, 1, -1);
        params.AddVectorParam("_VBVector", 1, 2, 0, 4, -1);
        params.AddMatrixParam("_VBMatrix", 2, 0, 0, 4, 4, -1);
        params.AddVectorParam("_VBInCB", 0, 0, 0, 4, 0);
        params.AddVectorParam("_VBInInstanced", 0, 0, 0, 4, 1);
        params.AddVectorParam("_VBInElsewhere", 0, 0, 0, 4, 2);
        params.AddTextureParam("_VBTexSheet", 3, 5, 2);
        params.AddTextureParam("_VBTexGlobal", 4, 6, 4);
        params.AddTextureParam("_VBTexBuiltin", 5, 7, 3);
        // Deliberately given no entry in the lookup, so it takes the not-found path and is written
        // with texture id 0.
        params.AddTextureParam("_VBTexMissing", 6, 8, 2);
        params.AddBufferParam("_VBBufGlobal", 9);
        params.AddBufferParam("_VBBufSheet", 10);
        params.m_Samplers.push_back(uint64_t(0x11) << 32 | 0x22);
        params.Finish();

        // The references 8, 64, 5, 32, 48, 2, 96 and 100 all differ, so a patch that carries the
        // wrong one can be told apart by its number.
        lookup.Set(kShaderParamFloat, "_VBFloat", {1.5f}, 1, 8, kPropertySourceSheet);
        lookup.Set(kShaderParamVector, "_VBVector", {1, 2, 3, 4, 5, 6, 7, 8}, 2, 64, kPropertySourceGlobal);
        lookup.Set(kShaderParamVector, "_VBInInstanced", {9, 9, 9, 9}, 1, 0, kPropertySourceSheet);
        lookup.Set(kShaderParamVector, "_VBInElsewhere", {7, 7, 7, 7}, 1, 0, kPropertySourceSheet);
        // Elements 0 to 15 all differ, so a transposed or shifted matrix would change the expected
        // bytes.
        std::vector<float> matrix(16);
        for (int i = 0; i < 16; ++i)
            matrix[size_t(i)] = float(i);
        lookup.Set(kShaderParamMatrix, "_VBMatrix", matrix, 1, 5, kPropertySourceBuiltin);
        lookup.SetTexture("_VBTexSheet", 77, 32, kPropertySourceSheet);
        lookup.SetTexture("_VBTexGlobal", 78, 48, kPropertySourceGlobal);
        lookup.SetTexture("_VBTexBuiltin", 79, 2, kPropertySourceBuiltin);
        lookup.SetBuffer("_VBBufGlobal", 500, 96, kPropertySourceGlobal);
        lookup.SetBuffer("_VBBufSheet", 501, 100, kPropertySourceSheet);
    }

    Params params;
    FakeLookup lookup = PassLookup();
};

// An array size of 0 at the add call is written as 1, which is why the float's header is 1 << 16 |
// 0. Buffers are written by their position in the list, 0 and 1, and not by the binding indices 9
// and 10 they were added with.
TEST_F(ValuesBufferTest, PrepareValuesWritesEveryBlockInOrder)
{
    Bytes expected;
    // Globals: the float, the vector pair, the matrix.
    expected.U32(1u << 16 | 0).F32(1.5f);
    Floats(expected.U32(2u << 16 | 1), {1, 2, 3, 4, 5, 6, 7, 8});
    expected.U32(1u << 16 | 2);
    for (int i = 0; i < 16; ++i)
        expected.F32(float(i));
    expected.U32(0xFFFF);
    // The ordinary buffer's vector is nowhere: the zero value of length 1.
    Floats(expected.U32(1u << 16 | 0), {0, 0, 0, 0}).U32(0xFFFF);
    // Kinds 1 and 2 only mark their end here.
    expected.U32(0xFFFF).U32(0xFFFF);
    // Textures: binding index, sampler index, texture id.
    expected.U32(4).U32(3).U32(5).U32(77).U32(4).U32(6).U32(78).U32(5).U32(7).U32(79).U32(6).U32(8).U32(0);
    // Buffers: position and value, ended by -1.
    expected.U32(0).U32(500).U32(1).U32(501).U32(0xFFFFFFFFu);
    expected.U32(1).U64(uint64_t(0x11) << 32 | 0x22);
    // Starts as true so that the check below proves the value was really returned as false.
    bool unpatchable = true;
    EXPECT_EQ(expected.data, Prepare(params, lookup, 0, nullptr, &unpatchable));
    // Without a recording nothing is said about patching.
    EXPECT_FALSE(unpatchable);
    // The texture lookups get each parameter's dimension.
    EXPECT_EQ((std::vector<int32_t>{2, 4, 3, 2}), lookup.dimensions);
}

TEST_F(ValuesBufferTest, ARecordingNotesTheValuesThatMayChangeBetweenReplays)
{
    // Not zero, so that a patch offset counted from the start of the values buffer instead of the
    // start of the stream would fail.
    constexpr size_t kStreamOffset = 1000;
    GfxPatchInfo patches;
    bool unpatchable = false;
    const std::vector<uint8_t> bytes = Prepare(params, lookup, kStreamOffset, &patches, &unpatchable);
    EXPECT_TRUE(unpatchable);

    // The sheet's float is not patched; the global vector, the built-in
    // matrix and the missing vector in the ordinary buffer are.
    EXPECT_TRUE(patches.patches[kShaderParamFloat].empty());
    ASSERT_EQ(2u, patches.patches[kShaderParamVector].size());
    const GfxPatch& vector = patches.patches[kShaderParamVector][0];
    // The float before it takes 8 bytes and the vector's own header 4, so the patch points at the
    // first data byte, 1012, and the header stays as recorded.
    EXPECT_EQ(int64_t(kStreamOffset + 8 + 4), vector.offset);
    // A reference packs the lookup's ref into the high 32 bits and the name index into the low 32
    // bits. The cast to unsigned keeps a name index from spreading its sign into the high half.
    EXPECT_EQ(int64_t(uint64_t(64) << 32 | uint32_t(ID("_VBVector"))), vector.propertyRef);
    EXPECT_EQ(2, vector.arraySize);
    EXPECT_EQ(2, vector.count);
    const GfxPatch& missing = patches.patches[kShaderParamVector][1];
    // Float 8, vector pair 4 + 32, matrix 4 + 64 and the end mark 4 make 116 bytes before the
    // ordinary buffer's block.
    const size_t ordinaryBlock = 8 + 36 + 68 + 4;
    EXPECT_EQ(int64_t(kStreamOffset + ordinaryBlock + 4), missing.offset);
    // The not-found ref of -1 fills the high half with ones and so makes the whole number
    // negative. The low half still holds the name, which lets a replay look for the property
    // again.
    EXPECT_LT(missing.propertyRef, 0);
    EXPECT_EQ(uint32_t(ID("_VBInCB")), uint32_t(missing.propertyRef));
    EXPECT_EQ(1, missing.arraySize);
    EXPECT_EQ(1, missing.count);
    ASSERT_EQ(1u, patches.patches[kShaderParamMatrix].size());
    EXPECT_EQ(int64_t(kStreamOffset + 8 + 36 + 4), patches.patches[kShaderParamMatrix][0].offset);
    EXPECT_EQ(0u, patches.valueTotals[kShaderParamFloat]);
    // Totals count array elements and not patches: two for the global vector array plus one for
    // the value that was not found.
    EXPECT_EQ(3u, patches.valueTotals[kShaderParamVector]);
    EXPECT_EQ(1u, patches.valueTotals[kShaderParamMatrix]);

    // Textures: the global one and the built-in one (marked in bits 30 and
    // 31); the missing one only raises the flag.
    const size_t textureBlock = ordinaryBlock + 24 + 4 + 4;
    ASSERT_EQ(2u, patches.patches[kShaderParamTexture].size());
    const GfxPatch& global = patches.patches[kShaderParamTexture][0];
    // Skips the texture count and the 12-byte entry of the sheet's texture, which gets no patch,
    // and so arrives at 1164. Unlike a value patch, this one points at the start of the entry,
    // with the binding index first.
    EXPECT_EQ(int64_t(kStreamOffset + textureBlock + 4 + 12), global.offset);
    EXPECT_EQ(int64_t(uint64_t(48) << 32 | uint32_t(ID("_VBTexGlobal"))), global.propertyRef);
    EXPECT_EQ(4, global.bindingIndex);
    EXPECT_EQ(6, global.samplerIndex);
    const GfxPatch& builtin = patches.patches[kShaderParamTexture][1];
    // A built-in texture has no name index in the low half. It holds the slot number 2 with the
    // two top bits set, and the ref, also 2, is in the high half.
    EXPECT_EQ(int64_t(uint64_t(2) << 32 | 0xC0000000u | 2u), builtin.propertyRef) << "the slot's own name";
    EXPECT_EQ(5, builtin.bindingIndex);

    // Buffers: the global one, at its value.
    const size_t buffers = textureBlock + 4 + 4 * 12;
    ASSERT_EQ(1u, patches.patches[kShaderParamBuffer].size());
    EXPECT_EQ(int64_t(kStreamOffset + buffers + 4), patches.patches[kShaderParamBuffer][0].offset);
    EXPECT_EQ(96, patches.patches[kShaderParamBuffer][0].bufferOffset);
    uint32_t value = 0;
    // Copied with memcpy because a byte vector may not be read through a uint32_t pointer.
    std::memcpy(&value, bytes.data() + buffers + 4, 4);
    EXPECT_EQ(500u, value);
}

TEST_F(ValuesBufferTest, FromASheetWhatItLacksIsLeftOut)
{
    FakeLookup sheet;
    // Takes over all the values, including those marked as global or built-in. They are written
    // all the same, so for a sheet it matters whether a value is found and not where it came from.
    sheet.values = lookup.values;
    sheet.SetTexture("_VBTexGlobal", 78, 48, kPropertySourceSheet);
    sheet.SetBuffer("_VBBufSheet", 501, 100, kPropertySourceSheet);
    // The sheet holds one value fewer than the vector array.
    sheet.Set(kShaderParamVector, "_VBVector", {1, 2, 3, 4}, 1, 0, kPropertySourceSheet);
    sheet.Set(kShaderParamVector, "_VBInCB", {3, 3, 3, 3}, 1, 0, kPropertySourceSheet);

    Bytes expected;
    expected.U32(1u << 16 | 0).F32(1.5f);
    // The header keeps the declared size of 2, and the vector the sheet lacks is filled with
    // zeros.
    Floats(expected.U32(2u << 16 | 1), {1, 2, 3, 4, 0, 0, 0, 0});
    expected.U32(1u << 16 | 2);
    for (int i = 0; i < 16; ++i)
        expected.F32(float(i));
    expected.U32(0xFFFF);
    Floats(expected.U32(1u << 16 | 0), {3, 3, 3, 3}).U32(0xFFFF);
    // An instancing buffer's values come from the sheet; one filled
    // elsewhere marks its end only.
    Floats(expected.U32(1u << 16 | 0), {9, 9, 9, 9}).U32(0xFFFF);
    expected.U32(0xFFFF);
    // Textures the sheet lacks are dropped from the count, so it is 1 here, where the pass lookup
    // writes all four and gives id 0 to the one not found.
    expected.U32(1).U32(4).U32(6).U32(78);
    // The buffer keeps its position 1 in the parameter list although it is the only one written.
    expected.U32(1).U32(501).U32(0xFFFFFFFFu);
    // The sampler count is zero even though the record holds a sampler: a sheet does not bring its
    // own.
    expected.U32(0);
    EXPECT_EQ(expected.data, PrepareFromSheet(params, sheet));

    // Without the matrix and the float, their headers go too.
    sheet.values.erase({kShaderParamMatrix, ID("_VBMatrix")});
    sheet.values.erase({kShaderParamFloat, ID("_VBFloat")});
    Bytes reduced;
    Floats(reduced.U32(2u << 16 | 1), {1, 2, 3, 4, 0, 0, 0, 0}).U32(0xFFFF);
    const std::vector<uint8_t> bytes = PrepareFromSheet(params, sheet);
    // Guards the range taken below, which would run past the end of a shorter result. Only the
    // block of globals is compared, as the rest is the same as above.
    ASSERT_GE(bytes.size(), reduced.data.size());
    EXPECT_EQ(reduced.data, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(reduced.data.size())));
}

// Keeps what the block readers hand over.
class CapturingDevice : public RecordingGfxDevice
{
public:
    void SetTextures(int stage, int count, const GfxTextureBinding* bindings) override
    {
        RecordingGfxDevice::SetTextures(stage, count, bindings);
        // Copied, because the array belongs to the caller and need not outlive the call.
        textures.assign(bindings, bindings + count);
    }
    void SetStagePointerTable(int stage, int count, void* const* pointers) override
    {
        RecordingGfxDevice::SetStagePointerTable(stage, count, pointers);
        // The table is read as an array of pointers, so its address has to meet their alignment
        // although the samplers come from a plain byte stream.
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pointers) % alignof(void*));
        samplers.clear();
        for (int i = 0; i < count; ++i)
            samplers.push_back(reinterpret_cast<uint64_t>(pointers[i]));
    }
    std::vector<GfxTextureBinding> textures;
    std::vector<uint64_t> samplers;
};

TEST_F(ValuesBufferTest, TheBlockReadersHandTheirBlocksToTheDevice)
{
    for (int i = 0; i < 20; ++i)
        params.m_Samplers.push_back(uint64_t(i) << 32 | uint32_t(100 + i));
    // The fixture has already finished the record once. Finishing again brings m_ValuesSize up to
    // date with the 20 samplers added since.
    params.Finish();
    const std::vector<uint8_t> bytes = Prepare(params, lookup);
    // After the global block, the ordinary buffer's and the two end marks.
    const size_t textureBlock = 8 + 36 + 68 + 4 + 24 + 4 + 4;
    CapturingDevice device;
    const uint8_t* after = ApplyTextureBlock(device, 2, bytes.data() + textureBlock);
    // Each reader returns the address just after its block, which is how the next one finds its
    // start: here the count and four entries, 52 bytes on.
    EXPECT_EQ(bytes.data() + textureBlock + 4 + 4 * 12, after);
    ASSERT_EQ(4u, device.textures.size());
    EXPECT_EQ(78u, device.textures[1].textureID.m_ID);
    EXPECT_EQ(6, device.textures[1].samplerBinding);
    EXPECT_EQ("SetTextures 2 4 3 5 77 4 6 78 5 7 79 6 8 0", device.calls.back());

    // Past the buffer block.
    const uint8_t* samplers = after + 2 * 8 + 4;
    // The sampler block is the last one, so reading it has to end exactly at the end of the
    // buffer. Its start lies behind two 8-byte buffer entries and their end mark.
    EXPECT_EQ(bytes.data() + bytes.size(), ApplySamplerBlock(device, 1, samplers));
    ASSERT_EQ(21u, device.samplers.size());
    EXPECT_EQ(uint64_t(0x11) << 32 | 0x22, device.samplers[0]);
    EXPECT_EQ(uint64_t(19) << 32 | 119, device.samplers[20]);
}

TEST(GpuProgramParameters, ParametersThatCannotBeLaidOutAreRefused)
{
    Params params;
    LogEntries log;
    params.AddVectorParam("_HugeArray", 0, Params::kMaxArraySize + 1, 0, 4, -1);
    params.AddMatrixParam("_NegativeArray", 0, -2, 0, 4, 4, -1);
    // No constant buffer was added to this record, so index 3 is out of range. The array size is
    // valid, which makes the message about the buffer the one expected.
    params.AddVectorParam("_NoSuchBuffer", 0, 0, 0, 4, 3);
    // -1 stands for the globals, but -2 is refused like an index past the end. The refusal has to
    // come before the per-draw slot is written, so slot 2 keeps its -1.
    params.AddMatrixParam("corva_MatrixV", 0, 0, 0, 4, 4, -2);
    EXPECT_TRUE(params.m_Values.empty());
    EXPECT_EQ(-1, params.m_PerDrawMatrices[2].bindIndex);
    EXPECT_EQ(2u, log.Count("outside 0 to 65535"));
    EXPECT_EQ(2u, log.Count("which does not exist"));

    // 65535 is the largest size that fits into the upper half of a header. The lookup supplies a
    // single zero for it, and the other 65534 elements come from padding.
    params.AddVectorParam("_LargestArray", 0, Params::kMaxArraySize, 0, 1, -1);
    params.Finish();
    EXPECT_EQ(4 + 4 * Params::kMaxArraySize + 4 + 12, params.m_ValuesSize);
    FakeLookup lookup = PassLookup();
    const std::vector<uint8_t> bytes = Prepare(params, lookup);
    uint32_t header = 0;
    std::memcpy(&header, bytes.data(), 4);
    // Converted to unsigned before the shift, because 65535 << 16 does not fit into a signed
    // 32-bit integer. The binding index is 0, so the header is 0xFFFF0000.
    EXPECT_EQ(uint32_t(Params::kMaxArraySize) << 16, header);
}

TEST(GpuProgramParameters, ASubProgramMakesItsSecondRecordOnceOnDemand)
{
    SubProgramParameters holder;
    // Asking for the second record does not create it, so callers have to be ready for null.
    EXPECT_EQ(nullptr, holder.GetSecondParameters());
    GpuProgramParameters& second = holder.GetOrCreateSecondParameters();
    second.AddVectorParam("_Second", 0, 0, 0, 4, -1);
    // The address must not change between calls, since callers may hold on to the reference, and a
    // new record would lose the parameter just added.
    EXPECT_EQ(&second, &holder.GetOrCreateSecondParameters());
    EXPECT_EQ(&second, holder.GetSecondParameters());
    EXPECT_NE(&second, &holder.GetParameters());
}
} // namespace
