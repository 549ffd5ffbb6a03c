#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Mesh;
class TypeTree;

// The stored forms of a mesh that the engine reads.
enum class MeshLayout
{
    // Version 8: vertex data, or the compressed mesh of its compression level.
    kCurrent,
    // Version 5: one array per channel in place of the vertex data (positions,
    // two texture coordinate sets, tangents, normals, colours); never compressed.
    kVersion5,
    // Version 8 with submeshes of version 1 ("isTriStrip" in place of "topology").
    kSubMeshVersion1,
};

struct MeshWriteOptions
{
    MeshLayout layout = MeshLayout::kCurrent;
    bool bigEndian = false;
    // Written uncompressed whatever the mesh's compression level.
    bool uncompressed = false;
    // The cooked physics meshes the file carries.
    std::vector<uint8_t> bakedConvex;
    std::vector<uint8_t> bakedTriangles;
};

// A mesh's stored bytes (in the file's byte order) and the type tree that
// describes them, written from the mesh's data; the compressed form is the
// engine's own encoder's.
std::vector<uint8_t> WriteMeshBytes(const Mesh& mesh, const MeshWriteOptions& options = MeshWriteOptions());
std::shared_ptr<TypeTree> BuildMeshTypeTree(const Mesh& mesh, const MeshWriteOptions& options = MeshWriteOptions());

// The cooked bytes of a triangle mesh (convex false) or a convex mesh of the
// positions and triangles, as the physics kit writes them; empty when the kit
// refuses.
std::vector<uint8_t> CookMeshBytes(const Mesh& mesh, bool convex);

// The seeds of the mesh fuzz target by file name: each layout, both
// compressions, blend shapes, skin and baked collision bytes, in both byte
// orders (files of the other byte order end in "-big-endian").
std::vector<std::pair<std::string, std::vector<uint8_t>>> BuildMeshSeeds();

// The built-in meshes at their local identifiers in the built-in resources
// file ("Cube.fbx", "New-Sphere.fbx", "New-Capsule.fbx", "New-Cylinder.fbx",
// "New-Plane.fbx", "Quad.fbx"): unit meshes with normals, texture coordinates
// and tangents, made in code; the caller destroys them.
std::vector<std::pair<int64_t, Mesh*>> MakeBuiltinMeshes();

// The light volumes of deferred lighting at their local identifiers:
// "icosphere.fbx" (fine) and "icosahedron.fbx" (coarse), spheres whose every
// face lies outside the unit sphere, and "pyramid.fbx", apex at the origin
// and base at z = 1 over [-1, 1] in x and y. Positions only, every triangle
// facing outwards; the caller destroys them.
std::vector<std::pair<int64_t, Mesh*>> MakeLightVolumeMeshes();
