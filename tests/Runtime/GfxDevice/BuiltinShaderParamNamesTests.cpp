/*
 * Pins the mapping between built-in shader parameter names and their indices in four tables:
 * per-draw matrices, vectors, matrices and textures. Forward lookups take a name and write an
 * index, reverse ones take an index and answer a name, and the tests run the two against each
 * other as well as against fixed numbers. An alias is a second spelling for an index, and one
 * without a digit can stand for the array that starts there.
 */
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
enum class Table
{
    kPerDraw,
    kVector,
    kMatrix,
    kTexture,
};

// The caller's index is handed through by reference and not touched here, so a test sees exactly
// what the chosen lookup wrote, or that it wrote nothing.
bool Find(Table table, const char* name, int& index)
{
    switch (table)
    {
    case Table::kPerDraw:
        return FindPerDrawMatrixParam(name, index);
    case Table::kVector:
        return FindVectorParam(name, index);
    case Table::kMatrix:
        return FindMatrixParam(name, index);
    case Table::kTexture:
        return FindTextureParam(name, index);
    }
    return false;
}

TEST(BuiltinShaderParamNames, NamesAndAliasesFindTheirIndex)
{
    struct Case
    {
        Table table;
        const char* name;
        int index;
    };
    // One name can sit in two tables under different indices: glstate_matrix_projection is 4 per
    // draw and 0 among the matrices. The numbered light aliases are the array's first index plus
    // the light: glstate_light2_position is 8 + 2 = 10 and glstate_light3_attenuation is 24 + 3 =
    // 27. A name without its digit means the first entry, so corva_LightPosition is 8.
    const Case cases[] = {
        {Table::kPerDraw, "corva_ObjectToWorld", 0},
        {Table::kPerDraw, "_Object2World", 0},
        {Table::kPerDraw, "_World2Object", 1},
        {Table::kPerDraw, "glstate_matrix_projection", 4},
        {Table::kPerDraw, "corva_MatrixVP", 5},
        {Table::kVector, "corva_LightColor", 0},
        {Table::kVector, "corva_LightColor3", 3},
        {Table::kVector, "glstate_light0_diffuse", 0},
        {Table::kVector, "glstate_light2_position", 10},
        {Table::kVector, "glstate_light3_attenuation", 27},
        {Table::kVector, "glstate_light1_spotDirection", 17},
        {Table::kVector, "corva_LightPosition", 8},
        {Table::kVector, "corva_SpotDirection", 16},
        {Table::kVector, "corva_LightAtten", 24},
        {Table::kVector, "_ShadowOffsets", 47},
        {Table::kVector, "corva_ShadowSplitSpheres", 55},
        {Table::kVector, "corva_CameraWorldClipPlanes", 87},
        {Table::kVector, "glstate_lightmodel_ambient", 33},
        {Table::kVector, "_ProjectionParams", 38},
        {Table::kVector, "corva_LODFade", 63},
        {Table::kVector, "_Time", 73},
        {Table::kVector, "corva_FogParams", 86},
        {Table::kVector, "corva_SpecCube1_ProbePosition", 104},
        {Table::kVector, "corva_LightIndicesOffsetAndCount", 112},
        {Table::kMatrix, "glstate_matrix_projection", 0},
        {Table::kMatrix, "_World2Shadow", 6},
        {Table::kMatrix, "corva_World2Shadow0", 6},
        {Table::kMatrix, "corva_WorldToShadow0", 6},
        {Table::kMatrix, "corva_WorldToShadow", 6},
        {Table::kMatrix, "_World2Shadow3", 9},
        {Table::kMatrix, "corva_World2Shadow2", 8},
        {Table::kMatrix, "_WorldToCamera", 4},
        {Table::kMatrix, "_CameraToWorld", 5},
        {Table::kMatrix, "_Projector", 11},
        {Table::kMatrix, "_ProjectorDistance", 12},
        {Table::kMatrix, "_ProjectorClip", 13},
        {Table::kMatrix, "_GUIClipTextureMatrix", 14},
        {Table::kMatrix, "_LightMatrix0", 15},
        {Table::kMatrix, "corva_ProbeVolumeWorldToObject", 18},
        {Table::kTexture, "white", 0},
        {Table::kTexture, "grey", 4},
        {Table::kTexture, "greyscaleRamp", 6},
        {Table::kTexture, "_DitherMaskLOD2D", 17},
        {Table::kTexture, "corva_ProbeVolumeSH", 22},
    };
    for (const Case& c : cases)
    {
        // Starts at a value no case expects, so a lookup that returns true without writing the
        // index fails the comparison below.
        int index = -1;
        EXPECT_TRUE(Find(c.table, c.name, index)) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
    }
}

