// Sprite renderers drawn headless on the OpenGL ES device on Mesa: a 16 x 16
// texture whose nine border regions have distinct colours, generated into a
// nine-slice and a tiled mesh, drawn through the textured GUI shader as the
// data builder writes it and compared with reference images; and a new
// renderer drawn through the default sprite material the graphics settings
// name.

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/SpriteDrawing.h"
#include "Runtime/Graphics/SpriteRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/DeviceTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/MesaSceneObjects.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuiltinShaders.h"
#include "tools/DataBuilder/SpriteMaterialWriter.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace glestest
{
namespace
{
// One colour per border region of the texture, row by row from the bottom.
const uint8_t kRegionColors[9][3] = {
    {255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0}, {255, 255, 255},
    {0, 255, 255}, {255, 0, 255}, {255, 128, 0}, {128, 0, 255},
};

const Pixel kGreyPixel{128, 128, 128, 255};

class MesaSpriteRendererTest : public MesaDeviceTest
{
protected:
    void SetUp() override
    {
        MesaDeviceTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        EnsureGameObjectTestEngine();
        StartRendererClassHooks();
        StartShaderRuntimeForScene();
        CreateSpriteMaskStencilStates();
        LoadTextureShader();
    }

    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            SetGameManager(kManagerGraphicsSettings, nullptr);
            m_Queue.Reset(0);
            for (int32_t id : m_GameObjects)
                if (Object* object = GetObjectTable()->Find(id))
                    DestroyObjectChecked(static_cast<GameObject*>(object));
            m_Sprites.DestroyAll();
            m_Objects.DestroyAll();
            StopShaderRuntimeForScene();
        }
        MesaDeviceTest::TearDown();
    }

    Shader* LoadBuiltinShader(const char* name) { return glestest::LoadBuiltinShader(m_Objects, name); }

    void LoadTextureShader()
    {
        Shader* shader = LoadBuiltinShader("Hidden/Internal-GUITexture");
        ASSERT_NE(nullptr, shader);
        m_Material = Material::CreateMaterial(*shader, 0);
        m_Objects.Keep(m_Material);
    }

    // 16 x 16 texels at 16 per unit with 4-texel borders, nearest sampling.
    Sprite& MakeRegionSprite()
    {
        std::vector<ColorRGBA32> pixels(16 * 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
            {
                const int region = (y < 4 ? 0 : y < 12 ? 1 : 2) * 3 + (x < 4 ? 0 : x < 12 ? 1 : 2);
                // The middle's right half is grey, so that tiles show.
                static const uint8_t kGrey[3] = {128, 128, 128};
                const uint8_t* c = region == 4 && x >= 8 ? kGrey : kRegionColors[region];
                pixels[size_t(y) * 16 + size_t(x)] = ColorRGBA32(c[0], c[1], c[2], 255);
            }
        Sprite& sprite = m_Sprites.Make(Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 16.0f);
        Texture2D& texture = m_Sprites.MakeTexture(pixels.data(), 16, 16);
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        texture.UpdateImageDataDontTouchMipmap();
        // Placed as a file places a sprite that fills its texture: texels
        // from positions in units about the pivot.
        SpriteRenderData& rd = sprite.GetRenderData();
        rd.texture = PPtr<Texture2D>(&texture);
        rd.textureRect = Rectf(0, 0, 16, 16);
        rd.uvTransform = Vector4f(16, 8, 16, 8);
        rd.downscaleMultiplier = 1.0f;
        SetSpriteBorder(sprite, Vector4f(4, 4, 4, 4));
        return sprite;
    }

    SpriteRenderer& MakeRenderer(Sprite& sprite, int32_t drawMode, const Vector2f& size)
    {
        GameObject* gameObject = CreateGameObject("Sprite", "Transform", nullptr);
        m_GameObjects.push_back(gameObject->GetInstanceID());
        SpriteRenderer& renderer =
            *static_cast<SpriteRenderer*>(AddComponent(*gameObject, &TypeRecords::SpriteRenderer));
        renderer.SetSprite(&sprite);
        // The textured shader doubles the vertex colour.
        renderer.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
        renderer.SetDrawMode(drawMode);
        renderer.SetSize(size);
        return renderer;
    }

    // The renderer's node drawn alone over the surface, which spans -2..2
    // on both axes.
    Image Draw(SpriteRenderer& renderer) { return Draw(renderer, *m_Material); }

    Image Draw(SpriteRenderer& renderer, Material& material)
    {
        EXPECT_TRUE(renderer.PrepareRenderData());
        m_Queue.Reset(1);
        RenderNodeRequest request{&renderer, 0.0f, 0, &m_Queue.GetMainThreadPages()};
        const int32_t index = renderer.FillRenderNode(m_Queue, request);
        EXPECT_EQ(0, index);
        StartFrame(ColorRGBAf(0, 0, 0, 1));
        Matrix4x4f projection;
        projection.SetOrtho(-2.0f, 2.0f, -2.0f, 2.0f, -1.0f, 100.0f);
        m_Device->SetProjectionMatrix(projection);
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetViewMatrix(identity);
        m_Device->SetWorldMatrix(identity);
        if (index >= 0)
        {
            Shader* shader = material.GetShader();
            const int32_t channels = material.SetPass(0, GetGlobalShaderPassContext(),
                                                      shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
            RenderNodeDrawArgs args{0, uint32_t(channels)};
            RenderNode* nodes = m_Queue.GetNodes();
            nodes[index].render(nodes, index, &args);
        }
        return ReadFrame();
    }

    void Compare(const char* name, const Image& image)
    {
        const std::string reference = std::string(TestDataFolder()) + "/sprites/" + name + ".png";
        if (std::getenv("CORVA_WRITE_SPRITE_REFERENCE") != nullptr)
        {
            ASSERT_TRUE(WritePNG(reference, image));
        }
        Image expected;
        ASSERT_TRUE(ReadPNG(reference, expected)) << reference;
        EXPECT_TRUE(MatchesImage(name, image, expected, 2));
    }

    static Pixel Region(int region)
    {
        return Pixel{kRegionColors[region][0], kRegionColors[region][1], kRegionColors[region][2], 255};
    }

    TestSprites m_Sprites;
    SceneObjects m_Objects;
    std::vector<int32_t> m_GameObjects;
    Material* m_Material = nullptr;
    RenderNodeQueue m_Queue{kMemTempAlloc};
};

TEST_F(MesaSpriteRendererTest, ASlicedSpriteKeepsItsCornersAndStretchesItsMiddle)
{
    Sprite& sprite = MakeRegionSprite();
    SpriteRenderer& renderer = MakeRenderer(sprite, kSpriteDrawModeSliced, Vector2f(3, 2));
    const Image image = Draw(renderer);
    Compare("sliced-3x2", image);
    // 16 pixels per unit: the mesh spans x 8..56 and y 16..48, its corners 4
    // pixels square.
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(image, 7, 30)) << "left of the mesh";
    EXPECT_EQ(Region(0), At(image, 9, 17));
    EXPECT_EQ(Region(2), At(image, 54, 17));
    EXPECT_EQ(Region(8), At(image, 54, 46));
    EXPECT_EQ(Region(3), At(image, 10, 32)) << "the left border stays 4 pixels wide";
    EXPECT_EQ(Region(4), At(image, 12, 32));
    EXPECT_EQ(Region(4), At(image, 31, 32)) << "the middle stretched: half white";
    EXPECT_EQ(kGreyPixel, At(image, 32, 32)) << "and half grey";
    EXPECT_EQ(kGreyPixel, At(image, 51, 43));
}

TEST_F(MesaSpriteRendererTest, ATiledSpriteRepeatsItsMiddle)
{
    Sprite& sprite = MakeRegionSprite();
    // The middle column's 2 units take 4 whole tiles of 0.5; the middle row's
    // 1 unit 2 tiles.
    SpriteRenderer& renderer = MakeRenderer(sprite, kSpriteDrawModeTiled, Vector2f(2.5f, 1.5f));
    const Image image = Draw(renderer);
    Compare("tiled-2.5x1.5", image);
    // x spans 12..52, y 20..44.
    EXPECT_EQ(Region(0), At(image, 13, 21));
    EXPECT_EQ(Region(8), At(image, 51, 43));
    // Tiles of 8 pixels from x 16 on: 4 white, 4 grey.
    for (int x : {16, 24, 32, 40})
    {
        EXPECT_EQ(Region(4), At(image, x, 30)) << x;
        EXPECT_EQ(kGreyPixel, At(image, x + 4, 36)) << x;
    }
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(image, 53, 30));
}

