// Baked and generated sprites drawn headless on the OpenGL ES device on
// Mesa through the built-in sprite shader and a toolkit camera at 16 pixels
// a unit: a static batch must draw what its sources drew, and a texture
// shown through a runtime collection must land texel for texel.

#include "Game/Scripts/GameLiterals.h"
#include "Game/SpriteToolkit/Batching/PixStaticSpriteBatcher.h"
#include "Game/SpriteToolkit/Sprites/PixSpriteFromTexture.h"
#include "Managed/CorvaEngine/ImageConversion.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "tests/Game/SpriteToolkit/ToolkitGLESSupport.h"

#include <png.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
namespace
{
using CorvaEngine::Matrix4x4;
using glestest::Image;
using glestest::Pixel;
using PixToolkit::PixBatchedSprite;
using PixToolkit::PixBatchedSpriteType;
using PixToolkit::PixSpriteFromTexture;
using PixToolkit::PixStaticSpriteBatcher;

// At this scale a one-unit quad covers 16 x 16 pixels, so a sprite showing 16 atlas texels a side
// lands one texel to a pixel. The font helper divides by the same number to turn glyph sizes in
// texels into units.
constexpr float kBatchPixelsPerUnit = 16.0f;

// Builds the scene from the bottom up: the atlas texture, a material over it, then sprite
// definitions or a font that point at that material, and last a camera. Render draws whatever is
// active at that moment, so a test chooses what a frame holds by switching objects on and off
// between calls.
class BatchGLESTest : public ToolkitGLESTest
{
protected:
    Texture2D& LoadAtlas()
    {
        std::ifstream file(std::string(TestDataFolder()) + "/sprites/toolkit-atlas-32x32.png", std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration. A file that can't be opened gives an empty vector, so the
        // expectation on the decode below is what reports it.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Texture2D& texture = m_Made.Make<Texture2D>();
        // Nearest filtering keeps neighbouring texels from blending, and clamping keeps samples at
        // the border from wrapping to the opposite edge; exact pixel comparisons need both.
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        EXPECT_TRUE(LoadImageIntoTexture(texture, bytes.data(), bytes.size(), 0, false));
        return texture;
    }
    // Each call makes a new material, even over the same atlas. Two collections built from two
    // calls therefore look alike but don't share a material, which is what splits a batch into
    // separate runs.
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
    // Two sprites over the atlas: its upper-left 16 x 16 texels and that
    // block's upper-left 8 x 8 quadrant, each one unit square.
    PixSpriteCollectionData* AtlasSprites(CorvaEngine::Material* material, const char* name)
    {
        PixSpriteDefinition* quadrants = QuadDefinition("quadrants", 1.0f, 1.0f);
        // Corners run lower left, lower right, upper left, upper right, with v growing upwards.
        // Half of 32 texels is 16, so this sprite shows one texel a pixel; the corner sprite spans
        // 0.25 * 32 = 8 texels over the same unit and shows each texel two pixels wide.
        quadrants->vertexUvs = ArrayOf<Vector2>({{0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {0.5f, 1.0f}});
        PixSpriteDefinition* corner = QuadDefinition("corner", 1.0f, 1.0f);
        corner->vertexUvs = ArrayOf<Vector2>({{0.0f, 0.75f}, {0.25f, 0.75f}, {0.0f, 1.0f}, {0.25f, 1.0f}});
        PixSpriteCollectionData* collection = NewCollection({quadrants, corner}, 1, name);
        // The material is set both in the collection's list and on each definition; the two must
        // name the same one.
        collection->materials->GetData()[0] = material;
        quadrants->material = material;
        corner->material = material;
        return collection;
    }
    PixFontData* AtlasFont(CorvaEngine::Material* material)
    {
        GameObject* holder = MakeObject("Atlas font");
        auto* font = Script<PixFontData>(*holder);
        font->lineHeight = 8.0f / kBatchPixelsPerUnit;
        // Indexed directly by character code, so 128 slots cover ASCII.
        font->characters = Nakri::Array<PixFontChar*>::New(128);
        // Takes x, width and height in atlas texels, measured from the atlas's bottom edge. For
        // 'I', the second glyph, x is 6 and w is 5, so u runs from 6/32 to 11/32, v from 7/32 down
        // to 0, and the quad is 5/16 of a unit wide.
        auto glyph = [](float x, float w, float h)
        {
            PixFontChar* g = Glyph(w / kBatchPixelsPerUnit, x / 32.0f, 6.0f / kBatchPixelsPerUnit);
            g->posTopLeft = Vector3(0.0f, h / kBatchPixelsPerUnit, 0.0f);
            g->uvTopLeft = Vector3(x / 32.0f, h / 32.0f, 0.0f);
            g->uvBottomRight = Vector3((x + w) / 32.0f, 0.0f, 0.0f);
            return g;
        };
        // Fills the whole table with zero-size glyphs first, so that no character code finds a
        // null entry; the glyphs that draw then replace three of them.
        for (int32_t c = 0; c < 128; ++c)
            font->characters->GetData()[c] = glyph(0.0f, 0.0f, 0.0f);
        const char glyphs[] = "HI!";
        // Glyph cells are 6 texels apart and 5 wide, leaving a one-texel gap. The loop ends at the
        // string's terminating zero.
        for (int32_t i = 0; glyphs[i] != 0; ++i)
            font->characters->GetData()[int32_t(glyphs[i])] = glyph(6.0f * float(i), 5.0f, 7.0f);
        font->material = material;
        return font;
    }
    PixCamera* Camera(float pixelsPerUnit)
    {
        PixCamera* camera = NewToolkitCamera("Camera",
                                             [&](PixCamera* c)
                                             {
                                                 c->nativeResolutionWidth = kSurfaceSize;
                                                 c->nativeResolutionHeight = kSurfaceSize;
                                                 c->cameraSettings->orthographicPixelsPerMeter = pixelsPerUnit;
                                             });
        ::Camera& engineCamera = Native(camera);
        // The sprites lie at z = 0, so the camera stands back from them along negative z.
        engineCamera.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        engineCamera.SetClearFlags(::Camera::kClearSolidColor);
        engineCamera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f));
        return camera;
    }
    // Draws one frame with this camera and returns the surface's pixels. The readback has to come
    // last, after the camera has drawn into the frame begun here.
    Image Render(PixCamera* camera)
    {
        m_Device->BeginFrame();
        m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
        Native(camera).StandaloneRender(0, nullptr, core::string(), ::Camera::DefaultPerformRenderFunction::Instance());
        return glestest::ReadSurfacePixels();
    }
};

// Draws three sprites and a line of text as separate objects, hides them, rebuilds the same
// content as batch entries, and compares the two frames.
TEST_F(BatchGLESTest, ABatchDrawsWhatItsSourcesDrew)
{
    Texture2D& atlas = LoadAtlas();
    PixSpriteCollectionData* first = AtlasSprites(AtlasMaterial(atlas, "First page"), "First");
    PixSpriteCollectionData* second = AtlasSprites(AtlasMaterial(atlas, "Second page"), "Second");
    PixFontData* font = AtlasFont(AtlasMaterial(atlas, "Font page"));
    PixCamera* camera = Camera(kBatchPixelsPerUnit);

    struct Source
    {
        PixSpriteCollectionData* collection;
        int32_t spriteId;
        Vector3 position;
    };
    // The order matters: the first collection appears on both sides of the second, so its two
    // sprites aren't adjacent and the batch needs a separate submesh for each.
    const std::vector<Source> sources = {
        {first, 0, Vector3(-1.5f, 1.0f, 0.0f)},
        {second, 1, Vector3(0.0f, 1.0f, 0.0f)},
        {first, 1, Vector3(1.5f, 1.0f, 0.0f)},
    };
    const Vector3 textPosition(-1.5f, -0.5f, 0.0f);
    std::vector<GameObject*> unbatched;
    for (const Source& s : sources)
    {
        PixSprite* sprite = NewSprite(s.collection, s.spriteId);
        sprite->get_transform()->set_position(s.position);
        unbatched.push_back(static_cast<GameObject*>(GetCachedNativePointer(sprite->get_gameObject())));
    }
    PixTextMesh* text = NewTextMesh(font, "HI!", "Line");
    text->get_transform()->set_position(textPosition);
    unbatched.push_back(static_cast<GameObject*>(GetCachedNativePointer(text->get_gameObject())));
    const Image sourcesFrame = Render(camera);
    EXPECT_EQ(std::vector<std::string>(), Errors());

    // Hidden, not destroyed: the batch frame must show the batch alone, since sources still
    // drawing would make the comparison pass without it. The text's data is still read below.
    for (GameObject* gameObject : unbatched)
        gameObject->SetActive(false);
    std::vector<PixBatchedSprite*> entries;
    for (const Source& s : sources)
    {
        auto* entry = static_cast<PixBatchedSprite*>(PixBatchedSprite::StaticClass()->New());
        entry->spriteCollection = s.collection;
        entry->spriteId = s.spriteId;
        entry->position = s.position;
        // Rotation and scale are left as a new entry has them, so the matrix adds only the
        // source's position.
        entry->relativeMatrix = Matrix4x4::TRS(s.position, entry->rotation, entry->localScale);
        entries.push_back(entry);
    }
    auto* textEntry = static_cast<PixBatchedSprite*>(PixBatchedSprite::StaticClass()->New());
    textEntry->type = PixBatchedSpriteType::TextMesh;
    // An index into the batcher's textMeshSettings, whose single element is set below to the
    // source text's own data.
    textEntry->textMeshIndex = 0;
    textEntry->set_Text(Text("HI!"));
    textEntry->relativeMatrix = Matrix4x4::TRS(textPosition, textEntry->rotation, textEntry->localScale);
    entries.push_back(textEntry);
    // Kept inactive until the entries and text settings are in place, because activation is what
    // makes the batcher build its mesh, and the mesh is read straight afterwards.
    GameObject* holder = MakeObject("Batch", false);
    auto* batcher = Script<PixStaticSpriteBatcher>(*holder);
    batcher->version = PixStaticSpriteBatcher::CurrentVersion;
    batcher->entries = ArrayOf<PixBatchedSprite*>(entries);
    batcher->textMeshSettings = ArrayOf<PixTextMeshData*>({text->data});
    holder->SetActive(true);
    Adopt(batcher->mesh.Get());
    // Three sprite runs (first, second, first) and the text's.
    EXPECT_EQ(NativeMesh(batcher->mesh.Get()).GetSubMeshCount(), 4u);
    const Image batchFrame = Render(camera);
    EXPECT_EQ(std::vector<std::string>(), Errors());

    // Guards against two empty frames matching. With the origin at the lower left of a 64-pixel
    // surface, (8, 48) is the first sprite's position: 32 - 1.5 * 16 = 8 and 32 + 1 * 16 = 48. (8,
    // 8) lies below the text, on bare background.
    EXPECT_NE(glestest::At(sourcesFrame, 8, 48), glestest::At(sourcesFrame, 8, 8)) << "the sources drew";
    EXPECT_TRUE(glestest::MatchesImage("StaticBatch", batchFrame, sourcesFrame, 1));
}

// A 128 x 64 texture in four coloured quadrants with a white corner block,
// encoded as PNG and decoded through the scripting API.
std::vector<uint8_t> QuadrantsPng()
{
    // Rows are stored top first, as PNG has them, while the probes on the rendered frame count y
    // from the bottom.
    constexpr int w = 128, h = 64;
    std::vector<uint8_t> pixels(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &pixels[(size_t(y) * w + size_t(x)) * 4];
            const bool top = y < h / 2, left = x < w / 2;
            // The white test comes first because the 8 x 8 block lies inside the red quadrant.
            const Pixel colour = x < 8 && y < 8 ? Pixel{255, 255, 255, 255}
                                 : top           ? (left ? Pixel{255, 0, 0, 255} : Pixel{0, 255, 0, 255})
                                                 : (left ? Pixel{0, 0, 255, 255} : Pixel{255, 255, 0, 255});
            std::copy(colour.begin(), colour.end(), p);
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call writes into a buffer
    // of that size, and the vector is then trimmed to the bytes written.
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr));
    bytes.resize(size);
    return bytes;
}

