#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// The static script methods that run when the game starts, recorded by the
// build: the classes and methods, and four calling orders (indices into the
// method list), the engine's lists before the game's.
class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)

public:
    RuntimeInitializeOnLoadManager(MemLabel label, ObjectCreationMode mode);
    ~RuntimeInitializeOnLoadManager() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static void InitializeClass();
    static void CleanupClass();

    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        core::string m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsCorvaClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        static constexpr bool kMightContainPPtr = false;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TRANSFER(m_AssemblyNameIndex);
            TRANSFER(m_NamespaceIndex);
            transfer.Align();
            TRANSFER(m_ClassName);
            transfer.Align();
            TRANSFER(m_NumOfMethods);
            TRANSFER(m_MethodIndex);
            transfer.Align();
            TRANSFER(m_IsCorvaClass);
            transfer.Align();
        }
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        core::string m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        static constexpr bool kMightContainPPtr = false;
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            TRANSFER(m_ClassIndex);
            TRANSFER(m_MethodName);
            transfer.Align();
            TRANSFER(m_OrderNumber);
            transfer.Align();
        }
    };

    dynamic_array<core::string> m_AssemblyNames;
    dynamic_array<core::string> m_NamespaceNames;
    dynamic_array<ClassInfo> m_ClassInfos;
    dynamic_array<ClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeCorvaMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterCorvaMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

template <class TransferFunction> void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    // The manager holds no object references.
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
        return;
    TRANSFER(m_AssemblyNames);
    transfer.Align();
    TRANSFER(m_NamespaceNames);
    transfer.Align();
    TRANSFER(m_ClassInfos);
    transfer.Align();
    TRANSFER(m_ClassMethodInfos);
    transfer.Align();
    TRANSFER(m_BeforeCorvaMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_AfterCorvaMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_BeforeMethodExecutionOrders);
    transfer.Align();
    TRANSFER(m_AfterMethodExecutionOrders);
    transfer.Align();
}

// The manager in its slot; null before the managers are loaded.
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager();

// Runs the engine's list, then the game's: those for before the first
// scene's objects wake, or those for after it loaded. Missing classes and
// methods are skipped; what a method raises is logged and the walk goes on.
void ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager* manager, bool before);
// Whether a scene load of the mode runs the methods.
bool SceneLoadRunsInitializeOnLoad(int32_t mode);
