/*
 * Calls the script methods that the build recorded for startup. InitializeClass hooks
 * RunBeforeSceneAwake into the scene-awake callback, which runs the before lists when the load
 * mode is 2 or 4; passing false to ExecuteInitializeOnLoad selects the after lists. RunMethod
 * follows a list entry to its method, class, assembly name and namespace, then looks the script
 * method up and invokes it.
 */
#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

namespace
{
// The first scene's load (2) and the mode 4 load.
constexpr int32_t kFirstSceneMode = 2;
constexpr int32_t kMode4 = 4;

// With 3 entries, indices 0 to 2 answer a pointer, while -1 and 3 answer null. The pointer is into
// the list and lasts only until the list reallocates.
template <class T> const T* At(const dynamic_array<T>& list, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[index] : nullptr;
}

void RunMethod(const RuntimeInitializeOnLoadManager& manager, int32_t methodIndex)
{
    const RuntimeInitializeOnLoadManager::ClassMethodInfo* method = At(manager.m_ClassMethodInfos, methodIndex);
    const RuntimeInitializeOnLoadManager::ClassInfo* klass =
        method != nullptr ? At(manager.m_ClassInfos, method->m_ClassIndex) : nullptr;
    // A null at one step makes the later ones null, so the one test below covers all four lookups.
    const core::string* assembly = klass != nullptr ? At(manager.m_AssemblyNames, klass->m_AssemblyNameIndex) : nullptr;
    const core::string* nameSpace = klass != nullptr ? At(manager.m_NamespaceNames, klass->m_NamespaceIndex) : nullptr;
    // The stored record is written consistent; a corrupt one is skipped.
    if (assembly == nullptr || nameSpace == nullptr)
    {
        LogReportFormat(kLogModeError, manager.GetInstanceID(),
                        "A runtime-initialize method entry (%d) points outside the lists of its record; skipped.",
                        methodIndex);
        return;
    }
    const Nakri::ClassInfo* scriptClass =
        FindScriptingClassInAssembly(assembly->c_str(), nameSpace->c_str(), klass->m_ClassName.c_str());
    // Unlike a bad index, a class or method that is not found is skipped without a log entry here.
    if (scriptClass == nullptr)
        return;
    const Nakri::MethodInfo* scriptMethod = FindScriptingMethod(scriptClass, method->m_MethodName.c_str(), -1);
    if (scriptMethod == nullptr)
        return;
    // The record's strings are not read from here on, so the called method may change the lists.
    ScriptingInvocation invocation(scriptMethod);
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
}

void RunBeforeSceneAwake(int, LoadedObjectQueue&, int mode)
{
    if (SceneLoadRunsInitializeOnLoad(mode))
        ExecuteInitializeOnLoad(GetRuntimeInitializeOnLoadManager(), true);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(RuntimeInitializeOnLoadManager, &RuntimeInitializeOnLoadManager::InitializeClass, nullptr,
                             &RuntimeInitializeOnLoadManager::CleanupClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AssemblyNames(kMemDynamicArray), m_NamespaceNames(kMemDynamicArray),
      m_ClassInfos(kMemDynamicArray), m_ClassMethodInfos(kMemDynamicArray),
      m_BeforeCorvaMethodExecutionOrders(kMemDynamicArray), m_AfterCorvaMethodExecutionOrders(kMemDynamicArray),
      m_BeforeMethodExecutionOrders(kMemDynamicArray), m_AfterMethodExecutionOrders(kMemDynamicArray)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() {}

void RuntimeInitializeOnLoadManager::InitializeClass()
{
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    // Initialising twice must not register the hook twice, or each method would run twice per
    // load.
    if (!callbacks.beforeSceneAwake.IsRegistered(&RunBeforeSceneAwake))
        callbacks.beforeSceneAwake.Register(&RunBeforeSceneAwake);
}

void RuntimeInitializeOnLoadManager::CleanupClass()
{
    EngineCallbacks::Get().beforeSceneAwake.Unregister(&RunBeforeSceneAwake);
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return GetGameManagerOfType<RuntimeInitializeOnLoadManager>(kManagerRuntimeInitializeOnLoadManager);
}

bool SceneLoadRunsInitializeOnLoad(int32_t mode)
{
    return mode == kFirstSceneMode || mode == kMode4;
}

void ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager* manager, bool before)
{
    if (manager == nullptr)
        return;
    // Copies: a called method may change the record.
    const dynamic_array<int32_t> engine(before ? manager->m_BeforeCorvaMethodExecutionOrders
                                               : manager->m_AfterCorvaMethodExecutionOrders);
    // Both copies are made before the first call, but they hold only indices: RunMethod still
    // reads the live method and class lists, so it checks each index at the time of the call.
    const dynamic_array<int32_t> game(before ? manager->m_BeforeMethodExecutionOrders
                                             : manager->m_AfterMethodExecutionOrders);
    // Engine {2, 0} and game {1} run methods 2, 0, 1; the stored position decides, and
    // m_OrderNumber is not consulted.
    for (const dynamic_array<int32_t>* list : {&engine, &game})
        for (int32_t index : *list)
            RunMethod(*manager, index);
}
