#pragma once

// The GameCenter stand-in's fixture for binding tests: its descriptions,
// store and Library under a temporary folder, its classes registered under
// the GameKit names, the scripts' answers in order,
// and the main queue and pump turned until the answers arrive.

#include "Managed/CorvaEngine/SocialPlatforms/GameCenterPlatform.h"
#include "Managed/CorvaEngine/Texture.h"
#include "Platform/GameKit/GameKitClasses.h"
#include "Platform/GameKit/GameKitStore.h"
#include "Platform/UIKit/AtomicFile.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Platform/iOS/GameCenterGameKit.h"
#include "tests/Runtime/Mono/Bindings/RenderingApiTestSupport.h"
#include "tests/TestSupport/TestPaths.h"

#include "Platform/ManagedRuntime/String.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace BindingTests::GameKitTesting
{
namespace fs = std::filesystem;
using namespace CorvaEngine::SocialPlatforms;
using namespace CorvaEngine::SocialPlatforms::Impl;
using namespace CorvaEngine::SocialPlatforms::GameCenter;
using CorvaEngine::Social;

inline std::string Utf8(System::Object* text)
{
    return text != nullptr ? System::String::ToUtf8(static_cast<System::String*>(text)) : std::string("<null>");
}

// Shared by the callbacks and emptied by the fixture's constructor, so each test counts from zero.
inline std::vector<std::string> s_Answers;

inline void RecordBool(System::Object* target, bool value)
{
    // The callback's target is the name given to Bool, so a success for "p" is recorded as
    // "p:true".
    s_Answers.push_back(Utf8(target) + (value ? ":true" : ":false"));
}
inline void RecordArray(System::Object* target, System::Object* array)
{
    // Records the length only: two elements for "a" give "a:2", an empty array "a:0" and a null
    // one "a:null".
    s_Answers.push_back(Utf8(target) + ":" +
                        (array != nullptr ? std::to_string(static_cast<System::Array*>(array)->GetLength()) : "null"));
}
inline void RecordLocalUser(System::Object* /*target*/, bool success)
{
    // Reads the user when the callback runs, so the line shows the state a script would see at
    // that moment, next to the reported success.
    LocalUser* user = Social::get_localUser();
    s_Answers.push_back(std::string(success ? "true " : "false ") +
                        (user->get_authenticated() ? "signed-in " : "out ") + Utf8(user->get_userName()) + " " +
                        Utf8(user->get_id()));
}
inline BoolCallback* Bool(const std::string& name)
{
    return BoolCallback::New(System::String::New(name.c_str()), &RecordBool);
}
inline ArrayCallback* Arrays(const char* name)
{
    return ArrayCallback::New(System::String::New(name), &RecordArray);
}

// The store's GameKit classes registered, and resolved afresh by the module,
// for the fixture's life.
struct RegisteredGameKitClasses
{
    RegisteredGameKitClasses()
    {
        gamekit::RegisterGameKitClasses();
        ResetGameKitClassesForTesting();
    }
    ~RegisteredGameKitClasses()
    {
        gamekit::StopStandIn();
        gamekit::RemoveGameKitClasses();
        ResetGameKitClassesForTesting();
    }
};

inline size_t s_FailedWrites = 0;
// Has the shape of fwrite and reports that no items were written, as on a failed write. The
// counter runs on across tests, as the fixture does not reset it.
inline size_t FailingWrite(const void*, size_t, FILE*)
{
    ++s_FailedWrites;
    return 0;
}

// The entries differ on purpose-relevant points: one achievement is hidden and has no image, only
// "normal" has a French title, and "low" ranks smaller scores higher.
inline constexpr const char* kDescriptions =
    R"({"format":1,"achievements":[)"
    R"({"identifier":"normal","title":{"en":"Into the Dark","fr":"Dans le noir"},"achieved":{"en":"Done"},)"
    R"("unachieved":{"en":"Not yet"},"hidden":false,"points":50,"image":"badge.png"},)"
    R"({"identifier":"hidden","title":{"en":"Lost"},"achieved":{"en":"Found"},"unachieved":{"en":"Somewhere"},)"
    R"("hidden":true,"points":20}],)"
    R"("leaderboards":[{"identifier":"board","title":{"en":"Board"},"higherIsBetter":true},)"
    R"({"identifier":"low","title":{"en":"Fastest"},"higherIsBetter":false},)"
    R"({"identifier":"quiet","title":{"en":"Quiet"},"higherIsBetter":true}]})";

class GameKitGameCenterTest : public RenderingApiTest
{
protected:
    GameKitGameCenterTest()
    {
        s_Answers.clear();
        GameCenterPlatform::ResetStatics();
        std::string pattern = (fs::temp_directory_path() / "corva-gkcenter-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the writable string. EXPECT is used
        // because ASSERT returns from the function, which a constructor does not allow.
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        std::ofstream(m_Root / "GameKitDescriptions.json", std::ios::binary) << kDescriptions;
        fs::create_directories(m_Root / "Library");
        // Takes the file name that the "normal" achievement gives as its image.
        fs::copy_file(fs::path(TestDataFolder()) / "gamekit" / "badge-4x4.png", m_Root / "badge.png");
    }
    ~GameKitGameCenterTest() override
    {
        AtomicFile::SetWriteStepsForTesting(nullptr);
        gamekit::StopStandIn();
        SetGameCenterFocusReporter(nullptr);
        uikit::RunLoop::Main().Reset();
        // Drains callbacks still waiting, so that none is delivered during a later test. The
        // platform's statics are reset only afterwards, since these callbacks may still use them.
        while (GetPendingGameCenterCallbackCount() > 0)
            ProcessGameCenterCallbacks();
        GameCenterPlatform::ResetStatics();
        std::error_code ignored;
        // The error code overload keeps a failed removal from throwing out of the destructor.
        fs::remove_all(m_Root, ignored);
    }
    gamekit::StandInSettings Settings() const
    {
        gamekit::StandInSettings settings;
        // The folder is the same for each call within a test, so a second Start with these
        // settings finds the store the first one left.
        settings.storeFolder = (m_Root / "Library" / gamekit::kStoreFolderName).string();
        settings.descriptionsPath = (m_Root / "GameKitDescriptions.json").string();
        settings.playerID = "G:TEST";
        settings.alias = "Ada";
        // A fixed time keeps stored dates the same from run to run.
        settings.clock = [] { return int64_t(1700000000); };
        return settings;
    }
    // A new process's stand-in: the module forgets what it kept.
    void Start(gamekit::StandInSettings settings)
    {
        gamekit::StartStandIn(std::move(settings));
        ResetGameKitClassesForTesting();
    }
    // Turns of the main queue and frames of the pump until scripts heard
    // count answers in all.
    void RunUntilAnswers(size_t count)
    {
        // The count is a total, not a number of new answers, and is met at once if already
        // reached. After 20 seconds the assertion fails and returns from this function only; the
        // caller carries on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (s_Answers.size() < count)
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no answer";
            uikit::RunLoop::Main().RunOnce();
            ProcessGameCenterCallbacks();
            std::this_thread::yield();
        }
    }
    void SignIn()
    {
        LocalUser* user = Social::get_localUser();
        TrackImage(user->get_image());
        user->Authenticate(BoolCallback::New(nullptr, &RecordLocalUser));
        RunUntilAnswers(s_Answers.size() + 1);
    }
    std::string Report(const char* id, double percent)
    {
        // Taken before the call, so an answer given during the call itself is counted too.
        const size_t before = s_Answers.size();
        Social::ReportProgress(id != nullptr ? System::String::New(id) : nullptr, percent, Bool("p"));
        RunUntilAnswers(before + 1);
        // Gives the newest line, such as "p:true". After a timeout that is an older answer, or an
        // empty string if there is none.
        return s_Answers.empty() ? std::string() : s_Answers.back();
    }
    void TrackImage(CorvaEngine::Texture2D* image)
    {
        // A null image, or one with no native object behind it, is skipped.
        if (image != nullptr)
            if (Object* native = GetCachedNativePointer(image))
                Track(native);
    }
    gamekit::Achievements Stored() const
    {
        gamekit::Store store(Settings().storeFolder);
        return store.GetAchievements();
    }

    // Members are built before the constructor's body and destroyed after the destructor's, so the
    // classes stay registered while the destructor drains callbacks.
    RegisteredGameKitClasses m_Classes;
    fs::path m_Root;
};
} // namespace BindingTests::GameKitTesting
