/*
 * Resolves managed classes and methods from names and keeps the list of module class caches that
 * depend on such lookups. Class lookups end in FindTopLevelClass, which picks the core library's
 * image or the MonoManager by assembly name; method lookups end in FindScriptingMethodWithFlags,
 * which walks up the parent classes. A failed step yields null, and the next step accepts a null
 * class, so lookups chain without checks and only the logging variants speak up. The cache lists
 * are filled as modules first build their records, then drive a cleanup or rebuild of all of them
 * together.
 */
#include "Runtime/Mono/ScriptingLookup.h"

#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Services/Callbacks/CallbackArray.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Mutex.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{
// Both lists start empty when the program starts.
constinit CallbackArray<> s_ClassCacheBuilders;
// Kept apart from the builders so that an unload can drop the records without building new ones.
constinit CallbackArray<> s_ClassCacheCleanups;
// A module's cache may first be built on the loading thread (a script
// cache's flags) while the main thread builds another.
Mutex s_ClassCacheListsMutex;

// Null equals nothing, not even another null, so a null assembly name is never taken for the core
// library.
bool Equal(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Looks only at classes nested directly in outer; deeper levels take one call each, and the outer
// class's parents are not searched.
const Nakri::ClassInfo* FindNestedClass(const Nakri::ClassInfo* outer, std::string_view name)
{
    for (const Nakri::ClassInfo* nested : outer->GetNestedClasses())
        if (name == nested->GetName())
            return nested;
    return nullptr;
}

// The assembly name has to match in full: "mscorlib.dll" goes to the core image and works without
// a MonoManager, while "mscorlib" is passed to the manager, and gives null if there is none.
const Nakri::ClassInfo* FindTopLevelClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    if (Equal(assemblyName, kCorlibAssemblyName))
    {
        const Nakri::Image* corlib = Nakri::GetCorlibImage();
        return corlib != nullptr ? corlib->FindClass(nameSpace, className) : nullptr;
    }
    const MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->FindClass(assemblyName, nameSpace, className) : nullptr;
}

// Flags add up: 5 (1 + 4) lets through only instance methods without parameters, and 3 lets
// nothing through. kScriptingMethodThisClassOnly is not tested here, since it steers the walk over
// parents and not the choice of a method.
bool PassesFlags(const Nakri::MethodInfo& method, int32_t flags)
{
    if ((flags & kScriptingMethodInstanceOnly) != 0 && method.IsStatic())
        return false;
    if ((flags & kScriptingMethodStaticOnly) != 0 && !method.IsStatic())
        return false;
    if ((flags & kScriptingMethodNoParameters) != 0 && method.GetParameterCount() != 0)
        return false;
    return true;
}
} // namespace

const Nakri::ClassInfo* FindScriptingClassInAssembly(const char* assemblyName, const char* nameSpace,
                                                     const char* className)
{
    if (className == nullptr)
        return nullptr;
    const std::string_view name(className);
    size_t slash = name.find('/');
    if (slash == std::string_view::npos)
        return FindTopLevelClass(assemblyName, nameSpace, className);

    // Copied into a string because the lookup needs a terminated name, and a view into className
    // would run on past the slash.
    const std::string outerName(name.substr(0, slash));
    const Nakri::ClassInfo* klass = FindTopLevelClass(assemblyName, nameSpace, outerName.c_str());
    while (klass != nullptr && slash != std::string_view::npos)
    {
        const size_t start = slash + 1;
        slash = name.find('/', start);
        // For "Outer/Inner/Leaf" the first slash is at 5, so the first pass takes 5 characters
        // from 6, "Inner". The second starts at 12, finds no further slash and takes the rest,
        // "Leaf"; slash is then npos, which ends the loop. A level that is not found ends it too,
        // with null.
        klass = FindNestedClass(klass, name.substr(start, slash == std::string_view::npos ? slash : slash - start));
    }
    return klass;
}

const Nakri::ClassInfo* FindScriptingClassOrLog(const char* assemblyName, const char* nameSpace, const char* className)
{
    const Nakri::ClassInfo* klass = FindScriptingClassInAssembly(assemblyName, nameSpace, className);
    if (klass == nullptr)
        LogReportFormat(kLogModeError, 0, "Unable to find type [%s]%s.%s", assemblyName, nameSpace, className);
    return klass;
}

const Nakri::MethodInfo* FindScriptingMethodInAssembly(const char* assemblyName, const char* nameSpace,
                                                       const char* className, const char* methodName)
{
    return FindScriptingMethod(FindScriptingClassInAssembly(assemblyName, nameSpace, className), methodName, -1);
}

