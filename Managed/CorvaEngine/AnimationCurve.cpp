/*
 * Gives scripts a curve whose key data and evaluation live in the engine. Both constructors funnel
 * into Init and the finalizer ends in Cleanup, and these two, like Evaluate, do nothing but pass
 * the object to an internal call named by a string. No code here reads or writes m_Ptr itself.
 * Init therefore has to run before Evaluate, and Cleanup comes last.
 */
#include "Managed/CorvaEngine/AnimationCurve.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace CorvaEngine
{
// The finalizer is handed over with the class description, not in Register, because the curve owns
// native memory that collecting the managed object would not release.
constinit Nakri::ClassInfo AnimationCurve::s_Class{Nakri::DescribeClass<AnimationCurve>(
    "CorvaEngine", "AnimationCurve", Nakri::kClassNoFlags, &AnimationCurve::Finalize)};

namespace
{
template <class Signature> using Call = InternalMethodCall<Signature>;
} // namespace

void AnimationCurve::Construct()
{
    // Null stands for "no keys given", so one native entry serves both constructors.
    Init(nullptr);
}

void AnimationCurve::Construct(Nakri::Array<Keyframe>* keys)
{
    Init(keys);
}

AnimationCurve* AnimationCurve::CreateLinear(float timeStart, float valueStart, float timeEnd, float valueEnd)
{
    // From (0, 1) to (2, 5) the slope is (5 - 1) / (2 - 0) = 2. It goes into the last argument of
    // the first key and the third of the second, the sides that face each other; the outer sides
    // stay 0.
    const float tangent = (valueEnd - valueStart) / (timeEnd - timeStart);
    Nakri::Array<Keyframe>* keys = Nakri::Array<Keyframe>::New(2);
    if (keys == nullptr)
        Nakri::Raise(nullptr);
    (*keys)[0] = Keyframe(timeStart, valueStart, 0.0f, tangent);
    (*keys)[1] = Keyframe(timeEnd, valueEnd, tangent, 0.0f);
    auto* curve = static_cast<AnimationCurve*>(StaticClass()->New());
    if (curve == nullptr)
        Nakri::Raise(nullptr);
    // New is followed by an explicit constructor call; without it the curve would never reach
    // Init.
    curve->Construct(keys);
    return curve;
}

float AnimationCurve::Evaluate(float time)
{
    static constinit Call<float(AnimationCurve*, float)> call("CorvaEngine.AnimationCurve::Evaluate");
    return call(this, time);
}

void AnimationCurve::Init(Nakri::Array<Keyframe>* keys)
{
    static constinit Call<void(AnimationCurve*, Nakri::Array<Keyframe>*)> call("CorvaEngine.AnimationCurve::Init");
    call(this, keys);
}

void AnimationCurve::Cleanup()
{
    static constinit Call<void(AnimationCurve*)> call("CorvaEngine.AnimationCurve::Cleanup");
    call(this);
}

void AnimationCurve::Finalize(System::Object* object)
{
    // The lambda casts without a check, so this finalizer may only be given curve objects.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<AnimationCurve*>(self)->Cleanup(); });
}

void AnimationCurve::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    using Empty = void (AnimationCurve::*)();
    using WithKeys = void (AnimationCurve::*)(Nakri::Array<Keyframe>*);
    // Construct is overloaded, so the casts through Empty and WithKeys pick the one each
    // Constructor entry means. m_Ptr is kept out of serialization although the type is
    // serializable, since a native address means nothing once saved and loaded.
    image.Class<AnimationCurve>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Ptr", &AnimationCurve::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<static_cast<Empty>(&AnimationCurve::Construct)>()
        .Constructor<static_cast<WithKeys>(&AnimationCurve::Construct)>()
        .Method<&AnimationCurve::Init>("Init", kMethodPrivate)
        .Method<&AnimationCurve::Cleanup>("Cleanup", kMethodPrivate)
        .Method<&AnimationCurve::CreateLinear>("CreateLinear")
        .Method<&AnimationCurve::Evaluate>("Evaluate");
}
} // namespace CorvaEngine
