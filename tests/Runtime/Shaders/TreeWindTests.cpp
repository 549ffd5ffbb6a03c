/*
 * Checks the terrain shader names, the message and pools registered beside them, and how the wind
 * manager moves wind from zones to trees. The manager and the zone list belong to the whole
 * process, so the TreeWindTest fixture empties the zones around each test and destroys the winds a
 * test lists in made. Update derives a global wind from the directional zones, caches it by time,
 * and passes it on to the winds that await an update.
 */
#include "Runtime/Shaders/TreeWindManager.h"

#include "Runtime/Core/Containers/FixedBlockPool.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/TerrainRegistrations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace
{
void EnsureRuntimeInitialized()
{
    // A function-local static is initialized once, on the first call, so every test can call this
    // function in any order and the initializations still run a single time.
    static const bool started = []
    {
        RunRuntimeInitializations();
        return true;
    }();
    (void)started;
}

TEST(TerrainRegistrationsTest, NamesAreRegisteredInTheirListedOrderAndARepeatedOneOnce)
{
    EnsureRuntimeInitialized();
    size_t count = 0;
    const ShaderNameRegistration* names = GetTerrainShaderNameRegistrations(count);
    // The count is asserted, not just expected, because the lines below index the list up to 62.
    ASSERT_EQ(63u, count);
    EXPECT_STREQ("_MainTex", names[0].name);
    EXPECT_STREQ("_WindEnabled", names[37].name);
    EXPECT_STREQ("_ST_WindVector", names[38].name);
    EXPECT_STREQ("_WindEnabled", names[54].name);
    EXPECT_STREQ("_WindQuality", names[55].name);
    EXPECT_STREQ("_TreeBillboardDistances", names[62].name);
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(names[i].name);
        EXPECT_EQ(GetShaderPropertyId(names[i].name), names[i].property->index);
        EXPECT_STREQ(names[i].name, names[i].property->GetName());
    }
    // A repeat reads the identifier its first registration made.
    EXPECT_EQ(names[0].property->index, names[2].property->index);
    EXPECT_EQ(names[0].property->index, names[34].property->index);
    EXPECT_EQ(names[37].property->index, names[54].property->index);
    EXPECT_EQ(names[36].property->index, names[55].property->index);
    // Names no other code registers get their identifiers in list order.
    const char* const own[] = {
        "_maxDistanceSqr",        "_WaveAndDistance", "_Splat0",           "_Splat3",
        "_Smoothness3",           "_ST_WindVector",   "_ST_WindAnimation", "_TerrainTreeLightDirections",
        "_TreeBillboardDistances"};
    // Comparing each name with the one before it is enough to show that the whole list ascends.
    // Identifiers follow the order of first registration, so a name that other code might register
    // earlier can't be used here.
    for (size_t i = 1; i < std::size(own); ++i)
        EXPECT_LT(GetShaderPropertyId(own[i - 1]), GetShaderPropertyId(own[i])) << own[i];
}

TEST(TerrainRegistrationsTest, TheMessageAndBothPoolsExistWithTheirSizes)
{
    EnsureRuntimeInitialized();
    EXPECT_STREQ("OnTerrainChanged", kOnTerrainChanged.name);
    EXPECT_STREQ("TerrainChangedFlags", kOnTerrainChanged.scriptParameterTypeName);
    ASSERT_NE(nullptr, GetQuadTreeNodeRendererPool());
    EXPECT_EQ(320u, GetQuadTreeNodeRendererPool()->GetBlockSize());
    ASSERT_NE(nullptr, GetSpeedTreeLocalWindPool());
    // The block size is tied to sizeof(TreeWind), so this check follows the struct when it grows,
    // unlike the fixed 320 above.
    EXPECT_EQ(sizeof(TreeWind), GetSpeedTreeLocalWindPool()->GetBlockSize());
    ASSERT_NE(nullptr, GetTreeWindManager());
    ASSERT_NE(nullptr, GetWindZones());
}

// The process's wind manager with its zones emptied around each test.
class TreeWindTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRuntimeInitialized();
        manager = GetTreeWindManager();
        ASSERT_NE(nullptr, manager);
        GetWindZones()->clear();
    }
    void TearDown() override
    {
        // The winds live in the shared manager and would outlast the test.
        // WithEmptyListsTheUpdateStoresOnlyTheTime asserts that both wind counts are 0, so a wind
        // left behind would make it fail.
        for (TreeWind* wind : made)
            manager->DestroyWind(wind);
        GetWindZones()->clear();
    }

    TreeWindManager* manager = nullptr;
    std::vector<TreeWind*> made;
};

