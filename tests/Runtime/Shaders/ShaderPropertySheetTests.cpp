/*
 * Checks the property sheet that holds shader values as three parallel stores: names, packed
 * descriptors and one block of value bytes. The setters add or find an entry by name and kind,
 * convert flagged colours and write at the descriptor's offset; texture setters also maintain a
 * scale-offset, a texel-size and a decode vector that the texture value refers to by index.
 * Copies, streams, hashes and the parameter lookup all read those same stores. The active colour
 * space and the global sheet are shared state, so tests set the colour space they depend on.
 */
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include "Runtime/Shaders/GlobalShaderProperties.h"
#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Graphics/Texture/TextureDecodeValues.h"
#include "tests/Runtime/Graphics/Texture/TextureTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
// Equal texts give equal names, which is what lets separately built sheets be compared and
// searched.
FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// With the default tolerance of 0 the components have to be equal. Pass a tolerance where a value
// went through the colour curve.
void ExpectVector(const Vector4f& expected, const Vector4f& actual, float tolerance = 0.0f)
{
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(expected[c], actual[c], tolerance) << "component " << c;
}

class PropertySheetTest : public TextureTest
{
protected:
    // A missing property fails the test and gives a default value, so that -1 does not reach
    // GetVector as an index.
    Vector4f VectorNamed(const ShaderPropertySheet& s, const char* text) const
    {
        const int index = s.FindProperty(Name(text), kShaderParamVector);
        EXPECT_GE(index, 0) << text;
        return index >= 0 ? s.GetVector(index) : Vector4f();
    }
    // Same pattern as VectorNamed: on a miss the test goes on with a zeroed value.
    ShaderTextureValue TextureNamed(const ShaderPropertySheet& s, const char* text) const
    {
        const int index = s.FindProperty(Name(text), kShaderParamTexture);
        EXPECT_GE(index, 0) << text;
        return index >= 0 ? s.GetTextureValue(index) : ShaderTextureValue{};
    }
    // The auxiliary vector a texture value points at.
    Vector4f Auxiliary(const ShaderPropertySheet& s, int32_t auxiliaryIndex) const
    {
        EXPECT_GE(auxiliaryIndex, 0);
        // Texture values count their vectors from the start of the vector kind, not of the sheet.
        // Adding a float moves that start and leaves the stored indices valid.
        return s.GetVector(s.GetKindStart(kShaderParamVector) + auxiliaryIndex);
    }

    ShaderPropertySheet sheet{kMemShader};
};

TEST_F(PropertySheetTest, KindsStayGroupedWithOffsetsInOrderOfAddition)
{
    EXPECT_EQ(1, sheet.GetFlagByte());
    // The kinds are added in mixed order, so the order by kind and the order of the value bytes
    // come out different.
    sheet.SetVector(Name("_V1"), Vector4f(1, 2, 3, 4));
    sheet.SetFloat(Name("_F1"), 5.0f, ShaderPropertySheet::kSetColor);
    sheet.SetMatrix(Name("_M1"), Identity());
    sheet.SetBuffer(Name("_B1"), 77);
    sheet.SetFloat(Name("_F2"), 6.0f);
    sheet.SetVector(Name("_V2"), Vector4f(7, 8, 9, 10), ShaderPropertySheet::kSetColor);
    // Setting an existing one adds nothing.
    sheet.SetFloat(Name("_F1"), 5.5f);

    // Entry k is the first index of kind k and the entry after it is its end: floats 0-1, vectors
    // 2-3, the matrix 4, no textures, the buffer 5. The last entry is the number of properties.
    const int expectedStarts[] = {0, 2, 4, 5, 5, 6};
    for (int k = 0; k <= kShaderPropertyKindCount; ++k)
        EXPECT_EQ(expectedStarts[k], sheet.GetKindStart(k)) << k;

    struct Row
    {
        const char* name;
        uint32_t offset;
        bool color;
    };
    // The rows are in index order, but the offsets follow the order of addition: _V1 takes bytes
    // 0-15, _F1 16-19, _M1 20-83, _B1 84-87, _F2 88-91 and _V2 92-107. The values are packed
    // without padding, so a vector can start at an offset that is no multiple of 16.
    const Row rows[] = {{"_F1", 16, true}, {"_F2", 88, false}, {"_V1", 0, false},
                        {"_V2", 92, true}, {"_M1", 20, false}, {"_B1", 84, false}};
    for (int i = 0; i < 6; ++i)
    {
        const Row& row = rows[i];
        EXPECT_EQ(Name(row.name), sheet.GetName(i)) << row.name;
        const uint32_t d = sheet.GetDescriptor(i);
        EXPECT_EQ(row.offset, ShaderPropertySheet::GetDescriptorOffset(d)) << row.name;
        EXPECT_EQ(1, ShaderPropertySheet::GetDescriptorCount(d)) << row.name;
        EXPECT_EQ(row.color, (d & ShaderPropertySheet::kColorFlag) != 0) << row.name;
        EXPECT_EQ(0u, d & ShaderPropertySheet::kAuxiliaryFlag) << row.name;
    }
    EXPECT_EQ(108u, sheet.GetValueSize());
    EXPECT_EQ(5.5f, sheet.GetFloat(0));
    EXPECT_EQ(77, sheet.GetBuffer(5));
    EXPECT_TRUE(sheet.HasProperty(Name("_B1")));
    EXPECT_FALSE(sheet.HasProperty(Name("_Absent")));
    // A name is found under its own kind alone.
    EXPECT_EQ(-1, sheet.FindProperty(Name("_F1"), kShaderParamVector));
    // These give byte offsets into the values, not property indices.
    EXPECT_EQ(92, sheet.GetVectorPropertyOffset(Name("_V2")));
    EXPECT_EQ(20, sheet.GetMatrixPropertyOffset(Name("_M1")));
    EXPECT_EQ(88, sheet.GetFloatPropertyOffset(Name("_F2")));
}

TEST_F(PropertySheetTest, ColoursAreLinearisedInLinearSpaceAndReadBackInGamma)
{
    struct Case
    {
        float in;
        float linear;
    };
    // The breakpoints of the curve; above 1 the plain 2.2 power.
    const Case cases[] = {{0.0f, 0.0f}, {0.04045f, 0.0031308f}, {0.5f, 0.21404114f},
                          {1.0f, 1.0f}, {2.0f, 4.5947938f},     {0.8f, 0.6038273f}};
    for (const Case& c : cases)
    {
        // Set again for every row, because the row ends in gamma space.
        SetColorSpace(1);
        ShaderPropertySheet s(kMemShader);
        s.SetVector(Name("_Color"), Vector4f(c.in, c.in, c.in, c.in), ShaderPropertySheet::kSetColor);
        const int f = s.SetFloat(Name("_Gloss"), c.in, ShaderPropertySheet::kSetColor);
        // The float went in before the vectors.
        const int v = s.FindProperty(Name("_Color"), kShaderParamVector);
        EXPECT_EQ(1, v);
        Vector4f stored;
        // Reads the stored bytes directly, because GetVector would convert the colour back to
        // gamma.
        std::memcpy(&stored, s.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(s.GetDescriptor(v)), 16);
        // The fourth component is stored as given; only the first three go through the curve.
        ExpectVector(Vector4f(c.linear, c.linear, c.linear, c.in), stored, 1e-6f);
        if (c.in == 1.0f)
        {
            // 1 lies where the curve meets the plain power, and it has to be stored exactly, not
            // just within the tolerance.
            EXPECT_EQ(1.0f, stored.x);
        }
        float storedFloat;
        std::memcpy(&storedFloat, s.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(s.GetDescriptor(f)), 4);
        EXPECT_NEAR(c.linear, storedFloat, 1e-6f) << c.in;
        // The error of the round trip grows with the value, so above 1 the tolerance does too:
        // 4e-6 for 2.
        ExpectVector(Vector4f(c.in, c.in, c.in, c.in), s.GetVector(v), 2e-6f * std::max(1.0f, c.in));
        EXPECT_NEAR(c.in, s.GetFloat(f), 2e-6f * std::max(1.0f, c.in));

        // In gamma space the same calls store and return the value as given.
        SetColorSpace(0);
        ShaderPropertySheet g(kMemShader);
        const int gv = g.SetVector(Name("_Color"), Vector4f(c.in, c.in, c.in, c.in), ShaderPropertySheet::kSetColor);
        // No conversion happens in gamma space, so an exact comparison is right although the flag
        // is set.
        ExpectVector(Vector4f(c.in, c.in, c.in, c.in), g.GetVector(gv));
    }
}

