/*
 * Finds script methods by name and calls them, with or without an argument. Cached lookups go
 * through a small table of recent calls, then a hash table keyed by class and name hash, and only
 * then search the class hierarchy; the process-wide cache exists between the runtime's initialize
 * and cleanup hooks. Calls with an argument check the parameter count, convert the argument
 * directly where possible and otherwise go through a managed reflection helper. A call's result
 * can then start a coroutine, provided the behaviour survived the call.
 */
#include "Runtime/Mono/ScriptMethodByName.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
// The hashes run on every call by name: inlined.
#define XXH_INLINE_ALL
#include <xxhash.h>

// The terminator is not hashed. The name must not be null, since strlen reads it at once.
uint32_t HashScriptMethodName(const char* name)
{
    return XXH32(name, std::strlen(name), kScriptMethodNameSeed);
}

// ---------------------------------------------------------------------------
// The lazily filled cache

namespace
{
const Nakri::MethodInfo* SearchInstanceMethod(const Nakri::ClassInfo* klass, const char* name)
{
    // The search is by name and the instance-only flag; no parameter count is given, so callers
    // have to check the found method's parameters themselves.
    return FindScriptingMethodInHierarchy(klass, name, kScriptingMethodInstanceOnly);
}

// The smallest power of two, at least the least count, that keeps entries
// below half the buckets.
size_t BucketCountFor(size_t entries)
{
    // Equality also doubles: 7 entries fit 16 buckets (14 < 16), but 8 need 32. The result must
    // stay a power of two, because Lookup masks with the size minus one.
    size_t buckets = LazyScriptMethodCache::kMinBuckets;
    while (entries * 2 >= buckets)
        buckets *= 2;
    return buckets;
}
} // namespace

// A null search function selects the instance-method search above.
LazyScriptMethodCache::LazyScriptMethodCache(SearchFunction search)
    : m_Buckets(kMinBuckets, Bucket{nullptr, 0, nullptr}), m_Entries(0),
      m_Search(search != nullptr ? search : &SearchInstanceMethod)
{
    ForgetRecent();
}

void LazyScriptMethodCache::ForgetRecent()
{
    // Find rejects a null class, so an entry with a null class can never match.
    for (RecentLookup& recent : m_Recent)
    {
        recent.klass = nullptr;
        recent.method = nullptr;
        recent.name[0] = '\0';
    }
}

size_t LazyScriptMethodCache::RecentSlotOf(const Nakri::ClassInfo* klass, const char* name)
{
    // Callers mostly pass the same literal or buffer each time: its address
    // picks the slot, the name's text decides the match.
    const uint64_t key =
        (reinterpret_cast<uintptr_t>(klass) >> 4) ^ (reinterpret_cast<uintptr_t>(name) * 0x9e3779b97f4a7c15ull);
    // The shift leaves the top six bits, 0 to 63, and the mask cuts them to the table's size,
    // which therefore has to be a power of two.
    return size_t(key >> 58) & (kRecentSlots - 1);
}

uint32_t LazyScriptMethodCache::HashKey(const Nakri::ClassInfo* klass, uint32_t nameHash)
{
    // The key is zeroed first because the class and the 4-byte hash do not fill its 16 bytes;
    // leftover stack bytes would give equal keys different hashes.
    unsigned char key[16] = {};
    std::memcpy(key, &klass, sizeof(klass));
    std::memcpy(key + 8, &nameHash, sizeof(nameHash));
    return XXH32(key, sizeof(key), kScriptMethodNameSeed);
}

// Answers the bucket that holds the key or the empty one where it belongs. The loop has no other
// exit, so the table must keep an empty bucket; growing before it is half full ensures that. The
// pointer is good only until the next Rehash or Clear.
LazyScriptMethodCache::Bucket* LazyScriptMethodCache::Lookup(const Nakri::ClassInfo* klass, uint32_t nameHash)
{
    const size_t mask = m_Buckets.size() - 1;
    size_t index = HashKey(klass, nameHash) & mask;
    // Triangular steps visit every bucket of a power-of-two table.
    for (size_t step = 1;; ++step)
    {
        Bucket& bucket = m_Buckets[index];
        if (bucket.klass == nullptr && bucket.nameHash == 0)
            return &bucket;
        if (bucket.klass == klass && bucket.nameHash == nameHash)
            return &bucket;
        // The steps grow by one each time: from index 5 in 16 buckets the probe visits 5, 6, 8,
        // 11, 15, then 4.
        index = (index + step) & mask;
    }
}

