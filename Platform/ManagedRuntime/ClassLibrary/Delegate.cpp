/*
 * Creates, compares, joins and splits managed delegates. A delegate is either single, with a
 * target and a method or thunk, or combined, with a list of single ones. Combine and Remove
 * flatten their operands into call lists and rebuild a result through NewOfList, so lists do not
 * nest. Delegates passed in are not modified, and a result may be one of them or one of their
 * members. CreateDelegate is the checked way to bind a method, whereas NewBound and
 * NewWithFunction test only the delegate class.
 */
#include "Platform/ManagedRuntime/ClassLibrary/Delegate.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"
#include "Platform/ManagedRuntime/Report.h"

#include <vector>

namespace System
{
constinit Nakri::ClassInfo Delegate::s_Class{
    Nakri::DescribeClass<Delegate>("System", "Delegate")};
constinit Nakri::ClassInfo MulticastDelegate::s_Class{
    Nakri::DescribeClass<MulticastDelegate>("System", "MulticastDelegate")};

bool Delegate::HasSameCallee(const Delegate* other) const
{
    // Targets are compared by identity, not by Equals. The invocation list is not looked at, so
    // Remove compares only single delegates taken out of their lists.
    return other != nullptr && other->GetClass() == GetClass() && other->m_Target == m_Target &&
           other->m_Method == m_Method && other->m_Function == m_Function;
}

namespace
{
// The single delegates being combined stay where the collector sees them.
using CallList = std::vector<const MulticastDelegate*, Nakri::GCAllocator<const MulticastDelegate*>>;

MulticastDelegate* NewOfClass(const Nakri::ClassInfo* delegateClass)
{
    // MulticastDelegate itself is refused as well, since a usable delegate class has to derive
    // from it.
    if (delegateClass == nullptr || !delegateClass->IsSubclassOf(&MulticastDelegate::s_Class) ||
        delegateClass == &MulticastDelegate::s_Class)
        NAKRI_ERROR_RETURN(nullptr, "%s is not a delegate class",
                           delegateClass != nullptr ? delegateClass->GetFullName().c_str() : "A null class");
    return static_cast<MulticastDelegate*>(delegateClass->New());
}

void AppendCalls(CallList& calls, const MulticastDelegate* delegate)
{
    // A single delegate yields itself and a combined one its members, which keeps every new list
    // flat.
    for (int32_t i = 0; i < delegate->GetInvocationCount(); ++i)
        calls.push_back(delegate->GetInvocation(i));
}
} // namespace

MulticastDelegate* MulticastDelegate::NewBound(const Nakri::ClassInfo* delegateClass, Object* target,
                                               const Nakri::MethodInfo* method)
{
    MulticastDelegate* delegate = NewOfClass(delegateClass);
    if (delegate != nullptr)
    {
        // Nothing checks here that the target and method suit the class; CreateDelegate does so
        // before it calls this.
        delegate->m_Target = target;
        delegate->m_Method = method;
    }
    return delegate;
}

namespace
{
// A value of from may be passed where to is expected.
bool Fits(const Nakri::ClassInfo* from, const Nakri::ClassInfo* to)
{
    // Identity comes first because it is the one way for value types to fit. A value type does not
    // fit a reference type, even one it could be boxed to.
    if (from == to)
        return true;
    if (from == nullptr || to == nullptr || from->IsValueType() || to->IsValueType())
        return false;
    return from->IsAssignableTo(to);
}

bool MethodFits(const Nakri::MethodInfo* invoke, const Nakri::MethodInfo* method)
{
    if (invoke->GetParameterCount() != method->GetParameterCount())
        return false;
    for (int32_t i = 0; i < invoke->GetParameterCount(); ++i)
    {
        const Nakri::ParameterType wanted = invoke->GetParameter(i);
        const Nakri::ParameterType given = method->GetParameter(i);
        // By-reference parameters need the very same type, since the callee can both read and
        // write the variable. By-value ones may widen: a callee taking Object fits an Invoke that
        // passes a String.
        if (wanted.byRef != given.byRef || !(wanted.byRef ? wanted.type == given.type : Fits(wanted.type, given.type)))
            return false;
    }
    // The arguments are swapped compared with the parameters, because the result travels from the
    // method back to the caller of Invoke.
    return Fits(method->GetReturnType(), invoke->GetReturnType());
}
} // namespace

MulticastDelegate* MulticastDelegate::CreateDelegate(const Nakri::ClassInfo* delegateClass, Object* target,
                                                     const Nakri::MethodInfo* method)
{
    if (method == nullptr)
        Nakri::RaiseArgumentNullException("method");
    if (delegateClass == nullptr)
        Nakri::RaiseArgumentNullException("type");
    if (!delegateClass->IsSubclassOf(&MulticastDelegate::s_Class) || delegateClass == &MulticastDelegate::s_Class)
        Nakri::RaiseArgumentException("Type must derive from Delegate.");
    const Nakri::MethodInfo* invoke = Nakri::FindMethod(delegateClass, "Invoke", -1);
    if (invoke == nullptr || !MethodFits(invoke, method))
        Nakri::RaiseArgumentException("Error binding to target method.");
    // A static callee takes no target (no first-argument binding here).
    const bool targetFits = method->IsStatic()
                                ? target == nullptr
                                : target != nullptr && target->GetClass()->IsSubclassOf(method->GetClass());
    if (!targetFits)
        Nakri::RaiseArgumentException("Error binding to target method.");
    MulticastDelegate* delegate = NewBound(delegateClass, target, method);
    // The class has already been checked, so null here means that the allocation failed.
    if (delegate == nullptr)
        Nakri::Raise(nullptr);
    return delegate;
}

MulticastDelegate* MulticastDelegate::NewWithFunction(const Nakri::ClassInfo* delegateClass, Object* target,
                                                      void* function)
{
    MulticastDelegate* delegate = NewOfClass(delegateClass);
    if (delegate != nullptr)
    {
        delegate->m_Target = target;
        delegate->m_Function = function;
    }
    return delegate;
}

MulticastDelegate* MulticastDelegate::NewOfList(const Nakri::ClassInfo* delegateClass,
                                                const MulticastDelegate* const* calls, int32_t count)
{
    // Zero calls become null and one call is returned as the existing delegate, so a list that
    // gets built has at least two members.
    if (count == 0)
        return nullptr;
    if (count == 1)
        return const_cast<MulticastDelegate*>(calls[0]);
    MulticastDelegate* result = NewOfClass(delegateClass);
    Nakri::Array<MulticastDelegate*>* list = Nakri::Array<MulticastDelegate*>::New(count);
    if (result == nullptr || list == nullptr)
        Nakri::Raise(nullptr);
    for (int32_t i = 0; i < count; ++i)
        list->GetData()[i] = const_cast<MulticastDelegate*>(calls[i]);
    // The combined delegate calls like its last member when called as a single one.
    result->m_Target = calls[count - 1]->m_Target;
    result->m_Method = calls[count - 1]->m_Method;
    result->m_Function = calls[count - 1]->m_Function;
    result->m_InvocationList = list;
    return result;
}

MulticastDelegate* MulticastDelegate::Combine(MulticastDelegate* first, MulticastDelegate* second)
{
    if (first == nullptr)
        return second;
    if (second == nullptr)
        return first;
    // The result takes the class of the first operand, so a mixed list would hold members with
    // another Invoke signature.
    if (first->GetClass() != second->GetClass())
        Nakri::RaiseArgumentException("Delegates must be of the same type.");
    CallList calls;
    AppendCalls(calls, first);
    AppendCalls(calls, second);
    return NewOfList(first->GetClass(), calls.data(), int32_t(calls.size()));
}

MulticastDelegate* MulticastDelegate::Remove(MulticastDelegate* source, MulticastDelegate* value)
{
    if (source == nullptr || value == nullptr)
        return source;
    CallList calls;
    CallList removed;
    AppendCalls(calls, source);
    AppendCalls(calls, value);
    // calls now holds source's calls followed by value's; the tail moves to removed and calls is
    // cut back to source's own.
    removed.assign(calls.begin() + source->GetInvocationCount(), calls.end());
    calls.resize(size_t(source->GetInvocationCount()));
    // Searches backwards so that the last run wins. For source A B A B and value A B, start begins
    // at 3 and the loop tries 2 first, which matches and leaves A B. When value has more calls
    // than source, start is 0 and the body never runs.
    for (size_t start = calls.size() >= removed.size() ? calls.size() - removed.size() + 1 : 0; start-- > 0;)
    {
        bool matches = true;
        for (size_t i = 0; i < removed.size() && matches; ++i)
            matches = calls[start + i]->HasSameCallee(removed[i]);
        if (!matches)
            continue;
        calls.erase(calls.begin() + std::ptrdiff_t(start), calls.begin() + std::ptrdiff_t(start + removed.size()));
        // NewOfList covers the small results: null when no call is left, the remaining delegate
        // itself when one is.
        return NewOfList(source->GetClass(), calls.data(), int32_t(calls.size()));
    }
    return source;
}
} // namespace System
