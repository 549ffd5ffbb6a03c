// The game's built content drawn headless on the OpenGL ES device on Mesa:
// the echo material's fade by vertex age, and sprites of a built collection
// shown by toolkit sprites. The shaders go through their stored form first,
// as the player loads them.

#include "Game/Scripts/GameLiterals.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Game/SpriteToolkit/ToolkitGLESSupport.h"
#include "tests/TestSupport/WrittenShaderReader.h"
#include "tools/DataBuilder/BuildObjects.h"
#include "tools/DataBuilder/ContentAssets.h"
#include "tools/DataBuilder/ContentSprites.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
namespace
{
using glestest::At;
using glestest::Image;
using glestest::Pixel;

class ContentGLESTest : public ToolkitGLESTest
{
protected:
    void SetUp() override
    {
        ToolkitGLESTest::SetUp();
        if (m_Device == nullptr)
            return;
        std::vector<std::string> errors;
        const std::string content = std::string(TestDataFolder()) + "/../../Content";
        ASSERT_TRUE(BuildShaders(content, m_Content, m_Assets, errors) &&
                    BuildSprites(content, m_Content, m_Assets, errors))
            << testing::PrintToString(errors);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            DestroyMade();
            m_Content.DestroyAll();
        }
        ToolkitGLESTest::TearDown();
    }

    // The material's shader loaded from the bytes its entry is written as,
    // as the player loads it; the material then uses the loaded one and
    // builds its properties as after a load.
    Material& Loaded(const char* name)
    {
        auto* material = dynamic_cast<Material*>(m_Assets.Find(name));
        EXPECT_NE(nullptr, material) << name;
        const ContentAssets::Entry* entry = nullptr;
        for (const ContentAssets::Entry& candidate : m_Assets.GetEntries())
            if (candidate.object == material->GetShader())
                entry = &candidate;
        EXPECT_NE(nullptr, entry) << name;
        EXPECT_EQ(kShaderClassID, entry->rawClassID);
        WrittenShader written;
        written.output.data = entry->rawData;
        Shader& shader = m_Made.Make<Shader>();
        ReadWrittenShader(written, shader);
        EXPECT_TRUE(shader.IsSupported()) << name;
        EXPECT_EQ(std::string(material->GetShader()->GetName()), std::string(shader.GetName()));
        material->SetShader(&shader);
        material->AfterLoad(0);
        return *material;
    }

    // Quads of four vertices each (bottom left, bottom right, top left, top
    // right) drawn by a mesh renderer with the material.
    void ShowQuads(const char* name, const std::vector<Vector3f>& positions, const std::vector<ColorRGBA32>& colours,
                   Material& material)
    {
        std::vector<uint32_t> indices;
        for (uint32_t base = 0; base < positions.size(); base += 4)
            indices.insert(indices.end(), {base, base + 2, base + 1, base + 2, base + 3, base + 1});
        Mesh& mesh = m_Made.Make<Mesh>();
        mesh.SetVertices(positions.data(), uint32_t(positions.size()));
        mesh.SetColors32(colours.data(), uint32_t(colours.size()));
        mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
        GameObject* holder = MakeObject(name, false);
        AddComponent(*holder, &TypeRecords::MeshFilter);
        AddComponent(*holder, &TypeRecords::MeshRenderer);
        holder->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
        MeshRenderer* renderer = holder->QueryComponent<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(material.GetInstanceID(), 0);
        holder->SetActive(true);
    }

    PixCamera* NativeCamera(float pixelsPerUnit)
    {
        PixCamera* camera = NewToolkitCamera("Camera",
                                             [&](PixCamera* c)
                                             {
                                                 c->nativeResolutionWidth = kSurfaceSize;
                                                 c->nativeResolutionHeight = kSurfaceSize;
                                                 c->cameraSettings->orthographicPixelsPerMeter = pixelsPerUnit;
                                             });
        ::Camera& engineCamera = Native(camera);
        engineCamera.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        engineCamera.SetClearFlags(::Camera::kClearSolidColor);
        engineCamera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
        return camera;
    }

    Image Render(PixCamera* camera)
    {
        m_Device->BeginFrame();
        m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
        Native(camera).StandaloneRender(0, nullptr, core::string(), ::Camera::DefaultPerformRenderFunction::Instance());
        return glestest::ReadSurfacePixels();
    }

    BuildObjects m_Content;
    ContentAssets m_Assets;
};