void LazyScriptMethodCache::Rehash(size_t bucketCount)
{
    // After the swap this variable holds the previous buckets and m_Buckets the empty new ones, so
    // Lookup below already probes the new table. The entry count does not change.
    decltype(m_Buckets) old(bucketCount, Bucket{nullptr, 0, nullptr});
    old.swap(m_Buckets);
    for (const Bucket& bucket : old)
        if (bucket.klass != nullptr)
            *Lookup(bucket.klass, bucket.nameHash) = bucket;
}

// A hit among the recent lookups costs no hashing. A null answer may itself be a remembered
// result, so a missing method is not searched for again until Clear.
const Nakri::MethodInfo* LazyScriptMethodCache::Find(const Nakri::ClassInfo* klass, const char* name)
{
    if (klass == nullptr || name == nullptr)
        return nullptr;
    RecentLookup& recent = m_Recent[RecentSlotOf(klass, name)];
    if (recent.klass == klass)
    {
        // Stops at the first difference or at the end of both, so never
        // reads past either name.
        for (size_t i = 0; recent.name[i] == name[i]; ++i)
        {
            if (name[i] == '\0')
                return recent.method;
        }
    }
    const Nakri::MethodInfo* method = FindInTable(klass, name);
    const size_t length = std::strlen(name);
    // Names that do not fit with their terminator are left out of the recent table and go to the
    // hash table each time; the slot's former entry stays.
    if (length < kRecentNameCapacity)
    {
        recent.klass = klass;
        recent.method = method;
        std::memcpy(recent.name, name, length + 1);
    }
    return method;
}

const Nakri::MethodInfo* LazyScriptMethodCache::FindInTable(const Nakri::ClassInfo* klass, const char* name)
{
    const uint32_t nameHash = HashScriptMethodName(name);
    Bucket* bucket = Lookup(klass, nameHash);
    // The class marks a used bucket, not the method, because a failed search is stored with a null
    // method.
    if (bucket->klass != nullptr)
        return bucket->method;
    const Nakri::MethodInfo* method = m_Search(klass, name);
    // The new entry is counted before it is stored: in 16 buckets the eighth makes 8 * 2 reach 16,
    // and the table grows to 32 first.
    if ((m_Entries + 1) * 2 >= m_Buckets.size())
    {
        Rehash(BucketCountFor(m_Entries + 1));
        // Rehash replaced the bucket storage, so the earlier pointer is dangling and the place
        // must be looked up again.
        bucket = Lookup(klass, nameHash);
    }
    *bucket = Bucket{klass, nameHash, method};
    ++m_Entries;
    return method;
}

// Both levels must be emptied together; a recent entry left behind would go on answering with a
// method that the table has dropped.
void LazyScriptMethodCache::Clear()
{
    decltype(m_Buckets) empty(kMinBuckets, Bucket{nullptr, 0, nullptr});
    empty.swap(m_Buckets);
    m_Entries = 0;
    ForgetRecent();
}

