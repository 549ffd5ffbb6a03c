/*
 * Runs the image filter and blit code over a recording graphics device and checks what reached it:
 * draws, quad vertices, copied shader properties and logged messages. The fixture loads the
 * built-in shaders, creates the temporary texture pool and installs a callback that turns a copied
 * property sheet into plain values the tests can search. The blit tests build small shaders whose
 * number of passes shows up as a number of draws. The chain tests hand DoRender filters that draw
 * nothing and write down their source, destination and the pool's in-use count, so a draw seen
 * there comes from the chain itself. That call list is shared by the whole program, so a chain
 * test clears it before it starts.
 */
#include "Runtime/Camera/ImageFilters.h"

#include "Runtime/Camera/GUIPixelGrid.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/OrthoMatrices.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture/RenderTextureManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/Runtime/Shaders/ShaderObjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace shaderobjecttest;

// What a copied sheet held: its texture and vector values by name.
struct SheetValues
{
    // Pairs rather than a map: the key is the index of a FastPropertyName, and entries stay in the
    // order the sheet gave them.
    std::vector<std::pair<int32_t, uint32_t>> textures;
    std::vector<std::pair<int32_t, Vector4f>> vectors;

    // Turns the name into its index and scans for it. A null result means the name was not in the
    // sheet, which differs from a vector of zeros. The pointer leads into this object's own
    // storage, so it goes stale once the recorded sheets are cleared or grow.
    const Vector4f* Vector(const char* name) const
    {
        FastPropertyName id;
        id.Init(name);
        for (const auto& [key, value] : vectors)
            if (key == id.index)
                return &value;
        return nullptr;
    }
    // Name and texture ID must match in the same entry, so the right texture under another name
    // does not count.
    bool HasTexture(const char* name, uint32_t texture) const
    {
        FastPropertyName id;
        id.Init(name);
        for (const auto& [key, value] : textures)
            if (key == id.index && value == texture)
                return true;
        return false;
    }
};

// The built-in shaders and test shaders in the script mapper over the
// recording device, with the temporary pool.
class ImageFilterTest : public ShaderObjectTest
{
protected:
    // The order matters: the base fixture and the mapper come first because the loop adds the
    // built-in shaders to that mapper, and the surface owner map is set up before the pool is
    // created. TearDown undoes the last two in reverse.
    void SetUp() override
    {
        ShaderObjectTest::SetUp();
        mapper = &InstallMapper();
        // The array and depth copies are left out: the tests add shaders of
        // their own by those names, found on a later try.
        for (const WrittenShader& shader : builtins)
            if (shader.name != "Hidden/VR/BlitCopyFromTexArray" && shader.name != "Hidden/BlitCopyDepth")
                if (Shader* object = PPtr<Shader>(IDOf("Library/corva default resources", shader.identifier)).Resolve())
                    mapper->AddShader(*object, core::string(shader.name.c_str()));
        device.shaderActive[kShaderStageVertex] = true;
        // The tests ask for half-float and depth textures as well as plain ones, so the
        // capabilities are opened up for all formats instead of relying on what they held before.
        GetGraphicsCaps().maxRenderTextureSize = 4096;
        for (bool& supported : GetGraphicsCaps().supportsRenderTextureFormat)
            supported = true;
        StaticVertexFormat::InitializeAll();
        RenderTexture::InitializeSurfaceOwnerMap();
        CreateRenderTextureManager();
        // Copies the values out while the callback runs, so a test can look at them after the blit
        // has returned. The entries of one kind lie between its start and the start of the next
        // kind, which is why the loops end at the kind plus one.
        device.propertiesCopied = [this](const ShaderPropertySheet& sheet)
        {
            SheetValues values;
            for (int i = sheet.GetKindStart(kShaderParamTexture); i < sheet.GetKindStart(kShaderParamTexture + 1); ++i)
                values.textures.emplace_back(sheet.GetName(i).index, sheet.GetTextureValue(i).texEnv.textureID);
            for (int i = sheet.GetKindStart(kShaderParamVector); i < sheet.GetKindStart(kShaderParamVector + 1); ++i)
                values.vectors.emplace_back(sheet.GetName(i).index, sheet.GetVector(i));
            sheets.push_back(values);
        };
        pool = &GetRenderTextureManager();
    }
    void TearDown() override
    {
        // The callback captures this fixture, so it is taken off the device before anything else
        // is torn down. The active texture is then reset while the pool still exists.
        device.propertiesCopied = nullptr;
        RenderTexture::SetActive(nullptr);
        DestroyRenderTextureManager();
        RenderTexture::CleanupSurfaceOwnerMap();
        ShaderObjectTest::TearDown();
    }

