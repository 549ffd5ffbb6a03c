/*
 * Implements the script classes that the behaviour tests run and describes them to the managed
 * runtime. Their methods report a text such as "Lifecycle.Awake" through Record, which adds it to
 * a shared event list and then runs the action a test may have set for that name; the static
 * DerivedScript method writes to the list directly. The ClassInfo objects are constant data, while
 * RegisterScriptImage adds the methods, attributes and relations by which the runtime finds them.
 * Events and actions outlive a single test, so ResetScripts has to run between tests.
 */
#include "tests/Runtime/Mono/ScriptBehaviourTestImage.h"

#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/ScriptingStrings.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/List.h"
#include "Platform/ManagedRuntime/String.h"

namespace ScriptBehaviourTests
{
namespace
{
// Stores the event before it runs the action, so the call is on record even if the action destroys
// the behaviour. Nothing touches the object after the action returns.
void Record(CorvaEngine::Object* self, const std::string& event)
{
    Events().push_back(event);
    // The key is the text before the first space: "Messages.OnJointBreak 2.500000" looks for
    // "Messages.OnJointBreak". An event without a space is looked up whole, since substr accepts
    // npos as a length.
    const auto found = Actions().find(event.substr(0, event.find(' ')));
    if (found == Actions().end())
        return;
    // A copy: the action may replace itself or destroy the behaviour.
    const ScriptAction action = found->second;
    // An instance that is not bound to a behaviour has no native pointer, so an action set for
    // such an event has to expect null.
    action(static_cast<MonoBehaviour*>(GetCachedNativePointer(self)));
}

// The list is empty, so the iterator ends at its first step: a coroutine started with it has
// nothing to wait for.
System::Collections::IEnumerator* NewIterator()
{
    return System::Collections::Generic::List<int32_t>::New()->GetEnumerator();
}

// Names only the class of an argument, so an event can be compared as text without depending on
// the object's content.
std::string Describe(const System::Object* object)
{
    return object != nullptr ? object->GetClass()->GetName() : "null";
}

// Fills in the attribute of OrderedScript. Any value other than 0 would do to tell it from a class
// without the attribute, which reports 0.
void OrderSeven(CorvaEngine::DefaultExecutionOrder* order)
{
    order->order = 7;
}
} // namespace

// The list is a local static, made at the first call, so it can be used at any time without regard
// to the order in which source files are initialised.
std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// Holds at most one action for each "Class.Method" name; setting the same name again replaces the
// earlier one.
std::map<std::string, ScriptAction>& Actions()
{
    static std::map<std::string, ScriptAction> actions;
    return actions;
}

// An action left behind would fire in the next test that reaches the same method, and old events
// would spoil its comparison.
void ResetScripts()
{
    Events().clear();
    Actions().clear();
}

// Records whether the native behaviour was already attached when the constructor ran. The word
// follows a space, so an action set for "Lifecycle.ctor" fires in both cases.
void Lifecycle::Construct()
{
    Record(this, m_CachedPtr.value != nullptr ? "Lifecycle.ctor bound" : "Lifecycle.ctor unbound");
}
void Lifecycle::Awake()
{
    Record(this, "Lifecycle.Awake");
}
void Lifecycle::OnEnable()
{
    Record(this, "Lifecycle.OnEnable");
}
void Lifecycle::Start()
{
    Record(this, "Lifecycle.Start");
}
void Lifecycle::Update()
{
    Record(this, "Lifecycle.Update");
}
void Lifecycle::FixedUpdate()
{
    Record(this, "Lifecycle.FixedUpdate");
}
void Lifecycle::LateUpdate()
{
    Record(this, "Lifecycle.LateUpdate");
}
void Lifecycle::OnGUI()
{
    Record(this, "Lifecycle.OnGUI");
}
void Lifecycle::OnRenderObject()
{
    Record(this, "Lifecycle.OnRenderObject");
}
void Lifecycle::OnDidApplyAnimationProperties()
{
    Record(this, "Lifecycle.OnDidApplyAnimationProperties");
}
void Lifecycle::OnDisable()
{
    Record(this, "Lifecycle.OnDisable");
}
// Has an event of its own, so a test can see that it comes after OnDisable and not in place of it.
void Lifecycle::OnDisableINTERNAL()
{
    Record(this, "Lifecycle.OnDisableINTERNAL");
}
void Lifecycle::OnDestroy()
{
    Record(this, "Lifecycle.OnDestroy");
}

// Both entry points report, so the list shows which of them ran and in what order.
void MainThenStart::Start()
{
    Record(this, "MainThenStart.Start");
}
void MainThenStart::Main()
{
    Record(this, "MainThenStart.Main");
}

// The event is recorded when the method is called, not when the iterator is stepped, because this
// is an ordinary function that returns a finished iterator.
System::Collections::IEnumerator* Coroutines::Start()
{
    Record(this, "Coroutines.Start");
    return NewIterator();
}
System::Collections::IEnumerator* Coroutines::Main()
{
    Record(this, "Coroutines.Main");
    return NewIterator();
}

// Uses the names of the Lifecycle methods under another prefix, so a list with events of both
// classes stays readable and an unwanted wake-up of a script object is noticed.
void ScriptObject::Awake()
{
    Record(this, "ScriptObject.Awake");
}
void ScriptObject::OnEnable()
{
    Record(this, "ScriptObject.OnEnable");
}
void ScriptObject::OnDisable()
{
    Record(this, "ScriptObject.OnDisable");
}
void ScriptObject::OnDisableINTERNAL()
{
    Record(this, "ScriptObject.OnDisableINTERNAL");
}
void ScriptObject::OnDestroy()
{
    Record(this, "ScriptObject.OnDestroy");
}

void BaseScript::Awake()
{
    Record(this, "BaseScript.Awake");
}
void BaseScript::Update()
{
    Record(this, "BaseScript.Update");
}
// A static method has no instance to look up a behaviour with, so it bypasses Record. An action
// set for "DerivedScript.Awake" is therefore never run.
void DerivedScript::StaticAwake()
{
    Events().push_back("DerivedScript.Awake");
}
// The prefix tells which of the two Update methods was called on a derived instance.
void DerivedScript::Update()
{
    Record(this, "DerivedScript.Update");
}
void OrderedScript::Update()
{
    Record(this, "OrderedScript.Update");
}

void GoodSlots::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    Record(this, "GoodSlots.OnRenderImage " + Describe(source) + " " + Describe(destination));
}

