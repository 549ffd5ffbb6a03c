/*
 * Checks that Resources_UnloadAsset destroys a persistent script object after sending its disable
 * events, and that it answers a script component with a log message and no script event.
 */
#include "Runtime/Mono/Bindings/SceneResourceBindings.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScriptBehaviourTests
{
namespace
{
using Seen = std::vector<std::string>;

CorvaEngine::Object* WrapperOf(Object* object)
{
    return static_cast<CorvaEngine::Object*>(GetOrCreateScriptingWrapper(object));
}

TEST_F(ScriptSceneTest, UnloadAssetDisablesAScriptObjectBeforeItGoesAndRefusesScriptComponents)
{
    ScriptingTests::LogEntries log;
    MonoBehaviour* scriptObject = Track(NewTestObject<MonoBehaviour>());
    scriptObject->SetScriptClass(ScriptObject::StaticClass());
    scriptObject->AfterLoad(4);
    scriptObject->SetIsPersistent(true);
    CorvaEngine::Object* wrapper = WrapperOf(scriptObject);
    const int32_t id = scriptObject->GetInstanceID();
    // Empties the event list, so that the comparison below sees only what the unload caused.
    TakeEvents();
    Resources_UnloadAsset(wrapper);
    EXPECT_EQ(TakeEvents(), (Seen{"ScriptObject.OnDisable", "ScriptObject.OnDisableINTERNAL"}));
    EXPECT_EQ(GetObjectTable()->Find(id), nullptr);
    // The managed wrapper outlives the native object and must no longer point at it.
    EXPECT_EQ(GetCachedNativePointer(wrapper), nullptr);

    GameObject* gameObject = NewGameObject();
    MonoBehaviour* component = AddScript(*gameObject, Lifecycle::StaticClass());
    // Persistent like the script object above, so it is being a component that gets it refused,
    // not a missing persistent flag.
    component->SetIsPersistent(true);
    TakeEvents();
    Resources_UnloadAsset(WrapperOf(component));
    EXPECT_EQ(TakeEvents(), Seen{});
    EXPECT_EQ(log.Count("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                        "Components or AssetBundles"),
              1);
    component->SetIsPersistent(false);
}
} // namespace
} // namespace ScriptBehaviourTests