    // A test shader of one normal pass per entry (true: its program is refused).
    Shader& TestShader(const char* name, std::initializer_list<bool> refused, bool addToMapper = true)
    {
        SerializedSubShader subShader;
        for (bool refuse : refused)
        {
            SerializedPass pass = NormalPass("P");
            // Replaces the pass's first vertex subprogram with an unsupported one; the rest of the
            // pass stays as NormalPass made it.
            if (refuse)
                pass.m_Programs[kProgramVertex].m_SubPrograms[0] = GlslSubProgram(kBlobUnsupported);
            subShader.m_Passes.push_back(pass);
        }
        SerializedShader parsed = ShaderOf(name, {subShader});
        SerializedProperty mainTex;
        mainTex.m_Name = "_MainTex";
        mainTex.m_Type = SerializedProperty::kTexture;
        mainTex.m_DefTexture.m_DefaultName = "white";
        mainTex.m_DefTexture.m_TexDim = 2;
        parsed.m_PropInfo.m_Props.push_back(mainTex);
        Shader& shader = Load(parsed);
        if (addToMapper)
            mapper->AddShader(shader, core::string(name));
        return shader;
    }

    // Takes a colour or depth-format texture from the pool with no separate depth buffer. The
    // texture is not handed back, so tests that watch the pool count compare against a baseline
    // taken after these calls.
    RenderTexture* Temp(int width, int height, int format = kRTFormatARGB32)
    {
        return pool->GetTempBuffer(width, height, 0, format, 0, 1, 1);
    }

    // Reads back the vertices of one recorded draw from the first stream's buffer. A vertex is 20
    // bytes, five floats for x, y, z, u and v, so a quad starting at vertex 4 is read from byte
    // 80. A draw that was not recorded makes at() throw, which fails the test instead of reading
    // past the end.
    std::vector<BlitQuadVertex> QuadOf(size_t draw) const
    {
        const auto& recorded = device.draws.at(draw);
        const DrawBuffersRange& range = recorded.ranges.at(0);
        const std::vector<uint8_t>& bytes = RecordingGfxDevice::BufferBytes(recorded.streams.at(0).buffer);
        std::vector<BlitQuadVertex> vertices(range.vertexCount);
        std::memcpy(vertices.data(), bytes.data() + size_t(range.baseVertex + range.firstVertex) * 20,
                    vertices.size() * 20);
        return vertices;
    }

    ScriptMapper* mapper = nullptr;
    RenderTextureManager* pool = nullptr;
    std::vector<SheetValues> sheets;
    ShaderPassContext context;
};

// Compares exactly, without a tolerance, because a saved matrix that is put back should have the
// very same values.
bool Same(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Filters that write down what they got.
struct FilterCall
{
    int filter;
    RenderTexture* source;
    RenderTexture* dest;
    // The pool's count at the moment the filter ran, which shows the temporaries held during the
    // chain and not just after it.
    size_t inUse;
};
std::vector<FilterCall> s_Calls;

// The template number gives otherwise equal filters separate function addresses and is stored with
// the call, so the order can be checked. The first argument is ignored, which is why the tests may
// pass null for it.
template <int N> void RecordFilter(Object*, Object* source, Object* dest)
{
    s_Calls.push_back(FilterCall{N, static_cast<RenderTexture*>(source), static_cast<RenderTexture*>(dest),
                                 GetRenderTextureManager().GetInUseCount()});
}
} // namespace

TEST_F(ImageFilterTest, PassMinusOneDrawsEveryPassAndABadPassDrawsNothing)
{
    Material* material = Material::CreateMaterial(TestShader("Test/TwoPasses", {false, false}), 61);
    RenderTexture* source = Temp(64, 64);
    RenderTexture* dest = Temp(64, 64);
    ImageFilters::BlitMaterial(context, source, dest, 0, material, -1, kBlitRebindDestination, -1);
    EXPECT_EQ(2u, device.draws.size());
    device.draws.clear();
    ImageFilters::BlitMaterial(context, source, dest, 0, material, 1, kBlitRebindDestination, -1);
    EXPECT_EQ(1u, device.draws.size());

    device.draws.clear();
    device.calls.clear();
    LogCapture capture;
    // With two passes the valid numbers are 0 and 1, so 2 is the first one past the end. The calls
    // were cleared beforehand, so the missing projection call shows that the pass is checked
    // before the matrices are changed.
    ImageFilters::BlitMaterial(context, source, dest, 0, material, 2, kBlitRebindDestination, -1);
    EXPECT_EQ(1u,
              capture.Count("Invalid pass number (2) for Graphics.Blit (Material \"Test/TwoPasses\" with 2 passes)"))
        << capture.Text();
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(0u, device.CountOf("SetProjectionMatrix")) << "matrices untouched";
}

