/*
 * Gives the binding tests a fixture whose script scene loads the engine and test images, plus
 * helpers that cross between native and managed objects. BindingSceneTest installs a tag manager
 * for the length of a test and collects the log in a member. RaisedBy turns a managed exception
 * into a plain value that a test can compare.
 */
#pragma once

// A script scene over the engine assembly and "Bindings.dll", with a tag
// manager holding the default tags and a record of the log.

#include "Managed/CorvaEngine/GameObject.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/TagManager.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/ScriptingArrays.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Mono/Bindings/BindingTestImage.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Type.h"

#include <string>

namespace BindingTests
{
using ScriptingTests::LogEntries;

struct Raised
{
    const Nakri::ClassInfo* klass = nullptr;
    std::string message;
};
// Runs the body under a guard and copies the exception's class and message out. When nothing is
// raised, klass stays null and message empty, so comparing klass with an expected class also
// catches a body that returned normally.
template <class Body> Raised RaisedBy(Body&& body)
{
    Raised raised;
    if (System::Exception* exception = Nakri::RunGuarded(body))
    {
        raised.klass = exception->GetClass();
        raised.message = System::String::ToUtf8(exception->GetMessage());
    }
    return raised;
}

inline System::String* Text(const char* text)
{
    return text != nullptr ? System::String::New(text) : nullptr;
}
inline System::Type* TypeOf(const Nakri::ClassInfo* klass)
{
    return klass->GetSystemType();
}
// The cast is unchecked: T has to match the native object's type.
template <class T> T* Wrap(Object* object)
{
    return static_cast<T*>(GetOrCreateScriptingWrapper(object));
}

class BindingSceneTest : public ScriptBehaviourTests::ScriptSceneTest
{
protected:
    // The tag manager is reset to its defaults before it is registered, so nobody meets it half
    // filled.
    BindingSceneTest() : ScriptSceneTest({kCorvaEngineImageName, kBindingImageName})
    {
        tags = NewTestObject<TagManager>();
        tags->Reset();
        SetGameManager(kManagerTagManager, tags);
    }
    // Unregisters the tag manager before destroying it, so the manager slot does not point at a
    // dead object.
    ~BindingSceneTest() override
    {
        SetGameManager(kManagerTagManager, nullptr);
        DestroySingleObject(tags);
    }

    GameObject* Child(GameObject& parent, const char* name, bool active = true)
    {
        GameObject* child = NewGameObject(name, active);
        child->GetTransformPtr()->SetParent(parent.GetTransformPtr());
        return child;
    }
    CorvaEngine::GameObject* Managed(GameObject* gameObject) { return Wrap<CorvaEngine::GameObject>(gameObject); }
    // Adds the script and returns its managed instance, not the native behaviour.
    template <class T> T* Script(GameObject& gameObject)
    {
        return static_cast<T*>(AddScript(gameObject, T::StaticClass())->GetInstance());
    }

    TagManager* tags = nullptr;
    LogEntries log;
};
} // namespace BindingTests
