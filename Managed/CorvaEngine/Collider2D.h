#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
class PhysicsMaterial2D : public Object
{
    NAKRI_CLASS(PhysicsMaterial2D, Object)

public:
    static void Register(Nakri::ClassBuilder<PhysicsMaterial2D> c);
};

// The scripts' handle on a 2D collider; its members are internal calls.
class Collider2D : public Behaviour
{
    NAKRI_CLASS(Collider2D, Behaviour)

public:
    static void Register(Nakri::ClassBuilder<Collider2D> c);

    void set_offset(Vector2 value);
    // Null clears the material.
    void set_sharedMaterial(PhysicsMaterial2D* value);
};

class BoxCollider2D : public Collider2D
{
    NAKRI_CLASS(BoxCollider2D, Collider2D)

public:
    static void Register(Nakri::ClassBuilder<BoxCollider2D> c);

    void set_size(Vector2 value);
};

class CircleCollider2D : public Collider2D
{
    NAKRI_CLASS(CircleCollider2D, Collider2D)

public:
    static void Register(Nakri::ClassBuilder<CircleCollider2D> c);

    void set_radius(float value);
};

class EdgeCollider2D : public Collider2D
{
    NAKRI_CLASS(EdgeCollider2D, Collider2D)

public:
    static void Register(Nakri::ClassBuilder<EdgeCollider2D> c);

    // Fewer than two points, or none, are refused with an error.
    void set_points(Nakri::Array<Vector2>* value);
};

class PolygonCollider2D : public Collider2D
{
    NAKRI_CLASS(PolygonCollider2D, Collider2D)

public:
    static void Register(Nakri::ClassBuilder<PolygonCollider2D> c);
};

// One 2D query hit, in the layout the native queries fill; the native
// collider pointer is replaced in place by its wrapper before a script sees it.
struct RaycastHit2D
{
    Vector2 m_Centroid;
    Vector2 m_Point;
    Vector2 m_Normal;
    float m_Distance = 0.0f;
    float m_Fraction = 0.0f;
    Ref<Collider2D> m_Collider;

    Vector2 get_point() const { return m_Point; }
    Vector2 get_normal() const { return m_Normal; }
    // Null when the record holds no hit.
    Collider2D* get_collider() const { return m_Collider.Get(); }

    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::RaycastHit2D);