const Nakri::MethodInfo* FindScriptingMethodOrLog(const char* assemblyName, const char* nameSpace,
                                                  const char* className, const char* methodName)
{
    const Nakri::MethodInfo* method = FindScriptingMethodInAssembly(assemblyName, nameSpace, className, methodName);
    if (method == nullptr)
        LogReportFormat(kLogModeError, 0, "Unable to find method %s in [%s]%s.%s", methodName, assemblyName, nameSpace,
                        className);
    return method;
}

const Nakri::MethodInfo* FindScriptingMethodByName(const char* assemblyName, const char* nameSpace,
                                                   const char* className, const char* methodName)
{
    // The name goes to the top-level lookup whole, so a "/" in it is not split.
    return FindScriptingMethod(FindTopLevelClass(assemblyName, nameSpace, className), methodName, -1);
}

const Nakri::ClassInfo* FindCorlibClass(const char* nameSpace, const char* name)
{
    const Nakri::ClassInfo* klass = FindTopLevelClass(kCorlibAssemblyName, nameSpace, name);
    if (klass == nullptr)
        LogReportFormat(kLogModeError, 0, "Unable to find corlib type %s.%s", nameSpace, name);
    return klass;
}

const Nakri::MethodInfo* FindCorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    // Uses FindTopLevelClass and not FindCorlibClass, so a missing class causes one log entry, the
    // one for the method, and not two.
    const Nakri::MethodInfo* method =
        FindScriptingMethod(FindTopLevelClass(kCorlibAssemblyName, nameSpace, className), methodName, -1);
    if (method == nullptr)
        LogReportFormat(kLogModeError, 0, "Unable to find method %s in corlib %s.%s", methodName, nameSpace, className);
    return method;
}

const Nakri::MethodInfo* FindScriptingMethodWithFlags(const Nakri::ClassInfo* klass, const char* name,
                                                      int32_t parameterCount, int32_t flags)
{
    if (name == nullptr)
        return nullptr;
    // A class's own methods are tried before its parent's, but one with the wrong parameter count
    // does not hide an inherited one. If a class declares Run() and its parent Run(int), a count
    // of 1 finds the parent's method, while -1 finds the class's own.
    for (; klass != nullptr; klass = klass->GetParent())
    {
        for (const Nakri::MethodInfo* method : klass->GetMethods())
            if (Equal(method->GetName(), name) &&
                (parameterCount == -1 || method->GetParameterCount() == parameterCount) &&
                !method->IsGenericDefinition() && PassesFlags(*method, flags))
                return method;
        // Checked after the class's methods, so the starting class itself is still searched in
        // full.
        if ((flags & kScriptingMethodThisClassOnly) != 0)
            return nullptr;
    }
    return nullptr;
}

const Nakri::MethodInfo* FindScriptingMethod(const Nakri::ClassInfo* klass, const char* name, int32_t parameterCount)
{
    return FindScriptingMethodWithFlags(klass, name, parameterCount, 0);
}

const Nakri::MethodInfo* FindScriptingMethodInHierarchy(const Nakri::ClassInfo* klass, const char* name, int32_t flags)
{
    return FindScriptingMethodWithFlags(klass, name, -1, flags);
}

const Nakri::MethodInfo* FindScriptingMethodBelowClass(const char* name, const Nakri::ClassInfo* klass,
                                                       const Nakri::ClassInfo* stopClass)
{
    // Each step searches one class alone; without kScriptingMethodThisClassOnly the first lookup
    // would climb past stopClass by itself. Starting at stopClass gives null, and a null stopClass
    // lets the walk run to the root.
    for (; klass != nullptr && klass != stopClass; klass = klass->GetParent())
        if (const Nakri::MethodInfo* method =
                FindScriptingMethodWithFlags(klass, name, -1, kScriptingMethodThisClassOnly))
            return method;
    return nullptr;
}

const Nakri::ClassInfo* GetFirstNonGenericClass(const Nakri::ClassInfo* klass, const Nakri::ClassInfo* stopClass)
{
    // Skips open generic definitions and their instantiations alike: from a List<int>-like class
    // whose parent is a plain class, the parent is returned. The result is null when the ancestors
    // run out first.
    while (klass != nullptr && klass != stopClass && (klass->IsGenericDefinition() || klass->IsInflated()))
        klass = klass->GetParent();
    return klass;
}

