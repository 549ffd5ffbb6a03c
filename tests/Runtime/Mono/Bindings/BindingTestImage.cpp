/*
 * Implements the script classes of the test image and registers them, so that binding tests can
 * create them by name and watch their methods run. A message on one of the behaviours goes through
 * Record, which appends an event to the list shared with the script behaviour tests and then looks
 * for an action under the event's name. Tests therefore steer a message by filling Actions()
 * beforehand and read Events() afterwards. RegisterBindingImage ties the static class descriptions
 * to their methods, and a method left out there cannot be found by name.
 */
#include "tests/Runtime/Mono/Bindings/BindingTestImage.h"
#include "tests/Runtime/Mono/Bindings/GUIScriptClasses.h"

#include "Game/SpriteToolkit/PixResourceAsset.h"
#include "Game/SpriteToolkit/PixSystem.h"
#include "Game/SpriteToolkit/PixUtil.h"
#include "Managed/CorvaEngine/Collision2D.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestImage.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"

#include <string>

namespace BindingTests
{
// These descriptions are constinit, so they are complete before any dynamic initialiser runs and
// StaticClass() can hand out their addresses at any time.
constinit Nakri::ClassInfo IPingable::s_Class{Nakri::DescribeInterface("Bindings", "IPingable")};
constinit Nakri::ClassInfo Receiver::s_Class{Nakri::DescribeClass<Receiver>("Bindings", "Receiver")};
constinit Nakri::ClassInfo LoudReceiver::s_Class{Nakri::DescribeClass<LoudReceiver>("Bindings", "LoudReceiver")};
constinit Nakri::ClassInfo Listener::s_Class{Nakri::DescribeClass<Listener>("Bindings", "Listener")};
constinit Nakri::ClassInfo CollisionProbe::s_Class{Nakri::DescribeClass<CollisionProbe>("Bindings", "CollisionProbe")};
constinit Nakri::ClassInfo Camera::s_Class{Nakri::DescribeClass<Camera>("", "Camera")};
constinit Nakri::ClassInfo Settings::s_Class{Nakri::DescribeClass<Settings>("Game.Data", "Settings")};
constinit Nakri::ClassInfo AbstractSettings::s_Class{
    Nakri::DescribeClass<AbstractSettings>("Bindings", "AbstractSettings")};
constinit Nakri::ClassInfo TestRenderPipeline::s_Class{
    Nakri::DescribeClass<TestRenderPipeline>("Bindings", "TestRenderPipeline")};
constinit Nakri::ClassInfo TestRenderPipelineAsset::s_Class{
    Nakri::DescribeClass<TestRenderPipelineAsset>("Bindings", "TestRenderPipelineAsset")};

namespace
{
using ScriptBehaviourTests::Actions;
using ScriptBehaviourTests::Events;

// Logs first and acts second, so the event is in the list even when the action raises, and an
// action that sends further messages gets its events after this one.
void Record(CorvaEngine::Object* self, const std::string& event)
{
    Events().push_back(event);
    // The key is the text before the first space: "Receiver.Take 5" looks up "Receiver.Take", so
    // one action serves every argument. Without a space, find gives npos and substr keeps the
    // whole event.
    const auto found = Actions().find(event.substr(0, event.find(' ')));
    if (found == Actions().end())
        return;
    // The action is copied out of the map, so it stays valid while it runs even if it replaces or
    // removes its own entry.
    const ScriptBehaviourTests::ScriptAction action = found->second;
    action(static_cast<MonoBehaviour*>(GetCachedNativePointer(self)));
}
} // namespace

void Receiver::Ping()
{
    Record(this, "Receiver.Ping");
}

void Receiver::Take(int32_t value)
{
    Record(this, "Receiver.Take " + std::to_string(value));
}

System::Collections::IEnumerator* Receiver::Routine()
{
    Record(this, "Receiver.Routine");
    return System::Collections::Generic::List<int32_t>::New(1)->GetEnumerator();
}

void LoudReceiver::Ping()
{
    Record(this, "LoudReceiver.Ping");
}

void Listener::Ping()
{
    Record(this, "Listener.Ping");
}

// Overwrites the last collision but keeps counting, so two messages leave enterCount at 2 and
// entered at the second object. It bypasses Record and leaves no event.
void CollisionProbe::OnCollisionEnter2D(CorvaEngine::Collision2D* collision)
{
    entered = collision;
    ++enterCount;
}

void Settings::Awake()
{
    Record(this, "Settings.Awake");
}

void TestRenderPipeline::Render(CorvaEngine::ScriptableRenderContext context, System::Object* cameras)
{
    // The event is pushed directly because this class derives from System::Object and has no
    // native MonoBehaviour that Record could pass to an action. onRender takes the action's place.
    Events().push_back("TestRenderPipeline.Render");
    if (onRender != nullptr)
        onRender(context.m_Ptr.value, cameras);
}

void RegisterBindingImage(Nakri::ImageBuilder& image)
{
    using Nakri::kTypePublic;
    image.Class<IPingable>().TypeAttributes(kTypePublic).AbstractMethod<void()>("Ping");
    image.Class<Receiver>()
        .TypeAttributes(kTypePublic)
        .Method<&Receiver::Ping>("Ping")
        .Method<&Receiver::Take>("Take")
        .Method<&Receiver::Routine>("Routine");
    // LoudReceiver names the interface itself; Receiver is registered without it although it also
    // has a Ping.
    image.Class<LoudReceiver>().TypeAttributes(kTypePublic).Interface<IPingable>().Method<&LoudReceiver::Ping>("Ping");
    image.Class<Listener>().TypeAttributes(kTypePublic).Method<&Listener::Ping>("Ping");
    image.Class<CollisionProbe>()
        .TypeAttributes(kTypePublic)
        .Method<&CollisionProbe::OnCollisionEnter2D>("OnCollisionEnter2D");
    image.Class<Camera>().TypeAttributes(kTypePublic);
    image.Class<Settings>().TypeAttributes(kTypePublic).Method<&Settings::Awake>("Awake");
    image.Class<AbstractSettings>().TypeAttributes(kTypePublic | Nakri::kTypeAbstract);
    // The interface methods carry the virtual flag in addition to public, here and on the asset
    // below, whereas the plain messages above use the default attributes.
    image.Class<TestRenderPipeline>()
        .TypeAttributes(kTypePublic)
        .Interface<CorvaEngine::IPipeline>()
        .Method<&TestRenderPipeline::get_IsDisposed>("get_IsDisposed", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&TestRenderPipeline::Render>("Render", Nakri::kMethodPublic | Nakri::kMethodVirtual);
    image.Class<TestRenderPipelineAsset>()
        .TypeAttributes(kTypePublic)
        .Interface<CorvaEngine::IPipelineAsset>()
        .Method<&TestRenderPipelineAsset::CreatePipeline>("CreatePipeline",
                                                          Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&TestRenderPipelineAsset::ReleaseInstances>("ReleaseInstances",
                                                            Nakri::kMethodPublic | Nakri::kMethodVirtual);
    // The sprite toolkit's classes that the scripting API's helpers serve.
    PixToolkit::PixResourceAsset::Register(image);
    PixToolkit::PixSystem::Register(image);
    PixToolkit::PixUtil::Register(image);
    RegisterGUIScriptClasses(image);
}
} // namespace BindingTests
