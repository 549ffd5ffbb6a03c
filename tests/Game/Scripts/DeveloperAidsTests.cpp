/*
 * Checks a set of developer helpers: gradient noise, a JSON merge, tween timings, a component that
 * fits itself to renderer bounds, and a panel that edits and saves values. The first three need no
 * scene and work on plain managed objects. The other two run in the echo scene, where Frame lets
 * the components update between the direct calls. Results leave the Guarded lambdas through
 * variables declared outside them. The save panel also touches a file and the cloud store, so its
 * fixture resets both before and after a test.
 */
#include "Game/Scripts/Data/JsonReader.h"
#include "Game/Scripts/Data/JsonWriter.h"
#include "Game/Scripts/Data/iCloudUtility.h"
#include "Game/Scripts/Tests/DeveloperAids.h"
#include "Managed/CorvaEngine/Mesh.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/ManagedRuntime/ClassLibrary/Random.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Game/Scripts/EchoSceneTestSupport.h"
#include "tests/Game/Scripts/GameScriptsTestImage.h"
#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

namespace GameScriptsTests
{
namespace
{
using Game::PerlinNoise;

// The length 514 is 256 entries, the same 256 again, and two more. Entry 256 thus equals entry 0,
// and an index that runs past the first 256 needs no wrapping.
TEST(PerlinNoise, TheTablesAreAPermutationAndUnitGradientsRepeatedPastTheTableSize)
{
    PerlinNoise* noise = nullptr;
    Guarded([&] { noise = PerlinNoise::New(System::Random::New(42)); });
    const int32_t* p = noise->p->GetData();
    ASSERT_EQ(noise->p->GetLength(), 514);
    // Sorts a copy, since the order of p itself is needed below. If the sorted values are exactly
    // 0 to 255, each occurs once.
    std::vector<int32_t> first(p, p + 256);
    std::sort(first.begin(), first.end());
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(first[size_t(i)], i);
    // Seeded: a different seed shuffles differently.
    PerlinNoise* other = nullptr;
    Guarded([&] { other = PerlinNoise::New(System::Random::New(43)); });
    EXPECT_FALSE(std::equal(p, p + 256, other->p->GetData()));

    const float* g1 = noise->g1->GetData();
    const float* g2 = noise->g2->GetData();
    const float* g3 = noise->g3->GetData();
    for (int32_t i = 0; i < 514; ++i)
    {
        // The two entries past the second copy are covered in two steps: 512 is compared with 256,
        // which was itself compared with 0.
        const int32_t source = i < 256 ? i : i - 256;
        EXPECT_EQ(p[i], p[source]) << i;
        // The one-dimensional gradients are plain numbers from -1 up to but not including 1. They
        // are not scaled to length 1 as the others are.
        EXPECT_GE(g1[i], -1.0f) << i;
        EXPECT_LT(g1[i], 1.0f) << i;
        // The pairs lie one after another, x at 2 * i and y at 2 * i + 1. The triples of g3 follow
        // the same pattern with a step of 3.
        EXPECT_NEAR(std::hypot(g2[2 * i], g2[2 * i + 1]), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(std::sqrt(g3[3 * i] * g3[3 * i] + g3[3 * i + 1] * g3[3 * i + 1] + g3[3 * i + 2] * g3[3 * i + 2]),
                    1.0f, 1e-6f)
            << i;
        EXPECT_EQ(g1[i], g1[source]) << i;
        EXPECT_EQ(g2[2 * i + 1], g2[2 * source + 1]) << i;
        EXPECT_EQ(g3[3 * i + 2], g3[3 * source + 2]) << i;
    }
}

TEST(PerlinNoise, TheNoiseIsZeroOnTheLatticeBoundedAndWrapsEvery256Units)
{
    PerlinNoise* noise = nullptr;
    Guarded([&] { noise = PerlinNoise::New(System::Random::New(7)); });
    // At whole coordinates the offset to the nearest lattice point is zero, so its gradient adds
    // nothing and the result is exactly 0. The list includes a negative coordinate and 255, the
    // last cell before the tables wrap.
    for (float x : {0.0f, 1.0f, 17.0f, -3.0f, 255.0f})
    {
        EXPECT_EQ(noise->Noise1(x), 0.0f) << x;
        EXPECT_EQ(noise->Noise2(x, 2.0f), 0.0f) << x;
        EXPECT_EQ(noise->Noise3(x, 2.0f, -1.0f), 0.0f) << x;
    }
    float largest = 0.0f;
    for (int32_t i = 0; i < 2000; ++i)
    {
        // The steps are not whole numbers, so the samples fall at many different offsets within
        // the cells. x runs from -100 to about 174, y goes up to about 142 and z down to about
        // -186, which covers both signs.
        const float x = float(i) * 0.137f - 100.0f;
        const float y = float(i) * 0.071f;
        const float z = float(i) * -0.093f;
        const float n1 = noise->Noise1(x);
        const float n2 = noise->Noise2(x, y);
        const float n3 = noise->Noise3(x, y, z);
        largest = std::max({largest, std::fabs(n1), std::fabs(n2), std::fabs(n3)});
        ASSERT_LE(std::fabs(n1), 1.0f);
        ASSERT_LE(std::fabs(n2), 1.5f);
        ASSERT_LE(std::fabs(n3), 1.5f);
        // One lattice period on: the same cell and offsets.
        EXPECT_NEAR(noise->Noise1(x + 256.0f), n1, 1e-3f) << x;
        EXPECT_NEAR(noise->Noise2(x + 256.0f, y - 256.0f), n2, 1e-3f) << x;
        // Here y moves by one period and z by two. The tolerance is needed because a float keeps
        // fewer digits of the fraction once 256 or 512 has been added.
        EXPECT_NEAR(noise->Noise3(x, y + 256.0f, z + 512.0f), n3, 1e-3f) << x;
    }
    // Noise that was zero everywhere would pass all the checks above, so at least one sample has
    // to be clearly different from zero.
    EXPECT_GT(largest, 0.1f);
}

TEST(MergeTest, TheExampleMergesToTheLargerNumbersAndTheUnionOfKeys)
{
    System::String* merged = nullptr;
    Guarded([&] { merged = Game::MergeTest::MergedExample(); });
    // The merged text is parsed again before the comparison, so the check is on keys and values
    // and not on the writer's layout.
    EXPECT_EQ(Dump(Game::JsonReader::Parse(merged)), "{a:i:7,b:i:5,c:{d:i:3,f:i:2},e:i:2}");
}

TEST(TweenTiming, TheTotalIsTheSumOfItsPartsWhileEnabled)
{
    Game::TweenTiming* timing = nullptr;
    Guarded([&] { timing = Game::TweenTiming::New(); });
    EXPECT_EQ(timing->get_TotalTime(), 1.0f);
    EXPECT_EQ(timing->easeType, 17);
    timing->delay = 0.25f;
    timing->duration = 2.0f;
    timing->extraTime = 0.5f;
    // 0.25 + 2 + 0.5 = 2.75. These values are exact in binary, so plain equality works.
    EXPECT_EQ(timing->get_TotalTime(), 2.75f);
    timing->enabled = false;
    // The three parts keep their values; only the total drops to 0.
    EXPECT_EQ(timing->get_TotalTime(), 0.0f);
}

class BoundsFitterTest : public EchoSceneTest
{
protected:
    // A child of parent with a mesh renderer whose mesh has the bounds; the
    // child stands at the origin, so they are its world bounds too.
    CorvaEngine::GameObject* Renderer(CorvaEngine::GameObject* parent, CorvaEngine::Vector3 centre,
                                      CorvaEngine::Vector3 size)
    {
        CorvaEngine::GameObject* child = NewObject("Part");
        // The filter and the renderer are added to the native object behind the managed one. The
        // managed side then finds the filter with GetComponent to give it the mesh.
        GameObject* native = static_cast<GameObject*>(GetCachedNativePointer(child));
        EXPECT_NE(AddComponent(*native, &TypeRecords::MeshFilter), nullptr);
        EXPECT_NE(AddComponent(*native, &TypeRecords::MeshRenderer), nullptr);
        Guarded(
            [&]
            {
                child->get_transform()->set_parent(parent->get_transform());
                auto* mesh = static_cast<CorvaEngine::Mesh*>(CorvaEngine::Mesh::StaticClass()->New());
                mesh->Construct();
                mesh->set_bounds(CorvaEngine::Bounds(centre, size));
                child->GetComponent<CorvaEngine::MeshFilter>()->set_sharedMesh(mesh);
            });
        // Returned so that a test can switch this one part off while its parent stays active.
        return child;
    }
    static CorvaEngine::Vector3 PositionOf(Game::BoundsFitter* fitter)
    {
        CorvaEngine::Vector3 position;
        Guarded([&] { position = fitter->get_transform()->get_position(); });
        return position;
    }
};

TEST_F(BoundsFitterTest, TheFitterSitsOnTheChosenPointOfTheCombinedBoundsOfActiveRenderers)
{
    using CorvaEngine::Vector3;
    CorvaEngine::GameObject* left = NewObject("Left");
    CorvaEngine::GameObject* right = NewObject("Right");
    Renderer(left, Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    Renderer(right, Vector3(4.0f, 2.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    // If this inactive part were counted, the combined box would reach to 101 in x and y.
    CorvaEngine::GameObject* hidden = Renderer(right, Vector3(100.0f, 100.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    Guarded([&] { hidden->SetActive(false); });
    Game::BoundsFitter* fitter = Add<Game::BoundsFitter>(NewObject("Label", Vector3(9.0f, 9.0f, 9.0f)));
    fitter->objects->Add(left);
    fitter->objects->Add(right);
    fitter->offset = Vector3(0.5f, 0.0f, 0.0f);
    // Combined: from (-1, -1, -1) to (5, 3, 1).
    const struct Case
    {
        // Anchor 0 is the lowest corner in x and y, 4 the middle and 8 the highest corner, with z
        // on the -1 face for all three. The offset is added last: for 4 the middle (2, 1) becomes
        // (2.5, 1, -1), and for 8 the corner (5, 3) becomes (5.5, 3, -1).
        int32_t anchor;
        Vector3 position;
    } cases[] = {{4, Vector3(2.5f, 1.0f, -1.0f)}, {0, Vector3(-0.5f, -1.0f, -1.0f)}, {8, Vector3(5.5f, 3.0f, -1.0f)}};
    for (const Case& c : cases)
    {
        fitter->anchor = c.anchor;
        CorvaEngine::Bounds bounds;
        Guarded([&] { bounds = fitter->Fit(); });
        EXPECT_TRUE(bounds.get_center() == Vector3(2.0f, 1.0f, 0.0f)) << c.anchor;
        EXPECT_TRUE(bounds.get_extents() == Vector3(3.0f, 2.0f, 1.0f)) << c.anchor;
        EXPECT_TRUE(PositionOf(fitter) == c.position) << c.anchor;
    }
    // In a player an editor-only fitter stays; any other fits every frame.
    Guarded([&] { fitter->get_transform()->set_position(Vector3(9.0f, 9.0f, 9.0f)); });
    Frame();
    EXPECT_TRUE(PositionOf(fitter) == Vector3(9.0f, 9.0f, 9.0f));
    // The flag is on in a new fitter, as the frame above shows. The anchor is still 8 from the
    // last case, hence the position expected next.
    fitter->editorOnly = false;
    Frame();
    EXPECT_TRUE(PositionOf(fitter) == Vector3(5.5f, 3.0f, -1.0f));
}

TEST_F(BoundsFitterTest, WithoutRenderersTheBoundsAreEmptyAndTheObjectStays)
{
    using CorvaEngine::Vector3;
    Game::BoundsFitter* fitter = Add<Game::BoundsFitter>(NewObject("Label", Vector3(1.0f, 2.0f, 3.0f)));
    // The list is not empty here; the object in it just has no renderer.
    fitter->objects->Add(NewObject("Empty"));
    CorvaEngine::Bounds bounds;
    Guarded([&] { bounds = fitter->Fit(); });
    EXPECT_TRUE(bounds.get_size() == Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(PositionOf(fitter) == Vector3(1.0f, 2.0f, 3.0f));
}

class SaveTestPanelTest : public EchoSceneTest
{
protected:
    SaveTestPanelTest()
    {
        // The store moves to a fresh temporary folder and the save file is deleted, so the panel
        // starts from its default values and not from those of an earlier run.
        CloudKV::ResetForTesting(NewTemporaryFolder().string());
        Game::iCloudUtility::ResetForTesting();
        Guarded([&] { m_Path = Utf8(Game::SaveData::GetPath(S(Game::SaveTestPanel::kTestFileName))); });
        std::error_code ignored;
        // This overload reports through the error code and does not throw, so a file that does not
        // exist is no problem.
        std::filesystem::remove(m_Path, ignored);
    }
    ~SaveTestPanelTest() override
    {
        Game::iCloudUtility::ResetForTesting();
        CloudKV::ResetForTesting(std::string());
        std::error_code ignored;
        std::filesystem::remove(m_Path, ignored);
    }

    std::vector<std::string> Shown(Game::SaveTestPanel* panel)
    {
        // The tests index into this order: 0 number, 1 flag, 2 text, 3 fraction.
        return {Utf8(panel->intText), Utf8(panel->boolText), Utf8(panel->stringText), Utf8(panel->floatText)};
    }

    std::string m_Path;
};

TEST_F(SaveTestPanelTest, ASnapshotIsSavedAndAReloadDropsLaterEdits)
{
    Game::SaveTestPanel* panel = Add<Game::SaveTestPanel>(NewObject("Panel"));
    Frame();
    EXPECT_EQ(Shown(panel), (std::vector<std::string>{"0", "False", "", "0"}));
    Guarded(
        [&]
        {
            // The number goes 0, 1, 2 and the fraction 0.1, 0, 0.1. The text is left empty, which
            // the last check of this test relies on.
            panel->Increase();
            panel->Increase();
            panel->SetTrue();
            panel->Add();
            panel->Subtract();
            panel->Add();
            panel->Snapshot();
        });
    const std::vector<std::string> saved = Shown(panel);
    EXPECT_EQ(saved[0], "2");
    EXPECT_EQ(saved[1], "True");
    EXPECT_EQ(saved[3], "0.1");
    ASSERT_TRUE(std::filesystem::exists(m_Path));

    Guarded(
        [&]
        {
            // These edits come after the snapshot and must be gone after the reload.
            panel->Decrease();
            panel->SetFalse();
            panel->AddLetter();
            panel->AddLetter();
        });
    EXPECT_EQ(Shown(panel)[0], "1");
    ASSERT_EQ(Shown(panel)[2].size(), 2u);
    // Letters come from the source, short of its last three.
    const std::string letters = Shown(panel)[2];
    for (char letter : letters)
        EXPECT_TRUE(letter >= 'A' && letter <= 'W') << letter;
    Guarded([&] { panel->RemoveLetter(); });
    EXPECT_EQ(Shown(panel)[2].size(), 1u);

    Guarded([&] { panel->Reload(); });
    EXPECT_EQ(Shown(panel), saved);
    // The snapshot went under the empty string value's key.
    Game::JsonObject snapshot;
    Guarded([&] { snapshot = panel->store->GetData().GetObject(S("")); });
    int32_t number = 0;
    bool flag = false;
    Guarded(
        [&]
        {
            number = snapshot.GetInt(S(Game::SaveTestPanel::kIntKey));
            flag = snapshot.GetBool(S(Game::SaveTestPanel::kBoolKey));
        });
    // The stored number is the 2 of the snapshot, not the 1 it was lowered to afterwards.
    EXPECT_EQ(number, 2);
    EXPECT_TRUE(flag);
    // Removing a letter of an empty text leaves it empty.
    Guarded([&] { panel->RemoveLetter(); });
    // The reload had already brought back the empty text, so this removal had no letter to take.
    EXPECT_EQ(Shown(panel)[2], "");
}
} // namespace
} // namespace GameScriptsTests
