/*
 * Gives scripts the position, rotation, scale and hierarchy of a transform, along with the
 * enumerator over its children and the RectTransform event for driven properties. The state of a
 * transform stays in the engine: accessors fetch or send it through internal calls, and vectors,
 * quaternions and matrices travel by pointer, while Euler angles and Translate are worked out here
 * from those calls. The event is the exception, since its handlers are kept in a static delegate
 * list on this side. The engine enters through SendReapplyDrivenProperties, which runs the
 * handlers in that list.
 */
#include "Managed/CorvaEngine/Transform.h"

#include "Managed/CorvaEngine/Debug.h"
#include "Managed/CorvaEngine/DelegateInvocation.h"
#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueTypeRules.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

// Defined at global scope because a specialization of a Nakri template cannot be written inside
// CorvaEngine.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Space>::s_Class{
    Nakri::DescribeEnum<CorvaEngine::Space>("CorvaEngine", "Space")};

namespace CorvaEngine
{
constinit Nakri::ClassInfo Transform::s_Class{Nakri::DescribeClass<Transform>("CorvaEngine", "Transform")};
constinit Nakri::ClassInfo Transform::Enumerator::s_Class{
    Nakri::DescribeClass<Transform::Enumerator>("CorvaEngine", "Enumerator")};
constinit Nakri::ClassInfo RectTransform::s_Class{Nakri::DescribeClass<RectTransform>("CorvaEngine", "RectTransform")};
constinit Nakri::ClassInfo RectTransform::ReapplyDrivenProperties::s_Class{
    Nakri::DescribeClass<RectTransform::ReapplyDrivenProperties>("", "ReapplyDrivenProperties")};

namespace
{
// Logged by set_parent and nowhere else here; the assignment still goes ahead after it.
constexpr const char* kRectTransformParentWarning =
    "Parent of a RectTransform is being set with parent property. Consider using the SetParent method instead, "
    "with the worldPositionStays argument set to false. This will retain local orientation and scale rather than "
    "world orientation and scale, which can prevent common UI scaling issues.";

// Getter and Setter name the same type. The two names only show the direction: the engine writes
// through the pointer for one and reads through it for the other.
template <class V> using Getter = InternalMethodCall<void(Transform*, V*)>;
template <class V> using Setter = InternalMethodCall<void(Transform*, V*)>;
using Conversion = InternalCall<void(Transform*, Vector3*, Vector3*)>;

// Turns an engine call that fills a pointer into one that returns a value. V is deduced from the
// call object, so a Getter of Quaternion makes Get return a Quaternion.
template <class V> V Get(Getter<V>& call, Transform* self)
{
    // Value-initialized so that the result is defined even if the call writes nothing.
    V value{};
    call(self, &value);
    return value;
}

// Takes the value by copy, so the engine is given the address of a local. That address must not be
// kept past the call. V is deduced from both arguments, so a call object of one type with a value
// of another does not compile.
template <class V> void Set(Setter<V>& call, Transform* self, V value)
{
    call(self, &value);
}
} // namespace

Vector3 Transform::get_localPosition()
{
    static constinit Getter<Vector3> call("CorvaEngine.Transform::INTERNAL_get_localPosition");
    return Get(call, this);
}

void Transform::set_localPosition(Vector3 value)
{
    static constinit Setter<Vector3> call("CorvaEngine.Transform::INTERNAL_set_localPosition");
    Set(call, this, value);
}

Quaternion Transform::get_rotation()
{
    static constinit Getter<Quaternion> call("CorvaEngine.Transform::INTERNAL_get_rotation");
    return Get(call, this);
}

void Transform::set_rotation(Quaternion value)
{
    static constinit Setter<Quaternion> call("CorvaEngine.Transform::INTERNAL_set_rotation");
    Set(call, this, value);
}

Quaternion Transform::get_localRotation()
{
    static constinit Getter<Quaternion> call("CorvaEngine.Transform::INTERNAL_get_localRotation");
    return Get(call, this);
}

void Transform::set_localRotation(Quaternion value)
{
    static constinit Setter<Quaternion> call("CorvaEngine.Transform::INTERNAL_set_localRotation");
    Set(call, this, value);
}

Vector3 Transform::get_localScale()
{
    static constinit Getter<Vector3> call("CorvaEngine.Transform::INTERNAL_get_localScale");
    return Get(call, this);
}

void Transform::set_localScale(Vector3 value)
{
    static constinit Setter<Vector3> call("CorvaEngine.Transform::INTERNAL_set_localScale");
    Set(call, this, value);
}

// No angles are stored. They are derived from the rotation at each read, so what comes back can
// differ in numbers from what was set while describing the same orientation.
Vector3 Transform::get_eulerAngles()
{
    return get_rotation().get_eulerAngles();
}

void Transform::set_eulerAngles(Vector3 value)
{
    // Replaces the whole rotation. Changing one angle therefore means reading all three, altering
    // one and setting them together.
    set_rotation(Quaternion::Euler(value));
}

Vector3 Transform::get_localEulerAngles()
{
    return get_localRotation().get_eulerAngles();
}

void Transform::set_localEulerAngles(Vector3 value)
{
    set_localRotation(Quaternion::Euler(value));
}

Transform* Transform::get_parent()
{
    return get_parentInternal();
}

void Transform::set_parent(Transform* value)
{
    // An exact class comparison is enough because RectTransform is registered as sealed. The
    // warning does not stop the call, and set_parentInternal reaches the engine without it.
    if (GetClass() == RectTransform::StaticClass())
        Debug::LogWarning(System::String::New(kRectTransformParentWarning), this);
    set_parentInternal(value);
}

Transform* Transform::get_parentInternal()
{
    static constinit InternalMethodCall<Transform*(Transform*)> call("CorvaEngine.Transform::get_parentInternal");
    return call(this);
}

void Transform::set_parentInternal(Transform* value)
{
    static constinit InternalMethodCall<void(Transform*, Transform*)> call("CorvaEngine.Transform::set_parentInternal");
    call(this, value);
}

Matrix4x4 Transform::get_worldToLocalMatrix()
{
    static constinit Getter<Matrix4x4> call("CorvaEngine.Transform::INTERNAL_get_worldToLocalMatrix");
    return Get(call, this);
}

Matrix4x4 Transform::get_localToWorldMatrix()
{
    static constinit Getter<Matrix4x4> call("CorvaEngine.Transform::INTERNAL_get_localToWorldMatrix");
    return Get(call, this);
}

// Reads the position, adds the offset and writes the sum back. With Space::World, (1, 1, 1) moved
// by (2, 0, 0) ends at (3, 1, 1). With Space::Self, if TransformDirection turns that offset into
// (0, 2, 0), the result is (1, 3, 1).
void Transform::Translate(Vector3 translation, Space relativeTo)
{
    const Vector3 position = get_position();
    // Any value other than World is treated as Self.
    if (relativeTo != Space::World)
        set_position(position + TransformDirection(translation));
    else
        set_position(position + translation);
}

void Transform::LookAt(Transform* target, Vector3 worldUp)
{
    // Must precede the read of the target's position. When op_Implicit answers false, the rotation
    // is left as it was and nothing is raised.
    if (!Object::op_Implicit(target))
        return;
    // A copy of where the target is now. The transform does not follow the target later, so a
    // caller that wants tracking calls this again after each move.
    Vector3 targetPosition = target->get_position();
    INTERNAL_CALL_LookAt(this, &targetPosition, &worldUp);
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp)
{
    // Both parameters are copies, so the engine receives the addresses of locals and the caller's
    // vectors cannot change.
    INTERNAL_CALL_LookAt(this, &worldPosition, &worldUp);
}

// The pattern of the four conversions below: a local result, a static INTERNAL_CALL function that
// takes the transform, the input and the result by pointer, then the result by value. The
// transform itself is not changed by the code here.
Vector3 Transform::TransformDirection(Vector3 direction)
{
    Vector3 value{};
    INTERNAL_CALL_TransformDirection(this, &direction, &value);
    return value;
}

Vector3 Transform::InverseTransformVector(Vector3 vector)
{
    Vector3 value{};
    INTERNAL_CALL_InverseTransformVector(this, &vector, &value);
    return value;
}

Vector3 Transform::TransformPoint(Vector3 position)
{
    Vector3 value{};
    INTERNAL_CALL_TransformPoint(this, &position, &value);
    return value;
}

Vector3 Transform::InverseTransformPoint(Vector3 position)
{
    Vector3 value{};
    INTERNAL_CALL_InverseTransformPoint(this, &position, &value);
    return value;
}

void Transform::INTERNAL_CALL_LookAt(Transform* self, Vector3* worldPosition, Vector3* worldUp)
{
    // Spelled out although the signature equals Conversion: here the last pointer is a second
    // input, the up vector, and not a result.
    static constinit InternalCall<void(Transform*, Vector3*, Vector3*)> call(
        "CorvaEngine.Transform::INTERNAL_CALL_LookAt");
    call(self, worldPosition, worldUp);
}

// The last parameter is the output and must point to writable storage. The input comes before it,
// and since both are Vector3 pointers the compiler would not notice them swapped.
void Transform::INTERNAL_CALL_TransformDirection(Transform* self, Vector3* direction, Vector3* value)
{
    static constinit Conversion call("CorvaEngine.Transform::INTERNAL_CALL_TransformDirection");
    call(self, direction, value);
}

void Transform::INTERNAL_CALL_InverseTransformVector(Transform* self, Vector3* vector, Vector3* value)
{
    static constinit Conversion call("CorvaEngine.Transform::INTERNAL_CALL_InverseTransformVector");
    call(self, vector, value);
}

void Transform::INTERNAL_CALL_TransformPoint(Transform* self, Vector3* position, Vector3* value)
{
    static constinit Conversion call("CorvaEngine.Transform::INTERNAL_CALL_TransformPoint");
    call(self, position, value);
}

void Transform::INTERNAL_CALL_InverseTransformPoint(Transform* self, Vector3* position, Vector3* value)
{
    static constinit Conversion call("CorvaEngine.Transform::INTERNAL_CALL_InverseTransformPoint");
    call(self, position, value);
}

int32_t Transform::get_childCount()
{
    static constinit InternalMethodCall<int32_t(Transform*)> call("CorvaEngine.Transform::get_childCount");
    return call(this);
}

// The index goes on as given, so judging its range is left to the engine.
Transform* Transform::GetChild(int32_t index)
{
    static constinit InternalMethodCall<Transform*(Transform*, int32_t)> call("CorvaEngine.Transform::GetChild");
    return call(this, index);
}

// Makes a new enumerator at each call, so nested loops over the same transform each keep their own
// currentIndex.
Transform::Enumerator* Transform::GetEnumerator()
{
    return Enumerator::New(this);
}

Transform::Enumerator* Transform::Enumerator::New(Transform* outer)
{
    auto* enumerator = static_cast<Enumerator*>(StaticClass()->New());
    // Allocation can answer null. The test comes before Construct, which would otherwise run on a
    // null object, and depends on Raise not returning.
    if (enumerator == nullptr)
        Nakri::Raise(nullptr);
    enumerator->Construct(outer);
    return enumerator;
}

// Gives the enumerated transform, or raises a null reference exception when the enumerator has
// none, so code that goes through here never receives null.
Transform* Transform::Enumerator::Outer()
{
    if (outer == nullptr)
        Nakri::RaiseNullReferenceException();
    return outer;
}

// Receives a builder for a class that has already been opened, unlike RectTransform::Register,
// which opens its own from the image.
void Transform::Register(Nakri::ClassBuilder<Transform> c)
{
    using Move = void (Transform::*)(Vector3, Space);
    using MoveSelf = void (Transform::*)(Vector3);
    using MoveParts = void (Transform::*)(float, float, float, Space);
    using MovePartsSelf = void (Transform::*)(float, float, float);
    using LookAtTarget = void (Transform::*)(Transform*, Vector3);
    using LookAtTargetUp = void (Transform::*)(Transform*);
    using LookAtPoint = void (Transform::*)(Vector3, Vector3);
    using LookAtPointUp = void (Transform::*)(Vector3);
    // Translate and LookAt are each registered four times under one name, and the casts choose the
    // overload. The INTERNAL_CALL functions and the parentInternal pair are registered as private,
    // which keeps them out of the scripts' public view.
    c.TypeAttributes(Nakri::kTypePublic)
        .Method<&Transform::get_position>("get_position")
        .Method<&Transform::set_position>("set_position")
        .Method<&Transform::get_localPosition>("get_localPosition")
        .Method<&Transform::set_localPosition>("set_localPosition")
        .Method<&Transform::get_eulerAngles>("get_eulerAngles")
        .Method<&Transform::set_eulerAngles>("set_eulerAngles")
        .Method<&Transform::get_localEulerAngles>("get_localEulerAngles")
        .Method<&Transform::set_localEulerAngles>("set_localEulerAngles")
        .Method<&Transform::get_rotation>("get_rotation")
        .Method<&Transform::set_rotation>("set_rotation")
        .Method<&Transform::get_localRotation>("get_localRotation")
        .Method<&Transform::set_localRotation>("set_localRotation")
        .Method<&Transform::get_localScale>("get_localScale")
        .Method<&Transform::set_localScale>("set_localScale")
        .Method<&Transform::get_parent>("get_parent")
        .Method<&Transform::set_parent>("set_parent")
        .Method<&Transform::get_parentInternal>("get_parentInternal", Nakri::kMethodPrivate)
        .Method<&Transform::set_parentInternal>("set_parentInternal", Nakri::kMethodPrivate)
        .Method<&Transform::get_worldToLocalMatrix>("get_worldToLocalMatrix")
        .Method<&Transform::get_localToWorldMatrix>("get_localToWorldMatrix")
        .Method<static_cast<Move>(&Transform::Translate)>("Translate")
        .Method<static_cast<MoveSelf>(&Transform::Translate)>("Translate")
        .Method<static_cast<MoveParts>(&Transform::Translate)>("Translate")
        .Method<static_cast<MovePartsSelf>(&Transform::Translate)>("Translate")
        .Method<static_cast<LookAtTarget>(&Transform::LookAt)>("LookAt")
        .Method<static_cast<LookAtTargetUp>(&Transform::LookAt)>("LookAt")
        .Method<static_cast<LookAtPoint>(&Transform::LookAt)>("LookAt")
        .Method<static_cast<LookAtPointUp>(&Transform::LookAt)>("LookAt")
        .Method<&Transform::INTERNAL_CALL_LookAt>("INTERNAL_CALL_LookAt", Nakri::kMethodPrivate)
        .Method<&Transform::TransformDirection>("TransformDirection")
        .Method<&Transform::INTERNAL_CALL_TransformDirection>("INTERNAL_CALL_TransformDirection", Nakri::kMethodPrivate)
        .Method<&Transform::InverseTransformVector>("InverseTransformVector")
        .Method<&Transform::INTERNAL_CALL_InverseTransformVector>("INTERNAL_CALL_InverseTransformVector",
                                                                  Nakri::kMethodPrivate)
        .Method<&Transform::TransformPoint>("TransformPoint")
        .Method<&Transform::INTERNAL_CALL_TransformPoint>("INTERNAL_CALL_TransformPoint", Nakri::kMethodPrivate)
        .Method<&Transform::InverseTransformPoint>("InverseTransformPoint")
        .Method<&Transform::INTERNAL_CALL_InverseTransformPoint>("INTERNAL_CALL_InverseTransformPoint",
                                                                 Nakri::kMethodPrivate)
        .Method<&Transform::get_childCount>("get_childCount")
        .Method<&Transform::GetEnumerator>("GetEnumerator")
        .Method<&Transform::GetChild>("GetChild");
}

void Transform::Enumerator::Register(Nakri::ClassBuilder<Enumerator> c)
{
    // The class is described with the bare name Enumerator, so NestedIn is what ties it to
    // Transform in the metadata.
    c.TypeAttributes(Nakri::kTypeNestedPublic | Nakri::kTypeSealed)
        .NestedIn(Transform::StaticClass())
        .Field("outer", &Enumerator::outer, Nakri::kFieldPrivate)
        .Field("currentIndex", &Enumerator::currentIndex, Nakri::kFieldPrivate)
        .Constructor<&Enumerator::Construct>()
        .Method<&Enumerator::get_Current>("get_Current", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Enumerator::MoveNext>("MoveNext", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Enumerator::Reset>("Reset", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

namespace
{
// A static slot: the collector scans static data. Main thread only.
constinit RectTransform::ReapplyDrivenProperties* s_ReapplyDrivenProperties = nullptr;
} // namespace

// Stores the function as an untyped pointer. Invoke casts it back to Function, so both casts must
// keep naming the same type, or the call would go through a wrong signature.
RectTransform::ReapplyDrivenProperties* RectTransform::ReapplyDrivenProperties::New(System::Object* target,
                                                                                    Function function)
{
    return static_cast<ReapplyDrivenProperties*>(NewWithFunction(&s_Class, target, reinterpret_cast<void*>(function)));
}

void RectTransform::ReapplyDrivenProperties::Invoke(RectTransform* driven) const
{
    void* arguments[] = {driven};
    // The driven transform is supplied twice: in the untyped argument array and, by capture, to
    // the typed call. A change to the delegate's parameters has to be made in both, and in
    // Function.
    InvokeEachCall(*this, arguments,
                   [&](void* function, System::Object* target)
                   { reinterpret_cast<Function>(function)(target, driven); });
}

// Combine answers the joined list, so its result has to be stored back. With an empty slot the
// handler itself becomes the list; adding the same handler twice makes it run twice.
void RectTransform::add_reapplyDrivenProperties(ReapplyDrivenProperties* handler)
{
    s_ReapplyDrivenProperties =
        static_cast<ReapplyDrivenProperties*>(System::MulticastDelegate::Combine(s_ReapplyDrivenProperties, handler));
}

// Takes out one matching entry at most, so a handler added twice needs two removals. When the last
// one goes, Remove answers null and the slot is empty again.
void RectTransform::remove_reapplyDrivenProperties(ReapplyDrivenProperties* handler)
{
    s_ReapplyDrivenProperties =
        static_cast<ReapplyDrivenProperties*>(System::MulticastDelegate::Remove(s_ReapplyDrivenProperties, handler));
}

// What the handler raises goes on to the engine, which logs it.
void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    // Reads the slot once into a local. A handler that adds or removes handlers while running
    // replaces the slot, but the list being invoked stays the same. With no handlers nothing
    // happens.
    if (ReapplyDrivenProperties* handler = s_ReapplyDrivenProperties)
        handler->Invoke(driven);
}

// Registers the delegate class along with RectTransform, because the event's add and remove
// methods take it as their parameter.
void RectTransform::Register(Nakri::ImageBuilder& image)
{
    image.Class<RectTransform>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&RectTransform::add_reapplyDrivenProperties>("add_reapplyDrivenProperties")
        .Method<&RectTransform::remove_reapplyDrivenProperties>("remove_reapplyDrivenProperties")
        .Method<&RectTransform::SendReapplyDrivenProperties>("SendReapplyDrivenProperties", Nakri::kMethodPrivate);
    image.Class<ReapplyDrivenProperties>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSealed)
        .Method<&ReapplyDrivenProperties::Invoke>("Invoke", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}

// A free function, since an enum cannot carry a static Register of its own as the classes do.
void RegisterSpace(Nakri::ImageBuilder& image)
{
    image.Class<Space>()
        .TypeAttributes(Nakri::kTypePublic)
        .StaticField("World", &ValueRules::kEnumConstant<Space::World>)
        .StaticField("Self", &ValueRules::kEnumConstant<Space::Self>);
}
} // namespace CorvaEngine
