/*
 * Exercises sprites and sprite atlases together: default values and bounds, sprite IDs, loading,
 * destruction, serialization, and how an atlas is found, requested and bound by tag. Requests land
 * in a recording function that logs the tag and gives back whatever answer the test has set. Two
 * managers are in play: the fixture's own, which tests drive directly, and the process-wide one,
 * which a sprite reaches through AfterLoad. A lookup that fails queues the sprite and its tag, the
 * next Update asks for the tag, and registering an atlas binds the sprites that wait for it.
 */
#include "Runtime/Core/Containers/HandleAllocator.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Graphics/SpriteAtlas.h"
#include "Runtime/Graphics/SpriteAtlasManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Geometry/Intersection.h"
#include "tests/Runtime/Core/Managers/ManagerTestSupport.h"
#include "tests/Runtime/Graphics/RendererTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Arguments for AfterLoad. With 0 a tagged sprite looks for its atlas; with 4 it does not, though
// it still takes a sprite ID.
constexpr int32_t kLoadFromFile = 0;
constexpr int32_t kLoadFromCode = 4;

// The managed "RequestAtlas" as the tests see it: the tags in call order and
// the answer to give.
std::vector<std::string> g_Requested;
// Read at each call, so a test can change the answer between two Update calls.
SpriteAtlasRequestResult g_Answer = kSpriteAtlasRequestAnswered;

// Handed over as a bare function address with no fixture behind it, which is why the log and the
// answer live at namespace scope.
SpriteAtlasRequestResult RecordRequest(const char* tag)
{
    g_Requested.push_back(tag);
    return g_Answer;
}

// Keeps the order of the list, so a test can say which tag of a sprite comes first.
dynamic_array<core::string> Tags(std::initializer_list<const char*> names)
{
    dynamic_array<core::string> tags(kMemDynamicArray);
    for (const char* name : names)
        tags.push_back(core::string(name));
    return tags;
}

// Holds a manager and the atlases made for one test. Sprites, renderers and their textures come
// from the helpers of the base fixture.
class SpriteAssetTest : public RendererTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base's one of the same name, so the base setup runs only
        // because it is called here.
        RendererTest::SetUpTestSuite();
        RunRuntimeInitializations();
    }

    void SetUp() override
    {
        RendererTest::SetUp();
        // A fresh manager for the manager's own tests; sprites loading
        // reach the process-wide one. Both ask through the recording request.
        manager = CORVA_NEW(SpriteAtlasManager, kMemSpriteAtlas)();
        manager->SetRequestFunction(&RecordRequest);
        GetSpriteAtlasManager().SetRequestFunction(&RecordRequest);
        // The log and the answer are globals and outlive a test; without this reset a test would
        // see the tags recorded by the one before it.
        g_Requested.clear();
        g_Answer = kSpriteAtlasRequestAnswered;
    }

    void TearDown() override
    {
        // The base goes first, so that whatever it takes down still finds the atlases and the
        // manager alive.
        RendererTest::TearDown();
        // Atlases are remembered by instance ID rather than by pointer: one that is already gone
        // is not found in the object table and is skipped, not destroyed twice.
        for (int32_t id : atlases)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        atlases.clear();
        CORVA_DELETE(manager, kMemSpriteAtlas);
        // The process-wide manager lives on after the test, so the recorder must not stay
        // installed in it.
        GetSpriteAtlasManager().SetRequestFunction(&InvokeManagedRequestAtlas);
        // Each manager puts the same step in and takes it out.
        GetPlayerLoopTable().slots[kPlayerLoopSlotSpriteAtlasUpdate] = savedStep;
    }

    // The atlas carries the tag but no manager knows it yet; a test has to call Register itself.
    // Its ID is noted for TearDown.
    SpriteAtlas& MakeAtlas(const char* tag)
    {
        SpriteAtlas* atlas = static_cast<SpriteAtlas*>(
            CreateObjectFromType(&TypeRecords::SpriteAtlas, 0, kMemBaseObject, kCreateObjectDefault));
        atlas->SetTag(core::string(tag));
        atlases.push_back(atlas->GetInstanceID());
        return *atlas;
    }

    // Setting the tags starts no search by itself. That takes AfterLoad with the file value,
    // FindAtlasForSprite or AddPendingSprite.
    Sprite& MakeTagged(const char* name, std::initializer_list<const char*> tags)
    {
        Sprite& sprite = MakeSprite(Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 100.0f);
        sprite.SetName(name);
        sprite.SetAtlasTags(Tags(tags));
        return sprite;
    }

    // Lives from SetUp to TearDown. AfterLoad does not consult it, so tests that use it call its
    // methods directly.
    SpriteAtlasManager* manager = nullptr;
    // Initialized when the fixture is constructed, which is before SetUp creates a manager, so
    // this is the step as it was before the test touched the slot.
    PlayerLoopFunction savedStep = GetPlayerLoopTable().slots[kPlayerLoopSlotSpriteAtlasUpdate];
    std::vector<int32_t> atlases;
};

