/*
 * Exercises the texture side of the GLES API layer: storage allocation, uploads, copies, sampling
 * state, sampler objects, deletion, sparse textures and buffer textures. Tests on a Mesa context
 * compare the calls recorded in m_Tracer with an expected trace and also read the resulting state
 * or pixels back from GL. Tests on the fake driver compare recorded calls alone, which lets them
 * pose as other GL levels, vendors and extensions. Setup calls are cleared from the record just
 * before the step under test, so a trace holds what that step issued. Graphics capabilities are
 * global, so a test that switches one affects whatever runs after it until the value is put back
 * or reset.
 */
#include "tests/Runtime/GfxDevice/opengles/BufferTestSupport.h"

#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <algorithm>

namespace glestest
{
namespace
{
// Format numbers as the layer takes them. The expected calls below pair 8 with GL_RGBA,
// GL_UNSIGNED_BYTE and four bytes per pixel, and 115 with GL_COMPRESSED_RGB8_ETC2, which stores
// each 4x4 block in 8 bytes.
constexpr int kTextureRGBA8 = 8;
constexpr int kETC2RGB = 115;

// Reads a parameter of whatever texture is bound to the target on the active unit, so the caller
// has to bind the texture it means first.
GLint TexParameter(GLenum target, GLenum name)
{
    // A failed query leaves the variable unwritten. Starting from a value no test expects turns
    // that into a mismatch instead of a lucky pass.
    GLint value = -12345;
    Mesa().GetTexParameteriv(target, name, &value);
    return value;
}

// The RGBA8 pixels of a level (and layer) of a texture, read through a framebuffer.
std::vector<uint32_t> ReadLevel(GLuint texture, GLenum target, int level, int layer, int width, int height)
{
    // The texture is attached to a temporary read framebuffer because ES has no call that reads a
    // texture level directly. The format must therefore be colour renderable; compressed levels
    // cannot be read this way.
    GLuint framebuffer = 0;
    Mesa().GenFramebuffers(1, &framebuffer);
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // A 2D texture is attached by its target and ignores the layer argument. Array textures need
    // the layer call, which takes no target.
    if (target == GL_TEXTURE_2D)
        Mesa().FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, level);
    else
        Mesa().FramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture, level, layer);
    EXPECT_EQ(Mesa().CheckFramebufferStatus(GL_READ_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    // With four bytes per pixel the default pack alignment adds no padding, so rows lie back to
    // back from y = 0, the same layout Pattern and the uploads use.
    std::vector<uint32_t> pixels(size_t(width * height));
    Mesa().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    Mesa().BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    Mesa().DeleteFramebuffers(1, &framebuffer);
    return pixels;
}

// Fills an image with pixels that depend on both index and seed. Both multipliers are odd, so in
// 32 bits no two indices of one image share a value and two seeds differ at every index; a
// shifted, swapped or misrouted upload therefore cannot compare equal.
std::vector<uint32_t> Pattern(int width, int height, uint32_t seed)
{
    std::vector<uint32_t> pixels(size_t(width * height));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = seed * 0x01000193u ^ uint32_t(i * 0x9E3779B1u);
    return pixels;
}

// Fixture that remembers the texture names a test creates and deletes them through the layer at
// the end. Tests that need another GL level call InitLayer before they create a name, so that the
// names belong to the layer that deletes them.
class MesaTextureTest : public MesaBufferTest
{
protected:
    void TearDown() override
    {
        // Runs before the base class tears down, while m_Layer can still exist. A name that a test
        // deleted itself is still listed here under its old number; GL silently ignores deleting a
        // name that is no longer a texture.
        for (GLuint& name : m_Textures)
            if (m_Layer)
                m_Layer->DeleteTexture(name);
        MesaBufferTest::TearDown();
    }
    // Creates a texture with storage and registers it for deletion. Depth is the slice count for
    // array targets.
    GLuint Make(GLenum target, int format, int mips, int width, int height, int depth = 1)
    {
        m_Textures.push_back(m_Layer->CreateTexture(target, format, mips, width, height, depth));
        return m_Textures.back();
    }
    std::vector<GLuint> m_Textures;
};

// One allocation of a 32 x 32 texture. The field sampled is the level count the layer returns,
// while immutableLevels is the count GL reports for the storage; they differ when levels are
// stored but kept out of sampling.
struct LevelCase
{
    const char* name;
    int format;
    int mips;
    bool maxLevel;
    int sampled;
    int immutableLevels;
};

// For the 4x4 block format the expected sampled count is the requested count less two, but at
// least one: 6 gives 4, 4 gives 2, and both 2 and 1 give 1. The uncompressed format loses none. A
// 32 x 32 chain has six levels (32, 16, 8, 4, 2, 1), so a request for 40 ends at 6 and a request
// for 0 becomes 1.
TEST_F(MesaTextureTest, Allocation_SamplesOnlyLevelsAtLeastOneBlockWide)
{
    const LevelCase cases[] = {
        {"4x4 blocks, four levels", kETC2RGB, 4, true, 2, 4},
        {"4x4 blocks without a maximum level", kETC2RGB, 4, false, 2, 2},
        {"4x4 blocks, two levels", kETC2RGB, 2, true, 1, 2},
        {"4x4 blocks, the full chain", kETC2RGB, 6, true, 4, 6},
        {"uncompressed, four levels", kTextureRGBA8, 4, true, 4, 4},
        {"one level", kETC2RGB, 1, true, 1, 1},
        {"a mip count past the chain is clamped", kTextureRGBA8, 40, true, 6, 6},
        {"no mip count is one level", kTextureRGBA8, 0, true, 1, 1},
    };
    for (const LevelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Without a maximum level parameter, sampling cannot be kept off the small levels of the
        // storage. The second case therefore expects the storage itself to shrink to the two
        // sampled levels.
        GetGraphicsCaps().gles.hasTextureMaxLevel = c.maxLevel;
        // Each case needs a fresh name, because immutable storage cannot be specified twice on one
        // texture.
        const GLuint name = m_Layer->CreateTextureName();
        m_Textures.push_back(name);
        EXPECT_EQ(m_Layer->AllocateTextureStorage(name, GL_TEXTURE_2D, c.format, c.mips, 32, 32, 1), c.sampled);
        m_Layer->BindTexture(0, name, GL_TEXTURE_2D);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_IMMUTABLE_LEVELS), c.immutableLevels);
        // The maximum level is an index, so two sampled levels give 1. When the capability is off
        // the layer must not touch it, and 1000 is GL's own default.
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), c.maxLevel ? c.sampled - 1 : 1000);
        // The minification filter follows the requested mip count, not the sampled one: two ETC2
        // levels still get the mipmap filter although only one is sampled.
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER),
                  c.mips > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    }
    // The capability is global, so the value from the last case must not be left to chance for
    // later tests.
    GetGraphicsCaps().gles.hasTextureMaxLevel = true;
}

