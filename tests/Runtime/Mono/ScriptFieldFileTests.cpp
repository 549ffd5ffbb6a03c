#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Mono/MemorySceneFile.h"
#include "tests/Runtime/Mono/ScriptFieldSupport.h"
#include "tests/TestSupport/CorpusReplay.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <type_traits>

namespace ScriptFieldTests
{
namespace
{
Inner* NewInner(int32_t number, const char* label)
{
    Inner* inner = NewInstance<Inner>();
    inner->number = number;
    inner->pair = Pair{number + 1, number + 2};
    inner->label = NewString(label);
    return inner;
}

template <class T> Array<T>* ArrayOf(std::initializer_list<T> values)
{
    Array<T>* array = Array<T>::New(int32_t(values.size()));
    int32_t i = 0;
    for (const T& value : values)
        array->GetData()[i++] = value;
    return array;
}

template <class T> List<T>* ListOf(std::initializer_list<T> values)
{
    List<T>* list = List<T>::New();
    for (const T& value : values)
        list->Add(value);
    return list;
}

// Fills every field; references to the game object's transform, to the
// other script component and to an object destroyed before writing.
void Fill(AllFields& all, System::Object* transform, Target* target, System::Object* destroyed)
{
    all.flag = true;
    all.byteValue = 194;
    all.sbyteValue = -5;
    all.shortValue = -300;
    all.ushortValue = 60000;
    all.charValue = u'\u00e9';
    all.intValue = -123456;
    all.uintValue = 4000000000u;
    all.floatValue = 2.5f;
    all.longValue = -1234567890123;
    all.ulongValue = 18000000000000000000ull;
    all.doubleValue = -0.125;
    all.mood = Mood::Angry;
    all.tiny = Tiny(9);
    all.text = NewString("fields \xe2\x9c\x93");
    all.transformRef = static_cast<CorvaEngine::Component*>(transform);
    all.other = target;
    all.gone = static_cast<CorvaEngine::Object*>(destroyed);
    all.inner = NewInner(10, "inner");
    all.pair = Pair{-1, -2};
    all.buffered.before = 3;
    all.buffered.values = FixedInts{4, {5, 6, 7}};
    all.bools = ArrayOf<bool>({true, false, true});
    all.shorts = ArrayOf<int16_t>({1, -2, 3});
    all.ints = ArrayOf<int32_t>({7, 8});
    all.longs = ArrayOf<int64_t>({-9, 1ll << 40});
    all.strings = ArrayOf<System::String*>({NewString("a"), nullptr, NewString("ccc")});
    all.refs = ArrayOf<CorvaEngine::Component*>({static_cast<CorvaEngine::Component*>(transform), nullptr, target});
    all.inners = ArrayOf<Inner*>({NewInner(20, "first"), NewInner(30, "second")});
    all.pairs = ArrayOf<Pair>({Pair{1, 2}, Pair{3, 4}});
    all.floatList = ListOf<float>({0.5f, -1.5f});
    all.stringList = ListOf<System::String*>({NewString("list")});
    all.refList = ListOf<CorvaEngine::Object*>({target, static_cast<CorvaEngine::Object*>(destroyed)});
    all.innerList = ListOf<Inner*>({NewInner(40, "listed")});
    all.pairList = ListOf<Pair>({Pair{5, 6}});
}

std::string Describe(const Inner* inner)
{
    if (inner == nullptr)
        return "null";
    return std::to_string(inner->number) + "/" + std::to_string(inner->pair.a) + "/" + std::to_string(inner->pair.b) +
           "/" + Text(inner->label);
}

// Every value as text, references by what they name.
std::string Describe(const AllFields& all, System::Object* transform, Target* target)
{
    auto reference = [&](const System::Object* object) {
        return object == nullptr ? "null" : object == transform ? "transform" : object == target ? "target" : "other";
    };
    std::string text =
        std::to_string(all.flag) + " " + std::to_string(all.byteValue) + " " + std::to_string(all.sbyteValue) + " " +
        std::to_string(all.shortValue) + " " + std::to_string(all.ushortValue) + " " +
        std::to_string(int(all.charValue)) + " " + std::to_string(all.intValue) + " " + std::to_string(all.uintValue) +
        " " + std::to_string(all.floatValue) + " " + std::to_string(all.longValue) + " " +
        std::to_string(all.ulongValue) + " " + std::to_string(all.doubleValue) + " " + std::to_string(int(all.mood)) +
        " " + std::to_string(int(all.tiny)) + " " + Text(all.text) + " " + reference(all.transformRef) + " " +
        reference(all.other) + " " + reference(all.gone) + " " + Describe(all.inner) + " " +
        std::to_string(all.pair.a) + "," + std::to_string(all.pair.b) + " " + std::to_string(all.buffered.before) +
        ":" + std::to_string(all.buffered.values.FixedElementField) + "," +
        std::to_string(all.buffered.values.more[0]) + "," + std::to_string(all.buffered.values.more[2]);
    text += " bools";
    for (int32_t i = 0; i < Array<bool>::LengthOf(all.bools); ++i)
        text += " " + std::to_string(all.bools->GetData()[i]);
    text += " shorts";
    for (int32_t i = 0; i < Array<int16_t>::LengthOf(all.shorts); ++i)
        text += " " + std::to_string(all.shorts->GetData()[i]);
    text += " ints";
    for (int32_t i = 0; i < Array<int32_t>::LengthOf(all.ints); ++i)
        text += " " + std::to_string(all.ints->GetData()[i]);
    text += " longs";
    for (int32_t i = 0; i < Array<int64_t>::LengthOf(all.longs); ++i)
        text += " " + std::to_string(all.longs->GetData()[i]);
    text += " strings";
    for (int32_t i = 0; i < Array<System::String*>::LengthOf(all.strings); ++i)
        text += " '" + Text(all.strings->GetData()[i]) + "'";
    text += " refs";
    for (int32_t i = 0; i < Array<CorvaEngine::Component*>::LengthOf(all.refs); ++i)
        text += std::string(" ") + reference(all.refs->GetData()[i]);
    text += " inners";
    for (int32_t i = 0; i < Array<Inner*>::LengthOf(all.inners); ++i)
        text += " " + Describe(all.inners->GetData()[i]);
    text += " pairs";
    for (int32_t i = 0; i < Array<Pair>::LengthOf(all.pairs); ++i)
        text += " " + std::to_string(all.pairs->GetData()[i].a) + "," + std::to_string(all.pairs->GetData()[i].b);
    text += " floatList";
    for (int32_t i = 0; all.floatList != nullptr && i < all.floatList->Count(); ++i)
        text += " " + std::to_string((*all.floatList)[i]);
    text += " stringList";
    for (int32_t i = 0; all.stringList != nullptr && i < all.stringList->Count(); ++i)
        text += " " + Text((*all.stringList)[i]);
    text += " refList";
    for (int32_t i = 0; all.refList != nullptr && i < all.refList->Count(); ++i)
        text += std::string(" ") + reference((*all.refList)[i]);
    text += " innerList";
    for (int32_t i = 0; all.innerList != nullptr && i < all.innerList->Count(); ++i)
        text += " " + Describe((*all.innerList)[i]);
    text += " pairList";
    for (int32_t i = 0; all.pairList != nullptr && i < all.pairList->Count(); ++i)
        text += " " + std::to_string((*all.pairList)[i].a) + "," + std::to_string((*all.pairList)[i].b);
    return text;
}

constexpr int64_t kTargetScriptID = 1;
constexpr int64_t kAllScriptID = 2;
constexpr int64_t kGameObjectID = 3;
constexpr int64_t kTransformID = 4;
constexpr int64_t kTargetID = 5;
constexpr int64_t kAllID = 6;

class ScriptFieldFileTest : public ScriptFieldTest
{
protected:
    ScriptFieldFileTest()
    {
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    ~ScriptFieldFileTest() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }

    struct Scene
    {
        MonoScript* targetScript = nullptr;
        MonoScript* allScript = nullptr;
        GameObject* gameObject = nullptr;
        MonoBehaviour* target = nullptr;
        MonoBehaviour* all = nullptr;
    };

    // How the file describes its objects: without type trees, with the
    // trees the classes have, or with the script's tree naming one field
    // differently (so that reading it goes through the converting reader).
    enum class Trees
    {
        None,
        Matching,
        Renamed,
    };

    // The file of the scene's objects in the byte order asked for.
    // With targetLast the script component with every field comes first and
    // its references to the other one point forwards.
    static std::vector<uint8_t> Write(const Scene& scene, bool bigEndian, Trees trees = Trees::None,
                                      bool targetLast = false)
    {
        SerializedFileWriterSettings settings;
        settings.bigEndian = bigEndian;
        settings.typeTrees = trees != Trees::None;
        SerializedFileWriter writer(settings);
        writer.AddObject(*scene.targetScript, kTargetScriptID);
        writer.AddObject(*scene.allScript, kAllScriptID);
        writer.AddObject(*scene.gameObject, kGameObjectID);
        writer.AddObject(*scene.gameObject->GetTransformPtr(), kTransformID);
        // In the order of the local IDs, which readers look objects up by.
        if (targetLast)
        {
            writer.AddObject(*scene.all, kTargetID, writer.AddScriptType(0, kAllScriptID));
            writer.AddObject(*scene.target, kAllID, writer.AddScriptType(0, kTargetScriptID));
        }
        else
        {
            writer.AddObject(*scene.target, kTargetID, writer.AddScriptType(0, kTargetScriptID));
            writer.AddObject(*scene.all, kAllID, writer.AddScriptType(0, kAllScriptID));
        }
        if (trees == Trees::Renamed)
            for (SerializedFileWriter::Type& type : writer.GetTypes())
                if (type.tree != nullptr)
                {
                    // One under a former name the reader knows, one under a name nothing knows.
                    if (const TypeTreeCursor field = type.tree->Root().FindByPath("intValue"); field.IsValid())
                        type.tree->SetFieldName(field, "formerIntValue");
                    if (const TypeTreeCursor field = type.tree->Root().FindByPath("ulongValue"); field.IsValid())
                        type.tree->SetFieldName(field, "unknownValue");
                }
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        return bytes;
    }

