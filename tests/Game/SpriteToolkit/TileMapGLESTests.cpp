// A tile map drawn headless on the OpenGL ES device on Mesa through the
// built-in sprite shader and a toolkit camera at 16 pixels a unit (one
// atlas texel a pixel): tiles of two materials, one mirrored, one turned,
// under a colour gradient.

#include "Game/SpriteToolkit/TileMap/PixTileMap.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Graphics/Image/ImageLoading.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "tests/Game/SpriteToolkit/ToolkitGLESSupport.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace SpriteToolkitTests
{
namespace
{
using glestest::Image;
using PixToolkit::PixTileMap;
using PixToolkit::PixTileMapData;
using PixToolkit::PixTileMapLayerSettings;

// Adds the atlas and its materials to the headless device fixture. Both textures and materials are
// handed to the fixture's list of made objects, which keeps track of them for the test.
class TileMapGLESTest : public ToolkitGLESTest
{
protected:
    Texture2D& LoadTileAtlas()
    {
        std::ifstream file(std::string(TestDataFolder()) + "/sprites/toolkit-atlas-32x32.png", std::ios::binary);
        // A file that cannot be opened gives no bytes, and the failure then shows up in the image
        // loading check below. The extra brackets keep this from being parsed as a function
        // declaration.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Texture2D& texture = m_Made.Make<Texture2D>();
        // Nearest filtering gives each pixel the colour of one texel; blending across the block
        // borders would spoil the exact colours expected later.
        texture.SetFilterMode(kTexFilterNearest);
        texture.SetWrapMode(kTexWrapClamp);
        EXPECT_TRUE(LoadImageIntoTexture(texture, bytes.data(), bytes.size(), 0, false));
        return texture;
    }
    CorvaEngine::Material* TileMaterial(Texture2D& atlas, const char* name)
    {
        ::Material* material = ::Material::CreateMaterial(*m_SpriteShader, 0);
        m_Made.Keep(material);
        material->SetName(name);
        FastPropertyName mainTexture;
        mainTexture.Init("_MainTex");
        material->SetTexture(mainTexture, &atlas);
        // The toolkit's fields take the scripting object, so the native material's wrapper is
        // returned.
        return static_cast<CorvaEngine::Material*>(GetOrCreateScriptingWrapper(material));
    }
};

TEST_F(TileMapGLESTest, TilesOfTwoMaterialsMirroredTurnedAndShaded)
{
    Texture2D& atlas = LoadTileAtlas();
    CorvaEngine::Material* first = TileMaterial(atlas, "First page");
    // Both materials use the same atlas, so the pixels cannot tell the pages apart; the submesh
    // count further down does that.
    CorvaEngine::Material* second = TileMaterial(atlas, "Second page");
    // The atlas's upper-left 16 x 16 block over a cell: blue (a white texel
    // in its corner) upper left, yellow upper right, red lower left, green
    // lower right.
    auto quadrants = [](const char* name, CorvaEngine::Material* material, int32_t page)
    {
        PixSpriteDefinition* d = QuadDefinition(name, 1.0f, 1.0f, 0.5f, 0.5f);
        // The corners are listed lower left, lower right, upper left, upper right. V runs from 0.5
        // to 1, which selects the upper half of the atlas, and U from 0 to 0.5 its left half.
        d->vertexUvs = ArrayOf<Vector2>({{0.0f, 0.5f}, {0.5f, 0.5f}, {0.0f, 1.0f}, {0.5f, 1.0f}});
        d->material = material;
        d->materialIndex = page;
        return d;
    };
    PixSpriteCollectionData* collection =
        NewCollection({quadrants("a", first, 0), quadrants("b", second, 1)}, 2, "Tiles");
    // The material list and the definitions must name the same materials: entry 0 serves page 0
    // and entry 1 serves page 1.
    collection->materials->GetData()[0] = first;
    collection->materials->GetData()[1] = second;
    collection->definitions->GetData()[0]->material = first;
    collection->definitions->GetData()[1]->material = second;

    auto* data = CorvaEngine::ScriptableObject::CreateInstance<PixTileMapData>();
    Adopt(data);
    data->tileSize = Vector3(1.0f, 1.0f, 0.0f);
    auto* settings = PixToolkit::PixTileMapNew<PixTileMapLayerSettings>();
    settings->layerHash = 1;
    data->layerSettings->Add(settings);

    // Created inactive, so that the component does not start up before its collection, asset and
    // size are set.
    GameObject* gameObject = MakeObject("Map", false);
    auto* map = Script<PixTileMap>(*gameObject);
    map->spriteCollection = collection;
    map->data = data;
    map->width = map->height = 4;
    map->chunkSizeX = map->chunkSizeY = 4;
    // Activation comes after all the fields. The render root is read right after it and is handed
    // over for clean-up along with the test's other objects.
    gameObject->SetActive(true);
    Adopt(map->renderRoot.Get());
    map->SetTile(0, 0, 0, 0);
    map->SetTile(1, 0, 0, 0);
    map->SetTileFlags(1, 0, 0, int32_t(PixToolkit::PixTileFlags::FlipX));
    map->SetTile(2, 0, 0, 0);
    // A quarter turn clockwise: the red lower left block moves to the upper left, and the blue
    // upper left block to the upper right.
    map->SetTileFlags(2, 0, 0, int32_t(PixToolkit::PixTileFlags::Rotate90));
    map->SetTile(3, 0, 0, 1);
    map->SetTile(1, 2, 0, 1);
    // Corner colours fall from white at x 0 to half grey at x 4.
    for (int32_t y = 0; y <= 4; ++y)
        for (int32_t x = 0; x <= 4; ++x)
        {
            // Four cells need five corners a side. The shade falls by an eighth per corner: 1,
            // 0.875, 0.75, 0.625 and 0.5.
            const float c = 1.0f - 0.125f * float(x);
            map->colorGrid->SetColor(x, y, CorvaEngine::Color(c, c, c, 1.0f));
        }
    // Setting colours marks no chunk dirty, but the tiles set above did, so this one build picks
    // up both.
    map->Build();
    // One submesh for each material used in the chunk.
    EXPECT_EQ(NativeMesh(map->LayerAt(0)->GetChunk(0, 0)->mesh.Get()).GetSubMeshCount(), 2u);

    PixCamera* camera = NewToolkitCamera("Camera",
                                         [&](PixCamera* c)
                                         {
                                             c->nativeResolutionWidth = kSurfaceSize;
                                             c->nativeResolutionHeight = kSurfaceSize;
                                             c->cameraSettings->orthographicPixelsPerMeter = 16.0f;
                                         });
    ::Camera& engineCamera = Native(camera);
    // The view is centred on the 4 x 4 map, so at 16 pixels a unit cell (x, y) starts at pixel
    // (16x, 16y), counted from the lower left.
    engineCamera.GetGameObject().GetTransformPtr()->SetPosition(Vector3f(2.0f, 2.0f, -10.0f));
    engineCamera.SetClearFlags(::Camera::kClearSolidColor);
    engineCamera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.25f, 1.0f));
    m_Device->BeginFrame();
    m_Device->SetViewport(RectInt(0, 0, kSurfaceSize, kSurfaceSize));
    engineCamera.StandaloneRender(0, nullptr, core::string(), ::Camera::DefaultPerformRenderFunction::Instance());
    const Image image = glestest::ReadSurfacePixels();
    EXPECT_EQ(std::vector<std::string>(), Errors());

    // The shade at a pixel centre: the two vertex shades of its tile's
    // columns (8-bit), interpolated across the tile.
    auto shade = [](int px)
    {
        // Pixel 2 is in column 0, whose vertex shades are 255 and 223 after the cut to whole
        // numbers. Its centre lies at 2.5 / 16 of the tile, so the result is 255 - 32 * 0.15625 =
        // 250.
        const int column = px / 16;
        const float left = float(int32_t((1.0f - 0.125f * float(column)) * 255.0f));
        const float right = float(int32_t((1.0f - 0.125f * float(column + 1)) * 255.0f));
        const float t = (float(px % 16) + 0.5f) / 16.0f;
        return uint8_t(left + (right - left) * t + 0.5f);
    };
    auto red = [&](int px) { return glestest::Pixel{shade(px), 0, 0, 255}; };
    auto green = [&](int px) { return glestest::Pixel{0, shade(px), 0, 255}; };
    auto blue = [&](int px) { return glestest::Pixel{0, 0, shade(px), 255}; };
    auto yellow = [&](int px) { return glestest::Pixel{shade(px), shade(px), 0, 255}; };
    // The camera's blue of 0.25 becomes 63.75 in 8 bits, which rounds to 64.
    const glestest::Pixel background{0, 0, 64, 255};
    // The probes keep away from the block borders, 8 pixels into each tile, and from the white
    // corner texel. Each tile has blocks probed that its flip or turn would move, and the empty
    // cell must show the background.
    ExpectProbes(image,
                 {
                     {"plain: red lower left", 2, 4, red(2)},
                     {"plain: green lower right", 13, 4, green(13)},
                     {"plain: blue upper left", 3, 12, blue(3)},
                     {"mirrored: green lower left", 18, 4, green(18)},
                     {"mirrored: red lower right", 29, 4, red(29)},
                     {"mirrored: yellow upper left", 18, 12, yellow(18)},
                     {"turned: red upper left", 34, 12, red(34)},
                     {"turned: blue upper right", 45, 12, blue(45)},
                     {"turned: green lower left", 34, 4, green(34)},
                     {"turned: yellow lower right", 45, 4, yellow(45)},
                     {"second page: red lower left", 50, 4, red(50)},
                     {"second page, row 2: yellow upper right", 29, 44, yellow(29)},
                     {"an empty cell", 8, 24, background},
                 },
                 3);
    // The probes name the tile that went wrong; the comparison with the stored picture covers the
    // pixels between them.
    ExpectReferenceImage(image, "tile-map-64x64.png", "CORVA_WRITE_TOOLKIT_REFERENCE", "TileMap");
}
} // namespace
} // namespace SpriteToolkitTests
