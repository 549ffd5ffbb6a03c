// One started scripting runtime per test program, with the director tests'
// image: script playables need instances of managed classes, and the
// operations that scripts reach raise managed exceptions.

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Director/DirectorLoopTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/Image.h"

#include <memory>

// Supplies the managed side of the director tests: class descriptions, script callbacks that log
// themselves, and the googletest environment that starts the scripting runtime. The environment
// adds the image first, with RegisterDirectorTestImage as its registration function, then
// initializes the runtime and loads the assemblies. A callback on a recording class goes through
// Record, which appends a Delivery to one program-wide list and then runs the test's optional
// action. The DirectorTest fixture clears that list and the action around each test, while the
// image and runtime stay up for the whole program.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<DirectorTests::Gains>::s_Class{
    Nakri::DescribeValueType<DirectorTests::Gains>("DirectorTests", "Gains", Nakri::kClassReferenceFree)};
// Specialisations of a Nakri template cannot be defined inside DirectorTests, so both value types
// stand out here. The reference-free flag holds because Mix contains only an int32_t and Gains,
// and Gains only a float and a double; adding a managed pointer to either would make it false.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<DirectorTests::Mix>::s_Class{
    Nakri::DescribeValueType<DirectorTests::Mix>("DirectorTests", "Mix", Nakri::kClassReferenceFree)};

