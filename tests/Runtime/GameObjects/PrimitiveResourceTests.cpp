// Primitives made on the built-in resources file that the data builder
// writes, in an engine started the way the shell starts it. The engine
// starts once per process: the case re-runs itself in a child.
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Physics/BoxCollider.h"
#include "Runtime/Physics/CapsuleCollider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/SphereCollider.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/PlayerShutdown.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/TestSupport/SharedBuilds.h"
#include "tests/TestSupport/TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using testing_child::DelegateToChild;
namespace TR = TypeRecords;

// Compares axis by axis: 0.50005 passes for 0.5, but 0.5002 does not. A NaN fails, because
// comparisons with it are false.
bool Near(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

std::string Text(const Vector3f& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

// A fresh folder, removed again at the end.
struct TemporaryFolder
{
    TemporaryFolder()
    {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer of its
        // own.
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-primitives-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~TemporaryFolder()
    {
        // The overload with an error code does not report failures by throwing, which matters in a
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // Empty if the folder could not be made, so a test has to check it before use.
    std::string path;
};

TEST(PrimitiveResources, EachKindGetsItsBuiltinMeshColliderAndDefaultMaterial)
{
    // The parent process leaves here once the child has run the case; everything below happens in
    // the child.
    if (DelegateToChild({}))
        return;
    TemporaryFolder folder;
    ASSERT_FALSE(folder.path.empty());
    // The builder is given the folder itself, and the engine then reads from the Data folder
    // inside it.
    const std::string data = folder.path + "/Data";
    ASSERT_EQ(0, BuildOrCopyDataBundle(CORVA_DATABUILD_PROGRAM, folder.path));
    // The order matters: runtime first, then the engine without graphics, then graphics. The
    // built-in resources are asked for after all three.
    PlayerInitRuntime();
    ASSERT_TRUE(PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(folder.path.c_str())));
    ASSERT_TRUE(PlayerInitEngineGraphics());
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    ASSERT_NE(nullptr, resources);
    Material* defaultMaterial = Material::GetDefaultMaterial();
    ASSERT_NE(nullptr, defaultMaterial) << "the built data has the error shader to fall back on";

    const struct
    {
        int32_t kind;
        const char* name;
        const TypeRecord* collider;
        const char* mesh;
        // Half the size along each axis, as an AABB stores it. The cube's 0.5 means edges of
        // length 1, and the plane's 5 means 10 by 10 with no height.
        Vector3f extent;
    } cases[] = {
        {kPrimitiveSphere, "Sphere", &TR::SphereCollider, "New-Sphere.fbx", {0.5f, 0.5f, 0.5f}},
        {kPrimitiveCapsule, "Capsule", &TR::CapsuleCollider, "New-Capsule.fbx", {0.5f, 1.0f, 0.5f}},
        {kPrimitiveCylinder, "Cylinder", &TR::CapsuleCollider, "New-Cylinder.fbx", {0.5f, 1.0f, 0.5f}},
        {kPrimitiveCube, "Cube", &TR::BoxCollider, "Cube.fbx", {0.5f, 0.5f, 0.5f}},
        {kPrimitivePlane, "Plane", &TR::MeshCollider, "New-Plane.fbx", {5.0f, 0.0f, 5.0f}},
        {kPrimitiveQuad, "Quad", &TR::MeshCollider, "Quad.fbx", {0.5f, 0.5f, 0.0f}},
    };
    const Vector3f position(1.0f, -2.0f, 3.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GameObject* primitive = CreatePrimitive(c.kind);
        ASSERT_NE(nullptr, primitive);
        EXPECT_STREQ(c.name, primitive->GetName());
        EXPECT_TRUE(primitive->IsActive());
        // Has to hold before the loop below reads indexes 0 to 3.
        ASSERT_EQ(4, primitive->GetComponentCount());
        // The order is part of the check: the collider comes after the mesh filter and before the
        // renderer.
        const TypeRecord* expected[] = {&TR::Transform, &TR::MeshFilter, c.collider, &TR::MeshRenderer};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(expected[i], primitive->GetComponentAtIndex(i).GetType()) << i;

        // The filter and the renderer hold the file's mesh.
        Mesh* mesh = static_cast<Mesh*>(resources->GetResource(&TR::Mesh, c.mesh));
        ASSERT_NE(nullptr, mesh);
        EXPECT_STREQ(c.mesh, mesh->GetName());
        EXPECT_GT(mesh->GetVertexCount(), 0u);
        MeshFilter* filter = primitive->QueryComponent<MeshFilter>();
        MeshRenderer* renderer = primitive->QueryComponent<MeshRenderer>();
        ASSERT_NE(nullptr, filter);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(mesh, filter->GetSharedMesh());
        // The renderer refers to the mesh by instance ID while the filter gives the object, so the
        // two are compared in different ways.
        EXPECT_EQ(mesh->GetInstanceID(), renderer->GetMeshID());
        EXPECT_TRUE(Near(mesh->GetLocalAABB().GetCenter(), Vector3f(0, 0, 0)));
        EXPECT_TRUE(Near(mesh->GetLocalAABB().GetExtent(), c.extent)) << Text(mesh->GetLocalAABB().GetExtent());

        // The renderer draws it with the default material, where the object stands.
        ASSERT_EQ(1, renderer->GetMaterialCount());
        EXPECT_EQ(defaultMaterial, renderer->GetMaterial(0));
        // Moving the object must shift the world box's centre to (1, -2, 3) and leave its extent
        // alone, as there is no rotation or scaling.
        primitive->QueryComponent<Transform>()->SetPosition(position);
        const AABB world = renderer->GetWorldAABB();
        EXPECT_TRUE(Near(world.GetCenter(), position)) << Text(world.GetCenter());
        EXPECT_TRUE(Near(world.GetExtent(), c.extent)) << Text(world.GetExtent());

        // The collider as set up after the mesh.
        if (c.collider == &TR::BoxCollider)
        {
            const BoxCollider* box = primitive->QueryComponent<BoxCollider>();
            ASSERT_NE(nullptr, box);
            // The box has full edge lengths while the table has half sizes, hence the doubling:
            // 0.5 gives 1.
            EXPECT_TRUE(Near(box->GetSize(), c.extent * 2.0f)) << Text(box->GetSize());
            EXPECT_TRUE(Near(box->GetCenter(), Vector3f(0, 0, 0)));
        }
        else if (c.collider == &TR::SphereCollider)
        {
            const SphereCollider* sphere = primitive->QueryComponent<SphereCollider>();
            ASSERT_NE(nullptr, sphere);
            EXPECT_FLOAT_EQ(0.5f, sphere->GetRadius());
        }
        else if (c.collider == &TR::CapsuleCollider)
        {
            // Serves the capsule and the cylinder alike, as both get this collider: height 2 is
            // twice the extent of 1, and the radius is the 0.5 across. Plane and quad have a mesh
            // collider, which is checked by type alone.
            const CapsuleCollider* capsule = primitive->QueryComponent<CapsuleCollider>();
            ASSERT_NE(nullptr, capsule);
            EXPECT_FLOAT_EQ(2.0f, capsule->GetHeight());
            EXPECT_FLOAT_EQ(0.5f, capsule->GetRadius());
        }
        // Destroyed within the pass, so no primitive is left when the engine shuts down.
        DestroyObjectChecked(primitive);
    }
    // Shutdown runs in the reverse order of the start: the engine first, then the runtime beneath
    // it.
    EXPECT_TRUE(PlayerCleanup(true));
    PlayerCleanupRuntime();
}
} // namespace
