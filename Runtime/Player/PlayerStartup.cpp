/*
 * Brings the engine up in stages and takes the runtime and graphics stages down again.
 * PlayerInitRuntime makes the memory manager and file system that the later stages rely on;
 * PlayerInitEngineNoGraphics adds the persistent manager, the classes and the first managers;
 * PlayerInitEngineGraphics adds job queues, shaders and the remaining managers;
 * PlayerLoadFirstScene then starts the content. Two flags record whether the runtime and graphics
 * stages ran, which makes repeated starts and clean-ups return at once. The manager loaders report
 * failure as text, an empty string meaning success.
 */
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/UnloadUnusedAssets.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Version.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GI/SkyboxDrawing.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/RenderTexture/CustomRenderTextureManager.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Substance/SubstanceGenerationSystem.h"
#include "Runtime/Player/BatchDelete.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Player/BuiltinResourceManager.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Jobs/BackgroundJobQueue.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

// The loaders get this bare name, while the existence check joins it to dataFolder, which is also
// made the current directory.
const char kGlobalGameManagersFile[] = "globalgamemanagers";
const char kGlobalGameManagerAssetsFile[] = "globalgamemanagers.assets";

namespace
{
constexpr uint32_t kAllManagerSlots = ~0u;

bool s_RuntimeInitialized = false;
bool s_EngineGraphicsInitialized = false;

core::string ToLowerASCII(const char* text)
{
    core::string lower(text);
    for (char& c : lower)
        c = ToLower(c);
    return lower;
}
} // namespace

void PlayerInitRuntime()
{
    if (s_RuntimeInitialized)
        return;
    SetCurrentThreadAsMainThread();
    s_RuntimeInitialized = true;
    // Memory comes first because the initialisations run at the end allocate through it, as
    // CreateRegistry of the plugin interface does.
    StartMemoryManager();
    CreateFileSystem();
    RunRuntimeInitializations();
}

bool IsRuntimeInitialized()
{
    return s_RuntimeInitialized;
}

void PlayerCleanupRuntime()
{
    if (!s_RuntimeInitialized)
        return;
    s_RuntimeInitialized = false;
    // Runs while the memory manager still stands, since registered clean-ups such as
    // DestroyRegistry free memory. The rest undoes PlayerInitRuntime backwards: the file system,
    // then memory.
    RunRuntimeCleanups();
    if (FileSystem* fileSystem = GetFileSystem())
        fileSystem->SetCurrentDirectory("");
    DestroyFileSystem();
    GetMemoryManager().FrameMaintenance(true);
    StopMemoryManager();
}

void RegisterBuiltinResourceFiles(const core::string& applicationFolder)
{
    PersistentManager& persistent = GetPersistentManager();
    // The fixed name is led to the file under the application folder, wherever that folder lies.
    persistent.SetPathRemap("library/corva default resources",
                            AppendPathName(applicationFolder, "Data/corva default resources").c_str());
    const char kExtraResources[] = "Resources/corva_builtin_extra";
    // The key is the lower-cased form, so resources/corva_builtin_extra leads to
    // Resources/corva_builtin_extra. The difference matters where file names are case-sensitive.
    persistent.SetPathRemap(ToLowerASCII(kExtraResources).c_str(), kExtraResources);
}