TEST_F(PropertySheetTest, AColourFlagOnceSetConvertsLaterPlainSetsAndComponents)
{
    SetColorSpace(1);
    const int f = sheet.SetFloat(Name("_Amount"), 0.5f, ShaderPropertySheet::kSetColor);
    sheet.SetVector(Name("_Tint"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), ShaderPropertySheet::kSetColor);
    // No flags now: the property is still a colour.
    sheet.SetFloat(Name("_Amount"), 0.5f);
    float stored;
    std::memcpy(&stored, sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet.GetDescriptor(f)), 4);
    EXPECT_NEAR(0.21404114f, stored, 1e-6f);

    // Components: x converted, w never.
    const int v = sheet.SetVectorComponent(Name("_Tint"), 0, Vector4f(), 0, 1.0f);
    // The 0.25 is stored unconverted even though the vector is flagged as a colour.
    sheet.SetVectorComponent(Name("_Tint"), 3, Vector4f(), 0, 0.25f);
    Vector4f raw;
    std::memcpy(&raw, sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet.GetDescriptor(v)), 16);
    // x is 1, which the curve leaves at 1; y and z still hold the converted 0.5 from the first
    // set.
    ExpectVector(Vector4f(1.0f, 0.21404114f, 0.21404114f, 0.25f), raw, 1e-6f);

    // A new vector starts from the default, converted as flagged.
    const int n = sheet.SetVectorComponent(Name("_NewTint"), 1, Vector4f(0.5f, 0.5f, 0.5f, 0.5f),
                                           ShaderPropertySheet::kSetColor, 0.04045f);
    std::memcpy(&raw, sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet.GetDescriptor(n)), 16);
    // x and z are the converted default 0.5, y is the converted 0.04045, and w is the default's
    // 0.5 as given.
    ExpectVector(Vector4f(0.21404114f, 0.0031308f, 0.21404114f, 0.5f), raw, 1e-6f);

    // Component indices outside 0-3 are refused.
    for (int component : {-1, 4, 100})
    {
        LogCapture capture;
        // Taken before the refused calls to show that they add no bytes, neither for a known name
        // nor for a new one.
        const size_t before = sheet.GetValueSize();
        // An existing property gives -1 as well, so the caller cannot take the index for granted.
        EXPECT_EQ(-1, sheet.SetVectorComponent(Name("_Tint"), component, Vector4f(), 0, 9.0f));
        EXPECT_EQ(-1, sheet.SetVectorComponent(Name("_Fresh"), component, Vector4f(), 0, 9.0f));
        EXPECT_NE(std::string::npos, capture.Text().find("outside 0-3")) << component;
        EXPECT_EQ(before, sheet.GetValueSize());
        EXPECT_FALSE(sheet.HasProperty(Name("_Fresh")));
    }
}

TEST_F(PropertySheetTest, ArraysAreCappedNeverGrowAndClearWithoutSource)
{
    {
        // The block limits the capture to this one call.
        LogCapture capture;
        std::vector<float> many(2000, 3.0f);
        const int index = sheet.SetArrayProperty(Name("_Big"), kShaderParamFloat, many.data(), 2000);
        // 1023 is the largest number ten bits hold; the count shares a 32-bit descriptor with the
        // offset and the flags.
        EXPECT_EQ(1023, ShaderPropertySheet::GetDescriptorCount(sheet.GetDescriptor(index)));
        EXPECT_NE(std::string::npos,
                  capture.Text().find("Property (_Big) exceeds maximum allowed array size (2000). Cap to (1023)."));
    }
    std::vector<Vector4f> ten(10, Vector4f(1, 2, 3, 4));
    const int index = sheet.SetArrayProperty(Name("_Ten"), kShaderParamVector, ten.data(), 10);
    {
        LogCapture capture;
        std::vector<Vector4f> more(1023, Vector4f(5, 6, 7, 8));
        // The array keeps the count it was made with. The first 10 of the 1023 source elements are
        // written and the rest are dropped.
        EXPECT_EQ(index, sheet.SetArrayProperty(Name("_Ten"), kShaderParamVector, more.data(), 1023));
        EXPECT_NE(std::string::npos, capture.Text().find("Property (_Ten) exceeds previous array size (1023 vs 10). "
                                                         "Cap to previous size."));
    }
    EXPECT_EQ(10, ShaderPropertySheet::GetDescriptorCount(sheet.GetDescriptor(index)));
    const size_t size = sheet.GetValueSize();
    // Reads element i from the raw values, 16 bytes apiece from the property's offset.
    auto element = [&](int i)
    {
        Vector4f v;
        std::memcpy(
            &v, sheet.GetValueData() + ShaderPropertySheet::GetDescriptorOffset(sheet.GetDescriptor(index)) + 16 * i,
            16);
        return v;
    };
    ExpectVector(Vector4f(5, 6, 7, 8), element(9));
    // A smaller count overwrites only the first elements; no source clears.
    sheet.SetArrayProperty(Name("_Ten"), kShaderParamVector, nullptr, 2);
    ExpectVector(Vector4f(), element(0));
    ExpectVector(Vector4f(), element(1));
    // Clearing with a count of 2 stops after two elements, so the third keeps its earlier value.
    ExpectVector(Vector4f(5, 6, 7, 8), element(2));
    EXPECT_EQ(size, sheet.GetValueSize());

    // A null source is allowed, but a count of 0 makes no property.
    EXPECT_EQ(-1, sheet.SetArrayProperty(Name("_None"), kShaderParamFloat, nullptr, 0));
    EXPECT_EQ(-1, sheet.AddArrayProperty(Name("_None"), kShaderParamFloat, 0));
    // Textures cannot be arrays, so the kind is refused whatever the count.
    EXPECT_EQ(-1, sheet.SetArrayProperty(Name("_Tex"), kShaderParamTexture, nullptr, 3));
    EXPECT_FALSE(sheet.HasProperty(Name("_None")));
    const int added = sheet.AddArrayProperty(Name("_Added"), kShaderParamMatrix, 3);
    EXPECT_EQ(3, ShaderPropertySheet::GetDescriptorCount(sheet.GetDescriptor(added)));
    // Adding a name that exists gives back its index, although the count asked for differs.
    EXPECT_EQ(added, sheet.AddArrayProperty(Name("_Added"), kShaderParamMatrix, 7));
}