TEST_F(SpriteAssetTest, DefaultsAndBounds)
{
    Sprite* fresh = NewTestObject<Sprite>();
    EXPECT_FLOAT_EQ(100.0f, fresh->GetPixelsToUnits());
    EXPECT_TRUE(fresh->GetAtlasTags().empty());
    EXPECT_EQ(0u, fresh->GetSpriteID());
    EXPECT_TRUE(fresh->GetRenderData().NeedsUVs());
    EXPECT_TRUE(fresh->GetRenderData().NeedsUpload());
    // An empty rectangle gives no width or height, yet the box keeps its half-depth of 0.1.
    EXPECT_TRUE(SameBox(fresh->GetBounds(Vector2f(0, 0), false, false), AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0.1f))));
    const SpriteRenderData& rd = fresh->GetRenderData();
    EXPECT_EQ(Vector2f(-1, -1), rd.atlasRectOffset);
    EXPECT_EQ(Vector4f(1, 0, 1, 0), rd.uvTransform);
    EXPECT_FLOAT_EQ(1.0f, rd.downscaleMultiplier);
    DestroySingleObject(fresh);

    struct Case
    {
        Vector2f pivot;
        bool flipX;
        Vector3f center;
    } cases[] = {
        {{0.5f, 0.5f}, false, {0, 0, 0}},
        // Offset (-100, -50): the pivot at the bottom-left corner.
        {{0.0f, 0.0f}, false, {1, 0.5f, 0}},
        {{0.0f, 0.0f}, true, {-1, 0.5f, 0}},
    };
    for (const Case& c : cases)
    {
        // 200 x 100 pixels at 100 per unit make 2 x 1 units, hence half-extents of 1 and 0.5. With
        // the pivot at (0, 0) the centre lies half the size away, at (1, 0.5), and flipping x
        // mirrors it about the pivot to (-1, 0.5).
        Sprite& sprite = MakeSprite(Rectf(0, 0, 200, 100), c.pivot, 100.0f);
        EXPECT_TRUE(SameBox(sprite.GetBounds(Vector2f(0, 0), c.flipX, false), AABB(c.center, Vector3f(1, 0.5f, 0.1f))))
            << c.pivot.x << " " << c.flipX;
    }
}

TEST_F(SpriteAssetTest, TheIDIsTakenOnceAtLoadAndGivenBack)
{
    Sprite& sprite = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 100.0f);
    sprite.AfterLoad(kLoadFromCode);
    const uint32_t id = sprite.GetSpriteID();
    EXPECT_NE(0u, id);
    // Clearing the index bits must leave zero: no other bit of the allocator's handle may end up
    // in the ID.
    EXPECT_EQ(0u, id & ~HandleAllocator::kIndexMask) << "the index part only";
    // Loading again keeps the index already held. Taking a second one would overwrite the first,
    // which could then no longer be given back.
    sprite.AfterLoad(kLoadFromCode);
    EXPECT_EQ(id, sprite.GetSpriteID());

    // Destroying gives the index back: the next sprite gets it again.
    DestroySingleObject(&sprite);
    Sprite& next = MakeSprite(Rectf(0, 0, 4, 4), Vector2f(0.5f, 0.5f), 100.0f);
    next.AfterLoad(kLoadFromCode);
    EXPECT_EQ(id, next.GetSpriteID());
}

