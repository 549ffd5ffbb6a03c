// Start-up runs once per process: every case here re-runs itself in a child
// process of its own and starts (and tears down) the engine there.
#include "Runtime/Player/PlayerStartup.h"

#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Object.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Sprite.h"
#include "Runtime/Graphics/Texture/BuiltinTextures.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Player/BatchDelete.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerPause.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Player/PlayerShutdown.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Core/Memory/ChildProcess.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"
#include "tests/TestSupport/RecordingGfxDevice.h"
#include "tests/TestSupport/SharedBuilds.h"
#include "tests/TestSupport/TestPaths.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
using testing_child::DelegateToChild;

// Filled by the module, scripting and initialization hooks of the start-up test. It is a global
// because those hooks are functions or lambdas without captures.
std::vector<std::string> g_Steps;

// A fresh folder, removed again at the end.
class TemporaryFolder
{
public:
    // Leaves the path empty when the folder cannot be created.
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-startup-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    // The error code overload is used so that a failed removal does not throw out of the
    // destructor.
    ~TemporaryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Ends a started engine in the required order: the engine with its objects first, then the runtime
// it stands on. Forced, so no listener can refuse it.
void TearDownEngine()
{
    PlayerCleanup(true);
    PlayerCleanupRuntime();
}

// Starts and stops the runtime twice in a row. The counters and the unchanged file system pointer
// show that the repeated calls have no effect.
TEST(PlayerStartupTest, TheRuntimeStartsAndStopsOncePerStart)
{
    if (DelegateToChild({}))
        return;
    // Static, since the registered functions have no captures to reach local variables through.
    static int s_Initialized = 0;
    static int s_CleanedUp = 0;
    // Registered before the start, so the first PlayerInitRuntime runs the first function, and the
    // matching cleanup runs the second.
    RegisterRuntimeInitializeAndCleanup::Register([](void*) { ++s_Initialized; }, [](void*) { ++s_CleanedUp; });
    EXPECT_FALSE(IsRuntimeInitialized());
    PlayerInitRuntime();
    FileSystem* fileSystem = GetFileSystem();
    ASSERT_NE(nullptr, fileSystem);
    EXPECT_NE(nullptr, fileSystem->GetLocalHandler());
    PlayerInitRuntime();
    EXPECT_EQ(fileSystem, GetFileSystem()) << "a second start does nothing";
    EXPECT_EQ(1, s_Initialized);
    EXPECT_TRUE(IsRuntimeInitialized());

    PlayerCleanupRuntime();
    EXPECT_EQ(nullptr, GetFileSystem());
    EXPECT_EQ(1, s_CleanedUp);
    PlayerCleanupRuntime();
    EXPECT_EQ(1, s_CleanedUp) << "a second cleanup does nothing";
    EXPECT_FALSE(IsRuntimeInitialized());
}

// A way to spoil the Data folder and the console text that the failing start must write.
struct FailureCase
{
    const char* name;
    // Fills the Data folder (or leaves it out).
    void (*prepare)(const std::string& data);
    // With "@" for the Data folder.
    const char* console;
};

void PrintTo(const FailureCase& failure, std::ostream* out)
{
    *out << failure.name;
}

// Replaces the first "@" with the folder, which is only known at run time. A text without one
// comes back unchanged.
std::string WithFolder(std::string text, const std::string& folder)
{
    const size_t at = text.find('@');
    if (at != std::string::npos)
        text.replace(at, 1, folder);
    return text;
}

// A globalgamemanagers whose first object is of the class T.
template <class T> void WriteManagerFileOf(const std::string& data)
{
    std::filesystem::create_directories(data);
    // Needs the engine classes to be registered, which is why this runs from a hook inside the
    // start and not before it.
    Object* object = CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    SerializedFileWriter writer;
    writer.AddObject(*object, 1);
    // The result is kept until the object has been destroyed and is checked after that.
    const bool written = writer.WriteToFile((data + "/globalgamemanagers").c_str());
    DestroySingleObject(object);
    EXPECT_TRUE(written);
}

// An empty and a missing folder give the same message, as both lack the managers file. A file that
// cannot be read and one whose first object is of another class both fail at the first manager,
// index 0.
const FailureCase kFailureCases[] = {
    {"EmptyDataFolder", [](const std::string& data) { std::filesystem::create_directories(data); },
     "No GlobalGameManagers file was found at @, quitting player!\n"},
    {"MissingDataFolder", [](const std::string&) {}, "No GlobalGameManagers file was found at @, quitting player!\n"},
    {"CorruptManagers",
     [](const std::string& data)
     {
         std::filesystem::create_directories(data);
         std::ofstream(data + "/globalgamemanagers") << "not a serialized file";
     },
     "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings (internal index #0)."},
    {"FirstManagerOfAnotherClass", &WriteManagerFileOf<TagManager>,
     "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings (internal index #0)."},
};

class PlayerStartupFailureTest : public testing::TestWithParam<FailureCase>
{
};

// Lets the start fail on bad data, then checks that the engine had come up before the failure and
// that the normal cleanup takes it down completely.
TEST_P(PlayerStartupFailureTest, TheStartFailsWithItsConsoleLineAfterTheEngineStarted)
{
    if (DelegateToChild({}))
        return;
    TemporaryFolder folder;
    PlayerInitRuntime();
    // The hook has no captures, so the folder and the function to call reach it through these
    // statics.
    static std::string s_Data;
    s_Data = folder.path + "/Data";
    // The files are written from inside the start, once InitializeEngine
    // has registered the classes and before the folder is looked at.
    static void (*s_Prepare)(const std::string&);
    s_Prepare = GetParam().prepare;
    // Registered before the start so that it runs as part of InitializeEngine.
    GetGlobalCallbacks().moduleInitializeHooks.Register([] { s_Prepare(s_Data); });
    const std::string& data = s_Data;
    // Installed before the start, so the lines written during it are collected.
    LogCapture capture;
    const bool started = PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(folder.path.c_str()));
    EXPECT_FALSE(started);
    // Searches for the text instead of comparing everything, since the start writes other lines as
    // well.
    EXPECT_NE(std::string::npos, capture.Text().find(WithFolder(GetParam().console, data))) << capture.Text();
    // InitializeEngine ran before the check.
    EXPECT_NE(nullptr, GetPlayerLoopTable().slots[0]);
    EXPECT_NE(nullptr, GetAsyncReadManager());
    EXPECT_TRUE(IsBatchDeleteThreadRunning());
    // A failed start does not clean up after itself: the read manager and the deletion thread were
    // still there above, so the caller has to tear the engine down.
    TearDownEngine();
    EXPECT_FALSE(IsBatchDeleteThreadRunning());
    EXPECT_EQ(nullptr, GetAsyncReadManager());
    EXPECT_EQ(nullptr, GetPersistentManagerPtr());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerStartupFailureTest, testing::ValuesIn(kFailureCases),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// A file holding one sprite of that name at local file ID 1.
void WriteSpriteFile(const std::string& path, const char* name)
{
    // Creates the missing folders on the way, so callers can name a file in a subfolder directly.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    Sprite* sprite =
        static_cast<Sprite*>(CreateObjectFromType(&TypeRecords::Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->Reset();
    sprite->SetName(name);
    SerializedFileWriter writer;
    writer.AddObject(*sprite, 1);
    EXPECT_TRUE(writer.WriteToFile(path.c_str()));
    // The object was only needed for writing; with it gone, a later lookup has to load the sprite
    // from the file.
    DestroySingleObject(sprite);
}

// Turns a path and the local ID 1 into an instance ID and resolves it, which loads the object. The
// sprite's name tells the caller which file was really opened; "(nothing)" means that no object
// was found.
std::string LoadedSpriteName(const char* path)
{
    const int32_t id = GetPersistentManager().InstanceIDFromPathAndLocalID(path, 1);
    Object* object = PPtr<Object>(id).Resolve();
    return object != nullptr ? object->GetName() : "(nothing)";
}

// The engine up with the folder's Data as the current directory and the extra
// built-in file written there under its own path; answers the Data folder.
std::string StartInDataFolderWithExtraFile(const TemporaryFolder& folder)
{
    const std::string data = folder.path + "/Data";
    PlayerInitRuntime();
    // The built-in files are looked up by relative paths, so the current directory decides where
    // they are found.
    GetFileSystem()->SetCurrentDirectory(data.c_str());
    InitPersistentManager();
    InitializeEngine();
    // Comes after InitializeEngine, because creating a sprite needs its class to be registered.
    WriteSpriteFile(data + "/Resources/corva_builtin_extra", "extra");
    return data;
}

// Checks that the default resources are found under their library name, although the file lies
// directly in the Data folder, and that an earlier remapping of the extra file wins.
TEST(PlayerStartupTest, TheBuiltinFilesAreRemappedUnderTheirNames)
{
    if (DelegateToChild({}))
        return;
    TemporaryFolder folder;
    const std::string data = StartInDataFolderWithExtraFile(folder);
    WriteSpriteFile(data + "/corva default resources", "default");
    WriteSpriteFile(data + "/Kept/extra", "kept extra");

    // A remapping made before is kept.
    GetPersistentManager().SetPathRemap("library/corva default resources", "");
    // Points to a file with a different sprite, so the result tells the kept remapping ("kept
    // extra") from the standard one ("extra").
    GetPersistentManager().SetPathRemap("resources/corva_builtin_extra", "Kept/extra");
    RegisterBuiltinResourceFiles(core::string(folder.path.c_str()));
    EXPECT_EQ("default", LoadedSpriteName("library/corva default resources"));
    EXPECT_EQ("default", LoadedSpriteName("Library/Corva Default Resources")) << "names compare ignoring case";
    EXPECT_EQ("kept extra", LoadedSpriteName("resources/corva_builtin_extra"));
    TearDownEngine();
}

// Registers the built-in files without any earlier remapping and expects the extra file to be
// found despite the different case.
TEST(PlayerStartupTest, TheExtraFileIsOpenedUnderItsPathAsWritten)
{
    if (DelegateToChild({}))
        return;
    TemporaryFolder folder;
    StartInDataFolderWithExtraFile(folder);
    RegisterBuiltinResourceFiles(core::string(folder.path.c_str()));
    // The file on this case-sensitive disk has a capital R; the name has none.
    EXPECT_EQ("extra", LoadedSpriteName("resources/corva_builtin_extra"));
    TearDownEngine();
}

// Acts as a module: notes its own call and adds one hook to each of three lists. The extra hook is
// registered but not run by the start or the cleanup.
void RecordingRegistrar(GlobalCallbacks& callbacks)
{
    g_Steps.push_back("registrar");
    callbacks.moduleExtraHooks.Register([] { g_Steps.push_back("extra hook"); });
    callbacks.moduleInitializeHooks.Register([] { g_Steps.push_back("initialize hook"); });
    callbacks.moduleCleanupHooks.Register([] { g_Steps.push_back("cleanup hook"); });
}

// Records the whole of InitializeEngine and then of CleanupEngine. Some hooks also check what
// already exists when they run, which pins them to a place between the engine's own steps.
TEST(PlayerStartupTest, InitializeEngineRunsItsStepsInOrderAndRegistersModulesOnce)
{
    if (DelegateToChild({}))
        return;
    PlayerInitRuntime();
    // The same registrar is listed twice, so its hooks are registered twice and show up in pairs;
    // registering the modules a second time would make four of each.
    static const ModuleRegistrar kRegistrars[] = {&RecordingRegistrar, &RecordingRegistrar};
    GetModuleRegistrarList() = ModuleRegistrarList{kRegistrars, 2};
    PlayerScriptingInterface scripting;
    scripting.createExecutionOrderTable = []
    {
        // The deletion thread runs and the classes are numbered by now; the read manager comes later.
        g_Steps.push_back(IsBatchDeleteThreadRunning() && TypeRecords::GameObject.runtimeTypeIndex != 0
                              ? "order table"
                              : "order table too early");
        // An upper bound for this step: the table is made before the read manager exists.
        EXPECT_EQ(nullptr, GetAsyncReadManager());
    };
    scripting.createAttributeAllocator = [] { g_Steps.push_back("attribute allocator"); };
    scripting.destroyAttributeAllocator = [] { g_Steps.push_back("free attribute allocator"); };
    scripting.destroyExecutionOrderTable = [] { g_Steps.push_back("free order table"); };
    SetPlayerScriptingInterface(scripting);
    // Added after PlayerInitRuntime, which has already run its functions, so it is left for
    // InitializeEngine to pick up.
    RegisterRuntimeInitializeAndCleanup::Register([](void*) { g_Steps.push_back("pending initialization"); }, nullptr);
    static GlobalCallbacks* s_Record = nullptr;
    GetGlobalCallbacks().moduleRegisterHooks.Register(
        [](GlobalCallbacks& record)
        {
            s_Record = &record;
            // By now the read manager exists and the expected manager types are resolved;
            // otherwise the entry says "too early".
            g_Steps.push_back(GetAsyncReadManager() != nullptr && GetManagerTable().expectedTypes[0] != nullptr
                                  ? "register hook"
                                  : "register hook too early");
        });
    // Registered before the start and thus ahead of the registrars' hooks, which explains its
    // place in front of them. It must run before the player loop table is filled.
    GetGlobalCallbacks().moduleInitializeHooks.Register(
        [] { g_Steps.push_back(GetPlayerLoopTable().slots[0] == nullptr ? "own hook" : "own hook too late"); });

    EXPECT_TRUE(InitializeEngine());
    // The hook was given the global record itself and not a copy.
    EXPECT_EQ(&GetGlobalCallbacks(), s_Record);
    EXPECT_TRUE(GetGlobalCallbacks().modulesRegistered);
    EXPECT_EQ(2u, GetGlobalCallbacks().moduleExtraHooks.GetNumRegistered());
    EXPECT_NE(nullptr, GetPlayerLoopTable().slots[0]);
    EXPECT_EQ((std::vector<std::string>{"order table", "attribute allocator", "registrar", "registrar",
                                        "pending initialization", "register hook", "own hook", "initialize hook",
                                        "initialize hook"}),
              g_Steps);

    // The engine cleanup asks for the modules again; they were registered.
    g_Steps.clear();
    // Called directly instead of through PlayerCleanup, so only the engine's own part is recorded.
    // No "registrar" entry may appear, since the modules are already registered.
    CleanupEngine();
    EXPECT_EQ(
        (std::vector<std::string>{"free attribute allocator", "free order table", "cleanup hook", "cleanup hook"}),
        g_Steps);
    EXPECT_FALSE(IsBatchDeleteThreadRunning()) << "stopped at the end of the engine cleanup";
    SetPlayerScriptingInterface(PlayerScriptingInterface());
    // The rest of PlayerCleanup: the engine itself is cleaned up already.
    DestroyAsyncReadManager();
    PlayerCleanupRuntime();
}

// Starts and cleans up the graphics twice each. The line count is taken after the second start, so
// anything it wrote would show.
TEST(PlayerStartupTest, ASecondGraphicsStartReturnsAtOnce)
{
    if (DelegateToChild({}))
        return;
    PlayerInitRuntime();
    InitializeEngine();
    LogCapture capture;
    EXPECT_TRUE(InitializeEngineGraphics());
    EXPECT_TRUE(IsEngineGraphicsInitialized());
    EXPECT_TRUE(InitializeEngineGraphics());
    // Without a built-in resources file the error shader is missing: at
    // start-up, then twice more for the missing material (its reset and its
    // build), which then reports once that it draws nothing.
    ASSERT_EQ(5u, capture.lines.size()) << capture.Text();
    EXPECT_EQ(0u, capture.lines[4].text.find("Material '' has no shader and the error shader is missing"))
        << capture.lines[4].text;
    EXPECT_EQ(0u, capture.lines[0].text.find("Initialize engine version: ")) << capture.lines[0].text;
    EXPECT_EQ(0u, capture.lines[1].text.find(
                      "The resource Internal-ErrorShader.shader could not be loaded from the resource file!"))
        << capture.lines[1].text;
    // Returns true whether or not there was something to clean up, as the second call shows.
    EXPECT_TRUE(CleanupEngineGraphics());
    EXPECT_FALSE(IsEngineGraphicsInitialized());
    EXPECT_TRUE(CleanupEngineGraphics()) << "nothing left to do";
    TearDownEngine();
}

// Installs a recording device and checks that the white texture exists and is bound in the device
// state under its texture ID.
TEST(PlayerStartupTest, TheGraphicsStartMakesTheBuiltinTexturesOnTheDevice)
{
    if (DelegateToChild({}))
        return;
    PlayerInitRuntime();
    InitializeEngine();
    {
        RecordingGfxDevice device;
        // Declared after the device, so it is destroyed first and the device is no longer
        // installed when it goes away.
        ScopedGfxDevice installed(&device);
        EXPECT_TRUE(InitializeEngineGraphics());
        EXPECT_TRUE(builtintex::AreBuiltinTexturesInitialized());
        ASSERT_NE(nullptr, builtintex::GetWhiteTexture());
        EXPECT_EQ(builtintex::GetWhiteTexture(),
                  Texture::FindTextureByID(TextureID(uint32_t(device.GetCachedState().builtinTextures[0].fields[0]))))
            << "property \"white\" bound";
    }
    TearDownEngine();
}

// Sets up capabilities that the check must refuse and expects the graphics start to return false
// with one line naming the GPU.
TEST(PlayerStartupTest, AGPUThatIsNotGoodEnoughFailsTheGraphicsStart)
{
    if (DelegateToChild({}))
        return;
    PlayerInitRuntime();
    InitializeEngine();
    {
        // An OpenGL ES 3 device whose driver reports no version.
        RecordingGfxDevice device;
        device.SetRendererForTest(kRendererOpenGLES3x);
        ScopedGfxDevice installed(&device);
        // Changed after the device was installed and before the start, which reads these values
        // for its check and its message.
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.rendererString = "Old GPU";
        caps.gles.level = 2;
        LogCapture capture;
        EXPECT_FALSE(PlayerInitEngineGraphics());
        // The version, the missing error shader (no built-in resources here)
        // with the missing material's three lines, the refusal.
        ASSERT_EQ(6u, capture.lines.size()) << capture.Text();
        // The five lines known from a start without built-in resources come first, so the refusal
        // has index 5.
        EXPECT_EQ(
            "PlayerInitEngineGraphics: GPU not supported; Your GPU (Old GPU) or driver doesn't support OpenGL ES 3\n",
            capture.lines[5].text);
    }
    TearDownEngine();
}

// The data builder's folder, started, run and torn down the way the shell does.
TEST(PlayerStartupTest, AFullStartAndCleanupOnBuiltData)
{
    if (DelegateToChild({}))
        return;
    TemporaryFolder folder;
    const std::string data = folder.path + "/Data";
    // Stops the test when the data could not be built, since nothing after it can work without the
    // files.
    ASSERT_EQ(0, BuildOrCopyDataBundle(CORVA_DATABUILD_PROGRAM, folder.path));

    PlayerInitRuntime();
    LogCapture capture;
    ASSERT_TRUE(PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(folder.path.c_str())));
    ASSERT_TRUE(PlayerInitEngineGraphics()) << capture.Text();
    EXPECT_NE(nullptr, GetGameManager(kManagerPlayerSettings));
    EXPECT_NE(nullptr, GetGameManager(kManagerTimeManager));
    // A few frames, so that the cleanup meets an engine that has been running and not just one
    // that was started.
    for (int frame = 0; frame < 3; ++frame)
        PlayerLoop();

    EXPECT_TRUE(PlayerCleanup(true));
    EXPECT_EQ(kPlayerPausedInactive, GetPlayerPause());
    // Collects whatever still exists of the base type Object, which covers every class; after the
    // cleanup there must be nothing.
    dynamic_array<int32_t> left(kMemTempAlloc);
    FindInstanceIDsOfType(&TypeRecords::Object, left, false);
    EXPECT_TRUE(left.empty()) << left.size() << " objects left";
    for (int32_t slot = 0; slot < kManagerCount; ++slot)
        EXPECT_EQ(nullptr, GetGameManager(slot)) << slot;
    EXPECT_EQ(nullptr, GetPersistentManagerPtr());
    PlayerCleanupRuntime();
    // Only the version line reached the console, and on a machine without a
    // sound device the audio start's move to the no-sound output.
    ASSERT_GE(capture.lines.size(), 1u);
    // Starts at 1 to skip the version line. Whatever follows has to be the message about the sound
    // output.
    for (size_t i = 1; i < capture.lines.size(); ++i)
        EXPECT_EQ(0u, capture.lines[i].text.find("FMOD failed to initialize the output device, attempting to "
                                                 "initialize the null output."))
            << capture.Text();
    // At most the version line and one sound message, so that message may not be repeated either.
    EXPECT_LE(capture.lines.size(), 2u) << capture.Text();
}
} // namespace
