/*
 * Puts questions about a script class to static managed methods and turns the answers into native
 * values. Each query goes through Ask, then tests for an exception, a null and the result's class,
 * in that order, before it casts or unboxes. The queries keep no state; the one shared instance
 * exists between the create and destroy calls at the end.
 */
#include "Runtime/Mono/ManagedAttributeManager.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Type.h"

namespace
{
constinit ManagedAttributeManager* s_Manager = nullptr;

// Passes the class as its System.Type object. A missing method gives null with no exception set,
// so callers must test the result as well as raised.
System::Object* Ask(CoreScriptingMethod question, const Nakri::ClassInfo* klass, System::Exception** raised)
{
    *raised = nullptr;
    const Nakri::MethodInfo* method = GetCoreScriptingClasses().Method(question);
    if (method == nullptr)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(Nakri::GetSystemType(klass));
    return invocation.Invoke(raised);
}
} // namespace

const Nakri::ClassInfo*
ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(const Nakri::ClassInfo* klass) const
{
    System::Exception* raised = nullptr;
    System::Object* result = Ask(kCoreAttributeHelperGetParentTypeDisallowingMultipleInclusion, klass, &raised);
    // A subclass test, not equality, because a type object's runtime class derives from
    // System.Type.
    if (raised != nullptr || result == nullptr || !result->GetClass()->IsSubclassOf(System::Type::StaticClass()))
        return nullptr;
    return Nakri::GetClassFromSystemType(static_cast<System::Type*>(result));
}

System::Array* ManagedAttributeManager::GetRequiredComponents(const Nakri::ClassInfo* klass) const
{
    System::Exception* raised = nullptr;
    System::Object* result = Ask(kCoreAttributeHelperGetRequiredComponents, klass, &raised);
    if (raised != nullptr || result == nullptr || !result->GetClass()->IsArray())
        return nullptr;
    return static_cast<System::Array*>(result);
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(const Nakri::ClassInfo* klass) const
{
    System::Exception* raised = nullptr;
    System::Object* result = Ask(kCoreAttributeHelperGetDefaultExecutionOrderFor, klass, &raised);
    // The exact class is required because the value is unboxed as an int32_t. An order of 0
    // therefore looks the same as no answer.
    if (raised != nullptr || result == nullptr || result->GetClass() != Nakri::ClassOf<int32_t>::Get())
        return 0;
    return Nakri::Unbox<int32_t>(result);
}

void CreateManagedAttributeManager()
{
    // A repeated call keeps the existing instance.
    if (s_Manager == nullptr)
        s_Manager = CORVA_NEW(ManagedAttributeManager, kMemManagedAttributeManager)();
}

void DestroyManagedAttributeManager()
{
    if (s_Manager == nullptr)
        return;
    CORVA_DELETE(s_Manager, kMemManagedAttributeManager);
    // Clearing the pointer makes the getter return null and lets a later create allocate again.
    s_Manager = nullptr;
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return s_Manager;
}