    MonoScript* NewScript(const char* className)
    {
        MonoScript* script = Track(NewTestObject<MonoScript>());
        script->SetName(className);
        script->SetNames(className, "Fields", kFieldImageName);
        script->AfterLoad(0);
        return script;
    }

    Scene BuildScene()
    {
        Scene scene;
        scene.targetScript = NewScript("Target");
        scene.allScript = NewScript("AllFields");
        scene.gameObject = NewGameObject("Loaded");
        auto addBehaviour = [&](MonoScript* script)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                Track(CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault)));
            behaviour->SetScript(PPtr<MonoScript>(script));
            scene.gameObject->AddComponentInternal(behaviour);
            return behaviour;
        };
        scene.target = addBehaviour(scene.targetScript);
        scene.all = addBehaviour(scene.allScript);
        return scene;
    }

    // Loads every object of the file, on this thread or on a loading thread
    // whose objects are then integrated here.
    Scene Load(const std::vector<uint8_t>& bytes, bool threaded, bool targetLast = false)
    {
        const ScriptBehaviourTests::MemorySceneFile::Objects objects =
            m_File.Load("mem:/fields/scene.assets", bytes, threaded);
        Scene scene;
        scene.targetScript = dynamic_cast<MonoScript*>(objects[kTargetScriptID]);
        scene.allScript = dynamic_cast<MonoScript*>(objects[kAllScriptID]);
        scene.gameObject = dynamic_cast<GameObject*>(objects[kGameObjectID]);
        scene.target = dynamic_cast<MonoBehaviour*>(objects[targetLast ? kAllID : kTargetID]);
        scene.all = dynamic_cast<MonoBehaviour*>(objects[targetLast ? kTargetID : kAllID]);
        return scene;
    }

    void Unload() { m_File.Unload(); }

private:
    ScriptBehaviourTests::MemorySceneFile m_File;
};
} // namespace

TEST_F(ScriptFieldFileTest, EveryFieldKindSurvivesAFileInBothByteOrdersAndBothLoads)
{
    ScriptingTests::LogEntries quiet;
    Scene source = BuildScene();
    Target* target = static_cast<Target*>(source.target->GetInstance());
    ASSERT_NE(target, nullptr);
    target->id = 42;
    GameObject* doomed = NewGameObject("Doomed");
    System::Object* destroyed = GetOrCreateScriptingWrapper(doomed);
    DestroyObjectChecked(doomed);
    System::Object* transform = GetOrCreateScriptingWrapper(source.gameObject->GetTransformPtr());
    AllFields* all = static_cast<AllFields*>(source.all->GetInstance());
    ASSERT_NE(all, nullptr);
    Fill(*all, transform, target, destroyed);
    // The destroyed object is written as null, the null string element as an empty one.
    const std::string expected = [&]
    {
        std::string text = Describe(*all, transform, target);
        for (const auto& [from, to] : {std::pair<std::string, std::string>{" other", " null"}, {"'<null>'", "''"}})
            for (size_t at = text.find(from); at != std::string::npos; at = text.find(from))
                text.replace(at, from.size(), to);
        return text;
    }();

    for (const Trees trees : {Trees::None, Trees::Matching, Trees::Renamed})
        for (bool bigEndian : {false, true})
        {
            const std::vector<uint8_t> bytes = Write(source, bigEndian, trees);
            if (const char* folder = std::getenv("CORVA_SCRIPT_CORPUS_OUT"))
            {
                static const char* const kTreeNames[] = {"", "-trees", "-renamed-tree"};
                std::ofstream out(std::string(folder) + (bigEndian ? "/script-fields-big-endian" : "/script-fields") +
                                      kTreeNames[int(trees)],
                                  std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            }
            for (bool threaded : {false, true})
            {
                SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (threaded ? ", threaded" : "") +
                             (trees == Trees::None       ? ""
                              : trees == Trees::Matching ? ", trees"
                                                         : ", renamed tree"));
                const Scene loaded = Load(bytes, threaded);
                ASSERT_NE(loaded.all, nullptr);
                ASSERT_NE(loaded.target, nullptr);
                ASSERT_NE(loaded.gameObject, nullptr);
                AllFields* read = static_cast<AllFields*>(loaded.all->GetInstance());
                Target* readTarget = static_cast<Target*>(loaded.target->GetInstance());
                ASSERT_NE(read, nullptr);
                ASSERT_NE(readTarget, nullptr);
                EXPECT_EQ(readTarget->id, 42);
                // The converting reader leaves a field it finds under no name alone.
                if (trees == Trees::Renamed)
                {
                    EXPECT_EQ(read->ulongValue, 0u);
                    read->ulongValue = all->ulongValue;
                }
                System::Object* readTransform = GetOrCreateScriptingWrapper(loaded.gameObject->GetTransformPtr());
                EXPECT_EQ(Describe(*read, readTransform, readTarget), expected);
                EXPECT_EQ(read->afterCount, 1);
                // Written again from the loaded objects: the same file.
                Scene again = loaded;
                EXPECT_EQ(Write(again, bigEndian, trees), bytes);
                Unload();
            }
        }
}