// A refused allocation returns 0, logs the reason and reaches GL with no call at all, not even a
// bind or an error query.
TEST_F(MesaTextureTest, Allocation_RefusesSizesFromFilesBeforeAnyGLCall)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        GLenum target;
        int width, height, depth;
    };
    // Each row breaks a limit in a different place: zero, negative, one past the maximum, and the
    // separate limits for cube maps and array slices. The cube case doubles both sides so that it
    // stays square and its size alone is the reason for refusal.
    const Case cases[] = {
        {GL_TEXTURE_2D, 0, 16, 1},
        {GL_TEXTURE_2D, 16, -3, 1},
        {GL_TEXTURE_2D, caps.maxTextureSize + 1, 16, 1},
        {GL_TEXTURE_CUBE_MAP, caps.maxCubeMapSize * 2, caps.maxCubeMapSize * 2, 1},
        {GL_TEXTURE_2D_ARRAY, 16, 16, 0},
        {GL_TEXTURE_2D_ARRAY, 16, 16, caps.maxTextureArraySlices + 1},
        {GL_TEXTURE_3D, 16, 16, caps.maxTextureSize + 1},
    };
    // One name serves every case, which works because no refused allocation ever gives it storage.
    const GLuint name = m_Layer->CreateTextureName();
    m_Textures.push_back(name);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth);
        // A new capture for each case, so a message logged by an earlier case cannot satisfy this
        // one.
        LogCapture console;
        m_Tracer.calls.clear();
        EXPECT_EQ(m_Layer->AllocateTextureStorage(name, c.target, kTextureRGBA8, 1, c.width, c.height, c.depth), 0);
        EXPECT_TRUE(m_Tracer.calls.empty());
        EXPECT_NE(console.Text().find("is outside 1 to"), std::string::npos);
    }
    // A format without a GL form and a target without storage are refused too.
    LogCapture console;
    m_Tracer.calls.clear();
    EXPECT_EQ(m_Layer->AllocateTextureStorage(name, GL_TEXTURE_2D, 58, 1, 16, 16, 1), 0);
    EXPECT_EQ(m_Layer->AllocateTextureStorage(name, GL_TEXTURE_BUFFER, kTextureRGBA8, 1, 16, 16, 1), 0);
    EXPECT_TRUE(m_Tracer.calls.empty());
    EXPECT_NE(console.Text().find("has no OpenGL ES form"), std::string::npos);
}

// The second allocation asks GL whether the texture is already immutable and returns the level
// count without doing more. Calling glTexStorage2D again would be a GL error, and setting the
// filters again would undo changes made since the first allocation.
TEST_F(MesaTextureTest, Allocation_OfAnImmutableTextureIsNotRepeatedAndKeepsItsFilters)
{
    const GLuint name = Make(GL_TEXTURE_2D, kTextureRGBA8, 3, 16, 16);
    // Binding the texture beforehand means the repeated allocation needs no bind, so the
    // immutability query is the only call left in the record.
    m_Layer->BindTexture(0, name, GL_TEXTURE_2D);
    // GL_LINEAR differs from the GL_NEAREST_MIPMAP_NEAREST that allocation sets for three mips, so
    // a filter reset would show up in the readback.
    Mesa().TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    m_Tracer.calls.clear();
    EXPECT_EQ(m_Layer->AllocateTextureStorage(name, GL_TEXTURE_2D, kTextureRGBA8, 3, 16, 16, 1), 3);
    // Fatal on mismatch, because the next lines index the first call.
    ASSERT_EQ(m_Tracer.calls.size(), 1u);
    EXPECT_EQ(m_Tracer.calls[0].name, "glGetTexParameteriv");
    EXPECT_EQ(m_Tracer.calls[0].args[1], GL_TEXTURE_IMMUTABLE_FORMAT);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

// Without glTexStorage the layer specifies level 0 with no data and lets glGenerateMipmap create
// the rest. For 16 x 16 the five levels are 16, 8, 4, 2 and 1, hence a maximum level of 4.
TEST_F(MesaTextureTest, Allocation_AtLevel1WithoutStorageSpecifiesLevel0AndGeneratesMipmaps)
{
    InitLayer(1);
    ASSERT_FALSE(GetGraphicsCaps().gles.hasTextureStorage);
    const GLuint name = m_Layer->CreateTextureName();
    m_Textures.push_back(name);
    m_Layer->BindTexture(0, name, GL_TEXTURE_2D);
    m_Tracer.calls.clear();
    EXPECT_EQ(m_Layer->AllocateTextureStorage(name, GL_TEXTURE_2D, kTextureRGBA8, 5, 16, 16, 1), 5);
    // The order matters in one place: mipmaps are generated from level 0, so its image has to be
    // specified first.
    const Trace expected = {
        Call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST}),
        Call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST}),
        Call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 4}),
        Call("glTexImage2D", {GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0}),
        Call("glGenerateMipmap", {GL_TEXTURE_2D}),
    };
    EXPECT_EQ(m_Tracer.calls, expected);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    // The generated levels exist: the smallest can be rendered to and read.
    std::vector<uint32_t> level(1, 0xFF00FF00u);
    m_Layer->UploadTextureLevel(name, GL_TEXTURE_2D, 0, kTextureRGBA8, 4, 1, 1, 1, 4, level.data());
    EXPECT_EQ(ReadLevel(name, GL_TEXTURE_2D, 4, 0, 1, 1), level);
}

