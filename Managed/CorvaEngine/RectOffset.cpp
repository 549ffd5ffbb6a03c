/*
 * Wraps an engine-side set of four border offsets behind a managed object whose properties are
 * each an internal call. An object is either an owner, created through Init and released through
 * Cleanup when finalized, or a view of offsets that belong to a style. The m_SourceStyle field
 * tells the two apart: null means owner. No side is stored here, so reads and writes go to the
 * engine.
 */
#include "Managed/CorvaEngine/RectOffset.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/FinalizerChain.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"

namespace CorvaEngine
{
// Passing Finalize here is what ties the release of the engine data to the object's collection;
// the other methods never call Cleanup.
constinit Nakri::ClassInfo RectOffset::s_Class{
    Nakri::DescribeClass<RectOffset>("CorvaEngine", "RectOffset", Nakri::kClassNoFlags, &RectOffset::Finalize)};

namespace
{
template <class Signature> using Call = InternalMethodCall<Signature>;
} // namespace

// Makes an owning object from C++. A failed allocation raises before Construct can run on null, so
// callers need no null check.
RectOffset* RectOffset::New()
{
    auto* offset = static_cast<RectOffset*>(s_Class.New());
    if (offset == nullptr)
        Nakri::Raise(nullptr);
    offset->Construct();
    return offset;
}

// Leaves m_SourceStyle alone, so the object counts as an owner and the finalizer will release what
// Init set up.
void RectOffset::Construct()
{
    Init();
}

// Makes a view: the pointer is taken as given and Init is not called. The style should be
// non-null, since with null the finalizer would treat the borrowed pointer as owned and call
// Cleanup on it.
void RectOffset::Construct(System::Object* sourceStyle, System::IntPtr source)
{
    m_SourceStyle = sourceStyle;
    m_Ptr = source;
}

void RectOffset::Init()
{
    static constinit Call<void(RectOffset*)> call("CorvaEngine.RectOffset::Init");
    call(this);
}

void RectOffset::Cleanup()
{
    static constinit Call<void(RectOffset*)> call("CorvaEngine.RectOffset::Cleanup");
    call(this);
}

void RectOffset::Finalize(System::Object* object)
{
    // The chain is told that System::Object is the base class, and gets the class's own step as a
    // lambda without captures, which reaches the object through its parameter.
    Nakri::RunFinalizerChain(object, System::Object::StaticClass(),
                             [](System::Object* self)
                             {
                                 auto* offset = static_cast<RectOffset*>(self);
                                 // A view must skip Cleanup, because its data belongs to the
                                 // style, which would be left with released offsets.
                                 if (offset->m_SourceStyle == nullptr)
                                     offset->Cleanup();
                             });
}

// The accessors from here on share one pattern: the object itself goes as the first argument, and
// the engine finds its data from that.
int32_t RectOffset::get_left()
{
    static constinit Call<int32_t(RectOffset*)> call("CorvaEngine.RectOffset::get_left");
    return call(this);
}

void RectOffset::set_left(int32_t value)
{
    static constinit Call<void(RectOffset*, int32_t)> call("CorvaEngine.RectOffset::set_left");
    call(this, value);
}

int32_t RectOffset::get_right()
{
    static constinit Call<int32_t(RectOffset*)> call("CorvaEngine.RectOffset::get_right");
    return call(this);
}

void RectOffset::set_right(int32_t value)
{
    static constinit Call<void(RectOffset*, int32_t)> call("CorvaEngine.RectOffset::set_right");
    call(this, value);
}

int32_t RectOffset::get_top()
{
    static constinit Call<int32_t(RectOffset*)> call("CorvaEngine.RectOffset::get_top");
    return call(this);
}

void RectOffset::set_top(int32_t value)
{
    static constinit Call<void(RectOffset*, int32_t)> call("CorvaEngine.RectOffset::set_top");
    call(this, value);
}

int32_t RectOffset::get_bottom()
{
    static constinit Call<int32_t(RectOffset*)> call("CorvaEngine.RectOffset::get_bottom");
    return call(this);
}

void RectOffset::set_bottom(int32_t value)
{
    static constinit Call<void(RectOffset*, int32_t)> call("CorvaEngine.RectOffset::set_bottom");
    call(this, value);
}

// The engine supplies this total and the vertical one; they are not added up from the sides here.
int32_t RectOffset::get_horizontal()
{
    static constinit Call<int32_t(RectOffset*)> call("CorvaEngine.RectOffset::get_horizontal");
    return call(this);
}

int32_t RectOffset::get_vertical()
{
    static constinit Call<int32_t(RectOffset*)> call("CorvaEngine.RectOffset::get_vertical");
    return call(this);
}

System::String* RectOffset::ToString()
{
    // Four separate engine calls, in the order of the placeholders: left, right, top, bottom.
    // Sides of 1, 2, 3 and 4 give "RectOffset (l:1 r:2 t:3 b:4)".
    const int32_t sides[] = {get_left(), get_right(), get_top(), get_bottom()};
    return FormatValues(u"RectOffset (l:{0} r:{1} t:{2} b:{3})", sides);
}

void RectOffset::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    using Owned = void (RectOffset::*)();
    using OfStyle = void (RectOffset::*)(System::Object*, System::IntPtr);
    // Both fields are kept out of serialization, since a raw engine pointer means nothing once it
    // is loaded elsewhere. The casts pick the owning and the view constructor from the overloads
    // of Construct.
    image.Class<RectOffset>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("m_Ptr", &RectOffset::m_Ptr, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Field("m_SourceStyle", &RectOffset::m_SourceStyle, Nakri::kFieldPrivate | Nakri::kFieldNotSerialized)
        .Constructor<static_cast<Owned>(&RectOffset::Construct)>()
        .Constructor<static_cast<OfStyle>(&RectOffset::Construct)>()
        .Method<&RectOffset::Init>("Init", kMethodPrivate)
        .Method<&RectOffset::Cleanup>("Cleanup", kMethodPrivate)
        .Method<&RectOffset::get_left>("get_left")
        .Method<&RectOffset::set_left>("set_left")
        .Method<&RectOffset::get_right>("get_right")
        .Method<&RectOffset::set_right>("set_right")
        .Method<&RectOffset::get_top>("get_top")
        .Method<&RectOffset::set_top>("set_top")
        .Method<&RectOffset::get_bottom>("get_bottom")
        .Method<&RectOffset::set_bottom>("set_bottom")
        .Method<&RectOffset::get_horizontal>("get_horizontal")
        .Method<&RectOffset::get_vertical>("get_vertical")
        .Method<&RectOffset::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual);
}
} // namespace CorvaEngine