TEST_F(BatchGLESTest, ATextureShownThroughTheSpriteShaderLandsTexelForTexel)
{
    // The runtime collection finds its shader by name, so the mapping has to be in place before
    // the component is activated.
    auto& mapper = m_Made.Make<ScriptMapper>();
    SetGameManager(kManagerScriptMapper, &mapper);
    mapper.AddShader(*m_SpriteShader, GameLiterals::RuntimeSpriteShader);

    const std::vector<uint8_t> png = QuadrantsPng();
    auto* texture = static_cast<CorvaEngine::Texture2D*>(CorvaEngine::Texture2D::StaticClass()->New());
    // Starts at 4 x 4 on purpose of the width check below: 128 can only come from the decoded
    // image.
    texture->Construct(4, 4, CorvaEngine::TextureFormat::ARGB32, false);
    Adopt(texture);
    texture->set_name(Text("Quadrants"));
    ASSERT_TRUE(CorvaEngine::ImageConversion::LoadImage(
        texture, Nakri::Array<uint8_t>::NewCopying(int32_t(png.size()), png.data(), int32_t(png.size()))));
    ASSERT_EQ(texture->get_width(), 128);
    texture->Apply(false, false);

    // 64 texels a unit shown at 32 pixels a unit: each pixel two texels of
    // one block, centred on the camera.
    GameObject* gameObject = MakeObject("Shown", false);
    auto* component = Script<PixSpriteFromTexture>(*gameObject);
    component->texture = texture;
    component->sizing = PixToolkit::PixSpriteSizing::ForPixelsPerMeter(64.0f);
    gameObject->SetActive(true);
    ASSERT_TRUE(component->get_HasGeneratedCollection());
    Adopt(component->generatedCollection->get_gameObject());
    // The sprite's mesh is adopted separately from the generated collection, and only if the
    // component's object has a sprite.
    if (auto* sprite = component->get_gameObject()->GetComponent<PixSprite>())
        Adopt(sprite->mesh.Get());
    const Image image = Render(Camera(32.0f));
    // The manager slot is global, so it is cleared once the frame is drawn and doesn't keep
    // pointing at this test's mapper.
    SetGameManager(kManagerScriptMapper, nullptr);
    EXPECT_EQ(std::vector<std::string>(), Errors());

    // The camera's clear colour in bytes: 0.25 * 255 = 63.75, which rounds to 64.
    const Pixel background{0, 0, 64, 255};
    // The sprite is 128 / 64 = 2 units by 1, or 64 x 32 pixels, filling x 0 to 63 and y 16 to 47.
    // The white block shrinks to 4 x 4 pixels, x 0 to 3 and y 44 to 47, so x = 5 is already red.
    // Probes at y 15, 16, 47 and 48 catch a shift of a single row.
    ExpectProbes(image,
                 {
                     {"below the sprite", 32, 15, background},
                     {"red, upper left", 16, 40, {255, 0, 0, 255}},
                     {"green, upper right", 48, 40, {0, 255, 0, 255}},
                     {"blue, lower left", 16, 24, {0, 0, 255, 255}},
                     {"yellow, lower right", 48, 24, {255, 255, 0, 255}},
                     {"the white corner", 1, 46, {255, 255, 255, 255}},
                     {"beside the corner", 5, 46, {255, 0, 0, 255}},
                     {"bottom row", 63, 16, {255, 255, 0, 255}},
                     {"top row", 0, 47, {255, 255, 255, 255}},
                     {"above the sprite", 32, 48, background},
                 },
                 2);
    ExpectReferenceImage(image, "runtime-texture-sprite-64x64.png", "CORVA_WRITE_TOOLKIT_REFERENCE",
                         "RuntimeTextureSprite");
}
} // namespace
} // namespace SpriteToolkitTests
