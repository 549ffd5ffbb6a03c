/*
 * Binds the texture classes to the engine and registers them, with the format and filter enums, in
 * the runtime image. Size queries, the filter mode, creation and Apply each pass their arguments
 * to an engine function bound by name. Texture and RenderTexture have separate size functions that
 * lead to different engine names. Each class has its own Register, and Texture's also covers both
 * enums.
 */
#include "Managed/CorvaEngine/Texture.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

// The descriptions of the two enums sit in ValueTypeClass specialisations, which C++ allows only
// in a namespace enclosing the template; inside CorvaEngine these definitions would not compile.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::TextureFormat>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::TextureFormat>("CorvaEngine", "TextureFormat")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::FilterMode>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::FilterMode>("CorvaEngine", "FilterMode")};

namespace CorvaEngine
{
// Constant initialisation makes these descriptions ready before any dynamic initialiser runs,
// whichever source file that one is in.
constinit Nakri::ClassInfo Texture::s_Class{Nakri::DescribeClass<Texture>("CorvaEngine", "Texture")};
constinit Nakri::ClassInfo Texture2D::s_Class{Nakri::DescribeClass<Texture2D>("CorvaEngine", "Texture2D")};
constinit Nakri::ClassInfo RenderTexture::s_Class{Nakri::DescribeClass<RenderTexture>("CorvaEngine", "RenderTexture")};

// A static function with the texture as an explicit argument, hence InternalCall. The instance
// methods set_filterMode and Apply use InternalMethodCall and pass this.
int32_t Texture::Internal_GetWidth(Texture* texture)
{
    static constinit InternalCall<int32_t(Texture*)> call("CorvaEngine.Texture::Internal_GetWidth");
    return call(texture);
}

int32_t Texture::Internal_GetHeight(Texture* texture)
{
    static constinit InternalCall<int32_t(Texture*)> call("CorvaEngine.Texture::Internal_GetHeight");
    return call(texture);
}

// The value goes on to the engine as given; this function neither checks it nor keeps a copy.
void Texture::set_filterMode(FilterMode value)
{
    static constinit InternalMethodCall<void(Texture*, FilterMode)> call("CorvaEngine.Texture::set_filterMode");
    call(this, value);
}

// Not interchangeable with Texture::Internal_GetWidth: the class part of the engine name differs,
// and so does the argument type.
int32_t RenderTexture::Internal_GetWidth(RenderTexture* texture)
{
    static constinit InternalCall<int32_t(RenderTexture*)> call("CorvaEngine.RenderTexture::Internal_GetWidth");
    return call(texture);
}

int32_t RenderTexture::Internal_GetHeight(RenderTexture* texture)
{
    static constinit InternalCall<int32_t(RenderTexture*)> call("CorvaEngine.RenderTexture::Internal_GetHeight");
    return call(texture);
}

// Size fixes the pointer type to a member of RenderTexture that takes nothing and returns int32_t,
// and the casts select that form of the getters. Those are public and virtual in the managed view,
// while the engine calls are private there.
void RenderTexture::Register(Nakri::ImageBuilder& image)
{
    using Size = int32_t (RenderTexture::*)();
    image.Class<RenderTexture>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<static_cast<Size>(&RenderTexture::get_width)>("get_width", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<static_cast<Size>(&RenderTexture::get_height)>("get_height",
                                                               Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&RenderTexture::Internal_GetWidth>("Internal_GetWidth", Nakri::kMethodPrivate)
        .Method<&RenderTexture::Internal_GetHeight>("Internal_GetHeight", Nakri::kMethodPrivate);
}

// Registers both enums and then Texture itself. RenderTexture and Texture2D are not reached from
// here, so their own Register functions must be called separately.
void Texture::Register(Nakri::ImageBuilder& image)
{
    // StaticField takes the address of a kEnumConstant instance, so each value has an object of
    // its own to point to. Nothing ties the string to the enumerator: a new format needs both
    // written alike, as "RGB565" is paired with TextureFormat::RGB565. A format left out here
    // would still compile in C++ but have no registered constant.
    image.Class<TextureFormat>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Alpha8", &ValueRules::kEnumConstant<TextureFormat::Alpha8>)
        .StaticField("ARGB4444", &ValueRules::kEnumConstant<TextureFormat::ARGB4444>)
        .StaticField("RGB24", &ValueRules::kEnumConstant<TextureFormat::RGB24>)
        .StaticField("RGBA32", &ValueRules::kEnumConstant<TextureFormat::RGBA32>)
        .StaticField("ARGB32", &ValueRules::kEnumConstant<TextureFormat::ARGB32>)
        .StaticField("ARGBFloat", &ValueRules::kEnumConstant<TextureFormat::ARGBFloat>)
        .StaticField("RGB565", &ValueRules::kEnumConstant<TextureFormat::RGB565>)
        .StaticField("BGR24", &ValueRules::kEnumConstant<TextureFormat::BGR24>)
        .StaticField("Alpha16", &ValueRules::kEnumConstant<TextureFormat::Alpha16>)
        .StaticField("DXT1", &ValueRules::kEnumConstant<TextureFormat::DXT1>)
        .StaticField("DXT3", &ValueRules::kEnumConstant<TextureFormat::DXT3>)
        .StaticField("DXT5", &ValueRules::kEnumConstant<TextureFormat::DXT5>)
        .StaticField("RGBA4444", &ValueRules::kEnumConstant<TextureFormat::RGBA4444>)
        .StaticField("BGRA32", &ValueRules::kEnumConstant<TextureFormat::BGRA32>)
        .StaticField("RHalf", &ValueRules::kEnumConstant<TextureFormat::RHalf>)
        .StaticField("RGHalf", &ValueRules::kEnumConstant<TextureFormat::RGHalf>)
        .StaticField("RGBAHalf", &ValueRules::kEnumConstant<TextureFormat::RGBAHalf>)
        .StaticField("RFloat", &ValueRules::kEnumConstant<TextureFormat::RFloat>)
        .StaticField("RGFloat", &ValueRules::kEnumConstant<TextureFormat::RGFloat>)
        .StaticField("RGBAFloat", &ValueRules::kEnumConstant<TextureFormat::RGBAFloat>)
        .StaticField("YUY2", &ValueRules::kEnumConstant<TextureFormat::YUY2>)
        .StaticField("RGB9e5Float", &ValueRules::kEnumConstant<TextureFormat::RGB9e5Float>)
        .StaticField("RGBFloat", &ValueRules::kEnumConstant<TextureFormat::RGBFloat>)
        .StaticField("BC6H", &ValueRules::kEnumConstant<TextureFormat::BC6H>)
        .StaticField("BC7", &ValueRules::kEnumConstant<TextureFormat::BC7>)
        .StaticField("BC4", &ValueRules::kEnumConstant<TextureFormat::BC4>)
        .StaticField("BC5", &ValueRules::kEnumConstant<TextureFormat::BC5>)
        .StaticField("DXT1Crunched", &ValueRules::kEnumConstant<TextureFormat::DXT1Crunched>)
        .StaticField("DXT5Crunched", &ValueRules::kEnumConstant<TextureFormat::DXT5Crunched>)
        .StaticField("PVRTC_RGB2", &ValueRules::kEnumConstant<TextureFormat::PVRTC_RGB2>)
        .StaticField("PVRTC_RGBA2", &ValueRules::kEnumConstant<TextureFormat::PVRTC_RGBA2>)
        .StaticField("PVRTC_RGB4", &ValueRules::kEnumConstant<TextureFormat::PVRTC_RGB4>)
        .StaticField("PVRTC_RGBA4", &ValueRules::kEnumConstant<TextureFormat::PVRTC_RGBA4>)
        .StaticField("ETC_RGB4", &ValueRules::kEnumConstant<TextureFormat::ETC_RGB4>)
        .StaticField("ATC_RGB4", &ValueRules::kEnumConstant<TextureFormat::ATC_RGB4>)
        .StaticField("ATC_RGBA8", &ValueRules::kEnumConstant<TextureFormat::ATC_RGBA8>)
        .StaticField("EAC_R", &ValueRules::kEnumConstant<TextureFormat::EAC_R>)
        .StaticField("EAC_R_SIGNED", &ValueRules::kEnumConstant<TextureFormat::EAC_R_SIGNED>)
        .StaticField("EAC_RG", &ValueRules::kEnumConstant<TextureFormat::EAC_RG>)
        .StaticField("EAC_RG_SIGNED", &ValueRules::kEnumConstant<TextureFormat::EAC_RG_SIGNED>)
        .StaticField("ETC2_RGB", &ValueRules::kEnumConstant<TextureFormat::ETC2_RGB>)
        .StaticField("ETC2_RGBA1", &ValueRules::kEnumConstant<TextureFormat::ETC2_RGBA1>)
        .StaticField("ETC2_RGBA8", &ValueRules::kEnumConstant<TextureFormat::ETC2_RGBA8>)
        .StaticField("ASTC_RGB_4x4", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGB_4x4>)
        .StaticField("ASTC_RGB_5x5", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGB_5x5>)
        .StaticField("ASTC_RGB_6x6", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGB_6x6>)
        .StaticField("ASTC_RGB_8x8", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGB_8x8>)
        .StaticField("ASTC_RGB_10x10", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGB_10x10>)
        .StaticField("ASTC_RGB_12x12", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGB_12x12>)
        .StaticField("ASTC_RGBA_4x4", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGBA_4x4>)
        .StaticField("ASTC_RGBA_5x5", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGBA_5x5>)
        .StaticField("ASTC_RGBA_6x6", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGBA_6x6>)
        .StaticField("ASTC_RGBA_8x8", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGBA_8x8>)
        .StaticField("ASTC_RGBA_10x10", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGBA_10x10>)
        .StaticField("ASTC_RGBA_12x12", &ValueRules::kEnumConstant<TextureFormat::ASTC_RGBA_12x12>)
        .StaticField("ETC_RGB4Crunched", &ValueRules::kEnumConstant<TextureFormat::ETC_RGB4Crunched>)
        .StaticField("ETC2_RGBA8Crunched", &ValueRules::kEnumConstant<TextureFormat::ETC2_RGBA8Crunched>)
        .StaticField("RG16", &ValueRules::kEnumConstant<TextureFormat::RG16>)
        .StaticField("R8", &ValueRules::kEnumConstant<TextureFormat::R8>);
    // Pairs names with values as for TextureFormat; this enum is the parameter type of
    // set_filterMode, registered below.
    image.Class<FilterMode>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Point", &ValueRules::kEnumConstant<FilterMode::Point>)
        .StaticField("Bilinear", &ValueRules::kEnumConstant<FilterMode::Bilinear>)
        .StaticField("Trilinear", &ValueRules::kEnumConstant<FilterMode::Trilinear>);
    using Size = int32_t (Texture::*)();
    // The size getters are virtual here, and RenderTexture registers its own pair under the same
    // names. set_filterMode is given no flags and so takes Method's default.
    image.Class<Texture>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<static_cast<Size>(&Texture::get_width)>("get_width", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<static_cast<Size>(&Texture::get_height)>("get_height", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Texture::Internal_GetWidth>("Internal_GetWidth", Nakri::kMethodPrivate)
        .Method<&Texture::Internal_GetHeight>("Internal_GetHeight", Nakri::kMethodPrivate)
        .Method<&Texture::set_filterMode>("set_filterMode");
}

// Static, with the texture to set up passed as self. The engine signature takes ScriptingBool, so
// both C++ bools are converted explicitly. mipmap and linear have the same type, so the compiler
// would not notice if they were swapped; their order must follow the engine's.
void Texture2D::Internal_Create(Texture2D* self, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                                bool linear, System::IntPtr nativeTexture)
{
    static constinit InternalCall<void(Texture2D*, int32_t, int32_t, TextureFormat, ScriptingBool, ScriptingBool,
                                       System::IntPtr)>
        call("CorvaEngine.Texture2D::Internal_Create");
    call(self, width, height, format, ScriptingBool(mipmap), ScriptingBool(linear), nativeTexture);
}

// This two-flag form is the one bound to the engine function. Both flags have one type, so only
// their position tells them apart: updateMipmaps first, then makeNoLongerReadable.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    static constinit InternalMethodCall<void(Texture2D*, ScriptingBool, ScriptingBool)> call(
        "CorvaEngine.Texture2D::Apply");
    call(this, ScriptingBool(updateMipmaps), ScriptingBool(makeNoLongerReadable));
}

// Construct and Apply are overloaded, so each registration needs a cast to name its overload.
// Formatted is the four-argument Construct, Linear adds a second bool as the fifth argument, and
// Mips is the one-flag Apply.
void Texture2D::Register(Nakri::ImageBuilder& image)
{
    using Size = void (Texture2D::*)(int32_t, int32_t);
    using Formatted = void (Texture2D::*)(int32_t, int32_t, TextureFormat, bool);
    using Linear = void (Texture2D::*)(int32_t, int32_t, TextureFormat, bool, bool);
    using Full = void (Texture2D::*)(bool, bool);
    using Mips = void (Texture2D::*)(bool);
    using Plain = void (Texture2D::*)();
    // Constructors are registered without a name and told apart by signature alone, while the
    // Apply methods share one name. A new overload needs an alias above and a line of its own
    // here.
    image.Class<Texture2D>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Constructor<static_cast<Size>(&Texture2D::Construct)>()
        .Constructor<static_cast<Formatted>(&Texture2D::Construct)>()
        .Constructor<static_cast<Linear>(&Texture2D::Construct)>()
        .Method<&Texture2D::Internal_Create>("Internal_Create", Nakri::kMethodPrivate)
        .Method<static_cast<Full>(&Texture2D::Apply)>("Apply")
        .Method<static_cast<Mips>(&Texture2D::Apply)>("Apply")
        .Method<static_cast<Plain>(&Texture2D::Apply)>("Apply");
}
} // namespace CorvaEngine
