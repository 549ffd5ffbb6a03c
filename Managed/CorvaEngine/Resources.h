#pragma once

#include "Managed/CorvaEngine/Coroutine.h"
#include "Managed/CorvaEngine/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{

// Loads assets by path from the built-in resources.
class Resources : public System::Object
{
    NAKRI_CLASS(Resources, System::Object)

public:
    // Backslashes count as slashes; a null type raises.
    static CorvaEngine::Object* Load(System::String* path, System::Type* systemTypeInstance);
    static CorvaEngine::Object* Load(System::String* path)
    {
        return Load(path, CorvaEngine::Object::StaticClass()->GetSystemType());
    }
    // Refuses what is not an individual asset, with a logged error.
    static void UnloadAsset(CorvaEngine::Object* assetToUnload);
    static AsyncOperation* UnloadUnusedAssets();
    // Null for null; otherwise a new array of T, each element cast.
    template <class T> static Nakri::Array<T*>* CastObjectArray(Nakri::Array<CorvaEngine::Object*>* objects)
    {
        return Detail::CastObjectArray<T>(objects);
    }

    static void Register(Nakri::ImageBuilder& image);
};

// The asynchronous form of a resource load: its asset is loaded (or found
// already loaded) when asked for.
class ResourceRequest : public AsyncOperation
{
    NAKRI_CLASS(ResourceRequest, AsyncOperation)

public:
    void Construct() { AsyncOperation::Construct(); }
    CorvaEngine::Object* get_asset() { return Resources::Load(m_Path, m_Type); }

    static void Register(Nakri::ImageBuilder& image);

    System::String* m_Path = nullptr;
    // A reference: the record cannot be marshalled.
    System::Type* m_Type = nullptr;
};
} // namespace CorvaEngine