namespace DirectorTests
{
// constinit forces these descriptions to be built at compile time, so they can be used and pointed
// to from dynamic initialisers in any translation unit.
constinit Nakri::ClassInfo Behaviour::s_Class{Nakri::DescribeClass<Behaviour>("DirectorTests", "Behaviour")};
constinit Nakri::ClassInfo RecordingBehaviour::s_Class{
    Nakri::DescribeClass<RecordingBehaviour>("DirectorTests", "RecordingBehaviour")};
constinit Nakri::ClassInfo DerivedBehaviour::s_Class{
    Nakri::DescribeClass<DerivedBehaviour>("DirectorTests", "DerivedBehaviour")};
constinit Nakri::ClassInfo GraphStartOnlyBehaviour::s_Class{
    Nakri::DescribeClass<GraphStartOnlyBehaviour>("DirectorTests", "GraphStartOnlyBehaviour")};
constinit Nakri::ClassInfo SilentBehaviour::s_Class{
    Nakri::DescribeClass<SilentBehaviour>("DirectorTests", "SilentBehaviour")};
// GenericBehaviourDefinition is a plain struct with no base or fields, so the parent class and
// instance size are passed by hand. The size is taken from the int32_t instance.
constinit Nakri::ClassInfo GenericBehaviourDefinition::s_Class{
    Nakri::DescribeAbstractClass("DirectorTests", "GenericBehaviour`1", &RecordingBehaviour::s_Class,
                                 uint32_t(sizeof(GenericBehaviour<int32_t>)), nullptr)};
// Instantiated per type argument on use, here for int32_t in RegisterDirectorTestImage. It carries
// the same name as the open definition; GenericInstanceOf ties the two together.
template <class T>
constinit Nakri::ClassInfo GenericBehaviour<T>::s_Class{
    Nakri::DescribeClass<GenericBehaviour<T>>("DirectorTests", "GenericBehaviour`1")};
constinit Nakri::ClassInfo MismatchedBehaviour::s_Class{
    Nakri::DescribeClass<MismatchedBehaviour>("DirectorTests", "MismatchedBehaviour")};
constinit Nakri::ClassInfo Holder::s_Class{Nakri::DescribeClass<Holder>("DirectorTests", "Holder")};
constinit Nakri::ClassInfo FieldBehaviour::s_Class{
    Nakri::DescribeClass<FieldBehaviour>("DirectorTests", "FieldBehaviour")};
constinit Nakri::ClassInfo DerivedFieldBehaviour::s_Class{
    Nakri::DescribeClass<DerivedFieldBehaviour>("DirectorTests", "DerivedFieldBehaviour")};
constinit Nakri::ClassInfo FieldAsset::s_Class{Nakri::DescribeClass<FieldAsset>("DirectorTests", "FieldAsset")};
// One value for the whole program. DirectorTest does not reset it, so a write in one test is still
// there in the next.
float FieldBehaviour::s_Shared = 0.0f;

std::vector<Delivery>& Deliveries()
{
    static std::vector<Delivery> deliveries;
    return deliveries;
}

// Builds a fresh copy on each call, so later callbacks do not change a log already taken. A
// PrepareFrame delivery with label 3 reads "3:PrepareFrame".
std::vector<std::string> DeliveryLog()
{
    std::vector<std::string> log;
    for (const Delivery& delivery : Deliveries())
        log.push_back(std::to_string(delivery.label) + ":" + delivery.method);
    return log;
}

std::vector<std::string>& LoopLog()
{
    static std::vector<std::string> log;
    return log;
}

// Empty until a test assigns it. DirectorTest empties it before destroying its graphs, so
// callbacks during teardown cannot reach locals that the test's lambda captured.
std::function<void(const Delivery&)>& CallbackAction()
{
    static std::function<void(const Delivery&)> action;
    return action;
}

namespace
{
// The action receives a reference to the vector's last element. If it triggers another recorded
// callback, the nested push_back may reallocate, so it must copy what it needs from the delivery
// beforehand.
void Record(int32_t label, const char* method, ScriptPlayable playable, const FrameData& frame = FrameData{},
            System::Object* userData = nullptr)
{
    const CorvaEngine::Playables::PlayableHandle handle = playable.GetHandle();
    // Turns the managed handle back into the native form, so tests can compare it with native
    // handles. The signed version is converted modulo 2^32: -1 becomes 4294967295.
    Deliveries().push_back(Delivery{label, method,
                                    PlayableHandle{reinterpret_cast<PlayableHandleNode*>(handle.m_Handle.value),
                                                   static_cast<uint32_t>(handle.m_Version)},
                                    frame, userData});
    // Calling an empty std::function throws std::bad_function_call, hence the test first.
    if (CallbackAction())
        CallbackAction()(Deliveries().back());
}
} // namespace

void RecordingBehaviour::OnGraphStart(ScriptPlayable playable)
{
    Record(label, "OnGraphStart", playable);
}
void RecordingBehaviour::OnGraphStop(ScriptPlayable playable)
{
    Record(label, "OnGraphStop", playable);
}
// NewScriptPlayable sets the label only after AddPlayable returns, so a callback delivered before
// that would be logged with label 0.
void RecordingBehaviour::OnPlayableCreate(ScriptPlayable playable)
{
    Record(label, "OnPlayableCreate", playable);
}
void RecordingBehaviour::OnPlayableDestroy(ScriptPlayable playable)
{
    Record(label, "OnPlayableDestroy", playable);
}
void RecordingBehaviour::OnBehaviourPlay(ScriptPlayable playable, FrameData info)
{
    Record(label, "OnBehaviourPlay", playable, info);
}
void RecordingBehaviour::OnBehaviourPause(ScriptPlayable playable, FrameData info)
{
    Record(label, "OnBehaviourPause", playable, info);
}
void RecordingBehaviour::PrepareFrame(ScriptPlayable playable, FrameData info)
{
    Record(label, "PrepareFrame", playable, info);
}
// The one callback that passes user data. The raw pointer is stored as received, null included.
void RecordingBehaviour::ProcessFrame(ScriptPlayable playable, FrameData info, System::Object* playerData)
{
    Record(label, "ProcessFrame", playable, info, playerData);
}

void GraphStartOnlyBehaviour::OnGraphStart(ScriptPlayable playable)
{
    Record(label, "OnGraphStart", playable);
}

// Logs a name of its own, so "2:GenericOnGraphStop" shows that this override ran and not the
// inherited one, which would give "2:OnGraphStop".
template <class T> void GenericBehaviour<T>::OnGraphStop(ScriptPlayable playable)
{
    Record(label, "GenericOnGraphStop", playable);
}

// Hides the base method instead of overriding it. There is no playable to report, so a default one
// is recorded.
void MismatchedBehaviour::PrepareFrame(int32_t)
{
    Record(label, "PrepareFrame", ScriptPlayable{});
}
// The extra FrameData parameter keeps this from being an override. Its value is dropped and the
// delivery holds a default frame.
void MismatchedBehaviour::OnGraphStart(ScriptPlayable playable, FrameData)
{
    Record(label, "OnGraphStart", playable);
}
void MismatchedBehaviour::OnBehaviourPlay(ScriptPlayable playable, FrameData info)
{
    Record(label, "OnBehaviourPlay", playable, info);
}

void RecordingBehaviour::Register(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<RecordingBehaviour>()
        .TypeAttributes(kTypePublic)
        .Field("label", &RecordingBehaviour::label)
        .Method<&RecordingBehaviour::OnGraphStart>("OnGraphStart", kMethodPublic | kMethodVirtual)
        .Method<&RecordingBehaviour::OnGraphStop>("OnGraphStop", kMethodPublic | kMethodVirtual)
        .Method<&RecordingBehaviour::OnPlayableCreate>("OnPlayableCreate", kMethodPublic | kMethodVirtual)
        .Method<&RecordingBehaviour::OnPlayableDestroy>("OnPlayableDestroy", kMethodPublic | kMethodVirtual)
        .Method<&RecordingBehaviour::OnBehaviourPlay>("OnBehaviourPlay", kMethodPublic | kMethodVirtual)
        .Method<&RecordingBehaviour::OnBehaviourPause>("OnBehaviourPause", kMethodPublic | kMethodVirtual)
        .Method<&RecordingBehaviour::PrepareFrame>("PrepareFrame", kMethodPublic | kMethodVirtual)
        .Method<&RecordingBehaviour::ProcessFrame>("ProcessFrame", kMethodPublic | kMethodVirtual);
}

void RegisterDirectorTestImage(Nakri::ImageBuilder& image)
{
    using namespace Nakri;
    image.Class<Behaviour>().TypeAttributes(kTypePublic).Field("value", &Behaviour::value, kFieldPublic);
    RecordingBehaviour::Register(image);
    image.Class<DerivedBehaviour>().TypeAttributes(kTypePublic);
    image.Class<GraphStartOnlyBehaviour>()
        .TypeAttributes(kTypePublic)
        .Field("label", &GraphStartOnlyBehaviour::label)
        .Method<&GraphStartOnlyBehaviour::OnGraphStart>("OnGraphStart", kMethodPublic | kMethodVirtual);
    image.Class<SilentBehaviour>().TypeAttributes(kTypePublic);
    image.Class<GenericBehaviourDefinition>().TypeAttributes(kTypePublic).GenericDefinition();
    // Only OnGraphStop is listed; the other seven callbacks are registered on RecordingBehaviour.
    image.Class<GenericBehaviour<int32_t>>()
        .TypeAttributes(kTypePublic)
        .GenericInstanceOf(&GenericBehaviourDefinition::s_Class, {&ValueTypeClass<int32_t>::s_Class})
        .Method<&GenericBehaviour<int32_t>::OnGraphStop>("OnGraphStop", kMethodPublic | kMethodVirtual);
    // The two methods with the wrong parameters are registered without the virtual flag, unlike
    // OnBehaviourPlay, which is a real override.
    image.Class<MismatchedBehaviour>()
        .TypeAttributes(kTypePublic)
        .Field("label", &MismatchedBehaviour::label)
        .Method<&MismatchedBehaviour::PrepareFrame>("PrepareFrame")
        .Method<&MismatchedBehaviour::OnGraphStart>("OnGraphStart")
        .Method<&MismatchedBehaviour::OnBehaviourPlay>("OnBehaviourPlay", kMethodPublic | kMethodVirtual);
    image.Class<Holder>().TypeAttributes(kTypePublic).Field("inner", &Holder::inner);
    image.Class<Gains>().TypeAttributes(kTypePublic).Field("low", &Gains::low).Field("high", &Gains::high);
    image.Class<Mix>().TypeAttributes(kTypePublic).Field("channels", &Mix::channels).Field("gains", &Mix::gains);
    image.Class<FieldBehaviour>()
        .TypeAttributes(kTypePublic)
        .StaticField("shared", &FieldBehaviour::s_Shared)
        .Field("speed", &FieldBehaviour::speed)
        .Field("gain", &FieldBehaviour::gain)
        .Field("active", &FieldBehaviour::active)
        .Field("count", &FieldBehaviour::count)
        .Field("mix", &FieldBehaviour::mix)
        .Field("holder", &FieldBehaviour::holder)
        .Field("title", &FieldBehaviour::title);
    image.Class<DerivedFieldBehaviour>().TypeAttributes(kTypePublic).Field("extra", &DerivedFieldBehaviour::extra);
    image.Class<FieldAsset>().TypeAttributes(kTypePublic).Field("level", &FieldAsset::level);
}

namespace
{
class DirectorEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        EnsureObjectModelStarted();
        SetScriptingExceptionsFatal(false);
        // A failed ASSERT_TRUE returns from SetUp at once, leaving m_Mono null.
        ASSERT_TRUE(Nakri::AddImage(kDirectorImageName, &RegisterDirectorTestImage));
        const char* const arguments[] = {""};
        ASSERT_TRUE(InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments));
        // The engine's classes are found through the script manager's assemblies.
        m_Mono = std::make_unique<ScriptingTests::LoadedMonoManager>(
            std::vector<std::string>{kCorvaEngineImageName, kDirectorImageName});
    }
    // Releases the manager while the environment is being torn down instead of when googletest
    // later deletes the object. Harmless when SetUp stopped early, since resetting a null pointer
    // does nothing.
    void TearDown() override { m_Mono.reset(); }

private:
    std::unique_ptr<ScriptingTests::LoadedMonoManager> m_Mono;
};

// The variable exists to make the registration run during static initialisation, before the tests
// start. Googletest owns the environment and deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new DirectorEnvironment);
} // namespace
} // namespace DirectorTests