// A reference read on the loading thread to a script component that is not
// read yet waits for that component's read. One whose component the read
// never reads (here one in memory without a script, as a component whose
// script is missing stays) is forgotten when the read ends: that component
// read later fills nothing, and the next file's forward references still
// get their targets.
TEST_F(ScriptFieldFileTest, AReferenceWaitingForAComponentNeverReadIsForgottenWhenTheReadEnds)
{
    ScriptingTests::LogEntries quiet;
    Scene source = BuildScene();
    static_cast<Target*>(source.target->GetInstance())->id = 7;
    AllFields* all = static_cast<AllFields*>(source.all->GetInstance());
    ASSERT_NE(all, nullptr);
    all->other = static_cast<Target*>(source.target->GetInstance());
    all->refList = ListOf<CorvaEngine::Object*>({all->other});
    const std::vector<uint8_t> bytes = Write(source, false, Trees::None, true);

    InitPersistentManager();
    Object* unread = Track(CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault));
    Refs* holder = NewInstance<Refs>();
    std::thread reader(
        [&]
        {
            AttachCurrentThreadToScripting(GetScriptingRootDomain());
            ReadReferenceIntoSlot(reinterpret_cast<System::Object**>(&holder->target), unread->GetInstanceID(),
                                  kTransferThreadedResolve, Target::StaticClass());
        });
    reader.join();
    EXPECT_EQ(holder->target, nullptr) << "nothing to point at yet";

    for (bool threaded : {true, false})
    {
        SCOPED_TRACE(threaded ? "threaded" : "on this thread");
        const Scene loaded = Load(bytes, threaded, true);
        ASSERT_NE(loaded.all, nullptr);
        ASSERT_NE(loaded.target, nullptr);
        AllFields* read = static_cast<AllFields*>(loaded.all->GetInstance());
        Target* readTarget = static_cast<Target*>(loaded.target->GetInstance());
        ASSERT_NE(read, nullptr);
        ASSERT_NE(readTarget, nullptr);
        EXPECT_EQ(readTarget->id, 7);
        EXPECT_EQ(read->other, readTarget);
        ASSERT_NE(read->refList, nullptr);
        ASSERT_EQ(read->refList->Count(), 1);
        EXPECT_EQ((*read->refList)[0], readTarget);
        Unload();
    }

    // The slot has moved on; the component's eventual read leaves it alone.
    Target* assigned = NewInstance<Target>();
    holder->target = assigned;
    ResolveReferencesWaitingFor(unread->GetInstanceID(), NewInstance<Target>());
    EXPECT_EQ(holder->target, assigned);
}

// Two script components of one file whose fields name each other: both
// references resolve, on either thread, whether the type entries name the
// script (the components are made with their instances before they are
// read) or not (the first one read refers to one not read yet).
TEST_F(ScriptFieldFileTest, TwoScriptComponentsThatReferToEachOtherBothResolve)
{
    ScriptingTests::LogEntries quiet;
    MonoScript* script = NewScript("Refs");
    GameObject* gameObject = NewGameObject("Pair");
    MonoBehaviour* behaviours[2];
    for (MonoBehaviour*& behaviour : behaviours)
    {
        behaviour = static_cast<MonoBehaviour*>(
            Track(CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault)));
        behaviour->SetScript(PPtr<MonoScript>(script));
        gameObject->AddComponentInternal(behaviour);
    }
    Refs* first = static_cast<Refs*>(behaviours[0]->GetInstance());
    Refs* second = static_cast<Refs*>(behaviours[1]->GetInstance());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    first->any = second;
    first->component = second;
    first->many = ArrayOf<CorvaEngine::Component*>({second, nullptr});
    second->any = first;
    second->component = first;
    second->many = ArrayOf<CorvaEngine::Component*>({first});

    for (bool scriptTypes : {true, false})
    {
        SerializedFileWriter writer;
        writer.AddObject(*script, kTargetScriptID);
        writer.AddObject(*gameObject, kGameObjectID);
        writer.AddObject(*gameObject->GetTransformPtr(), kTransformID);
        const int16_t scriptType = scriptTypes ? writer.AddScriptType(0, kTargetScriptID) : -1;
        writer.AddObject(*behaviours[0], kTargetID, scriptType);
        writer.AddObject(*behaviours[1], kAllID, scriptType);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(writer.WriteToMemory(bytes));

        for (bool threaded : {false, true})
        {
            SCOPED_TRACE(std::string(scriptTypes ? "script types" : "no script types") +
                         (threaded ? ", threaded" : ""));
            ScriptBehaviourTests::MemorySceneFile file;
            const ScriptBehaviourTests::MemorySceneFile::Objects objects =
                file.Load("mem:/fields/pair.assets", bytes, threaded);
            auto* readFirst = dynamic_cast<MonoBehaviour*>(objects[kTargetID]);
            auto* readSecond = dynamic_cast<MonoBehaviour*>(objects[kAllID]);
            ASSERT_NE(readFirst, nullptr);
            ASSERT_NE(readSecond, nullptr);
            Refs* a = static_cast<Refs*>(readFirst->GetInstance());
            Refs* b = static_cast<Refs*>(readSecond->GetInstance());
            ASSERT_NE(a, nullptr);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(a->any, b);
            EXPECT_EQ(a->component, b);
            EXPECT_EQ(b->any, a);
            EXPECT_EQ(b->component, a);
            ASSERT_EQ(Array<CorvaEngine::Component*>::LengthOf(a->many), 2);
            EXPECT_EQ(a->many->GetData()[0], b);
            ASSERT_EQ(Array<CorvaEngine::Component*>::LengthOf(b->many), 1);
            EXPECT_EQ(b->many->GetData()[0], a);
            file.Unload();
        }
    }
}

