/*
 * Finds methods in the class records and runs constructors through Invoke. The virtual and
 * constructor searches walk from a class towards its parents, so the nearest match wins. No search
 * caches its result, so each call repeats the walk.
 */
#include "Platform/ManagedRuntime/MethodInfo.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/Report.h"

#include <cstring>

namespace Nakri
{
bool MethodInfo::HasSameSignature(const MethodInfo& other) const
{
    // Types are compared by record address, so an override must declare exactly the same result
    // type, not a derived one.
    if (std::strcmp(m_Name, other.m_Name) != 0 || m_ReturnType != other.m_ReturnType ||
        m_Parameters.size() != other.m_Parameters.size())
        return false;
    for (std::size_t i = 0; i < m_Parameters.size(); ++i)
    {
        if (m_Parameters[i].type != other.m_Parameters[i].type || m_Parameters[i].byRef != other.m_Parameters[i].byRef)
            return false;
    }
    return true;
}

namespace Detail
{
void ReportUncallableMethod(const MethodInfo* method)
{
    if (method == nullptr)
        NAKRI_REPORT_ERROR("Cannot invoke a null method");
    else
        NAKRI_REPORT_ERROR("Cannot invoke %s::%s: it is abstract or an open generic method",
                           method->GetClass()->GetFullName().c_str(), method->GetName());
}

System::Exception* InvokeWithoutArgumentsThroughInvoker(const MethodInfo* method, void* self)
{
    System::Exception* raised = nullptr;
    Invoke(method, self, nullptr, &raised);
    return raised;
}
} // namespace Detail

const MethodInfo* GetVirtualMethod(const System::Object* object, const MethodInfo* method)
{
    if (object == nullptr || method == nullptr)
        return nullptr;
    const ClassInfo* declaring = method->GetClass();
    const bool fromInterface = declaring->IsInterface();
    // Without the virtual flag no override can apply; interface methods go on to the search
    // whatever their flags.
    if (!fromInterface && !method->IsVirtual())
        return method;
    for (const ClassInfo* klass = object->GetClass(); klass != nullptr; klass = klass->GetParent())
    {
        // No class below the declaring one overrides the method, and its parents must not be
        // searched. With A declaring it, B deriving from A and C from B, an object of C searches
        // C, then B, and stops at A.
        if (!fromInterface && klass == declaring)
            return method;
        for (const MethodInfo* candidate : klass->GetMethods())
        {
            // A candidate without an invoker, such as an abstract redeclaration, is passed over
            // and the search goes on. The implementation of an interface method need not be
            // virtual itself.
            if (candidate != method && !candidate->IsStatic() && candidate->GetInvoker() != nullptr &&
                (fromInterface || candidate->IsVirtual()) &&
                candidate->HasSameSignature(*method))
                return candidate;
        }
    }
    return method;
}

const MethodInfo* FindMethod(const ClassInfo* klass, const char* name, int32_t parameterCount)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    for (const MethodInfo* method : klass->GetMethods())
    {
        if (std::strcmp(method->GetName(), name) == 0 && !method->IsGenericDefinition() &&
            (parameterCount < 0 || method->GetParameterCount() == parameterCount))
            return method;
    }
    return nullptr;
}

const MethodInfo* FindDefaultConstructor(const ClassInfo* klass)
{
    for (; klass != nullptr; klass = klass->GetParent())
    {
        if (const MethodInfo* constructor = FindMethod(klass, ".ctor", 0))
            return constructor;
    }
    return nullptr;
}

System::Exception* RunDefaultConstructor(System::Object* object)
{
    if (object == nullptr)
        return nullptr;
    // The search starts at the object's own class, so a parent's constructor runs only when no
    // nearer class has one.
    const MethodInfo* constructor = FindDefaultConstructor(object->GetClass());
    if (constructor == nullptr)
        return nullptr;
    System::Exception* exception = nullptr;
    Invoke(constructor, object, nullptr, &exception);
    return exception;
}
} // namespace Nakri
