/*
 * Answers input queries by forwarding each one to an engine function bound by name, and keeps no
 * copy of the results between calls. Scalars, strings and arrays come back as return values, while
 * Vector3 and Touch are filled in through a pointer to a local. The two Register methods publish
 * Touch and Input to the managed side under the quoted names.
 */
#include "Managed/CorvaEngine/Input.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"

// The reference-free flag holds because Touch contains only integers, floats and Vector2 values. A
// field that points to a managed object would make it untrue.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Touch>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Touch>("CorvaEngine", "Touch", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Input::s_Class{Nakri::DescribeClass<Input>("CorvaEngine", "Input")};

System::Object* Input::s_MainGyro = nullptr;

// All fourteen fields are registered, but only four have getters. The words add up as three
// Vector2 fields of two words each plus eleven single words, 17 in all. A field added to the
// struct has to be added here too, and must agree with the record the engine writes in GetTouch.
void Touch::Register(Nakri::ImageBuilder& image)
{
    image.Class<Touch>()
        .TypeAttributes(Nakri::kTypePublic)
        .Field("fingerId", &Touch::fingerId, Nakri::kFieldPrivate)
        .Field("position", &Touch::position, Nakri::kFieldPrivate)
        .Field("viewPosition", &Touch::viewPosition, Nakri::kFieldPrivate)
        .Field("positionDelta", &Touch::positionDelta, Nakri::kFieldPrivate)
        .Field("timeDelta", &Touch::timeDelta, Nakri::kFieldPrivate)
        .Field("tapCount", &Touch::tapCount, Nakri::kFieldPrivate)
        .Field("phase", &Touch::phase, Nakri::kFieldPrivate)
        .Field("touchType", &Touch::touchType, Nakri::kFieldPrivate)
        .Field("force", &Touch::force, Nakri::kFieldPrivate)
        .Field("maximumForce", &Touch::maximumForce, Nakri::kFieldPrivate)
        .Field("majorRadius", &Touch::majorRadius, Nakri::kFieldPrivate)
        .Field("majorRadiusTolerance", &Touch::majorRadiusTolerance, Nakri::kFieldPrivate)
        .Field("altitudeAngle", &Touch::altitudeAngle, Nakri::kFieldPrivate)
        .Field("azimuthAngle", &Touch::azimuthAngle, Nakri::kFieldPrivate)
        .Method<&Touch::get_fingerId>("get_fingerId")
        .Method<&Touch::get_position>("get_position")
        .Method<&Touch::get_tapCount>("get_tapCount")
        .Method<&Touch::get_phase>("get_phase");
}

bool Input::GetKey(int32_t key)
{
    static constinit InternalCall<ScriptingBool(int32_t)> call("CorvaEngine.Input::GetKeyInt");
    // The engine answers with a ScriptingBool, which IsTrue turns into bool; the other yes-or-no
    // queries here do the same.
    return call(key).IsTrue();
}

// Lookup by name goes to a separate engine function; the name is not translated to a key code on
// this side.
bool Input::GetKey(System::String* name)
{
    static constinit InternalCall<ScriptingBool(System::String*)> call("CorvaEngine.Input::GetKeyString");
    return call(name).IsTrue();
}

bool Input::GetKeyDown(int32_t key)
{
    static constinit InternalCall<ScriptingBool(int32_t)> call("CorvaEngine.Input::GetKeyDownInt");
    return call(key).IsTrue();
}

float Input::GetAxis(System::String* axisName)
{
    static constinit InternalCall<float(System::String*)> call("CorvaEngine.Input::GetAxis");
    return call(axisName);
}

// Has its own engine function, so the raw value is not derived from GetAxis.
float Input::GetAxisRaw(System::String* axisName)
{
    static constinit InternalCall<float(System::String*)> call("CorvaEngine.Input::GetAxisRaw");
    return call(axisName);
}

Nakri::Array<System::String*>* Input::GetJoystickNames()
{
    static constinit InternalCall<Nakri::Array<System::String*>*()> call("CorvaEngine.Input::GetJoystickNames");
    // The array is handed on exactly as the engine returned it, with no filtering or reordering.
    return call();
}

bool Input::GetMouseButton(int32_t button)
{
    static constinit InternalCall<ScriptingBool(int32_t)> call("CorvaEngine.Input::GetMouseButton");
    return call(button).IsTrue();
}

bool Input::GetMouseButtonDown(int32_t button)
{
    static constinit InternalCall<ScriptingBool(int32_t)> call("CorvaEngine.Input::GetMouseButtonDown");
    return call(button).IsTrue();
}

bool Input::GetMouseButtonUp(int32_t button)
{
    static constinit InternalCall<ScriptingBool(int32_t)> call("CorvaEngine.Input::GetMouseButtonUp");
    return call(button).IsTrue();
}

Vector3 Input::get_mousePosition()
{
    // This engine function returns nothing and writes the vector through the pointer, unlike the
    // scalar queries.
    static constinit InternalCall<void(Vector3*)> call("CorvaEngine.Input::INTERNAL_get_mousePosition");
    Vector3 position;
    call(&position);
    return position;
}

System::String* Input::get_inputString()
{
    static constinit InternalCall<System::String*()> call("CorvaEngine.Input::get_inputString");
    return call();
}

Touch Input::GetTouch(int32_t index)
{
    static constinit InternalCall<void(int32_t, Touch*)> call("CorvaEngine.Input::INTERNAL_CALL_GetTouch");
    Touch touch;
    // The engine writes straight into the local, so the struct's size and field order are part of
    // the contract with it. The index is passed on without a range check here.
    call(index, &touch);
    return touch;
}

// Gives the bound for GetTouch: with a count of 2 the valid indices are 0 and 1, and with 0 there
// is none.
int32_t Input::get_touchCount()
{
    static constinit InternalCall<int32_t()> call("CorvaEngine.Input::get_touchCount");
    return call();
}

bool Input::get_multiTouchEnabled()
{
    static constinit InternalCall<ScriptingBool()> call("CorvaEngine.Input::get_multiTouchEnabled");
    return call().IsTrue();
}

void Input::Register(Nakri::ImageBuilder& image)
{
    using KeyByCode = bool (*)(int32_t);
    using KeyByName = bool (*)(System::String*);
    // GetKey is overloaded, so a cast picks each version, and both are registered under the same
    // name with different parameter types. The other methods have a single version and need no
    // cast. The gyro field is registered by address like the static fields elsewhere, without any
    // accessor.
    image.Class<Input>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .StaticField("m_MainGyro", &s_MainGyro, Nakri::kFieldPrivate)
        .Method<static_cast<KeyByCode>(&Input::GetKey)>("GetKey")
        .Method<static_cast<KeyByName>(&Input::GetKey)>("GetKey")
        .Method<&Input::GetKeyDown>("GetKeyDown")
        .Method<&Input::GetAxis>("GetAxis")
        .Method<&Input::GetAxisRaw>("GetAxisRaw")
        .Method<&Input::GetJoystickNames>("GetJoystickNames")
        .Method<&Input::GetMouseButton>("GetMouseButton")
        .Method<&Input::GetMouseButtonDown>("GetMouseButtonDown")
        .Method<&Input::GetMouseButtonUp>("GetMouseButtonUp")
        .Method<&Input::get_mousePosition>("get_mousePosition")
        .Method<&Input::get_inputString>("get_inputString")
        .Method<&Input::GetTouch>("GetTouch")
        .Method<&Input::get_touchCount>("get_touchCount")
        .Method<&Input::get_multiTouchEnabled>("get_multiTouchEnabled");
}
} // namespace CorvaEngine