// A script asset whose class is gone by the time the file loads: its
// component loads without an instance and reads none of the stored script
// fields; its own fields and the next component are read as written.
TEST_F(ScriptFieldFileTest, AComponentWhoseClassIsMissingReadsNoScriptFields)
{
    Scene source = BuildScene();
    Target* target = static_cast<Target*>(source.target->GetInstance());
    ASSERT_NE(target, nullptr);
    target->id = 42;
    source.target->SetName("Orphan");
    source.target->SetEnabled(false);
    System::Object* transform = GetOrCreateScriptingWrapper(source.gameObject->GetTransformPtr());
    AllFields* all = static_cast<AllFields*>(source.all->GetInstance());
    ASSERT_NE(all, nullptr);
    // The reference to the orphaned component is read as null: it has no instance.
    Fill(*all, transform, nullptr, nullptr);
    // A null string element is read back empty.
    std::string expected = Describe(*all, transform, nullptr);
    expected.replace(expected.find("'<null>'"), 8, "''");
    // The behaviour keeps its instance, so its fields are written.
    source.targetScript->SetNames("Vanished", "Fields", kFieldImageName);

    for (bool bigEndian : {false, true})
    {
        const std::vector<uint8_t> bytes = Write(source, bigEndian);
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        ScriptingTests::LogEntries log;
        const Scene loaded = Load(bytes, false);
        ASSERT_NE(loaded.target, nullptr);
        ASSERT_NE(loaded.all, nullptr);
        EXPECT_EQ(loaded.target->GetInstance(), nullptr);
        EXPECT_STREQ(loaded.target->GetName(), "Orphan");
        EXPECT_FALSE(loaded.target->GetEnabled());
        ASSERT_NE(loaded.targetScript, nullptr);
        EXPECT_EQ(loaded.target->GetScriptInstanceID(), loaded.targetScript->GetInstanceID());
        EXPECT_EQ(loaded.target->GetGameObjectPtr(), loaded.gameObject);
        // The skipped field bytes are the layout difference the loader reports.
        int mismatches = 0;
        for (const std::string& message : log.Messages())
        {
            int read = 0;
            int expectedBytes = 0;
            if (std::sscanf(message.c_str(),
                            "A script behaviour (probably Vanished?) has a different serialization layout "
                            "when loading. (Read %d bytes but expected %d bytes)",
                            &read, &expectedBytes) != 2)
                continue;
            ++mismatches;
            EXPECT_EQ(expectedBytes - read, int(sizeof(int32_t))) << message;
        }
        EXPECT_EQ(mismatches, 1) << ::testing::PrintToString(log.Messages());
        AllFields* read = static_cast<AllFields*>(loaded.all->GetInstance());
        ASSERT_NE(read, nullptr);
        System::Object* readTransform = GetOrCreateScriptingWrapper(loaded.gameObject->GetTransformPtr());
        EXPECT_EQ(Describe(*read, readTransform, nullptr), expected);
        EXPECT_EQ(read->afterCount, 1);
        Unload();
    }
}

// A list of the key as the cache makes it (runs planned, a writer list's
// plan made) or with every command run on its own.
SerializationCommandList CommandList(SerializationCommandKey key, bool planned,
                                     const Nakri::ClassInfo* klass = AllFields::StaticClass())
{
    SerializationCommandList list;
    BuildSerializationCommandList(klass, 0, key, list, false, nullptr);
    if (planned)
        PlanPlainFieldRuns(list, key);
    return list;
}

void RunList(const SerializationCommandList& list, void* transfer, System::Object* instance)
{
    CommandExecutionContext context;
    context.targetObject = instance;
    context.targetClass = instance->GetClass();
    context.transfer = transfer;
    RunSerializationCommandList(list, context);
}

