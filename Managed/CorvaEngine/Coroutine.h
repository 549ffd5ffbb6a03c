#pragma once

#include "Managed/CorvaEngine/YieldInstructions.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"

#include <cstdint>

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
class Object;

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

    bool get_isDone();
    float get_progress();
    int32_t get_priority();
    void set_priority(int32_t priority);
    bool get_allowSceneActivation();
    void set_allowSceneActivation(bool allow);

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};

// The load of an asset bundle.
class AssetBundleCreateRequest : public AsyncOperation
{
    NAKRI_CLASS(AssetBundleCreateRequest, AsyncOperation)

public:
    void Construct() {}
    // Waits for the load; null when it made no bundle.
    CorvaEngine::Object* get_assetBundle();
    void DisableCompatibilityChecks();
    static void Register(Nakri::ImageBuilder& image);
};

// The load of assets from an asset bundle.
class AssetBundleRequest : public AsyncOperation
{
    NAKRI_CLASS(AssetBundleRequest, AsyncOperation)

public:
    void Construct() {}
    // Wait for the load: the first loaded asset of the requested type, or all.
    CorvaEngine::Object* get_asset();
    Nakri::Array<CorvaEngine::Object*>* get_allAssets();
    static void Register(Nakri::ImageBuilder& image);
};
} // namespace CorvaEngine
