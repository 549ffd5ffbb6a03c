/*
 * Keeps the table of game managers, indexed by slot, and fills it from data files through an
 * installed loader. ResolveManagerTypes must run after the types are registered and before
 * loading, because both load functions consult the expected types. LoadGlobalGameManagers brings
 * in the required early managers, then LoadRemainingGlobalGameManagers loads the slots chosen by a
 * mask and the preloaded assets. Both return a message on failure and a default-constructed string
 * on success. A separate atomic flag tells whether the game is playing.
 */
#include "Runtime/Core/GameManager.h"

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>
#include <cstdio>

CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GameManager);
CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(GlobalGameManager);
CORVA_IMPLEMENT_ABSTRACT_OBJECT_CLASS(LevelGameManager);

namespace
{
// Constant initialization makes the table and the loader pointer usable from static constructors
// in other files, whatever order those run in.
constinit ManagerTable s_ManagerTable = {};
constinit GlobalManagerLoader* s_Loader = nullptr;

// Indexed by slot, so the order must match the slot constants: ResolveManagerTypes looks up types
// by these names, and a swapped pair would make the type checks test the wrong class.
const char* const kManagerSlotClassNames[kManagerCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshProjectSettings",
    "Physics2DSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "CorvaAnalyticsManager",
    "CorvaConnectSettings",
    "CrashReportManager",
    "PerformanceReportingManager",
    "OcclusionCullingSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

// The managers that must exist before graphics start, in loading order.
const int32_t kFirstLoadedSlots[] = {
    kManagerPlayerSettings,   kManagerInputManager,    kManagerBuildSettings,
    kManagerGraphicsSettings, kManagerQualitySettings, kManagerRuntimeInitializeOnLoadManager,
};

bool IsValidSlot(int32_t slot)
{
    // The unsigned cast lets one comparison reject negative slots too: -1 becomes 4294967295, far
    // above the count.
    return static_cast<uint32_t>(slot) < static_cast<uint32_t>(kManagerCount);
}

const char* ClassNameAtRuntimeTypeIndex(const Object& object)
{
    const TypeRecord* record = GetRuntimeTypeArray().Get(object.GetRuntimeTypeIndex());
    return record != nullptr ? record->className : "";
}

// Gives null when no loader is installed, which callers handle like an object that could not be
// found.
Object* ResolveObjectInFile(const char* path, int64_t localIdentifierInFile)
{
    if (s_Loader == nullptr)
        return nullptr;
    return PPtr<Object>(s_Loader->InstanceIDFromPathAndLocalID(path, localIdentifierInFile)).Resolve();
}

// Only a manager may enter the table: a file that names some other object
// there would have manager calls made on it.
GameManager* AsGameManager(Object* object)
{
    return object != nullptr && object->Is<GameManager>() ? static_cast<GameManager*>(object) : nullptr;
}

core::string FailedToLoadText(int32_t slot)
{
    char text[512];
    // snprintf cuts the message to the buffer and still terminates it. The slot indexes the name
    // table unchecked, so it must be valid.
    std::snprintf(text, sizeof(text),
                  "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with "
                  "mismatching\r\neditor and platform support versions.",
                  kManagerSlotClassNames[slot], slot);
    return core::string(text);
}
} // namespace

GameManager::GameManager(MemLabel label, ObjectCreationMode) : Object(label) {}

GameManager::~GameManager() {}

void GameManager::RemoveFromManagerTable()
{
    // Goes through the whole table instead of stopping at the first match, so a manager entered in
    // several slots leaves no pointer behind.
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        if (s_ManagerTable.managers[slot] == this)
            s_ManagerTable.managers[slot] = nullptr;
}

GlobalGameManager::GlobalGameManager(MemLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}

GlobalGameManager::~GlobalGameManager() {}

const char* GlobalGameManager::GetName() const
{
    return ClassNameAtRuntimeTypeIndex(*this);
}

LevelGameManager::LevelGameManager(MemLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}

LevelGameManager::~LevelGameManager() {}

const char* LevelGameManager::GetName() const
{
    return ClassNameAtRuntimeTypeIndex(*this);
}

ManagerTable& GetManagerTable()
{
    return s_ManagerTable;
}

// Stores the pointer without comparing it to the slot's expected type; null empties the slot.
void SetGameManager(int32_t slot, GameManager* manager)
{
    if (!IsValidSlot(slot))
        CORVA_REPORT_RETURN(, kLogModeError, "Game manager slot %d is outside the manager table.", slot);
    s_ManagerTable.managers[slot] = manager;
}

GameManager* GetGameManager(int32_t slot)
{
    return IsValidSlot(slot) ? s_ManagerTable.managers[slot] : nullptr;
}

bool GetGameManagerIfExists(int32_t slot)
{
    return GetGameManager(slot) != nullptr;
}

const char* GetManagerSlotClassName(int32_t slot)
{
    return IsValidSlot(slot) ? kManagerSlotClassNames[slot] : "";
}

void ResolveManagerTypes()
{
    TypeRegistry* registry = GetTypeRegistryPtr();
    // Without a registry, or for a name it does not find, the expected type is null. A null type
    // fails a first-loaded slot but merely skips the script manager and the slots of the later
    // load.
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        s_ManagerTable.expectedTypes[slot] =
            registry != nullptr ? registry->FindTypeByName(kManagerSlotClassNames[slot], 0) : nullptr;
}

void SetGlobalManagerLoader(GlobalManagerLoader* loader)
{
    s_Loader = loader;
}

GlobalManagerLoader* GetGlobalManagerLoader()
{
    return s_Loader;
}

core::string LoadGlobalGameManagers(const char* path)
{
    for (int32_t slot : kFirstLoadedSlots)
    {
        // A manager's local identifier in the file is its slot plus one, so slot 0 is read from
        // identifier 1.
        Object* object = ResolveObjectInFile(path, slot + 1);
        GameManager* manager = AsGameManager(object);
        // Entered before the type check, so after a failure the table still holds what was loaded,
        // and the slots later in the list are untouched.
        s_ManagerTable.managers[slot] = manager;
        const TypeRecord* expected = s_ManagerTable.expectedTypes[slot];
        if (manager == nullptr || expected == nullptr || !manager->IsDerivedFrom(expected))
            return FailedToLoadText(slot);
        // Its reading already reported the data as too old; the player ends here.
        if (const BuildSettings* build = dynamic_cast<const BuildSettings*>(manager))
            if (build->IsIncompatible())
                return core::string("Incompatible build settings.");
    }
    // The script manager is loaded with them when the data has one: its
    // after-load step opens the script assemblies.
    if (s_ManagerTable.expectedTypes[kManagerMonoManager] != nullptr)
        if (GameManager* scripts = AsGameManager(ResolveObjectInFile(path, kManagerMonoManager + 1)))
            if (scripts->IsDerivedFrom(s_ManagerTable.expectedTypes[kManagerMonoManager]))
                s_ManagerTable.managers[kManagerMonoManager] = scripts;
    return core::string();
}

core::string LoadRemainingGlobalGameManagers(const char* path, const char* assetsPath, uint32_t mask)
{
    for (int32_t slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        // Bit n of the mask selects slot n: 0x5 loads slots 0 and 2. Slots not selected keep their
        // current manager.
        if ((mask & (1u << slot)) == 0 || s_ManagerTable.expectedTypes[slot] == nullptr)
            continue;
        // Unlike the first-loaded managers, one that is absent is no error: its slot becomes null
        // and the loop goes on.
        s_ManagerTable.managers[slot] = AsGameManager(ResolveObjectInFile(path, slot + 1));
    }

    Object* preload = ResolveObjectInFile(assetsPath, 1);
    // This also covers a missing loader, since the lookup then gives null; s_Loader can be used
    // below without another check.
    if (preload == nullptr || !preload->Is<PreloadData>())
        return core::string("PreloadData is missing. It should always be there.");

    dynamic_array<int32_t> assets(kMemTempJobAlloc);
    static_cast<PreloadData*>(preload)->GetAssetInstanceIDs(assets);
    s_Loader->LoadObjects(assets.data(), assets.size());

    // Any result other than 0 counts as a failure; the managers entered above stay in the table.
    if (s_Loader->LoadFileCompletely(assetsPath) != 0)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}

namespace
{
constinit std::atomic<bool> s_GamePlaying{true};
}

bool IsGamePlaying()
{
    // Relaxed order suffices for the flag's own value, but it orders no other memory: seeing a
    // change here does not mean that data written before it is visible to this thread.
    return s_GamePlaying.load(std::memory_order_relaxed);
}

void SetGamePlaying(bool playing)
{
    s_GamePlaying.store(playing, std::memory_order_relaxed);
}