// The fields written after prefix bytes of 0xAB.
std::vector<uint8_t> WriteAfter(const SerializationCommandList& list, System::Object* instance, size_t prefix,
                                TransferOptionFlags flags = kNoTransferOptions)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    // The blocks hold junk, not an earlier call's bytes: a byte left
    // unwritten shows.
    data.resize(2048, uint8_t(0xCD));
    data.clear();
    MemoryCacheWriter cacher(data);
    BinaryStreamWriter writer(TransferOptionFlags(kTransferNoSerializationCallbacks | flags));
    writer.GetCacheWriter().Begin(cacher);
    const std::vector<uint8_t> filler(prefix, 0xAB);
    if (prefix != 0)
        writer.GetCacheWriter().Write(filler.data(), prefix);
    RunList(list, &writer, instance);
    writer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(data.begin(), data.end());
}

struct ReadOutcome
{
    std::string values;
    uint64_t end = 0;
    bool error = false;
    size_t reports = 0;
};

// Reads the fields from prefix on into a new instance.
template <class Reader>
ReadOutcome ReadFrom(const SerializationCommandList& list, const std::vector<uint8_t>& bytes, size_t prefix)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes.begin(), bytes.end());
    MemoryCacheReader cacher(data);
    const TransferOptionFlags swap = std::is_same_v<Reader, BinaryStreamReaderSwapped> ? kTransferSwapEndianness : 0;
    Reader reader(TransferOptionFlags(kTransferNoSerializationCallbacks | swap));
    ScriptingTests::LogEntries log;
    reader.GetCacheReader().Begin(cacher, prefix, data.size() - prefix);
    AllFields* read = NewInstance<AllFields>();
    RunList(list, &reader, read);
    ReadOutcome outcome;
    outcome.end = reader.GetCacheReader().End();
    outcome.error = reader.GetCacheReader().HasError();
    outcome.reports = log.entries.size();
    outcome.values = Describe(*read, nullptr, nullptr);
    return outcome;
}

template <class Reader>
void ExpectSameReads(const SerializationCommandList& planned, const SerializationCommandList& single,
                     const std::vector<uint8_t>& bytes, size_t prefix)
{
    const ReadOutcome moved = ReadFrom<Reader>(planned, bytes, prefix);
    const ReadOutcome stepped = ReadFrom<Reader>(single, bytes, prefix);
    EXPECT_EQ(moved.values, stepped.values);
    EXPECT_EQ(moved.end, stepped.end);
    EXPECT_EQ(moved.error, stepped.error);
    EXPECT_EQ(moved.reports, stepped.reports);
}

// Runs of plain fields move as one block when they lie in the current
// block: wherever the fields start (every position across a 256-byte block)
// and wherever the data ends, that gives the bytes, values, end positions
// and errors of the same commands run one by one, in both byte orders.
TEST_F(ScriptFieldTest, FieldRunsMovedAsBlocksMatchTheCommandsRunOneByOne)
{
    AllFields* all = NewInstance<AllFields>();
    Fill(*all, nullptr, nullptr, nullptr);
    const SerializationCommandList writer = CommandList(kCommandKeyStreamWriter, true);
    const SerializationCommandList singleWriter = CommandList(kCommandKeyStreamWriter, false);
    const SerializationCommandList reader = CommandList(kCommandKeyStreamReader, true);
    const SerializationCommandList singleReader = CommandList(kCommandKeyStreamReader, false);
    const SerializationCommandList swapped = CommandList(kCommandKeyStreamReaderSwapped, true);
    const SerializationCommandList singleSwapped = CommandList(kCommandKeyStreamReaderSwapped, false);
    // The scalars, the inline pair and the pairs' elements make runs.
    for (const SerializationCommandList* list : {&writer, &reader, &swapped})
    {
        size_t runs = 0;
        for (const SerializationCommand& command : list->commands)
            runs += command.runExecutor != nullptr ? 1 : 0;
        EXPECT_GE(runs, 3u);
    }

    const std::vector<uint8_t> expected = WriteAfter(singleWriter, all, 0);
    for (size_t prefix = 0; prefix < 264; ++prefix)
    {
        SCOPED_TRACE(prefix);
        const std::vector<uint8_t> written = WriteAfter(writer, all, prefix);
        ASSERT_EQ(written, WriteAfter(singleWriter, all, prefix));
        // Padding goes by the stream position: from a multiple of 4 the bytes are those written at 0.
        if (prefix % 4 == 0)
        {
            ASSERT_EQ(std::vector<uint8_t>(written.begin() + long(prefix), written.end()), expected);
        }
        for (size_t cut : {size_t(0), size_t(1), size_t(6), written.size() / 3})
        {
            const std::vector<uint8_t> bytes(written.begin(), written.end() - long(cut));
            ExpectSameReads<BinaryStreamReader>(reader, singleReader, bytes, prefix);
            ExpectSameReads<BinaryStreamReaderSwapped>(swapped, singleSwapped, bytes, prefix);
        }
    }
    // Read back from any start, the values are those read from the start.
    const ReadOutcome back = ReadFrom<BinaryStreamReader>(reader, WriteAfter(writer, all, 5), 5);
    EXPECT_FALSE(back.error);
    EXPECT_EQ(back.values, ReadFrom<BinaryStreamReader>(singleReader, expected, 0).values);
    EXPECT_NE(back.values.find("-123456 4000000000 2.500000"), std::string::npos);
}