TEST_F(TreeWindTest, WithEmptyListsTheUpdateStoresOnlyTheTime)
{
    ASSERT_EQ(0u, manager->GetSharedWindCount());
    ASSERT_EQ(0u, manager->GetLocalWindCount());
    manager->Update(12.5);
    EXPECT_EQ(12.5, manager->GetTime());
    EXPECT_EQ(Vector3f(0, 0, 0), manager->GetGlobalWind());
    EXPECT_EQ(0u, manager->GetSharedWindCount());
}

TEST_F(TreeWindTest, TheGlobalWindIsTheDirectionalZonesSumRecomputedOnlyWhenTheTimeChanges)
{
    WindZone directional;
    directional.forward = Vector3f(1, 0, 0);
    directional.strength = 2.0f;
    WindZone spherical;
    spherical.mode = kWindZoneSpherical;
    spherical.strength = 5.0f;
    GetWindZones()->push_back(directional);
    GetWindZones()->push_back(spherical);
    manager->Update(20.0);
    // Only the directional zone counts: (1, 0, 0) times 2 is (2, 0, 0), and the spherical zone's 5
    // adds nothing. No winds exist here, so the global wind is computed from the zones alone.
    EXPECT_EQ(Vector3f(2, 0, 0), manager->GetGlobalWind());
    EXPECT_EQ(20.0, manager->GetGlobalWindTime());

    // The same time keeps the cached wind even though the zone changed.
    (*GetWindZones())[0].strength = 3.0f;
    manager->Update(20.0);
    EXPECT_EQ(Vector3f(2, 0, 0), manager->GetGlobalWind());
    manager->Update(20.5);
    EXPECT_EQ(Vector3f(3, 0, 0), manager->GetGlobalWind());
    EXPECT_EQ(20.5, manager->GetTime());
}

TEST_F(TreeWindTest, WindsTakeTheirDirectionAndStrengthOnlyWhenAnUpdateWasAsked)
{
    WindZone directional;
    directional.forward = Vector3f(0, 0, 1);
    directional.strength = 2.0f;
    WindZone spherical;
    spherical.mode = kWindZoneSpherical;
    spherical.position = Vector3f(0, 0, 0);
    spherical.radius = 10.0f;
    spherical.strength = 2.0f;
    GetWindZones()->push_back(directional);
    GetWindZones()->push_back(spherical);
    TreeWind* shared = manager->CreateSharedWind();
    TreeWind* near = manager->CreateLocalWind(Vector3f(4, 0, 0));
    TreeWind* far = manager->CreateLocalWind(Vector3f(40, 0, 0));
    ASSERT_NE(nullptr, shared);
    ASSERT_NE(nullptr, near);
    ASSERT_NE(nullptr, far);
    made = {shared, near, far};

    // No update was requested, yet all three winds take their values, so a newly created wind
    // already awaits its first update.
    manager->Update(1.0);
    EXPECT_EQ(Vector3f(0, 0, 1), shared->direction);
    EXPECT_FLOAT_EQ(2.0f, shared->strength);
    // Inside the sphere the push away from its centre adds to the global wind.
    EXPECT_NEAR(std::sqrt(8.0f), near->strength, 1e-5f);
    EXPECT_NEAR(std::sqrt(0.5f), near->direction.x, 1e-5f);
    EXPECT_FLOAT_EQ(2.0f, far->strength);
    EXPECT_EQ(Vector3f(0, 0, 1), far->direction);

    // Without a request a shared wind only takes the time; calm air keeps the
    // direction with no strength.
    GetWindZones()->clear();
    manager->Update(2.0);
    EXPECT_FLOAT_EQ(2.0f, shared->strength);
    EXPECT_EQ(2.0, shared->time);
    // A local wind without a request isn't touched at all, not even its time, which is still that
    // of the first update.
    EXPECT_EQ(1.0, near->time);
    // A request is needed again because the first update used up the one each wind had from its
    // creation. With no zones left the wind vector is zero and has no direction of its own, so the
    // shared wind keeps (0, 0, 1) while its strength drops to 0.
    manager->RequestUpdate(shared);
    manager->RequestUpdate(near);
    manager->Update(3.0);
    EXPECT_EQ(0.0f, shared->strength);
    EXPECT_EQ(Vector3f(0, 0, 1), shared->direction);
    EXPECT_EQ(0.0f, near->strength);
    EXPECT_EQ(3.0, near->time);
}
} // namespace
