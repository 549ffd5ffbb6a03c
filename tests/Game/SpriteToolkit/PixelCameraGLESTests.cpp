// A toolkit camera drawn headless on the OpenGL ES device on Mesa: a sprite
// from a small PNG atlas and a line of bitmap text from the same atlas, both
// through the built-in sprite shader, rendered by the engine camera whose
// projection the toolkit camera sets at native scale (16 pixels a unit on a
// 64 x 64 target that is also the native resolution). Texels land on whole
// pixels, so the frame matches the reference image texel for texel.

#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Game/SpriteToolkit/ToolkitGLESSupport.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
namespace
{
using glestest::At;
using glestest::Image;
using glestest::Pixel;

constexpr float kPixelsPerUnit = 16.0f;
constexpr float kAtlasSize = 32.0f;

// The glyphs of the atlas's bottom row: 5 x 7 texels, 6 apart.
const char kGlyphs[] = "HI!";

class ToolkitPixelCameraTest : public ToolkitGLESTest
{
protected:
    // The atlas PNG, sampled texel for texel.
    Texture2D& LoadAtlas()
    {
        std::ifstream file(std::string(TestDataFolder()) + "/sprites/toolkit-atlas-32x32.png", std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty());
        Texture2D& texture = m_Made.Make<Texture2D>();
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        EXPECT_TRUE(LoadImageIntoTexture(texture, bytes.data(), bytes.size(), 0, false));
        EXPECT_EQ(32, texture.GetDataWidth());
        return texture;
    }

    // A material over the sprite shader showing the atlas, as a script sees it.
    CorvaEngine::Material* AtlasMaterial(Texture2D& atlas, const char* name)
    {
        ::Material* material = ::Material::CreateMaterial(*m_SpriteShader, 0);
        m_Made.Keep(material);
        material->SetName(name);
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        material->SetTexture(mainTexture, &atlas);
        return static_cast<CorvaEngine::Material*>(GetOrCreateScriptingWrapper(material));
    }

    // Texel rectangle (x, y from the atlas's bottom, w, h) as glyph UVs.
    static PixFontChar* AtlasGlyph(float x, float y, float w, float h, float advance)
    {
        PixFontChar* glyph = Glyph(w / kPixelsPerUnit, x / kAtlasSize, advance / kPixelsPerUnit);
        glyph->posTopLeft = Vector3(0.0f, h / kPixelsPerUnit, 0.0f);
        glyph->uvTopLeft = Vector3(x / kAtlasSize, (y + h) / kAtlasSize, 0.0f);
        glyph->uvBottomRight = Vector3((x + w) / kAtlasSize, y / kAtlasSize, 0.0f);
        return glyph;
    }

    PixFontData* AtlasFont(CorvaEngine::Material* material)
    {
        GameObject* holder = MakeObject("Atlas font");
        auto* font = Script<PixFontData>(*holder);
        font->lineHeight = 8.0f / kPixelsPerUnit;
        font->characters = Nakri::Array<PixFontChar*>::New(128);
        for (int32_t c = 0; c < 128; ++c)
            font->characters->GetData()[c] = AtlasGlyph(0.0f, 0.0f, 0.0f, 0.0f, 6.0f);
        for (int32_t i = 0; kGlyphs[i] != 0; ++i)
            font->characters->GetData()[int32_t(kGlyphs[i])] = AtlasGlyph(6.0f * float(i), 0.0f, 5.0f, 7.0f, 6.0f);
        font->material = material;
        return font;
    }
};

TEST_F(ToolkitPixelCameraTest, ASpriteAndBitmapTextLandOnWholePixelsAtNativeScale)
{
    Texture2D& atlas = LoadAtlas();
    CorvaEngine::Material* spriteMaterial = AtlasMaterial(atlas, "Atlas page");
    CorvaEngine::Material* fontMaterial = AtlasMaterial(atlas, "Atlas font");

    // The atlas's upper-left 16 x 16 texels as a sprite one unit square
    // about its centre.
    PixSpriteDefinition* definition = QuadDefinition("quadrants", 1.0f, 1.0f);
    definition->vertexUvs = ArrayOf<Vector2>({{0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {0.5f, 1.0f}});
    definition->unitsPerTexel = Vector2(1.0f / kPixelsPerUnit, 1.0f / kPixelsPerUnit);
    PixSpriteCollectionData* collection = NewCollection({definition});
    collection->materials->GetData()[0] = spriteMaterial;
    definition->material = spriteMaterial;
    PixSprite* sprite = NewSprite(collection);
    // Pixels 8..23 across, 32..47 up.
    sprite->get_transform()->set_position(Vector3(-1.0f, 0.5f, 0.0f));

    PixTextMesh* text = NewTextMesh(AtlasFont(fontMaterial), "HI!", "Line");
    text->get_transform()->set_position(Vector3(-1.5f, -0.5f, 0.0f));

    PixCamera* camera = NewToolkitCamera("Camera",
                                         [](PixCamera* c)
                                         {
                                             c->nativeResolutionWidth = kSurfaceSize;
                                             c->nativeResolutionHeight = kSurfaceSize;
                                             c->cameraSettings->orthographicPixelsPerMeter = kPixelsPerUnit;
                                         });
    ::Camera& engineCamera = Native(camera);
    engineCamera.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    engineCamera.SetClearFlags(::Camera::kClearSolidColor);
    engineCamera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f));

    m_Device->BeginFrame();
    // As the frame loop starts a frame: the whole surface is the viewport.
    m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
    engineCamera.StandaloneRender(0, nullptr, core::string(), ::Camera::DefaultPerformRenderFunction::Instance());
    const Image image = glestest::ReadSurfacePixels();
    EXPECT_EQ(std::vector<std::string>(), Errors());

    // Rows count from the bottom. The sprite's quadrants are 8 pixels square
    // with the marked texel in its top-left pixel; each glyph column is one
    // pixel wide, 6 apart.
    const Pixel background{0, 0, 64, 255}, white{255, 255, 255, 255};
    ExpectProbes(image,
                 {
                     {"left of the sprite", 7, 36, background},
                     {"red quadrant, first pixel", 8, 32, {255, 0, 0, 255}},
                     {"green quadrant, last pixel", 23, 39, {0, 255, 0, 255}},
                     {"blue quadrant", 12, 42, {0, 0, 255, 255}},
                     {"yellow quadrant, last pixel", 23, 47, {255, 255, 0, 255}},
                     {"the marked texel", 8, 47, white},
                     {"above the sprite", 8, 48, background},
                     {"H, left stem bottom", 8, 16, white},
                     {"H, inside", 9, 21, background},
                     {"H, bar", 10, 19, white},
                     {"I, top bar", 14, 22, white},
                     {"between I and !", 19, 20, background},
                     {"!, dot", 22, 16, white},
                     {"!, gap", 22, 17, background},
                     {"above the line", 8, 23, background},
                 },
                 2);

    ExpectReferenceImage(image, "toolkit-camera-64x64.png", "CORVA_WRITE_TOOLKIT_REFERENCE", "ToolkitCamera");
}
} // namespace
} // namespace SpriteToolkitTests
