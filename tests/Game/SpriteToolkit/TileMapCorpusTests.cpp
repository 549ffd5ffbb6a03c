/*
 * Writes the fields of a tile map asset and of a tile map component to bytes, reads them back into
 * fresh objects and checks that the values survive in order. The two byte runs are then joined
 * into one seed and passed to the exercise function that the second test runs over the stored
 * corpus. The fixture gives both tests a script mapper that knows the sprite shader. With a folder
 * named in the environment, the first test also saves the seed and several cut or altered forms of
 * it as corpus inputs.
 */
#include "fuzz/TileMapExercise.h"
#include "tests/Game/SpriteToolkit/SpriteToolkitTestSupport.h"
#include "tests/TestSupport/CorpusReplay.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

namespace SpriteToolkitTests
{
namespace
{
using PixToolkit::PixTileMap;
using PixToolkit::PixTileMapData;
using PixToolkit::PixTileMapLayer;

class TileMapCorpusTest : public SpriteSceneTest
{
protected:
    // The mapper is installed as a manager and holds the shader under its runtime name, so a
    // search by that name through the mapper succeeds without any resource files.
    TileMapCorpusTest()
    {
        mapper = NewTestObject<ScriptMapper>();
        SetGameManager(kManagerScriptMapper, mapper);
        shader = NewTestObject<Shader>();
        shader->SetName(GameLiterals::RuntimeSpriteShader);
        mapper->AddShader(*shader, GameLiterals::RuntimeSpriteShader);
    }
    // The order matters: objects made by the test go first, while the mapper and shader still
    // exist. The manager slot is emptied before the mapper is destroyed, so it never points at a
    // dead object.
    ~TileMapCorpusTest() override
    {
        DestroyMade();
        SetGameManager(kManagerScriptMapper, nullptr);
        DestroySingleObject(mapper);
        DestroySingleObject(shader);
    }
    // Joins both byte runs behind a two-byte length of the asset part, low byte first: 300 asset
    // bytes give 0x2C, 0x01. The map part has no length of its own and runs to the end. Two bytes
    // can express lengths up to 65535.
    static std::vector<uint8_t> Seed(const dynamic_array<uint8_t>& asset, const dynamic_array<uint8_t>& map)
    {
        std::vector<uint8_t> seed = {uint8_t(asset.size() & 0xFF), uint8_t(asset.size() >> 8)};
        seed.insert(seed.end(), asset.begin(), asset.end());
        seed.insert(seed.end(), map.begin(), map.end());
        return seed;
    }
    ScriptMapper* mapper = nullptr;
    Shader* shader = nullptr;
};

TEST_F(TileMapCorpusTest, StoredMapAndAssetFieldsReadBackInTheirOrder)
{
    Guarded(
        [&]
        {
            auto* asset = CorvaEngine::ScriptableObject::CreateInstance<PixTileMapData>();
            Adopt(asset);
            asset->tileSize = Vector3(1, 0.5f, 0);
            asset->tileShape = PixToolkit::PixTileMapTileShape::Staggered;
            asset->sortOrder = PixToolkit::PixTileMapSortOrder::TopRight;
            asset->fixedLayerDepth = true;
            // Marking just the middle of three entries makes a shift by one entry visible when the
            // array is read back.
            asset->ResizeTileSettings(3)->GetData()[1]->addPrefabPosition = true;
            // The hashes 5 and 9 give depths 1.25 and 2.25, and the name and mesh flag differ too,
            // so swapped layers would fail the checks below.
            for (int32_t hash : {5, 9})
            {
                auto* settings = PixToolkit::PixTileMapNew<PixToolkit::PixTileMapLayerSettings>();
                settings->layerHash = hash;
                settings->layerName = Text(hash == 5 ? "ground" : "walls");
                settings->depth = 0.25f * float(hash);
                settings->skipRuntimeMesh = hash == 9;
                asset->layerSettings->Add(settings);
            }
            const dynamic_array<uint8_t> assetFields = tilemapfuzz::WriteObjectFields(asset);

            MonoBehaviour* native = nullptr;
            auto* written = spritetoolkitfuzz::AddScript<PixTileMap>(*MakeObject("Written"), &native);
            written->width = 10;
            written->height = 6;
            written->chunkSizeX = written->chunkSizeY = 4;
            written->editMode = true;
            written->builtCollectionKey = 3;
            PixTileMapLayer* layer = PixTileMapLayer::New(5, 10, 6, 4, 4);
            // The last cell of the 10 x 6 map: chunk (2, 1), local cell (1, 1). A layer that lost
            // its size or chunk layout could not return it.
            layer->SetTile(9, 5, 2);
            layer->SetTileFlags(9, 5, int32_t(PixToolkit::PixTileFlags::FlipY));
            written->layers = ArrayOf<PixTileMapLayer*>({layer, PixTileMapLayer::New(9, 10, 6, 4, 4)});
            written->colorGrid = PixToolkit::PixTileMapColorGrid::New(10, 6, 4, 4);
            // Corner (4, 4) is where four colour chunks meet, so the colour is stored in each of
            // them.
            written->colorGrid->SetColor(4, 4, CorvaEngine::Color(1, 0, 0, 1));
            const dynamic_array<uint8_t> mapFields = spritetoolkitfuzz::WriteFields(*native);

            auto* readAsset = CorvaEngine::ScriptableObject::CreateInstance<PixTileMapData>();
            Adopt(readAsset);
            tilemapfuzz::ReadObjectFields(readAsset, assetFields.data(), assetFields.size());
            EXPECT_FLOAT_EQ(readAsset->tileSize.y, 0.5f);
            EXPECT_EQ(readAsset->tileShape, PixToolkit::PixTileMapTileShape::Staggered);
            EXPECT_EQ(readAsset->sortOrder, PixToolkit::PixTileMapSortOrder::TopRight);
            EXPECT_TRUE(readAsset->fixedLayerDepth);
            // The length is asserted before entry 1 is read; a failed assertion leaves the lambda,
            // so a short array is never indexed.
            ASSERT_EQ(Nakri::Array<PixToolkit::PixTileMapTileSettings*>::LengthOf(readAsset->tileSettings), 3);
            EXPECT_TRUE(readAsset->tileSettings->GetData()[1]->addPrefabPosition);
            ASSERT_EQ(readAsset->GetLayerCount(), 2);
            EXPECT_EQ((*readAsset->layerSettings)[1]->layerHash, 9);
            EXPECT_EQ(System::String::ToUtf8((*readAsset->layerSettings)[0]->layerName), "ground");
            EXPECT_FLOAT_EQ((*readAsset->layerSettings)[1]->depth, 2.25f);
            EXPECT_TRUE((*readAsset->layerSettings)[1]->skipRuntimeMesh);

            // The same native pointer is refilled for the second component, which is why the first
            // one's bytes had to be taken before this.
            auto* read = spritetoolkitfuzz::AddScript<PixTileMap>(*MakeObject("Read"), &native);
            spritetoolkitfuzz::ReadFields(*native, mapFields.data(), mapFields.size());
            EXPECT_EQ(read->width, 10);
            EXPECT_EQ(read->height, 6);
            EXPECT_TRUE(read->editMode);
            EXPECT_EQ(read->builtCollectionKey, 3);
            ASSERT_EQ(read->LayerCount(), 2);
            EXPECT_EQ(read->LayerAt(1)->layerHash, 9);
            EXPECT_EQ(read->GetTile(9, 5, 0), 2);
            EXPECT_EQ(read->GetTileFlags(9, 5, 0), int32_t(PixToolkit::PixTileFlags::FlipY));
            ASSERT_NE(read->colorGrid, nullptr);
            EXPECT_TRUE(read->colorGrid->GetColor(4, 4) == CorvaEngine::Color(1, 0, 0, 1));

            const std::vector<uint8_t> seed = Seed(assetFields, mapFields);
            // The intact seed must pass the exercise without raising before any form of it is
            // worth storing.
            tilemapfuzz::ExerciseTileMap(seed.data(), seed.size());

            // Writes the seeds of the fuzz corpus when asked.
            if (const char* folder = std::getenv("CORVA_TILE_MAP_SEEDS"))
            {
                auto write = [&](const char* name, const std::vector<uint8_t>& bytes)
                {
                    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary)
                        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
                };
                write("map-two-layers", seed);
                write("map-truncated", std::vector<uint8_t>(seed.begin(), seed.begin() + seed.size() * 3 / 4));
                // The length prefix still announces the whole asset while half of its bytes
                // follow, so the reader meets an asset part longer than the input.
                write("asset-truncated", std::vector<uint8_t>(seed.begin(), seed.begin() + 2 + assetFields.size() / 2));
                write("asset-only", Seed(assetFields, {}));
                // With no asset bytes the prefix is 0, 0 and the map fields start at the third
                // byte.
                write("map-only", Seed({}, mapFields));
                // Cells of no size: every point of every outline is NaN.
                asset->tileSize = Vector3(std::numeric_limits<float>::quiet_NaN(), 1, 0);
                // The asset is written again because its earlier bytes predate the NaN size; the
                // seeds saved above keep the valid size.
                write("asset-nan-tile-size", Seed(tilemapfuzz::WriteObjectFields(asset), mapFields));
            }
        });
}

// Every stored input reads, builds both collider kinds, edits and rebuilds
// without raising and inside the mesh's limits.
TEST_F(TileMapCorpusTest, TheFuzzCorpusReplays)
{
    // The count is checked because a missing or empty corpus folder would otherwise let the test
    // pass without running anything.
    const size_t inputs = ReplayCorpus("tile-map-corpus", &tilemapfuzz::ExerciseTileMap);
    EXPECT_GT(inputs, 0u);
}
} // namespace
} // namespace SpriteToolkitTests
