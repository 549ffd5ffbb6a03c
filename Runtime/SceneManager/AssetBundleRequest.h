#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/SceneManager/LoadOperation.h"

#include <cstdint>

namespace System
{
class Type;
}

// A script's request for assets of a loaded asset bundle. Whoever loads
// bundles fills the objects to load (GetInstanceIDs) and the objects the
// request hands out, then queues it; scripts read the matches of the
// requested type through the asset-bundle manager.
class AssetBundleRequest : public LoadOperation
{
public:
    // Type objects live as long as their class: a plain pointer holds it.
    AssetBundleRequest(MemLabel label, System::Type* requestedType)
        : LoadOperation(label), m_RequestedType(requestedType), m_LoadedObjects(label)
    {
    }

    System::Type* GetRequestedType() const { return m_RequestedType; }
    dynamic_array<int32_t>& GetLoadedObjects() { return m_LoadedObjects; }
    const dynamic_array<int32_t>& GetLoadedObjects() const { return m_LoadedObjects; }

private:
    System::Type* m_RequestedType;
    dynamic_array<int32_t> m_LoadedObjects;
};
