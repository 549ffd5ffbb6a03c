/*
 * Hands out one cloud service handler per service type, building it on the first request and
 * keeping it in a map keyed by that type. ForgetHandler takes an entry out again, and the
 * registration function describes the manager's class to a type registry. The map stores bare
 * pointers and nothing here frees them, so a handler's life follows its own reference count.
 */
#include "Runtime/Network/CloudWebService/CloudWebServicesManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Network/CloudWebService/CloudServiceHandler.h"

namespace TypeRecords
{
constinit TypeRecord CloudWebServicesManager;
}

namespace CorvaEngine
{
namespace CloudWebService
{
CORVA_IMPLEMENT_OBJECT_CLASS(CloudWebServicesManager);

CloudWebServicesManager::CloudWebServicesManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
{
}

CloudWebServicesManager::~CloudWebServicesManager()
{
    // No handler is released here; each lives on for as long as its references do.
    m_Initialized.clear();
}

CloudServiceHandler* CloudWebServicesManager::GetCloudServiceHandler(uint32_t type)
{
    auto found = m_Handlers.find(static_cast<int32_t>(type));
    if (found != m_Handlers.end())
        return found->second;
    // An unsupported type leaves before anything is allocated or stored, so the map gains no null
    // entry.
    const char* typeName;
    if (type == kCloudServiceAnalytics)
        typeName = "Analytics";
    else if (type == kCloudServiceEditor)
        typeName = "Editor";
    else
        return nullptr;
    void* memory = AllocateWithLabel(sizeof(CloudServiceHandler), 16, kMemCloudService, 0, "", 0);
    CloudServiceHandler* handler = new (memory) CloudServiceHandler(type, typeName);
    m_Handlers.insert(std::make_pair(static_cast<int32_t>(type), handler));
    return handler;
}

void CloudWebServicesManager::ForgetHandler(CloudServiceHandler* handler)
{
    auto found = m_Handlers.find(static_cast<int32_t>(handler->GetType()));
    // The pointer is compared too, so a handler that is not the one stored for its type cannot
    // remove another's entry.
    if (found != m_Handlers.end() && found->second == handler)
        m_Handlers.erase(found);
}

CloudWebServicesManager* GetCloudWebServicesManager()
{
    return GetGameManagerOfType<CloudWebServicesManager>(kManagerCloudWebServicesManager);
}

void RegisterCloudWebServicesManagerClass(TypeRegistry& registry)
{
    TypeRegistration registration;
    registration.record.base = &TypeRecords::GlobalGameManager;
    registration.record.className = "CloudWebServicesManager";
    registration.record.classNamespace = "";
    registration.record.persistentTypeID = CloudWebServicesManager::kPersistentTypeID;
    registration.record.size = static_cast<int32_t>(sizeof(CloudWebServicesManager));
    registration.record.factory = &ProduceObject<CloudWebServicesManager>;
    registration.destination = &TypeRecords::CloudWebServicesManager;
    registry.RegisterType(registration);
}
} // namespace CloudWebService
} // namespace CorvaEngine
