/*
 * Checks how dots and trails become quads in batches, from the call that adds them to the uploaded
 * mesh. Dots and finished trails go into the current batch of their own ring, 75 quads to a batch,
 * while live trails are rebuilt into the active batches each frame. A dot batch is uploaded when
 * it fills or else in the late update, so the tests step a frame between writing and reading a
 * mesh. Each quad has a time stamp by which it expires and collapses. Destroyed batches leave
 * their meshes in shared pools for later batches to take.
 */
#include "Game/Scripts/Echo/EchoDots.h"
#include "Game/Scripts/Echo/EchoTrail.h"
#include "Game/Scripts/Echo/QuadBatch.h"
#include "Game/Scripts/Echo/SharedPools.h"
#include "Game/Scripts/GameLiterals.h"
#include "Managed/CorvaEngine/Shader.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using CorvaEngine::Color;
using CorvaEngine::Color32;
using CorvaEngine::Vector2;
using CorvaEngine::Vector3;
using Game::EchoTrail;
using Game::QuadBatch;

bool SameBytes(Color32 a, Color32 b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Spells the channels out as numbers for the failure messages, where a streamed byte could print
// as a character.
std::string Bytes(Color32 c)
{
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + "," + std::to_string(c.a);
}

// Starts each test from a scene with two dot, two trail and two active batches that has already
// run one frame, so the dots are started and their first update is over. At 75 quads to a batch,
// each group has room for 150.
class EchoDotsTest : public EchoSceneTest
{
protected:
    EchoDotsTest()
    {
        MakeEchoScene(2, 2, 2);
        Frame();
    }

    QuadBatch* DotBatch(int32_t i) const { return dots->dotBatches->GetData()[i]; }
    QuadBatch* TrailBatch(int32_t i) const { return dots->trailBatches->GetData()[i]; }
    QuadBatch* ActiveBatch(int32_t i) const { return dots->activeBatches->GetData()[i]; }
    // Asks the native renderer and not the batch's own visible flag, so a flag that no longer
    // agrees with the renderer cannot hide a mistake.
    static bool Shown(QuadBatch* batch) { return NativeRenderer(batch).GetEnabled(); }
    // Quads of the batch's last upload that are not collapsed.
    static int32_t UploadedQuads(const QuadBatch* batch)
    {
        // Reads the mesh and not the batch's arrays, so quads written since the last upload are
        // not counted. Two corners are enough to tell: the first two corners of the quads written
        // here lie apart, so they cannot both be the zero vector.
        const std::vector<Vector3> vertices = UploadedVertices(batch);
        int32_t quads = 0;
        for (size_t q = 0; q < vertices.size() / 4; ++q)
            if (!(vertices[4 * q] == Vector3()) || !(vertices[4 * q + 1] == Vector3()))
                ++quads;
        return quads;
    }
    // The material's float as scripts name it.
    float MaterialFloat(const char* name)
    {
        FastPropertyName property;
        Guarded([&] { property.index = CorvaEngine::Shader::PropertyToID(System::String::New(name)); });
        return NativeMaterial().GetFloat(property);
    }
    // Dots are spaced 1 apart with a half size of 0.25, so the first corner of dot i is at x + i -
    // 0.25 and tells which dot a quad holds.
    void AddDots(int32_t count, float x = 1.0f)
    {
        Guarded(
            [&]
            {
                for (int32_t i = 0; i < count; ++i)
                    dots->AddDot(x + float(i), 2.0f, 0.25f, 1.0f, 1.0f, 1.0f, 1.0f);
            });
    }
};

TEST_F(EchoDotsTest, DotsBelowTheMinimumAlphaAreNotDrawn)
{
    // The count carries over from case to case: 0.19 is refused, 0.2 is just enough and makes it
    // 1, a disabled dot leaves it at 1 even at full alpha, and 0.5 makes it 2.
    const struct Case
    {
        float alpha;
        bool disabled;
        int32_t next;
    } cases[] = {{0.19f, false, 0}, {0.2f, false, 1}, {1.0f, true, 1}, {0.5f, false, 2}};
    for (const Case& c : cases)
    {
        dots->dotsDisabled = c.disabled;
        Guarded([&] { dots->AddDot(1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, c.alpha); });
        EXPECT_EQ(DotBatch(0)->next, c.next) << c.alpha;
    }
}

TEST_F(EchoDotsTest, TheSeventySixthDotStartsTheNextBatchAndTheRingComesRound)
{
    // The ring moves on when the last place is filled, not when the next dot arrives, so after
    // exactly 75 dots the second batch is already current and empty.
    AddDots(75);
    EXPECT_EQ(dots->currentDotBatch.Get(), DotBatch(1));
    EXPECT_EQ(dots->dotBatchIndex, 1);
    EXPECT_EQ(DotBatch(1)->next, 0);
    // The full batch was uploaded when it filled, the next one shown.
    EXPECT_EQ(UploadedQuads(DotBatch(0)), 75);
    EXPECT_TRUE(Shown(DotBatch(1)));
    AddDots(1, 500.0f);
    EXPECT_EQ(DotBatch(1)->next, 1);
    EXPECT_EQ(DotBatch(1)->vertices->GetData()[0].x, 500.0f - 0.25f);

    // Batch 1 holds one dot, so 74 more fill it (1 + 74 = 75) and the last one, at x = 1000 + 74,
    // lands in the first place of batch 0.
    AddDots(74 + 1, 1000.0f);
    EXPECT_EQ(dots->currentDotBatch.Get(), DotBatch(0));
    // The index runs on instead of returning to 0: it is 2 while batch 0 is current, so it cannot
    // be used as it stands to pick from the two batches.
    EXPECT_EQ(dots->dotBatchIndex, 2);
    // The oldest dot of the first batch gives way to the newest.
    EXPECT_EQ(DotBatch(0)->vertices->GetData()[0].x, 1000.0f + 74.0f - 0.25f);
    // Vertex 4 begins the second quad, which still holds the old dot at x = 2: a batch that comes
    // round again is overwritten one quad at a time, not emptied.
    EXPECT_EQ(DotBatch(0)->vertices->GetData()[4].x, 2.0f - 0.25f);
}

TEST_F(EchoDotsTest, ADotsCornersCarryItsTimeAndItsColourIsPremultiplied)
{
    Frame();
    const float now = Now();
    Guarded([&] { dots->AddDot(3.0f, 4.0f, 0.5f, 1.0f, 0.5f, 0.25f, 0.5f); });
    const Vector3* v = DotBatch(0)->vertices->GetData();
    // The corners run left to right, upper pair first: centre (3, 4) and half size 0.5 give x of
    // 2.5 and 3.5, y of 4.5 and then 3.5. The z coordinate holds the time, not a depth.
    const Vector3 expected[] = {Vector3(2.5f, 4.5f, now), Vector3(3.5f, 4.5f, now), Vector3(2.5f, 3.5f, now),
                                Vector3(3.5f, 3.5f, now)};
    for (int32_t k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(v[k] == expected[k]) << k << ": " << v[k].x << ", " << v[k].y << ", " << v[k].z;
        // Each channel is multiplied by the alpha of 0.5 and cut down to a whole byte: 127.5 gives
        // 127, 63.75 gives 63 and 31.875 gives 31. The stored alpha is 255, since the fade is
        // already in the colour.
        EXPECT_TRUE(SameBytes(DotBatch(0)->colours->GetData()[k], Color32(127, 63, 31, 255)))
            << Bytes(DotBatch(0)->colours->GetData()[k]);
    }
    EXPECT_EQ(DotBatch(0)->quadTimes->GetData()[0], now);
    // Uploaded once per frame, in the late update.
    EXPECT_EQ(UploadedQuads(DotBatch(0)), 0);
    Frame();
    EXPECT_EQ(UploadedQuads(DotBatch(0)), 1);
}

TEST_F(EchoDotsTest, TrailCornersFollowTheRuleAndTheirColoursThePremultipliedBase)
{
    // The clock is set by hand so that the expected z values are exact; no frame runs in this test
    // that could overwrite it.
    Game::EchoDots::now = 7.5f;
    EchoTrail* trail = nullptr;
    // (3, 4) is a direction and is divided by its length of 5; the half width of 0.5 then scales
    // it to the offset. The offset is turned a quarter to get the sides: A is (1 + 0.4, 2 - 0.3)
    // and B is (1 - 0.4, 2 + 0.3). The head starts on the tail, so a new trail has no length.
    Guarded([&] { trail = dots->NewTrail(1.0f, 2.0f, 3.0f, 4.0f, 0.5f, Color(1.0f, 0.5f, 0.0f, 0.1f), 0.5f); });
    // Direction (0.6, 0.8), offset (0.3, 0.4).
    EXPECT_TRUE(trail->tailA == Vector3(1.4f, 1.7f, 7.5f));
    EXPECT_TRUE(trail->tailB == Vector3(0.6f, 2.3f, 7.5f));
    EXPECT_TRUE(trail->headA == trail->tailA && trail->headB == trail->tailB);
    // The colour's own alpha of 0.1 plays no part. The base is 255, 127, 0, and the trail's alpha
    // of 0.5 scales those bytes to 127 and 63, cut down to whole numbers.
    EXPECT_TRUE(SameBytes(trail->baseColour, Color32(255, 127, 0, 255))) << Bytes(trail->baseColour);
    EXPECT_TRUE(SameBytes(trail->tailColour, Color32(127, 63, 0, 255))) << Bytes(trail->tailColour);
    EXPECT_TRUE(SameBytes(trail->headColour, trail->tailColour));
    EXPECT_TRUE(dots->activeTrails->Contains(trail));

    Game::EchoDots::now = 8.0f;
    trail->SetHead(5.0f, 6.0f, 0.25f);
    EXPECT_TRUE(trail->headA == Vector3(5.4f, 5.7f, 8.0f));
    EXPECT_TRUE(trail->headB == Vector3(4.6f, 6.3f, 8.0f));
    // The head has its own alpha, taken from the base colour and not from the tail's: a quarter of
    // 255 and 127 gives 63 and 31.
    EXPECT_TRUE(SameBytes(trail->headColour, Color32(63, 31, 0, 255))) << Bytes(trail->headColour);

    QuadBatch* batch = TrailBatch(0);
    // Starts as true so that a write that did not run fails the check. One quad does not fill the
    // batch, so no wrap is reported.
    bool wrapped = true;
    Guarded([&] { wrapped = batch->WriteTrail(trail); });
    EXPECT_FALSE(wrapped);
    const Vector3 corners[] = {trail->tailA, trail->tailB, trail->headA, trail->headB};
    const Color32 colours[] = {trail->tailColour, trail->tailColour, trail->headColour, trail->headColour};
    for (int32_t k = 0; k < 4; ++k)
    {
        EXPECT_TRUE(batch->vertices->GetData()[k] == corners[k]) << k;
        EXPECT_TRUE(SameBytes(batch->colours->GetData()[k], colours[k])) << k;
    }
    // The stamp is 8.0 and not the tail's 7.5, so the age of a trail's quad counts from the later
    // time.
    EXPECT_EQ(batch->quadTimes->GetData()[0], 8.0f);

    // A colour above 1 is held at the full byte rather than wrapping.
    EXPECT_EQ(EchoTrail::ToByte(2.0f * 255.0f), 255);
    EXPECT_EQ(EchoTrail::ToByte(-3.0f), 0);
}

TEST_F(EchoDotsTest, MeshesAreBuiltWithSharedTemplatesOfUvsIndicesAndBounds)
{
    // One mesh for each of the two dot, two trail and two active batches.
    ASSERT_EQ(MeshesMade(), 6);
    // Vertices first: the other channels and the indices are refused, with
    // an error, for a mesh of another vertex count.
    EXPECT_EQ(Errors(), std::vector<std::string>());

    // In the trail's corners v stays at 1 and only u changes, from side A to side B. A dot spans
    // the whole of u and the lower half of v, so the two kinds read the texture differently and
    // need separate arrays.
    const Vector2 trailUVs[] = {Vector2(0, 1), Vector2(1, 1), Vector2(0, 1), Vector2(1, 1)};
    const Vector2 dotUVs[] = {Vector2(0, 0), Vector2(1, 0), Vector2(0, 0.5f), Vector2(1, 0.5f)};
    for (QuadBatch* batch : {TrailBatch(0), TrailBatch(1), ActiveBatch(0), ActiveBatch(1), DotBatch(0), DotBatch(1)})
    {
        const bool dot = batch == DotBatch(0) || batch == DotBatch(1);
        const Mesh& mesh = NativeMesh(batch);
        EXPECT_NE(mesh.GetStateFlags() & Mesh::kDynamic, 0) << batch;
        // 75 quads of 4 corners make 300 vertices, and two triangles of 3 indices for each quad
        // make the 450 indices checked below.
        ASSERT_EQ(mesh.GetVertexCount(), 300u);
        ASSERT_EQ(mesh.GetSubMeshCount(), 1u);
        EXPECT_EQ(mesh.GetSubMesh(0).topology, kMeshTopologyTriangles);
        dynamic_array<int32_t> indices(kMemTempAlloc);
        mesh.GetTriangles(0, indices);
        ASSERT_EQ(indices.size(), 450u);
        for (int32_t q = 0; q < 75; ++q)
        {
            const int32_t v = 4 * q;
            // The two triangles share the edge between corners 1 and 2 and are wound the same way.
            // For the second quad, v is 4 and the indices are 4, 5, 6, 5, 7, 6.
            const int32_t quad[] = {v, v + 1, v + 2, v + 1, v + 3, v + 2};
            for (int32_t k = 0; k < 6; ++k)
                ASSERT_EQ(indices[6 * q + k], quad[k]) << q << ", " << k;
        }
        std::vector<Vector2> uvs(300);
        mesh.ExtractChannel(kShaderChannelTexCoord0, PackChannelFormat(kChannelFormatFloat, 2), uvs.data());
        const Vector2* corners = dot ? dotUVs : trailUVs;
        for (int32_t v = 0; v < 300; ++v)
            ASSERT_TRUE(uvs[v] == corners[v % 4]) << v << ": " << uvs[v].x << ", " << uvs[v].y;
        std::vector<ColorRGBA32> colours(300);
        mesh.GetColors32(colours.data());
        EXPECT_TRUE(colours[0] == ColorRGBA32(0, 0, 0, 0));
        // The bounds are fixed and very wide, because the vertices keep changing after the mesh is
        // built and bounds fitted to the empty quads would let a visible batch be culled.
        CorvaEngine::Bounds bounds;
        Guarded([&] { bounds = batch->mesh->get_bounds(); });
        EXPECT_TRUE(bounds.get_center() == Vector3());
        EXPECT_TRUE(bounds.get_size() == Vector3(100000.0f, 100000.0f, 100000.0f));
        // Each batch's mesh filter has its mesh and every renderer the material.
        EXPECT_EQ(NativeFilter(batch).GetSharedMesh(), &mesh);
        EXPECT_EQ(NativeRenderer(batch).GetMaterial(0), &NativeMaterial());
    }
    // One array of each for all batches of a class; the indices for both.
    EXPECT_EQ(TrailBatch(1)->GetUVs(), TrailBatch(0)->GetUVs());
    EXPECT_EQ(ActiveBatch(0)->GetUVs(), TrailBatch(0)->GetUVs());
    EXPECT_EQ(DotBatch(1)->GetUVs(), DotBatch(0)->GetUVs());
    EXPECT_NE(DotBatch(0)->GetUVs(), TrailBatch(0)->GetUVs());
    EXPECT_EQ(DotBatch(1)->GetIndices(), TrailBatch(0)->GetIndices());
}

TEST_F(EchoDotsTest, AFrameUploadsOnlyTheBatchesItWritesTo)
{
    // A full first dot batch, one dot in the next, a finished and a live trail.
    AddDots(76);
    Guarded(
        [&]
        {
            dots->FinishTrail(dots->NewTrail(1.0f, 1.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f));
            dots->NewTrail(2.0f, 1.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f);
        });
    Frame();
    // Drawing the frame takes every changed mesh to the device; an upload
    // in the next frame marks the mesh's vertices dirty again.
    QuadBatch* const all[] = {DotBatch(0), DotBatch(1), TrailBatch(0), TrailBatch(1), ActiveBatch(0), ActiveBatch(1)};
    for (QuadBatch* batch : all)
    {
        // Brings the flag to a known clear state, so that a dirty mesh after the next frame was
        // uploaded in that frame.
        NativeMesh(batch).UploadMeshData();
        ASSERT_EQ(NativeMesh(batch).GetStateFlags() & Mesh::kVerticesDirty, 0);
    }
    Frame();
    const struct Case
    {
        QuadBatch* batch;
        bool uploaded;
    } cases[] = {// Full: uploaded when it filled, only expiry touches it.
                 {DotBatch(0), false},
                 // Being filled: once, in the late update.
                 {DotBatch(1), true},
                 // The trail ring's current batch, after the flush.
                 {TrailBatch(0), true},
                 {TrailBatch(1), false},
                 // The live trail, rebuilt; the hidden batch after it is not.
                 {ActiveBatch(0), true},
                 {ActiveBatch(1), false}};
    for (const Case& c : cases)
        EXPECT_EQ((NativeMesh(c.batch).GetStateFlags() & Mesh::kVerticesDirty) != 0, c.uploaded) << c.batch;
}

TEST_F(EchoDotsTest, ABatchWhoseMeshIsGoneGoesOnAndASpareThatIsGoneIsReplaced)
{
    // Destroyed under its batch: quads are still written, nothing uploaded.
    DestroySingleObject(&NativeMesh(DotBatch(1)));
    AddDots(80);
    Frame();
    // Of the 80 dots 75 fill the first batch, which leaves 5 for the one without a mesh.
    EXPECT_EQ(DotBatch(1)->next, 5);
    EXPECT_EQ(Errors(), std::vector<std::string>());

    // A spare destroyed on the stack is passed over for a new mesh.
    CorvaEngine::Mesh* spare = TrailBatch(1)->mesh.Get();
    Guarded([&] { CorvaEngine::Object::DestroyImmediate(TrailBatch(1)->get_gameObject()); });
    ASSERT_EQ(Game::SharedPools::TrailMeshes()->Count(), 1);
    // Destroys the native mesh while its managed object is still on the stack, so the pool counts
    // an entry that can no longer be drawn.
    DestroySingleObject(GetCachedNativePointer(spare));
    const int32_t made = MeshesMade();
    QuadBatch* replaced = NewBatches("Trails", 1, false)->GetData()[0];
    EXPECT_EQ(MeshesMade(), made + 1);
    // The dead entry has to leave the pool as well, or the next batch would meet it again.
    EXPECT_EQ(Game::SharedPools::TrailMeshes()->Count(), 0);
    ASSERT_TRUE(bool(replaced->mesh));
    EXPECT_EQ(NativeFilter(replaced).GetSharedMesh(), &NativeMesh(replaced));
    EXPECT_EQ(UploadedVertices(replaced).size(), 300u);
    EXPECT_EQ(Errors(), std::vector<std::string>());
}

// Uses the base fixture because EchoDotsTest runs a frame in its constructor, and here the
// material has to be gone before the first frame.
TEST_F(EchoSceneTest, EchoDotsWithoutAMaterialStillUploadTheirQuads)
{
    MakeEchoScene(1, 1, 1);
    dots->material = nullptr;
    Frame();
    Guarded([&] { dots->AddDot(1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f); });
    Frame();
    // Disabling resets the material's values, so this step shows that the reset also copes with a
    // missing material.
    Guarded([&] { dots->set_enabled(false); });
    EXPECT_EQ(Errors(), std::vector<std::string>());
    QuadBatch* batch = dots->dotBatches->GetData()[0];
    EXPECT_EQ(UploadedVertices(batch)[0].x, 0.5f);
    EXPECT_EQ(NativeRenderer(batch).GetMaterial(0), nullptr);
}

TEST_F(EchoDotsTest, StartShowsTheFirstBatchOfEachRingAndTheActiveBatches)
{
    const struct Case
    {
        QuadBatch* batch;
        bool enabled;
    } cases[] = {{DotBatch(0), true},    {DotBatch(1), false},    {TrailBatch(0), true},
                 {TrailBatch(1), false}, {ActiveBatch(0), false}, {ActiveBatch(1), false}};
    // The first frame's update hid the active batches: no live trails.
    for (const Case& c : cases)
    {
        EXPECT_EQ(Shown(c.batch), c.enabled) << c.batch;
        // The batch's flag and the renderer are checked against the same value, since they have to
        // change together.
        EXPECT_EQ(c.batch->visible, c.enabled) << c.batch;
    }
    EXPECT_EQ(dots->trailPool->Count() >= Game::EchoDots::kTrailPrewarm, true);
    EXPECT_EQ(Game::EchoDots::now, Now());
}

TEST_F(EchoDotsTest, TheMaterialGetsTheClockEveryFrameAndIsResetWhenTheDotsStop)
{
    // Changed after the scene has started, to show that the lifetime is read again each frame and
    // not just at the start.
    settings->echoLifetime = 1.5f;
    Frame();
    EXPECT_EQ(MaterialFloat(GameLiterals::EchoTimeProperty), Now());
    EXPECT_EQ(MaterialFloat(GameLiterals::EchoLifetimeProperty), 1.5f);
    Frame();
    EXPECT_EQ(MaterialFloat(GameLiterals::EchoTimeProperty), Now());
    Guarded([&] { dots->set_enabled(false); });
    // Disabling puts fixed values in the material, 0 for the clock and 2 for the lifetime, even
    // though the settings still say 1.5.
    EXPECT_EQ(MaterialFloat(GameLiterals::EchoTimeProperty), 0.0f);
    EXPECT_EQ(MaterialFloat(GameLiterals::EchoLifetimeProperty), 2.0f);
}

TEST_F(EchoDotsTest, LiveTrailsBeyondTheActiveBatchesAreLeftOutOfTheFrame)
{
    // Emptied first, so that the check after the frame covers only what the surplus trails may
    // have logged.
    log.entries.clear();
    Guarded(
        [&]
        {
            // Two active batches have room for 150 trails, so 10 of these 160 find no place. They
            // must be left out without a message and without writing past the arrays.
            for (int32_t i = 0; i < 160; ++i)
                dots->NewTrail(float(i), 0.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f);
        });
    Frame();
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(UploadedQuads(ActiveBatch(0)), 75);
    EXPECT_EQ(UploadedQuads(ActiveBatch(1)), 75);
    EXPECT_TRUE(Shown(ActiveBatch(1)));

    // Fewer live trails: the batches past the last one written are hidden.
    Guarded([&] { dots->ClearAll(); });
    Guarded([&] { dots->NewTrail(0.0f, 0.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f); });
    Frame();
    EXPECT_EQ(UploadedQuads(ActiveBatch(0)), 1);
    EXPECT_TRUE(Shown(ActiveBatch(0)));
    EXPECT_FALSE(Shown(ActiveBatch(1)));
}

TEST_F(EchoDotsTest, FinishedTrailsAreWrittenOnceIntoTheRingAndGoBackToThePool)
{
    EchoTrail* trail = nullptr;
    Guarded(
        [&]
        {
            trail = dots->NewTrail(1.0f, 1.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f);
            trail->SetHead(4.0f, 1.0f, 1.0f);
            dots->FinishTrail(trail);
        });
    // Read after FinishTrail and before the frame: finishing only queues the trail, and the frame
    // writes it into the ring and then returns it, which makes the count one higher.
    const int32_t pooled = dots->trailPool->Count();
    Frame();
    EXPECT_EQ(TrailBatch(0)->next, 1);
    EXPECT_EQ(UploadedQuads(TrailBatch(0)), 1);
    EXPECT_FALSE(dots->activeTrails->Contains(trail));
    EXPECT_EQ(dots->finishedTrails->Count(), 0);
    EXPECT_EQ(dots->trailPool->Count(), pooled + 1);
    // The trail sits at the index equal to the old count, so it was put on the end of the pool's
    // list.
    EXPECT_EQ((*dots->trailPool->list)[pooled], trail);
}

TEST_F(EchoDotsTest, ExpiredQuadsCollapseAndIdleDotBatchesHide)
{
    QuadBatch* batch = TrailBatch(0);
    Guarded([&] { dots->AddDot(1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f); });
    const float written = DotBatch(0)->quadTimes->GetData()[0];
    // The limit is strict: a quad stamped exactly at the limit stays, and one that is 0.001 older
    // than it collapses. The result tells whether a quad expired.
    EXPECT_FALSE(DotBatch(0)->ExpireBefore(written));
    EXPECT_TRUE(DotBatch(0)->ExpireBefore(written + 0.001f));
    EXPECT_TRUE(DotBatch(0)->vertices->GetData()[0] == Vector3());
    EXPECT_EQ(DotBatch(0)->quadTimes->GetData()[0], QuadBatch::kFreeStamp);
    // A collapsed quad has the free stamp and is not counted as expired again, however late the
    // limit, so an idle batch gives no cause for another upload.
    EXPECT_FALSE(DotBatch(0)->ExpireBefore(written + 100.0f));

    // A finished trail fades out of the ring; its batch stays shown.
    Guarded(
        [&]
        {
            EchoTrail* trail = dots->NewTrail(1.0f, 1.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f);
            trail->SetHead(3.0f, 1.0f, 1.0f);
            dots->FinishTrail(trail);
        });
    // Enough to fill the first dot batch and make the second one current, so the first receives no
    // more dots while the frames below run.
    AddDots(75);
    Frame();
    EXPECT_EQ(UploadedQuads(batch), 1);
    EXPECT_TRUE(Shown(DotBatch(0)));
    // Runs long enough for the trail and the dots written above to pass their lifetime.
    Frames(64 + 2);
    EXPECT_EQ(UploadedQuads(batch), 0);
    EXPECT_TRUE(Shown(batch));
    // The full dot batch received nothing for a lifetime; the one being
    // filled is uploaded every frame and stays.
    EXPECT_FALSE(Shown(DotBatch(0)));
    EXPECT_EQ(UploadedQuads(DotBatch(0)), 0);
    EXPECT_TRUE(Shown(DotBatch(1)));
}

TEST_F(EchoDotsTest, ClearAllEmptiesEveryBatchAtOnce)
{
    // 75 of these fill the first batch and 5 go into the second, so both dot batches have
    // something to clear.
    AddDots(80);
    Guarded(
        [&]
        {
            for (int32_t i = 0; i < 3; ++i)
                dots->NewTrail(float(i), 0.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f);
            dots->FinishTrail(dots->NewTrail(9.0f, 0.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f));
        });
    Frame();
    // The frame above has already written the first finished trail into the ring. This one is
    // still queued when ClearAll runs, so the queue has to be emptied too, or the trail would
    // appear in the next frame.
    Guarded([&] { dots->FinishTrail(dots->NewTrail(9.0f, 0.0f, 1.0f, 0.0f, 0.1f, Color::white(), 1.0f)); });
    EXPECT_EQ(UploadedQuads(DotBatch(0)), 75);
    EXPECT_EQ(UploadedQuads(ActiveBatch(0)), 3);
    Guarded([&] { dots->ClearAll(); });
    EXPECT_EQ(dots->activeTrails->Count(), 0);
    EXPECT_EQ(dots->finishedTrails->Count(), 0);
    // No frame runs between ClearAll and these checks, so the empty quads must have been uploaded
    // by ClearAll itself and not by the next late update.
    for (QuadBatch* cleared : {DotBatch(0), DotBatch(1), TrailBatch(0), TrailBatch(1), ActiveBatch(0), ActiveBatch(1)})
    {
        EXPECT_EQ(UploadedQuads(cleared), 0);
        EXPECT_EQ(cleared->next, 0);
    }
}

TEST_F(EchoDotsTest, ADestroyedBatchLeavesItsMeshForTheNextBatchOfItsKind)
{
    AddDots(3);
    Frame();
    QuadBatch* dotBatch = DotBatch(1);
    QuadBatch* trailBatch = TrailBatch(1);
    Guarded(
        [&]
        {
            dots->AddDot(1.0f, 1.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f);
            // Puts a visible quad into the trail batch's arrays and, through the commit, into its
            // mesh, so that the clearing checked below has something to remove from both.
            trailBatch->WriteDot(5.0f, 5.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f);
            trailBatch->Commit();
        });
    // Kept here because the batches are gone by the time the new ones are compared with these
    // meshes.
    CorvaEngine::Mesh* dotMesh = DotBatch(0)->mesh.Get();
    CorvaEngine::Mesh* trailMesh = trailBatch->mesh.Get();
    Guarded(
        [&]
        {
            CorvaEngine::Object::DestroyImmediate(DotBatch(0)->get_gameObject());
            CorvaEngine::Object::DestroyImmediate(trailBatch->get_gameObject());
        });
    (void)dotBatch;
    // Dots and trails have separate pools, because their meshes carry different texture
    // coordinates and a batch could not use one of the other kind.
    EXPECT_EQ(Game::SharedPools::DotMeshes()->Count(), 1);
    EXPECT_EQ(Game::SharedPools::TrailMeshes()->Count(), 1);
    const int32_t made = MeshesMade();

    Nakri::Array<QuadBatch*>* again = NewBatches("Dots", 1, true);
    Nakri::Array<QuadBatch*>* trails = NewBatches("Trails", 1, false);
    // An unchanged count means that both new batches took a mesh from their pool instead of making
    // one.
    EXPECT_EQ(MeshesMade(), made);
    // The dot batch takes the arrays as they are; the trail batch clears them.
    EXPECT_EQ(again->GetData()[0]->mesh.Get(), dotMesh);
    // This is the first dot added at the top of the test, at x = 1 with a half size of 0.25, so
    // the arrays came along with the mesh.
    EXPECT_EQ(again->GetData()[0]->vertices->GetData()[0].x, 1.0f - 0.25f);
    EXPECT_EQ(trails->GetData()[0]->mesh.Get(), trailMesh);
    EXPECT_TRUE(trails->GetData()[0]->vertices->GetData()[0] == Vector3());
    // The mesh has to be cleared as well as the array, or the new batch would go on drawing the
    // old quad until its first upload.
    EXPECT_TRUE(UploadedVertices(trails->GetData()[0])[0] == Vector3());
    // Their filters draw the meshes they took.
    EXPECT_EQ(NativeFilter(again->GetData()[0]).GetSharedMesh(), &NativeMesh(again->GetData()[0]));
    EXPECT_EQ(NativeFilter(trails->GetData()[0]).GetSharedMesh(), &NativeMesh(trails->GetData()[0]));
    EXPECT_EQ(Game::SharedPools::DotMeshes()->Count(), 0);
    EXPECT_EQ(Game::SharedPools::TrailMeshes()->Count(), 0);
}
} // namespace
} // namespace GameScriptsTests