TEST_F(SpriteAssetTest, OnlyFileLoadedSpritesWithTagsSearch)
{
    SpriteAtlasManager& process = GetSpriteAtlasManager();
    // A tag that no other test here uses, because the process-wide manager outlives each test and
    // counts for a shared tag could carry over.
    const core::string tag("search-only-from-files");
    Sprite& fromCode = MakeTagged("code", {tag.c_str()});
    fromCode.AfterLoad(kLoadFromCode);
    EXPECT_EQ(0u, process.GetPendingCount(tag));

    Sprite& loaded = MakeTagged("file", {tag.c_str()});
    // No atlas carries the tag yet, so the search fails and leaves the sprite queued under it.
    loaded.AfterLoad(kLoadFromFile);
    EXPECT_EQ(1u, process.GetPendingCount(tag));
    EXPECT_TRUE(process.IsRequestPending());
    // The frame's sprite-atlas step announces it.
    ASSERT_NE(nullptr, GetPlayerLoopTable().slots[kPlayerLoopSlotSpriteAtlasUpdate]);
    // Called through the slot rather than as Update on the manager, so that the hook into the
    // player loop is covered as well.
    GetPlayerLoopTable().slots[kPlayerLoopSlotSpriteAtlasUpdate]();
    // One entry although two sprites carry the tag: the one made in code never joined the queue.
    EXPECT_EQ((std::vector<std::string>{"search-only-from-files"}), g_Requested);

    // A registered atlas with the tag binds the next file-loaded sprite at once.
    SpriteAtlas& atlas = MakeAtlas(tag.c_str());
    // Registering is enough to bind the sprite that was waiting. The later one finds the atlas
    // during its own AfterLoad and is never queued, so the pending count ends at 0.
    process.Register(atlas.GetInstanceID());
    EXPECT_EQ(atlas.GetInstanceID(), loaded.GetSpriteAtlas().GetInstanceID());
    Sprite& later = MakeTagged("later", {tag.c_str()});
    later.AfterLoad(kLoadFromFile);
    EXPECT_EQ(atlas.GetInstanceID(), later.GetSpriteAtlas().GetInstanceID());
    EXPECT_EQ(0u, process.GetPendingCount(tag));
}

TEST_F(SpriteAssetTest, DestroyingASpriteClearsEveryRenderer)
{
    Sprite& sprite = MakeSprite(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 100.0f);
    SpriteRenderer& a = MakeSpriteRenderer("a", &sprite);
    SpriteRenderer& b = MakeSpriteRenderer("b", &sprite);
    // Each renderer counts as a user of its sprite; both must be reached when the sprite goes
    // away.
    EXPECT_EQ(2u, sprite.GetUsers().size());
    DestroySingleObject(&sprite);
    for (SpriteRenderer* renderer : {&a, &b})
    {
        EXPECT_EQ(nullptr, renderer->GetSprite());
        // Checked apart from the reference, since a cached pointer left behind would point at a
        // destroyed sprite.
        EXPECT_EQ(nullptr, renderer->GetCachedSprite());
        EXPECT_TRUE(SameBox(renderer->GetSpriteBounds(), kZeroAABB));
    }
}

TEST_F(SpriteAssetTest, ASerializedCopyMarksTheRenderDataDirty)
{
    Sprite& source = MakeSprite(Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100.0f);
    dynamic_array<uint8_t> bytes = WriteObjectFields(source);
    // The same bytes are read under both flags. Only the serialized copy must force the UVs to be
    // rebuilt; a file read leaves that flag as it was.
    for (TransferOptionFlags flags : {kTransferFileData, kTransferSerializedCopy})
    {
        Sprite& target = MakeSprite(Rectf(0, 0, 8, 8), Vector2f(0.5f, 0.5f), 100.0f);
        // Bring both flags down the way drawing does.
        target.GetRenderData().texture = PPtr<Texture2D>(&m_Sprites.MakeTexture(nullptr, 8, 8));
        ASSERT_TRUE(target.PrepareRenderData());
        ASSERT_TRUE(target.IsRenderDataReady() || target.GetRenderData().NeedsUpload());
        // Taken after PrepareRenderData and right before the read, so the file case is compared
        // with the state the read actually met.
        const bool uvsBefore = target.GetRenderData().NeedsUVs();
        ReadObjectFields<BinaryStreamReader>(target, bytes, flags);
        EXPECT_EQ(flags == kTransferSerializedCopy ? true : uvsBefore, target.GetRenderData().NeedsUVs()) << flags;
    }
}

