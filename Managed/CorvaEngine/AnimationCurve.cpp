#include "Managed/CorvaEngine/AnimationCurve.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
constinit Nakri::ClassInfo AnimationCurve::s_Class{Nakri::DescribeClass<AnimationCurve>(
    "CorvaEngine", "AnimationCurve", Nakri::kClassNoFlags, &AnimationCurve::Finalize)};

namespace
{
template <class Signature> using Call = InternalMethodCall<Signature>;
} // namespace

void AnimationCurve::Construct()
{
    Init(nullptr);
}

void AnimationCurve::Construct(Nakri::Array<Keyframe>* keys)
{
    Init(keys);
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
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<AnimationCurve*>(self)->Cleanup(); });
}

void AnimationCurve::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    using Empty = void (AnimationCurve::*)();
    using WithKeys = void (AnimationCurve::*)(Nakri::Array<Keyframe>*);
    image.Class<AnimationCurve>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Ptr", &AnimationCurve::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<static_cast<Empty>(&AnimationCurve::Construct)>()
        .Constructor<static_cast<WithKeys>(&AnimationCurve::Construct)>()
        .Method<&AnimationCurve::Init>("Init", kMethodPrivate)
        .Method<&AnimationCurve::Cleanup>("Cleanup", kMethodPrivate)
        .Method<&AnimationCurve::Evaluate>("Evaluate");
}
} // namespace CorvaEngine