void FillCommonScriptingClasses(CommonScriptingClasses& classes)
{
    const Nakri::ClassInfo* engineObject = GetCoreScriptingClasses().Class(kCoreObject);
    // The image is reached through an engine class, so the core scripting classes must be
    // available before this runs.
    classes.engineImage = engineObject != nullptr ? engineObject->GetImage() : nullptr;

    const char kSystem[] = "System";
    const char kCollections[] = "System.Collections";
    // A class that is not found is logged and leaves its field null, and the filling goes on, so
    // one missing entry does not cost the rest.
    classes.iEnumerator = FindCorlibClass(kCollections, "IEnumerator");
    classes.systemObject = FindCorlibClass(kSystem, "Object");
    classes.systemType = FindCorlibClass(kSystem, "Type");
    classes.valueType = FindCorlibClass(kSystem, "ValueType");
    classes.attribute = FindCorlibClass(kSystem, "Attribute");
    classes.string = FindCorlibClass(kSystem, "String");
    classes.int32 = FindCorlibClass(kSystem, "Int32");
    classes.single = FindCorlibClass(kSystem, "Single");
    classes.doubleClass = FindCorlibClass(kSystem, "Double");
    classes.sByte = FindCorlibClass(kSystem, "SByte");
    classes.byte = FindCorlibClass(kSystem, "Byte");
    classes.charClass = FindCorlibClass(kSystem, "Char");
    classes.intPtr = FindCorlibClass(kSystem, "IntPtr");
    classes.uInt16 = FindCorlibClass(kSystem, "UInt16");
    classes.uInt32 = FindCorlibClass(kSystem, "UInt32");
    classes.uInt64 = FindCorlibClass(kSystem, "UInt64");
    classes.int16 = FindCorlibClass(kSystem, "Int16");
    classes.int64 = FindCorlibClass(kSystem, "Int64");
    classes.boolean = FindCorlibClass(kSystem, "Boolean");
    classes.multicastDelegate = FindCorlibClass(kSystem, "MulticastDelegate");
    classes.attributeUsageAttribute = FindCorlibClass(kSystem, "AttributeUsageAttribute");
    classes.hashtable = FindCorlibClass(kCollections, "Hashtable");
    classes.arrayList = FindCorlibClass(kCollections, "ArrayList");
    classes.iList = FindCorlibClass(kCollections, "IList");
    classes.iDictionary = FindCorlibClass(kCollections, "IDictionary");
    classes.dateTime = FindCorlibClass(kSystem, "DateTime");
    classes.fixedBufferAttribute = FindCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    classes.iEnumeratorMoveNext = FindCorlibMethod(kCollections, "IEnumerator", "MoveNext");
    // A property getter is looked up under its metadata name, here "get_Current" for Current.
    classes.iEnumeratorGetCurrent = FindCorlibMethod(kCollections, "IEnumerator", "get_Current");
    classes.iDisposableDispose = FindCorlibMethod(kSystem, "IDisposable", "Dispose");
    classes.enumClass = FindCorlibClass(kSystem, "Enum");
    // Derived from the single field, so it has to come after that lookup.
    classes.singleArray = classes.single != nullptr ? classes.single->GetArrayClass() : nullptr;
}

// Points into the manager's own record, not at a copy, so it must not be used once the manager is
// gone.
const CommonScriptingClasses* GetCommonScriptingClasses()
{
    const ScriptingManager* manager = GetScriptingManager();
    return manager != nullptr ? &manager->GetCommonClasses() : nullptr;
}

// ScriptingClassCache::Build calls this at the end of every build, rebuilds included. Without the
// two checks, each rebuild would list the same functions again and later passes would run them
// several times.
void RegisterScriptingClassCacheCleanup(ScriptingClassCacheFunction builder, ScriptingClassCacheFunction cleanup)
{
    ScopedLock lock(s_ClassCacheListsMutex);
    if (!s_ClassCacheBuilders.IsRegistered(builder))
        s_ClassCacheBuilders.Register(builder);
    if (!s_ClassCacheCleanups.IsRegistered(cleanup))
        s_ClassCacheCleanups.Register(cleanup);
}

// Does not take the list mutex itself; each cache's Build takes it on registering. Build also
// frees the old record first, so pointers obtained from Get before this call are no longer valid.
void RebuildScriptingClassCaches()
{
    s_ClassCacheBuilders.Invoke();
}

// Only the records go; the functions stay listed, so a later RebuildScriptingClassCaches brings
// back every listed cache, even one not asked for since.
void CleanupScriptingClassCaches()
{
    s_ClassCacheCleanups.Invoke();
}

// Counts distinct builders, so a cache rebuilt three times still counts as 1, and a cleanup does
// not lower the number.
int32_t GetScriptingClassCacheBuilderCount()
{
    ScopedLock lock(s_ClassCacheListsMutex);
    return int32_t(s_ClassCacheBuilders.GetNumRegistered());
}
