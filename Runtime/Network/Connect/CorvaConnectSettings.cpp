#include "Runtime/Network/Connect/CorvaConnectSettings.h"

#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"

namespace TypeRecords
{
constinit TypeRecord CorvaConnectSettings;
}

CORVA_IMPLEMENT_OBJECT_CLASS(CorvaConnectSettings);

CorvaConnectSettings::CorvaConnectSettings(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

CorvaConnectSettings* GetCorvaConnectSettings()
{
    return GetGameManagerOfType<CorvaConnectSettings>(kManagerCorvaConnectSettings);
}

void RegisterCorvaConnectSettingsClass(TypeRegistry& registry)
{
    TypeRegistration registration;
    registration.record.base = &TypeRecords::GlobalGameManager;
    registration.record.className = "CorvaConnectSettings";
    registration.record.classNamespace = "";
    registration.record.persistentTypeID = CorvaConnectSettings::kPersistentTypeID;
    registration.record.size = static_cast<int32_t>(sizeof(CorvaConnectSettings));
    registration.record.factory = &ProduceObject<CorvaConnectSettings>;
    registration.destination = &TypeRecords::CorvaConnectSettings;
    registry.RegisterType(registration);
}