TEST_F(ImageFilterTest, TheQuadCoversTheSourceAndFlipsForANegativeTexelHeight)
{
    Material* material = Material::CreateMaterial(TestShader("Test/One", {false}), 61);
    RenderTexture* dest = Temp(32, 32);
    RenderTexture* upright = Temp(32, 32);
    RenderTexture* flipped = Temp(16, 16);
    // Forces a negative texel height, and the assertion below confirms it, since the flip checked
    // later depends on that sign.
    flipped->CorrectVerticalTexelSize(false);
    ASSERT_LT(flipped->GetTexelSize().y, 0.0f);
    ImageFilters::BlitMaterial(context, upright, dest, 0, material, -1, kBlitRebindDestination, -1);
    ImageFilters::BlitMaterial(context, flipped, dest, 0, material, -1, kBlitRebindDestination, -1);
    ASSERT_EQ(2u, device.draws.size());
    const std::vector<BlitQuadVertex> a = QuadOf(0), b = QuadOf(1);
    ASSERT_EQ(4u, a.size());
    ASSERT_EQ(4u, b.size());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(0.1f, a[i].z);
        EXPECT_FLOAT_EQ(a[i].x, a[i].u) << "the unit square maps onto the whole source";
        EXPECT_FLOAT_EQ(a[i].y, a[i].v);
        // For the flipped source the corner at y = 0 samples v = 1 and the corner at y = 1 samples
        // v = 0, while u is left as it was.
        EXPECT_FLOAT_EQ(1.0f - b[i].y, b[i].v) << "flipped";
    }

    // A padded texture shows only its used part.
    Texture2D& padded = Make<Texture2D>();
    ASSERT_TRUE(padded.InitTexture(48, 24, kTexFormatRGBA32, 0, 1, -1, 0));
    padded.SetLightmapFormat(6);
    // The check applies only when the texture on the device is wider than its data. With 48 texels
    // of data in a device width of 64, the right edge would sample u = 48 / 64 = 0.75 instead of
    // 1, so the padding stays out of view.
    if (padded.GetGPUWidth() != padded.GetDataWidth())
    {
        device.draws.clear();
        ImageFilters::BlitMaterial(context, &padded, dest, 0, material, -1, kBlitRebindDestination, -1);
        const std::vector<BlitQuadVertex> p = QuadOf(0);
        EXPECT_FLOAT_EQ(48.0f / float(padded.GetGPUWidth()), p[2].u);
    }
}

TEST_F(ImageFilterTest, MainTextureAndScaleOffsetVectorsGoWithTheDrawExceptOnRenderers2And3)
{
    Material* material = Material::CreateMaterial(TestShader("Test/One", {false}), 61);
    RenderTexture* source = Temp(64, 32);
    RenderTexture* dest = Temp(64, 32);
    const Vector2f scale(0.5f, 2.0f), offset(0.25f, -1.0f);
    // Scale and offset go in as two pairs and come out packed in one vector, scale in x and y,
    // offset in z and w: (0.5, 2, 0.25, -1). Four distinct numbers make any swapped component
    // show.
    ImageFilters::BlitMaterial(context, source, dest, 0, material, -1, kBlitRebindDestination, -1, &scale, &offset);
    ASSERT_EQ(1u, sheets.size());
    EXPECT_TRUE(sheets[0].HasTexture("_MainTex", source->GetTextureID().m_ID));
    for (const char* name : {"_MainTex_ST", "_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST",
                             "_LastCameraDepthTexture_ST", "_LastCameraDepthNormalsTexture_ST"})
    {
        const Vector4f* st = sheets[0].Vector(name);
        ASSERT_NE(nullptr, st) << name;
        EXPECT_EQ(Vector4f(0.5f, 2.0f, 0.25f, -1.0f), *st) << name;
    }

    for (int renderer : {2, 3})
    {
        // Emptied on each round so that index 0 is the sheet of the blit just made and not one
        // left from the previous renderer.
        sheets.clear();
        device.SetRendererForTest(renderer);
        ImageFilters::BlitMaterial(context, source, dest, 0, material, -1, kBlitRebindDestination, -1, &scale, &offset);
        ASSERT_EQ(1u, sheets.size()) << renderer;
        EXPECT_EQ(nullptr, sheets[0].Vector("_CameraDepthTexture_ST")) << renderer;
    }
}

