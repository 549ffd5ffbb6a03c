#include "Platform/UIKit/ICListener.h"

#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "Runtime/GameObjects/GameObjectUtility.h"

#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Records the texts that delivery turns into managed strings.
class TextRecorder : public ScriptMessageScripting
{
public:
    ScriptingObjectPtr NewInt32(int32_t) override { return nullptr; }
    ScriptingObjectPtr NewSingle(float) override { return nullptr; }
    ScriptingObjectPtr NewString(const char* utf8, int32_t length) override
    {
        texts.emplace_back(utf8, static_cast<size_t>(length));
        return nullptr;
    }
    ScriptingObjectPtr NewObjectArray(int32_t) override { return nullptr; }
    void SetArrayElement(ScriptingObjectPtr, int32_t, ScriptingObjectPtr) override {}
    bool InvokeScriptMethod(Corva::Component&, const char*, ScriptingObjectPtr) override { return false; }

    std::vector<std::string> texts;
};

TEST(ICListenerTest, ExternalChangeAsksTheCloudUtilityToReloadItsFile)
{
    EnsureObjectModelStarted();
    TextRecorder scripting;
    SetScriptMessageScripting(&scripting);
    GameObject* utility = CreateGameObject("iCloudUtility", "Transform", nullptr);
    DeliverQueuedScriptMessages();

    LogCapture log;
    ICListener listener;
    listener.StoreChangedExternally();
    EXPECT_EQ("iCloud KVS Externally Modified\n", log.Text());
    EXPECT_TRUE(scripting.texts.empty()) << "delivered by the next frame, not at once";

    // The game object has no script here, so the message finds no receiver.
    DeliverQueuedScriptMessages();
    EXPECT_EQ((std::vector<std::string>{"filename.txt"}), scripting.texts);
    EXPECT_EQ("iCloud KVS Externally Modified\n"
              "SendMessage: object iCloudUtility does not have receiver for function OnCloudUpdate!\n",
              log.Text());

    DestroyGameObjectHierarchy(*utility);
    SetScriptMessageScripting(nullptr);
}
} // namespace
