/*
 * Registers two placeholder classes with the runtime: a component with empty messages, and a plain
 * object whose three operations raise as soon as they are called.
 */
#include "Game/Scripts/Menus/EmptyMarker.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/ManagedException.h"

namespace Game
{
// With constinit the descriptions are built at compile time, so they are ready before any dynamic
// initialiser runs.
constinit Nakri::ClassInfo EmptyMarker::s_Class{Nakri::DescribeClass<EmptyMarker>("", "EmptyMarker")};
constinit Nakri::ClassInfo UnimplementedStub::s_Class{Nakri::DescribeClass<UnimplementedStub>("", "UnimplementedStub")};

void EmptyMarker::Register(Nakri::ImageBuilder& image)
{
    image.Class<EmptyMarker>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&EmptyMarker::Start>("Start", Nakri::kMethodPrivate)
        .Method<&EmptyMarker::Update>("Update", Nakri::kMethodPrivate);
}

UnimplementedStub* UnimplementedStub::New()
{
    auto* made = static_cast<UnimplementedStub*>(s_Class.New());
    // A failed allocation raises here, so callers never receive null.
    if (made == nullptr)
        Nakri::Raise(nullptr);
    return made;
}

void UnimplementedStub::Begin()
{
    // The raise does not return, which the [[noreturn]] declaration depends on; code placed after
    // a call to Begin, Step or End is never reached.
    Nakri::RaiseNotImplementedException();
}

void UnimplementedStub::Step()
{
    Nakri::RaiseNotImplementedException();
}

void UnimplementedStub::End()
{
    Nakri::RaiseNotImplementedException();
}

void UnimplementedStub::Register(Nakri::ImageBuilder& image)
{
    image.Class<UnimplementedStub>()
        .TypeAttributes(Nakri::kTypePublic)
        .Method<&UnimplementedStub::Begin>("Begin")
        .Method<&UnimplementedStub::Step>("Step")
        .Method<&UnimplementedStub::End>("End");
}
} // namespace Game