TEST_F(ImageFilterTest, AGrabPassDrawsTheQuadWithPositionAndUV)
{
    SerializedSubShader subShader;
    SerializedPass grab;
    // The grab pass comes first in the subshader, so its quad is draw 0 and the normal pass is
    // draw 1.
    grab.m_Type = SerializedPass::kTypeGrab;
    subShader.m_Passes.push_back(grab);
    subShader.m_Passes.push_back(NormalPass("P"));
    Shader& shader = Load(ShaderOf("Test/GrabThenNormal", {subShader}));
    Material* material = Material::CreateMaterial(shader, 61);
    ImageFilters::BlitMaterial(context, Temp(16, 16), Temp(16, 16), 0, material, -1, kBlitRebindDestination, -1);
    ASSERT_EQ(2u, device.draws.size());
    // 9 is 8 + 1, so exactly two vertex channels are bound for the grab pass, the position and UV
    // of the test's name.
    EXPECT_EQ(9u, device.draws[0].channelMask);
}

TEST_F(ImageFilterTest, MaterialKeywordsHoldForTheBlitOnly)
{
    Material* material = Material::CreateMaterial(TestShader("Test/One", {false}), 61);
    material->SetShaderKeywords("BLIT_TEST_KEYWORD");
    const int keyword = ShaderKeywordMap::Create("BLIT_TEST_KEYWORD");
    const int other = ShaderKeywordMap::Create("BLIT_OTHER_KEYWORD");
    // An unrelated keyword is switched on first so that the set to be restored is not empty. A
    // blit that simply cleared the keywords afterwards would pass the first check but fail the
    // comparison with the earlier set.
    context.keywords.Enable(other);
    const ShaderKeywordSet before = context.keywords;
    ImageFilters::BlitMaterial(context, Temp(16, 16), Temp(16, 16), 0, material, -1, kBlitRebindDestination, -1);
    EXPECT_EQ(1u, device.draws.size());
    EXPECT_FALSE(context.keywords.IsEnabled(keyword));
    EXPECT_TRUE(context.keywords == before);
}

TEST_F(ImageFilterTest, TheCopyPicksItsMaterialByTheSourceAndMissingShadersAreRetried)
{
    RenderTexture* dest = Temp(32, 32);
    RenderTexture* plain = Temp(32, 32);
    // Source and destination are the same texture, so there is nothing to copy and the call
    // returns without a draw.
    ImageFilters::Blit(context, plain, plain);
    EXPECT_TRUE(device.draws.empty()) << "onto itself";

    ImageFilters::Blit(context, plain, dest);
    ASSERT_EQ(1u, device.draws.size()) << "Hidden/BlitCopy has one pass";
    Material* copy = GetBlitCopyMaterial(false);
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(61u, copy->GetHideFlags());
    EXPECT_EQ(copy, GetBlitCopyMaterial(false)) << "made once";

    RenderTexture* depth = Temp(32, 32, kRTFormatDepth);
    RenderTexture* array = pool->GetTempBuffer(32, 32, 0, kRTFormatARGB32, kTempBuffer2DArray, 1, 1);
    ASSERT_NE(nullptr, array);
    device.draws.clear();
    {
        LogCapture capture;
        // SetUp kept both shaders out of the mapper, so these copies find no material. Each logs
        // its own message and draws nothing, and the failure must not be remembered, because the
        // same calls are made again below.
        ImageFilters::Blit(context, depth, dest);
        ImageFilters::Blit(context, array, dest);
        EXPECT_EQ(1u, capture.Count("Unable to use Blit. Shader is not yet initialized!")) << capture.Text();
        EXPECT_EQ(1u, capture.Count("Unable to use Blit from Texture Array. Shader is not yet initialized!"));
    }
    EXPECT_TRUE(device.draws.empty());

    // Found later: the next copies use them (two and three passes tell them apart).
    TestShader("Hidden/VR/BlitCopyFromTexArray", {false, false});
    TestShader("Hidden/BlitCopyDepth", {false, false, false});
    ImageFilters::Blit(context, array, dest);
    // The draws are not cleared between the two copies, so the numbers add up: 2 from the array
    // shader's passes, then 2 + 3 = 5 after the depth shader's.
    EXPECT_EQ(2u, device.draws.size());
    ImageFilters::Blit(context, depth, dest);
    EXPECT_EQ(5u, device.draws.size());
    EXPECT_EQ(std::string("Hidden/BlitCopyDepth"), GetBlitCopyDepthMaterial()->GetShader()->GetName());
}