// Operations on a texture may borrow the active unit but must leave it holding what it held
// before. If the texture is already bound there, they issue no bind.
TEST_F(MesaTextureTest, Operations_BindBackWhatTheUnitHeldAndIssueNoBindWhenTheTextureIsBound)
{
    const GLuint held = Make(GL_TEXTURE_2D, kTextureRGBA8, 1, 4, 4);
    const GLuint name = m_Layer->CreateTextureName();
    m_Textures.push_back(name);
    // This also makes unit 2 the active one. The allocation below works on the active unit, so its
    // record has two binds and no glActiveTexture.
    m_Layer->BindTexture(2, held, GL_TEXTURE_2D);
    m_Tracer.calls.clear();
    m_Layer->AllocateTextureStorage(name, GL_TEXTURE_2D, kTextureRGBA8, 3, 16, 16, 1);
    const Trace binds = CallsNamed(m_Tracer.calls, {"glBindTexture", "glActiveTexture"});
    EXPECT_EQ(binds, (Trace{Call("glBindTexture", {GL_TEXTURE_2D, double(name)}),
                            Call("glBindTexture", {GL_TEXTURE_2D, double(held)})}));
    EXPECT_EQ(MesaInteger(GL_TEXTURE_BINDING_2D), GLint(held));

    m_Layer->BindTexture(2, name, GL_TEXTURE_2D);
    const std::vector<uint32_t> pixels = Pattern(16, 16, 1);
    m_Tracer.calls.clear();
    // The byte count is for the whole level: 16 x 16 pixels of 4 bytes make 1024.
    m_Layer->UploadTextureLevel(name, GL_TEXTURE_2D, 0, kTextureRGBA8, 0, 16, 16, 1, 1024, pixels.data());
    m_Layer->GenerateMipmaps(name, GL_TEXTURE_2D);
    // The arguments after the format are level, x, y, z, width, height, depth and byte count, so
    // this writes a 2 x 2 corner of level 1 from 16 bytes.
    m_Layer->UploadTextureSubImage(name, GL_TEXTURE_2D, kTextureRGBA8, 1, 0, 0, 0, 2, 2, 1, 16, pixels.data());
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glBindTexture"), 0);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MesaTextureTest, Uploads_ALevelAndASubRectangleReadBack)
{
    const GLuint name = Make(GL_TEXTURE_2D, kTextureRGBA8, 2, 8, 8);
    // Different seeds for the two levels, so that an upload sent to the wrong level is noticed.
    const std::vector<uint32_t> level0 = Pattern(8, 8, 2);
    const std::vector<uint32_t> level1 = Pattern(4, 4, 3);
    m_Layer->UploadTextureLevel(name, GL_TEXTURE_2D, 0, kTextureRGBA8, 0, 8, 8, 1, 256, level0.data());
    m_Layer->UploadTextureLevel(name, GL_TEXTURE_2D, 0, kTextureRGBA8, 1, 4, 4, 1, 64, level1.data());
    EXPECT_EQ(ReadLevel(name, GL_TEXTURE_2D, 0, 0, 8, 8), level0);
    EXPECT_EQ(ReadLevel(name, GL_TEXTURE_2D, 1, 0, 4, 4), level1);

    // A 3 x 2 rectangle at (2, 5) of level 0.
    const std::vector<uint32_t> patch = {1, 2, 3, 4, 5, 6};
    m_Layer->UploadTextureSubImage(name, GL_TEXTURE_2D, kTextureRGBA8, 0, 2, 5, 0, 3, 2, 1, 24, patch.data());
    std::vector<uint32_t> expected = level0;
    // Row y of the patch lands in row 5 + y, starting at column 2. The first patch pixel goes to
    // index 5 * 8 + 2 = 42 and the last to 6 * 8 + 4 = 52; everything else must keep the level 0
    // pattern.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            expected[size_t((5 + y) * 8 + 2 + x)] = patch[size_t(y * 3 + x)];
    EXPECT_EQ(ReadLevel(name, GL_TEXTURE_2D, 0, 0, 8, 8), expected);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(MesaTextureTest, Uploads_ASubRectangleOfAnArraySliceReadsBack)
{
    const GLuint name = Make(GL_TEXTURE_2D_ARRAY, kTextureRGBA8, 1, 4, 4, 3);
    const std::vector<uint32_t> blank(16, 0);
    // New storage has undefined contents, so every slice is cleared before the untouched pixels
    // can be compared.
    for (int slice = 0; slice < 3; ++slice)
        m_Layer->UploadTextureLevel(name, GL_TEXTURE_2D_ARRAY, slice, kTextureRGBA8, 0, 4, 4, 1, 64, blank.data());
    const std::vector<uint32_t> patch = {7, 8, 9, 10};
    // Level 0, x 1, y 2 and slice 2: for an array the z offset selects the slice.
    m_Layer->UploadTextureSubImage(name, GL_TEXTURE_2D_ARRAY, kTextureRGBA8, 0, 1, 2, 2, 2, 2, 1, 16, patch.data());
    std::vector<uint32_t> expected = blank;
    // Rows are four pixels wide, so (1, 2) is index 2 * 4 + 1 = 9 and the next row begins at 13.
    expected[9] = 7;
    expected[10] = 8;
    expected[13] = 9;
    expected[14] = 10;
    EXPECT_EQ(ReadLevel(name, GL_TEXTURE_2D_ARRAY, 0, 2, 4, 4), expected);
    // The neighbouring slice stays blank, which shows that the slice offset was honoured.
    EXPECT_EQ(ReadLevel(name, GL_TEXTURE_2D_ARRAY, 0, 1, 4, 4), blank);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
}

// Copying a range of array slices takes one glCopyImageSubData per slice and mip. Pixels are read
// back to check where each one landed.
TEST_F(MesaTextureTest, CopyTextureImage_CopiesSlicesTimesMips)
{
    ASSERT_NE(GetGraphicsCaps().copyTextureSupport, 0u);
    const GLuint source = Make(GL_TEXTURE_2D_ARRAY, kTextureRGBA8, 2, 8, 8, 3);
    const GLuint destination = Make(GL_TEXTURE_2D_ARRAY, kTextureRGBA8, 2, 8, 8, 4);
    // Indexed by mip first, then by source slice.
    std::vector<std::vector<uint32_t>> levels[2];
    for (int slice = 0; slice < 3; ++slice)
        for (int mip = 0; mip < 2; ++mip)
        {
            // The seed is unique for each slice and mip, for example 21 for slice 2 mip 1, so a
            // copy from the wrong place cannot match.
            levels[mip].push_back(Pattern(8 >> mip, 8 >> mip, uint32_t(10 * slice + mip)));
            // Each mip has a quarter of the pixels of the one before: 64 pixels or 256 bytes for
            // mip 0, 16 pixels or 64 bytes for mip 1.
            m_Layer->UploadTextureLevel(source, GL_TEXTURE_2D_ARRAY, slice, kTextureRGBA8, mip, 8 >> mip, 8 >> mip, 1,
                                        4 * (64 >> (2 * mip)), levels[mip].back().data());
        }
    const std::vector<uint32_t> blank(64, 0);
    for (int slice = 0; slice < 4; ++slice)
        for (int mip = 0; mip < 2; ++mip)
            m_Layer->UploadTextureLevel(destination, GL_TEXTURE_2D_ARRAY, slice, kTextureRGBA8, mip, 8 >> mip, 8 >> mip,
                                        1, 4 * (64 >> (2 * mip)), blank.data());
    m_Tracer.calls.clear();
    // Slices 1 and 2, both mips, to destination slices 2 and 3.
    m_Layer->CopyTextureImage(source, GL_TEXTURE_2D_ARRAY, 1, 0, 0, 0, 0, destination, GL_TEXTURE_2D_ARRAY, 2, 0, 0, 0,
                              0, 2, 2, 8, 8, 1);
    // Two slices times two mips.
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glCopyImageSubData"), 4);
    // Mips form the inner loop, so the second call is still the first slice pair (1 to 2) but at
    // mip 1, where 8 x 8 has become 4 x 4. The slice numbers appear as the z offsets.
    EXPECT_EQ(m_Tracer.calls[1].args,
              (std::vector<double>{double(source), GL_TEXTURE_2D_ARRAY, 1, 0, 0, 1, double(destination),
                                   GL_TEXTURE_2D_ARRAY, 1, 0, 0, 2, 4, 4, 1}));
    for (int s = 0; s < 2; ++s)
        for (int mip = 0; mip < 2; ++mip)
        {
            SCOPED_TRACE(testing::Message() << "slice " << s << " mip " << mip);
            EXPECT_EQ(ReadLevel(destination, GL_TEXTURE_2D_ARRAY, mip, 2 + s, 8 >> mip, 8 >> mip),
                      levels[mip][size_t(1 + s)]);
        }
    // Slice 1 lies just before the copied range and must be untouched.
    EXPECT_EQ(ReadLevel(destination, GL_TEXTURE_2D_ARRAY, 0, 1, 8, 8), blank);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));

    // Without the capability nothing is copied.
    GetGraphicsCaps().copyTextureSupport = 0;
    m_Tracer.calls.clear();
    m_Layer->CopyTextureImage(source, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, 0, destination, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0,
                              0, 1, 1, 8, 8, 1);
    EXPECT_TRUE(m_Tracer.calls.empty());
}

