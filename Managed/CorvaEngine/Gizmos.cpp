/*
 * Connects scripts' gizmo calls to the engine. A call enters through a public wrapper that takes
 * plain values, passes on to an INTERNAL_ method that takes addresses, and leaves through a call
 * object bound to an engine function by name. Register then publishes both layers to the runtime
 * under their string names. No colour, matrix or shape is stored here, so whatever one call sets
 * for the next is held on the engine's side.
 */
#include "Managed/CorvaEngine/Gizmos.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
// constinit forces this to be built at compile time, so code running during start-up in another
// source file cannot meet a half-initialised class record.
constinit Nakri::ClassInfo Gizmos::s_Class{Nakri::DescribeClass<Gizmos>("CorvaEngine", "Gizmos")};

Color Gizmos::get_color()
{
    // The engine answers through a pointer instead of a return value. Zeroing the local first
    // means the caller gets defined contents even if the call writes nothing.
    Color value{};
    INTERNAL_get_color(&value);
    return value;
}

void Gizmos::INTERNAL_CALL_DrawLine(Vector3* from, Vector3* to)
{
    // The string selects the engine function and the template argument states its signature. The
    // compiler cannot check one against the other, so a change to either must be matched by hand.
    // Being constinit, the local static needs no initialisation guard on each call.
    static constinit InternalCall<void(Vector3*, Vector3*)> call("CorvaEngine.Gizmos::INTERNAL_CALL_DrawLine");
    call(from, to);
}

// Only the centre travels by address; the radius is a plain float and is passed by value, which
// the signature below has to repeat.
void Gizmos::INTERNAL_CALL_DrawWireSphere(Vector3* center, float radius)
{
    static constinit InternalCall<void(Vector3*, float)> call("CorvaEngine.Gizmos::INTERNAL_CALL_DrawWireSphere");
    call(center, radius);
}

void Gizmos::INTERNAL_CALL_DrawSphere(Vector3* center, float radius)
{
    static constinit InternalCall<void(Vector3*, float)> call("CorvaEngine.Gizmos::INTERNAL_CALL_DrawSphere");
    call(center, radius);
}

void Gizmos::INTERNAL_CALL_DrawWireCube(Vector3* center, Vector3* size)
{
    static constinit InternalCall<void(Vector3*, Vector3*)> call("CorvaEngine.Gizmos::INTERNAL_CALL_DrawWireCube");
    call(center, size);
}

void Gizmos::INTERNAL_CALL_DrawCube(Vector3* center, Vector3* size)
{
    static constinit InternalCall<void(Vector3*, Vector3*)> call("CorvaEngine.Gizmos::INTERNAL_CALL_DrawCube");
    call(center, size);
}

void Gizmos::INTERNAL_get_color(Color* value)
{
    static constinit InternalCall<void(Color*)> call("CorvaEngine.Gizmos::INTERNAL_get_color");
    call(value);
}

void Gizmos::INTERNAL_set_color(Color* value)
{
    static constinit InternalCall<void(Color*)> call("CorvaEngine.Gizmos::INTERNAL_set_color");
    call(value);
}

void Gizmos::INTERNAL_set_matrix(Matrix4x4* value)
{
    static constinit InternalCall<void(Matrix4x4*)> call("CorvaEngine.Gizmos::INTERNAL_set_matrix");
    call(value);
}

void Gizmos::Register(Nakri::ImageBuilder& image)
{
    // The wrappers and the INTERNAL_ methods are registered side by side, the latter as private:
    // C++ code can call them directly, but the runtime sees them as private members. Neither a
    // constructor nor a field is registered, as the members are static and hold no data.
    image.Class<Gizmos>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Gizmos::DrawLine>("DrawLine")
        .Method<&Gizmos::DrawWireSphere>("DrawWireSphere")
        .Method<&Gizmos::DrawSphere>("DrawSphere")
        .Method<&Gizmos::DrawWireCube>("DrawWireCube")
        .Method<&Gizmos::DrawCube>("DrawCube")
        .Method<&Gizmos::get_color>("get_color")
        .Method<&Gizmos::set_color>("set_color")
        .Method<&Gizmos::set_matrix>("set_matrix")
        .Method<&Gizmos::INTERNAL_CALL_DrawLine>("INTERNAL_CALL_DrawLine", Nakri::kMethodPrivate)
        .Method<&Gizmos::INTERNAL_CALL_DrawWireSphere>("INTERNAL_CALL_DrawWireSphere", Nakri::kMethodPrivate)
        .Method<&Gizmos::INTERNAL_CALL_DrawSphere>("INTERNAL_CALL_DrawSphere", Nakri::kMethodPrivate)
        .Method<&Gizmos::INTERNAL_CALL_DrawWireCube>("INTERNAL_CALL_DrawWireCube", Nakri::kMethodPrivate)
        .Method<&Gizmos::INTERNAL_CALL_DrawCube>("INTERNAL_CALL_DrawCube", Nakri::kMethodPrivate)
        .Method<&Gizmos::INTERNAL_get_color>("INTERNAL_get_color", Nakri::kMethodPrivate)
        .Method<&Gizmos::INTERNAL_set_color>("INTERNAL_set_color", Nakri::kMethodPrivate)
        .Method<&Gizmos::INTERNAL_set_matrix>("INTERNAL_set_matrix", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
