#pragma once

#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Platform/ManagedRuntime/Object.h"

namespace CorvaEngine
{
class Rigidbody2D;

// The scripts' handle on a 2D joint; its members are internal calls and a
// null or destroyed receiver raises NullReferenceException.
class Joint2D : public Behaviour
{
    NAKRI_CLASS(Joint2D, Behaviour)

public:
    static void Register(Nakri::ClassBuilder<Joint2D> c);

    // Null when the joint is connected to the world.
    Rigidbody2D* get_connectedBody();
    // Null connects the joint to the world.
    void set_connectedBody(Rigidbody2D* value);
};

class AnchoredJoint2D : public Joint2D
{
    NAKRI_CLASS(AnchoredJoint2D, Joint2D)

public:
    static void Register(Nakri::ClassBuilder<AnchoredJoint2D> c);

    void set_connectedAnchor(Vector2 value);
};
} // namespace CorvaEngine