// In a 3D texture z is a position, not a slice. The slice arguments (9 here) are ignored, the z
// offsets 2 and 3 stay the same on every mip, and the depth halves along with width and height.
TEST_F(FakeBufferTest, CopyTextureImage_OfA3DTextureStepsTheDepthPerMip)
{
    // Must not be zero, since a zero capability makes the copy do nothing.
    GetGraphicsCaps().copyTextureSupport = 31;
    m_Layer->CopyTextureImage(1, GL_TEXTURE_3D, 9, 0, 0, 0, 2, 2, GL_TEXTURE_3D, 9, 0, 0, 0, 3, 1, 3, 16, 8, 8);
    const Trace expected = {
        Call("glCopyImageSubData", {1, GL_TEXTURE_3D, 0, 0, 0, 2, 2, GL_TEXTURE_3D, 0, 0, 0, 3, 16, 8, 8}),
        Call("glCopyImageSubData", {1, GL_TEXTURE_3D, 1, 0, 0, 2, 2, GL_TEXTURE_3D, 1, 0, 0, 3, 8, 4, 4}),
        Call("glCopyImageSubData", {1, GL_TEXTURE_3D, 2, 0, 0, 2, 2, GL_TEXTURE_3D, 2, 0, 0, 3, 4, 2, 2}),
    };
    EXPECT_EQ(m_Fake.calls, expected);
}

// One upload and the single GL call it has to produce.
struct UploadCase
{
    const char* name;
    // The GL level given to Init, not a mip level: level 2 has texture storage here and level 1
    // does not.
    int level;
    int format;
    GLenum target;
    GLCall call;
};

TEST(UploadTextureLevelGLES, CallsByStorageCompressionAndDimension)
{
    // Only the address is used. The upload claims 32 bytes behind it, so nothing on this path may
    // read through the pointer.
    const int data = 0;
    const double d = AsAddress(&data);
    // Every case uploads slice 3 of mip 1, 8 x 8 x 1, with 32 bytes, which is four ETC2 blocks of
    // 8. Arrays take the slice as z offset, cubes as face target POSITIVE_X + 3, and 2D and 3D
    // drop it. With storage the level exists and is filled by a sub-image call; without it the
    // call also specifies the level. The 2D array is the exception and uses glTexSubImage3D in
    // both.
    const std::vector<UploadCase> cases = {
        {"storage, compressed, 2D array", 2, kETC2RGB, GL_TEXTURE_2D_ARRAY,
         Call("glCompressedTexSubImage3D", {GL_TEXTURE_2D_ARRAY, 1, 0, 0, 3, 8, 8, 1, GL_COMPRESSED_RGB8_ETC2, 32, d})},
        {"storage, compressed, cube array", 2, kETC2RGB, GL_TEXTURE_CUBE_MAP_ARRAY,
         Call("glCompressedTexSubImage3D",
              {GL_TEXTURE_CUBE_MAP_ARRAY, 1, 0, 0, 3, 8, 8, 1, GL_COMPRESSED_RGB8_ETC2, 32, d})},
        {"storage, compressed, 2D", 2, kETC2RGB, GL_TEXTURE_2D,
         Call("glCompressedTexSubImage2D", {GL_TEXTURE_2D, 1, 0, 0, 8, 8, GL_COMPRESSED_RGB8_ETC2, 32, d})},
        {"storage, compressed, cube", 2, kETC2RGB, GL_TEXTURE_CUBE_MAP,
         Call("glCompressedTexSubImage2D",
              {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 1, 0, 0, 8, 8, GL_COMPRESSED_RGB8_ETC2, 32, d})},
        {"storage, 2D array", 2, kTextureRGBA8, GL_TEXTURE_2D_ARRAY,
         Call("glTexSubImage3D", {GL_TEXTURE_2D_ARRAY, 1, 0, 0, 3, 8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {"storage, 3D", 2, kTextureRGBA8, GL_TEXTURE_3D,
         Call("glTexSubImage3D", {GL_TEXTURE_3D, 1, 0, 0, 0, 8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {"storage, 2D", 2, kTextureRGBA8, GL_TEXTURE_2D,
         Call("glTexSubImage2D", {GL_TEXTURE_2D, 1, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {"storage, cube", 2, kTextureRGBA8, GL_TEXTURE_CUBE_MAP,
         Call("glTexSubImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 1, 0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {"no storage, compressed, 2D", 1, kETC2RGB, GL_TEXTURE_2D,
         Call("glCompressedTexImage2D", {GL_TEXTURE_2D, 1, GL_COMPRESSED_RGB8_ETC2, 8, 8, 0, 32, d})},
        {"no storage, compressed, cube", 1, kETC2RGB, GL_TEXTURE_CUBE_MAP,
         Call("glCompressedTexImage2D",
              {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 1, GL_COMPRESSED_RGB8_ETC2, 8, 8, 0, 32, d})},
        {"no storage, 2D array", 1, kTextureRGBA8, GL_TEXTURE_2D_ARRAY,
         Call("glTexSubImage3D", {GL_TEXTURE_2D_ARRAY, 1, 0, 0, 3, 8, 8, 1, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {"no storage, 3D", 1, kTextureRGBA8, GL_TEXTURE_3D,
         Call("glTexImage3D", {GL_TEXTURE_3D, 1, GL_RGBA, 8, 8, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {"no storage, 2D", 1, kTextureRGBA8, GL_TEXTURE_2D,
         Call("glTexImage2D", {GL_TEXTURE_2D, 1, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {"no storage, cube", 1, kTextureRGBA8, GL_TEXTURE_CUBE_MAP,
         Call("glTexImage2D", {GL_TEXTURE_CUBE_MAP_POSITIVE_X + 3, 1, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, d})},
    };
    for (const UploadCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Init derives capabilities from the driver it finds, so leftovers from the previous case
        // have to go first.
        ResetGlobalCaps();
        FakeGLES fake;
        fake.AsES(c.level == 1 ? 2 : 3, 0);
        ApiLayerGLES layer;
        layer.SetProcLookup(&FakeGLES::Lookup);
        {
            // Keeps what Init logs out of the test output.
            LogCapture quiet;
            layer.Init(c.level);
        }
        layer.Reset(nullptr);
        // Guards the premise of the table: if storage were detected differently, the expected
        // calls would be the wrong set.
        ASSERT_EQ(GetGraphicsCaps().gles.hasTextureStorage, c.level == 2);
        // Texture 5 is bound before the record is cleared, so the upload needs no bind and its
        // call stands alone.
        layer.BindTexture(0, 5, c.target);
        fake.calls.clear();
        layer.UploadTextureLevel(5, c.target, 3, c.format, 1, 8, 8, 1, 32, &data);
        EXPECT_EQ(fake.calls, Trace{c.call});
    }
    ResetGlobalCaps();
}

// Sets sampling state through the layer and reads it back from the bound texture. All cases share
// that texture, so a parameter the layer does not write keeps the value left by the case before.
TEST_F(MesaTextureTest, SamplingParameters_ReadBackFromTheTexture)
{
    const GLuint name = Make(GL_TEXTURE_2D, kTextureRGBA8, 3, 16, 16);
    m_Layer->BindTexture(0, name, GL_TEXTURE_2D);
    struct Case
    {
        const char* name;
        int filter;
        int wrapU, wrapV;
        int aniso;
        int mips;
        bool decode;
        GLint minFilter, magFilter, wrapS, wrapT, anisotropy, sRGBDecode;
    };
    // Filters 0, 1 and 2 are point, bilinear and trilinear; wraps 0 to 3 are repeat, clamp, mirror
    // and mirror once. Trilinear without mipmaps falls back to GL_LINEAR. Anisotropy 32 ends at
    // 16. The last case asks for level 0 and also expects 16, the value the row before it leaves
    // behind, so take care when reordering.
    const Case cases[] = {
        {"trilinear without mipmaps", 2, 0, 1, 1, 0, true, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_CLAMP_TO_EDGE, 1,
         GL_DECODE_EXT},
        {"trilinear with mipmaps", 2, 1, 0, 4, 1, false, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
         GL_REPEAT, 4, GL_SKIP_DECODE_EXT},
        {"bilinear with mipmaps", 1, 2, 2, 32, 1, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_MIRRORED_REPEAT,
         GL_MIRRORED_REPEAT, 16, GL_DECODE_EXT},
        // Mesa has no mirror-once: it is mirrored.
        {"point, mirror once", 0, 3, 3, 0, 1, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST, GL_MIRRORED_REPEAT,
         GL_MIRRORED_REPEAT, 16, GL_DECODE_EXT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxSamplerSettings sampling;
        sampling.filterMode = c.filter;
        sampling.wrapU = c.wrapU;
        sampling.wrapV = c.wrapV;
        // W follows V, which is why the R wrap is compared with wrapT below.
        sampling.wrapW = c.wrapV;
        sampling.anisoLevel = c.aniso;
        sampling.hasMipMaps = c.mips;
        // Mode 0 would switch comparison on if shadow samplers were available, so GL_NONE below
        // shows that the capability is respected.
        sampling.shadowCompareMode = 0;
        m_Tracer.calls.clear();
        m_Layer->SetTextureSamplingParameters(GL_TEXTURE_2D, sampling, c.decode);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), c.magFilter);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), c.wrapS);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), c.wrapT);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_R), c.wrapT);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT), c.anisotropy);
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SRGB_DECODE_EXT), c.sRGBDecode);
        // No shadow samplers and no LOD bias on Mesa's ES context.
        EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), GL_NONE);
        // The second argument of a parameter call is the parameter name. The readbacks above query
        // GL_TEXTURE_COMPARE_MODE too, so this check relies on Mesa() calls staying out of
        // m_Tracer.
        for (const GLCall& call : m_Tracer.calls)
        {
            EXPECT_NE(call.args[1], GL_TEXTURE_COMPARE_MODE);
            EXPECT_NE(call.args[1], GL_TEXTURE_LOD_BIAS);
        }
        EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    }

    // With shadow samplers, mode 0 compares less-or-equal and mode 1 turns it off.
    GetGraphicsCaps().gles.hasShadowSamplers = true;
    GfxSamplerSettings compare;
    compare.shadowCompareMode = 0;
    m_Layer->SetTextureSamplingParameters(GL_TEXTURE_2D, compare, true);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
    compare.shadowCompareMode = 2;
    m_Layer->SetTextureSamplingParameters(GL_TEXTURE_2D, compare, true);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_REF_TO_TEXTURE);
    // Turned off only after it was on: GL_NONE must now come from an explicit write and not from
    // GL's default.
    compare.shadowCompareMode = 1;
    m_Layer->SetTextureSamplingParameters(GL_TEXTURE_2D, compare, true);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE), GL_NONE);
    GetGraphicsCaps().gles.hasShadowSamplers = false;

    // The selectors are given in R, G, B, A order. As the readbacks show, 0 selects red, 3 alpha,
    // 4 constant zero and 5 constant one.
    m_Layer->SetTextureSwizzle(GL_TEXTURE_2D, 3, 4, 5, 0);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R), GL_ALPHA);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G), GL_ZERO);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B), GL_ONE);
    EXPECT_EQ(TexParameter(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A), GL_RED);
}