TEST_F(PropertySheetTest, ValuesStayBelowOneMebibyte)
{
    // 16 arrays of 1023 matrices: 1047552 bytes.
    for (int i = 0; i < 16; ++i)
        ASSERT_GE(sheet.AddArrayProperty(Name(("_Mat" + std::to_string(i)).c_str()), kShaderParamMatrix, 1023), 0);
    // 16 * 1023 * 64 = 1047552 bytes, which leaves 1024 below the limit of 1048576.
    const size_t size = sheet.GetValueSize();
    const int count = sheet.GetPropertyCount();
    ShaderPropertySheet before(kMemShader, sheet);
    before.ComputeHash();

    LogCapture capture;
    EXPECT_EQ(-1, sheet.AddArrayProperty(Name("_OneTooMany"), kShaderParamMatrix, 1023));
    EXPECT_NE(std::string::npos, capture.Text().find("Property (_OneTooMany) cannot be added"));
    // A texture goes in with its three vectors or not at all: 80 bytes do
    // not fit below the limit after 1047552 + 1008 more bytes of floats.
    sheet.SetArrayProperty(Name("_Floats"), kShaderParamFloat, nullptr, 252);
    // 252 floats take 1008 of the remaining 1024 bytes and leave 16.
    EXPECT_EQ(size + 1008, sheet.GetValueSize());
    sheet.SetTexture(TexturePropertyNames(Name("_LateTex")), nullptr);
    EXPECT_FALSE(sheet.HasProperty(Name("_LateTex")));
    // The 16 bytes left would hold this vector alone. The room for the texture's 32 bytes and its
    // three vectors of 16 has to be checked together before the first of them is added.
    EXPECT_FALSE(sheet.HasProperty(Name("_LateTex_ST")));
    // The one extra property is _Floats; nothing of the texture was left behind.
    EXPECT_EQ(count + 1, sheet.GetPropertyCount());
    EXPECT_EQ(size + 1008, sheet.GetValueSize());
    EXPECT_NE(std::string::npos, capture.Text().find("Property (_LateTex) cannot be added"));
}

TEST_F(PropertySheetTest, SetTextureWithoutTextureMakesTheThreeVectors)
{
    sheet.SetTexture(TexturePropertyNames(Name("_MainTex")), nullptr);
    const ShaderTextureValue value = TextureNamed(sheet, "_MainTex");
    EXPECT_EQ(0u, value.texEnv.textureID);
    EXPECT_EQ(0, value.texEnv.dimension);
    // A property made by a setter, without a description, accepts any dimension and has no default
    // texture.
    EXPECT_EQ(kTexDimAny, value.texEnv.declaredDimension);
    EXPECT_EQ(-1, value.texEnv.defaultTexture);
    // Scale (1, 1) and offset (0, 0) leave texture coordinates unchanged.
    ExpectVector(Vector4f(1, 1, 0, 0), VectorNamed(sheet, "_MainTex_ST"));
    ExpectVector(Vector4f(1, 1, 1, 1), VectorNamed(sheet, "_MainTex_TexelSize"));
    ExpectVector(GetTextureDecodeValues(0, 0), VectorNamed(sheet, "_MainTex_HDR"));
    // Made in this order, flagged as auxiliary, found through the indices.
    EXPECT_EQ(0, value.scaleOffsetIndex);
    EXPECT_EQ(1, value.texelSizeIndex);
    EXPECT_EQ(2, value.hdrIndex);
    // The flag marks vectors that belong to a texture; the vectors set directly in the grouping
    // test do not carry it.
    for (int i = sheet.GetKindStart(kShaderParamVector); i < sheet.GetKindStart(kShaderParamVector + 1); ++i)
        EXPECT_NE(0u, sheet.GetDescriptor(i) & ShaderPropertySheet::kAuxiliaryFlag);
}

TEST_F(PropertySheetTest, TextureSettersFillTheValueAndTheirVectors)
{
    SetColorSpace(1);
    TestTexture* texture = MakeTexture(100, 50);
    // The GPU size differs from the data size of 100 x 50 so that the two kinds of setter can be
    // told apart.
    texture->gpuWidth = 128;
    texture->gpuHeight = 64;
    texture->SetTexel(1.0f / 128, 1.0f / 64);
    texture->SetLightmapFormat(2);
    texture->SetStoredColorSpace(1);
    texture->stereoUsage = 3;
    texture->unscaledID = TextureID(999);
    const TexturePropertyNames names(Name("_Tex"));
    // The first argument is the lightmap format, the second the colour space the texture is stored
    // in.
    const Vector4f hdrLinear = GetTextureDecodeValues(2, 1);

    sheet.SetTexture(names, texture);
    ShaderTextureValue value = TextureNamed(sheet, "_Tex");
    // The plain setter takes the scaled identifier and the GPU size, not 999 and 100 x 50.
    EXPECT_EQ(texture->GetTextureID().m_ID, value.texEnv.textureID);
    EXPECT_EQ(kTexDim2D, value.texEnv.dimension);
    EXPECT_EQ(3, value.texEnv.stereoUsage);
    ExpectVector(Vector4f(1.0f / 128, 1.0f / 64, 128, 64), Auxiliary(sheet, value.texelSizeIndex));
    ExpectVector(hdrLinear, Auxiliary(sheet, value.hdrIndex));
    ExpectVector(Vector4f(1, 1, 0, 0), Auxiliary(sheet, value.scaleOffsetIndex));

    // The scale-offset variants snap values within 1e-6 of (1, 1) and (0, 0).
    sheet.SetTextureWithScaleOffset(names, texture, Vector2f(1.0000005f, 1.0f), Vector2f(0.0f, 0.0000004f));
    const Vector4f snapped = Auxiliary(sheet, value.scaleOffsetIndex);
    // Compared exactly, because the point is that the small deviations are gone.
    EXPECT_EQ(1.0f, snapped.x);
    EXPECT_EQ(1.0f, snapped.y);
    EXPECT_EQ(0.0f, snapped.z);
    EXPECT_EQ(0.0f, snapped.w);
    sheet.SetTextureWithScaleOffset(names, texture, Vector2f(2.0f, 1.0f), Vector2f(0.5f, 0.0000004f));
    // Snapping works on a pair as a whole. The offset 0.0000004 is kept here because its partner
    // is 0.5, so the pair is not near (0, 0).
    ExpectVector(Vector4f(2.0f, 1.0f, 0.5f, 0.0000004f), Auxiliary(sheet, value.scaleOffsetIndex));

    // The data-size variant: the unscaled identifier and the data size.
    sheet.SetTextureDataSizeWithScaleOffset(names, texture, Vector2f(3, 3), Vector2f(0, 0));
    value = TextureNamed(sheet, "_Tex");
    EXPECT_EQ(999u, value.texEnv.textureID);
    // The reciprocals still come from the texture's own texel size, so they are no longer 1 / 100
    // and 1 / 50.
    ExpectVector(Vector4f(1.0f / 128, 1.0f / 64, 100, 50), Auxiliary(sheet, value.texelSizeIndex));
    ExpectVector(Vector4f(3, 3, 0, 0), Auxiliary(sheet, value.scaleOffsetIndex));

    // In gamma space the decode values ignore the stored colour space.
    SetColorSpace(0);
    sheet.SetTexture(names, texture);
    ExpectVector(GetTextureDecodeValues(2, 0), Auxiliary(sheet, TextureNamed(sheet, "_Tex").hdrIndex));

    // A memoryless colour buffer counts as no texture.
    texture->memoryless = true;
    sheet.SetTexture(names, texture);
    value = TextureNamed(sheet, "_Tex");
    // The identifier, dimension and stereo usage are all reset, although the texture object itself
    // is not null.
    EXPECT_EQ(0u, value.texEnv.textureID);
    EXPECT_EQ(0, value.texEnv.dimension);
    EXPECT_EQ(0, value.texEnv.stereoUsage);
    ExpectVector(Vector4f(1, 1, 1, 1), Auxiliary(sheet, value.texelSizeIndex));
    ExpectVector(GetTextureDecodeValues(0, 0), Auxiliary(sheet, value.hdrIndex));
    // The scale and offset were left alone.
    ExpectVector(Vector4f(3, 3, 0, 0), Auxiliary(sheet, value.scaleOffsetIndex));
}

