/*
 * Checks that events stored in a script, with their listeners, survive being written to a
 * serialized file and read back. A scene of two scripts and a game object is built, written to
 * memory under fixed IDs, loaded again on this or another thread, and compared through a text
 * description of its listeners. The events are then raised to show that the loaded targets really
 * get the calls. Other tests cover instances created on a loading thread and files with damaged
 * bytes. The file system and the read manager must exist before a load, and each load is unloaded
 * before the next.
 */
#include "Managed/CorvaEngine/CorvaEvent.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Mono/MemorySceneFile.h"
#include "tests/Runtime/Mono/PersistentEventTestImage.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace EventTests
{
using namespace CorvaEngine::Events;
using Strings = std::vector<std::string>;

namespace
{
// IDs of the objects inside the file. Write assigns them and Load looks objects up by them, so a
// scene written a second time gets the same IDs and can be compared byte for byte.
constexpr int64_t kReceiverScriptID = 1;
constexpr int64_t kHolderScriptID = 2;
constexpr int64_t kGameObjectID = 3;
constexpr int64_t kTransformID = 4;
constexpr int64_t kReceiverID = 5;
constexpr int64_t kHolderID = 6;

// Allocation doesn't run the managed constructor, so it is called separately. AddStored relies on
// it having made the event's listener list.
template <class T> T* NewEvent()
{
    T* event = static_cast<T*>(NewScriptingObject(T::StaticClass()));
    RunScriptingObjectDefaultConstructor(event);
    return event;
}

// Appends to the stored list directly, and the listeners are raised in that order. The result is
// returned so that the caller can fill in the argument its mode uses.
StoredListener* AddStored(CorvaEventBase& event, CorvaEngine::Object* target, const char* method, ListenerMode mode)
{
    StoredListener* stored = StoredListener::New();
    stored->m_Target = target;
    stored->m_MethodName = System::String::New(method);
    stored->m_Mode = mode;
    event.m_StoredListeners->m_Calls->Add(stored);
    return stored;
}

// Every stored value of an event's listeners, as text.
std::string Describe(const CorvaEventBase* event, const System::Object* receiver, const System::Object* transform)
{
    // A missing event becomes text too, so a failed load shows up as a readable difference instead
    // of a crash.
    if (event == nullptr)
        return "null";
    // Objects are named by their role and not by address. That is what lets the description of the
    // source scene equal that of a loaded one, whose objects are different.
    auto reference = [&](const System::Object* object) -> std::string {
        return object == nullptr     ? "null"
               : object == receiver  ? "receiver"
               : object == transform ? "transform"
                                     : "other";
    };
    std::string text;
    const StoredListenerList::Calls* calls = event->m_StoredListeners->m_Calls;
    for (int32_t i = 0; i < calls->Count(); ++i)
    {
        const StoredListener* stored = (*calls)[i];
        const ListenerArgument* a = stored->m_Arguments;
        // Numbers go through to_string, so a float has six decimals: -1.25 is written as
        // -1.250000. The mode is written as its number.
        text += "[" + reference(stored->m_Target) + " " + System::String::ToUtf8(stored->m_MethodName) + " " +
                std::to_string(int(stored->m_Mode)) + " " + std::to_string(stored->m_ActiveState) + " " +
                reference(a->m_ObjectArgument) + " '" + System::String::ToUtf8(a->m_ObjectArgumentTypeName) + "' " +
                std::to_string(a->m_IntArgument) + " " + std::to_string(a->m_FloatArgument) + " '" +
                System::String::ToUtf8(a->m_StringArgument) + "' " + std::to_string(a->m_BoolArgument) + "]";
    }
    return text;
}

// Renames every node of the name, as an older writer would have named it.
void RenameNodes(TypeTree& tree, TypeTreeCursor node, const char* current, const char* former)
{
    // Starts at the children, so the node passed in keeps its name. The walk goes on below a
    // renamed child, which reaches nested nodes of the same name.
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        if (std::strcmp(child.Name(), current) == 0)
            tree.SetFieldName(child, former);
        RenameNodes(tree, child, current, former);
    }
}

class PersistentEventFileTest : public ScriptBehaviourTests::ScriptSceneTest
{
protected:
    // Both images are needed: one holds the engine's event classes, the other the scripts of these
    // tests.
    PersistentEventFileTest() : ScriptSceneTest(std::vector<std::string>{kCorvaEngineImageName, kEventImageName})
    {
        // The record of calls is shared between tests, so it is emptied before and after each one.
        Calls().clear();
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    ~PersistentEventFileTest() override
    {
        // The reverse of the constructor: the read manager goes while the file system is still
        // there.
        DestroyAsyncReadManager();
        DestroyFileSystem();
        Calls().clear();
    }

    // Plain pointers without ownership. After a load a member is null when its object is missing
    // or has another type, and the rest hold until Unload.
    struct Scene
    {
        MonoScript* receiverScript = nullptr;
        MonoScript* holderScript = nullptr;
        GameObject* gameObject = nullptr;
        MonoBehaviour* receiver = nullptr;
        MonoBehaviour* holder = nullptr;
    };

    MonoScript* NewScript(const char* className)
    {
        MonoScript* script = Track(NewTestObject<MonoScript>());
        script->SetName(className);
        script->SetNames(className, "EventTests", kEventImageName);
        // Finds the class from the names set above, so it has to come after them.
        script->AfterLoad(0);
        return script;
    }

    // Another holder class can be put in, which the loading thread test uses for its probe. The
    // receiver is added to the game object before the holder.
    Scene BuildScene(const char* holderClass = "EventHolder")
    {
        Scene scene;
        scene.receiverScript = NewScript("Receiver");
        scene.holderScript = NewScript(holderClass);
        scene.gameObject = NewGameObject("Loaded");
        auto addBehaviour = [&](MonoScript* script)
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
                Track(CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault)));
            // The script is what decides the class of the managed instance, which the tests later
            // fetch with GetInstance.
            behaviour->SetScript(PPtr<MonoScript>(script));
            scene.gameObject->AddComponentInternal(behaviour);
            return behaviour;
        };
        scene.receiver = addBehaviour(scene.receiverScript);
        scene.holder = addBehaviour(scene.holderScript);
        return scene;
    }

    // How the file describes its types: not at all, with the current field names, or with former
    // ones. The values also index kTreeNames, so the two must keep the same order.
    enum class Trees
    {
        None,
        Matching,
        Former,
        FormerEnabled,
    };

    // The former names a field of the events reads, all used at once (the
    // call state's second former name in a tree of its own).
    static void UseFormerNames(TypeTree& tree, bool secondEnabledName)
    {
        // Names alone are changed; the stored bytes stay as the current writer lays them out.
        // m_BoolArgument is not listed and keeps its name.
        const std::pair<const char*, const char*> renames[] = {
            {"m_StoredListeners", "m_PersistentListeners"},
            {"m_Calls", "m_Listeners"},
            {"m_Target", "instance"},
            {"m_MethodName", "methodName"},
            {"m_Mode", "mode"},
            {"m_Arguments", "arguments"},
            {"m_ActiveState", secondEnabledName ? "m_Enabled" : "enabled"},
            {"m_ObjectArgument", "objectArgument"},
            {"m_ObjectArgumentTypeName", "objectArgumentAssemblyTypeName"},
            {"m_IntArgument", "intArgument"},
            {"m_FloatArgument", "floatArgument"},
            {"m_StringArgument", "stringArgument"},
        };
        // Each pass walks the whole tree. No former name equals a current one in the list, so a
        // later pass can't rename a node twice and the order of the pairs doesn't matter.
        for (const auto& [current, former] : renames)
            RenameNodes(tree, tree.Root(), current, former);
    }

    static std::vector<uint8_t> Write(const Scene& scene, bool bigEndian, Trees trees)
    {
        SerializedFileWriterSettings settings;
        settings.bigEndian = bigEndian;
        settings.typeTrees = trees != Trees::None;
        SerializedFileWriter writer(settings);
        writer.AddObject(*scene.receiverScript, kReceiverScriptID);
        writer.AddObject(*scene.holderScript, kHolderScriptID);
        writer.AddObject(*scene.gameObject, kGameObjectID);
        writer.AddObject(*scene.gameObject->GetTransformPtr(), kTransformID);
        // Both behaviours are of the same native type. The script type ties each to the ID of its
        // own script, so the file can describe their different fields.
        writer.AddObject(*scene.receiver, kReceiverID, writer.AddScriptType(0, kReceiverScriptID));
        writer.AddObject(*scene.holder, kHolderID, writer.AddScriptType(0, kHolderScriptID));
        // Has to follow the AddObject calls, which bring in the types, and come before the write.
        // A type may have no tree.
        if (trees == Trees::Former || trees == Trees::FormerEnabled)
            for (SerializedFileWriter::Type& type : writer.GetTypes())
                if (type.tree != nullptr)
                    UseFormerNames(*type.tree, trees == Trees::FormerEnabled);
        std::vector<uint8_t> bytes;
        // An expectation and not an assert, because an assert returns without a value and can't be
        // used in a function that has a result.
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        return bytes;
    }

    // The path is the same for each load, so the scene loaded before must be unloaded first.
    Scene Load(const std::vector<uint8_t>& bytes, bool threaded)
    {
        const ScriptBehaviourTests::MemorySceneFile::Objects objects =
            m_File.Load("mem:/events/scene.assets", bytes, threaded);
        Scene scene;
        // A cast of null or of an object of another type gives null. The callers assert on the
        // members they need.
        scene.receiverScript = dynamic_cast<MonoScript*>(objects[kReceiverScriptID]);
        scene.holderScript = dynamic_cast<MonoScript*>(objects[kHolderScriptID]);
        scene.gameObject = dynamic_cast<GameObject*>(objects[kGameObjectID]);
        scene.receiver = dynamic_cast<MonoBehaviour*>(objects[kReceiverID]);
        scene.holder = dynamic_cast<MonoBehaviour*>(objects[kHolderID]);
        return scene;
    }

    void Unload() { m_File.Unload(); }

