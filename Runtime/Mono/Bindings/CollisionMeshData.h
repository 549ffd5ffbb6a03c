#pragma once

#include <cstdint>

class Mesh;

// The physics module's cooked shapes of one mesh, kept by the mesh: the
// triangle mesh that concave mesh colliders use and the convex mesh of
// convex ones. Each is cooked on its first request and lives until Release.
// Main thread only.
class CollisionMeshData
{
public:
    // The mesh's physics flags that ask for cooking when its data are read.
    static constexpr uint32_t kPrecookConvex = 1u << 1;
    static constexpr uint32_t kPrecookTriangles = 1u << 2;

    CollisionMeshData() = default;
    ~CollisionMeshData() { Release(); }
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    // Both shapes given back to the physics module (when the mesh goes, or
    // reads new data).
    void Release();
    // The mesh's data changed: colliders on existing shapes rebuild them.
    void NotifyMeshChanged();
    bool HasChanged() const { return m_Changed; }

    // The stored shape, cooked from the mesh when there is none or the
    // mesh changed since; null when it cannot be cooked.
    void* GetTriangleMesh(Mesh& mesh);
    void* GetConvexMesh(Mesh& mesh);
    // Cooks what physicsFlags ask for (kPrecookConvex, kPrecookTriangles)
    // and is not there yet.
    void Precook(Mesh& mesh, uint32_t physicsFlags);

    // Takes shapes the physics module made from a file's baked bytes (null
    // leaves that kind to be cooked on request); shapes held before go back.
    void AdoptBakedMeshes(void* triangleMesh, void* convexMesh);

    void* PeekTriangleMesh() const { return m_TriangleMesh; }
    void* PeekConvexMesh() const { return m_ConvexMesh; }

private:
    void DropIfChanged();

    void* m_TriangleMesh = nullptr;
    void* m_ConvexMesh = nullptr;
    bool m_Changed = false;
};
