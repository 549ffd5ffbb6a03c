#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/ScriptObjectWriter.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ScriptBehaviourTests
{
namespace
{

// Bytes that are not UTF-8.
const std::string kText("\xff\x01 not text", 11);

enum class Variant
{
    kLittleEndian,
    kBigEndian,
    kVersion1Script,
};

const char* SeedName(Variant variant)
{
    switch (variant)
    {
    case Variant::kLittleEndian:
        return "script-assets";
    case Variant::kBigEndian:
        return "script-assets-big-endian";
    default:
        return "script-assets-version1";
    }
}

std::vector<uint8_t> ReadSeed(const std::string& name)
{
    const std::filesystem::path path = std::filesystem::path(CORVA_TEST_DATA_DIR) / "serialized-file-corpus" / name;
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A text asset (1), the script asset of Lifecycle (2) and a game object (3)
// with its Transform (4) and a script component (5) that names the script.
class ScriptFileTest : public ScriptSceneTest
{
protected:
    ScriptFileTest()
    {
        CreateFileSystem();
        CreateAsyncReadManager();
    }
    ~ScriptFileTest() override
    {
        DestroyAsyncReadManager();
        DestroyFileSystem();
    }

    std::vector<uint8_t> Build(Variant variant)
    {
        SerializedFileWriterSettings settings;
        settings.bigEndian = variant == Variant::kBigEndian;
        SerializedFileWriter writer(settings);
        ScriptObjectWriter scripts(writer);

        TextAsset* text = Track(NewTestObject<TextAsset>());
        text->SetName("Notes");
        text->SetScript(core::string(kText.data(), kText.size()));
        scripts.AddTextAsset(*text, 1);

        MonoScript* script = Track(NewTestObject<MonoScript>());
        script->SetName("Lifecycle");
        script->SetNames("Lifecycle", "Scripts", kScriptImageName);
        script->SetExecutionOrder(3);
        script->AfterLoad(0);
        scripts.AddScript(*script, 2);

        GameObject* gameObject = NewGameObject("Loaded");
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
            Track(CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault)));
        behaviour->SetScript(PPtr<MonoScript>(script));
        gameObject->AddComponentInternal(behaviour);
        writer.AddObject(*gameObject, 3);
        writer.AddObject(*gameObject->GetTransformPtr(), 4);
        EXPECT_TRUE(scripts.AddScriptComponent(*behaviour, 5));
        if (variant == Variant::kVersion1Script)
            StoreAsVersion1(writer, 2);

        std::vector<uint8_t> bytes;
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        // Kept as seeds of the serialized-file corpus when asked for.
        if (const char* folder = std::getenv("CORVA_SCRIPT_CORPUS_OUT"))
        {
            std::ofstream out(std::string(folder) + "/" + SeedName(variant), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        return bytes;
    }

    // Replaces the script asset's data and layout by those of version 1.
    static void StoreAsVersion1(SerializedFileWriter& writer, int64_t localIdentifier)
    {
        StoredScriptVersion1 stored;
        stored.name = core::string("Old");
        stored.executionOrder = 5;
        stored.className = core::string("Lifecycle");
        stored.nameSpace = core::string("Scripts");
        stored.assemblyIdentifier = core::string("Game");
        auto tree = std::make_shared<TypeTree>();
        TypeTreeBuilder builder(*tree, kNoTransferOptions);
        builder.Transfer(stored, "Base");
        dynamic_array<uint8_t> data;
        MemoryCacheWriter cacher(data);
        BinaryStreamWriter stream;
        stream.GetCacheWriter().Begin(cacher);
        stream.Transfer(stored, "Base");
        stream.GetCacheWriter().CompleteWriting();
        for (SerializedFileWriter::ObjectEntry& entry : writer.GetObjects())
            if (entry.localIdentifier == localIdentifier)
            {
                entry.data.assign(data.begin(), data.end());
                writer.GetTypes()[size_t(entry.typeIndex)].tree = tree;
            }
    }

    struct Loaded
    {
        std::string text;
        std::string assembly;
        int32_t scriptKind = 0;
        int32_t executionOrder = 0;
        bool behaviourBound = false;
        bool behaviourHasInstance = false;
    };
    Loaded Load(const std::vector<uint8_t>& bytes)
    {
        const FuzzInputFile input("mem:/scripts/scripts.assets", bytes.data(), bytes.size());
        InitPersistentManager();
        PersistentManager& persistent = GetPersistentManager();
        Object* objects[6] = {};
        for (int64_t id = 1; id <= 5; ++id)
            objects[id] = persistent.LoadObject(persistent.InstanceIDFromPathAndLocalID(input.GetPath(), id));
        Loaded loaded;
        if (objects[1] != nullptr && objects[1]->Is<TextAsset>())
        {
            const core::string& text = static_cast<TextAsset*>(objects[1])->GetScript();
            loaded.text.assign(text.data(), text.size());
        }
        MonoScript* script =
            objects[2] != nullptr && objects[2]->Is<MonoScript>() ? static_cast<MonoScript*>(objects[2]) : nullptr;
        if (script != nullptr)
        {
            loaded.assembly = script->GetAssemblyName().c_str();
            loaded.scriptKind = script->GetScriptKind();
            loaded.executionOrder = script->GetExecutionOrder();
        }
        if (objects[5] != nullptr && objects[5]->Is<MonoBehaviour>())
        {
            MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(objects[5]);
            loaded.behaviourBound = script != nullptr && behaviour->GetScriptInstanceID() == script->GetInstanceID();
            loaded.behaviourHasInstance = behaviour->GetInstance() != nullptr;
        }
        if (objects[3] != nullptr)
            DestroyObjectChecked(objects[3]);
        for (int64_t id : {1, 2})
            if (objects[id] != nullptr)
                DestroySingleObject(objects[id]);
        persistent.CloseStream(input.GetPath(), true);
        CleanupPersistentManager();
        return loaded;
    }
};
} // namespace

TEST_F(ScriptFileTest, ScriptAssetsAndAScriptComponentLoadFromAFile)
{
    const struct
    {
        Variant variant;
        const char* assembly;
        int32_t kind;
        int32_t order;
    } cases[] = {
        {Variant::kLittleEndian, kScriptImageName, kScriptKindMonoBehaviour, 3},
        {Variant::kBigEndian, kScriptImageName, kScriptKindMonoBehaviour, 3},
        // The old identifier names an assembly that is not loaded.
        {Variant::kVersion1Script, "Assembly - Game.dll", kScriptKindMissing, 5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(SeedName(c.variant));
        ScriptingTests::LogEntries quiet;
        const std::vector<uint8_t> built = Build(c.variant);
        for (const std::vector<uint8_t>& bytes : {built, ReadSeed(SeedName(c.variant))})
        {
            ASSERT_FALSE(bytes.empty());
            const Loaded loaded = Load(bytes);
            EXPECT_EQ(loaded.text, kText);
            EXPECT_EQ(loaded.assembly, c.assembly);
            EXPECT_EQ(loaded.scriptKind, c.kind);
            EXPECT_EQ(loaded.executionOrder, c.order);
            EXPECT_TRUE(loaded.behaviourBound);
            EXPECT_EQ(loaded.behaviourHasInstance, c.kind == kScriptKindMonoBehaviour);
        }
    }
}

// A component is written only with its script asset in the same file: the
// script type table can name no other.
TEST_F(ScriptFileTest, AComponentWhoseScriptIsNotInTheFileIsRefused)
{
    MonoScript* script = Track(NewTestObject<MonoScript>());
    script->SetNames("Lifecycle", "Scripts", kScriptImageName);
    script->AfterLoad(0);
    GameObject* gameObject = NewGameObject("Refused");
    MonoBehaviour* scriptless = static_cast<MonoBehaviour*>(
        Track(CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault)));
    MonoBehaviour* elsewhere = static_cast<MonoBehaviour*>(
        Track(CreateObjectFromType(&TypeRecords::MonoBehaviour, 0, kMemBaseObject, kCreateObjectDefault)));
    gameObject->AddComponentInternal(scriptless);
    gameObject->AddComponentInternal(elsewhere);
    elsewhere->SetScript(PPtr<MonoScript>(script));

    ScriptingTests::LogEntries log;
    SerializedFileWriter writer;
    ScriptObjectWriter scripts(writer);
    EXPECT_FALSE(scripts.AddScriptComponent(*scriptless, 5));
    EXPECT_FALSE(scripts.AddScriptComponent(*elsewhere, 6));
    EXPECT_TRUE(writer.GetObjects().empty());
    EXPECT_TRUE(writer.GetScriptTypes().empty());
    EXPECT_EQ(log.Count("The script component 5 does not refer to a script asset of its file"), 1);
    EXPECT_EQ(log.Count("The script component 6 does not refer to a script asset of its file"), 1);
}

TEST_F(ScriptFileTest, DamagedScriptFilesLoadOrAreRefusedWithoutACrash)
{
    ScriptingTests::LogEntries quiet;
    for (Variant variant : {Variant::kLittleEndian, Variant::kBigEndian, Variant::kVersion1Script})
    {
        const std::vector<uint8_t> bytes = Build(variant);
        for (size_t i = 0; i < bytes.size(); i += 5)
        {
            std::vector<uint8_t> broken = bytes;
            broken[i] ^= 0xA5;
            ExerciseSerializedFileReader(broken.data(), broken.size());
        }
    }
}
} // namespace ScriptBehaviourTests
