/*
 * Gives mesh collider tests a running physics module, a recording graphics device and helpers that
 * build meshes. Meshes are noted in a list as they are made, and the teardown destroys them while
 * the module is still there to take back their kit meshes.
 */
#pragma once

#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxGeometry.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Physics/MeshCollider.h"
#include "tests/Runtime/Physics/PhysicsModuleTestSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <vector>

// The physics module running, and meshes made in the test and destroyed
// before the module goes (their shared kit meshes go back through it).
class MeshPhysicsTest : public PhysicsModuleTest
{
protected:
    static void SetUpTestSuite()
    {
        PhysicsModuleTest::SetUpTestSuite();
        // A static local is initialised once, so the class is registered a single time even though
        // this runs for each suite using the fixture.
        static const bool registered = []
        {
            MeshCollider::InitializeClass();
            GetMessageHandler().ResolveCallbacks();
            return true;
        }();
        (void)registered;
    }

    void TearDown() override
    {
        {
            // Silences what destroying the meshes may log; the block ends the capture before the
            // base teardown.
            LogCapture quiet;
            for (Mesh* mesh : m_Meshes)
                DestroySingleObject(mesh);
        }
        m_Meshes.clear();
        PhysicsModuleTest::TearDown();
    }

    // With an empty index list no indices are set at all; a test that needs an empty submesh must
    // create it itself.
    Mesh& MakeMesh(const char* name, const std::vector<Vector3f>& points, const std::vector<uint32_t>& indices,
                   int32_t topology = kMeshTopologyTriangles)
    {
        Mesh* mesh = NewTestObject<Mesh>();
        m_Meshes.push_back(mesh);
        mesh->SetName(name);
        mesh->SetVertices(points.data(), static_cast<uint32_t>(points.size()));
        if (!indices.empty())
            mesh->SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, topology, 0);
        return *mesh;
    }
    // A unit cube about the origin: 8 corners, 12 outward triangles.
    Mesh& MakeCube(const char* name = "Cube")
    {
        std::vector<Vector3f> corners;
        // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 gives (0.5, -0.5, 0.5).
        for (int i = 0; i < 8; ++i)
            corners.push_back(Vector3f((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f));
        const std::vector<uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        return MakeMesh(name, corners, indices);
    }

    physicskit::PxPhysics& Kit() { return *GetPhysicsObject(); }
    // Kit convex plus triangle meshes alive.
    physicskit::PxU32 KitMeshCount() { return Kit().getNbConvexMeshes() + Kit().getNbTriangleMeshes(); }

    RecordingGfxDevice m_Device;
    ScopedGfxDevice m_Installed{&m_Device};
    // A test that destroys a mesh itself must also take it out of this list, or TearDown destroys
    // it a second time.
    std::vector<Mesh*> m_Meshes;
};
