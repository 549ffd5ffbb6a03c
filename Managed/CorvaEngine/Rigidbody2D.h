#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The body types the 2D body component stores.
enum class RigidbodyType2D : int32_t
{
    Dynamic = 0,
    Kinematic = 1,
    Static = 2,
};

// A force over the step, or an impulse at once.
enum class ForceMode2D : int32_t
{
    Force = 0,
    Impulse = 1,
};

// Frozen axes, passed to the body unchanged.
enum class RigidbodyConstraints2D : int32_t
{
    None = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezePosition = 3,
    FreezeRotation = 4,
    FreezeAll = 7,
};

// The scripts' handle on a 2D body. Every member goes to the body component;
// a null or destroyed receiver raises NullReferenceException.
class Rigidbody2D : public Component
{
    NAKRI_CLASS(Rigidbody2D, Component)

public:
    // (0, 0) for a body without a solver body, and for a static one.
    Vector2 get_velocity();
    void set_velocity(Vector2 value);
    void MovePosition(Vector2 position);
    void set_mass(float value);
    void set_drag(float value);
    void set_gravityScale(float value);
    void set_bodyType(RigidbodyType2D value);
    // Clearing it makes the body dynamic, even a static one.
    void set_isKinematic(bool value);
    void set_constraints(RigidbodyConstraints2D value);
    void AddForce(Vector2 force);
    void AddForce(Vector2 force, ForceMode2D mode);

    static void Register(Nakri::ClassBuilder<Rigidbody2D> c);

private:
    static void INTERNAL_CALL_MovePosition(Rigidbody2D* self, Vector2* position);
    static void INTERNAL_CALL_AddForce(Rigidbody2D* self, Vector2* force, ForceMode2D mode);
};

void RegisterRigidbody2DEnums(Nakri::ImageBuilder& image);
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::RigidbodyType2D);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ForceMode2D);
NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::RigidbodyConstraints2D);