private:
    ScriptBehaviourTests::MemorySceneFile m_File;
};
} // namespace

// A script's events and their stored listeners (every mode and argument
// kind, references to a component and a transform) survive a file without
// and with type trees, in both byte orders, loaded here and on a loading
// thread, and under every former field name; after the load they raise to
// the loaded targets, and written again they give the same file.
TEST_F(PersistentEventFileTest, StoredListenersSurviveAFileAndRaiseAfterLoad)
{
    // Takes up the log entries made during the test; they are not checked.
    ScriptingTests::LogEntries quiet;
    Scene source = BuildScene();
    Receiver* receiver = static_cast<Receiver*>(source.receiver->GetInstance());
    EventHolder* holder = static_cast<EventHolder*>(source.holder->GetInstance());
    ASSERT_NE(receiver, nullptr);
    ASSERT_NE(holder, nullptr);
    // Each recorded call ends with the tag, as in "@8", so the calls also prove that the
    // receiver's own field was loaded.
    receiver->tag = 8;
    // The event's argument is a managed reference, so the native transform needs its wrapper.
    // Describe recognizes it by the same pointer.
    System::Object* transform = GetOrCreateScriptingWrapper(source.gameObject->GetTransformPtr());

    holder->plain = NewEvent<CorvaEvent<>>();
    AddStored(*holder->plain, receiver, "OnPlain", ListenerMode::NoArgument);
    StoredListener* withObject = AddStored(*holder->plain, receiver, "OnTransform", ListenerMode::ObjectArgument);
    withObject->m_Arguments->m_ObjectArgument = static_cast<CorvaEngine::Object*>(transform);
    withObject->m_Arguments->m_ObjectArgumentTypeName = System::String::New(
        "CorvaEngine.Transform, CorvaEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    // A listener that is switched off must survive the file but not be raised. This is why OnPlain
    // appears once in the expected calls though it is stored twice.
    StoredListener* off = AddStored(*holder->plain, receiver, "OnPlain", ListenerMode::NoArgument);
    off->m_ActiveState = kCallStateOff;
    StoredListener* flag = AddStored(*holder->plain, receiver, "OnFlag", ListenerMode::BoolArgument);
    flag->m_Arguments->m_BoolArgument = true;
    StoredListener* number = AddStored(*holder->plain, receiver, "OnFloat", ListenerMode::FloatArgument);
    number->m_Arguments->m_FloatArgument = -1.25f;

    holder->onInt = NewEvent<IntEvent>();
    // This listener passes on the value given to Invoke, 3 below. The next one ignores that value
    // and passes its stored -40.
    AddStored(*holder->onInt, receiver, "OnInt", ListenerMode::FromEvent);
    StoredListener* stored = AddStored(*holder->onInt, receiver, "OnInt", ListenerMode::IntArgument);
    stored->m_Arguments->m_IntArgument = -40;

    holder->onText = NewEvent<TextEvent>();
    StoredListener* text = AddStored(*holder->onText, receiver, "OnText", ListenerMode::StringArgument);
    // The text ends in a three-byte UTF-8 character, so a loss outside ASCII would show.
    text->m_Arguments->m_StringArgument = System::String::New("stored \xe2\x9c\x93");
    AddStored(*holder->onText, receiver, "OnText", ListenerMode::FromEvent);

    // Saving trims the stored type name.
    const std::string expectedPlain = [&]
    {
        // Taken before the first write, with the full name just set above, so the find can't miss.
        // One listener carries that name, so a single replacement is enough.
        std::string described = Describe(holder->plain, receiver, transform);
        const std::string full =
            "CorvaEngine.Transform, CorvaEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
        described.replace(described.find(full), full.size(), "CorvaEngine.Transform, CorvaEngine");
        return described;
    }();
    const std::string expectedInt = Describe(holder->onInt, receiver, transform);
    const std::string expectedText = Describe(holder->onText, receiver, transform);
    // The calls follow the order in which the events are raised, then the order of their
    // listeners: four from plain, two from onInt and two from onText.
    const Strings expectedCalls = {
        "OnPlain @8",   "OnTransform Transform @8",        "OnFlag true @8",    "OnFloat -1.250000 @8", "OnInt 3 @8",
        "OnInt -40 @8", "OnText 'stored \xe2\x9c\x93' @8", "OnText 'raised' @8"};

    // Four kinds of tree, two byte orders and two ways of loading make sixteen loads of the same
    // scene.
    for (const Trees trees : {Trees::None, Trees::Matching, Trees::Former, Trees::FormerEnabled})
        for (bool bigEndian : {false, true})
        {
            const std::vector<uint8_t> bytes = Write(source, bigEndian, trees);
            // With this variable set, the files are also saved to that folder. The names match the
            // seeds read by the damaged file test: big-endian with Trees::Former gives
            // "events-big-endian-former-names".
            if (const char* folder = std::getenv("CORVA_SCRIPT_CORPUS_OUT"))
            {
                static const char* const kTreeNames[] = {"", "-trees", "-former-names", "-former-enabled"};
                std::ofstream out(std::string(folder) + (bigEndian ? "/events-big-endian" : "/events") +
                                      kTreeNames[int(trees)],
                                  std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
            }
            for (bool threaded : {false, true})
            {
                SCOPED_TRACE(std::string(bigEndian ? "big-endian" : "little-endian") + (threaded ? ", threaded" : "") +
                             " trees " + std::to_string(int(trees)));
                const Scene loaded = Load(bytes, threaded);
                ASSERT_NE(loaded.receiver, nullptr);
                ASSERT_NE(loaded.holder, nullptr);
                Receiver* readReceiver = static_cast<Receiver*>(loaded.receiver->GetInstance());
                EventHolder* read = static_cast<EventHolder*>(loaded.holder->GetInstance());
                ASSERT_NE(readReceiver, nullptr);
                ASSERT_NE(read, nullptr);
                // The loaded scene has a transform of its own, so Describe needs that one's
                // wrapper and not the source's.
                System::Object* readTransform = GetOrCreateScriptingWrapper(loaded.gameObject->GetTransformPtr());
                EXPECT_EQ(Describe(read->plain, readReceiver, readTransform), expectedPlain);
                EXPECT_EQ(Describe(read->onInt, readReceiver, readTransform), expectedInt);
                EXPECT_EQ(Describe(read->onText, readReceiver, readTransform), expectedText);
                ASSERT_NE(read->onInt, nullptr);
                // Describe leaves out the event's own type name. It keeps its full form, while the
                // type name of an object argument was shortened on saving.
                EXPECT_EQ(
                    System::String::ToUtf8(read->onInt->m_TypeName),
                    "EventTests.IntEvent, PersistentEvents, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");

                // The record still holds the calls of the previous round.
                Calls().clear();
                ASSERT_NE(read->plain, nullptr);
                ASSERT_NE(read->onText, nullptr);
                read->plain->Invoke(nullptr);
                read->onInt->Invoke(3);
                read->onText->Invoke(System::String::New("raised"));
                EXPECT_EQ(Calls(), expectedCalls);

                // A file with former names is left out, because writing the loaded scene again
                // would use the current names and give different bytes.
                if (trees == Trees::None || trees == Trees::Matching)
                {
                    EXPECT_EQ(Write(loaded, bigEndian, trees), bytes);
                }
                Unload();
            }
        }
}

// A thread that never attached loads a file: the game object's read makes
// its script components (their instances) before their own reads, and each
// instance's allocation must find the thread attached, for a collection may
// start in it. The probe collects at once where the thread is known.
TEST_F(PersistentEventFileTest, ScriptsMadeOnAnUnattachedLoadingThreadAttachItBeforeAllocating)
{
    ScriptingTests::LogEntries quiet;
    Scene source = BuildScene("LoadingProbe");
    LoadingProbe* probe = static_cast<LoadingProbe*>(source.holder->GetInstance());
    ASSERT_NE(probe, nullptr);
    probe->mark = 41;
    const std::vector<uint8_t> bytes = Write(source, false, Trees::None);
    // Reset once the source scene is built and written, so that the counters show the load alone.
    LoadingProbe::offMainThread = 0;
    LoadingProbe::onUnknownThread = 0;

    const Scene loaded = Load(bytes, true);
    // The scene has one probe, made once on the loading thread. The next line demands that the
    // runtime knew that thread at the time.
    EXPECT_EQ(LoadingProbe::offMainThread.load(), 1);
    EXPECT_EQ(LoadingProbe::onUnknownThread.load(), 0);
    ASSERT_NE(loaded.holder, nullptr);
    const LoadingProbe* read = static_cast<const LoadingProbe*>(loaded.holder->GetInstance());
    ASSERT_NE(read, nullptr);
    // The value from the file reached the instance that was made before the behaviour's own read.
    EXPECT_EQ(read->mark, 41);
    ASSERT_NE(loaded.receiver, nullptr);
    EXPECT_NE(loaded.receiver->GetInstance(), nullptr);
    Unload();
}

// The serialized-file corpus's event seeds, and damaged copies of them,
// load or are refused cleanly.
TEST_F(PersistentEventFileTest, DamagedEventFilesLoadOrAreRefusedCleanly)
{
    ScriptingTests::LogEntries quiet;
    for (const char* name :
         {"events", "events-big-endian", "events-trees", "events-big-endian-trees", "events-former-names",
          "events-big-endian-former-names", "events-former-enabled", "events-big-endian-former-enabled"})
    {
        SCOPED_TRACE(name);
        std::ifstream in(std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus" / name,
                         std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<uint8_t> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A seed that can't be opened gives an empty vector as well, so a missing file fails here
        // instead of passing unnoticed.
        ASSERT_FALSE(seed.empty());
        // The undamaged seed goes first. No result is checked here or below, as a load and a
        // refusal are both fine; what must not happen is a crash.
        ExerciseSerializedFileReader(seed.data(), seed.size());
        for (size_t i = 0; i < seed.size(); i += 5)
        {
            // A fresh copy each time, so that one byte is wrong per run. Every fifth byte is
            // tried, which keeps the number of runs down.
            std::vector<uint8_t> broken = seed;
            // The XOR flips four bits, so the byte is sure to change: 0x00 becomes 0x5A and 0xFF
            // becomes 0xA5.
            broken[i] ^= 0x5A;
            ExerciseSerializedFileReader(broken.data(), broken.size());
        }
    }
}
} // namespace EventTests