// A null array gives -1, which keeps it apart from an empty one with 0. Four samples in two
// channels give "GoodSlots.OnAudioFilterRead 4 2".
void GoodSlots::OnAudioFilterRead(Nakri::Array<float>* samples, int32_t channels)
{
    Record(this, "GoodSlots.OnAudioFilterRead " + std::to_string(samples != nullptr ? samples->GetLength() : -1) + " " +
                     std::to_string(channels));
}

// std::to_string writes a float with six decimals, so a force of 2.5 is recorded as
// "Messages.OnJointBreak 2.500000" and expected texts have to match that.
void Messages::OnJointBreak(float force)
{
    Record(this, "Messages.OnJointBreak " + std::to_string(force));
}
void Messages::OnApplicationPause(bool paused)
{
    Record(this, std::string("Messages.OnApplicationPause ") + (paused ? "true" : "false"));
}
void Messages::OnFailedToConnect(int32_t error)
{
    Record(this, "Messages.OnFailedToConnect " + std::to_string(error));
}
// The parameter is a plain object, so the event names the class of whatever was really passed.
void Messages::OnCollisionEnter(System::Object* collision)
{
    Record(this, "Messages.OnCollisionEnter " + Describe(collision));
}
void Messages::OnParticleCollision(CorvaEngine::Object* other)
{
    Record(this, "Messages.OnParticleCollision " + Describe(other));
}
void Messages::OnControllerColliderHit(Helper* hit)
{
    Record(this, "Messages.OnControllerColliderHit " + Describe(hit));
}
void Messages::OnPreRender()
{
    Record(this, "Messages.OnPreRender");
}
void Messages::OnWillRenderObject()
{
    Record(this, "Messages.OnWillRenderObject");
}
// Takes no argument, unlike OnCollisionEnter, so the event consists of the name alone.
void Messages::OnCollisionEnter2D()
{
    Record(this, "Messages.OnCollisionEnter2D");
}
// A message that returns an iterator, which covers coroutines outside Start and Main.
System::Collections::IEnumerator* Messages::OnBecameVisible()
{
    Record(this, "Messages.OnBecameVisible");
    return NewIterator();
}