TEST_F(PropertySheetTest, TextureSettersByRecordAndIdentifier)
{
    const TexturePropertyNames names(Name("_Info"));
    ShaderTextureInfo info;
    info.textureID = TextureID(42);
    info.dimension = kTexDim3D;
    info.stereoUsage = 2;
    // The values are made up and do not agree with one another, to show that they are passed on as
    // they stand.
    info.texelSize = Vector4f(0.5f, 0.25f, 2, 4);
    info.decodeValues = Vector4f(9, 8, 7, 6);
    sheet.SetTextureFromInfo(names, &info);
    ShaderTextureValue value = TextureNamed(sheet, "_Info");
    EXPECT_EQ(42u, value.texEnv.textureID);
    EXPECT_EQ(kTexDim3D, value.texEnv.dimension);
    EXPECT_EQ(2, value.texEnv.stereoUsage);
    ExpectVector(info.texelSize, Auxiliary(sheet, value.texelSizeIndex));
    ExpectVector(info.decodeValues, Auxiliary(sheet, value.hdrIndex));
    // A record of identifier 0, like none, is no texture.
    info.textureID = TextureID();
    // The first record still holds a 3D dimension and its vectors. They must be ignored because
    // its identifier is 0.
    const ShaderTextureInfo* records[] = {&info, nullptr};
    for (const ShaderTextureInfo* record : records)
    {
        sheet.SetTextureFromInfo(names, record);
        value = TextureNamed(sheet, "_Info");
        EXPECT_EQ(0u, value.texEnv.textureID);
        EXPECT_EQ(0, value.texEnv.dimension);
        ExpectVector(Vector4f(1, 1, 1, 1), Auxiliary(sheet, value.texelSizeIndex));
        ExpectVector(GetTextureDecodeValues(0, 0), Auxiliary(sheet, value.hdrIndex));
    }

    const TexturePropertyNames byId(Name("_ById"));
    // The arguments give the size first and the reciprocals last; the stored vector has them the
    // other way round. No dimension is passed, so 2D is assumed.
    sheet.SetTextureFromId(byId, TextureID(7), 256, 128, 1.0f / 256, 1.0f / 128);
    value = TextureNamed(sheet, "_ById");
    EXPECT_EQ(7u, value.texEnv.textureID);
    EXPECT_EQ(kTexDim2D, value.texEnv.dimension);
    EXPECT_EQ(0, value.texEnv.stereoUsage);
    ExpectVector(Vector4f(1.0f / 256, 1.0f / 128, 256, 128), Auxiliary(sheet, value.texelSizeIndex));
    sheet.SetTextureFromId(byId, TextureID(), 256, 128, 1.0f / 256, 1.0f / 128);
    value = TextureNamed(sheet, "_ById");
    EXPECT_EQ(kTexDimNone, value.texEnv.dimension);
    // The size given with identifier 0 is ignored, just as for a null texture.
    ExpectVector(Vector4f(1, 1, 1, 1), Auxiliary(sheet, value.texelSizeIndex));

    // The binding alone: no vectors are made.
    const int vectors = sheet.GetKindStart(kShaderParamVector + 1) - sheet.GetKindStart(kShaderParamVector);
    // Use this setter where the companion vectors are not wanted: the indices stay -1 and the
    // number of vectors does not change.
    sheet.SetTextureWithId(TexturePropertyNames(Name("_Bare")), TextureID(5), kTexDimCUBE, 1);
    value = TextureNamed(sheet, "_Bare");
    EXPECT_EQ(5u, value.texEnv.textureID);
    EXPECT_EQ(kTexDimCUBE, value.texEnv.dimension);
    EXPECT_EQ(1, value.texEnv.stereoUsage);
    EXPECT_EQ(-1, value.scaleOffsetIndex);
    EXPECT_EQ(-1, value.texelSizeIndex);
    EXPECT_EQ(-1, value.hdrIndex);
    EXPECT_EQ(vectors, sheet.GetKindStart(kShaderParamVector + 1) - sheet.GetKindStart(kShaderParamVector));
}