// The key holds four two-bit fields: filter in bits 0-1, then the U, V and W wraps in bits 2-3,
// 4-5 and 6-7. Filter 2 with wraps 3, 1, 2 gives 2 + 12 + 16 + 128 = 158, and the largest key is
// 255, so a key can index a table of 256 sampler objects.
TEST(SamplerKeyGLES, PacksFilterAndWrapsIntoEightBits)
{
    EXPECT_EQ(SamplerKeyGLES(0, 0, 0, 0), 0);
    EXPECT_EQ(SamplerKeyGLES(2, 0, 0, 0), 2);
    EXPECT_EQ(SamplerKeyGLES(0, 1, 0, 0), 4);
    EXPECT_EQ(SamplerKeyGLES(0, 0, 2, 0), 32);
    EXPECT_EQ(SamplerKeyGLES(0, 0, 0, 3), 192);
    EXPECT_EQ(SamplerKeyGLES(2, 3, 1, 2), 2 | 12 | 16 | 128);
    EXPECT_EQ(SamplerKeyGLES(3, 3, 3, 3), 255);
}

// With compute support, filtering and wrapping come from sampler objects that are created once per
// key and shared by all units using it.
TEST_F(MesaTextureTest, DeviceBinding_WithComputeBindsOneSamplerObjectPerKey)
{
    InitLayer(3);
    ASSERT_NE(GetGraphicsCaps().shaderCaps & kShaderCapsCompute, 0u);
    DeviceStateGLES state;
    state.api = m_Layer.get();
    const GLuint texture = Make(GL_TEXTURE_2D, kTextureRGBA8, 1, 4, 4);
    // Filter 1, U 1, V 2 and W 0 pack to 1 + 4 + 32 = 37.
    const int key = SamplerKeyGLES(1, 1, 2, 0);
    m_Tracer.calls.clear();
    SetTextureAndSamplerGLES(state, texture, GL_TEXTURE_2D, 1, key);
    SetTextureAndSamplerGLES(state, texture, GL_TEXTURE_2D, 4, key);
    EXPECT_EQ(CountCalls(m_Tracer.calls, "glGenSamplers"), 1);
    const GLuint sampler = state.samplerObjects[key];
    ASSERT_NE(sampler, 0u);
    // One more than the highest unit used, so using units 1 and 4 gives 5.
    EXPECT_EQ(state.textureUnitsInUse, 5);
    EXPECT_EQ(state.activeTextureUnit, 4);
    EXPECT_EQ(state.textureUnits[1].samplerKey, key);
    // GL answers both binding queries for the active unit, which is unit 4 after the second call.
    EXPECT_EQ(MesaInteger(GL_SAMPLER_BINDING), GLint(sampler));
    EXPECT_EQ(MesaInteger(GL_TEXTURE_BINDING_2D), GLint(texture));
    // The object's filter and wraps are the key's.
    GLint filter = 0;
    GLint wrapT = 0;
    PFNGLGETSAMPLERPARAMETERIVPROC getSampler =
        reinterpret_cast<PFNGLGETSAMPLERPARAMETERIVPROC>(LookupProcGLES("glGetSamplerParameteriv"));
    getSampler(sampler, GL_TEXTURE_MIN_FILTER, &filter);
    getSampler(sampler, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(filter, GL_LINEAR);
    EXPECT_EQ(wrapT, GL_MIRRORED_REPEAT);

    // The same key and name again: nothing; key -1 binds sampler 0.
    m_Tracer.calls.clear();
    SetTextureAndSamplerGLES(state, texture, GL_TEXTURE_2D, 4, key);
    EXPECT_TRUE(m_Tracer.calls.empty());
    // Sampler 0 hands sampling back to the texture's own parameters. glBindSampler names its unit
    // itself, so no glActiveTexture is needed.
    SetTextureAndSamplerGLES(state, texture, GL_TEXTURE_2D, 4, -1);
    EXPECT_EQ(m_Tracer.calls, (Trace{Call("glBindSampler", {4, 0})}));
    EXPECT_EQ(MesaInteger(GL_SAMPLER_BINDING), 0);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    // The sampler objects were created through this layer and are deleted through it while it
    // still exists.
    for (GLuint& object : state.samplerObjects)
        m_Layer->DeleteSampler(object);
}

// Without compute support the sampler key is ignored. Changing it from 5 to 6 on an unchanged
// texture issues nothing, and the recorded key stays -1.
TEST_F(MesaTextureTest, DeviceBinding_WithoutComputeBindsNoSamplerObjects)
{
    DeviceStateGLES state;
    state.api = m_Layer.get();
    const GLuint a = Make(GL_TEXTURE_2D, kTextureRGBA8, 1, 4, 4);
    const GLuint b = Make(GL_TEXTURE_2D, kTextureRGBA8, 1, 4, 4);
    m_Tracer.calls.clear();
    SetTextureAndSamplerGLES(state, a, GL_TEXTURE_2D, 2, 5);
    SetTextureAndSamplerGLES(state, a, GL_TEXTURE_2D, 2, 6);
    SetTextureAndSamplerGLES(state, b, GL_TEXTURE_2D, 0, 5);
    const Trace expected = {
        Call("glActiveTexture", {GL_TEXTURE0 + 2}),
        Call("glBindTexture", {GL_TEXTURE_2D, double(a)}),
        Call("glActiveTexture", {GL_TEXTURE0}),
        Call("glBindTexture", {GL_TEXTURE_2D, double(b)}),
    };
    EXPECT_EQ(m_Tracer.calls, expected);
    EXPECT_EQ(state.textureUnits[2].samplerKey, -1);
    // Unit 2 was used first and unit 0 later; the count keeps the highest unit plus one and does
    // not drop.
    EXPECT_EQ(state.textureUnitsInUse, 3);

    // Clears only the device's record of units holding this texture. The name becomes -1 and not
    // 0, so it matches no later texture, even if GL hands out the same number again; the next use
    // then binds for real.
    state.ForgetTexture(a);
    EXPECT_EQ(state.textureUnits[2].name, GLuint(-1));
    EXPECT_EQ(state.textureUnits[2].target, 0u);
    EXPECT_EQ(state.textureUnits[0].name, b);
}

// Deletion first unbinds the texture from each unit that holds it, so that the layer's records do
// not keep a dead name. It then restores the active unit.
TEST_F(MesaTextureTest, DeleteTexture_UnbindsItFromEveryUnitAndKeepsTheActiveUnit)
{
    GLuint name = Make(GL_TEXTURE_2D, kTextureRGBA8, 1, 4, 4);
    const GLuint other = Make(GL_TEXTURE_2D, kTextureRGBA8, 1, 4, 4);
    m_Layer->BindTexture(0, name, GL_TEXTURE_2D);
    m_Layer->BindTexture(3, name, GL_TEXTURE_2D);
    m_Layer->BindTexture(4, other, GL_TEXTURE_2D);
    // Unit 5 holds neither texture, so the record shows plainly that the active unit is switched
    // back.
    m_Layer->SetActiveTextureUnit(5);
    m_Tracer.calls.clear();
    // DeleteTexture takes the variable by reference and overwrites it with kInvalidNameGLES, so
    // the number is saved for the glIsTexture check.
    const GLuint deleted = name;
    m_Layer->DeleteTexture(name);
    // Units 0 and 3 are unbound in ascending order, unit 4 is skipped because it holds another
    // texture, and unit 5 is active again before the delete. The delete receives the address of
    // the caller's own variable.
    const Trace expected = {
        Call("glActiveTexture", {GL_TEXTURE0}),     Call("glBindTexture", {GL_TEXTURE_2D, 0}),
        Call("glActiveTexture", {GL_TEXTURE0 + 3}), Call("glBindTexture", {GL_TEXTURE_2D, 0}),
        Call("glActiveTexture", {GL_TEXTURE0 + 5}), Call("glDeleteTextures", {1, AsAddress(&name)}),
    };
    EXPECT_EQ(m_Tracer.calls, expected);
    EXPECT_EQ(name, kInvalidNameGLES);
    EXPECT_EQ(MesaInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE0 + 5);
    EXPECT_EQ(m_Layer->GetBoundTexture(0), 0u);
    EXPECT_EQ(m_Layer->GetBoundTexture(3), 0u);
    EXPECT_EQ(m_Layer->GetBoundTexture(4), other);
    const auto isTexture = reinterpret_cast<PFNGLISTEXTUREPROC>(LookupProcGLES("glIsTexture"));
    EXPECT_EQ(isTexture(deleted), GL_FALSE);
    m_Tracer.calls.clear();
    // Zero and the already invalidated name are both accepted and cause no GL call, so deleting
    // twice is harmless.
    GLuint none = 0;
    m_Layer->DeleteTexture(none);
    m_Layer->DeleteTexture(name);
    EXPECT_TRUE(m_Tracer.calls.empty());
}

// One sample selects plain storage and four select multisample storage, each with the sized
// internal format of its format number. The renderbuffer binding must be back at 0 afterwards.
TEST_F(MesaTextureTest, RenderbuffersTakeTheRowsInternalFormat)
{
    m_Tracer.calls.clear();
    GLuint single = m_Layer->CreateRenderbuffer(1, 85, 16, 16);
    GLuint multi = m_Layer->CreateRenderbuffer(4, kTextureRGBA8, 16, 16);
    const Trace storage = CallsNamed(m_Tracer.calls, {"glRenderbufferStorage", "glRenderbufferStorageMultisample"});
    EXPECT_EQ(storage, (Trace{Call("glRenderbufferStorage", {GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 16, 16}),
                              Call("glRenderbufferStorageMultisample", {GL_RENDERBUFFER, 4, GL_RGBA8, 16, 16})}));
    EXPECT_EQ(MesaInteger(GL_RENDERBUFFER_BINDING), 0);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    m_Layer->DeleteRenderbuffer(single);
    m_Layer->DeleteRenderbuffer(multi);
    EXPECT_EQ(single, kInvalidNameGLES);
    EXPECT_EQ(multi, kInvalidNameGLES);
}

// Fixture whose fake driver offers sparse textures.
class FakeSparseTest : public FakeGLESTest
{
protected:
    void SetUp() override
    {
        FakeGLESTest::SetUp();
        // The extension and its entry point have to be present before InitLayer, which is when the
        // layer looks for them. The traces record the call without the ARB suffix.
        m_Fake.extensions.push_back("GL_ARB_sparse_texture");
        m_Fake.exported.insert("glTexPageCommitmentARB");
        InitLayer(2);
        m_Layer->Reset(nullptr);
        m_Fake.calls.clear();
    }
};

// A sparse texture is accepted only if each side is a multiple of the tile size the driver
// reports. The tile size is returned even on refusal.
TEST_F(FakeSparseTest, SizesMustBeMultiplesOfTheTileSize)
{
    struct Case
    {
        int tileWidth, tileHeight, width, height;
        bool accepted;
    };
    // 100 is no multiple of 128, and 48 leaves 16 over 32. A tile size of -1 divides every size,
    // so 37 x 5 passes. A tile size of 0 accepts only size 0 and must be handled before any
    // division.
    const Case cases[] = {
        {128, 128, 100, 128, false}, {128, 128, 256, 128, true}, {-1, 128, 100, 256, true}, {-1, -1, 37, 5, true},
        {0, 128, 0, 128, true},      {0, 128, 128, 128, false},  {64, 32, 128, 48, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " tiles " << c.tileWidth << "x"
                                        << c.tileHeight);
        m_Fake.internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_X_EXT] = c.tileWidth;
        m_Fake.internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_Y_EXT] = c.tileHeight;
        // One sparse level for a texture with one level leaves no mip tail.
        m_Fake.texParameters[GL_NUM_SPARSE_LEVELS_EXT] = 1;
        m_Fake.calls.clear();
        LogCapture console;
        int tileWidth = 0, tileHeight = 0, committed = -1;
        EXPECT_EQ(m_Layer->AllocateSparseTextureStorage(GL_TEXTURE_2D, kTextureRGBA8, 1, c.width, c.height, tileWidth,
                                                        tileHeight, committed),
                  c.accepted);
        EXPECT_EQ(tileWidth, c.tileWidth);
        EXPECT_EQ(tileHeight, c.tileHeight);
        EXPECT_EQ(CountCalls(m_Fake.calls, "glTexStorage2D"), c.accepted ? 1 : 0);
        const std::string message =
            (testing::Message() << "Sparse textures on OpenGL must be multiple of tile size. Tile size for this "
                                   "format is "
                                << c.tileWidth << "x" << c.tileHeight << "; trying to create texture of size "
                                << c.width << "x" << c.height)
                .GetString();
        // The message has to appear exactly when the size is refused, with tile size and requested
        // size in it.
        EXPECT_EQ(console.Text().find(message) != std::string::npos, !c.accepted) << console.Text();
    }
}

