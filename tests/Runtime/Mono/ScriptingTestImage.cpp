/*
 * Supplies the managed classes that the scripting tests look up by name. Each class gets a
 * constant-initialized class description, and the Register functions at the end add those
 * descriptions to an image builder with the fields, methods, nesting and attributes that lookups
 * can find. The method bodies either leave a trace in static state, such as the last Echo
 * arguments or the list of start-up calls, or raise with a message that identifies the raiser.
 * Nothing here resets that static state, so a test that counts calls has to start from a known
 * value.
 */
#include "tests/Runtime/Mono/ScriptingTestImage.h"

#include "Managed/CorvaEngine/ScriptAttributes.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ScriptingTests
{
namespace
{
// Stands in for the engine's stack-trace utility where a test needs its
// calls to raise.
class RaisingStackTraceUtility : public System::Object
{
    NAKRI_CLASS(RaisingStackTraceUtility, System::Object)

public:
    // Each of the two methods raises with its own message, so a test can tell from the text which
    // call was reached.
    [[noreturn]] static void ExtractStringFromExceptionInternal(System::Object*, System::String**, System::String**)
    {
        Nakri::RaiseArgumentException("extract");
    }
    [[noreturn]] static System::String* PostprocessStacktrace(System::String*, bool)
    {
        Nakri::RaiseArgumentException("postprocess");
    }
};

// Named like an engine type but not an engine object.
class EngineFlareLayer : public System::Object
{
    NAKRI_CLASS(EngineFlareLayer, System::Object)
};
class RendererU2D : public CorvaEngine::Component
{
    NAKRI_CLASS(RendererU2D, CorvaEngine::Component)
};
class RendererRendering : public CorvaEngine::Component
{
    NAKRI_CLASS(RendererRendering, CorvaEngine::Component)
};

// Attribute initializers like this one are passed to ClassAttribute below and fill in the
// attribute object they are given. This one sets the first slot and leaves the other two as they
// were.
void RequireCalls(CorvaEngine::ComponentRequirement* requirement)
{
    requirement->requiredType0 = Calls::StaticClass()->GetSystemType();
}
// Fills slots 0 and 2 and leaves a gap at slot 1. Code that stops at the first empty slot would
// find Calls but miss Base.
void RequireCallsAndBase(CorvaEngine::ComponentRequirement* requirement)
{
    requirement->requiredType0 = Calls::StaticClass()->GetSystemType();
    requirement->requiredType2 = Base::StaticClass()->GetSystemType();
}
// Uses slot 1 alone, so the first slot stays unset. TwoRequirements carries this attribute beside
// the one above, which spreads three required types over two attributes.
void RequireDerived(CorvaEngine::ComponentRequirement* requirement)
{
    requirement->requiredType1 = Derived::StaticClass()->GetSystemType();
}
void RequireBase(CorvaEngine::ComponentRequirement* requirement)
{
    requirement->requiredType0 = Base::StaticClass()->GetSystemType();
}
void OrderMinusFive(CorvaEngine::DefaultExecutionOrder* order)
{
    order->order = -5;
}
} // namespace

void* BoundProbe::s_CachedPtrAtConstruction = nullptr;
bool BoundProbe::s_Raise = false;

void BoundProbe::Construct()
{
    // Recorded before the possible raise, so the pointer seen at construction is known even when
    // the constructor fails.
    s_CachedPtrAtConstruction = m_CachedPtr.value;
    if (s_Raise)
        Nakri::RaiseArgumentException("bound constructor");
}

EchoRecord Calls::s_Echo = {};
int32_t Calls::s_OneCalls = 0;

std::vector<std::string>& GetAfterLoadSteps()
{
    // A function-local static is built on the first call, so it is ready whatever order the static
    // initializers run in. Callers get a reference to the one shared list, and what they add stays
    // until someone clears it.
    static std::vector<std::string> steps;
    return steps;
}

// Copies every argument into s_Echo, so a test can compare each kind of value after it has crossed
// the call. The result pointer is written without a check and must be valid.
void Calls::Echo(bool boolean, int32_t int32, float single, System::String* text, System::Object* object, Pair pair,
                 Nakri::Array<int32_t>* array, Mode mode, int64_t int64, System::IntPtr intPtr, System::Object** result)
{
    s_Echo.boolean = boolean;
    s_Echo.int32 = int32;
    s_Echo.single = single;
    // The text is copied out as UTF-8, so the record does not depend on the managed string
    // afterwards. The object below is kept as a bare pointer, which is enough for an identity
    // check.
    s_Echo.text = System::String::ToUtf8(text);
    s_Echo.object = object;
    s_Echo.pair = pair;
    s_Echo.arrayLength = System::Array::LengthOf(array);
    s_Echo.mode = mode;
    s_Echo.int64 = int64;
    s_Echo.intPtr = intPtr.value;
    ++s_Echo.calls;
    *result = System::String::New("out");
}

// Registered under the name "Over" together with Two, so the name alone is ambiguous and the
// parameter count has to decide. The counter shows whether this overload ran.
int32_t Calls::One(int32_t value)
{
    ++s_OneCalls;
    return value;
}

int32_t Calls::Two(int32_t a, int32_t b)
{
    return a + b;
}

int32_t Calls::RaiseInt()
{
    Nakri::RaiseArgumentException("no int");
}

void Failing::Construct()
{
    Nakri::RaiseArgumentException("constructor");
}

void Calls::Raise()
{
    Nakri::RaiseArgumentException("raised");
}

std::vector<std::string> StartupHooks::s_Calls;

void StartupHooks::Raise()
{
    // Has to come before the raise, which does not return; a later line would never run and the
    // step would be missing from the list.
    s_Calls.push_back("Raise");
    Nakri::RaiseArgumentException("raised at start-up");
}

// Creates the object and then its backing list. The other methods use m_Items without a null
// check, so a list has to be made here and not directly through s_Class.New().
ExplicitList* ExplicitList::New()
{
    auto* list = static_cast<ExplicitList*>(s_Class.New());
    list->m_Items = System::Collections::Generic::List<System::Object*>::New();
    return list;
}

void ExplicitList::Add(System::Object* element)
{
    m_Items->Add(element);
}

int32_t ExplicitList::Count() const
{
    return m_Items->Count();
}

System::Object* ExplicitList::Item(int32_t index) const
{
    return (*m_Items)[index];
}

System::Collections::IEnumerator* ExplicitList::Enumerate()
{
    return m_Items->GetEnumerator();
}

// Defines the class description of one type. With constinit the build fails unless the description
// is a compile-time constant, so it is in place before any dynamic initializer runs. The two
// strings are the managed name and need not match the C++ name.
#define TEST_CLASS(TYPE, NAMESPACE, NAME)                                                                              \
    constinit Nakri::ClassInfo TYPE::s_Class                                                                           \
    {                                                                                                                  \
        Nakri::DescribeClass<TYPE>(NAMESPACE, NAME)                                                                    \
    }
TEST_CLASS(Outer, "Tests", "Outer");
// Nested classes have an empty namespace; their place under Outer comes from the NestedIn calls in
// the registration.
TEST_CLASS(Outer::Inner, "", "Inner");
TEST_CLASS(Outer::Inner::Deepest, "", "Deepest");
TEST_CLASS(Calls, "Tests", "Calls");
TEST_CLASS(Failing, "Tests", "Failing");
TEST_CLASS(Base, "Tests", "Base");
TEST_CLASS(StartupHooks, "Tests", "StartupHooks");
TEST_CLASS(BoundProbe, "Tests", "BoundProbe");
TEST_CLASS(RecordHolder, "Tests", "RecordHolder");
TEST_CLASS(ExplicitList, "Tests", "ExplicitList");
TEST_CLASS(Derived, "Tests", "Derived");
TEST_CLASS(Plain, "Tests", "Plain");
TEST_CLASS(OneRequirement, "Tests", "OneRequirement");
TEST_CLASS(TwoRequirements, "Tests", "TwoRequirements");
TEST_CLASS(DerivedRequirement, "Tests", "DerivedRequirement");
TEST_CLASS(SingleB, "Tests", "SingleB");
TEST_CLASS(SingleC, "Tests", "SingleC");
TEST_CLASS(Edited, "Tests", "Edited");
TEST_CLASS(EditedChild, "Tests", "EditedChild");
TEST_CLASS(Ordered, "Tests", "Ordered");
TEST_CLASS(OrderedChild, "Tests", "OrderedChild");
// Two separate C++ classes share the managed name Tests.Shared. They go into different images, so
// the image decides which description a lookup should give.
TEST_CLASS(SharedFirst, "Tests", "Shared");
TEST_CLASS(SharedSecond, "Tests", "Shared");
TEST_CLASS(OnlyFirst, "Tests", "OnlyFirst");
TEST_CLASS(RaisingStackTraceUtility, "Tests", "RaisingStackTraceUtility");
TEST_CLASS(EngineFlareLayer, "CorvaEngine", "FlareLayer");
// Both Renderer classes have the same short name and differ in their namespace, so a match on the
// short name alone cannot tell them apart.
TEST_CLASS(RendererU2D, "CorvaEngine.U2D", "Renderer");
TEST_CLASS(RendererRendering, "CorvaEngine.Rendering", "Renderer");
#undef TEST_CLASS

void RegisterScriptTestImage(Nakri::ImageBuilder& image)
{
    using Nakri::kTypePublic;
    image.Class<Pair>().Field("a", &Pair::a).Field("b", &Pair::b);
    image.Class<Mode>();
    image.Class<Counter>().Field("value", &Counter::value).Method<&Counter::Bump>("Bump");
    image.Class<Outer>().TypeAttributes(kTypePublic);
    image.Class<Outer::Inner>().TypeAttributes(Nakri::kTypeNestedPublic).NestedIn(&Outer::s_Class);
    image.Class<Outer::Inner::Deepest>().TypeAttributes(Nakri::kTypeNestedPublic).NestedIn(&Outer::Inner::s_Class);
    // Two names are registered twice. "Over" has overloads with one and two parameters, while
    // "Pick" has a generic definition and an ordinary method with the same signature, int32_t().
    // Instance is the one method in this list that needs an object.
    image.Class<Calls>()
        .TypeAttributes(kTypePublic)
        .Method<&Calls::Echo>("Echo")
        .Method<&Calls::One>("Over")
        .Method<&Calls::Two>("Over")
        .Method<&Calls::Answer>("Answer")
        .Method<&Calls::True>("True")
        .Method<&Calls::RaiseInt>("RaiseInt")
        .Method<&Calls::Raise>("Raise")
        .GenericMethodDefinition<int32_t()>("Pick")
        .Method<&Calls::PickInt>("Pick")
        .Method<&Calls::Instance>("Instance");
    image.Class<Failing>().Constructor<&Failing::Construct>();
    image.Class<Base>().TypeAttributes(kTypePublic).Method<&Base::Inherited>("Inherited");
    image.Class<StartupHooks>()
        .TypeAttributes(kTypePublic)
        .Method<&StartupHooks::First>("First")
        .Method<&StartupHooks::Second>("Second")
        .Method<&StartupHooks::Raise>("Raise");
    image.Class<Derived>().TypeAttributes(kTypePublic);
    image.Class<BoundProbe>().Constructor<&BoundProbe::Construct>();
    image.Class<RecordHolder>().Field("m_Ptr", &RecordHolder::m_Ptr, Nakri::kFieldPrivate);
    // No method is registered under a plain name such as Count or GetEnumerator, so a lookup has
    // to use the full explicit names. Those strings must match exactly, including the `1 that
    // marks one type parameter.
    image.Class<ExplicitList>()
        .TypeAttributes(kTypePublic)
        .Interface<System::Collections::IList>()
        .Field("m_Items", &ExplicitList::m_Items, Nakri::kFieldPrivate)
        .Method<&ExplicitList::Count>("System.Collections.Generic.ICollection`1.get_Count", Nakri::kMethodPrivate)
        .Method<&ExplicitList::Item>("System.Collections.Generic.IList`1.get_Item", Nakri::kMethodPrivate)
        .Method<&ExplicitList::Enumerate>("System.Collections.Generic.IEnumerable`1.GetEnumerator",
                                          Nakri::kMethodPrivate);

    image.Class<Plain>();
    image.Class<OneRequirement>().ClassAttribute<CorvaEngine::ComponentRequirement>(&RequireCalls);
    image.Class<TwoRequirements>()
        .ClassAttribute<CorvaEngine::ComponentRequirement>(&RequireCallsAndBase)
        .ClassAttribute<CorvaEngine::ComponentRequirement>(&RequireDerived);
    // Derives from OneRequirement, so it has its own requirement, Base, and can also inherit Calls
    // from its parent.
    image.Class<DerivedRequirement>().ClassAttribute<CorvaEngine::ComponentRequirement>(&RequireBase);
    image.Class<SingleB>().ClassAttribute<CorvaEngine::SingleComponentPerObject>();
    image.Class<SingleC>().ClassAttribute<CorvaEngine::SingleComponentPerObject>();
    image.Class<Edited>().ClassAttribute<CorvaEngine::EditModeScript>();
    // Registered without an attribute of its own, like OrderedChild below, so edit mode or the
    // order of -5 can reach these classes only through their parents. SingleC differs: it repeats
    // the attribute its parent SingleB already has.
    image.Class<EditedChild>();
    image.Class<Ordered>().ClassAttribute<CorvaEngine::DefaultExecutionOrder>(&OrderMinusFive);
    image.Class<OrderedChild>();
    image.Class<RaisingStackTraceUtility>()
        .Method<&RaisingStackTraceUtility::ExtractStringFromExceptionInternal>("ExtractStringFromExceptionInternal")
        .Method<&RaisingStackTraceUtility::PostprocessStacktrace>("PostprocessStacktrace");
}

void RegisterGameImage(Nakri::ImageBuilder& image)
{
    image.Class<SharedFirst>();
    image.Class<OnlyFirst>();
}

void RegisterGameExeImage(Nakri::ImageBuilder& image)
{
    image.Class<SharedSecond>();
}

void RegisterEngineTestClasses(Nakri::ImageBuilder& image)
{
    image.Class<EngineFlareLayer>();
    image.Class<RendererU2D>();
    image.Class<RendererRendering>();
}
} // namespace ScriptingTests

namespace Nakri
{
// Pair, Mode and Counter have no s_Class member of their own, so their descriptions live in
// specializations of ValueTypeClass, which must be defined in an enclosing namespace.
// kClassReferenceFree fits Pair and Counter because they hold nothing but int32_t fields; adding a
// managed pointer to either would make the flag wrong.
template <>
constinit ClassInfo ValueTypeClass<ScriptingTests::Pair>::s_Class{
    DescribeValueType<ScriptingTests::Pair>("Tests", "Pair", kClassReferenceFree)};
template <>
constinit ClassInfo ValueTypeClass<ScriptingTests::Mode>::s_Class{DescribeEnum<ScriptingTests::Mode>("Tests", "Mode")};
template <>
constinit ClassInfo ValueTypeClass<ScriptingTests::Counter>::s_Class{
    DescribeValueType<ScriptingTests::Counter>("Tests", "Counter", kClassReferenceFree)};
} // namespace Nakri
