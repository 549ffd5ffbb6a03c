/*
 * Follows an external change of the cloud store from its notification to the script message, with
 * a listener alive and after its destruction. A post only queues the message;
 * DeliverQueuedScriptMessages plays the next frame, and the recorder collects the text that is
 * sent. Stderr is captured around the listener's whole life and compared at the end.
 */
#include "Platform/UIKit/ICListener.h"

#include "Platform/CloudKV/CloudKVStore.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

#include "tests/Platform/CloudKV/ScriptMessageRecorder.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// The store's notification, posted the way its watcher does: from a thread
// of its own.
void PostChangeFromAnotherThread()
{
    std::thread poster(
        [] {
            uikit::NotificationCenter::Default().Post(CloudKV::kDidChangeExternallyNotification,
                                                      CloudKV::DefaultStore());
        });
    // Observers run on the posting thread, so after the join the listener has already handled the
    // post.
    poster.join();
}

TEST(ICListenerTest, WhileItLivesAnExternalChangeAsksTheCloudUtilityToReloadItsFileInTheNextFrame)
{
    std::string pattern = (fs::temp_directory_path() / "corva-iclistener-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    CloudKV::ResetForTesting(pattern, CloudKV::WatchMode::kStatCheck);
    EnsureObjectModelStarted();
    ScriptMessageRecorder scripting;
    GameObject* utility = CreateGameObject("iCloudUtility", "Transform", nullptr);
    // Empties the queue first, so that the texts counted below come from the listener.
    DeliverQueuedScriptMessages();

    testing::internal::CaptureStderr();
    {
        ICListener listener;
        EXPECT_TRUE(fs::exists(CloudKV::GetFilePath())) << "init asks the store to synchronise";
        PostChangeFromAnotherThread();
        EXPECT_TRUE(scripting.texts.empty()) << "delivered by the next frame, not at once";
        LogCapture log;
        // The game object has no script here, so the message finds no receiver.
        DeliverQueuedScriptMessages();
        EXPECT_EQ((std::vector<std::string>{"filename.txt"}), scripting.texts);
        EXPECT_EQ("SendMessage: object iCloudUtility does not have receiver for function OnCloudUpdate!\n", log.Text());
        // Another sender's notification of that name is not the store's.
        uikit::NotificationCenter::Default().Post(CloudKV::kDidChangeExternallyNotification, &scripting);
    }
    PostChangeFromAnotherThread();
    // Neither the foreign sender's post nor the one after destruction may have queued anything:
    // the count stays at one, and the captured output holds a single line about a modification.
    DeliverQueuedScriptMessages();
    EXPECT_EQ(1u, scripting.texts.size()) << "a destroyed listener hears nothing";
    EXPECT_EQ("ICListener initialized\niCloud KVS Externally Modified\n", testing::internal::GetCapturedStderr());

    DestroyGameObjectHierarchy(*utility);
    // The store leaves the temporary folder before the folder is removed.
    CloudKV::ResetForTesting(std::string());
    fs::remove_all(pattern);
}
} // namespace
