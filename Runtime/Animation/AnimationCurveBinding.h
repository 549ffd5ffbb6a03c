#pragma once

#include <cstddef>
#include <cstdint>

class Object;
struct TypeRecord;
struct AnimationBoundProperty;

// The seed of the legacy binder's key hashes.
constexpr uint32_t kCurveKeyHashSeed = 0x8F37154Bu;

// XXH32 of the path XOR the Transform class ID XOR XXH32 of the attribute;
// 0 and 1 are the key set's markers, so values below 2 become 2.
uint32_t ComputeCurveKeyHash(const char* path, const char* attribute);

// A material curve's attribute: "[N]." picks material N (0 without), then
// the property name and an optional ".selector". Answers the kind word
// (kind in bits 0-3, property ID in 4-27, component in 28-31) and the
// material index; false for a malformed attribute.
bool ParseMaterialAttribute(const char* attribute, uint32_t& kind, int32_t& materialIndex);

// The direct bindings of legacy animation: transform channels, the game
// object's active flag, material properties of a renderer, and float or bool
// fields of transforms and game objects found in their type trees. False
// when the attribute does not bind.
bool BindTransformProperty(Object& transform, const char* attribute, AnimationBoundProperty& out);
bool BindGameObjectProperty(Object& gameObject, const char* attribute, AnimationBoundProperty& out);
bool BindMaterialProperty(Object& renderer, const char* attribute, AnimationBoundProperty& out);

// The process-wide cache of generated type trees by class, for the field
// bindings above; created at runtime initialisation, destroyed at cleanup.
void CreateAnimationTypeTreeCache();
void DestroyAnimationTypeTreeCache();
size_t GetAnimationTypeTreeCacheSize();
