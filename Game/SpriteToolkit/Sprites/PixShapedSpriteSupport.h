#pragma once

#include "Game/SpriteToolkit/Sprites/PixBaseSprite.h"
#include "Managed/CorvaEngine/ScriptAttributes.h"

#include <string>

// What the sliced, clipped and tiled sprites share: the box collider they
// fit to their bounds, their material rule, their owned mesh, and the
// dimension-based reshape of the sized kinds.
namespace PixToolkit::ShapedSprite
{
// The kinds draw through the object's mesh filter.
void RequireMeshFilter(CorvaEngine::ComponentRequirement* requirement);
// The object's name for messages.
std::string NameOf(PixBaseSprite& sprite);

// The held box collider's centre z and half depth, or 0 and 0.5.
void ColliderDepth(PixBaseSprite& sprite, float& offsetZ, float& extentZ);
// Fits the held 3D or 2D box to the bounds, by the definition's physics kind.
void FitBoxCollider(PixBaseSprite& sprite, bool createBoxCollider, CorvaEngine::Vector3 boundsCenter,
                    CorvaEngine::Vector3 boundsExtents);
// Takes the object's BoxCollider and BoxCollider2D into the fields not yet held.
void AdoptBoxColliders(PixBaseSprite& sprite);
// The renderer shows the current definition's material instance.
void UpdateMaterial(PixBaseSprite& sprite);
void GiveToFilter(PixBaseSprite& sprite, CorvaEngine::Mesh* mesh);
// A built mesh's channels in the order the kinds give them (vertices,
// colours, UVs, normals, tangents, triangles), its bounds, then the filter.
void GiveBuiltMesh(PixBaseSprite& sprite, CorvaEngine::Mesh* mesh, Nakri::Array<CorvaEngine::Vector3>* vertices,
                   Nakri::Array<CorvaEngine::Color32>* colours, Nakri::Array<CorvaEngine::Vector2>* uvs,
                   Nakri::Array<CorvaEngine::Vector3>* normals, Nakri::Array<CorvaEngine::Vector4>* tangents,
                   Nakri::Array<int32_t>* triangles);
// Recalculated bounds, pushed back by the sorting order.
void AdjustBounds(PixBaseSprite& sprite, CorvaEngine::Mesh* mesh);
// A definition whose positions the writers can reshape.
bool IsPlainQuad(PixSpriteDefinition* definition);
void Collapse(Nakri::Array<CorvaEngine::Vector3>* positions);
// A channel array of length count when the definition has that channel, else empty.
template <class T> Nakri::Array<T>* ChannelArray(const Nakri::Array<T>* source, int32_t count)
{
    return Nakri::Array<T>::New(Nakri::Array<T>::LengthOf(source) > 0 ? count : 0);
}

bool IsFinite(CorvaEngine::Vector2 value);
// Refuses non-finite input with an error naming the setter; true when finite.
bool AcceptFinite(PixBaseSprite& sprite, const char* setter, CorvaEngine::Vector2 value);

// The new dimensions of a sized shape whose rectangle grows by minDelta at
// its lower-left and maxDelta at its upper-right corner; moves the transform.
// False (logged) without a current definition or with zero units per texel.
bool ReshapeDimensions(PixBaseSprite& sprite, int32_t anchor, CorvaEngine::Vector2 dimensions,
                       CorvaEngine::Vector3 minDelta, CorvaEngine::Vector3 maxDelta,
                       CorvaEngine::Vector2& newDimensions);
} // namespace PixToolkit::ShapedSprite
