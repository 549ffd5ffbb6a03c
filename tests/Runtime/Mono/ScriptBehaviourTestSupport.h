/*
 * Builds a small running engine around one test. The fixture's constructor brings up process-wide
 * state once and then the managers this test owns. Helpers create game objects, behaviours and
 * script assets and note their instance IDs, from which the destructor finds what is left to
 * destroy. Tests advance time by calling the Run methods themselves and then read what the scripts
 * logged through TakeEvents.
 */
#pragma once

// A fixture scene for script components: a MonoManager listing the engine
// assembly and "Scripts.dll", a delayed-call manager and the managed-attribute
// manager for each test; the behaviour managers and MonoBehaviour's message
// dispatch once, started as the engine starts them.

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ComponentScripting.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "Runtime/Services/DelayedCalls/DelayedCallManager.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScriptBehaviourTests
{
inline void StartScriptComponents()
{
    // A function-local static, so the lambda runs on the first call in the process and later
    // fixtures skip it. The returned true merely gives the static a value.
    static const bool started = []
    {
        EnsureObjectModelStarted();
        InitializeBehaviourManagers();
        ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
        GetMessageHandler().ResolveCallbacks();
        return true;
    }();
    (void)started;
}

inline ScriptingClassPtr AsClass(const Nakri::ClassInfo* klass)
{
    // reinterpret_cast cannot drop const, hence the inner cast. The handle is the ClassInfo's own
    // address, so nothing is allocated or freed.
    return reinterpret_cast<ScriptingClassPtr>(const_cast<Nakri::ClassInfo*>(klass));
}

// A script asset of layout version 1, before the assembly's file name was stored.
struct StoredScriptVersion1
{
    core::string name;
    int32_t executionOrder = 0;
    core::string className;
    core::string nameSpace;
    core::string assemblyIdentifier;
    static const char* GetTypeString() { return "MonoScript"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The version goes first, ahead of the fields it describes. The field names and their
        // order make up the stored layout, so changing either stops this from standing for version
        // 1.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(executionOrder, "m_ExecutionOrder");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Transfer(assemblyIdentifier, "m_AssemblyIdentifier");
    }
};

class ScriptSceneTest : public testing::Test
{
protected:
    // The comma expression runs StartScriptComponents after table is built but before mono's
    // constructor, which receives just the vector of two image names.
    ScriptSceneTest()
        : table(), mono((StartScriptComponents(), std::vector<std::string>{kCorvaEngineImageName, kScriptImageName}))
    {
        calls = NewTestObject<DelayedCallManager>();
        SetGameManager(kManagerDelayedCallManager, calls);
        CreateManagedAttributeManager();
        ResetScripts();
    }
    ~ScriptSceneTest() override
    {
        // An ID whose object is already gone finds nothing and is skipped, so a test may destroy
        // objects itself or track one twice.
        for (int32_t id : m_Made)
            if (Object* object = GetObjectTable()->Find(id))
            {
                if (object->Is<GameObject>() || object->Is<Corva::Component>())
                    DestroyObjectChecked(object);
                else
                    DestroySingleObject(object);
            }
        // The manager goes after the objects, so it still exists while they are torn down.
        // ResetScripts comes last to drop events that teardown logged.
        DestroySingleObject(calls);
        DestroyManagedAttributeManager();
        ResetScripts();
    }

    GameObject* NewGameObject(const char* name = "Ship", bool active = true)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        gameObject->SetActive(active);
        m_Made.push_back(gameObject->GetInstanceID());
        return gameObject;
    }
    // Through the component rules, as the scripting API adds scripts.
    MonoBehaviour* AddScript(GameObject& gameObject, const Nakri::ClassInfo* klass)
    {
        core::string error;
        // A refused add fails the test without stopping it, so callers that go on to use the
        // result should check it for null.
        Corva::Component* added = AddComponent(gameObject, &TypeRecords::MonoBehaviour, AsClass(klass), &error);
        EXPECT_TRUE(error.empty()) << error.c_str();
        return static_cast<MonoBehaviour*>(added);
    }
    // A behaviour without a game object, bound to the class.
    MonoBehaviour* NewLooseBehaviour(const Nakri::ClassInfo* klass)
    {
        MonoBehaviour* behaviour = NewTestObject<MonoBehaviour>();
        m_Made.push_back(behaviour->GetInstanceID());
        behaviour->SetScriptClass(klass);
        return behaviour;
    }
    // Destroyed with the fixture when still alive.
    template <class T> T* Track(T* object)
    {
        // Returns its argument so that a creation call can be wrapped in place. The object must
        // not be null, as its ID is read here.
        m_Made.push_back(object->GetInstanceID());
        return object;
    }
    MonoScript* ScriptFor(const Nakri::ClassInfo* klass)
    {
        MonoScript* script = MonoScript::InitFromClass(klass);
        m_Made.push_back(script->GetInstanceID());
        return script;
    }
    void RunUpdate() { GetBehaviourManager()->Update(); }
    void RunFixedUpdate() { GetFixedBehaviourManager()->Update(); }
    void RunLateUpdate() { GetLateBehaviourManager()->Update(); }
    void RunDelayedCalls(int32_t mask = kRunDynamicFrameRate) { calls->Update(mask); }
    std::vector<std::string> TakeEvents()
    {
        // Copies before clearing, so a second call returns only newer events: after
        // "Lifecycle.Awake" is taken, a logged "Lifecycle.Update" comes back alone.
        std::vector<std::string> events = Events();
        Events().clear();
        return events;
    }

    // Must stay declared before mono: members are destroyed in reverse order, so the table
    // outlives it.
    ManagerTableScope table;
    ScriptingTests::LoadedMonoManager mono;
    DelayedCallManager* calls = nullptr;

private:
    std::vector<int32_t> m_Made;
};
} // namespace ScriptBehaviourTests
