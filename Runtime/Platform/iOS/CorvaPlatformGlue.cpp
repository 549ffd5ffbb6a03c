/*
 * Passes calls between the iOS shell and the engine's screen, input, keyboard and OpenGL ES code,
 * with small helpers for platform strings and dictionaries. Many functions just forward a value or
 * guard it first; the OpenGL ES and gyro ones reach the engine through members of
 * CorvaEngineSeams. The one longer path is the rebuilt main surface, which updates the back
 * buffer, the screen size and the real device's render target in that order, inside a frame when
 * one has to be opened.
 */
#include "Runtime/Platform/iOS/CorvaPlatformGlue.h"

#include "Classes/Corva/KeyboardDelegate.h"
#include "Platform/UIKit/ScreenState.h"
#include "Platform/UIKit/Value.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Platform/iOS/ApplicationNotices.h"
#include "Runtime/Platform/iOS/CorvaEngineSeams.h"
#include "Runtime/Platform/iOS/GraphicsShellInfo.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Services/Input/InputManager.h"

namespace
{
const uintptr_t kNoContextMarker = 0xdeaddeaddeaddeadull;
} // namespace

int32_t CorvaSetScreenSizeAndOrientation(int32_t width, int32_t height, int32_t orientation)
{
    // Read before the report, because ReportScreenGeometry can change them and may settle on an
    // orientation other than the one passed in.
    const int32_t oldWidth = GetCurrentScreenWidth(), oldHeight = GetCurrentScreenHeight();
    const int32_t oldOrientation = GetActualScreenOrientation();
    const int32_t result = ReportScreenGeometry(width, height, orientation);
    // On-screen cameras that follow the screen take its new aspect.
    if (GetCurrentScreenWidth() != oldWidth || GetCurrentScreenHeight() != oldHeight ||
        GetActualScreenOrientation() != oldOrientation)
        UpdateScreenCameraAspects();
    return result;
}

int32_t CorvaGetRequestedOrientation()
{
    return GetOrientationForView();
}

bool CorvaIsOrientationRequestPending()
{
    return IsScreenOrientationRequestPending();
}

void CorvaClearOrientationRequest()
{
    ClearScreenOrientationRequest();
}

bool CorvaIsAutorotating()
{
    return IsAutoRotationRequested();
}

bool CorvaIsAutorotationAnimated()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings == nullptr || settings->useAnimatedAutorotation;
}

bool CorvaIsOrientationAllowed(int32_t orientation)
{
    if (orientation < kPortrait || orientation > kLandscapeRight)
        return false;
    // Bit 0 stands for orientation 1: with a mask of binary 0101, orientation 3 shifts it by 2 and
    // finds 1, while orientation 2 shifts it by 1 and finds 0. The range check above keeps the
    // shift from being negative.
    return (GetScreenManager().GetAllowedOrientations() >> (orientation - 1) & 1u) != 0;
}

// Each side falls back alone: a request of 0 by 720 on a 1334 by 750 screen gives 1334 by 720. A
// null pointer skips its side.
void CorvaGetRequestedRenderingSize(int32_t* width, int32_t* height)
{
    if (width != nullptr)
        *width = GetRequestedScreenWidth() > 0 ? GetRequestedScreenWidth() : GetCurrentScreenWidth();
    if (height != nullptr)
        *height = GetRequestedScreenHeight() > 0 ? GetRequestedScreenHeight() : GetCurrentScreenHeight();
}

