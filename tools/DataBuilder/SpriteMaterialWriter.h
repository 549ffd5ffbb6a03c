#pragma once

#include <cstdint>

class Material;
class Shader;

// The default sprite shader "Sprites/Default" and its material
// "Sprites-Default" in the built-in resources, at these local file IDs; the
// graphics settings name the material, so that new sprite renderers draw.
constexpr int64_t kSpritesDefaultShaderIdentifier = 10753;
constexpr int64_t kSpritesDefaultMaterialIdentifier = 10754;

// The material as the resources file stores it: over the shader, a white
// _Color and _MainTex left to the renderer. The caller destroys it.
Material* NewSpritesDefaultMaterial(Shader& shader);