void LevelLoaded::OnLevelWasLoaded(int32_t level)
{
    Record(this, "LevelLoaded.OnLevelWasLoaded " + std::to_string(level));
}

namespace
{
// Turns a boxed value into text with its type: an array holding 1, null and "a" gives [int 1,
// null, string "a"]. Classes are compared exactly, so each Unbox runs only on a box of its own
// type. The array case calls itself for the elements, so an array must not contain itself.
std::string DescribeValue(System::Object* value)
{
    if (value == nullptr)
        return "null";
    const Nakri::ClassInfo* klass = value->GetClass();
    if (klass == Nakri::ClassOf<int32_t>::Get())
        return "int " + std::to_string(Nakri::Unbox<int32_t>(value));
    if (klass == Nakri::ClassOf<float>::Get())
        return "float " + std::to_string(Nakri::Unbox<float>(value));
    if (klass == System::String::StaticClass())
        return "string \"" + std::string(ScriptingStringToCoreString(static_cast<System::String*>(value)).c_str()) +
               "\"";
    // Matches arrays of objects only. An array with another element type falls through and is
    // described by its class name.
    if (klass == Nakri::Array<System::Object*>::StaticClass())
    {
        auto* array = static_cast<Nakri::Array<System::Object*>*>(value);
        std::string text = "[";
        for (int32_t i = 0; i < array->GetLength(); ++i)
            text += (i > 0 ? ", " : "") + DescribeValue(array->GetData()[i]);
        return text + "]";
    }
    return klass->GetName();
}
} // namespace

void Inbox::Hear(System::Object* value)
{
    Record(this, "Inbox.Hear " + DescribeValue(value));
}

// constinit makes the compiler reject a description it cannot compute in advance, so these objects
// are ready before any start-up code runs and their addresses can be used freely.
#define SCRIPT_CLASS(TYPE, NAMESPACE, NAME)                                                                            \
    constinit Nakri::ClassInfo TYPE::s_Class                                                                           \
    {                                                                                                                  \
        Nakri::DescribeClass<TYPE>(NAMESPACE, NAME)                                                                    \
    }
SCRIPT_CLASS(Helper, "Scripts", "Helper");
SCRIPT_CLASS(Lifecycle, "Scripts", "Lifecycle");
SCRIPT_CLASS(MainThenStart, "Scripts", "MainThenStart");
SCRIPT_CLASS(Coroutines, "Scripts", "Coroutines");
SCRIPT_CLASS(ScriptObject, "Scripts", "ScriptObject");
SCRIPT_CLASS(AbstractScript, "Scripts", "AbstractScript");
SCRIPT_CLASS(BaseScript, "Scripts", "BaseScript");
SCRIPT_CLASS(DerivedScript, "Scripts", "DerivedScript");
SCRIPT_CLASS(OrderedScript, "Scripts", "OrderedScript");
SCRIPT_CLASS(Holder, "Scripts", "Holder");
// The description holds only the class's own name; its link to Holder is added during
// registration.
SCRIPT_CLASS(Holder::InnerScript, "", "InnerScript");
SCRIPT_CLASS(BadSlots, "", "BadSlots");
SCRIPT_CLASS(GoodSlots, "", "GoodSlots");
SCRIPT_CLASS(Messages, "Scripts", "Messages");
SCRIPT_CLASS(BadMessages, "Scripts", "BadMessages");
SCRIPT_CLASS(LevelLoaded, "Scripts", "LevelLoaded");
SCRIPT_CLASS(Inbox, "Scripts", "Inbox");
#undef SCRIPT_CLASS
// The open generic class, described as abstract so that no instance is made from it. It takes its
// size from the int32_t version. The `1 in the name is the number of type parameters.
constinit Nakri::ClassInfo GenericScriptDefinition::s_Class{
    Nakri::DescribeAbstractClass("Scripts", "GenericScript`1", &CorvaEngine::MonoBehaviour::s_Class,
                                 uint32_t(sizeof(GenericScript<int32_t>)), &Nakri::Array<System::Object*>::Construct)};
