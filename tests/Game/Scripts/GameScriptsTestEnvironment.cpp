// The game scripts' test program: every user folder (XDG data, config and
// cache, HOME) points into a private temporary folder before anything asks
// for one, then the object model and one scripting runtime start as the
// engine starts them, with the game's own script image and a test image.

#include "tests/Game/Scripts/GameScriptsTestSupport.h"

#include "tests/Game/Scripts/GameScriptsTestImage.h"
#include "tests/TestSupport/FileBytes.h"

#include "Game/Scripts/Data/iCloudUtility.h"
#include "Game/Scripts/GameScriptsImage.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace GameScriptsTests
{
namespace
{
std::filesystem::path s_Home;

class GameScriptsTestEnvironment : public testing::Environment
{
public:
    // The order matters: the variables must point into the private folder before engine code reads
    // them, and both images must be added before the scripting runtime starts. A failed ASSERT
    // returns at once, so the later steps are skipped.
    void SetUp() override
    {
        // mkdtemp writes the unique suffix over the six X characters in place, so the pattern
        // needs writable storage and holds the real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-game-scripts-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_Home = pattern;
        // Each variable gets a subfolder of its own name, such as HOME below the private folder.
        // The subfolders are not created here.
        for (const char* variable : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            setenv(variable, (s_Home / variable).c_str(), 1);
        unsetenv("CORVA_CLOUD_STORE");
        EnsureObjectModelStarted();
        // The engine's folder helpers work through the file system.
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        SetScriptingExceptionsFatal(false);
        ASSERT_TRUE(AddGameScriptsImage());
        ASSERT_TRUE(Nakri::AddImage(kGameScriptsTestImageName, &RegisterGameScriptsTestImage));
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments));
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(s_Home, ignored);
    }
};

// Registered during static initialisation, before the tests run; GoogleTest takes ownership and
// deletes the object.
[[maybe_unused]] testing::Environment* const s_Environment =
    testing::AddGlobalTestEnvironment(new GameScriptsTestEnvironment);

template <class T> bool Is(const System::Object* value)
{
    return value->GetClass() == &Nakri::ValueTypeClass<T>::s_Class;
}
// The cast is unchecked, so Is must have returned true for the same type and value.
template <class T> T ValueOf(System::Object* value)
{
    return static_cast<Nakri::Box<T>*>(value)->GetValue();
}
// Seventeen significant digits tell any two doubles apart: 1.5 stays 1.5, while 0.1 becomes
// 0.10000000000000001.
std::string Number(double value)
{
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}
} // namespace

std::string Dump(System::Object* value)
{
    if (value == nullptr)
        return "null";
    if (value->GetClass() == System::String::StaticClass())
        return "\"" + Utf8(static_cast<System::String*>(value)) + "\"";
    if (Is<bool>(value))
        return ValueOf<bool>(value) ? "true" : "false";
    if (Is<int64_t>(value))
        return "i:" + std::to_string(ValueOf<int64_t>(value));
    if (Is<int32_t>(value))
        return "n:" + std::to_string(ValueOf<int32_t>(value));
    if (Is<double>(value))
        return "d:" + Number(ValueOf<double>(value));
    // The float widens to double first, so 0.1f shows as 0.10000000149011612.
    if (Is<float>(value))
        return "f:" + Number(ValueOf<float>(value));
    if (value->GetClass() == Game::JsonList::StaticClass())
    {
        auto* list = static_cast<Game::JsonList*>(value);
        std::string text = "[";
        for (int32_t i = 0; i < list->Count(); ++i)
            text += (i > 0 ? "," : "") + Dump((*list)[i]);
        return text + "]";
    }
    if (value->GetClass() == Game::JsonDictionary::StaticClass())
    {
        auto* dictionary = static_cast<Game::JsonDictionary*>(value);
        std::string text = "{";
        System::Collections::Generic::KeyValuePair<System::String*, System::Object*> pair{};
        bool first = true;
        // EntryCount counts slots, and a slot that GetEntry refuses is skipped. The comma
        // therefore depends on first: if slot 0 were refused, testing i > 0 would start the text
        // with a comma.
        for (int32_t i = 0; i < dictionary->EntryCount(); ++i)
        {
            if (!dictionary->GetEntry(i, &pair))
                continue;
            text += (first ? "" : ",") + Utf8(pair.key) + ":" + Dump(pair.value);
            first = false;
        }
        return text + "}";
    }
    return "<" + value->GetClass()->GetTypeName() + ">";
}

// A null class becomes a word, so a test that expected an exception and got none prints a readable
// mismatch.
std::string ClassName(const Nakri::ClassInfo* klass)
{
    return klass != nullptr ? klass->GetTypeName() : std::string("nothing");
}

// The counter yields case-1, case-2 and so on below a folder made for this run, so s_Home must
// already be set.
std::filesystem::path NewTemporaryFolder()
{
    static int made = 0;
    std::filesystem::path folder = s_Home / ("case-" + std::to_string(++made));
    std::filesystem::create_directories(folder);
    return folder;
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    return ReadWholeFileBytes(path);
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

void DestroyCloudUtilityObjects()
{
    // More than one object may have this path, so the search is repeated after each destruction
    // until it finds none.
    while (Transform* found = FindActiveTransformWithPath(Game::iCloudUtility::kObjectName))
        DestroyGameObjectHierarchy(found->GetGameObject());
}

// HOME itself is the subfolder of that name below this path, which is empty until SetUp has run.
const std::filesystem::path& PrivateHome()
{
    return s_Home;
}
} // namespace GameScriptsTests
