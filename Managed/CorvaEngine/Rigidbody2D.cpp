#include "Managed/CorvaEngine/Rigidbody2D.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::RigidbodyType2D>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::RigidbodyType2D>("CorvaEngine", "RigidbodyType2D")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::ForceMode2D>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::ForceMode2D>("CorvaEngine", "ForceMode2D")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::RigidbodyConstraints2D>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::RigidbodyConstraints2D>("CorvaEngine", "RigidbodyConstraints2D")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Rigidbody2D::s_Class{Nakri::DescribeClass<Rigidbody2D>("CorvaEngine", "Rigidbody2D")};

Vector2 Rigidbody2D::get_velocity()
{
    static constinit InternalMethodCall<void(Rigidbody2D*, Vector2*)> call(
        "CorvaEngine.Rigidbody2D::INTERNAL_get_velocity");
    Vector2 value;
    call(this, &value);
    return value;
}

void Rigidbody2D::set_velocity(Vector2 value)
{
    static constinit InternalMethodCall<void(Rigidbody2D*, Vector2*)> call(
        "CorvaEngine.Rigidbody2D::INTERNAL_set_velocity");
    call(this, &value);
}

void Rigidbody2D::MovePosition(Vector2 position)
{
    INTERNAL_CALL_MovePosition(this, &position);
}

void Rigidbody2D::INTERNAL_CALL_MovePosition(Rigidbody2D* self, Vector2* position)
{
    static constinit InternalCall<void(Rigidbody2D*, Vector2*)> call(
        "CorvaEngine.Rigidbody2D::INTERNAL_CALL_MovePosition");
    call(self, position);
}

void Rigidbody2D::set_mass(float value)
{
    static constinit InternalMethodCall<void(Rigidbody2D*, float)> call("CorvaEngine.Rigidbody2D::set_mass");
    call(this, value);
}

void Rigidbody2D::set_drag(float value)
{
    static constinit InternalMethodCall<void(Rigidbody2D*, float)> call("CorvaEngine.Rigidbody2D::set_drag");
    call(this, value);
}

void Rigidbody2D::set_gravityScale(float value)
{
    static constinit InternalMethodCall<void(Rigidbody2D*, float)> call("CorvaEngine.Rigidbody2D::set_gravityScale");
    call(this, value);
}

void Rigidbody2D::set_bodyType(RigidbodyType2D value)
{
    static constinit InternalMethodCall<void(Rigidbody2D*, RigidbodyType2D)> call(
        "CorvaEngine.Rigidbody2D::set_bodyType");
    call(this, value);
}

void Rigidbody2D::set_isKinematic(bool value)
{
    set_bodyType(value ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
}

void Rigidbody2D::set_constraints(RigidbodyConstraints2D value)
{
    static constinit InternalMethodCall<void(Rigidbody2D*, RigidbodyConstraints2D)> call(
        "CorvaEngine.Rigidbody2D::set_constraints");
    call(this, value);
}

void Rigidbody2D::AddForce(Vector2 force)
{
    INTERNAL_CALL_AddForce(this, &force, ForceMode2D::Force);
}

void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode)
{
    INTERNAL_CALL_AddForce(this, &force, mode);
}

void Rigidbody2D::INTERNAL_CALL_AddForce(Rigidbody2D* self, Vector2* force, ForceMode2D mode)
{
    static constinit InternalCall<void(Rigidbody2D*, Vector2*, ForceMode2D)> call(
        "CorvaEngine.Rigidbody2D::INTERNAL_CALL_AddForce");
    call(self, force, mode);
}

void Rigidbody2D::Register(Nakri::ClassBuilder<Rigidbody2D> c)
{
    using Push = void (Rigidbody2D::*)(Vector2);
    using PushWithMode = void (Rigidbody2D::*)(Vector2, ForceMode2D);
    c.TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&Rigidbody2D::get_velocity>("get_velocity")
        .Method<&Rigidbody2D::set_velocity>("set_velocity")
        .Method<&Rigidbody2D::MovePosition>("MovePosition")
        .Method<&Rigidbody2D::INTERNAL_CALL_MovePosition>("INTERNAL_CALL_MovePosition", Nakri::kMethodPrivate)
        .Method<&Rigidbody2D::set_mass>("set_mass")
        .Method<&Rigidbody2D::set_drag>("set_drag")
        .Method<&Rigidbody2D::set_gravityScale>("set_gravityScale")
        .Method<&Rigidbody2D::set_bodyType>("set_bodyType")
        .Method<&Rigidbody2D::set_isKinematic>("set_isKinematic")
        .Method<&Rigidbody2D::set_constraints>("set_constraints")
        .Method<static_cast<Push>(&Rigidbody2D::AddForce)>("AddForce")
        .Method<static_cast<PushWithMode>(&Rigidbody2D::AddForce)>("AddForce")
        .Method<&Rigidbody2D::INTERNAL_CALL_AddForce>("INTERNAL_CALL_AddForce", Nakri::kMethodPrivate);
}

void RegisterRigidbody2DEnums(Nakri::ImageBuilder& image)
{
    using ValueRules::kEnumConstant;
    image.Class<RigidbodyType2D>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Dynamic", &kEnumConstant<RigidbodyType2D::Dynamic>)
        .StaticField("Kinematic", &kEnumConstant<RigidbodyType2D::Kinematic>)
        .StaticField("Static", &kEnumConstant<RigidbodyType2D::Static>);
    image.Class<ForceMode2D>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("Force", &kEnumConstant<ForceMode2D::Force>)
        .StaticField("Impulse", &kEnumConstant<ForceMode2D::Impulse>);
    image.Class<RigidbodyConstraints2D>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("None", &kEnumConstant<RigidbodyConstraints2D::None>)
        .StaticField("FreezePositionX", &kEnumConstant<RigidbodyConstraints2D::FreezePositionX>)
        .StaticField("FreezePositionY", &kEnumConstant<RigidbodyConstraints2D::FreezePositionY>)
        .StaticField("FreezePosition", &kEnumConstant<RigidbodyConstraints2D::FreezePosition>)
        .StaticField("FreezeRotation", &kEnumConstant<RigidbodyConstraints2D::FreezeRotation>)
        .StaticField("FreezeAll", &kEnumConstant<RigidbodyConstraints2D::FreezeAll>);
}
} // namespace CorvaEngine
