/*
 * Forwards the joint accessors to native functions and describes both joint classes to the
 * runtime. Each accessor owns a static call object that finds its function on first use, and the
 * Register functions tie managed names to these C++ methods.
 */
#include "Managed/CorvaEngine/Joint2D.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Rigidbody2D.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo Joint2D::s_Class{Nakri::DescribeClass<Joint2D>("CorvaEngine", "Joint2D")};
constinit Nakri::ClassInfo AnchoredJoint2D::s_Class{
    Nakri::DescribeClass<AnchoredJoint2D>("CorvaEngine", "AnchoredJoint2D")};

Rigidbody2D* Joint2D::get_connectedBody()
{
    static constinit InternalMethodCall<Rigidbody2D*(Joint2D*)> call("CorvaEngine.Joint2D::get_connectedBody");
    return call(this);
}

void Joint2D::set_connectedBody(Rigidbody2D* value)
{
    static constinit InternalMethodCall<void(Joint2D*, Rigidbody2D*)> call(
        "CorvaEngine.Joint2D::set_connectedBody");
    call(this, value);
}

void Joint2D::Register(Nakri::ClassBuilder<Joint2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&Joint2D::get_connectedBody>("get_connectedBody")
        .Method<&Joint2D::set_connectedBody>("set_connectedBody");
}

void AnchoredJoint2D::set_connectedAnchor(Vector2 value)
{
    // The registered name carries an INTERNAL_ prefix that the managed name lacks. With the
    // receiver left out, the by-reference vector is the one parameter in the signature.
    static constinit InternalMethodCall<void(AnchoredJoint2D*, Vector2*)> call(
        "CorvaEngine.AnchoredJoint2D::INTERNAL_set_connectedAnchor");
    // The address is that of this function's own copy, so it is valid only until the call returns.
    call(this, &value);
}

void AnchoredJoint2D::Register(Nakri::ClassBuilder<AnchoredJoint2D> c)
{
    c.TypeAttributes(Nakri::kTypePublic).Method<&AnchoredJoint2D::set_connectedAnchor>("set_connectedAnchor");
}
} // namespace CorvaEngine
