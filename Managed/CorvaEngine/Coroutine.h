#pragma once

#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"

namespace Nakri
{
class ImageBuilder;
}

namespace System
{
class String;
}

namespace CorvaEngine
{
// The scripts' handle of a running coroutine; the engine makes it, without
// a constructor, over the native record.
class Coroutine : public YieldInstruction
{
    NAKRI_CLASS(Coroutine, YieldInstruction)

public:
    void ReleaseCoroutine();
    static void Finalize(System::Object* object);
    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};

// What the native coroutine and invoke machinery calls by name.
class SetupCoroutine : public System::Object
{
    NAKRI_CLASS(SetupCoroutine, System::Object)

public:
    // MoveNext through the enumerator interface; the result as one byte at
    // the address.
    static void InvokeMoveNext(System::Collections::IEnumerator* enumerator, System::IntPtr resultAddress);
    // The named instance method through reflection, with the argument as a
    // one-element argument array (none for null).
    static System::Object* InvokeMember(System::Object* behaviour, System::String* name, System::Object* argument);

    static void Register(Nakri::ImageBuilder& image);
};

// The managed face of an engine asynchronous operation; the engine creates
// it and sets the pointer to a counted reference.
class AsyncOperation : public YieldInstruction
{
    NAKRI_CLASS(AsyncOperation, YieldInstruction)

public:
    void Construct() {}
    void InternalDestroy();
    static void Finalize(System::Object* object);
    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};
} // namespace CorvaEngine
