#include "Runtime/Physics/MeshCollider.h"
#include "tests/Runtime/Physics/ColliderTestSupport.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
using MeshColliderTest = ColliderTest;

TEST_F(MeshColliderTest, TheStoredFormAndEveryReader)
{
    // Loose colliders: the readers also carry the component's game object.
    MeshCollider& source = *Make<MeshCollider>();
    source.SetConvex(true);
    source.SetInflateMesh(true);
    source.SetSkinWidth(0.25f);
    source.SetSharedMesh(source.GetInstanceID());
    const TypeTree tree = BuildTypeTree(source);
    std::vector<std::string> fields = RootChildren(tree);
    ASSERT_GE(fields.size(), 4u);
    fields.erase(fields.begin(), fields.end() - 4);
    const std::vector<std::string> expected = {"m_Convex: bool", "m_InflateMesh: bool (aligned)", "m_SkinWidth: float",
                                               "m_Mesh: PPtr<Mesh>"};
    EXPECT_EQ(fields, expected);
    for (ReadKind kind : kAllReadKinds)
    {
        SCOPED_TRACE(ReadKindName(kind));
        MeshCollider& target = *Make<MeshCollider>();
        ReadAs(kind, source, target);
        EXPECT_TRUE(target.GetConvex());
        EXPECT_TRUE(target.GetInflateMesh());
        EXPECT_EQ(target.GetSkinWidth(), 0.25f);
        EXPECT_EQ(target.GetSharedMeshID(), source.GetInstanceID());
    }
}

TEST_F(MeshColliderTest, SkinWidthsAreKeptInRangeWhereverTheyComeFrom)
{
    struct Case
    {
        float value;
        float stored;
    };
    const Case cases[] = {
        {0.0f, MeshCollider::kMinimumSkinWidth},
        {-1.0f, MeshCollider::kMinimumSkinWidth},
        {std::numeric_limits<float>::quiet_NaN(), MeshCollider::kMinimumSkinWidth},
        {std::numeric_limits<float>::infinity(), MeshCollider::kMaximumSkinWidth},
        {0.5f, 0.5f},
    };
    MeshCollider& source = *Make<MeshCollider>();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        MeshCollider& set = *Make<MeshCollider>();
        set.SetSkinWidth(c.value);
        EXPECT_EQ(set.GetSkinWidth(), c.stored);
        // Bytes that carry the value as it stands.
        source.SetSkinWidth(0.5f);
        dynamic_array<uint8_t> bytes = WriteObjectFields(source);
        const TypeTree tree = BuildTypeTree(source);
        const size_t at = bytes.size() - sizeof(int32_t) - sizeof(int64_t) - sizeof(float);
        std::memcpy(&bytes[at], &c.value, sizeof(float));
        MeshCollider& read = *Make<MeshCollider>();
        ReadBytesAs(ReadKind::kConverted, tree, ToVector(bytes), read);
        EXPECT_EQ(read.GetSkinWidth(), c.stored);
    }
}

TEST_F(MeshColliderTest, AConcaveColliderRefusesTheTriggerAndATriggerStaysConvex)
{
    MeshCollider& mesh = MakeWith<MeshCollider>("Mesh");
    LoggedEntries log;
    mesh.SetIsTrigger(true);
    EXPECT_FALSE(mesh.GetIsTrigger());
    mesh.SetConvex(true);
    mesh.SetIsTrigger(true);
    EXPECT_TRUE(mesh.GetIsTrigger());
    mesh.SetConvex(false);
    EXPECT_TRUE(mesh.GetConvex());
    EXPECT_EQ(log.Count("Triggers on concave MeshColliders are not supported"), 2u);
    for (const LoggedEntries::Entry& entry : log.Entries())
        EXPECT_EQ(entry.instanceID, mesh.GetInstanceID());
    // Without a mesh to cook from the collider has no shape.
    EXPECT_EQ(mesh.GetShape(), nullptr);
}
} // namespace