TEST_F(ImageFilterTest, TheChainRunsThroughReleasedTemporariesAndKeepsItsFirstSource)
{
    s_Calls.clear();
    RenderTexture* source = Temp(64, 32);
    RenderTexture* dest = Temp(64, 32);
    // Taken after the source and destination were fetched, so the differences below count the
    // chain's own temporaries and nothing else.
    const size_t baseline = pool->GetInUseCount();
    dynamic_array<ImageFilter> filters(kMemTempAlloc);
    filters.push_back(ImageFilter{nullptr, &RecordFilter<0>, false, false});
    filters.push_back(ImageFilter{nullptr, &RecordFilter<1>, false, false});
    filters.push_back(ImageFilter{nullptr, &RecordFilter<2>, false, false});
    ImageFilters::DoRender(context, source, dest, filters);
    ASSERT_EQ(3u, s_Calls.size());
    EXPECT_EQ(source, s_Calls[0].source);
    ASSERT_NE(nullptr, s_Calls[0].dest);
    EXPECT_EQ(std::string("ImageEffects Temp"), s_Calls[0].dest->GetName());
    EXPECT_EQ(64, s_Calls[0].dest->GetDataWidth());
    EXPECT_EQ(0, s_Calls[0].dest->GetDesc().depthFormat);
    EXPECT_EQ(s_Calls[0].dest, s_Calls[1].source);
    EXPECT_EQ(s_Calls[1].dest, s_Calls[2].source);
    EXPECT_EQ(dest, s_Calls[2].dest);
    // The counts follow the hand-over. One temporary is out while filter 0 writes it, two while
    // filter 1 reads the first and writes the second, and one again while filter 2 reads the
    // second and writes straight into the destination. Releasing a temporary earlier would let the
    // pool give it out while a filter still reads it.
    EXPECT_EQ(baseline + 1, s_Calls[0].inUse);
    EXPECT_EQ(baseline + 2, s_Calls[1].inUse) << "the first temporary is the second filter's source";
    EXPECT_EQ(baseline + 1, s_Calls[2].inUse) << "the first went back after the second filter";
    EXPECT_EQ(baseline, pool->GetInUseCount()) << "the first source is never released";
    EXPECT_TRUE(device.draws.empty()) << "no copy";
}

TEST_F(ImageFilterTest, OneFilterInPlaceRendersIntoATemporaryAndCopiesBack)
{
    s_Calls.clear();
    RenderTexture* texture = Temp(32, 32);
    const size_t baseline = pool->GetInUseCount();
    dynamic_array<ImageFilter> filters(kMemTempAlloc);
    filters.push_back(ImageFilter{nullptr, &RecordFilter<0>, false, true});
    // Source and destination are one texture, so the filter cannot write straight to the
    // destination without overwriting what it reads. It gets a temporary instead, and the single
    // draw brings the result back.
    ImageFilters::DoRender(context, texture, texture, filters);
    ASSERT_EQ(1u, s_Calls.size());
    EXPECT_EQ(texture, s_Calls[0].source);
    EXPECT_NE(texture, s_Calls[0].dest);
    EXPECT_NE(nullptr, s_Calls[0].dest);
    EXPECT_EQ(1u, device.draws.size()) << "the copy back";
    EXPECT_EQ(baseline, pool->GetInUseCount());
}