TEST(BuiltinShaderParamNames, OtherNamesAreNotFoundAndCaseMatters)
{
    struct Case
    {
        Table table;
        const char* name;
    };
    // Near misses of real names: other case, a trailing space, one element past the eight light
    // colours, the empty name, and a matrix name asked of the vectors or the other way round.
    const Case cases[] = {
        {Table::kVector, "_time"},
        {Table::kVector, "corva_lightcolor0"},
        {Table::kVector, "corva_LightColor8"},
        {Table::kVector, "corva_LightColor0 "},
        {Table::kVector, ""},
        {Table::kVector, "corva_WorldToShadow0"},
        {Table::kMatrix, "corva_LightColor0"},
        {Table::kMatrix, "_world2Shadow"},
        {Table::kTexture, "Grey"},
        {Table::kTexture, ""},
        {Table::kPerDraw, "corva_WorldToCamera"},
        {Table::kPerDraw, "_object2World"},
    };
    for (const Case& c : cases)
    {
        // An arbitrary start value that must survive: a failed lookup leaves the caller's index as
        // it was.
        int index = 12345;
        EXPECT_FALSE(Find(c.table, c.name, index)) << c.name;
        EXPECT_EQ(12345, index) << c.name;
    }
}

TEST(BuiltinShaderParamNames, EveryNameOfATableLeadsBackToItsIndex)
{
    // Catches a table out of order after sorting, or two entries with one name.
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(FindVectorParam(GetVectorParamName(i), index)) << i;
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kBuiltinMatrixCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(FindMatrixParam(GetMatrixParamName(i), index)) << i;
        EXPECT_EQ(i, index);
    }
    for (int i = 0; i < kBuiltinTextureCount; ++i)
    {
        int index = -1;
        EXPECT_TRUE(FindTextureParam(GetTextureParamName(i), index)) << i;
        EXPECT_EQ(i, index);
    }
}

// Lookups compare text, not pointers: a copy of every name is found, and the
// same name with one byte more or less (across the eight-byte steps of the
// hash) is not, unless that is a name of its own.
TEST(BuiltinShaderParamNames, CopiedNamesAreFoundAndNearMissesAreNot)
{
    for (int i = 0; i < kBuiltinVectorCount; ++i)
    {
        const std::string name = GetVectorParamName(i);
        int index = -1;
        EXPECT_TRUE(FindVectorParam(std::string(name).c_str(), index)) << name;
        EXPECT_EQ(i, index) << name;
        EXPECT_FALSE(FindVectorParam((name + "x").c_str(), index)) << name;
        // Dropping the last character of corva_LightColor0 gives corva_LightColor, itself an alias
        // with index 0 and array size 8. A shortened name may therefore be found, but the entry it
        // leads to must be the start of an array.
        const std::string shorter = name.substr(0, name.size() - 1);
        int other = -1;
        if (FindVectorParam(shorter.c_str(), other))
            EXPECT_GT(GetVectorParamArraySize(other), 1) << shorter << ": only an array alias may be a prefix";
    }
    for (int i = 0; i < kBuiltinTextureCount; ++i)
    {
        const std::string name = GetTextureParamName(i);
        int index = -1;
        EXPECT_TRUE(FindTextureParam(name.c_str(), index)) << name;
        EXPECT_EQ(i, index) << name;
        // The byte 1 is the smallest that does not end a C string, so the longer name differs from
        // the real one as little as possible.
        EXPECT_FALSE(FindTextureParam((name + "\x01").c_str(), index)) << name;
    }
}

