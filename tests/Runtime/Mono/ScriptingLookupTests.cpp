/*
 * Resolves managed classes and methods by name and checks what the lookups, the queries and the
 * class caches answer. Lookups go through the loaded MonoManager to the images of its assemblies;
 * without a manager the core library alone answers. A plain lookup reports a miss by returning
 * null, while the logging kind also writes an error. Caches keep the results of many lookups in
 * one static record, so they outlive a manager and must be cleaned up or rebuilt when the
 * assemblies change.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Managed/CorvaEngine/Object.h"
#include "Managed/CorvaEngine/Playables/PlayableBehaviour.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingLookup.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "tests/Runtime/Mono/ScriptingTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <gtest/gtest.h>

#include <string>

namespace ScriptingTests
{
namespace
{
class ScriptingLookupTest : public testing::Test
{
protected:
    // The log stands before the manager and so also takes what is logged while the assemblies
    // load. Tests that compare texts exactly clear it first.
    LogEntries log;
    LoadedMonoManager loaded{AllTestAssemblies()};
};

// One row of the lookup table; a null expected class means that the lookup must fail.
struct ClassCase
{
    const char* assembly;
    const char* nameSpace;
    const char* name;
    const Nakri::ClassInfo* expected;
};

TEST_F(ScriptingLookupTest, FindsClassesByAssemblyNamespaceAndNestedName)
{
    // A slash steps into a nested class and each step must succeed: "Outer/" has an empty last
    // part and fails, and "Inner" alone is not found because it is not a top-level class. The
    // assembly is given by file name or without its extension, but not with a directory or with
    // half an extension. The core library answers only to its full file name.
    const ClassCase cases[] = {
        {kTestImageName, "Tests", "Outer", Outer::StaticClass()},
        {kTestImageName, "Tests", "Outer/Inner", Outer::Inner::StaticClass()},
        {kTestImageName, "Tests", "Outer/Inner/Deepest", Outer::Inner::Deepest::StaticClass()},
        {kTestImageName, "Tests", "Outer/Missing", nullptr},
        {kTestImageName, "Tests", "Missing/Inner", nullptr},
        {kTestImageName, "Tests", "Outer/", nullptr},
        {kTestImageName, "Tests", "Inner", nullptr},
        {kTestImageName, "Other", "Outer", nullptr},
        {kTestImageName, "", "Outer", nullptr},
        {"ScriptTests", "Tests", "Outer", Outer::StaticClass()},
        {"CorvaEngine", "CorvaEngine", "Object", CorvaEngine::Object::StaticClass()},
        {"Managed/CorvaEngine.dll", "CorvaEngine", "Object", nullptr},
        {"CorvaEngine.dl", "CorvaEngine", "Object", nullptr},
        {"", "CorvaEngine", "Object", nullptr},
        {"mscorlib.dll", "System", "String", System::String::StaticClass()},
        {"mscorlib", "System", "String", nullptr},
    };
    for (const ClassCase& c : cases)
        EXPECT_EQ(FindScriptingClassInAssembly(c.assembly, c.nameSpace, c.name), c.expected)
            << c.assembly << " " << c.nameSpace << "." << c.name;
}

TEST_F(ScriptingLookupTest, LastMatchingImageThatHasTheClassWins)
{
    // "Game" without an extension matches more than one image. The later image wins for Shared; it
    // lacks OnlyFirst, so that class still comes from the earlier one. With the extension the name
    // picks a single image, so "Game.dll" gives the first Shared.
    EXPECT_EQ(loaded.manager->FindClass("Game", "Tests", "Shared"), SharedSecond::StaticClass());
    EXPECT_EQ(loaded.manager->FindClass("Game", "Tests", "OnlyFirst"), OnlyFirst::StaticClass());
    EXPECT_EQ(loaded.manager->FindClass("Game.dll", "Tests", "Shared"), SharedFirst::StaticClass());
    EXPECT_EQ(loaded.manager->FindClass("Game.exe", "Tests", "OnlyFirst"), nullptr);
    EXPECT_EQ(loaded.manager->FindClass("Game", "Tests", "Nowhere"), nullptr);
}

TEST(ScriptingLookupWithoutManager, OnlyTheCoreLibraryAnswers)
{
    // This test uses no fixture, and a manager left over from another test would make its answers
    // meaningless.
    ASSERT_EQ(GetMonoManagerPtr(), nullptr);
    EXPECT_EQ(FindScriptingClassInAssembly("mscorlib.dll", "System", "Int32"), Nakri::ClassOf<int32_t>::Get());
    EXPECT_EQ(FindScriptingClassInAssembly(kTestImageName, "Tests", "Outer"), nullptr);
    EXPECT_EQ(GetCommonScriptingClasses(), nullptr);
}

// One row of the method table. When no method is expected, the last two fields are not looked at.
struct MethodCase
{
    const Nakri::ClassInfo* klass;
    const char* name;
    // -1 accepts any number of parameters.
    int32_t parameterCount;
    int32_t flags;
    int32_t expectedParameters; // -1: not found
    const Nakri::ClassInfo* expectedClass;
    bool expectStatic;
};

TEST_F(ScriptingLookupTest, FindsMethodsByNameCountAndFlags)
{
    const Nakri::ClassInfo* calls = Calls::StaticClass();
    // With count -1 the one-parameter Over is the answer, and asking for no parameters rejects
    // both overloads instead of settling for one. Inherited is found on Base when the search
    // starts at Derived, unless the flag keeps it to the starting class. A null class gives null.
    const MethodCase cases[] = {
        {calls, "Over", -1, 0, 1, calls, true},
        {calls, "Over", 1, 0, 1, calls, true},
        {calls, "Over", 2, 0, 2, calls, true},
        {calls, "Over", 3, 0, -1, nullptr, false},
        {calls, "Over", -1, kScriptingMethodNoParameters, -1, nullptr, false},
        {calls, "Answer", -1, kScriptingMethodNoParameters, 0, calls, true},
        {calls, "Answer", -1, kScriptingMethodInstanceOnly, -1, nullptr, false},
        {calls, "Answer", -1, kScriptingMethodStaticOnly, 0, calls, true},
        {calls, "Instance", -1, kScriptingMethodStaticOnly, -1, nullptr, false},
        {calls, "Instance", -1, kScriptingMethodInstanceOnly, 0, calls, false},
        {Derived::StaticClass(), "Inherited", -1, 0, 0, Base::StaticClass(), true},
        {Derived::StaticClass(), "Inherited", -1, kScriptingMethodThisClassOnly, -1, nullptr, false},
        {calls, "Missing", -1, 0, -1, nullptr, false},
        {nullptr, "Over", -1, 0, -1, nullptr, false},
    };
    for (const MethodCase& c : cases)
    {
        const Nakri::MethodInfo* method = FindScriptingMethodWithFlags(c.klass, c.name, c.parameterCount, c.flags);
        // The trace names the row, since a failed check inside the loop would not tell which one
        // it was.
        SCOPED_TRACE(std::string(c.name) + " count " + std::to_string(c.parameterCount) + " flags " +
                     std::to_string(c.flags));
        if (c.expectedParameters < 0)
        {
            EXPECT_EQ(method, nullptr);
            continue;
        }
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(method->GetParameterCount(), c.expectedParameters);
        // The method reports the class that declares it, not the one where the search began.
        EXPECT_EQ(method->GetClass(), c.expectedClass);
        EXPECT_EQ(method->IsStatic(), c.expectStatic);
    }
}

TEST_F(ScriptingLookupTest, OpenGenericMethodNeverMatchesButItsInstanceDoes)
{
    // An open generic definition cannot be called before its type arguments are known. The lookup
    // must therefore return a closed method, which has an invoker.
    const Nakri::MethodInfo* pick = FindScriptingMethod(Calls::StaticClass(), "Pick", -1);
    ASSERT_NE(pick, nullptr);
    EXPECT_FALSE(pick->IsGenericDefinition());
    EXPECT_NE(pick->GetInvoker(), nullptr);
}

TEST_F(ScriptingLookupTest, BelowClassStopsBeforeTheStopClass)
{
    // The stop class itself is left out of the search. With null the search goes up through all
    // base classes and finds the method on Base; with Base as the stop only Derived is searched.
    EXPECT_NE(FindScriptingMethodBelowClass("Inherited", Derived::StaticClass(), nullptr), nullptr);
    EXPECT_EQ(FindScriptingMethodBelowClass("Inherited", Derived::StaticClass(), Base::StaticClass()), nullptr);
}

TEST_F(ScriptingLookupTest, LoggingLookupsReportTheirFourTexts)
{
    log.entries.clear();
    // Four lookups fail, each through a different function, and each logs its own text. The two
    // that follow succeed and must add nothing to the list.
    EXPECT_EQ(FindScriptingClassOrLog(kTestImageName, "Tests", "Nope"), nullptr);
    EXPECT_EQ(FindScriptingMethodOrLog(kTestImageName, "Tests", "Calls", "Nope"), nullptr);
    EXPECT_EQ(FindCorlibClass("System", "Nope"), nullptr);
    EXPECT_EQ(FindCorlibMethod("System", "String", "Nope"), nullptr);
    EXPECT_NE(FindScriptingClassOrLog(kTestImageName, "Tests", "Calls"), nullptr);
    EXPECT_NE(FindCorlibMethod("System.Collections", "IEnumerator", "MoveNext"), nullptr);
    ASSERT_EQ(log.Messages(), (std::vector<std::string>{
                                  "Unable to find type [ScriptTests.dll]Tests.Nope",
                                  "Unable to find method Nope in [ScriptTests.dll]Tests.Calls",
                                  "Unable to find corlib type System.Nope",
                                  "Unable to find method Nope in corlib System.String",
                              }));
    for (const LogEntries::Entry& entry : log.entries)
    {
        EXPECT_EQ(entry.mode, kLogModeError);
        EXPECT_EQ(entry.instanceID, 0);
    }
}

TEST_F(ScriptingLookupTest, CommonClassesComeFromTheCoreLibrary)
{
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    ASSERT_NE(common, nullptr);
    // The engine image is the one entry checked here that does not belong to the core library.
    EXPECT_EQ(common->engineImage, CorvaEngine::Object::StaticClass()->GetImage());
    EXPECT_EQ(common->string, System::String::StaticClass());
    EXPECT_EQ(common->int32, Nakri::ClassOf<int32_t>::Get());
    EXPECT_EQ(common->single, Nakri::ClassOf<float>::Get());
    EXPECT_EQ(common->boolean, Nakri::ClassOf<bool>::Get());
    // There is no array class at hand to compare with, so the entry is checked through its element
    // class.
    ASSERT_NE(common->singleArray, nullptr);
    EXPECT_EQ(common->singleArray->GetElementClass(), common->single);
    // For these entries it is enough that they are set and belong to the core library's image.
    const Nakri::ClassInfo* const classes[] = {
        common->enumClass,
        common->iEnumerator,
        common->systemObject,
        common->systemType,
        common->valueType,
        common->attribute,
        common->fixedBufferAttribute,
        common->intPtr,
        common->uInt16,
        common->uInt32,
        common->uInt64,
        common->int16,
        common->int64,
        common->multicastDelegate,
        common->attributeUsageAttribute,
        common->hashtable,
        common->arrayList,
        common->dateTime,
        common->iDictionary,
        common->iList,
        common->sByte,
        common->byte,
        common->charClass,
        common->doubleClass,
    };
    for (const Nakri::ClassInfo* klass : classes)
    {
        ASSERT_NE(klass, nullptr);
        EXPECT_EQ(klass->GetImage(), Nakri::GetCorlibImage()) << klass->GetFullName();
    }
    EXPECT_NE(common->iEnumeratorMoveNext, nullptr);
    EXPECT_NE(common->iEnumeratorGetCurrent, nullptr);
    EXPECT_NE(common->iDisposableDispose, nullptr);
    // The log is not cleared in this test, so it still holds what loading wrote. A failed lookup
    // in the core library would show here by the word "corlib".
    for (const std::string& message : log.Messages())
        EXPECT_EQ(message.find("corlib"), std::string::npos) << message;
}

TEST_F(ScriptingLookupTest, QueriesAnswerForClassesMethodsFieldsAndNull)
{
    const Nakri::ClassInfo* inner = Outer::Inner::StaticClass();
    EXPECT_STREQ(GetScriptingClassName(inner), "Inner");
    EXPECT_EQ(GetScriptingClassDeclaringType(inner), Outer::StaticClass());
    EXPECT_STREQ(GetScriptingClassAssemblyName(inner), kTestImageName);
    EXPECT_EQ(GetScriptingClassParent(Derived::StaticClass()), Base::StaticClass());
    EXPECT_TRUE(ScriptingClassHasParent(Derived::StaticClass(), Base::StaticClass()));
    EXPECT_FALSE(ScriptingClassHasParent(Base::StaticClass(), Derived::StaticClass()));
    EXPECT_TRUE(IsScriptingValueType(Nakri::ClassOf<Pair>::Get()));
    // Arrays hold value types inline, so an element is as large as the struct. For a class, an
    // element is a reference with the size of a pointer.
    EXPECT_EQ(GetScriptingArrayElementSize(Nakri::ClassOf<Pair>::Get()), sizeof(Pair));
    EXPECT_EQ(GetScriptingArrayElementSize(Calls::StaticClass()), sizeof(void*));
    EXPECT_TRUE(IsScriptingClassEnum(Nakri::ClassOf<Mode>::Get()));
    EXPECT_EQ(GetScriptingEnumUnderlyingType(Nakri::ClassOf<Mode>::Get()), Nakri::ClassOf<int32_t>::Get());
    // Going from the class to its System.Type and back must end at the same class.
    EXPECT_EQ(GetScriptingClassFromSystemType(GetScriptingSystemType(inner)), inner);
    EXPECT_TRUE(
        ScriptingClassHasAttribute(OneRequirement::StaticClass(),
                                   FindScriptingClassInAssembly("CorvaEngine", "CorvaEngine", "ComponentRequirement")));
    const Nakri::FieldInfo* field = GetScriptingClassField(Nakri::ClassOf<Pair>::Get(), "b");
    EXPECT_STREQ(GetScriptingFieldName(field), "b");
    EXPECT_EQ(GetScriptingFieldOffset(field), 20);
    const Nakri::MethodInfo* two = FindScriptingMethod(Calls::StaticClass(), "Over", 2);
    EXPECT_EQ(GetScriptingMethodParamCount(two), 2);
    EXPECT_EQ(GetScriptingMethodParamType(two, 1), Nakri::ClassOf<int32_t>::Get());
    // The valid indexes are 0 and 1; the one past the end gives null.
    EXPECT_EQ(GetScriptingMethodParamType(two, 2), nullptr);
    EXPECT_FALSE(IsScriptingMethodInstance(two));
    std::vector<const Nakri::ClassInfo*> nested;
    GetScriptingClassNestedTypes(Outer::StaticClass(), nested);
    // Only direct members are listed: Deepest is nested in Inner and does not appear for Outer.
    EXPECT_EQ(nested, (std::vector<const Nakri::ClassInfo*>{inner}));

    // Null is a valid question for these queries. They answer with an empty string, null, false or
    // 0, so callers can chain them without checking each step.
    EXPECT_STREQ(GetScriptingClassName(nullptr), "");
    EXPECT_EQ(GetScriptingSystemType(nullptr), nullptr);
    EXPECT_EQ(GetScriptingClassFromSystemType(nullptr), nullptr);
    EXPECT_EQ(GetScriptingClassParent(nullptr), nullptr);
    EXPECT_FALSE(IsScriptingSubclassOf(nullptr, Base::StaticClass()));
    EXPECT_EQ(GetScriptingMethodParamCount(nullptr), 0);
}

// --- Class caches -----------------------------------------------------------

struct alignas(16) ProbeRecord
{
    const Nakri::ClassInfo* calls;
    const Nakri::ClassInfo* missing;
    // What the global pointer held while the entries were looked up.
    ProbeRecord* publishedDuringFill;
};
// Counts how often the record is filled, which is how the test tells a cached answer from a new
// build.
int s_ProbeFills = 0;
// Declared ahead because the cache type takes this function as a template argument, while the
// function's body uses the cache type.
void FillProbe(ProbeRecord& record);
using ProbeCache = ScriptingClassCache<ProbeRecord, &FillProbe>;
void FillProbe(ProbeRecord& record)
{
    ++s_ProbeFills;
    // Asks for the cache from inside its own fill, to see whether the record can already be
    // reached at that point.
    record.publishedDuringFill = ProbeCache::GetIfBuilt();
    record.calls = FindScriptingClassInAssembly(kTestImageName, "Tests", "Calls");
    record.missing = FindScriptingClassOrLog(kTestImageName, "Tests", "Missing");
}

TEST_F(ScriptingLookupTest, ModuleCacheIsBuiltOncePublishedFirstAndRebuiltAfterCleanup)
{
    // The cache is static, so a record built by another test is dropped before the counting
    // starts.
    ProbeCache::Cleanup();
    s_ProbeFills = 0;
    log.entries.clear();
    ProbeRecord* first = ProbeCache::Get();
    ASSERT_NE(first, nullptr);
    // The record is published before it is filled. Code that runs during the fill and needs the
    // cache thus gets this same record and does not start a second build.
    EXPECT_EQ(first->publishedDuringFill, first);
    EXPECT_EQ(first->calls, Calls::StaticClass());
    EXPECT_EQ(first->missing, nullptr);
    EXPECT_EQ(ProbeCache::Get(), first);
    // The second Get returned the stored record without another fill, so the failed lookup was
    // logged once and not twice.
    EXPECT_EQ(s_ProbeFills, 1);
    EXPECT_EQ(log.Count("Unable to find type [ScriptTests.dll]Tests.Missing"), 1);

    const int32_t builders = GetScriptingClassCacheBuilderCount();
    RebuildScriptingClassCaches();
    // A rebuild fills the cache again even though a record exists: the fills go from 1 to 2, and
    // the failed lookup is logged a second time.
    EXPECT_EQ(s_ProbeFills, 2);
    EXPECT_EQ(log.Count("Unable to find type [ScriptTests.dll]Tests.Missing"), 2);
    ProbeCache::Cleanup();
    EXPECT_EQ(ProbeCache::GetIfBuilt(), nullptr);
    ProbeRecord* fresh = ProbeCache::Get();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->calls, Calls::StaticClass());
    // Building again after a cleanup must not register the builder a second time, or a rebuild
    // would fill the same cache twice.
    EXPECT_EQ(GetScriptingClassCacheBuilderCount(), builders);
    ProbeCache::Cleanup();
}

TEST_F(ScriptingLookupTest, AfterLoadRebuildsCachesUsedBeforeTheAssembliesLoaded)
{
    // Starts from the state before any assembly is loaded. The probe then caches a null, because
    // its lookup has no manager to ask.
    DestroySingleObject(loaded.manager);
    ProbeCache::Cleanup();
    ASSERT_EQ(ProbeCache::Get()->calls, nullptr);
    // Stored in the fixture's member, so the replacement stands where the destroyed manager was.
    loaded.manager = NewTestObject<MonoManager>();
    for (const std::string& name : AllTestAssemblies())
        loaded.manager->GetAssemblyNames().push_back(core::string(name.c_str()));
    // The names must be in the list before this call, which loads the assemblies from it. The
    // probe is not cleaned up in between, so the class found afterwards proves that loading
    // rebuilt the existing cache.
    loaded.manager->AfterLoad(0);
    EXPECT_EQ(ProbeCache::Get()->calls, Calls::StaticClass());
    ProbeCache::Cleanup();
}

TEST_F(ScriptingLookupTest, CoreRecordHoldsItsEntriesAndLogsOnlyRequiredMisses)
{
    // The record must be built while this test watches: the misses are logged during the fill and
    // would be absent for a record that already existed.
    CoreScriptingClassCache::Cleanup();
    log.entries.clear();
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // The number of classes and methods together is fixed here, so adding or removing an entry
    // means changing this total too.
    EXPECT_EQ(int(sizeof(core.classes) / sizeof(core.classes[0])) + int(sizeof(core.methods) / sizeof(core.methods[0])),
              149);
    EXPECT_EQ(core.Class(kCoreObject), CorvaEngine::Object::StaticClass());
    EXPECT_EQ(core.Class(kCoreMonoBehaviour), CorvaEngine::MonoBehaviour::StaticClass());
    EXPECT_EQ(core.Class(kCoreBehaviour), CorvaEngine::Behaviour::StaticClass());
    EXPECT_EQ(core.Class(kCorePlayable), Nakri::ClassOf<CorvaEngine::Playables::Playable>::Get());
    EXPECT_EQ(core.Class(kCorePlayableBehaviour), CorvaEngine::Playables::PlayableBehaviour::StaticClass());
    EXPECT_NE(core.Method(kCoreAttributeHelperGetRequiredComponents), nullptr);
    // For this entry only the class is required by the test; nothing is said about its method.
    EXPECT_NE(core.methods[kCoreStackTraceUtilityExtractStackTrace].klass, nullptr);
    EXPECT_NE(core.Method(kCoreCSSNodeMeasureInvoke), nullptr);

    for (int32_t i = 0; i < kCoreClassCount; ++i)
    {
        const CoreScriptingClassName& name = GetCoreScriptingClassName(CoreScriptingClass(i));
        const std::string text =
            std::string("Unable to find type [CorvaEngine.dll]") + name.nameSpace + "." + name.name;
        // An entry that is both unresolved and required is logged exactly once. One that was
        // found, or that is optional, must leave no text at all.
        EXPECT_EQ(log.Count(text), core.classes[i] == nullptr && name.required ? 1 : 0) << text;
    }
    for (int32_t i = 0; i < kCoreMethodCount; ++i)
    {
        const CoreScriptingMethodName& name = GetCoreScriptingMethodName(CoreScriptingMethod(i));
        const std::string text = std::string("Unable to find method ") + name.methodName + " in [CorvaEngine.dll]" +
                                 name.nameSpace + "." + name.className;
        // Methods follow the same rule, with the name of the method in the text as well as its
        // class.
        EXPECT_EQ(log.Count(text), core.methods[i].method == nullptr && name.required ? 1 : 0) << text;
    }
    // Whether these entries resolve or not, they must stay out of the log.
    EXPECT_EQ(log.Count("Unable to find type [CorvaEngine.dll]CorvaEngine.Camera"), 0);
    EXPECT_EQ(log.Count("Unable to find type [CorvaEngine.dll]CorvaEngine.Vector3"), 0);
    EXPECT_EQ(log.Count("Unable to find type [CorvaEngine.dll]CorvaEngine.Gradient"), 0);
    EXPECT_EQ(log.Count("Unable to find method CSSNodeMeasureInvoke in [CorvaEngine.dll]CorvaEngine.CSSLayout.Native"),
              0);

    // The reference taken above is not used after this. The next access has to fetch the record
    // anew, and that builds it again.
    CoreScriptingClassCache::Cleanup();
    EXPECT_EQ(CoreScriptingClassCache::GetIfBuilt(), nullptr);
    EXPECT_EQ(GetCoreScriptingClasses().Class(kCoreObject), CorvaEngine::Object::StaticClass());
}
TEST_F(ScriptingLookupTest, CoreRecordFindsTheScriptEntryPointsAndAttributes)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    // Unlike the count above, which accepts gaps, these entries have to resolve. The name is
    // printed on failure because the enumerator alone would show as a number.
    for (const CoreScriptingMethod method :
         {kCoreSetupCoroutineInvokeMoveNext, kCoreSetupCoroutineInvokeMember, kCoreSceneManagerSceneLoaded,
          kCoreSceneManagerSceneUnloaded, kCoreSceneManagerActiveSceneChanged,
          kCoreRectTransformSendReapplyDrivenProperties})
        EXPECT_NE(core.Method(method), nullptr) << GetCoreScriptingMethodName(method).methodName;
    for (const CoreScriptingClass klass : {kCorePreferBinarySerialization, kCoreFormerlySerializedAsAttribute,
                                           kCoreResourceRequest, kCoreSerializeField, kCoreSerializePrivateVariables})
        EXPECT_NE(core.Class(klass), nullptr) << GetCoreScriptingClassName(klass).name;
}
} // namespace
} // namespace ScriptingTests