namespace
{
constinit LazyScriptMethodCache* s_LazyCache = nullptr;

void ClearLazyCache()
{
    if (s_LazyCache != nullptr)
        s_LazyCache->Clear();
}

// A repeated call keeps the existing cache, so the clear callback is registered once per cache.
void CreateLazyCache(void*)
{
    if (s_LazyCache != nullptr)
        return;
    s_LazyCache = CORVA_NEW(LazyScriptMethodCache, kMemLazyScriptCache)();
    EngineCallbacks::Get().clearScriptMethodCaches.Register(&ClearLazyCache);
}

void DestroyLazyCache(void*)
{
    if (s_LazyCache == nullptr)
        return;
    // Unregistered before the cache is freed, and the pointer is reset afterwards so that later
    // lookups take the uncached path.
    EngineCallbacks::Get().clearScriptMethodCaches.Unregister(&ClearLazyCache);
    CORVA_DELETE(s_LazyCache, kMemLazyScriptCache);
    s_LazyCache = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_LazyCacheHooks(&CreateLazyCache, &DestroyLazyCache);
} // namespace

LazyScriptMethodCache* GetLazyScriptMethodCache()
{
    return s_LazyCache;
}

// Works without the cache too: before creation and after cleanup each call searches the hierarchy
// directly.
const Nakri::MethodInfo* FindCachedScriptingMethod(const Nakri::ClassInfo* klass, const char* name)
{
    if (s_LazyCache == nullptr)
        return klass != nullptr && name != nullptr ? SearchInstanceMethod(klass, name) : nullptr;
    return s_LazyCache->Find(klass, name);
}

// Searches the hierarchy on each call and leaves the cache alone. A behaviour without a managed
// instance has no methods to offer.
const Nakri::MethodInfo* FindScriptMethodByName(const MonoBehaviour& behaviour, const char* name)
{
    if (behaviour.GetInstance() == nullptr || name == nullptr)
        return nullptr;
    return SearchInstanceMethod(behaviour.GetClass(), name);
}

// ---------------------------------------------------------------------------
// Calls by name

bool MonoBehaviour::CallMethodByName(const char* name)
{
    System::Object* instance = GetInstance();
    if (instance == nullptr || name == nullptr)
        return false;
    // Only a method without parameters qualifies here, unlike in the cached lookup, so the
    // invocation below needs no arguments.
    const Nakri::MethodInfo* method = FindScriptingMethodWithFlags(GetClass(), name, 0, kScriptingMethodNoParameters);
    if (method == nullptr)
        return false;
    InvokeScriptMethod(instance, method);
    // True tells that a method was found and invoked, not how the call went.
    return true;
}

// Does nothing while the game is playing. A class without a Reset method is no error, as the
// result is ignored.
void MonoBehaviour::ResetFromContext()
{
    if (!IsGamePlaying() && GetInstance() != nullptr)
        CallMethodByName("Reset");
}

bool InvokeByNameCallback(Object* behaviour, void* name)
{
    // The cast is unchecked: the object must be a MonoBehaviour, and the user data a
    // null-terminated method name.
    MonoBehaviour* script = static_cast<MonoBehaviour*>(behaviour);
    if (script->GetInstance() != nullptr)
        script->CallMethodByName(static_cast<const char*>(name));
    // True even when the instance or the method is absent.
    return true;
}

// The name must come from malloc or a relative of it, such as strdup, to match this free.
void FreeInvokeName(void* name)
{
    std::free(name);
}

// Compares the text, not the addresses, so a separate copy of the name matches. Neither may be
// null.
bool InvokeNameMatches(void* callName, void* name)
{
    return std::strcmp(static_cast<const char*>(callName), static_cast<const char*>(name)) == 0;
}

namespace
{
bool IsPrimitiveCode(Nakri::TypeCode code)
{
    // A range test: it relies on the primitive type codes lying side by side from Boolean to R8.
    return code >= Nakri::kTypeCodeBoolean && code <= Nakri::kTypeCodeR8;
}

// Truncation toward zero; NaN gives 0 and larger magnitudes saturate, where a
// plain conversion would be undefined.
int32_t TruncateToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// The argument in the parameter's form: a value's address (a converted one
// in the cell) or the object itself.
struct ConvertedArgument
{
    union
    {
        float single;
        double wide;
        int32_t integer;
    } cell;
    void* address;
};

// False when the pair has no direct form.
bool ConvertArgument(const Nakri::ClassInfo* parameter, System::Object* argument, ConvertedArgument& converted)
{
    const Nakri::ClassInfo* given = argument->GetClass();
    const Nakri::TypeCode want = parameter->GetTypeCode();
    const Nakri::TypeCode have = given->GetTypeCode();
    void* contents = Nakri::UnboxValue(argument);
    // Equal primitive types need no conversion: the callee gets the address of the boxed value
    // itself.
    if (IsPrimitiveCode(want) && want == have)
        converted.address = contents;
    else if (want == Nakri::kTypeCodeR8 && (have == Nakri::kTypeCodeR4 || have == Nakri::kTypeCodeI4))
    {
        converted.cell.wide = have == Nakri::kTypeCodeR4 ? double(*static_cast<float*>(contents))
                                                         : double(*static_cast<int32_t*>(contents));
        // Only R4, R8 and I4 convert into one another. An I4 argument of 5 for an R8 parameter is
        // written to the cell as 5.0; an I8 argument has no direct form there.
        converted.address = &converted.cell;
    }
    else if (want == Nakri::kTypeCodeR4 && (have == Nakri::kTypeCodeR8 || have == Nakri::kTypeCodeI4))
    {
        converted.cell.single = have == Nakri::kTypeCodeR8 ? float(*static_cast<double*>(contents))
                                                           : float(*static_cast<int32_t*>(contents));
        converted.address = &converted.cell;
    }
    else if (want == Nakri::kTypeCodeI4 && (have == Nakri::kTypeCodeR8 || have == Nakri::kTypeCodeR4))
    {
        converted.cell.integer = TruncateToInt32(have == Nakri::kTypeCodeR8 ? *static_cast<double*>(contents)
                                                                            : double(*static_cast<float*>(contents)));
        converted.address = &converted.cell;
    }
    else if (want == Nakri::kTypeCodeValueType && given == parameter)
        converted.address = contents;
    else if ((want == Nakri::kTypeCodeString && have == Nakri::kTypeCodeString) ||
             (want == Nakri::kTypeCodeClass && given->IsSubclassOf(parameter)) || want == Nakri::kTypeCodeObject)
        converted.address = argument;
    else
        return false;
    return true;
}

// The required count comes from the caller, and the flag only picks the wording. The behaviour's
// instance ID ties the message to its object.
void LogCountMismatch(const MonoBehaviour& behaviour, const Nakri::MethodInfo* method, bool argumentGiven,
                      int32_t required)
{
    const char* name = method->GetName();
    const core::string className = behaviour.GetScriptClassName();
    if (argumentGiven)
        LogReportFormat(kLogModeError, behaviour.GetInstanceID(),
                        "Failed to call function %s of class %s\nCalling function %s with 1 parameter but the "
                        "function requires %d.",
                        name, className.c_str(), name, required);
    else
        LogReportFormat(kLogModeError, behaviour.GetInstanceID(),
                        "Failed to call function %s of class %s\nCalling function %s with no parameters but the "
                        "function requires %d.",
                        name, className.c_str(), name, required);
}
} // namespace

// Answers the method's result, or null when nothing was called. A managed exception comes back
// through the out parameter, which is cleared first and so must not be null; reporting it is left
// to the caller.
System::Object* CallMethodWithArgument(MonoBehaviour& behaviour, const Nakri::MethodInfo* method,
                                       System::Object* argument, System::Exception** exception)
{
    *exception = nullptr;
    System::Object* instance = behaviour.GetInstance();
    if (instance == nullptr || method == nullptr)
        return nullptr;
    const int32_t count = method->GetParameterCount();
    // A null argument counts as no argument, so null cannot be passed to a method that takes one
    // parameter.
    if (count > 0 && argument == nullptr)
    {
        LogCountMismatch(behaviour, method, false, count);
        return nullptr;
    }
    if (count > 1)
    {
        LogCountMismatch(behaviour, method, true, count);
        return nullptr;
    }

    // An argument given to a method without parameters is dropped and the call still goes ahead.
    if (count == 0)
        return Nakri::Invoke(method, instance, nullptr, exception);
    ConvertedArgument converted{};
    // The address field serves as an argument array of length one, which is enough because exactly
    // one parameter is left at this point.
    if (ConvertArgument(method->GetParameter(0).type, argument, converted))
        return Nakri::Invoke(method, instance, &converted.address, exception);

    // Pairs without a direct form go to the managed helper, which receives the instance, the
    // method's name and the unconverted argument.
    const Nakri::MethodInfo* invokeMember = GetCoreScriptingClasses().Method(kCoreSetupCoroutineInvokeMember);
    if (invokeMember == nullptr)
    {
        LogReport(kLogModeError, "SetupCoroutine.InvokeMember is missing.", behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingArguments reflected;
    reflected.AddObject(instance);
    reflected.AddScriptingString(CreateScriptingString(method->GetName()));
    reflected.AddObject(argument);
    // The helper is invoked without an instance; the target travels as its first argument. The
    // argument list must outlive the call, since only its addresses are passed.
    return Nakri::Invoke(invokeMember, nullptr, reflected.GetAddresses(), exception);
}

// Null means no coroutine was started: the call raised, returned nothing, or left the behaviour
// destroyed.
Coroutine* MonoBehaviour::CallMethodOrStartCoroutine(const Nakri::MethodInfo* method, System::Object* argument)
{
    System::Object* instance = GetInstance();
    // Read before the call, which may destroy this behaviour.
    const int32_t instanceID = GetInstanceID();
    System::Exception* raised = nullptr;
    System::Object* result = CallMethodWithArgument(*this, method, argument, &raised);
    if (raised != nullptr)
    {
        // Uses the saved ID, as this object may be gone by now.
        ReportScriptingInvocationException(raised, instanceID);
        return nullptr;
    }
    // The call may have destroyed this behaviour.
    if (result == nullptr || instance == nullptr || GetCachedNativePointer(instance) != this)
        return nullptr;
    return StartCoroutineFromResult(*this, result, method);
}
