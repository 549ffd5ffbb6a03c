#include "Runtime/Player/RuntimeInitializeOnLoadManager.h"

CORVA_IMPLEMENT_OBJECT_CLASS(RuntimeInitializeOnLoadManager);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(RuntimeInitializeOnLoadManager)

RuntimeInitializeOnLoadManager::RuntimeInitializeOnLoadManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AssemblyNames(kMemDynamicArray), m_NamespaceNames(kMemDynamicArray),
      m_ClassInfos(kMemDynamicArray), m_ClassMethodInfos(kMemDynamicArray),
      m_BeforeCorvaMethodExecutionOrders(kMemDynamicArray), m_AfterCorvaMethodExecutionOrders(kMemDynamicArray),
      m_BeforeMethodExecutionOrders(kMemDynamicArray), m_AfterMethodExecutionOrders(kMemDynamicArray)
{
}

RuntimeInitializeOnLoadManager::~RuntimeInitializeOnLoadManager() {}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return GetGameManagerOfType<RuntimeInitializeOnLoadManager>(kManagerRuntimeInitializeOnLoadManager);
}