void CorvaOnMainDisplaySurfaceRecreated(void* colorSurface, void* depthSurface, uint32_t framebuffer)
{
    if (colorSurface == nullptr || depthSurface == nullptr)
        return;
    GfxDevice* device = GetGfxDevice();
    // A threaded device orders the work itself; a direct one needs a frame
    // open around it.
    const bool framed =
        device != nullptr && GetGfxThreadingMode() != kGfxThreadingThreaded && !device->IsInsideFrame();
    if (framed)
        device->BeginFrame();
    // The Metal device takes the main display's surfaces at each frame's start.
    const bool metal = GetShellRenderingAPI() == 4;
    if (!metal)
        SetBackBufferGLES(colorSurface, depthSurface, framebuffer);
    // The casts here and below are unchecked, so both pointers must be RenderSurface objects. The
    // size is taken on Metal too, though the back buffer and render target steps are not.
    RenderSurface* color = static_cast<RenderSurface*>(colorSurface);
    SetCurrentScreenSize(color->width, color->height);
    // The surfaces are the real device's own (a threaded client knows them
    // by other records); the caller holds the device's thread.
    if (GfxDevice* real = GetRealGfxDevice(); !metal && real != nullptr && IsRealGfxDeviceThread())
    {
        GfxRenderTargetSetup setup;
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = static_cast<RenderSurface*>(depthSurface);
        real->SetRenderTargets(setup);
    }
    // Closes only a frame opened above; one that was already open stays with its owner.
    if (framed)
        device->EndFrame();
}

void SetBackBufferGLES(void* colorSurface, void* depthSurface, uint32_t framebuffer)
{
    CallEngineSeam(&CorvaEngineSeams::setBackBufferGLES, colorSurface, depthSurface, framebuffer);
}

bool CorvaHasGLESExtension(const char* name)
{
    if (HasCommandLineArgument("no-extensions") || name == nullptr)
        return false;
    return AskEngineSeam(&CorvaEngineSeams::hasGLESExtension, false, name);
}

void CorvaBindFramebufferGLES(uint32_t target, uint32_t framebuffer)
{
    CallEngineSeam(&CorvaEngineSeams::bindFramebufferGLES, target, framebuffer);
}

bool CorvaNotifyCurrentContextGLES(void* context)
{
    if (reinterpret_cast<uintptr_t>(context) == kNoContextMarker)
        return false;
    CallEngineSeam(&CorvaEngineSeams::setCurrentContextGLES, context);
    return true;
}

void CorvaKeyboardOpen(CorvaKeyboardObject* keyboard, const char* text, int32_t keyboardType, bool autocorrection,
                       bool multiline, bool secure, bool alert, const char* placeholder)
{
    if (keyboard == nullptr)
        return;
    // Copied first, so the pointer handed to KeyboardSetParams below is into the object's own text
    // and never null; the placeholder goes on as it came and may be null.
    keyboard->text = text != nullptr ? text : "";
    keyboard->keyboardType = keyboardType;
    keyboard->autocorrection = autocorrection;
    keyboard->multiline = multiline;
    keyboard->secure = secure;
    keyboard->alert = alert;
    KeyboardSetParams(keyboardType, autocorrection, multiline, secure, alert, keyboard->text.c_str(), placeholder);
    // Comes last so that the request finds the new parameters already set.
    NotifyKeyboardRequested();
}

// Without an input manager the value is dropped, not kept for later.
void CorvaSetJoystickPosition(int32_t row, int32_t axis, float value)
{
    if (InputManager* input = GetInputManager())
        input->SetJoystickPosition(row, axis, value);
}

void CorvaSetKeyState(int32_t key, bool pressed)
{
    if (InputManager* input = GetInputManager())
        input->SetKeyState(key, pressed);
}

int32_t CorvaGetKeyCodeForName(const char* name)
{
    return name != nullptr ? InputManager::StringToKey(name) : 0;
}

bool CorvaIsGyroAvailable()
{
    return AskEngineSeam(&CorvaEngineSeams::isGyroAvailable, false);
}

// Starts empty whatever capacity is asked for.
uikit::Value* CorvaNewStringDictionary(int32_t)
{
    return new uikit::Value(uikit::Value::Dictionary());
}

void CorvaStringDictionarySet(uikit::Value* dictionary, const core::string& key, const core::string& value)
{
    if (dictionary == nullptr || !dictionary->IsDictionary())
        return;
    // Built from pointer and size, so a text with a zero byte inside is kept whole.
    dictionary->Set(uikit::Value::String(std::string(key.c_str(), key.size())),
                    uikit::Value::String(std::string(value.c_str(), value.size())));
}

core::string CorvaPlatformStringToEngine(const std::string& text)
{
    return core::string(text.data(), text.size(), kMemString);
}
