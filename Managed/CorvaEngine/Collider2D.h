#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Ref.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The scripts' handle on a 2D collider; its members are internal calls.
class Collider2D : public Behaviour
{
    NAKRI_CLASS(Collider2D, Behaviour)

public:
    static void Register(Nakri::ClassBuilder<Collider2D> c);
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
