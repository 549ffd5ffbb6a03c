#pragma once

#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Object.h"

#include <cstddef>
#include <cstdint>

// Base of the engine's singleton settings and services. Every manager is
// reached through one slot of the manager table.
class GameManager : public Object
{
    CORVA_DECLARE_OBJECT_CLASS(GameManager, Object)

public:
    GameManager(MemLabel label, ObjectCreationMode mode);
    ~GameManager() override;

    void CleanupBeforeDestroy() override { RemoveFromManagerTable(); }

    virtual bool IsGameManager() const { return true; }
    // The network managers disconnect here when the application quits.
    virtual void ApplicationWillQuit() {}
    // The network managers do their network work here.
    virtual void NetworkUpdate() {}

    // Clears every slot that holds this manager.
    void RemoveFromManagerTable();

    // The manager levels have no serialized fields of their own.
    template <class TransferFunction> void Transfer(TransferFunction&) {}
};

// A manager that lives for the whole run, loaded from "globalgamemanagers".
class GlobalGameManager : public GameManager
{
    CORVA_DECLARE_OBJECT_CLASS(GlobalGameManager, GameManager)

public:
    GlobalGameManager(MemLabel label, ObjectCreationMode mode);
    ~GlobalGameManager() override;

    // The class name.
    const char* GetName() const override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// A manager that belongs to the active scene.
class LevelGameManager : public GameManager
{
    CORVA_DECLARE_OBJECT_CLASS(LevelGameManager, GameManager)

public:
    LevelGameManager(MemLabel label, ObjectCreationMode mode);
    ~LevelGameManager() override;

    // The class name.
    const char* GetName() const override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }
};

// The roles of the manager table's slots. Slots below kGlobalManagerCount
// hold global managers (local file ID slot + 1 in "globalgamemanagers"),
// the rest the active scene's level managers.
enum ManagerSlot : int32_t
{
    kManagerPlayerSettings = 0,
    kManagerInputManager = 1,
    kManagerTagManager = 2,
    kManagerAudioManager = 3,
    kManagerScriptMapper = 4,
    kManagerMonoManager = 5,
    kManagerGraphicsSettings = 6,
    kManagerTimeManager = 7,
    kManagerDelayedCallManager = 8,
    kManagerPhysicsManager = 9,
    kManagerBuildSettings = 10,
    kManagerQualitySettings = 11,
    kManagerResourceManager = 12,
    kManagerNetworkManager = 13,
    kManagerMasterServerInterface = 14,
    kManagerNavMeshProjectSettings = 15,
    kManagerPhysics2DSettings = 16,
    kManagerClusterInputManager = 17,
    kManagerRuntimeInitializeOnLoadManager = 18,
    kManagerCloudWebServicesManager = 19,
    kManagerCorvaAnalyticsManager = 20,
    kManagerCorvaConnectSettings = 21,
    kManagerCrashReportManager = 22,
    kManagerPerformanceReportingManager = 23,
    kManagerOcclusionCullingSettings = 24,
    kManagerRenderSettings = 25,
    kManagerLightmapSettings = 26,
    kManagerNavMeshSettings = 27,
    kGlobalManagerCount = 24,
    kManagerCount = 28,
};

struct ManagerTable
{
    GameManager* managers[kManagerCount];
    // The class each slot expects; null for a class this build does not register.
    const TypeRecord* expectedTypes[kManagerCount];
};

ManagerTable& GetManagerTable();

// No check of the slot's expected class; null clears the slot. A slot outside
// the table is reported and changes nothing.
void SetGameManager(int32_t slot, GameManager* manager);
// Null for an empty slot or one outside the table.
GameManager* GetGameManager(int32_t slot);
bool GetGameManagerIfExists(int32_t slot);
// The manager in the slot when it is a T (or derives from it), otherwise null.
template <class T> T* GetGameManagerOfType(int32_t slot)
{
    GameManager* manager = GetGameManager(slot);
    return manager != nullptr && manager->Is<T>() ? static_cast<T*>(manager) : nullptr;
}

// The class name each slot expects, as the table lists it.
const char* GetManagerSlotClassName(int32_t slot);

// Looks the expected classes up by name; run once all classes are registered.
void ResolveManagerTypes();

// What the global managers' loading asks of the persistent manager beyond the
// object model's interface. The persistent manager installs it beside its
// object-model interface; while none is installed no manager can be found.
class GlobalManagerLoader
{
public:
    virtual ~GlobalManagerLoader() {}

    // The instance ID of (path, local file ID), made when the pair is new; loads nothing.
    virtual int32_t InstanceIDFromPathAndLocalID(const char* path, int64_t localIdentifierInFile) = 0;
    // Reads every listed object.
    virtual void LoadObjects(const int32_t* instanceIDs, size_t count) = 0;
    // Reads every object of the file that is not in memory; 0 on success.
    virtual int32_t LoadFileCompletely(const char* path) = 0;
};

void SetGlobalManagerLoader(GlobalManagerLoader* loader);
GlobalManagerLoader* GetGlobalManagerLoader();

// Each returns an error text, empty on success.
core::string LoadGlobalGameManagers(const char* path);
core::string LoadRemainingGlobalGameManagers(const char* path, const char* assetsPath, uint32_t mask);

// True from program start; the player never stops playing. Tools that run
// the engine outside a playing world clear it.
bool IsGamePlaying();
void SetGamePlaying(bool playing);