TEST_F(SpriteAssetTest, BadPixelsPerUnitFromAFileBecomes100)
{
    // Zero and NaN are separate cases because NaN fails every ordered comparison, so a plain test
    // for values at or below zero would let it through.
    for (float bad : {0.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        Sprite& source = MakeSprite(Rectf(0, 0, 200, 100), Vector2f(0.5f, 0.5f), 50.0f);
        // Written with the bad value in place.
        dynamic_array<uint8_t> bytes = WriteObjectFields(source);
        // m_PixelsToUnits follows the empty name (4 bytes), rect (16), offset (8) and border (16).
        const float written = 50.0f;
        // The value sits at byte 4 + 16 + 8 + 16 = 44. Finding 50 there proves the offset before
        // it is overwritten; if the layout changes, this stops the test instead of letting it
        // damage another field.
        ASSERT_EQ(0, std::memcmp(bytes.data() + 4 + 16 + 8 + 16, &written, 4));
        std::memcpy(bytes.data() + 4 + 16 + 8 + 16, &bad, 4);
        Sprite& target = MakeSprite(Rectf(0, 0, 1, 1), Vector2f(0.5f, 0.5f), 100.0f);
        LogCapture log;
        ReadObjectFields<BinaryStreamReader>(target, bytes);
        EXPECT_FLOAT_EQ(100.0f, target.GetPixelsToUnits());
        EXPECT_NE(std::string::npos, log.Text().find("invalid pixels-per-unit"));
        // Bounds divide pixels by this value, so a zero or NaN that got through would show up here
        // as an extent that is not finite.
        EXPECT_TRUE(std::isfinite(target.GetBounds(Vector2f(0, 0), false, false).m_Extent.x));
    }
}

TEST_F(SpriteAssetTest, LowestInstanceIDWinsAndTheWarningListsEveryCandidate)
{
    SpriteAtlas& first = MakeAtlas("t");
    SpriteAtlas& second = MakeAtlas("t");
    // Registered in the reverse of the order they were made in, and the lower ID is worked out
    // below rather than assumed, so the test does not depend on how IDs are handed out.
    manager->Register(second.GetInstanceID());
    manager->Register(first.GetInstanceID());
    Sprite& sprite = MakeTagged("hero", {"t"});
    LogCapture log;
    SpriteAtlas* chosen = manager->FindAtlasForSprite(sprite);
    const SpriteAtlas* lowest = first.GetInstanceID() < second.GetInstanceID() ? &first : &second;
    EXPECT_EQ(lowest, chosen);
    // Each candidate adds its tag and a comma, so two atlases tagged t read as "t,t,".
    EXPECT_NE(std::string::npos,
              log.Text().find("Sprite hero matches more than one atlases (t,t,). Default to first atlas."));
}

TEST_F(SpriteAssetTest, ASecondTagsAtlasBindsWithoutARequest)
{
    SpriteAtlas& atlas = MakeAtlas("second");
    SpriteAtlasData entry;
    entry.textureRect = Rectf(1, 2, 3, 4);
    entry.settingsRaw = 0x7;
    Sprite& sprite = MakeTagged("s", {"first", "second"});
    // The key must be set before the next line, which files the atlas entry under it; binding
    // later finds the entry by the sprite's key.
    sprite.SetRenderDataKey(SpriteRenderDataKey(GUID(1, 2, 3, 4), 5));
    atlas.SetSpriteData(sprite.GetRenderDataKey(), entry);
    manager->Register(atlas.GetInstanceID());
    // No atlas carries "first", but that alone queues nothing: the search goes on to "second", and
    // the list of requested tags is still empty at the end.
    EXPECT_EQ(&atlas, manager->FindAtlasForSprite(sprite));
    // Binding is a step of its own. It brings the entry's rectangle and settings into the render
    // data, and the UVs have to be rebuilt because the texture rectangle has changed.
    sprite.SetAtlas(PPtr<SpriteAtlas>(&atlas));
    EXPECT_EQ(atlas.GetInstanceID(), sprite.GetSpriteAtlas().GetInstanceID());
    EXPECT_EQ(Rectf(1, 2, 3, 4), sprite.GetRenderData().textureRect);
    EXPECT_EQ(0x7u, sprite.GetRenderData().settingsRaw);
    EXPECT_TRUE(sprite.GetRenderData().NeedsUVs());
    EXPECT_TRUE(manager->GetRequestedTags().empty());
}

TEST_F(SpriteAssetTest, OneRequestPerNewTagAtTheNextFrameAndBindingInLoadOrder)
{
    Sprite& one = MakeTagged("one", {"b"});
    Sprite& two = MakeTagged("two", {"b"});
    Sprite& three = MakeTagged("three", {"a"});
    // A lookup that finds nothing is more than a query: it queues the sprite and its tag, which
    // the counts below rely on.
    for (Sprite* sprite : {&one, &two, &three})
        EXPECT_EQ(nullptr, manager->FindAtlasForSprite(*sprite));
    EXPECT_TRUE(g_Requested.empty()) << "nothing before the frame step";
    EXPECT_EQ(2u, manager->GetPendingCount(core::string("b")));

    manager->Update();
    // "a" comes first although "b" was queued before it, and "b" is asked for once although two
    // sprites wait for it.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), g_Requested);
    EXPECT_TRUE(manager->GetRequestedTags().empty());
    manager->Update();
    EXPECT_EQ(2u, g_Requested.size()) << "answered tags are not asked again";

    // Registering binds both queued sprites; a renderer of one refreshes
    // its bounds from the bound sprite.
    SpriteRenderer& renderer = MakeSpriteRenderer("r", &two);
    SpriteAtlas& atlas = MakeAtlas("b");
    manager->Register(atlas.GetInstanceID());
    // The repeat is deliberate: registering an atlas that is already known must not add a second
    // reference.
    manager->Register(atlas.GetInstanceID());
    EXPECT_EQ(1u, manager->GetRegisteredCount(core::string("b"))) << "one reference per atlas";
    EXPECT_EQ(atlas.GetInstanceID(), one.GetSpriteAtlas().GetInstanceID());
    EXPECT_EQ(atlas.GetInstanceID(), two.GetSpriteAtlas().GetInstanceID());
    EXPECT_EQ(0u, manager->GetPendingCount(core::string("b")));
    // This sprite waits for "a", which the new atlas does not carry, so it stays unbound.
    EXPECT_TRUE(three.GetSpriteAtlas().IsNull());
    EXPECT_EQ(&two, renderer.GetSprite());
}

TEST_F(SpriteAssetTest, UnansweredRequestsStayQueued)
{
    g_Answer = kSpriteAtlasRequestNotListened;
    manager->AddPendingSprite(MakeTagged("x", {"b"}));
    manager->AddPendingSprite(MakeTagged("y", {"a"}));
    {
        LogCapture log;
        manager->Update();
        // The first tag that nobody listens to ends the pass: "b" is neither asked for nor named
        // in a warning, and both tags stay queued.
        EXPECT_EQ((std::vector<std::string>{"a"}), g_Requested);
        EXPECT_NE(std::string::npos,
                  log.Text().find("SpriteAtlasManager.atlasRequested wasn't listened to while a requested."));
        EXPECT_EQ(std::string::npos, log.Text().find("while b requested"));
    }
    EXPECT_EQ(2u, manager->GetRequestedTags().size());
    manager->Update();
    EXPECT_EQ(1u, g_Requested.size()) << "not again until a new tag is queued";

    g_Answer = kSpriteAtlasRequestException;
    // A new tag sets the requests going again, and the pass starts over at "a". The exception ends
    // it there, so the log gains a second "a" and all three tags remain queued.
    manager->AddPendingSprite(MakeTagged("z", {"c"}));
    LogCapture log;
    manager->Update();
    EXPECT_EQ((std::vector<std::string>{"a", "a"}), g_Requested);
    EXPECT_NE(std::string::npos,
              log.Text().find("Sprite Atlas : Exception triggering SpriteAtlasManager.atlasRequested callback."));
    EXPECT_EQ(3u, manager->GetRequestedTags().size());
}
} // namespace
