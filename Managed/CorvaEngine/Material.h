#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Object.h"

#include <cstdint>

namespace System
{
class String;
}

namespace CorvaEngine
{
class Shader;
class Texture;

// A shader with its property values. The forms that take a property name
// turn it into its ID with Shader.PropertyToID on every call.
class Material : public Object
{
    NAKRI_CLASS(Material, Object)

public:
    static void Register(Nakri::ClassBuilder<Material> c);

    // A new material of the shader.
    void Construct(Shader* shader) { Internal_CreateWithShader(this, shader); }
    // A copy of the source.
    void Construct(Material* source) { Internal_CreateWithMaterial(this, source); }
    static void Internal_CreateWithShader(Material* self, Shader* shader);
    static void Internal_CreateWithMaterial(Material* self, Material* source);

    void set_shader(Shader* value);
    int32_t get_renderQueue();

    void SetFloat(System::String* name, float value);
    void SetFloat(int32_t nameID, float value) { SetFloatImpl(nameID, value); }
    void SetFloatImpl(int32_t nameID, float value);

    void SetColor(System::String* name, Color value);
    void SetColor(int32_t nameID, Color value) { SetColorImpl(nameID, value); }
    void SetColorImpl(int32_t nameID, Color value) { INTERNAL_CALL_SetColorImpl(this, nameID, &value); }
    static void INTERNAL_CALL_SetColorImpl(Material* self, int32_t nameID, Color* value);
    // The main colour, "_Color".
    void set_color(Color value);

    Color GetColor(System::String* name);
    Color GetColor(int32_t nameID) { return GetColorImpl(nameID); }
    Color GetColorImpl(int32_t nameID);
    static void INTERNAL_CALL_GetColorImpl(Material* self, int32_t nameID, Color* value);

    void SetTexture(System::String* name, Texture* value);
    void SetTexture(int32_t nameID, Texture* value) { SetTextureImpl(nameID, value); }
    void SetTextureImpl(int32_t nameID, Texture* value);
    // The main texture, "_MainTex".
    void set_mainTexture(Texture* value);
};
} // namespace CorvaEngine
