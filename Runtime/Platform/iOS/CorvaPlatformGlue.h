#pragma once

// The small C functions through which the shell's other parts reach the
// engine's screen, input and graphics state, and through which the engine
// reaches the shell's platform values. No state of their own beyond what
// each line names. Main thread only.

#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <string>

namespace uikit
{
class Value;
}

// The view's size in pixels and its content orientation; the answer is the
// orientation settled on (a portrait value on a wider-than-tall size becomes
// the matching landscape one, and the reverse).
int32_t CorvaSetScreenSizeAndOrientation(int32_t width, int32_t height, int32_t orientation);
// The scripts' requested orientation while the request is pending, else the
// current one.
int32_t CorvaGetRequestedOrientation();
bool CorvaIsOrientationRequestPending();
void CorvaClearOrientationRequest();
// Whether automatic rotation was asked for.
bool CorvaIsAutorotating();
// The player setting for animated turns of the interface; on without
// settings.
bool CorvaIsAutorotationAnimated();
// Screen orientations 1 to 4: whether the player may turn to it.
bool CorvaIsOrientationAllowed(int32_t orientation);
// The scripts' requested rendering size; a side of 0 or below is the
// current screen's.
void CorvaGetRequestedRenderingSize(int32_t* width, int32_t* height);

// The engine takes a rebuilt main surface: its colour and depth surfaces
// (and, on OpenGL ES, the framebuffer they draw into) become the back
// buffer, the screen's current size is the colour surface's and the colour
// surface the real device's active target (when the calling thread holds
// the device). Unless the device runs threaded the work is
// framed by the device (when no frame is open). Null surfaces change
// nothing.
void CorvaOnMainDisplaySurfaceRecreated(void* colorSurface, void* depthSurface, uint32_t framebuffer);

// The OpenGL ES device's part of the surfaces.
void SetBackBufferGLES(void* colorSurface, void* depthSurface, uint32_t framebuffer);
// False with the command-line option "no-extensions".
bool CorvaHasGLESExtension(const char* name);
void CorvaBindFramebufferGLES(uint32_t target, uint32_t framebuffer);
// The marker 0xdeaddeaddeaddead is no context: refused with false.
bool CorvaNotifyCurrentContextGLES(void* context);

// What a script's keyboard asked for. The text is the object's own copy.
struct CorvaKeyboardObject
{
    core::string text;
    int32_t keyboardType = 0;
    bool autocorrection = false;
    bool multiline = false;
    bool secure = false;
    bool alert = false;
};
// Keeps the values in the object, prepares the shell's keyboard and asks
// the next CorvaUpdateKeyboard to show it.
void CorvaKeyboardOpen(CorvaKeyboardObject* keyboard, const char* text, int32_t keyboardType, bool autocorrection,
                       bool multiline, bool secure, bool alert, const char* placeholder);

// The game controllers' input on the input manager: an axis of a joystick
// row, a key's pressed state, a key code by its name (0 for none).
void CorvaSetJoystickPosition(int32_t row, int32_t axis, float value);
void CorvaSetKeyState(int32_t key, bool pressed);
int32_t CorvaGetKeyCodeForName(const char* name);
bool CorvaIsGyroAvailable();

// A new mutable platform dictionary (the caller deletes it); the capacity
// is a hint. Set stores the value under the key, both as platform strings.
uikit::Value* CorvaNewStringDictionary(int32_t capacity);
void CorvaStringDictionarySet(uikit::Value* dictionary, const core::string& key, const core::string& value);
// The platform string's UTF-8 text as an engine string.
core::string CorvaPlatformStringToEngine(const std::string& text);