// Five quads in a row, 16 pixels apart, each written at its own game time
// (its vertices' z); the material's time is 10 and the lifetime 2.
TEST_F(ContentGLESTest, EchoesFadeByVertexAgeAndAreGoneAtTheLifetime)
{
    Material& echo = Loaded("Materials/Echo");
    FastPropertyName time, lifetime;
    time.Init("_EchoTime");
    lifetime.Init("_EchoLifetime");

    struct Quad
    {
        const char* what;
        float written;
        // The premultiplied colour times the remaining life squared.
        float expected;
    };
    const Quad quads[] = {
        {"age 0", 10.0f, 1.0f},
        {"half the lifetime", 9.0f, 0.25f},
        {"at the lifetime", 8.0f, 0.0f},
        {"past the lifetime", 7.0f, 0.0f},
        {"written after now", 11.0f, 1.0f},
    };
    std::vector<Vector3f> positions;
    std::vector<ColorRGBA32> colours;
    for (size_t q = 0; q < std::size(quads); ++q)
    {
        // Pixels 2 + 12q .. 12 + 12q across (16 pixels a unit, x from -2).
        const float x0 = -2.0f + (2.0f + 12.0f * float(q)) / 16.0f, x1 = x0 + 10.0f / 16.0f;
        const float z = quads[q].written;
        positions.insert(positions.end(), {{x0, -0.5f, z}, {x1, -0.5f, z}, {x0, 0.5f, z}, {x1, 0.5f, z}});
        colours.insert(colours.end(), 4, ColorRGBA32(200, 100, 40, 255));
    }
    ShowQuads("Echoes", positions, colours, echo);
    PixCamera* camera = NativeCamera(16.0f);

    echo.SetFloat(time, 10.0f);
    echo.SetFloat(lifetime, 2.0f);
    const Image image = Render(camera);
    EXPECT_EQ(std::vector<std::string>(), Errors());
    for (size_t q = 0; q < std::size(quads); ++q)
    {
        SCOPED_TRACE(quads[q].what);
        const Pixel got = At(image, 7 + 12 * int(q), 32);
        const int expected[3] = {int(200 * quads[q].expected + 0.5f), int(100 * quads[q].expected + 0.5f),
                                 int(40 * quads[q].expected + 0.5f)};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(expected[c], int(got[c]), 2) << "channel " << c;
    }
    // Echoes add up where they cross and leave the background black.
    EXPECT_EQ((Pixel{0, 0, 0, 255}), At(image, 7, 50));

    // No lifetime at all: nothing shows.
    echo.SetFloat(lifetime, 0.0f);
    const Image none = Render(camera);
    for (size_t q = 0; q < std::size(quads); ++q)
        EXPECT_EQ(0, int(At(none, 7 + 12 * int(q), 32)[0])) << quads[q].what;
}

// The fader's colour alpha runs below 0 and past 1 while it fades: the
// flash shows the colour at most fully and never takes light away.
TEST_F(ContentGLESTest, TheScreenFlashClampsItsAlpha)
{
    Material& flash = Loaded("Materials/ScreenFlash");
    FastPropertyName colour;
    colour.Init(GameLiterals::MaterialColourProperty);
    ShowQuads("Fader", {{-2.0f, -2.0f, 0.0f}, {2.0f, -2.0f, 0.0f}, {-2.0f, 2.0f, 0.0f}, {2.0f, 2.0f, 0.0f}},
              std::vector<ColorRGBA32>(4, ColorRGBA32(255, 255, 255, 255)), flash);
    PixCamera* camera = NativeCamera(16.0f);
    Native(camera).SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
    struct Case
    {
        float alpha;
        Pixel expected;
    };
    const Case cases[] = {
        {2.5f, {255, 0, 0, 255}},
        {0.5f, {128, 0, 128, 255}},
        {-0.5f, {0, 0, 255, 255}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.alpha);
        flash.SetColor(colour, ColorRGBAf(1.0f, 0.0f, 0.0f, c.alpha));
        ExpectProbes(Render(camera), {{"the middle", 32, 32, c.expected}}, 2);
    }
    EXPECT_EQ(std::vector<std::string>(), Errors());
}

// Two sprites of the game's collection by name, at native scale: the stone
// and the left footprint, compared with the reference picture.
TEST_F(ContentGLESTest, TheGameCollectionsSpritesDrawThroughTheToolkit)
{
    Loaded("Materials/SpritesGame");
    // The atlas reaches the device as a loaded texture does.
    auto* atlas = dynamic_cast<Texture2D*>(m_Assets.Find("Textures/GameAtlas"));
    ASSERT_NE(nullptr, atlas);
    atlas->AfterLoad(0);
    auto* collection =
        Nakri::Cast<PixSpriteCollectionData>(static_cast<MonoBehaviour*>(m_Assets.Find("Sprites/Game"))->GetInstance());
    ASSERT_NE(nullptr, collection);
    PixSprite* stone = NewSprite(collection, collection->GetSpriteIdByName(System::String::New("stone")), "Stone");
    stone->get_transform()->set_position(CorvaEngine::Vector3(-0.08f, 0.08f, 0.0f));
    PixSprite* print =
        NewSprite(collection, collection->GetSpriteIdByName(System::String::New("footprint_left")), "Print");
    print->get_transform()->set_position(CorvaEngine::Vector3(0.08f, 0.0f, 0.0f));
    const Image image = Render(NativeCamera(200.0f));
    EXPECT_EQ(std::vector<std::string>(), Errors());

    const Pixel black{0, 0, 0, 255};
    ExpectProbes(image,
                 {
                     {"stone, middle", 20, 52, {217, 219, 224, 255}},
                     {"stone, its crease", 17, 41, {128, 133, 143, 255}},
                     {"beside the stone", 4, 36, black},
                     {"print, sole", 48, 44, {255, 255, 255, 255}},
                     {"print, heel", 48, 12, {255, 255, 255, 255}},
                     {"print, between the toes", 35, 57, black},
                     {"below everything", 16, 8, black},
                 },
                 3);

    ExpectReferenceImage(image, "content-game-sprites-64x64.png", "CORVA_WRITE_CONTENT_REFERENCE",
                         "ContentGameSprites");
}
} // namespace
} // namespace SpriteToolkitTests