TEST_F(PropertySheetTest, ScaleOffsetSettersAndTheirComponentIndex)
{
    const TexturePropertyNames names(Name("_Detail"));
    // Creates the texture property with its vectors although no texture was ever assigned.
    sheet.SetTextureScaleOffset(names, Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    const ShaderTextureValue value = TextureNamed(sheet, "_Detail");
    ExpectVector(Vector4f(2, 3, 0.5f, 0.25f), Auxiliary(sheet, value.scaleOffsetIndex));
    sheet.SetTextureScaleOffsetComponent(names, 2, 0.0000001f);
    // The small offset stays, because its partner 0.25 keeps the pair away from (0, 0).
    ExpectVector(Vector4f(2, 3, 0.0000001f, 0.25f), Auxiliary(sheet, value.scaleOffsetIndex));
    // Both scales near 1 after one component changes: snapped.
    sheet.SetTextureScaleOffsetComponent(names, 0, 1.0000001f);
    // With y at 1 the scale pair is (1.0000001, 1) and snaps. While y was still 3, after the call
    // before, it did not.
    sheet.SetTextureScaleOffsetComponent(names, 1, 1.0f);
    // Now the offset pair is (0.0000001, 0), so z snaps to 0 although w was the component that was
    // set.
    sheet.SetTextureScaleOffsetComponent(names, 3, 0.0f);
    const Vector4f st = Auxiliary(sheet, value.scaleOffsetIndex);
    EXPECT_EQ(1.0f, st.x);
    EXPECT_EQ(0.0f, st.z);
    // A fresh property starts from (1, 1, 0, 0).
    sheet.SetTextureScaleOffsetComponent(TexturePropertyNames(Name("_Fresh")), 1, 4.0f);
    ExpectVector(Vector4f(1, 4, 0, 0), VectorNamed(sheet, "_Fresh_ST"));

    for (int component : {-1, 4})
    {
        LogCapture capture;
        const size_t size = sheet.GetValueSize();
        // The component is checked before the property is made, so a refused call leaves neither
        // the texture nor its vectors behind.
        sheet.SetTextureScaleOffsetComponent(TexturePropertyNames(Name("_Refused")), component, 9.0f);
        EXPECT_NE(std::string::npos, capture.Text().find("outside 0-3"));
        EXPECT_FALSE(sheet.HasProperty(Name("_Refused")));
        EXPECT_EQ(size, sheet.GetValueSize());
    }
}

TEST_F(PropertySheetTest, ResolvedAuxiliaryNamesAreUsedAsGiven)
{
    // The four names are taken literally. The constructor from a single name derives the endings
    // _ST, _TexelSize and _HDR instead.
    const TexturePropertyNames names("_NamedTex", "_NamedTexScale", "_NamedTexTexel", "_NamedTexDecode");
    sheet.SetTexture(names, nullptr);
    EXPECT_TRUE(sheet.HasProperty(Name("_NamedTexScale")));
    EXPECT_TRUE(sheet.HasProperty(Name("_NamedTexTexel")));
    EXPECT_TRUE(sheet.HasProperty(Name("_NamedTexDecode")));
    EXPECT_FALSE(sheet.HasProperty(Name("_NamedTex_ST")));
}

TEST_F(PropertySheetTest, DimensionMismatchIsReportedAndStillAssigned)
{
    struct Case
    {
        int32_t declared;
        int32_t dimension;
        const char* error;
    };
    const Case cases[] = {
        {kTexDimCUBE, kTexDim2D,
         "Error assigning 2D texture to cubemap texture property '_Prop': Dimensions must match"},
        {kTexDim2D, kTexDimCubeArray,
         "Error assigning cubearray texture to 2D texture property '_Prop': Dimensions must match"},
        {kTexDim2DArray, kTexDim3D,
         "Error assigning 3D texture to texarray texture property '_Prop': Dimensions must match"},
        {kTexDimAny, kTexDimCUBE, nullptr},
        {kTexDim3D, kTexDim3D, nullptr},
    };
    for (const Case& c : cases)
    {
        // A new sheet for each row, since the declared dimension stays with the property.
        ShaderPropertySheet s(kMemShader);
        ShaderTexturePropertyDesc desc;
        desc.declaredDimension = c.declared;
        desc.defaultName = "grey";
        s.AddTextureProperty(TexturePropertyNames(Name("_Prop")), &desc);
        // The default's name is kept as a number, which is negative as an int32_t; a property
        // without a default holds -1.
        EXPECT_EQ(int32_t(0xC0000004u), TextureNamed(s, "_Prop").texEnv.defaultTexture);
        TestTexture* texture = MakeTexture();
        texture->dimension = c.dimension;
        // Started after the texture was made, so that it holds what the setter reports and nothing
        // from the setup.
        LogCapture capture;
        s.SetTexture(TexturePropertyNames(Name("_Prop")), texture);
        if (c.error != nullptr)
            EXPECT_NE(std::string::npos, capture.Text().find(c.error)) << capture.Text();
        else
            EXPECT_EQ("", capture.Text());
        const ShaderTextureValue value = TextureNamed(s, "_Prop");
        // The mismatch is a message and not a refusal: the texture is bound with its own
        // dimension, and the declared one stays as it was.
        EXPECT_EQ(texture->GetTextureID().m_ID, value.texEnv.textureID);
        EXPECT_EQ(c.dimension, value.texEnv.dimension);
        EXPECT_EQ(c.declared, value.texEnv.declaredDimension);
        // Taking the texture away is no mismatch.
        LogCapture none;
        s.SetTexture(TexturePropertyNames(Name("_Prop")), nullptr);
        EXPECT_EQ("", none.Text());
    }
    const char* const dimensionNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    for (int32_t dimension = 0; dimension <= 6; ++dimension)
        EXPECT_STREQ(dimensionNames[dimension], GetTextureDimensionName(dimension));
    // Values outside the table read as NONE, so a message can be built from an unexpected
    // dimension.
    for (int32_t dimension : {7, -1, 1000})
        EXPECT_STREQ("NONE", GetTextureDimensionName(dimension));
}

TEST_F(PropertySheetTest, AuxiliaryIndicesSurviveFloatsAddedBeforeTheVectors)
{
    // Takes vector 0, so that the indices of the textures do not start at 0 and a mix-up with the
    // first vector would show.
    sheet.SetVector(Name("_Plain"), Vector4f(9, 9, 9, 9));
    sheet.SetTextureScaleOffset(TexturePropertyNames(Name("_A")), Vector2f(2, 2), Vector2f(0.5f, 0.5f));
    sheet.SetFloat(Name("_Late1"), 1.0f);
    sheet.SetFloat(Name("_Late2"), 2.0f);
    sheet.SetTextureScaleOffset(TexturePropertyNames(Name("_B")), Vector2f(3, 3), Vector2f(0.25f, 0.25f));
    sheet.SetFloat(Name("_Late3"), 3.0f);

    // _A has the vectors 1, 2 and 3 and _B has 4, 5 and 6. The three floats moved the start of the
    // vectors from 0 to 3 without changing those numbers.
    const ShaderTextureValue a = TextureNamed(sheet, "_A");
    const ShaderTextureValue b = TextureNamed(sheet, "_B");
    ExpectVector(Vector4f(2, 2, 0.5f, 0.5f), Auxiliary(sheet, a.scaleOffsetIndex));
    ExpectVector(Vector4f(3, 3, 0.25f, 0.25f), Auxiliary(sheet, b.scaleOffsetIndex));
    // Looking at the names also catches an index that lands on another vector with an equal value:
    // 3 + 3 = 6 has to be _A_HDR.
    EXPECT_EQ(Name("_A_HDR"), sheet.GetName(sheet.GetKindStart(kShaderParamVector) + a.hdrIndex));
    EXPECT_EQ(Name("_B_TexelSize"), sheet.GetName(sheet.GetKindStart(kShaderParamVector) + b.texelSizeIndex));
    // Setting again writes through the kept index.
    sheet.SetTextureScaleOffset(TexturePropertyNames(Name("_A")), Vector2f(4, 4), Vector2f(0, 0));
    ExpectVector(Vector4f(4, 4, 0, 0), VectorNamed(sheet, "_A_ST"));
}

TEST_F(PropertySheetTest, CopyTextureFromSetTextureValueAndClearTextureReferences)
{
    SetColorSpace(1);
    ShaderPropertySheet source(kMemShader);
    TestTexture* texture = MakeTexture(32, 16);
    source.SetTextureWithScaleOffset(TexturePropertyNames(Name("_Src")), texture, Vector2f(2, 2), Vector2f(0, 0));
    // A colour-flagged companion stays flagged in the copy.
    source.SetVector(Name("_Src_HDR"), Vector4f(0.5f, 0.5f, 0.5f, 1), ShaderPropertySheet::kSetColor);

    // Gives the target another layout than the source, so property indices taken from the source
    // would be wrong here.
    sheet.SetFloat(Name("_First"), 1.0f);
    sheet.CopyTextureFrom(source, Name("_Src"));
    const ShaderTextureValue copied = TextureNamed(sheet, "_Src");
    EXPECT_EQ(texture->GetTextureID().m_ID, copied.texEnv.textureID);
    EXPECT_EQ(kTexDim2D, copied.texEnv.dimension);
    // The source's indices mean nothing in this sheet, so the copy drops them. The companions are
    // copied as well and are found by name.
    EXPECT_EQ(-1, copied.scaleOffsetIndex);
    EXPECT_EQ(-1, copied.texelSizeIndex);
    EXPECT_EQ(-1, copied.hdrIndex);
    ExpectVector(Vector4f(2, 2, 0, 0), VectorNamed(sheet, "_Src_ST"));
    ExpectVector(Vector4f(1, 1, 32, 16), VectorNamed(sheet, "_Src_TexelSize"));
    // The colour is converted on the way in and back on reading, hence the tolerance.
    ExpectVector(Vector4f(0.5f, 0.5f, 0.5f, 1), VectorNamed(sheet, "_Src_HDR"), 2e-6f);
    const int hdr = sheet.FindProperty(Name("_Src_HDR"), kShaderParamVector);
    EXPECT_NE(0u, sheet.GetDescriptor(hdr) & ShaderPropertySheet::kColorFlag);
    EXPECT_NE(0u, sheet.GetDescriptor(hdr) & ShaderPropertySheet::kAuxiliaryFlag);
    // A name the source lacks copies nothing.
    sheet.CopyTextureFrom(source, Name("_NotThere"));
    EXPECT_FALSE(sheet.HasProperty(Name("_NotThere")));

    ShaderTextureValue raw{};
    raw.texEnv = TexEnvData{77, kTexDim3D, kTexDimAny, 0, -1};
    raw.scaleOffsetIndex = raw.texelSizeIndex = raw.hdrIndex = -1;
    sheet.SetTextureValue(TexturePropertyNames(Name("_Raw")), raw);
    // The 32 bytes are stored unchanged, with no dimension check and no companion vectors made.
    EXPECT_EQ(0, std::memcmp(&raw, &static_cast<const ShaderTextureValue&>(TextureNamed(sheet, "_Raw")), 32));
    EXPECT_FALSE(sheet.HasProperty(Name("_Raw_ST")));

    raw.texEnv.textureID = texture->GetTextureID().m_ID;
    sheet.SetTextureValue(TexturePropertyNames(Name("_Raw2")), raw);
    // Clears the identifier wherever it occurs in the sheet and leaves the rest of the texture
    // value alone, as the 3D dimension of _Raw2 shows.
    sheet.ClearTextureReferences(texture->GetTextureID());
    EXPECT_EQ(0u, TextureNamed(sheet, "_Src").texEnv.textureID);
    EXPECT_EQ(0u, TextureNamed(sheet, "_Raw2").texEnv.textureID);
    EXPECT_EQ(kTexDim3D, TextureNamed(sheet, "_Raw2").texEnv.dimension);
    // A reference to a different texture is not touched.
    EXPECT_EQ(77u, TextureNamed(sheet, "_Raw").texEnv.textureID);
}

TEST_F(PropertySheetTest, AuxiliaryIndicesThatNameNoVectorAreResolvedByName)
{
    // A whole value set from elsewhere may carry any indices.
    sheet.SetVector(Name("_Only"), Vector4f(5, 5, 5, 5));
    ShaderTextureValue raw{};
    raw.texEnv = TexEnvData{3, kTexDim2D, kTexDimAny, 0, -1};
    // The sheet has a single vector, so 1000, -7 and 50 all point outside the vectors. Writing
    // through them would reach foreign bytes.
    raw.scaleOffsetIndex = 1000;
    raw.texelSizeIndex = -7;
    raw.hdrIndex = 50;
    const TexturePropertyNames names(Name("_Foreign"));
    sheet.SetTextureValue(names, raw);
    sheet.SetTextureScaleOffsetComponent(names, 0, 2.0f);
    sheet.SetTextureFromId(names, TextureID(3), 8, 8, 0.125f, 0.125f);
    ExpectVector(Vector4f(2, 1, 0, 0), VectorNamed(sheet, "_Foreign_ST"));
    ExpectVector(Vector4f(0.125f, 0.125f, 8, 8), VectorNamed(sheet, "_Foreign_TexelSize"));
    // Had a bad index been clamped to the existing vector, this value would have been overwritten.
    ExpectVector(Vector4f(5, 5, 5, 5), VectorNamed(sheet, "_Only"));
    const ShaderTextureValue value = TextureNamed(sheet, "_Foreign");
    // The setters also repair the stored indices, so later sets reach the right vectors directly.
    // GetAuxiliaryVector turns such an index into a property index.
    EXPECT_EQ(Name("_Foreign_ST"), sheet.GetName(sheet.GetAuxiliaryVector(value.scaleOffsetIndex)));
    EXPECT_EQ(Name("_Foreign_TexelSize"), sheet.GetName(sheet.GetAuxiliaryVector(value.texelSizeIndex)));
    EXPECT_EQ(Name("_Foreign_HDR"), sheet.GetName(sheet.GetAuxiliaryVector(value.hdrIndex)));
}

TEST_F(PropertySheetTest, HashesAreXXH32OverTheThreeArrays)
{
    sheet.ComputeHash();
    // The empty sheet has the fixed hash 0 and not the hash of no bytes.
    EXPECT_EQ(0u, sheet.GetLayoutHash());
    EXPECT_EQ(0u, sheet.GetValueHash());

    auto build = [](ShaderPropertySheet& s)
    {
        s.SetFloat(Name("_Shininess"), 0.7f);
        s.SetVector(Name("_Color"), Vector4f(1, 0.5f, 0.25f, 1), ShaderPropertySheet::kSetColor);
        s.SetTexture(TexturePropertyNames(Name("_MainTex")), nullptr);
        s.SetMatrix(Name("_Mat"), Identity());
        s.ComputeHash();
    };
    build(sheet);
    ShaderPropertySheet same(kMemShader);
    build(same);
    // Equal hashes need the same order of addition, since it decides the offsets in the
    // descriptors.
    EXPECT_EQ(sheet.GetLayoutHash(), same.GetLayoutHash());
    EXPECT_EQ(sheet.GetValueHash(), same.GetValueHash());

    const size_t n = size_t(sheet.GetPropertyCount());
    // The hashes are chained: that of the names seeds the one over the descriptors, which is the
    // layout hash, and the layout hash seeds the one over the values. A different layout therefore
    // changes the value hash as well.
    const uint32_t names = XXH32(sheet.GetNames().data(), n * 4, 0x8F37154Bu);
    const uint32_t layout = XXH32(sheet.GetDescriptors().data(), n * 4, names);
    EXPECT_EQ(layout, sheet.GetLayoutHash());
    EXPECT_EQ(XXH32(sheet.GetValueData(), sheet.GetValueSize(), layout), sheet.GetValueHash());

    same.SetFloat(Name("_Shininess"), 0.8f);
    // A set does not promise a current hash, so it is computed again before comparing.
    same.ComputeHash();
    EXPECT_EQ(sheet.GetLayoutHash(), same.GetLayoutHash());
    EXPECT_NE(sheet.GetValueHash(), same.GetValueHash());
}

TEST_F(PropertySheetTest, CopiesAndClearing)
{
    sheet.SetFloat(Name("_F"), 2.0f);
    sheet.SetTexture(TexturePropertyNames(Name("_T")), nullptr);
    sheet.ComputeHash();
    // The copy uses the label it is given, starts with a reference count of its own and takes the
    // hashes along without computing them.
    ShaderPropertySheet copy(kMemTempAlloc, sheet);
    EXPECT_EQ(kMemTempAlloc, copy.GetMemoryLabel());
    EXPECT_EQ(1, copy.GetRefCount());
    EXPECT_EQ(sheet.GetValueHash(), copy.GetValueHash());
    EXPECT_EQ(sheet.GetPropertyCount(), copy.GetPropertyCount());
    // The values are copied, not shared.
    EXPECT_NE(sheet.GetValueData(), copy.GetValueData());

    ShaderPropertySheet other(kMemShader);
    other.SetFloat(Name("_Other"), 1.0f);
    // Replaces the whole contents; nothing is merged, so _Other is gone afterwards.
    other.CopyFrom(sheet);
    EXPECT_FALSE(other.HasProperty(Name("_Other")));
    EXPECT_EQ(2.0f, other.GetFloat(other.FindProperty(Name("_F"), kShaderParamFloat)));

    for (bool keep : {true, false})
    {
        ShaderPropertySheet cleared(kMemShader, sheet);
        // Both forms empty the sheet. The argument decides whether the arrays keep their memory
        // for refilling.
        cleared.Clear(keep);
        EXPECT_EQ(0, cleared.GetPropertyCount());
        EXPECT_EQ(0u, cleared.GetValueSize());
        EXPECT_EQ(0u, cleared.GetValueHash());
        for (int k = 0; k <= kShaderPropertyKindCount; ++k)
            EXPECT_EQ(0, cleared.GetKindStart(k));
        EXPECT_EQ(keep, cleared.GetNames().capacity() > 0);
    }
}

// The setters remember the index each kind's last set wrote. After anything
// that moves or replaces the entries, a set must still write the first entry
// of the name, and only that one.
TEST_F(PropertySheetTest, SetsAfterTheLayoutChangedWriteTheFirstEntryOfTheName)
{
    const FastPropertyName f0 = Name("_F0");
    const FastPropertyName f1 = Name("_F1");
    const FastPropertyName v0 = Name("_V0");
    const FastPropertyName v1 = Name("_V1");
    // Another layout: _F1 twice (the first first), the vectors the other way round.
    ShaderPropertySheet other(kMemShader);
    other.SetFloat(f1, 6.0f);
    // kSetKnownAbsent skips the search for the name, so a second _F1 is added behind the first. A
    // lookup finds the first.
    other.SetFloat(f1, 7.0f, ShaderPropertySheet::kSetKnownAbsent);
    other.SetFloat(Name("_Other"), 5.0f);
    other.SetVector(v1, Vector4f(8, 8, 8, 8));
    other.SetVector(v0, Vector4f(9, 9, 9, 9));
    // Words give the stream a 4-byte alignment, and the extra one covers a size that does not
    // divide evenly. The sheet that reads it works on this memory, so it has to outlive the loop
    // below.
    std::vector<uint32_t> stream(other.GetStreamSize() / 4 + 1);
    other.WriteToStream(reinterpret_cast<uint8_t*>(stream.data()));

    struct Case
    {
        const char* what;
        std::function<void(ShaderPropertySheet&)> change;
    };
    // Before the change _F1 is at index 1. In the copied and the streamed layout index 1 is the
    // second _F1, so checking just the name at a remembered index would not notice that it is the
    // wrong entry.
    const Case cases[] = {
        {"a float added before the vectors", [&](ShaderPropertySheet& s) { s.SetFloat(Name("_F2"), 3.0f); }},
        {"a vector added", [&](ShaderPropertySheet& s) { s.SetVector(Name("_V2"), Vector4f(3, 3, 3, 3)); }},
        {"copied from another layout", [&](ShaderPropertySheet& s) { s.CopyFrom(other); }},
        {"read from a stream of another layout",
         [&](ShaderPropertySheet& s)
         { ASSERT_TRUE(s.ReadFromStream(reinterpret_cast<uint8_t*>(stream.data()), other.GetStreamSize())); }},
        {"cleared and filled in another order",
         [&](ShaderPropertySheet& s)
         {
             // Keeps the memory, so old entries could still lie behind the new end of the arrays.
             s.Clear(true);
             s.SetVector(v1, Vector4f(8, 8, 8, 8));
             s.SetFloat(f1, 6.0f);
             s.SetFloat(f1, 7.0f, ShaderPropertySheet::kSetKnownAbsent);
         }},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet s(kMemShader);
        s.SetFloat(f0, 1.0f);
        s.SetFloat(f1, 2.0f);
        s.SetVector(v0, Vector4f(1, 1, 1, 1));
        s.SetVector(v1, Vector4f(2, 2, 2, 2));
        // Found, not added: these sets leave their indices remembered.
        s.SetFloat(f1, 2.5f);
        s.SetVector(v1, Vector4f(2.5f, 2.5f, 2.5f, 2.5f));
        c.change(s);
        // What every entry holds before the sets below.
        std::vector<Vector4f> expected;
        // Floats are widened to vectors so that one list can describe the whole sheet.
        for (int i = 0; i < s.GetPropertyCount(); ++i)
            expected.push_back(i < s.GetKindStart(kShaderParamVector) ? Vector4f(s.GetFloat(i), 0, 0, 0)
                                                                       : s.GetVector(i));
        // The search gives the reference answer that the setter has to agree with.
        const int floatAt = s.FindProperty(f1, kShaderParamFloat);
        const int vectorAt = s.FindProperty(v1, kShaderParamVector);
        ASSERT_GE(floatAt, 0) << c.what;
        ASSERT_GE(vectorAt, 0) << c.what;
        EXPECT_EQ(floatAt, s.SetFloat(f1, 30.0f)) << c.what;
        EXPECT_EQ(vectorAt, s.SetVector(v1, Vector4f(40, 40, 40, 40))) << c.what;
        // Just these two entries may change. The loop below compares the rest too, so a write to
        // the wrong place shows even when the returned index is right.
        expected[size_t(floatAt)] = Vector4f(30, 0, 0, 0);
        expected[size_t(vectorAt)] = Vector4f(40, 40, 40, 40);
        for (int i = 0; i < s.GetPropertyCount(); ++i)
            ExpectVector(expected[size_t(i)],
                         i < s.GetKindStart(kShaderParamVector) ? Vector4f(s.GetFloat(i), 0, 0, 0) : s.GetVector(i));
    }
}

// A copy in storage copied again into storage (its arrays one after another)
// and a copy whose arrays moved out as it grew, copied again: each the same sheet.
TEST_F(PropertySheetTest, CopiesOfCopiesInStorageHoldTheSameSheet)
{
    sheet.SetFloat(Name("_F"), 2.0f);
    sheet.SetVector(Name("_C"), Vector4f(0.5f, 0.25f, 0.125f, 1.0f), ShaderPropertySheet::kSetColor);
    sheet.SetTextureScaleOffset(TexturePropertyNames(Name("_T")), Vector2f(2, 3), Vector2f(4, 5));
    sheet.SetFloat(Name("_G"), 3.0f);
    // Compares the layout and the raw value bytes; the hashes are left out.
    const auto expectSame = [](const ShaderPropertySheet& a, const ShaderPropertySheet& b, const char* what)
    {
        // The sizes are asserted first, because the loops and memcmp below read both sheets up to
        // the size of the first.
        ASSERT_EQ(a.GetPropertyCount(), b.GetPropertyCount()) << what;
        for (int k = 0; k <= kShaderPropertyKindCount; ++k)
            EXPECT_EQ(a.GetKindStart(k), b.GetKindStart(k)) << what;
        for (int i = 0; i < a.GetPropertyCount(); ++i)
        {
            EXPECT_EQ(a.GetNames()[size_t(i)], b.GetNames()[size_t(i)]) << what;
            EXPECT_EQ(a.GetDescriptors()[size_t(i)], b.GetDescriptors()[size_t(i)]) << what;
        }
        ASSERT_EQ(a.GetValueSize(), b.GetValueSize()) << what;
        EXPECT_EQ(0, std::memcmp(a.GetValueData(), b.GetValueData(), a.GetValueSize())) << what;
    };
    // The size is in bytes; the vectors below round it up to whole 16-byte elements. The storage
    // belongs to the test and has to stay alive as long as the copies use it.
    const size_t bytes = sheet.GetCopyStorageSize();
    std::vector<Vector4f> first(bytes / 16 + 1), second(bytes / 16 + 1);
    ShaderPropertySheet a(kMemShader), b(kMemShader), c(kMemShader);
    a.CopyFromInStorage(sheet, first.data());
    expectSame(sheet, a, "copy");
    b.CopyFromInStorage(a, second.data());
    expectSame(sheet, b, "copy of the copy");
    // The values lie at the very start of the storage.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(second.data()), b.GetValueData());
    a.SetFloat(Name("_F"), 7.0f);
    EXPECT_EQ(2.0f, b.GetFloat(b.FindProperty(Name("_F"), kShaderParamFloat))) << "the copies share nothing";

    // Adding a property needs more room than the storage was made for, so the arrays move into
    // memory the sheet owns.
    b.SetFloat(Name("_Grown"), 9.0f);
    ASSERT_TRUE(b.GetNames().owns_data());
    ShaderPropertySheet grown(kMemShader, sheet);
    grown.SetFloat(Name("_Grown"), 9.0f);
    // The size is asked again from the grown sheet, since the earlier one is too small now.
    std::vector<Vector4f> larger(b.GetCopyStorageSize() / 16 + 1);
    c.CopyFromInStorage(b, larger.data());
    expectSame(grown, c, "copy of a grown copy");
}

TEST_F(PropertySheetTest, StreamRoundTripReadsInPlace)
{
    sheet.SetFloat(Name("_F"), 2.0f);
    sheet.SetVector(Name("_V"), Vector4f(1, 2, 3, 4));
    sheet.SetArrayProperty(Name("_Arr"), kShaderParamMatrix, nullptr, 3);
    sheet.SetTextureScaleOffset(TexturePropertyNames(Name("_T")), Vector2f(2, 2), Vector2f(0, 0));
    sheet.SetBuffer(Name("_Buf"), 5);
    sheet.ComputeHash();
    const size_t size = sheet.GetStreamSize();
    // 4 bytes for the name and 4 for the descriptor of each property, 32 fixed bytes, and the
    // values.
    EXPECT_EQ(sheet.GetValueSize() + 8 * size_t(sheet.GetPropertyCount()) + 32, size);

    std::vector<uint32_t> storage(size / 4 + 1);
    uint8_t* stream = reinterpret_cast<uint8_t*>(storage.data());
    sheet.WriteToStream(stream);
    ShaderPropertySheet read(kMemShader);
    ASSERT_TRUE(read.ReadFromStream(stream, size));
    // 24 of the fixed bytes, six words of kind starts, come first, then names and descriptors,
    // then the values. The remaining 8 follow the values.
    EXPECT_EQ(stream + 24 + 8 * size_t(sheet.GetPropertyCount()), read.GetValueData());
    // The sheet points into the stream and copies nothing, so the stream must outlive it.
    EXPECT_FALSE(read.GetNames().owns_data());
    // The hashes come with the stream; they match before ComputeHash was called on the new sheet.
    EXPECT_EQ(sheet.GetValueHash(), read.GetValueHash());
    EXPECT_EQ(sheet.GetLayoutHash(), read.GetLayoutHash());
    for (int k = 0; k <= kShaderPropertyKindCount; ++k)
        EXPECT_EQ(sheet.GetKindStart(k), read.GetKindStart(k));
    EXPECT_EQ(2.0f, read.GetFloat(read.FindProperty(Name("_F"), kShaderParamFloat)));
    ExpectVector(Vector4f(2, 2, 0, 0), VectorNamed(read, "_T_ST"));
    EXPECT_EQ(5, read.GetBuffer(read.FindProperty(Name("_Buf"), kShaderParamBuffer)));
    // Computing them again from the data that was read has to give the same result.
    read.ComputeHash();
    EXPECT_EQ(sheet.GetValueHash(), read.GetValueHash());

    // The empty sheet streams too.
    ShaderPropertySheet empty(kMemShader);
    // Eight words are just the 32 fixed bytes of a stream without properties.
    std::vector<uint32_t> small(8);
    empty.WriteToStream(reinterpret_cast<uint8_t*>(small.data()));
    EXPECT_EQ(32u, empty.GetStreamSize());
    EXPECT_TRUE(read.ReadFromStream(reinterpret_cast<uint8_t*>(small.data()), 32));
    // Reading replaces what the sheet held before, even with nothing.
    EXPECT_EQ(0, read.GetPropertyCount());
}

TEST_F(PropertySheetTest, StreamsThatDoNotHoldASheetAreRefused)
{
    sheet.SetFloat(Name("_F"), 2.0f);
    sheet.SetVector(Name("_V"), Vector4f(1, 2, 3, 4));
    // 20 value bytes, 2 * 8 for the properties and 32 fixed bytes: 68, or 17 words.
    const size_t size = sheet.GetStreamSize();
    std::vector<uint32_t> good(size / 4);
    sheet.WriteToStream(reinterpret_cast<uint8_t*>(good.data()));

    // word is the index of the 32-bit word to overwrite with value; -1 leaves the stream as
    // written, so that just the size is wrong.
    struct Case
    {
        const char* what;
        size_t size;
        int word;
        uint32_t value;
    };
    // Words 0-5 are the kind starts, the last of them the property count; 6-7 are the names and
    // 8-9 the descriptors. Word 9, the vector, gets offset 8, so it would end at 24 of 20 bytes,
    // and then a count of 3, which needs 48. The count 0x7FFFFFFF times 8 would wrap to a small
    // number in 32 bits.
    const Case cases[] = {
        {"shorter than its header", 31, -1, 0},
        {"property count does not fit", size, 5, 1000},
        {"kind starts decrease", size, 2, 0},
        {"kind starts do not begin at 0", size, 0, 1},
        // The vector's descriptor: offset past the values.
        {"a value lies outside it", size, 6 + 2 + 1, 8 | (1u << 20)},
        {"a value lies outside it", size, 6 + 2 + 1, 0 | (3u << 20)},
        {"a value lies outside it", size - 4, -1, 0},
        {"property count does not fit", size, 5, 0x7FFFFFFF},
    };
    for (const Case& c : cases)
    {
        std::vector<uint32_t> bytes = good;
        if (c.word >= 0)
            bytes[size_t(c.word)] = c.value;
        ShaderPropertySheet read(kMemShader);
        // Gives the sheet something to lose: after a refusal it is empty and does not keep its old
        // contents.
        read.SetFloat(Name("_Before"), 1.0f);
        LogCapture capture;
        EXPECT_FALSE(read.ReadFromStream(reinterpret_cast<uint8_t*>(bytes.data()), c.size)) << c.what;
        EXPECT_NE(std::string::npos, capture.Text().find(c.what)) << capture.Text();
        EXPECT_EQ(0, read.GetPropertyCount());
        EXPECT_EQ(0u, read.GetValueSize());
    }
    ShaderPropertySheet read(kMemShader);
    LogCapture capture;
    // A null stream is refused, not read.
    EXPECT_FALSE(read.ReadFromStream(nullptr, 0));
    // One byte further the address is no longer aligned for the 32-bit words the sheet would read
    // in place.
    EXPECT_FALSE(read.ReadFromStream(reinterpret_cast<uint8_t*>(good.data()) + 1, size - 1));
}

TEST_F(PropertySheetTest, TheParameterLookupReadsTheSheet)
{
    sheet.SetArrayProperty(Name("_Arr"), kShaderParamVector, nullptr, 4);
    sheet.SetTextureFromId(TexturePropertyNames(Name("_Tex")), TextureID(12), 4, 4, 0.25f, 0.25f);
    sheet.SetBuffer(Name("_Buf"), 99);
    const ShaderPropertySheetLookup lookup(sheet);

    const ShaderValueLookup array = lookup.FindValue(kShaderParamVector, Name("_Arr").index);
    EXPECT_EQ(4, array.count);
    EXPECT_EQ(kPropertySourceSheet, array.source);
    // propertyRef is a byte offset into the sheet's values, and the pointer returned is that place
    // itself, so it holds only until the sheet's memory changes.
    EXPECT_EQ(sheet.GetVectorPropertyOffset(Name("_Arr")), array.propertyRef);
    EXPECT_EQ(sheet.GetValueData() + array.propertyRef, array.values);
    // A name asked for under another kind is reported as missing, with a null pointer.
    EXPECT_EQ(nullptr, lookup.FindValue(kShaderParamFloat, Name("_Arr").index).values);

    const ShaderTextureLookup texture = lookup.FindTexture(Name("_Tex").index, kTexDimAny);
    EXPECT_TRUE(texture.found);
    EXPECT_EQ(TextureID(12), texture.textureID);
    EXPECT_EQ(sheet.GetPropertyOffset(Name("_Tex")), texture.propertyRef);
    // _Buf exists, but as a buffer, so the texture lookup does not find it.
    EXPECT_FALSE(lookup.FindTexture(Name("_Buf").index, kTexDimAny).found);

    const ShaderBufferLookup buffer = lookup.FindBuffer(Name("_Buf").index);
    EXPECT_TRUE(buffer.found);
    EXPECT_EQ(99u, buffer.value);
}
} // namespace

TEST(GlobalShaderPropertiesTest, ThePassContextNeverKeepsADestroyedSheet)
{
    // Remembers whether the global sheet already existed, so that the test can leave one behind,
    // or none, as it found things.
    const bool made = GetGlobalShaderProperties() != nullptr;
    CreateGlobalShaderProperties();
    const ShaderPropertySheet* first = GetGlobalShaderProperties();
    ASSERT_NE(nullptr, first);
    // Creating the sheet also enters it in the global pass context.
    EXPECT_EQ(first, GetGlobalShaderPassContext().properties);
    DestroyGlobalShaderProperties();
    // The context has to drop the pointer together with the sheet, or a later pass would read
    // freed memory.
    EXPECT_EQ(nullptr, GetGlobalShaderPassContext().properties);
    // A sheet made later is the one the context gives.
    CreateGlobalShaderProperties();
    // Compared with the getter and not with a difference from first, since the new sheet may be
    // given the old address.
    EXPECT_EQ(GetGlobalShaderProperties(), GetGlobalShaderPassContext().properties);
    if (!made)
        DestroyGlobalShaderProperties();
}
