#include "Game/SpriteToolkit/PixResourceAsset.h"
#include "Game/SpriteToolkit/PixSystem.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Managed/CorvaEngine/TextAsset.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Player/ResourceManager.h"
#include "tests/Runtime/Mono/Bindings/BindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace BindingTests
{
namespace
{
using PixToolkit::PixResourceAsset;
using PixToolkit::PixResourceIndexEntry;
using PixToolkit::PixSystem;
using PixToolkit::PixUtil;

// Built-in resources with toolkit wrappers: "text" wraps a text asset,
// "settings" a scriptable object, "empty" nothing, and the bare prefix wraps
// a second text asset; "plain" is a text asset without a wrapper.
class SpriteToolkitTest : public BindingSceneTest
{
protected:
    SpriteToolkitTest()
    {
        resources = NewTestObject<ResourceManager>();
        SetGameManager(kManagerResourceManager, resources);
        text = TextAssetWrapper("text data");
        prefixText = TextAssetWrapper("prefix data");
        settings = CorvaEngine::ScriptableObject::CreateInstance<Settings>();
        Track(GetCachedNativePointer(settings));
        Add("text", Wrapper(text));
        Add("settings", Wrapper(settings));
        Add("empty", Wrapper(nullptr));
        Add("", Wrapper(prefixText));
        Add("plain", text);
    }
    ~SpriteToolkitTest() override
    {
        SetGameManager(kManagerResourceManager, nullptr);
        DestroySingleObject(resources);
    }

    CorvaEngine::TextAsset* TextAssetWrapper(const char* script)
    {
        TextAsset* asset = Track(NewTestObject<TextAsset>());
        asset->SetScript(script);
        return Wrap<CorvaEngine::TextAsset>(asset);
    }
    PixResourceAsset* Wrapper(CorvaEngine::Object* wrapped)
    {
        PixResourceAsset* wrapper = CorvaEngine::ScriptableObject::CreateInstance<PixResourceAsset>();
        EXPECT_NE(wrapper, nullptr);
        Track(GetCachedNativePointer(wrapper));
        wrapper->objectReference = wrapped;
        return wrapper;
    }
    void Add(const char* key, CorvaEngine::Object* wrapper)
    {
        const std::string path = std::string(PixSystem::kAssetPathPrefix) + key;
        resources->GetContainer().insert({core::string(path.c_str()), PPtr<Object>(GetCachedNativePointer(wrapper))});
    }
    static PixResourceIndexEntry* Entry(const char* name, const char* assetId)
    {
        auto* entry = static_cast<PixResourceIndexEntry*>(PixResourceIndexEntry::s_Class.New());
        entry->resourceId = Text("unused");
        entry->assetName = Text(name);
        entry->assetId = Text(assetId);
        return entry;
    }

    ResourceManager* resources = nullptr;
    CorvaEngine::TextAsset* text = nullptr;
    CorvaEngine::TextAsset* prefixText = nullptr;
    Settings* settings = nullptr;
};

TEST_F(SpriteToolkitTest, LoadWrappedResourceGivesOnlyAWrappedObjectOfTheClass)
{
    const struct
    {
        const char* key;
        System::Object* asText;
        System::Object* asSettings;
    } cases[] = {
        {"text", text, nullptr},
        {"settings", nullptr, settings},
        // A null or empty key loads the prefix alone.
        {nullptr, prefixText, nullptr},
        {"", prefixText, nullptr},
        {"empty", nullptr, nullptr},
        // An asset of another class under the key is no wrapper.
        {"plain", nullptr, nullptr},
        {"missing", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key != nullptr ? c.key : "(null)");
        EXPECT_EQ(PixSystem::LoadWrappedResource<CorvaEngine::TextAsset>(Text(c.key)), c.asText);
        EXPECT_EQ(PixSystem::LoadWrappedResource<Settings>(Text(c.key)), c.asSettings);
        EXPECT_EQ(PixSystem::LoadWrappedResource<CorvaEngine::Object>(Text(c.key)),
                  c.asText != nullptr ? c.asText : c.asSettings);
    }

    // A wrapper whose engine object is gone counts as none, and so does
    // anything that is not a wrapper.
    PixResourceAsset* dead = Wrapper(text);
    EXPECT_EQ(PixSystem::WrappedObject(dead), text);
    DestroySingleObject(GetCachedNativePointer(dead));
    EXPECT_EQ(PixSystem::WrappedObject(dead), nullptr);
    EXPECT_EQ(PixSystem::WrappedObject(text), nullptr);
    EXPECT_EQ(PixSystem::WrappedObject(nullptr), nullptr);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(SpriteToolkitTest, LoadNamedEntryTakesTheFirstMatchAndLoadsNothingWithout)
{
    auto* system = static_cast<PixSystem*>(PixSystem::s_Class.New());
    ASSERT_NE(system->resourceIndex, nullptr);
    EXPECT_EQ(system->resourceIndex->GetLength(), 0);
    EXPECT_EQ(system->LoadNamedEntry<CorvaEngine::TextAsset>(Text("font")), nullptr);

    PixResourceIndexEntry* const entries[] = {
        nullptr,
        Entry("font", "text"),
        Entry("font", "empty"),
        Entry("Font", "settings"),
        Entry(nullptr, "settings"),
        Entry(nullptr, "text"),
        // An entry whose asset would be found by a load without a key.
        Entry("atlas", nullptr),
    };
    system->resourceIndex = Nakri::Array<PixResourceIndexEntry*>::New(int32_t(std::size(entries)));
    for (int32_t i = 0; i < int32_t(std::size(entries)); ++i)
        system->resourceIndex->GetData()[i] = entries[i];

    const struct
    {
        const char* name;
        System::Object* asText;
        System::Object* asSettings;
    } cases[] = {
        // The lower of two equal names wins, even when its asset is not a T.
        {"font", text, nullptr},
        // Names compare by ordinal, letter case counts.
        {"Font", nullptr, settings},
        {nullptr, nullptr, settings},
        {"atlas", prefixText, nullptr},
        // No match loads nothing: not even the wrapper that a load
        // without a key would find.
        {"missing", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(system->LoadNamedEntry<CorvaEngine::TextAsset>(Text(c.name)), c.asText);
        EXPECT_EQ(system->LoadNamedEntry<Settings>(Text(c.name)), c.asSettings);
    }

    system->resourceIndex = nullptr;
    EXPECT_EQ(RaisedBy([&] { system->LoadNamedEntry<CorvaEngine::TextAsset>(Text("font")); }).klass,
              System::NullReferenceException::StaticClass());
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(SpriteToolkitTest, AttachComponentAddsOrAnswersNull)
{
    GameObject* chunk = NewGameObject("Chunk");
    CorvaEngine::GameObject* managed = Managed(chunk);
    Receiver* added = PixUtil::AttachComponent<Receiver>(managed);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(managed->GetComponent<Receiver>(), added);
    EXPECT_EQ(chunk->GetComponentCount(), 2);

    // A component that cannot be added: null and the engine's one error.
    log.entries.clear();
    CorvaEngine::Transform* refused = nullptr;
    EXPECT_EQ(RaisedBy([&] { refused = PixUtil::AttachComponent<CorvaEngine::Transform>(managed); }).klass, nullptr);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(chunk->GetComponentCount(), 2);

    // A null game object raises before anything is added or logged.
    log.entries.clear();
    EXPECT_EQ(RaisedBy([] { PixUtil::AttachComponent<Receiver>(nullptr); }).klass,
              System::NullReferenceException::StaticClass());
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(chunk->GetComponentCount(), 2);
}
} // namespace
} // namespace BindingTests