TEST_F(ImageFilterTest, ATransformToLDRMakesEveryLaterTemporaryLDR)
{
    GraphicsSettings& settings = Make<GraphicsSettings>();
    // HDR is switched on for the active tier so that the first temporary can be half-float, which
    // gives the later change to LDR something to differ from.
    settings.GetTierSettings(GetGraphicsCaps().activeTier).useHDR = true;
    SetGameManager(kManagerGraphicsSettings, &settings);
    s_Calls.clear();
    RenderTexture* source = Temp(16, 16, kRTFormatARGBHalf);
    RenderTexture* dest = Temp(16, 16, kRTFormatARGBHalf);
    dynamic_array<ImageFilter> filters(kMemTempAlloc);
    filters.push_back(ImageFilter{nullptr, &RecordFilter<0>, false, false});
    filters.push_back(ImageFilter{nullptr, &RecordFilter<1>, true, false});
    filters.push_back(ImageFilter{nullptr, &RecordFilter<2>, false, false});
    // The last filter writes into the given destination, so a fourth one is needed for the third,
    // unmarked filter to get a temporary whose format can be checked.
    filters.push_back(ImageFilter{nullptr, &RecordFilter<3>, false, false});
    ImageFilters::DoRender(context, source, dest, filters);
    // Unregistered before the assertion that may leave the test early, so the manager slot is not
    // left pointing at this test's settings.
    SetGameManager(kManagerGraphicsSettings, nullptr);
    ASSERT_EQ(4u, s_Calls.size());
    EXPECT_EQ(kRTFormatARGBHalf, s_Calls[0].dest->GetDesc().colorFormat);
    EXPECT_FALSE(IsHDRRenderTextureFormat(RenderTextureFormat(s_Calls[1].dest->GetDesc().colorFormat)));
    EXPECT_FALSE(IsHDRRenderTextureFormat(RenderTextureFormat(s_Calls[2].dest->GetDesc().colorFormat)))
        << "not marked, still LDR";
}

TEST_F(ImageFilterTest, ATemporaryThatCannotBeMadeEndsTheChainWithAnErrorNotADrawToTheScreen)
{
    // The back buffer's temporaries are screen-sized: without a camera there is no size.
    s_Calls.clear();
    RenderTexture* dest = Temp(32, 32);
    dynamic_array<ImageFilter> filters(kMemTempAlloc);
    filters.push_back(ImageFilter{nullptr, &RecordFilter<0>, false, false});
    // Two filters force a temporary between them; the last one would write directly into the
    // destination.
    filters.push_back(ImageFilter{nullptr, &RecordFilter<1>, false, false});
    LogCapture capture;
    // A null source stands for the back buffer. The temporary is refused before filter 0 runs, so
    // the chain stops there, and the destination still gets the unfiltered screen through one
    // grab.
    ImageFilters::DoRender(context, nullptr, dest, filters);
    EXPECT_TRUE(s_Calls.empty()) << "no filter is handed a null destination";
    EXPECT_EQ(1u, capture.Count("a temporary render texture could not be created")) << capture.Text();
    EXPECT_EQ(1u, device.CountOf("GrabIntoRenderTexture")) << "the screen copied into the destination";
}

TEST_F(ImageFilterTest, MatrixStatesPutBackWhatTheyFoundAndViewportsAreRounded)
{
    Matrix4x4f view, projection, world;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    projection.SetOrtho(0.0f, 2.0f, 0.0f, 2.0f, -1.0f, 1.0f);
    world.SetTranslate(Vector3f(4.0f, 5.0f, 6.0f));
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    {
        DeviceViewProjMatricesState saved;
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        Matrix4x4f other;
        other.SetTranslate(Vector3f(7.0f, 7.0f, 7.0f));
        device.SetWorldMatrix(other);
    }
    EXPECT_TRUE(Same(view, device.GetViewMatrix()));
    EXPECT_TRUE(Same(projection, device.GetProjectionMatrix()));
    EXPECT_FALSE(Same(world, device.GetWorldMatrix())) << "the view-projection state leaves the world matrix alone";
    // The first block left another translation in the world matrix, so the known one is set again
    // before the state that does cover it is tried.
    device.SetWorldMatrix(world);
    {
        DeviceMVPMatricesState saved;
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        device.SetWorldMatrix(view);
    }
    EXPECT_TRUE(Same(world, device.GetWorldMatrix()));
    EXPECT_TRUE(Same(projection, device.GetProjectionMatrix()));

    // The fractions lie on both sides of a half. Rounding turns 20.6 into 21 where cutting off
    // would give 20, so the two can be told apart.
    SetViewportFromRect(Rectf(10.4f, 20.6f, 100.0f, 50.0f));
    EXPECT_EQ(RoundRectToInt(Rectf(10.4f, 20.6f, 100.0f, 50.0f)), device.GetViewport());
}