// Has the same name as the open definition, so the name alone cannot tell the two apart; a search
// by name has to settle on one of them.
template <>
constinit Nakri::ClassInfo GenericScript<int32_t>::s_Class{
    Nakri::DescribeClass<GenericScript<int32_t>>("Scripts", "GenericScript`1")};

// Connects each C++ function with the name under which the runtime looks it up. The name is only a
// string, so the compiler does not notice when it differs from the function, and a method left out
// here is not found by name.
void RegisterScriptImage(Nakri::ImageBuilder& image)
{
    using Nakri::kTypePublic;
    // Has no methods because it matters only as a class that is neither a MonoBehaviour nor a
    // ScriptableObject.
    image.Class<Helper>().TypeAttributes(kTypePublic);
    // The constructor is registered separately from the named methods; without it no
    // "Lifecycle.ctor" event would be recorded.
    image.Class<Lifecycle>()
        .TypeAttributes(kTypePublic)
        .Constructor<&Lifecycle::Construct>()
        .Method<&Lifecycle::Awake>("Awake")
        .Method<&Lifecycle::OnEnable>("OnEnable")
        .Method<&Lifecycle::Start>("Start")
        .Method<&Lifecycle::Update>("Update")
        .Method<&Lifecycle::FixedUpdate>("FixedUpdate")
        .Method<&Lifecycle::LateUpdate>("LateUpdate")
        .Method<&Lifecycle::OnGUI>("OnGUI")
        .Method<&Lifecycle::OnRenderObject>("OnRenderObject")
        .Method<&Lifecycle::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties")
        .Method<&Lifecycle::OnDisable>("OnDisable")
        .Method<&Lifecycle::OnDisableINTERNAL>("OnDisableINTERNAL")
        .Method<&Lifecycle::OnDestroy>("OnDestroy");
    image.Class<MainThenStart>()
        .TypeAttributes(kTypePublic)
        .Method<&MainThenStart::Start>("Start")
        .Method<&MainThenStart::Main>("Main");
    image.Class<Coroutines>()
        .TypeAttributes(kTypePublic)
        .Method<&Coroutines::Start>("Start")
        .Method<&Coroutines::Main>("Main");
    image.Class<ScriptObject>()
        .TypeAttributes(kTypePublic)
        .Method<&ScriptObject::Awake>("Awake")
        .Method<&ScriptObject::OnEnable>("OnEnable")
        .Method<&ScriptObject::OnDisable>("OnDisable")
        .Method<&ScriptObject::OnDisableINTERNAL>("OnDisableINTERNAL")
        .Method<&ScriptObject::OnDestroy>("OnDestroy");
    image.Class<AbstractScript>().TypeAttributes(kTypePublic | Nakri::kTypeAbstract);
    image.Class<GenericScriptDefinition>().TypeAttributes(kTypePublic).GenericDefinition();
    // Ties the closed class to its definition and lists its type argument, which is how it is
    // recognised as generic.
    image.Class<GenericScript<int32_t>>()
        .TypeAttributes(kTypePublic)
        .GenericInstanceOf(&GenericScriptDefinition::s_Class, {Nakri::ClassOf<int32_t>::Get()});
    image.Class<BaseScript>()
        .TypeAttributes(kTypePublic)
        .Method<&BaseScript::Awake>("Awake")
        .Method<&BaseScript::Update>("Update");
    // The static function is listed as "Awake", the name BaseScript uses for an instance method,
    // so a lookup on the derived class meets the static one first.
    image.Class<DerivedScript>()
        .TypeAttributes(kTypePublic)
        .Method<&DerivedScript::StaticAwake>("Awake")
        .Method<&DerivedScript::Update>("Update");
    image.Class<OrderedScript>()
        .TypeAttributes(kTypePublic)
        .ClassAttribute<CorvaEngine::DefaultExecutionOrder>(&OrderSeven)
        .Method<&OrderedScript::Update>("Update");
    image.Class<Holder>().TypeAttributes(kTypePublic);
    // A nested class needs both parts: the nested form of the public flag and the link to the
    // class around it.
    image.Class<Holder::InnerScript>().TypeAttributes(Nakri::kTypeNestedPublic).NestedIn(&Holder::s_Class);
    // Shares four method names with GoodSlots below, so the two classes can be compared slot by
    // slot.
    image.Class<BadSlots>()
        .Method<&BadSlots::Update>("Update")
        .Method<&BadSlots::LateUpdate>("LateUpdate")
        .Method<&BadSlots::OnRenderImage>("OnRenderImage")
        .Method<&BadSlots::OnSerializeNetworkView>("OnSerializeNetworkView")
        .Method<&BadSlots::OnNetworkInstantiate>("OnNetworkInstantiate")
        .Method<&BadSlots::OnAudioFilterRead>("OnAudioFilterRead");
    image.Class<GoodSlots>()
        .Method<&GoodSlots::OnRenderImage>("OnRenderImage")
        .Method<&GoodSlots::OnSerializeNetworkView>("OnSerializeNetworkView")
        .Method<&GoodSlots::OnNetworkInstantiate>("OnNetworkInstantiate")
        .Method<&GoodSlots::OnAudioFilterRead>("OnAudioFilterRead");
    image.Class<Messages>()
        .TypeAttributes(kTypePublic)
        .Method<&Messages::OnJointBreak>("OnJointBreak")
        .Method<&Messages::OnApplicationPause>("OnApplicationPause")
        .Method<&Messages::OnFailedToConnect>("OnFailedToConnect")
        .Method<&Messages::OnParticleCollision>("OnParticleCollision")
        .Method<&Messages::OnControllerColliderHit>("OnControllerColliderHit")
        .Method<&Messages::OnPreRender>("OnPreRender")
        .Method<&Messages::OnWillRenderObject>("OnWillRenderObject")
        .Method<&Messages::OnCollisionEnter2D>("OnCollisionEnter2D")
        .Method<&Messages::OnCollisionEnter>("OnCollisionEnter")
        .Method<&Messages::OnBecameVisible>("OnBecameVisible");
    // Repeats names from Messages and LevelLoaded, so the same messages can be sent to both sides
    // and the results compared.
    image.Class<BadMessages>()
        .TypeAttributes(kTypePublic)
        .Method<&BadMessages::OnJointBreak>("OnJointBreak")
        .Method<&BadMessages::OnApplicationPause>("OnApplicationPause")
        .Method<&BadMessages::OnPreRender>("OnPreRender")
        .Method<&BadMessages::OnParticleCollision>("OnParticleCollision")
        .Method<&BadMessages::OnLevelWasLoaded>("OnLevelWasLoaded");
    image.Class<LevelLoaded>().TypeAttributes(kTypePublic).Method<&LevelLoaded::OnLevelWasLoaded>("OnLevelWasLoaded");
    image.Class<Inbox>().TypeAttributes(kTypePublic).Method<&Inbox::Hear>("Hear");
}
} // namespace ScriptBehaviourTests
