/*
 * Builds the default sprite material in memory over a shader supplied by the caller.
 */
#include "tools/DataBuilder/SpriteMaterialWriter.h"

#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"

Material* NewSpritesDefaultMaterial(Shader& shader)
{
    Material* material = static_cast<Material*>(
        CreateObjectFromType(Material::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->SetName("Sprites-Default");
    material->SetShader(&shader);
    // Property names must be initialised before they serve as keys into the saved property maps.
    FastPropertyName mainTexture, color;
    mainTexture.Init("_MainTex");
    color.Init("_Color");
    CorvaPropertySheet& saved = material->GetSavedProperties();
    // An empty texture reference still creates the _MainTex entry in the map.
    saved.m_TexEnvs[mainTexture].m_Texture = PPtr<Texture>();
    saved.m_Colors[color] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    return material;
}
