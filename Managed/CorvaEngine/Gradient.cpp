/*
 * Ties the life of a managed Gradient to its native counterpart: construction calls the engine's
 * Init, and finalization calls its Cleanup.
 */
#include "Managed/CorvaEngine/Gradient.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"

namespace CorvaEngine
{
// Passing Finalize here is what makes the collector's finalization reach Cleanup; without it the
// native memory would outlive the object.
constinit Nakri::ClassInfo Gradient::s_Class{
    Nakri::DescribeClass<Gradient>("CorvaEngine", "Gradient", Nakri::kClassNoFlags, &Gradient::Finalize)};

namespace
{
template <class Signature> using Call = InternalMethodCall<Signature>;
} // namespace

void Gradient::Construct()
{
    Init();
}

void Gradient::Init()
{
    static constinit Call<void(Gradient*)> call("CorvaEngine.Gradient::Init");
    call(this);
}

void Gradient::Cleanup()
{
    static constinit Call<void(Gradient*)> call("CorvaEngine.Gradient::Cleanup");
    call(this);
}

void Gradient::Finalize(System::Object* object)
{
    // The callback receives a plain System::Object, and the downcast holds because this finalizer
    // is attached to Gradient's class record alone.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self) { static_cast<Gradient*>(self)->Cleanup(); });
}

void Gradient::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    // The type is serializable but m_Ptr is excluded, since a native address means nothing once
    // saved and loaded elsewhere.
    image.Class<Gradient>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Ptr", &Gradient::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<&Gradient::Construct>()
        .Method<&Gradient::Init>("Init", kMethodPrivate)
        .Method<&Gradient::Cleanup>("Cleanup", kMethodPrivate);
}
} // namespace CorvaEngine
