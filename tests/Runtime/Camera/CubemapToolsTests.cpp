/*
 * Draws cube-map blends and mip blurs on a recording command device, then reads back from its log
 * what was drawn. A test makes cube textures, clears the device's records so that only the call
 * under test remains, runs a cube tool and compares return value, quads and filter mode. Targets
 * and faces are rebuilt from the logged calls, depths from the recorded vertices. The last fixture
 * starts with a mapper that lacks the cube shaders, to show that a failed lookup is not
 * remembered.
 */
#include "Runtime/Camera/CubemapTools.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture/RenderTexture.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "tests/Runtime/Graphics/CommandBufferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace commandbuffertest
{
namespace
{
// The cube tools over the built-in shaders of the repository.
class CubemapToolsTest : public CommandBufferTest
{
protected:
    // Returns a created cube target with color only. The flags must be in the descriptor before
    // Create, as they decide whether there is a mip chain: a size of 8 with mips gives levels 8,
    // 4, 2 and 1.
    RenderTexture* Cube(int32_t size, bool mips, bool autoMips = false)
    {
        RenderTexture& cube = Make<RenderTexture>();
        RenderTextureDesc desc;
        desc.width = desc.height = size;
        desc.dimension = kTexDimCUBE;
        desc.depthFormat = kDepthFormatNone;
        desc.flags = (mips ? uint32_t(kRTFlagMipMap) : 0u) | (autoMips ? uint32_t(kRTFlagAutoGenerateMips) : 0u);
        cube.SetRenderTextureDesc(desc);
        cube.AfterLoad(0);
        cube.Create();
        return &cube;
    }

    // The (mip, face) of every face quad drawn, from the targets bound before each.
    std::vector<std::pair<int, int>> Quads() const
    {
        std::vector<std::pair<int, int>> quads;
        // A quad drawn before any target is bound shows up as (-1, -1) and so fails a comparison
        // with real levels and faces.
        std::pair<int, int> bound{-1, -1};
        for (const std::string& call : commandDevice.calls)
        {
            std::istringstream words(call);
            std::string name;
            words >> name;
            if (name == "SetRenderTargetsImpl")
            {
                std::string count, color, depth;
                // Mip and face are the fourth and fifth words after the call's name. They stay in
                // force for later quads until the next bind.
                words >> count >> color >> depth >> bound.first >> bound.second;
            }
            else if (name == "ImmediateBegin")
                quads.push_back(bound);
        }
        return quads;
    }

    // The depth of each quad's first vertex.
    std::vector<float> QuadDepths() const
    {
        std::vector<float> depths;
        // A quad is four vertices, so a step of 4 lands on the first vertex of the next one.
        for (size_t i = 0; i < commandDevice.immediateVertices.size(); i += 4)
            depths.push_back(commandDevice.immediateVertices[i].z);
        return depths;
    }
};

// With automatic mips only level 0 is expected, although the texture has the full chain; the
// levels below it are left to the generation.
TEST_F(CubemapToolsTest, ABlendWritesEveryFaceOfEveryMipUnlessTheDestinationHasOneLevel)
{
    RenderTexture* source = Cube(8, false);
    struct Case
    {
        const char* name;
        bool mips, autoMips;
        int levels;
    };
    for (const Case& c :
         {Case{"mips", true, false, 4}, Case{"no mips", false, false, 1}, Case{"automatic mips", true, true, 1}})
    {
        SCOPED_TRACE(c.name);
        RenderTexture* dest = Cube(8, c.mips, c.autoMips);
        commandDevice.calls.clear();
        commandDevice.immediateVertices.clear();
        EXPECT_TRUE(CubemapBlend(source, source, dest, 0.25f));
        std::vector<std::pair<int, int>> expected;
        // Mips are the outer loop: (0, 0) to (0, 5) come before (1, 0), and the comparison is
        // sensitive to that order. Four levels make 24 quads, one level makes 6.
        for (int mip = 0; mip < c.levels; ++mip)
            for (int face = 0; face < 6; ++face)
                expected.emplace_back(mip, face);
        EXPECT_EQ(Quads(), expected);
        for (float z : QuadDepths())
            EXPECT_EQ(z, kCubemapFaceDepth) << "one depth for every blended face";
    }
}

// The result is 1 only in the case that blurs all six faces down to the last level with two
// separate textures, and only there does the filter become 2. Calls that draw less, or nothing,
// give 0 and leave the filter at 0.
TEST_F(CubemapToolsTest, TheBlurWalksTheLevelsItIsGivenAndEndsTrilinearOnlyForAFinishedChain)
{
    struct Case
    {
        const char* name;
        int32_t size;
        uint32_t faceMask, firstMip, lastMip;
        bool sameTexture, convolve;
        int result;
        size_t quads;
        int32_t filter;
    };
    // A last mip of uint32_t(-1) means down to the end of the chain. Mask 63 has the bits of all
    // six faces and 31 lacks bit 5, so that case draws 5 quads a level: 15 for the blur and 10 for
    // the copy. With one texture for both roles there is no copy back, which leaves the 18 blur
    // quads.
    const Case cases[] = {
        // Four levels: blur 1-3 into alternating textures, copy back levels 1 and 3.
        {"all levels", 8, 63, 1, uint32_t(-1), false, false, 1, 6 * 3 + 6 * 2, 2},
        {"a 1x1 cube", 1, 63, 1, uint32_t(-1), false, false, 0, 0, 0},
        {"first level beyond the chain", 8, 63, 9, uint32_t(-1), false, false, 0, 0, 0},
        {"no face five", 8, 31, 1, uint32_t(-1), false, false, 0, 5 * 3 + 5 * 2, 0},
        {"one texture", 8, 63, 1, uint32_t(-1), true, false, 0, 6 * 3, 0},
        {"one level", 8, 63, 1, 1, false, false, 0, 6 + 6, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderTexture* cube = Cube(c.size, true);
        RenderTexture* scratch = c.sameTexture ? cube : Cube(c.size, true);
        commandDevice.calls.clear();
        commandDevice.immediateVertices.clear();
        EXPECT_EQ(CubemapBlurMips(cube, scratch, 1, c.faceMask, c.firstMip, c.lastMip, c.convolve), c.result);
        EXPECT_EQ(Quads().size(), c.quads);
        EXPECT_EQ(cube->GetSettings().m_FilterMode, c.filter);
        const std::vector<float> depths = QuadDepths();
        // Depth falls by one step a quad across the whole call, through levels and copies alike.
        // Subtracting step by step repeats the same float rounding, which the exact comparison
        // needs; a start minus i times the step could differ in the last bits.
        float expectedDepth = kCubemapFaceDepth;
        for (size_t i = 0; i < depths.size(); ++i)
        {
            EXPECT_EQ(depths[i], expectedDepth) << i;
            expectedDepth -= kCubemapFaceDepthStep;
        }
    }
}

// Checks the level formula alone first, then a whole blur with convolution on a 64-wide cube,
// which has levels 0 to 6.
TEST_F(CubemapToolsTest, TheConvolutionSamplesTheLevelsOfItsFormula)
{
    // For a 64-wide cube: B = (u/6)^1.9 x 128, level (k - 1) + (B - 2^k) / 2^k, 7 at the last level.
    float s = 0.0f;
    for (int32_t u = 1; u <= 6; ++u)
    {
        // The fraction is summed in float rather than computed as u / 6, so that its rounding
        // error goes into the power too.
        s += 0.16666667f;
        // The last level is set apart: the formula would give about 6 there, since B reaches about
        // 128 and k is 7.
        float expected = 7.0f;
        if (u < 6)
        {
            const double b = double(float(std::pow(double(s), 1.9) * 128.0));
            int k = 8;
            // Finds the largest k whose power of two is not above B. For u = 1, B is about 4.25,
            // so k is 2 and the level is 1 + 0.25 / 4, about 1.06.
            while (std::ldexp(1.0, k) > b)
                --k;
            expected = float(k - 1 + (b - std::ldexp(1.0, k)) / std::ldexp(1.0, k));
        }
        EXPECT_NEAR(CubemapConvolutionLevel(64, u), expected, 1e-4f) << u;
    }

    RenderTexture* cube = Cube(64, true);
    RenderTexture* scratch = Cube(64, true);
    commandDevice.calls.clear();
    // Starting the blur at level 2 still counts as finished, because it runs to the end with all
    // faces. The quads come to 30 + 30 + 36 = 96.
    EXPECT_EQ(CubemapBlurMips(cube, scratch, 1, 63, 2, uint32_t(-1), true), 1);
    // Blur of levels 2-6, the chain copied into scratch (levels 0, 1, 2, 4, 6), then each level resampled.
    EXPECT_EQ(Quads().size(), size_t(6 * 5 + 6 * 5 + 6 * 6));
    EXPECT_EQ(scratch->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(cube->GetSettings().m_FilterMode, 2);
}

// A blur that cannot run returns -1, distinct from the 0 of one that ran without finishing the
// chain or had no level to do.
TEST_F(CubemapToolsTest, MissingTexturesShadersOrAnInvalidDeviceDrawNothing)
{
    RenderTexture* cube = Cube(8, true);
    EXPECT_EQ(CubemapBlurMips(nullptr, cube, 0, 63, 1, 1, false), -1);
    EXPECT_EQ(CubemapBlurMips(cube, nullptr, 0, 63, 1, 1, false), -1);
    EXPECT_FALSE(CubemapBlend(cube, cube, nullptr, 1.0f));

    // An invalid device: the frame begun is ended again.
    commandDevice.validState = false;
    // Outside a frame, the tools have to begin one themselves. The two calls below therefore log
    // two begins, and two matching ends although both fail.
    commandDevice.SetInsideFrameForTest(false);
    commandDevice.calls.clear();
    EXPECT_EQ(CubemapBlurMips(cube, cube, 0, 63, 1, 1, false), -1);
    EXPECT_FALSE(CubemapBlend(cube, cube, cube, 1.0f));
    EXPECT_EQ(commandDevice.CountOf("BeginFrame"), 2u);
    EXPECT_EQ(commandDevice.CountOf("EndFrame"), 2u);
    EXPECT_EQ(commandDevice.CountOf("ImmediateBegin"), 0u);
    commandDevice.validState = true;
}

// Without the built-in shaders in the script mapper, then with them.
class CubemapToolsWithoutShadersTest : public CubemapToolsTest
{
protected:
    // The mapper is installed without adding any shader to it; the test body adds them halfway
    // through.
    void SetUp() override
    {
        CommandBufferTest::SetUp();
        mapper = &InstallMapper();
    }
};

TEST_F(CubemapToolsWithoutShadersTest, MissingShadersAreLookedForAgainByTheNextCall)
{
    // Materials an earlier test made are kept for the run: gone, they are made again.
    std::vector<Object*> kept;
    // Matches go by a shader name that starts with Hidden/Cube. They are gathered first and
    // destroyed afterwards, so the object table is not changed while it is being walked.
    GetObjectTable()->ForEach(
        [&](int32_t, Object* object)
        {
            if (object->Is<Material>() && static_cast<Material*>(object)->GetShader() != nullptr &&
                std::string(static_cast<Material*>(object)->GetShader()->GetName()).rfind("Hidden/Cube", 0) == 0)
                kept.push_back(object);
        });
    for (Object* object : kept)
        DestroySingleObject(object);
    RenderTexture* cube = Cube(8, true);
    RenderTexture* scratch = Cube(8, true);
    EXPECT_FALSE(CubemapBlend(cube, cube, scratch, 0.5f));
    EXPECT_EQ(CubemapBlurMips(cube, scratch, 0, 63, 1, 1, false), -1);
    // Registers the built-in shaders under their names, skipping those that do not resolve to an
    // object. From here on a lookup by name can succeed.
    for (const WrittenShader& shader : builtins)
        if (Shader* object = PPtr<Shader>(IDOf("Library/corva default resources", shader.identifier)).Resolve())
            mapper->AddShader(*object, core::string(shader.name.c_str()));
    EXPECT_TRUE(CubemapBlend(cube, cube, scratch, 0.5f));
    // 0 and not 1, since only level 1 of the four-level chain is blurred; what matters is that it
    // is no longer -1.
    EXPECT_EQ(CubemapBlurMips(cube, scratch, 0, 63, 1, 1, false), 0);
}
} // namespace
} // namespace commandbuffertest
