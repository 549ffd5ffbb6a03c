/*
 * Declares a purely static class in two layers: inline wrappers that accept vectors, colours and
 * matrices by value, and INTERNAL_ methods that take the addresses of those copies and call the
 * engine.
 */
#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
// A forward declaration is enough, since Register takes the builder by reference only.
class ImageBuilder;
}

namespace CorvaEngine
{
// Editor drawing aids; the player draws none of them and reads the colour
// as white.
class Gizmos : public System::Object
{
    NAKRI_CLASS(Gizmos, System::Object)

public:
    static void Register(Nakri::ImageBuilder& image);

    // The addresses are those of this function's own parameters, so they are valid just until it
    // returns; the receiving side must read them during the call and not keep them. The same holds
    // for the other wrappers below.
    static void DrawLine(Vector3 from, Vector3 to) { INTERNAL_CALL_DrawLine(&from, &to); }
    static void DrawWireSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawWireSphere(&center, radius); }
    static void DrawSphere(Vector3 center, float radius) { INTERNAL_CALL_DrawSphere(&center, radius); }
    static void DrawWireCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawWireCube(&center, &size); }
    static void DrawCube(Vector3 center, Vector3 size) { INTERNAL_CALL_DrawCube(&center, &size); }
    // Defined out of line because it needs a local for the engine to write into.
    static Color get_color();
    static void set_color(Color value) { INTERNAL_set_color(&value); }
    static void set_matrix(Matrix4x4 value) { INTERNAL_set_matrix(&value); }

    static void INTERNAL_CALL_DrawLine(Vector3* from, Vector3* to);
    static void INTERNAL_CALL_DrawWireSphere(Vector3* center, float radius);
    static void INTERNAL_CALL_DrawSphere(Vector3* center, float radius);
    static void INTERNAL_CALL_DrawWireCube(Vector3* center, Vector3* size);
    static void INTERNAL_CALL_DrawCube(Vector3* center, Vector3* size);
    static void INTERNAL_get_color(Color* value);
    static void INTERNAL_set_color(Color* value);
    static void INTERNAL_set_matrix(Matrix4x4* value);
};
} // namespace CorvaEngine