// Levels too small for whole tiles form the mip tail, which must be committed at allocation to
// have memory behind it.
TEST_F(FakeSparseTest, TheMipTailIsCommitted)
{
    m_Fake.internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_X_EXT] = 128;
    m_Fake.internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_Y_EXT] = 64;
    m_Fake.texParameters[GL_NUM_SPARSE_LEVELS_EXT] = 2;
    int tileWidth = 0, tileHeight = 0, committed = 0;
    ASSERT_TRUE(m_Layer->AllocateSparseTextureStorage(GL_TEXTURE_2D, kTextureRGBA8, 5, 512, 256, tileWidth, tileHeight,
                                                      committed));
    EXPECT_EQ(committed, 2);
    // The sparse flag has to be set before storage is allocated, and the number of sparse levels
    // can be asked only afterwards. With 2 sparse levels of 5 the tail starts at level 2, where
    // 512 x 256 has become 128 x 64, and a single commitment of that size covers it.
    const Trace expected = {
        Call("glGetInternalformativ", {GL_TEXTURE_2D, GL_RGBA8, GL_VIRTUAL_PAGE_SIZE_X_EXT, 1}),
        Call("glGetInternalformativ", {GL_TEXTURE_2D, GL_RGBA8, GL_VIRTUAL_PAGE_SIZE_Y_EXT, 1}),
        Call("glTexParameteri", {GL_TEXTURE_2D, GL_TEXTURE_SPARSE_EXT, GL_TRUE}),
        Call("glTexStorage2D", {GL_TEXTURE_2D, 5, GL_RGBA8, 512, 256}),
        Call("glGetTexParameteriv", {GL_TEXTURE_2D, GL_NUM_SPARSE_LEVELS_EXT}),
        Call("glTexPageCommitment", {GL_TEXTURE_2D, 2, 0, 0, 0, 128, 64, 1, GL_TRUE}),
    };
    EXPECT_EQ(m_Fake.calls, expected);

    // Every level sparse: no tail to commit.
    m_Fake.texParameters[GL_NUM_SPARSE_LEVELS_EXT] = 5;
    m_Fake.calls.clear();
    ASSERT_TRUE(m_Layer->AllocateSparseTextureStorage(GL_TEXTURE_2D, kTextureRGBA8, 5, 512, 256, tileWidth, tileHeight,
                                                      committed));
    EXPECT_EQ(CountCalls(m_Fake.calls, "glTexPageCommitment"), 0);
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// A buffer texture gives shaders access to a buffer's bytes through a texture name. Attaching
// borrows the active unit and then binds back the texture it held.
TEST_F(MesaTextureTest, TextureBuffer_AttachesTheBufferWithTheRowsInternalFormat)
{
    InitLayer(3);
    // Fatal if the entry point was not loaded, since the rest depends on it.
    ASSERT_NE(m_Layer->GL().TexBuffer, nullptr);
    const std::vector<uint8_t> bytes(64, 7);
    DataBufferGLES* buffer = GetBufferManagerGLES().AcquireBuffer(64, kDataBufferCompute, false);
    buffer->Upload(0, 64, bytes.data());
    // Held on a different target than the buffer texture. The layer must rebind it as
    // GL_TEXTURE_2D, not with the target it has just used.
    const GLuint held = Make(GL_TEXTURE_2D, kTextureRGBA8, 1, 4, 4);
    m_Layer->BindTexture(0, held, GL_TEXTURE_2D);
    const GLuint name = m_Layer->CreateTextureName();
    m_Textures.push_back(name);
    m_Tracer.calls.clear();
    m_Layer->AttachTextureBuffer(name, kTextureRGBA8, buffer->GetName());
    const Trace expected = {
        Call("glBindTexture", {GL_TEXTURE_BUFFER, double(name)}),
        Call("glTexBuffer", {GL_TEXTURE_BUFFER, GL_RGBA8, double(buffer->GetName())}),
        Call("glBindTexture", {GL_TEXTURE_2D, double(held)}),
    };
    EXPECT_EQ(m_Tracer.calls, expected);
    EXPECT_EQ(Mesa().GetError(), GLenum(GL_NO_ERROR));
    buffer->Release();
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// Checks which sub-image call each target and format pair takes, with distinct numbers for each
// argument so that a swap is visible.
TEST_F(FakeBufferTest, UploadTextureSubImage_ByFormatAndTarget)
{
    const int data = 0;
    const double d = AsAddress(&data);
    struct Case
    {
        // The target given to the upload call, as opposed to the target the texture is bound to.
        // They differ only for a cube face.
        GLenum target;
        GLenum bound;
        int format;
        GLCall call;
    };
    // All cases use level 2, offset (4, 8, 1), size 16 x 12 x 3 and 96 bytes. Targets uploaded in
    // two dimensions drop the z offset and the depth. The byte count equals one ETC2 layer, 4 x 3
    // blocks of 8 bytes, and reaches GL as given, even for three slices.
    const Case cases[] = {
        {GL_TEXTURE_2D, GL_TEXTURE_2D, kTextureRGBA8,
         Call("glTexSubImage2D", {GL_TEXTURE_2D, 2, 4, 8, 16, 12, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {GL_TEXTURE_2D, GL_TEXTURE_2D, kETC2RGB,
         Call("glCompressedTexSubImage2D", {GL_TEXTURE_2D, 2, 4, 8, 16, 12, GL_COMPRESSED_RGB8_ETC2, 96, d})},
        {GL_TEXTURE_3D, GL_TEXTURE_3D, kTextureRGBA8,
         Call("glTexSubImage3D", {GL_TEXTURE_3D, 2, 4, 8, 1, 16, 12, 3, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_2D_ARRAY, kTextureRGBA8,
         Call("glTexSubImage3D", {GL_TEXTURE_2D_ARRAY, 2, 4, 8, 1, 16, 12, 3, GL_RGBA, GL_UNSIGNED_BYTE, d})},
        {GL_TEXTURE_2D_ARRAY, GL_TEXTURE_2D_ARRAY, kETC2RGB,
         Call("glCompressedTexSubImage3D",
              {GL_TEXTURE_2D_ARRAY, 2, 4, 8, 1, 16, 12, 3, GL_COMPRESSED_RGB8_ETC2, 96, d})},
        // A cube face is bound as its cube map.
        {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP, kTextureRGBA8,
         Call("glTexSubImage2D", {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, 2, 4, 8, 16, 12, GL_RGBA, GL_UNSIGNED_BYTE, d})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call.name);
        // Texture 3 occupies the unit in every case, so the upload has to bind 6 and afterwards
        // put 3 back.
        m_Layer->BindTexture(0, 3, GL_TEXTURE_2D);
        m_Fake.calls.clear();
        m_Layer->UploadTextureSubImage(6, c.target, c.format, 2, 4, 8, 1, 16, 12, 3, 96, &data);
        EXPECT_EQ(m_Fake.calls, (Trace{Call("glBindTexture", {double(c.bound), 6}), c.call,
                                       Call("glBindTexture", {GL_TEXTURE_2D, 3})}));
    }
}

// Buffer binds are skipped when the layer's record already shows the buffer on that target, so the
// second copy between the same pair issues the copy alone. The offsets are source first, then
// destination, then the size.
TEST_F(FakeBufferTest, BufferCopiesAndUnbindsGoThroughTheBindingRecords)
{
    m_Layer->CopyBufferSubData(4, 5, 16, 32, 64);
    m_Layer->CopyBufferSubData(4, 5, 0, 0, 8);
    m_Layer->UnbindBuffer(kBufferArray);
    const Trace expected = {
        Call("glBindBuffer", {GL_COPY_WRITE_BUFFER, 5}),
        Call("glBindBuffer", {GL_COPY_READ_BUFFER, 4}),
        Call("glCopyBufferSubData", {GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 16, 32, 64}),
        Call("glCopyBufferSubData", {GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, 8}),
        // The array kind is replaced by the update kind.
        Call("glBindBuffer", {GL_COPY_WRITE_BUFFER, 0}),
    };
    EXPECT_EQ(m_Fake.calls, expected);
    // The unbind updated the record of the copy-write target only; the copy-read target still
    // holds buffer 4.
    EXPECT_EQ(m_Layer->GetBoundBuffer(kBufferCopyWrite), 0u);
    EXPECT_EQ(m_Layer->GetBoundBuffer(kBufferCopyRead), 4u);
}
} // namespace
} // namespace glestest

namespace glestest
{
namespace
{
// Allocation without storage on the fake driver: level 1, or a Vivante GPU's
// S3TC rows.
TEST(AllocateTextureStorageGLES, WithoutStorageLevel0IsSpecifiedPerFace)
{
    struct Case
    {
        const char* name;
        bool vivante;
        GLenum target;
        int format;
        // The expected specification calls. An empty trace means the allocation is refused with a
        // log message.
        Trace specify;
    };
    Trace cube;
    // Each face is a separate 2D image and needs its own call, in order from POSITIVE_X. The cast
    // to double is required because a run-time integer inside braces would be a narrowing
    // conversion.
    for (int face = 0; face < 6; ++face)
        cube.push_back(Call("glTexImage2D", {double(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, GL_RGBA, 8, 8, 0,
                                             GL_RGBA, GL_UNSIGNED_BYTE, 0}));
    Trace compressedCube;
    for (int face = 0; face < 6; ++face)
        compressedCube.push_back(Call("glCompressedTexImage2D", {double(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0,
                                                                 GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, 0, 0}));
    // The same depth of 4 is passed to every case and only the 3D target uses it. A compressed 2D
    // array has no path without storage, so the last case expects no call.
    const Case cases[] = {
        {"level 1, cube", false, GL_TEXTURE_CUBE_MAP, kTextureRGBA8, cube},
        {"level 1, 3D",
         false,
         GL_TEXTURE_3D,
         kTextureRGBA8,
         {Call("glTexImage3D", {GL_TEXTURE_3D, 0, GL_RGBA, 8, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, 0})}},
        {"Vivante, compressed 2D",
         true,
         GL_TEXTURE_2D,
         90,
         {Call("glCompressedTexImage2D", {GL_TEXTURE_2D, 0, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 8, 0, 0, 0})}},
        {"Vivante, compressed cube", true, GL_TEXTURE_CUBE_MAP, 90, compressedCube},
        {"Vivante, compressed 2D array", true, GL_TEXTURE_2D_ARRAY, 90, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ResetGlobalCaps();
        FakeGLES fake;
        fake.AsES(c.vivante ? 3 : 2, 0);
        // Has to be set before Init, where the layer learns which driver it runs on.
        if (c.vivante)
            fake.vendor = std::string("Vivante Corporation");
        ApiLayerGLES layer;
        layer.SetProcLookup(&FakeGLES::Lookup);
        {
            LogCapture quiet;
            layer.Init(c.vivante ? 2 : 1);
        }
        layer.Reset(nullptr);
        layer.BindTexture(0, 5, c.target);
        fake.calls.clear();
        LogCapture console;
        layer.AllocateTextureStorage(5, c.target, c.format, 1, 8, 8, 4);
        // Filter settings and other calls are left out, but the glTexStorage calls are kept in, so
        // that wrongly taking the storage path would break the comparison.
        const Trace specified = CallsNamed(
            fake.calls, {"glTexImage2D", "glTexImage3D", "glCompressedTexImage2D", "glTexStorage2D", "glTexStorage3D"});
        EXPECT_EQ(specified, c.specify);
        EXPECT_EQ(console.Text().find("has no texture storage") != std::string::npos, c.specify.empty());
    }
    ResetGlobalCaps();
}
} // namespace
} // namespace glestest
