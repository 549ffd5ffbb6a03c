/*
 * Implements material property access as thin layers over internal calls. An access by name first
 * gets the ID from Shader::PropertyToID and then joins the by-ID path in the matching Impl method.
 * For floats and textures that method calls the native function itself, while colours take one
 * more step through an INTERNAL_CALL_ function that passes them by address. No property value is
 * kept on this side, so each get and set crosses to native code.
 */
#include "Managed/CorvaEngine/Material.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Shader.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Material::s_Class{Nakri::DescribeClass<Material>("CorvaEngine", "Material")};

namespace
{
// The names are made once (statics are scanned); their IDs are asked for on
// every call, as the by-name forms do.
int32_t MainColorID()
{
    // A function-local static is initialised on the first call rather than at program start, so
    // the managed string is not created until the main colour is first set.
    static System::String* const name = System::String::New("_Color");
    return Shader::PropertyToID(name);
}

int32_t MainTextureID()
{
    // Kept apart from the colour's name, so using one property does not create the string of the
    // other.
    static System::String* const name = System::String::New("_MainTex");
    return Shader::PropertyToID(name);
}
} // namespace

// A static call with an explicit self: both self and shader are named in the signature, whereas an
// InternalMethodCall would leave the first one out.
void Material::Internal_CreateWithShader(Material* self, Shader* shader)
{
    static constinit InternalCall<void(Material*, Shader*)> call("CorvaEngine.Material::Internal_CreateWithShader");
    call(self, shader);
}

// self is the material being constructed and source the one it copies. Both have the same type, so
// swapped arguments would still compile.
void Material::Internal_CreateWithMaterial(Material* self, Material* source)
{
    static constinit InternalCall<void(Material*, Material*)> call("CorvaEngine.Material::Internal_CreateWithMaterial");
    call(self, source);
}

void Material::set_shader(Shader* value)
{
    static constinit InternalMethodCall<void(Material*, Shader*)> call("CorvaEngine.Material::set_shader");
    call(this, value);
}

int32_t Material::get_renderQueue()
{
    static constinit InternalMethodCall<int32_t(Material*)> call("CorvaEngine.Material::get_renderQueue");
    return call(this);
}

void Material::SetFloat(System::String* name, float value)
{
    // The ID is resolved before the setter is entered, so an exception from the lookup leaves the
    // property as it was.
    SetFloatImpl(Shader::PropertyToID(name), value);
}

// Both SetFloat overloads end here, which leaves a single place that binds the native float
// setter.
void Material::SetFloatImpl(int32_t nameID, float value)
{
    static constinit InternalMethodCall<void(Material*, int32_t, float)> call("CorvaEngine.Material::SetFloatImpl");
    call(this, nameID, value);
}

void Material::SetColor(System::String* name, Color value)
{
    SetColorImpl(Shader::PropertyToID(name), value);
}

// The colour crosses by address, so its entry in the signature ends in "&". SetColorImpl passes
// the address of its own parameter, which is valid only for the length of the call.
void Material::INTERNAL_CALL_SetColorImpl(Material* self, int32_t nameID, Color* value)
{
    static constinit InternalCall<void(Material*, int32_t, Color*)> call(
        "CorvaEngine.Material::INTERNAL_CALL_SetColorImpl");
    call(self, nameID, value);
}

void Material::set_color(Color value)
{
    // Goes straight to the Impl method because the ID is already at hand; the effect is that of
    // SetColor with "_Color".
    SetColorImpl(MainColorID(), value);
}

Color Material::GetColor(System::String* name)
{
    return GetColorImpl(Shader::PropertyToID(name));
}

Color Material::GetColorImpl(int32_t nameID)
{
    // The native function answers through a pointer, so the result needs a local to be written
    // into. The braces give it a defined value before its address is handed out.
    Color value{};
    INTERNAL_CALL_GetColorImpl(this, nameID, &value);
    return value;
}

