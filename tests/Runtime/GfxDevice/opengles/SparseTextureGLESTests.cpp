/*
 * Drives sparse texture creation, tile upload and forgetting against a fake GL driver and checks
 * the result in the registry, the texture record and the driver calls recorded. The fixture
 * scripts the driver's answers, then each test creates a texture under one id, which later tile
 * calls use to find its entry. TileCalls reduces the recorded calls to commitments and uploads, so
 * expected traces can be compared whole. The registry outlives a single test, so teardown empties
 * it.
 */
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/GfxDevice/opengles/SparseTextureGLES.h"
#include "Runtime/GfxDevice/opengles/TextureRecordGLES.h"
#include "tests/Runtime/GfxDevice/opengles/BufferTestSupport.h"
#include "tests/Runtime/GfxDevice/opengles/EntryCapture.h"
#include "tests/Runtime/GfxDevice/opengles/GLESTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <vector>

// Sparse textures on a fake driver with sparse support (Mesa has none): the
// registry, page commitments by level and the tile regions uploaded.
namespace glestest
{
namespace
{
constexpr int kSparseRGBA8 = 8;
constexpr int32_t kId = 42;
constexpr GLuint kName = 7;

class SparseTextureGLESTest : public FakeGLESTest
{
protected:
    void SetUp() override
    {
        FakeGLESTest::SetUp();
        // The extension and its entry point must be announced before InitLayer, which sets up the
        // layer against this fake driver.
        m_Fake.extensions.push_back("GL_ARB_sparse_texture");
        m_Fake.exported.insert("glTexPageCommitmentARB");
        InitLayer(2);
        m_Layer->Reset(nullptr);
        m_State.api = m_Layer.get();
        m_Record.name = kName;
        // Pages of 128 x 128 texels and three sparse levels: in a 256 x 256 texture levels 0 to 2
        // are committed by page, and level 3 and smaller form the tail.
        m_Fake.internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_X_EXT] = 128;
        m_Fake.internalFormatAnswers[GL_VIRTUAL_PAGE_SIZE_Y_EXT] = 128;
        m_Fake.texParameters[GL_NUM_SPARSE_LEVELS_EXT] = 3;
        // Drops the calls made while the layer was set up, so that tests see just their own.
        m_Fake.calls.clear();
    }
    void TearDown() override
    {
        SparseTextureRegistryGLES().clear();
        FakeGLESTest::TearDown();
    }

    // Commitments (level, x, y, width, height, commit) and uploads (level,
    // x, y, width, height) in order.
    Trace TileCalls() const
    {
        // Argument 0 is the target in both calls. For a commitment 4 and 7 are also left out, the
        // z offset and depth, which a 2D texture doesn't vary.
        Trace found;
        for (const GLCall& call : m_Fake.calls)
            if (call.name == "glTexPageCommitment")
                found.push_back(Call(
                    "commit", {call.args[1], call.args[2], call.args[3], call.args[5], call.args[6], call.args[8]}));
            else if (call.name == "glTexSubImage2D")
                found.push_back(Call("upload", {call.args[1], call.args[2], call.args[3], call.args[4], call.args[5]}));
        return found;
    }

