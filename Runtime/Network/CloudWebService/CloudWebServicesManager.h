#pragma once

#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/GameManager.h"

#include <cstdint>
#include <map>

class TypeRegistry;

namespace TypeRecords
{
extern TypeRecord CloudWebServicesManager;
}

namespace CorvaEngine
{
namespace CloudWebService
{
class CloudServiceHandler;

// Service types; only Analytics and Editor get handlers.
enum CloudServiceType : uint32_t
{
    kCloudServiceUnknown = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
    kCloudServiceTypeCount = 3,
};

// Keeps the cloud service handlers by type. Main thread only. The player
// registers no class for its slot, so outside tests it never exists.
class CloudWebServicesManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(CloudWebServicesManager, GlobalGameManager)

public:
    // 'CWSM': an id of this engine's own.
    static constexpr int32_t kPersistentTypeID = 0x4357534D;

    CloudWebServicesManager(MemLabel label, ObjectCreationMode mode);
    // Handlers that outlive it no longer find it.
    ~CloudWebServicesManager() override;

    // The type's handler, created with reference count 1 on first use; null
    // for a type that has none.
    CloudServiceHandler* GetCloudServiceHandler(uint32_t type);

    size_t GetHandlerCount() const { return m_Handlers.size(); }
    size_t GetInitializedCount() const { return m_Initialized.size(); }

private:
    friend class CloudServiceHandler;
    void ForgetHandler(CloudServiceHandler* handler);

    std::map<int32_t, CloudServiceHandler*, std::less<int32_t>,
             stl_allocator<std::pair<const int32_t, CloudServiceHandler*>, kMemCloudService>>
        m_Handlers;
    List<CloudServiceHandler> m_Initialized;
};

// The manager of slot 19 when there is one.
CloudWebServicesManager* GetCloudWebServicesManager();

// Registers the class with a registry before its runtime type indices are
// assigned. The player never calls it.
void RegisterCloudWebServicesManagerClass(TypeRegistry& registry);
} // namespace CloudWebService
} // namespace CorvaEngine
