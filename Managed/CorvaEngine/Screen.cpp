/*
 * Gives scripts the screen's state and settings by forwarding each accessor to an engine function
 * bound under its full managed name. Nothing is cached here: every read asks the engine again and
 * every write goes straight to it. Booleans change to and from the engine's own boolean type on
 * the way, and the current resolution comes back through a pointer instead of a return value.
 * Register describes the class and its orientation enum to the managed image, so that both can be
 * found by name.
 */
#include "Managed/CorvaEngine/Screen.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

// Stands outside CorvaEngine because a specialization of a Nakri template can't be defined in an
// unrelated namespace.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ScreenOrientation>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::ScreenOrientation>("CorvaEngine", "ScreenOrientation")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Screen::s_Class{Nakri::DescribeClass<Screen>("CorvaEngine", "Screen")};

Nakri::Array<Resolution>* Screen::get_resolutions()
{
    // The call object is constant-initialized, as in the methods below, so entering the function
    // needs no first-use guard. The name and the signature must both agree with the engine's
    // function.
    static constinit InternalCall<Nakri::Array<Resolution>*()> call("CorvaEngine.Screen::get_resolutions");
    return call();
}

Resolution Screen::get_currentResolution()
{
    // Zeroed first, then filled in place by the engine through the pointer.
    Resolution value{};
    INTERNAL_get_currentResolution(&value);
    return value;
}

void Screen::INTERNAL_get_currentResolution(Resolution* value)
{
    static constinit InternalCall<void(Resolution*)> call("CorvaEngine.Screen::INTERNAL_get_currentResolution");
    call(value);
}

void Screen::SetResolution(int32_t width, int32_t height, bool fullscreen, int32_t preferredRefreshRate)
{
    static constinit InternalCall<void(int32_t, int32_t, ScriptingBool, int32_t)> call(
        "CorvaEngine.Screen::SetResolution");
    call(width, height, ScriptingBool(fullscreen), preferredRefreshRate);
}

int32_t Screen::get_width()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.Screen::get_width");
    return call();
}

int32_t Screen::get_height()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.Screen::get_height");
    return call();
}

float Screen::get_dpi()
{
    static constinit InternalCall<float()> call("CorvaEngine.Screen::get_dpi");
    return call();
}

bool Screen::get_fullScreen()
{
    static constinit InternalCall<ScriptingBool()> call("CorvaEngine.Screen::get_fullScreen");
    return call().IsTrue();
}

void Screen::set_fullScreen(bool value)
{
    static constinit InternalCall<void(ScriptingBool)> call("CorvaEngine.Screen::set_fullScreen");
    call(ScriptingBool(value));
}

ScreenOrientation Screen::get_orientation()
{
    static constinit InternalCall<ScreenOrientation()> call("CorvaEngine.Screen::get_orientation");
    return call();
}

void Screen::set_sleepTimeout(int32_t value)
{
    static constinit InternalCall<void(int32_t)> call("CorvaEngine.Screen::set_sleepTimeout");
    call(value);
}

void Screen::Register(Nakri::ImageBuilder& image)
{
    // The enumerators become static constants of the managed enum. The list is kept by hand, so a
    // new enumerator needs a line here to be visible by name.
    image.Class<ScreenOrientation>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Unknown", &ValueRules::kEnumConstant<ScreenOrientation::Unknown>)
        .StaticField("Portrait", &ValueRules::kEnumConstant<ScreenOrientation::Portrait>)
        .StaticField("PortraitUpsideDown", &ValueRules::kEnumConstant<ScreenOrientation::PortraitUpsideDown>)
        .StaticField("LandscapeLeft", &ValueRules::kEnumConstant<ScreenOrientation::LandscapeLeft>)
        .StaticField("LandscapeRight", &ValueRules::kEnumConstant<ScreenOrientation::LandscapeRight>)
        .StaticField("AutoRotation", &ValueRules::kEnumConstant<ScreenOrientation::AutoRotation>);
    using WithRate = void (*)(int32_t, int32_t, bool, int32_t);
    using WithoutRate = void (*)(int32_t, int32_t, bool);
    // SetResolution is overloaded, so each cast picks one function for the template argument;
    // without it the name would be ambiguous. Both go under one managed name and differ by their
    // parameters; the three-parameter form passes a refresh rate of 0.
    image.Class<Screen>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Screen::get_resolutions>("get_resolutions")
        .Method<&Screen::get_currentResolution>("get_currentResolution")
        .Method<&Screen::INTERNAL_get_currentResolution>("INTERNAL_get_currentResolution", Nakri::kMethodPrivate)
        .Method<static_cast<WithRate>(&Screen::SetResolution)>("SetResolution")
        .Method<static_cast<WithoutRate>(&Screen::SetResolution)>("SetResolution")
        .Method<&Screen::get_width>("get_width")
        .Method<&Screen::get_height>("get_height")
        .Method<&Screen::get_dpi>("get_dpi")
        .Method<&Screen::get_fullScreen>("get_fullScreen")
        .Method<&Screen::set_fullScreen>("set_fullScreen")
        .Method<&Screen::get_orientation>("get_orientation")
        .Method<&Screen::set_sleepTimeout>("set_sleepTimeout");
}
} // namespace CorvaEngine