    DeviceStateGLES m_State;
    TextureRecordGLES m_Record;
    // One full RGBA8 tile, 128 * 128 * 4 = 65536 bytes.
    std::vector<uint8_t> m_Tile = std::vector<uint8_t>(128 * 128 * 4, 0x80);
};

TEST_F(SparseTextureGLESTest, TilesCommitBelowTheSparseLevelsAndUploadClippedToTheirLevel)
{
    // Nine levels are the full chain of a 256 texture: 256, 128, 64 and so on down to 1.
    const SparseTextureInfo info = CreateSparseTextureGLES(m_State, kId, m_Record, 256, 256, kSparseRGBA8, 9);
    EXPECT_EQ(128, info.tileWidth);
    EXPECT_EQ(128, info.tileHeight);
    ASSERT_EQ(1u, SparseTextureRegistryGLES().count(kId));
    const SparseTextureEntryGLES& entry = SparseTextureRegistryGLES().at(kId);
    EXPECT_EQ(3, entry.sparseLevels);
    EXPECT_EQ(kSparseRGBA8, entry.format);
    EXPECT_EQ(9, m_Record.mipCount);
    EXPECT_EQ(256, m_Record.width);

    struct TileCase
    {
        const char* what;
        int tileX, tileY, level;
        bool withData;
        Trace expected;
    };
    // Level 2 is 256 >> 2 = 64 texels wide, less than a page: the commitment still covers the
    // whole 128 page while the upload is cut to 64. Level 3 lies past the sparse levels, so it's
    // uploaded with no commitment. Null data turns the call into a release, with nothing uploaded.
    const TileCase cases[] = {
        {"level 2 tile (0, 0)",
         0,
         0,
         2,
         true,
         {Call("commit", {2, 0, 0, 128, 128, GL_TRUE}), Call("upload", {2, 0, 0, 64, 64})}},
        {"level 0 tile (1, 1)",
         1,
         1,
         0,
         true,
         {Call("commit", {0, 128, 128, 128, 128, GL_TRUE}), Call("upload", {0, 128, 128, 128, 128})}},
        {"level 3 is the resident tail", 0, 0, 3, true, {Call("upload", {3, 0, 0, 32, 32})}},
        {"level 1 without data releases", 0, 0, 1, false, {Call("commit", {1, 0, 0, 128, 128, GL_FALSE})}},
    };
    for (const TileCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Fake.calls.clear();
        UploadSparseTextureTileGLES(m_State, kId, kName, c.tileX, c.tileY, c.level,
                                    c.withData ? m_Tile.data() : nullptr, m_Tile.size());
        EXPECT_EQ(c.expected, TileCalls());
    }
}

TEST_F(SparseTextureGLESTest, TilesThatCannotLandAreIgnored)
{
    // Creation has to succeed first, so that the tiles below are turned away for their own
    // arguments and not for want of an entry.
    ASSERT_EQ(128, CreateSparseTextureGLES(m_State, kId, m_Record, 256, 256, kSparseRGBA8, 9).tileWidth);
    struct BadTile
    {
        const char* what;
        int32_t id;
        int tileX, tileY, level;
        size_t dataSize;
        bool reported;
    };
    // Origins are tile index times 128 and must lie inside the level: tile x 1 at level 1 starts
    // at 128, exactly that level's width, and tile y 2 at level 0 starts at 256. The last case is
    // a single byte short of a full tile. An unknown id is passed over silently; the others each
    // log one entry.
    const BadTile cases[] = {
        {"an id that is not sparse", kId + 1, 0, 0, 0, m_Tile.size(), false},
        {"origin past the level's width", kId, 1, 0, 1, m_Tile.size(), true},
        {"origin past the level's height", kId, 0, 2, 0, m_Tile.size(), true},
        {"negative tile", kId, -1, 0, 0, m_Tile.size(), true},
        {"negative level", kId, 0, 0, -1, m_Tile.size(), true},
        {"data short of the region", kId, 0, 0, 0, 128 * 128 * 4 - 1, true},
    };
    for (const BadTile& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Fake.calls.clear();
        EntryCapture entries;
        LogCapture quiet;
        UploadSparseTextureTileGLES(m_State, c.id, kName, c.tileX, c.tileY, c.level, m_Tile.data(), c.dataSize);
        EXPECT_TRUE(m_Fake.calls.empty());
        EXPECT_EQ(c.reported ? 1u : 0u, entries.entries.size());
    }
}

TEST_F(SparseTextureGLESTest, FailedCreationRegistersNothingAndForgettingEmptiesTheEntry)
{
    // Gives the failing creation below an existing entry to remove.
    ASSERT_EQ(128, CreateSparseTextureGLES(m_State, kId, m_Record, 256, 256, kSparseRGBA8, 9).tileWidth);
    // Made again at a size the tiles do not divide: the earlier entry goes too.
    {
        LogCapture quiet;
        // 200 is not a multiple of 128. Failure shows as a tile size of 1 x 1 rather than as an
        // error code.
        const SparseTextureInfo info = CreateSparseTextureGLES(m_State, kId, m_Record, 200, 256, kSparseRGBA8, 1);
        EXPECT_EQ(1, info.tileWidth);
        EXPECT_EQ(1, info.tileHeight);
    }
    EXPECT_EQ(0u, SparseTextureRegistryGLES().count(kId));

    // A format without a GL form never reaches the driver.
    m_Fake.calls.clear();
    {
        LogCapture quiet;
        EXPECT_EQ(1, CreateSparseTextureGLES(m_State, kId, m_Record, 256, 256, 58, 1).tileWidth);
    }
    EXPECT_TRUE(m_Fake.calls.empty());

    // Registers the id once more, since the failures above left no entry and the registry would
    // otherwise be empty even without the forget call.
    ASSERT_EQ(128, CreateSparseTextureGLES(m_State, kId, m_Record, 256, 256, kSparseRGBA8, 9).tileWidth);
    ForgetSparseTextureGLES(kId);
    EXPECT_TRUE(SparseTextureRegistryGLES().empty());
}
} // namespace
} // namespace glestest