// The graphics settings name the data builder's default sprite material; a
// renderer made afterwards takes it and draws the texture times its colour
// times the material's tint, blended over the frame.
TEST_F(MesaSpriteRendererTest, ANewSpriteRendererDrawsThroughTheDefaultSpriteMaterial)
{
    Shader* shader = LoadBuiltinShader("Sprites/Default");
    ASSERT_NE(nullptr, shader);
    Material* material = NewSpritesDefaultMaterial(*shader);
    ASSERT_NE(nullptr, material);
    m_Objects.Keep(material);
    GraphicsSettings& graphics = m_Objects.Make<GraphicsSettings>();
    graphics.m_SpritesDefaultMaterial.instanceID = material->GetInstanceID();
    SetGameManager(kManagerGraphicsSettings, &graphics);

    Sprite& sprite = MakeRegionSprite();
    GameObject* gameObject = CreateGameObject("Sprite", "Transform", nullptr);
    m_GameObjects.push_back(gameObject->GetInstanceID());
    SpriteRenderer& renderer = *static_cast<SpriteRenderer*>(AddComponent(*gameObject, &TypeRecords::SpriteRenderer));
    ASSERT_EQ(1, renderer.GetMaterialCount());
    ASSERT_EQ(material->GetInstanceID(), renderer.GetMaterialID(0));
    renderer.SetSprite(&sprite);
    // At its own size the nine-slice mesh maps texels to pixels one to one.
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    renderer.SetSize(Vector2f(1, 1));

    FastPropertyName tint;
    tint.Init("_Color");
    struct Case
    {
        ColorRGBAf vertex;
        ColorRGBAf tint;
        // Of the texel, per channel, over black.
        float scale[3];
    };
    const Case cases[] = {
        {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(1, 1, 1, 1), {1.0f, 1.0f, 1.0f}},
        {ColorRGBAf(1, 1, 1, 0.5f), ColorRGBAf(1, 1, 1, 1), {0.5f, 0.5f, 0.5f}},
        {ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 1, 1, 0.5f), {0.0f, 0.5f, 0.5f}},
        {ColorRGBAf(1, 0, 1, 1), ColorRGBAf(1, 1, 1, 1), {1.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "vertex alpha " << c.vertex.a << ", tint " << c.tint.r << " " << c.tint.a);
        renderer.SetColor(c.vertex);
        material->SetColor(tint, c.tint);
        Material* drawn = PPtr<Material>(renderer.GetMaterialID(0)).Resolve();
        ASSERT_EQ(material, drawn);
        const Image image = Draw(renderer, *drawn);
        // One unit of 16 pixels about the centre: x and y 24..40.
        EXPECT_EQ((Pixel{0, 0, 0, 255}), At(image, 23, 30)) << "left of the sprite";
        EXPECT_EQ((Pixel{0, 0, 0, 255}), At(image, 40, 30)) << "right of the sprite";
        for (const auto& [x, y, region] : {std::tuple{25, 25, 0}, std::tuple{38, 25, 2}, std::tuple{30, 30, 4},
                                           std::tuple{25, 38, 6}, std::tuple{38, 38, 8}})
        {
            const Pixel got = At(image, x, y);
            const uint8_t* texel = kRegionColors[region];
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(texel[i] * c.scale[i], got[size_t(i)], 2.0) << "(" << x << ", " << y << ") channel " << i;
        }
    }
}
} // namespace
} // namespace glestest