template <class T> Array<T>* CountingArray(int32_t count)
{
    if (count < 0)
        return nullptr;
    Array<T>* array = Array<T>::New(count);
    for (int32_t i = 0; i < count; ++i)
        array->GetData()[i] = T(0x71 * (i + 1));
    return array;
}

std::string Describe(const Planned& fields, System::Object* transform)
{
    auto text = [](const System::String* string)
    { return string != nullptr ? std::string(ScriptingStringToCoreString(string).c_str()) : std::string(); };
    std::string described = std::to_string(fields.s) + " " + std::to_string(fields.i) + " " + std::to_string(fields.l) +
                            " '" + text(fields.text) + "' " +
                            (fields.ref == transform && transform != nullptr ? "transform" : "none");
    auto elements = [&described](const char* name, auto* array)
    {
        described += std::string(" ") + name;
        for (int32_t i = 0; array != nullptr && i < array->GetLength(); ++i)
            described += " " + std::to_string(array->GetData()[i]);
    };
    elements("bytes", fields.bytes);
    elements("shorts", fields.shorts);
    elements("ints", fields.ints);
    elements("longs", fields.longs);
    described += " " + std::to_string(fields.byte) + " " + std::to_string(fields.big) + " " +
                 std::to_string(fields.pair.a) + "," + std::to_string(fields.pair.b) + " " +
                 std::to_string(fields.flag) + " " + Describe(fields.inner) + " " +
                 std::to_string(fields.list != nullptr ? fields.list->Count() : 0) + " '" + text(fields.label) + "' " +
                 std::to_string(fields.lone) + " '" + text(fields.tail) + "' " + std::to_string(fields.alone);
    return described;
}

// A writer list's plan writes what its commands write one by one: wherever
// the fields start (every position across a 256-byte block, so that each
// step meets a block end, at a multiple of 4 and not), in and out of file
// data, and whatever the fields hold: short ASCII texts (narrowed in place)
// and texts that are not, null and empty values, arrays past the short
// copies, references to a live, a destroyed and no object.
TEST_F(ScriptFieldTest, AWriterPlanWritesWhatItsCommandsWriteOneByOne)
{
    const SerializationCommandList planned = CommandList(kCommandKeyStreamWriter, true, Planned::StaticClass());
    const SerializationCommandList single = CommandList(kCommandKeyStreamWriter, false, Planned::StaticClass());
    ASSERT_FALSE(planned.writePlan.empty());
    ASSERT_TRUE(single.writePlan.empty());
    const SerializationCommandList readerList = CommandList(kCommandKeyStreamReader, true, Planned::StaticClass());
    GameObject* gameObject = NewGameObject();
    System::Object* transform = GetOrCreateScriptingWrapper(gameObject->GetTransformPtr());
    GameObject* doomed = NewGameObject("Doomed");
    System::Object* destroyed = GetOrCreateScriptingWrapper(doomed);
    DestroyObjectChecked(doomed);
    const std::string longText(200, 'x');
    const struct
    {
        const char* text;
        int32_t count;
        System::Object* ref;
    } cases[] = {
        {nullptr, -1, nullptr},
        {"", 0, transform},
        {"abc", 1, destroyed},
        {"abcd", 3, transform},
        {"abcdefg", 8, transform},
        {"abcdefgh", 9, nullptr},
        {"abcdefghijklmnop", 2, transform},
        {"abcdefghijklmnopq", 5, transform},
        {"abc\x7f", 4, transform},
        {"\xc3\xa9"
         "bcd",
         4, transform},
        {"abcdefghijklmno\xc3\xa9", 4, transform},
        {"abcdefg\xc2\x80", 4, transform},
        {"\xf0\x9f\x98\x80"
         "abcdef",
         4, transform},
        {longText.c_str(), 17, transform},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.text != nullptr ? each.text : "<null>");
        Planned* fields = NewInstance<Planned>();
        fields->s = -2;
        fields->i = 70000;
        fields->l = -(int64_t(1) << 40);
        fields->text = NewString(each.text);
        fields->ref = static_cast<CorvaEngine::Object*>(each.ref);
        fields->bytes = CountingArray<uint8_t>(each.count);
        fields->shorts = CountingArray<int16_t>(each.count);
        fields->ints = CountingArray<int32_t>(each.count);
        fields->longs = CountingArray<int64_t>(each.count);
        fields->byte = 0xC2;
        fields->big = int64_t(0x0102030405060708);
        fields->pair = Pair{-7, 8};
        fields->flag = true;
        fields->inner = NewInner(3, "inner");
        fields->list = ListOf<int32_t>({1, 2});
        fields->label = NewString(each.text);
        fields->lone = true;
        fields->tail = each.count > 2 ? NewString("tail") : nullptr;
        fields->alone = 0.75f;
        for (TransferOptionFlags flags : {kNoTransferOptions, kTransferFileData})
            for (size_t prefix = 0; prefix < 264; ++prefix)
            {
                SCOPED_TRACE(prefix);
                ASSERT_EQ(WriteAfter(planned, fields, prefix, flags), WriteAfter(single, fields, prefix, flags));
            }
        // Read back, the values are those written (null texts and arrays
        // empty, a destroyed object none).
        const std::vector<uint8_t> written = WriteAfter(planned, fields, 0);
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(written.begin(), written.end());
        MemoryCacheReader cacher(data);
        BinaryStreamReader reader(kTransferNoSerializationCallbacks);
        reader.GetCacheReader().Begin(cacher, 0, data.size());
        Planned* read = NewInstance<Planned>();
        RunList(readerList, &reader, read);
        EXPECT_EQ(reader.GetCacheReader().End(), data.size());
        EXPECT_FALSE(reader.GetCacheReader().HasError());
        EXPECT_EQ(Describe(*read, transform), Describe(*fields, transform));
    }
}