// The order of steps matters: classes are registered before type indices are assigned to them, the
// message handler is given the registry after that, and modules are registered before their
// initialise hooks are invoked. The result is true on every path.
bool InitializeEngine()
{
    SetCurrentThreadAsMainThread();
    CreateBatchDeleteThread();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    InitializeGarbageCollector();
    const PlayerScriptingInterface& scripting = GetPlayerScriptingInterface();
    // Both creation hooks are optional. CleanupEngine calls the matching destroy hooks once the
    // objects are gone.
    if (scripting.createExecutionOrderTable != nullptr)
        scripting.createExecutionOrderTable();
    if (scripting.createAttributeAllocator != nullptr)
        scripting.createAttributeAllocator();
    CreateAsyncReadManager();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    ResolveManagerTypes();
    RegisterStaticallyLinkedModules();
    GetGlobalCallbacks().moduleInitializeHooks.Invoke();
    GetTypeRegistry().CallInitializeClassHooks();
    RegisterDefaultPlayerLoopCallbacks();
    return true;
}

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder)
{
    // PlayerInitRuntime must have run: the file system it creates is used from the first step.
    GetFileSystem()->SetCurrentDirectory(dataFolder.c_str());
    // The persistent manager has to exist before the built-in file remaps can be set on it.
    InitPersistentManager();
    RegisterBuiltinResourceFiles(applicationFolder);
    if (!InitializeEngine())
    {
        PrintfConsole("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    // Made now so that the input manager's screen-height query is answered.
    CreateScreenManager();
    // Mounted before the check and the load below, so that both see the file system with the
    // archive in place.
    MountPlayerDataArchive(*GetFileSystem(), dataFolder.c_str(), AppendPathName(dataFolder, "data.corva3d").c_str());
    if (!IsFileCreated(AppendPathName(dataFolder, kGlobalGameManagersFile).c_str()))
    {
        PrintfConsole("No GlobalGameManagers file was found at %s, quitting player!\n", dataFolder.c_str());
        return false;
    }
    const core::string error = LoadGlobalGameManagers(kGlobalGameManagersFile);
    if (!error.empty())
    {
        PrintfConsole("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    EngineCallbacks::Get().globalGameManagersLoaded.Invoke();
    return true;
}

bool InitializeEngineGraphics()
{
    // A second call changes nothing, so the job queues and shader state are not created twice.
    if (s_EngineGraphicsInitialized)
        return true;
    PrintfConsole("Initialize engine version: %s\n", GetCorvaVersion());
    CreateJobQueue("Corva Job System", "Worker Thread", -1);
    CreateBackgroundJobQueue();
    // These hooks run once both job queues exist, and message callbacks are resolved only after
    // them.
    GetTypeRegistry().CallPostInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();
    InitializeShaderRuntime();
    // The error shader is loaded after the built-in resources are registered; without the manager
    // both steps are skipped.
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
    {
        builtins->RegisterBuiltinResources();
        LoadErrorShader();
    }
    StaticVertexFormat::InitializeAll();
    CustomRenderTextureManager::Create();
    InitializeSubstanceSystem();
    // Set before the callback, so that a listener asking IsEngineGraphicsInitialized gets true.
    s_EngineGraphicsInitialized = true;
    EngineCallbacks::Get().initializedEngineGraphics.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

// Leaves alone the job queues that InitializeEngineGraphics made; PlayerCleanup destroys them
// later. True is also the answer when there was nothing to clean up.
bool CleanupEngineGraphics()
{
    if (!s_EngineGraphicsInitialized)
        return true;
    ReleaseSkyBuffers();
    CleanupSubstanceSystem();
    CustomRenderTextureManager::Destroy();
    // The default runtime shader goes before the error shader that made it.
    CleanupShaderRuntime();
    if (BuiltinResourceManager* builtins = GetBuiltinResourceManager())
        builtins->DestroyAllResources();
    CleanupShaderPassContext();
    s_EngineGraphicsInitialized = false;
    return true;
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        PrintfConsole("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    // An empty string means the device qualifies; otherwise it holds the reason to print. Checking
    // before the load means that no further managers are read for an unsupported device.
    const core::string unsupported = CheckMinimumGraphicsRequirements(GetGraphicsCaps());
    if (!unsupported.empty())
    {
        PrintfConsole("PlayerInitEngineGraphics: GPU not supported; %s\n", unsupported.c_str());
        return false;
    }
    // Completes the load begun by LoadGlobalGameManagers in the stage without graphics. The mask
    // has all 32 bits set, so no slot is left out by it.
    const core::string error =
        LoadRemainingGlobalGameManagers(kGlobalGameManagersFile, kGlobalGameManagerAssetsFile, kAllManagerSlots);
    if (!error.empty())
    {
        PrintfConsole("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Generation starts only once the managers are loaded, although the system itself was set up
    // in InitializeEngineGraphics.
    StartSubstanceGeneration();
    EngineCallbacks::Get().afterPlayerInitEngineGraphics.Invoke();
    return true;
}

AsyncOperation* PlayerLoadFirstScene(bool asynchronous)
{
    // Created before the callback is invoked, so that listeners already have a scene to work in.
    GetRuntimeSceneManager().CreateInitialScene();
    EngineCallbacks::Get().beforeFirstSceneLoad.Invoke();
    return LoadFirstScene(asynchronous);
}

AsyncOperation* LoadFirstScene(bool asynchronous)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    RuntimeSceneManager::DetachAllRoots(scenes.GetDontDestroyOnLoadScene());
    if (TimeManager* time = GetTimeManager())
        time->ResetTime(true);
    const BuildSettings* build = GetBuildSettingsPtr();
    // Without build settings the path is empty, yet the load still goes ahead with the fixed file
    // names below.
    const core::string path = build != nullptr ? build->GetScenePath(0) : core::string();
    const core::string levelFile("level0");
    const core::string sharedAssetsFile("sharedassets0.assets");
    if (asynchronous)
        return scenes.LoadSceneAsync(path, levelFile, sharedAssetsFile, 0, RuntimeSceneManager::kLoadFirstScene, false);
    scenes.LoadScene(path, levelFile, sharedAssetsFile, 0, RuntimeSceneManager::kLoadFirstScene);
    // Null tells that the load was done synchronously; it is not an error signal.
    return nullptr;
}
