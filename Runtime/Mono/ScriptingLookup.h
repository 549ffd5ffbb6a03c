#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdint>

namespace Nakri
{
class ClassInfo;
class Image;
class MethodInfo;
} // namespace Nakri

// Managed classes and methods by name. Lookups in script assemblies need the
// MonoManager (so they are made once the global managers are loaded); those
// in "mscorlib.dll" do not.

inline constexpr const char* kCorlibAssemblyName = "mscorlib.dll";

// A nested class is named as outer and inner names joined by "/", to any depth.
const Nakri::ClassInfo* FindScriptingClassInAssembly(const char* assemblyName, const char* nameSpace,
                                                     const char* className);
// The same, logging "Unable to find type [%s]%s.%s" when not found.
const Nakri::ClassInfo* FindScriptingClassOrLog(const char* assemblyName, const char* nameSpace, const char* className);
// The class as above, then the method with any parameter count.
const Nakri::MethodInfo* FindScriptingMethodInAssembly(const char* assemblyName, const char* nameSpace,
                                                       const char* className, const char* methodName);
// The same, logging "Unable to find method %s in [%s]%s.%s" when not found.
const Nakri::MethodInfo* FindScriptingMethodOrLog(const char* assemblyName, const char* nameSpace,
                                                  const char* className, const char* methodName);
// Like FindScriptingMethodInAssembly, without nested class names.
const Nakri::MethodInfo* FindScriptingMethodByName(const char* assemblyName, const char* nameSpace,
                                                   const char* className, const char* methodName);

// In the core library, logging what is not found.
const Nakri::ClassInfo* FindCorlibClass(const char* nameSpace, const char* name);
const Nakri::MethodInfo* FindCorlibMethod(const char* nameSpace, const char* className, const char* methodName);

enum ScriptingMethodFlags : int32_t
{
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    kScriptingMethodThisClassOnly = 8,
};

// The first method in declaration order with the name and parameter count
// (-1: any) that passes the flags, never an open generic definition; then,
// unless kScriptingMethodThisClassOnly, the same search in the parent class.
const Nakri::MethodInfo* FindScriptingMethodWithFlags(const Nakri::ClassInfo* klass, const char* name,
                                                      int32_t parameterCount, int32_t flags);
const Nakri::MethodInfo* FindScriptingMethod(const Nakri::ClassInfo* klass, const char* name, int32_t parameterCount);
const Nakri::MethodInfo* FindScriptingMethodInHierarchy(const Nakri::ClassInfo* klass, const char* name, int32_t flags);
// The class, then each parent alone, stopping before stopClass.
const Nakri::MethodInfo* FindScriptingMethodBelowClass(const char* name, const Nakri::ClassInfo* klass,
                                                       const Nakri::ClassInfo* stopClass);
// The class or its nearest ancestor that is stopClass or not a generic type.
const Nakri::ClassInfo* GetFirstNonGenericClass(const Nakri::ClassInfo* klass, const Nakri::ClassInfo* stopClass);

// The core-library classes and methods the bridge keeps (inside the
// MonoManager, filled by its after-load step).
struct CommonScriptingClasses
{
    const Nakri::Image* engineImage;
    const Nakri::ClassInfo* enumClass;
    const Nakri::ClassInfo* iEnumerator;
    const Nakri::ClassInfo* systemObject;
    const Nakri::ClassInfo* systemType;
    const Nakri::ClassInfo* valueType;
    const Nakri::ClassInfo* attribute;
    const Nakri::ClassInfo* fixedBufferAttribute;
    const Nakri::ClassInfo* intPtr;
    const Nakri::ClassInfo* uInt16;
    const Nakri::ClassInfo* uInt32;
    const Nakri::ClassInfo* uInt64;
    const Nakri::ClassInfo* int16;
    const Nakri::ClassInfo* int32;
    const Nakri::ClassInfo* int64;
    const Nakri::ClassInfo* boolean;
    const Nakri::ClassInfo* multicastDelegate;
    const Nakri::ClassInfo* attributeUsageAttribute;
    const Nakri::ClassInfo* hashtable;
    const Nakri::ClassInfo* arrayList;
    const Nakri::ClassInfo* dateTime;
    const Nakri::ClassInfo* iDictionary;
    const Nakri::ClassInfo* iList;
    const Nakri::ClassInfo* sByte;
    const Nakri::ClassInfo* byte;
    const Nakri::ClassInfo* charClass;
    const Nakri::ClassInfo* string;
    const Nakri::ClassInfo* single;
    const Nakri::ClassInfo* singleArray;
    const Nakri::ClassInfo* doubleClass;
    const Nakri::MethodInfo* iEnumeratorMoveNext;
    const Nakri::MethodInfo* iEnumeratorGetCurrent;
    const Nakri::MethodInfo* iDisposableDispose;
};

// Fills the record: the engine image first, then the core-library lookups.
void FillCommonScriptingClasses(CommonScriptingClasses& classes);
// The MonoManager's record; null without a MonoManager.
const CommonScriptingClasses* GetCommonScriptingClasses();

// Module class caches. Each module's record is built on first use; its
// builder and cleanup are listed once, however often the record is rebuilt.
using ScriptingClassCacheFunction = void (*)();
void RegisterScriptingClassCacheCleanup(ScriptingClassCacheFunction builder, ScriptingClassCacheFunction cleanup);
// Every listed builder in registration order (after the assemblies loaded).
void RebuildScriptingClassCaches();
// Every listed cleanup: what an unload of the scripting domain runs.
void CleanupScriptingClassCaches();
int32_t GetScriptingClassCacheBuilderCount();

// One module's record: allocated zeroed with the script-manager label,
// published before Fill looks its entries up, replaced by a rebuild, freed by
// the cleanup so that the next use builds it again.
template <class Record, void (*Fill)(Record&)> class ScriptingClassCache
{
    static_assert(alignof(Record) >= 16, "class cache records are 16-byte aligned");

public:
    static Record* Get()
    {
        if (s_Record == nullptr)
            Build();
        return s_Record;
    }
    static Record* GetIfBuilt() { return s_Record; }

    static void Build()
    {
        Cleanup();
        s_Record = CORVA_NEW(Record, kMemScriptManager)();
        Fill(*s_Record);
        RegisterScriptingClassCacheCleanup(&Build, &Cleanup);
    }
    static void Cleanup()
    {
        if (s_Record == nullptr)
            return;
        CORVA_DELETE(s_Record, kMemScriptManager);
        s_Record = nullptr;
    }

private:
    static inline constinit Record* s_Record = nullptr;
};