// Takes the same parameters as the setter's counterpart, but here value is the output. Only the
// registered name tells the two native functions apart.
void Material::INTERNAL_CALL_GetColorImpl(Material* self, int32_t nameID, Color* value)
{
    static constinit InternalCall<void(Material*, int32_t, Color*)> call(
        "CorvaEngine.Material::INTERNAL_CALL_GetColorImpl");
    call(self, nameID, value);
}

void Material::SetTexture(System::String* name, Texture* value)
{
    SetTextureImpl(Shader::PropertyToID(name), value);
}

// A texture is already a reference and crosses as the pointer itself, so it needs no by-address
// step as a colour does.
void Material::SetTextureImpl(int32_t nameID, Texture* value)
{
    static constinit InternalMethodCall<void(Material*, int32_t, Texture*)> call(
        "CorvaEngine.Material::SetTextureImpl");
    call(this, nameID, value);
}

void Material::set_mainTexture(Texture* value)
{
    SetTextureImpl(MainTextureID(), value);
}

// The aliases pick one overload each: &Material::SetFloat alone could mean the form by name or the
// form by ID, and could not serve as a template argument.
void Material::Register(Nakri::ClassBuilder<Material> c)
{
    using WithShader = void (Material::*)(Shader*);
    using Copy = void (Material::*)(Material*);
    using FloatByName = void (Material::*)(System::String*, float);
    using FloatByID = void (Material::*)(int32_t, float);
    using ColorByName = void (Material::*)(System::String*, Color);
    using ColorByID = void (Material::*)(int32_t, Color);
    using GetByName = Color (Material::*)(System::String*);
    using GetByID = Color (Material::*)(int32_t);
    using TextureByName = void (Material::*)(System::String*, Texture*);
    using TextureByID = void (Material::*)(int32_t, Texture*);
    // Overloads are registered under one managed name and differ by their parameter types. The
    // Impl, INTERNAL_CALL_ and Internal_ functions are marked private, which keeps them off the
    // public managed surface.
    c.TypeAttributes(Nakri::kTypePublic)
        .Constructor<static_cast<WithShader>(&Material::Construct)>()
        .Constructor<static_cast<Copy>(&Material::Construct)>()
        .Method<&Material::set_shader>("set_shader")
        .Method<static_cast<FloatByName>(&Material::SetFloat)>("SetFloat")
        .Method<static_cast<FloatByID>(&Material::SetFloat)>("SetFloat")
        .Method<&Material::SetFloatImpl>("SetFloatImpl", Nakri::kMethodPrivate)
        .Method<static_cast<ColorByName>(&Material::SetColor)>("SetColor")
        .Method<static_cast<ColorByID>(&Material::SetColor)>("SetColor")
        .Method<&Material::SetColorImpl>("SetColorImpl", Nakri::kMethodPrivate)
        .Method<&Material::INTERNAL_CALL_SetColorImpl>("INTERNAL_CALL_SetColorImpl", Nakri::kMethodPrivate)
        .Method<&Material::set_color>("set_color")
        .Method<static_cast<TextureByName>(&Material::SetTexture)>("SetTexture")
        .Method<static_cast<TextureByID>(&Material::SetTexture)>("SetTexture")
        .Method<&Material::SetTextureImpl>("SetTextureImpl", Nakri::kMethodPrivate)
        .Method<&Material::set_mainTexture>("set_mainTexture")
        .Method<static_cast<GetByName>(&Material::GetColor)>("GetColor")
        .Method<static_cast<GetByID>(&Material::GetColor)>("GetColor")
        .Method<&Material::GetColorImpl>("GetColorImpl", Nakri::kMethodPrivate)
        .Method<&Material::INTERNAL_CALL_GetColorImpl>("INTERNAL_CALL_GetColorImpl", Nakri::kMethodPrivate)
        .Method<&Material::get_renderQueue>("get_renderQueue")
        .Method<&Material::Internal_CreateWithShader>("Internal_CreateWithShader", Nakri::kMethodPrivate)
        .Method<&Material::Internal_CreateWithMaterial>("Internal_CreateWithMaterial", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