TEST(BuiltinShaderParamNames, NamesByIndexAreTheTablesOwnAndNoninitOutside)
{
    EXPECT_STREQ("grey", GetTextureParamName(4));
    // An index shared by aliases answers the built-in name, never an alias.
    EXPECT_STREQ("corva_WorldToShadow0", GetMatrixParamName(6));
    EXPECT_STREQ("corva_LightColor0", GetVectorParamName(0));
    for (int index : {kBuiltinTextureCount, -1, INT_MIN, INT_MAX})
        EXPECT_STREQ("<noninit>", GetTextureParamName(index)) << index;
    for (int index : {kBuiltinVectorCount, -1})
        EXPECT_STREQ("<noninit>", GetVectorParamName(index)) << index;
    for (int index : {kBuiltinMatrixCount, -1})
        EXPECT_STREQ("<noninit>", GetMatrixParamName(index)) << index;
}

TEST(BuiltinShaderParamNames, ArrayAliasesSetTheSizeAtTheirFirstEntry)
{
    struct Case
    {
        bool vector;
        int index;
        int size;
    };
    // The entry that starts an array reports its length and the entries behind it report 1: the
    // matrices 6 to 9 are one array, so 6 gives 4 and 7 gives 1. An index without an entry, such
    // as 113 for vectors or 19 for matrices, gives 0.
    const Case cases[] = {
        {true, 0, 8},  {true, 1, 1},  {true, 7, 1},  {true, 8, 8},   {true, 16, 8},  {true, 24, 8},
        {true, 47, 4}, {true, 48, 1}, {true, 55, 4}, {true, 87, 6},  {true, 112, 1}, {true, 113, 0},
        {false, 0, 1}, {false, 6, 4}, {false, 7, 1}, {false, 18, 1}, {false, 19, 0}, {false, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, c.vector ? GetVectorParamArraySize(c.index) : GetMatrixParamArraySize(c.index))
            << (c.vector ? "vector " : "matrix ") << c.index;
}

TEST(BuiltinShaderParamNames, TheDevicesCachedStateUsesTheSameIndices)
{
    // Naming the entry behind each constant makes an entry inserted in front of it fail here,
    // where a shifted index would otherwise still be a valid one.
    EXPECT_STREQ("_ProjectionParams", GetVectorParamName(kBuiltinVectorProjectionParams));
    EXPECT_STREQ("corva_LightPosition0", GetVectorParamName(kBuiltinVectorLightPosition0));
    EXPECT_EQ(kBuiltinLightCount, GetVectorParamArraySize(kBuiltinVectorLightPosition0));
    EXPECT_STREQ("glstate_matrix_projection", GetMatrixParamName(kBuiltinMatrixDeviceProjection));
    EXPECT_STREQ("corva_MatrixV", GetMatrixParamName(kBuiltinMatrixView));
    EXPECT_STREQ("corva_MatrixInvV", GetMatrixParamName(kBuiltinMatrixInverseView));
    EXPECT_STREQ("corva_MatrixVP", GetMatrixParamName(kBuiltinMatrixViewProjection));
}

TEST(BuiltinShaderParamNames, LookupsAfterDestroyBuildTheTablesAgain)
{
    // No Create follows the Destroy, so the lookup has to work from tables set up on demand.
    // _World2Shadow1 is 6 + 1 = 7, and the size 4 at index 6 shows that the array lengths are back
    // as well.
    BuiltinShaderParamNames::Create();
    BuiltinShaderParamNames::Create();
    BuiltinShaderParamNames::Destroy();
    int index = -1;
    EXPECT_TRUE(FindMatrixParam("_World2Shadow1", index));
    EXPECT_EQ(7, index);
    EXPECT_EQ(4, GetMatrixParamArraySize(6));
}
} // namespace