// A null string, as a field or an array element, is written as an empty
// one wherever it falls, across a block end too.
TEST_F(ScriptFieldTest, NullStringsAreWrittenEmptyAcrossBlockEnds)
{
    const SerializationCommandList writer = CommandList(kCommandKeyStreamWriter, true);
    AllFields* nulls = NewInstance<AllFields>();
    nulls->strings = Array<System::String*>::New(3);
    AllFields* empties = NewInstance<AllFields>();
    empties->text = NewString("");
    empties->strings = ArrayOf<System::String*>({NewString(""), NewString(""), NewString("")});
    for (size_t prefix = 0; prefix < 264; ++prefix)
    {
        SCOPED_TRACE(prefix);
        ASSERT_EQ(WriteAfter(writer, nulls, prefix), WriteAfter(writer, empties, prefix));
    }
}

// A string field read again keeps its string when it holds the text read
// (strings never change); any other text, or none held, gives a new string
// with the text read.
TEST_F(ScriptFieldTest, AStringFieldHoldingTheTextReadKeepsItsString)
{
    const SerializationCommandList writer = CommandList(kCommandKeyStreamWriter, true);
    const SerializationCommandList reader = CommandList(kCommandKeyStreamReader, true);
    const struct
    {
        const char* stored;
        const char* held;
        bool kept;
    } cases[] = {
        {"plain", "plain", true},
        {"", "", true},
        {"plain", "plaim", false},
        {"plain", "plain!", false},
        {"plain", "plai", false},
        {"", nullptr, false},
        {"plain", nullptr, false},
        {"fields \xe2\x9c\x93", "fields \xe2\x9c\x93", false},
        {"caf\xc3\xa9", "cafe", false},
        {"cafe", "caf\xc3\xa9", false},
        // The units U+00C3 U+00A9 against the bytes C3 A9 of U+00E9.
        {"caf\xc3\xa9", "caf\xc3\x83\xc2\xa9", false},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(std::string(each.stored) + " over " + (each.held != nullptr ? each.held : "<null>"));
        AllFields* all = NewInstance<AllFields>();
        all->text = NewString(each.stored);
        const std::vector<uint8_t> written = WriteAfter(writer, all, 0);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(written.begin(), written.end());
        AllFields* read = NewInstance<AllFields>();
        System::String* held = each.held != nullptr ? NewString(each.held) : nullptr;
        read->text = held;
        MemoryCacheReader source(bytes);
        BinaryStreamReader in(kTransferNoSerializationCallbacks);
        in.GetCacheReader().Begin(source, 0, bytes.size());
        RunList(reader, &in, read);
        EXPECT_FALSE(in.GetCacheReader().HasError());
        ASSERT_NE(read->text, nullptr);
        EXPECT_EQ(Text(read->text), each.stored);
        EXPECT_EQ(read->text == held, each.kept);
    }
}

// The serialized-file corpus (its seeds hold script components of these
// classes in both byte orders) replayed with the script fields read, and
// damaged copies of the seeds: loaded or refused, never a crash.
TEST_F(ScriptFieldFileTest, TheCorpusAndDamagedScriptFieldFilesLoadOrAreRefusedCleanly)
{
    ScriptingTests::LogEntries quiet;
    EXPECT_GT(ReplayCorpus("serialized-file-corpus", ExerciseSerializedFileReader), 0u);
    for (const char* name :
         {"script-fields", "script-fields-big-endian", "script-fields-trees", "script-fields-big-endian-trees",
          "script-fields-renamed-tree", "script-fields-big-endian-renamed-tree"})
    {
        SCOPED_TRACE(name);
        std::ifstream in(std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus" / name,
                         std::ios::binary);
        const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(seed.empty());
        for (size_t i = 0; i < seed.size(); i += 3)
        {
            std::vector<uint8_t> broken = seed;
            broken[i] ^= 0x5A;
            ExerciseSerializedFileReader(broken.data(), broken.size());
        }
    }
}
} // namespace ScriptFieldTests
