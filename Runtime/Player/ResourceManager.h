#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferHelpers.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>
#include <map>
#include <utility>

// One asset and the objects it needs loaded with it.
struct ResourceManager_Dependency
{
    PPtr<Object> m_Object;
    dynamic_array<PPtr<Object>> m_Dependencies;

    ResourceManager_Dependency() : m_Dependencies(kMemResource) {}

    static const char* GetTypeString() { return "ResourceManager_Dependency"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Object);
        TransferAlignedVector(transfer, m_Dependencies, "m_Dependencies");
    }
};

// The assets of the build's Resources folders, by lower-case path, and the
// dependencies to load before one of them is handed out.
class ResourceManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(ResourceManager, GlobalGameManager)

public:
    // Unsigned bytes over the common length, then the shorter first.
    struct PathLess
    {
        bool operator()(const core::string& a, const core::string& b) const;
    };
    typedef std::multimap<core::string, PPtr<Object>, PathLess,
                          stl_allocator<std::pair<const core::string, PPtr<Object>>, kMemResource>>
        Container;
    typedef Container::const_iterator iterator;
    typedef std::pair<iterator, iterator> range;

    ResourceManager(MemLabel label, ObjectCreationMode mode);
    ~ResourceManager() override;

    bool GetConstantClassFlag() const override { return true; }

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // The entries stored under the path with A-Z lower-cased; keys are
    // compared as stored, so a stored capital is never found.
    range GetPathRange(const core::string& path) const;
    // Loads the dependencies of one asset: first every script among the
    // objects reachable through the dependency table, then all of them.
    void PreloadDependencies(int32_t instanceID);

    Container& GetContainer() { return m_Container; }
    dynamic_array<ResourceManager_Dependency>& GetDependentAssets() { return m_DependentAssets; }

private:
    enum PreloadPass
    {
        kPreloadScriptsOnly,
        kPreloadAllObjects,
    };
    void PreloadDependencies(int32_t instanceID, PreloadPass pass);
    // The index of the record of the asset, or -1.
    int32_t FindDependencyRecord(int32_t instanceID) const;
    void SortDependentAssets();

    dynamic_array<ResourceManager_Dependency> m_DependentAssets;
    Container m_Container;
};

template <class TransferFunction> void ResourceManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Container);
    TransferAlignedVector(transfer, m_DependentAssets, "m_DependentAssets");
    if constexpr (TransferFunction::IsReading())
        SortDependentAssets();
}

// The manager in its slot; null before the managers are loaded.
ResourceManager* GetResourceManager();
