#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class MethodInfo;
}

namespace System
{
// A callback: a target (null for a static callee) with a registered method,
// or a static thunk whose signature the delegate class fixes. Never a C++
// closure, which the collector could not see into.
class Delegate : public Object
{
    NAKRI_CLASS(Delegate, Object)

public:
    Object* GetTarget() const { return m_Target; }
    const Nakri::MethodInfo* GetMethod() const { return m_Method; }
    void* GetFunction() const { return m_Function; }

    // Same class, target and callee.
    bool HasSameCallee(const Delegate* other) const;

protected:
    Object* m_Target = nullptr;
    const Nakri::MethodInfo* m_Method = nullptr;
    void* m_Function = nullptr;
};

// A delegate that calls a list of single delegates in order. A single one
// has no list.
class MulticastDelegate : public Delegate
{
    NAKRI_CLASS(MulticastDelegate, Delegate)

public:
    // A single delegate of the delegate class bound to target and method (a
    // registered method) or to function (a static thunk). Null when the
    // class is not a delegate class or the allocation fails (reported).
    static MulticastDelegate* NewBound(const Nakri::ClassInfo* delegateClass, Object* target,
                                       const Nakri::MethodInfo* method);
    static MulticastDelegate* NewWithFunction(const Nakri::ClassInfo* delegateClass, Object* target, void* function);

    // Delegate.CreateDelegate: a delegate of the class bound to the target
    // and method. Raises ArgumentNullException for a null method and
    // ArgumentException when the class is no delegate class or the method
    // does not fit its Invoke (parameters, result, target).
    static MulticastDelegate* CreateDelegate(const Nakri::ClassInfo* delegateClass, Object* target,
                                             const Nakri::MethodInfo* method);

    // first's calls, then second's; null when both are null. Raises
    // ArgumentException when the two are of different delegate classes.
    static MulticastDelegate* Combine(MulticastDelegate* first, MulticastDelegate* second);
    // source without the last run of value's calls: the rest, or null when
    // nothing is left; source itself when value's calls are not in it.
    static MulticastDelegate* Remove(MulticastDelegate* source, MulticastDelegate* value);

    // The single delegates in call order (this one alone when it has no list).
    int32_t GetInvocationCount() const { return m_InvocationList != nullptr ? m_InvocationList->GetLength() : 1; }
    const MulticastDelegate* GetInvocation(int32_t index) const
    {
        return m_InvocationList != nullptr ? m_InvocationList->GetData()[index] : this;
    }

private:
    static MulticastDelegate* NewOfList(const Nakri::ClassInfo* delegateClass, const MulticastDelegate* const* calls,
                                        int32_t count);

    Nakri::Array<MulticastDelegate*>* m_InvocationList = nullptr;
};
} // namespace System
