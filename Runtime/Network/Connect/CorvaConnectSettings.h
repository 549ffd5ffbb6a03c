#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"

#include <cstdint>

class TypeRegistry;

namespace TypeRecords
{
extern TypeRecord CorvaConnectSettings;
}

// The connect client's switches: test mode with its own endpoints and
// handler flags, the advertising request, and the cloud user id once
// resolved. The player registers no class for its slot, so outside tests it
// never exists and the client stays dormant.
class CorvaConnectSettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(CorvaConnectSettings, GlobalGameManager)

public:
    // 'CCST': an id of this engine's own.
    static constexpr int32_t kPersistentTypeID = 0x43435354;

    CorvaConnectSettings(MemLabel label, ObjectCreationMode mode);

    bool testMode = false;
    core::string testEventUrl;
    core::string testConfigUrl;
    int32_t testInitMode = 0;
    bool enableAdsIdRequest = false;
    // Filled by GetCloudUserId.
    core::string cloudUserId;
};

// The manager of slot 21 when there is one.
CorvaConnectSettings* GetCorvaConnectSettings();

// Registers the class with a registry before its runtime type indices are
// assigned. The player never calls it.
void RegisterCorvaConnectSettingsClass(TypeRegistry& registry);
