/*
 * Gives behaviours their scripts by several routes (direct assignment, a class, a copy, a clone,
 * stored data, the loading interface) and checks the instance, script reference, class and log
 * that result. The script classes write their calls to a shared event list, so a test calls
 * TakeEvents after its set-up and the next comparison then holds only what the step under test
 * caused. Script field transfers go to a second shared list, through a hook that lives as long as
 * a FieldTransferScope. The last tests search the manager's list of script assets by name and by
 * class.
 */
#include "Runtime/Mono/ComponentScripting.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/ScriptingLoadInterface.h"
#include "Runtime/Services/Instantiate/Instantiate.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace ScriptBehaviourTests
{
namespace
{
using Seen = std::vector<std::string>;

// Kept at namespace scope because the hook is a plain function pointer and can carry no state of
// its own. Nothing clears it when a scope ends, so a test that compares several transfers empties
// it before each one.
std::vector<std::string> s_FieldTransfers;

// Notes one entry per call, made of the key in hex and the class name: key 6 for Lifecycle gives
// "0x6 Lifecycle", and a null class gives "-".
void RecordFieldTransfer(int32_t key, void* transfer, System::Object* instance, const Nakri::ClassInfo* klass,
                         MonoScriptCache* cache)
{
    char text[64];
    // The size limit cuts a long class name short at 63 characters plus the terminator, so the
    // buffer is never overrun.
    std::snprintf(text, sizeof(text), "0x%x %s", unsigned(key), klass != nullptr ? klass->GetName() : "-");
    s_FieldTransfers.push_back(text);
    EXPECT_NE(instance, nullptr);
    EXPECT_NE(cache, nullptr);
    // The fields come after "m_Name".
    if (key == 6)
    {
        // The cast relies on key 6 coming with a TypeTreeBuilder. Other keys pass other transfer
        // types through the same void pointer, so it must stay inside this check. The field then
        // appears as the last line of the described tree, "m_ScriptField: int".
        int32_t probe = 0;
        static_cast<TypeTreeBuilder*>(transfer)->Transfer(probe, "m_ScriptField");
    }
}

// Maps each ID to itself, so a remapper can walk the references of a behaviour and leave them as
// they were.
class KeepIDs : public GenerateIDFunctor
{
public:
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override { return instanceID; }
};

// Installs the recorder for one block. The destructor removes it even when a failed ASSERT leaves
// the test early. It sets the hook to null and does not restore an earlier one, so two scopes must
// not be nested: the end of the inner one would stop the recording of the outer one.
class FieldTransferScope
{
public:
    FieldTransferScope()
    {
        s_FieldTransfers.clear();
        SetScriptFieldTransferFunction(&RecordFieldTransfer);
    }
    ~FieldTransferScope() { SetScriptFieldTransferFunction(nullptr); }
};

class AssignmentTest : public ScriptSceneTest
{
protected:
    // Makes an asset that has names only and lists it with the manager by instance ID. AfterLoad
    // is not called, as the name searches work without a compiled class behind the asset.
    MonoScript* NamedScript(const char* className, const char* nameSpace)
    {
        MonoScript* script = Track(NewTestObject<MonoScript>());
        script->SetNames(className, nameSpace, "Game.dll");
        mono.manager->RegisterMonoScript(script->GetInstanceID());
        return script;
    }
    // Joins mode and text, as in "512 The referenced script ...", so that one vector comparison
    // checks the number of messages, their order, their severity and their wording.
    std::vector<std::string> Messages(const ScriptingTests::LogEntries& log)
    {
        std::vector<std::string> messages;
        for (const auto& entry : log.entries)
            messages.push_back(std::to_string(entry.mode) + " " + entry.message);
        return messages;
    }
};
} // namespace

// An unchanged instance pointer shows that the object was not replaced, and an empty event list
// shows that it was not disabled and enabled again in place.
TEST_F(AssignmentTest, TheSameScriptAgainRebuildsNothing)
{
    MonoScript* script = ScriptFor(Lifecycle::StaticClass());
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    // Without this the test could pass for nothing: SetScript below is a repeat only if AddScript
    // has picked this same asset.
    ASSERT_EQ(behaviour->GetScriptInstanceID(), script->GetInstanceID());
    System::Object* instance = behaviour->GetInstance();
    TakeEvents();
    behaviour->SetScript(PPtr<MonoScript>(script));
    EXPECT_EQ(behaviour->GetInstance(), instance);
    EXPECT_EQ(TakeEvents(), Seen{});
}

// A refused script does not leave the old one in place: the behaviour ends with neither script nor
// instance. The asset that was refused must come out of it unchanged.
TEST_F(AssignmentTest, AScriptObjectScriptIsRefusedOnAGameObjectWithoutStrippingTheAsset)
{
    MonoScript* scriptObject = ScriptFor(ScriptObject::StaticClass());
    MonoScriptCache* assetCache = scriptObject->GetScriptCache();
    ASSERT_NE(assetCache, nullptr);
    // The cache is shared and counted, so the count is taken before the refusal. A reference
    // released without having been taken, or taken and kept, would show up as a difference
    // afterwards.
    const int32_t references = assetCache->GetReferenceCount();

    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    TakeEvents();
    behaviour->SetScript(PPtr<MonoScript>(scriptObject));
    EXPECT_EQ(behaviour->GetScriptInstanceID(), 0);
    EXPECT_EQ(behaviour->GetInstance(), nullptr);
    // The old Lifecycle instance is disabled on its way out, and no ScriptObject event follows, so
    // the refused class was never woken.
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL"}));
    // The asset keeps its cache for the other components that use it.
    EXPECT_EQ(scriptObject->GetScriptCache(), assetCache);
    EXPECT_EQ(assetCache->GetReferenceCount(), references);
    EXPECT_EQ(scriptObject->GetClass(), ScriptObject::StaticClass());
}

// Compares four states of a behaviour with four candidates. A behaviour on a game object, or one
// that already has a component script, takes component scripts only; one that holds a script
// object takes script objects only; a loose empty one takes both.
TEST_F(AssignmentTest, WhichScriptsMayBeAssigned)
{
    MonoScript* component = ScriptFor(Lifecycle::StaticClass());
    MonoScript* scriptObject = ScriptFor(ScriptObject::StaticClass());
    GameObject* other = NewGameObject("Other");
    GameObject* gameObject = NewGameObject();

    MonoBehaviour* attached = AddScript(*gameObject, Lifecycle::StaticClass());
    MonoBehaviour* empty = Track(NewTestObject<MonoBehaviour>());
    MonoBehaviour* looseObject = Track(NewTestObject<MonoBehaviour>());
    looseObject->SetScript(PPtr<MonoScript>(scriptObject));
    MonoBehaviour* looseComponent = Track(NewTestObject<MonoBehaviour>());
    looseComponent->SetScript(PPtr<MonoScript>(component));
    // The table below is true only for these two kinds, so a wrong set-up stops the test here and
    // does not show up as confusing failures in the table.
    ASSERT_EQ(looseObject->GetScriptKind(), kScriptKindScriptableObject);
    ASSERT_EQ(looseComponent->GetScriptKind(), kScriptKindMonoBehaviour);

    // The four flags are the expected answers for a component script, a script object, an object
    // that is no script asset, and null. The last two are accepted in every row, so the check
    // turns away only a script of the wrong kind.
    const struct
    {
        const char* name;
        MonoBehaviour* behaviour;
        bool component, scriptObject, notAScript, none;
    } cases[] = {
        {"on a game object", attached, true, false, true, true},
        {"loose without a script", empty, true, true, true, true},
        {"a script object", looseObject, false, true, true, true},
        {"loose with a component script", looseComponent, true, false, true, true},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.behaviour->CanAssignScript(component), c.component) << c.name;
        EXPECT_EQ(c.behaviour->CanAssignScript(scriptObject), c.scriptObject) << c.name;
        EXPECT_EQ(c.behaviour->CanAssignScript(other), c.notAScript) << c.name;
        EXPECT_EQ(c.behaviour->CanAssignScript(nullptr), c.none) << c.name;
    }
}

// What counts is the asset and not the class: a second asset that names the same class still
// replaces the instance and runs the whole start again.
TEST_F(AssignmentTest, ANewScriptOnARegisteredBehaviourRestartsTheLifeCycle)
{
    MonoScript* lifecycle = ScriptFor(Lifecycle::StaticClass());
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    // Lets the first instance get through its Start and Update, so that the Start seen at the end
    // can only belong to the new instance.
    RunUpdate();
    System::Object* old = behaviour->GetInstance();
    TakeEvents();

    // Another script asset of the same class: a new instance all the same.
    MonoScript* again = Track(NewTestObject<MonoScript>());
    // Uses the same class name, namespace and image as Lifecycle, so AfterLoad finds the same
    // class and only the asset differs.
    again->SetNames("Lifecycle", "Scripts", kScriptImageName);
    again->AfterLoad(0);
    behaviour->SetScript(PPtr<MonoScript>(again));
    // The order matters: the old instance is disabled before the new one is constructed. "bound"
    // shows that the new instance already knew its behaviour while its constructor ran.
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL", "Lifecycle.ctor bound",
                                  "Lifecycle.Awake", "Lifecycle.OnEnable"}));
    EXPECT_NE(behaviour->GetInstance(), old);
    EXPECT_EQ(GetCachedNativePointer(old), nullptr) << "the old instance is let go";
    // Start is not part of the assignment itself. One call is left pending, and the next update
    // brings Start and then the first Update.
    EXPECT_EQ(calls->GetPendingCallCount(), 1u);
    RunUpdate();
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.Start", "Lifecycle.Update"}));
    EXPECT_NE(lifecycle, again);
}

// Script code can destroy the behaviour in the middle of an assignment. The assignment has to
// notice this after the constructor returns and must not go on to Awake, OnEnable or the managers.
TEST_F(AssignmentTest, AConstructorThatDestroysItsBehaviourEndsTheAssignment)
{
    // A registered behaviour given a new script: not put back into the managers.
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    RunUpdate();
    // The ID is saved because the behaviour pointer dangles once the constructor has destroyed the
    // object. From then on only the ID may be used to ask whether it still exists.
    const int32_t id = behaviour->GetInstanceID();
    TakeEvents();
    MonoScript* again = Track(NewTestObject<MonoScript>());
    again->SetNames("Lifecycle", "Scripts", kScriptImageName);
    again->AfterLoad(0);
    // The key carries no "bound" because the recorder looks up an action by the part of the event
    // before the first space.
    Actions()["Lifecycle.ctor"] = [](MonoBehaviour* destroyed) { DestroyObjectChecked(destroyed); };
    behaviour->SetScript(PPtr<MonoScript>(again));
    // The action would otherwise destroy the next behaviour whose Lifecycle constructor runs.
    Actions().clear();
    EXPECT_EQ(TakeEvents(), (Seen{"Lifecycle.OnDisable", "Lifecycle.OnDisableINTERNAL", "Lifecycle.ctor bound"}));
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    // Flushes whatever might still be queued or registered for the destroyed behaviour. A leftover
    // entry would show up as a Start or Update event.
    RunDelayedCalls();
    RunUpdate();
    EXPECT_EQ(TakeEvents(), Seen{});

    // A component being added: no Awake, no component.
    Actions()["Lifecycle.ctor"] = [](MonoBehaviour* destroyed) { DestroyObjectChecked(destroyed); };
    GameObject* other = NewGameObject();
    core::string error;
    EXPECT_EQ(AddComponent(*other, &TypeRecords::MonoBehaviour, AsClass(Lifecycle::StaticClass()), &error), nullptr);
    Actions().clear();
    // The constructor is the last thing that runs: adding the component fails with a null result,
    // and no Awake or OnDisable is sent to the instance.
    EXPECT_EQ(TakeEvents(), Seen{"Lifecycle.ctor bound"});
    EXPECT_EQ(other->GetComponentCount(), 1);
}

// Reaches the same warning in two ways, with a null class and with an empty script reference. A
// behaviour without a game object is reported as '<null>', and the instance ID in the entry tells
// which behaviour is meant.
TEST_F(AssignmentTest, TheMissingScriptWarningNamesTheGameObject)
{
    ScriptingTests::LogEntries log;
    MonoBehaviour* loose = Track(NewTestObject<MonoBehaviour>());
    loose->SetScriptClass(nullptr);
    GameObject* gameObject = NewGameObject("Hull");
    MonoBehaviour* attached = Track(NewTestObject<MonoBehaviour>());
    gameObject->AddComponentInternal(attached);
    attached->SetScript(PPtr<MonoScript>());
    // Must be an ASSERT, since the lines below index both entries.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].message, "The referenced script on this Behaviour (Game Object '<null>') is missing!");
    EXPECT_EQ(log.entries[0].instanceID, loose->GetInstanceID());
    EXPECT_EQ(log.entries[1].message, "The referenced script on this Behaviour (Game Object 'Hull') is missing!");
    EXPECT_EQ(log.entries[1].mode, kLogModeWarning);
    EXPECT_EQ(log.entries[1].instanceID, attached->GetInstanceID());
}

// Hands over a script that is already resolved but leads to no class. The behaviour then becomes a
// missing script: it logs one warning, has no instance and keeps its reference.
TEST_F(AssignmentTest, ScriptsNamingNoUsableClass)
{
    // The test image registers no class called "Gone", so the asset loads but finds nothing to
    // bind to.
    MonoScript* gone = Track(NewTestObject<MonoScript>());
    gone->SetNames("Gone", "Scripts", kScriptImageName);
    gone->AfterLoad(0);
    GameObject* other = NewGameObject("Other");
    const struct
    {
        const char* name;
        // Typed as Object so that a game object can be passed where a script asset is expected.
        Object* script;
        std::vector<std::string> log;
    } cases[] = {
        {"a missing class", gone, {"512 The referenced script on this Behaviour is missing!"}},
        {"not a script asset", other, {"512 The referenced script on this Behaviour is missing!"}},
    };
    for (const auto& c : cases)
    {
        GameObject* gameObject = NewGameObject("Hull");
        MonoBehaviour* behaviour = Track(NewTestObject<MonoBehaviour>());
        gameObject->AddComponentInternal(behaviour);
        // Opened after the behaviour has been set up, so the comparison sees only the messages of
        // the call below.
        ScriptingTests::LogEntries log;
        behaviour->SetScriptResolved(c.script->GetInstanceID(), c.script, nullptr);
        EXPECT_EQ(Messages(log), c.log) << c.name;
        EXPECT_EQ(behaviour->GetScriptKind(), kScriptKindMissing) << c.name;
        EXPECT_EQ(behaviour->GetInstance(), nullptr);
        // The ID stays although nothing could be built from it, so the behaviour still tells which
        // script it refers to. SetScriptClass differs here and ends with an ID of 0 when it fails.
        EXPECT_EQ(behaviour->GetScriptInstanceID(), c.script->GetInstanceID());
        // Every dispatch is a no-op.
        behaviour->CallUpdateMethod(kSlotUpdate);
        behaviour->RenderObject();
        EXPECT_TRUE(behaviour->PrepareForUnload());
    }
}

// Each case starts from a class and not from an asset. An abstract class and one with the wrong
// base log twice, first for the failed creation of the instance and then for the script class
// itself; a generic class and null log once.
TEST_F(AssignmentTest, SetScriptClassReportsScriptsThatCannotMakeAnInstance)
{
    // These two classes get an asset so that the drop of the reference can be seen: with no asset
    // to find, an ID of 0 at the end would prove nothing.
    ScriptFor(AbstractScript::StaticClass());
    ScriptFor(Helper::StaticClass());
    const struct
    {
        const Nakri::ClassInfo* klass;
        std::vector<std::string> log;
    } cases[] = {
        {AbstractScript::StaticClass(),
         {"1 Can not create instance of abstract class 'AbstractScript'.",
          "512 The class named 'Scripts.AbstractScript' is abstract. The script class can't be abstract!"}},
        // Found by name, a script asset names the generic definition, never a
        // closed class: the class goes on without one.
        {GenericScript<int32_t>::StaticClass(),
         {"512 The class named 'Scripts.GenericScript`1' is generic. Generic MonoBehaviours are not supported!"}},
        {Helper::StaticClass(),
         {"1 Instance of Helper couldn't be created. The the script class needs to derive from ScriptableObject.",
          "512 The class named 'Scripts.Helper' is not derived from MonoBehaviour or ScriptableObject!"}},
        {nullptr, {"512 The referenced script on this Behaviour (Game Object '<null>') is missing!"}},
    };
    for (const auto& c : cases)
    {
        // A new behaviour for each case, so no script, kind or instance is carried over from the
        // case before.
        MonoBehaviour* behaviour = Track(NewTestObject<MonoBehaviour>());
        ScriptingTests::LogEntries log;
        behaviour->SetScriptClass(c.klass);
        EXPECT_EQ(Messages(log), c.log);
        EXPECT_EQ(behaviour->GetInstance(), nullptr);
        EXPECT_EQ(behaviour->GetScriptInstanceID(), 0) << "the script asset is dropped after its message";
    }

    // A class without a script asset still gets its cache and instance.
    MonoBehaviour* unlisted = Track(NewTestObject<MonoBehaviour>());
    // This test makes no asset for MainThenStart, so the class alone has to supply the instance
    // and the full name while the script ID stays 0.
    unlisted->SetScriptClass(MainThenStart::StaticClass());
    EXPECT_EQ(unlisted->GetClass(), MainThenStart::StaticClass());
    EXPECT_NE(unlisted->GetInstance(), nullptr);
    EXPECT_EQ(unlisted->GetScriptInstanceID(), 0);
    EXPECT_EQ(std::string(unlisted->GetScriptFullName().c_str()), "Scripts.MainThenStart");
}

// A copy prefers the script reference and falls back to the class when the source has none, so
// both kinds of source are set up here.
TEST_F(AssignmentTest, CopyScriptFromTakesTheScriptAssetElseTheClass)
{
    MonoScript* script = ScriptFor(Lifecycle::StaticClass());
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* withScript = AddScript(*gameObject, Lifecycle::StaticClass());
    MonoBehaviour* classOnly = Track(NewTestObject<MonoBehaviour>());
    classOnly->SetScriptClass(MainThenStart::StaticClass());

    MonoBehaviour* first = Track(NewTestObject<MonoBehaviour>());
    first->CopyScriptFrom(*withScript);
    EXPECT_EQ(first->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_EQ(first->GetClass(), Lifecycle::StaticClass());
    MonoBehaviour* second = Track(NewTestObject<MonoBehaviour>());
    second->CopyScriptFrom(*classOnly);
    EXPECT_EQ(second->GetScriptInstanceID(), 0);
    EXPECT_EQ(second->GetClass(), MainThenStart::StaticClass());
    // Only the class is taken over. Two behaviours never share an instance, since an instance
    // points back to a single behaviour.
    EXPECT_NE(second->GetInstance(), classOnly->GetInstance());

    // Cloning a component goes the same way.
    Object* clone = Track(ProduceClone(*withScript));
    ASSERT_TRUE(clone->Is<MonoBehaviour>());
    EXPECT_EQ(static_cast<MonoBehaviour*>(clone)->GetScriptInstanceID(), script->GetInstanceID());
    EXPECT_NE(static_cast<MonoBehaviour*>(clone)->GetInstance(), nullptr);
}

// Follows one behaviour through each kind of transfer. The recorder shows with which key the
// script fields were asked for, and how often.
TEST_F(AssignmentTest, TheTransfersMoveTheScriptAndTheNameBeforeTheScriptFields)
{
    MonoScript* script = ScriptFor(Lifecycle::StaticClass());
    GameObject* gameObject = NewGameObject();
    MonoBehaviour* behaviour = AddScript(*gameObject, Lifecycle::StaticClass());
    FieldTransferScope fields;

    // The recorder adds "m_ScriptField" itself, so its place on the last line proves that the
    // script fields follow "m_Script" and "m_Name".
    EXPECT_EQ(DescribeTypeTree(*behaviour),
              (std::vector<std::string>{"Base: MonoBehaviour", "  m_GameObject: PPtr<GameObject>", "    m_FileID: int",
                                        "    m_PathID: SInt64", "  m_Enabled: UInt8 (aligned)",
                                        "  m_Script: PPtr<MonoScript>", "    m_FileID: int", "    m_PathID: SInt64",
                                        "  m_Name: string", "    Array: Array (aligned)", "      size: int",
                                        "      data: char", "  m_ScriptField: int"}));
    EXPECT_EQ(s_FieldTransfers, Seen{"0x6 Lifecycle"});

    // The kinds moved from a behaviour without a game object, whose stored
    // words are its script reference alone.
    MonoBehaviour* source = Track(NewTestObject<MonoBehaviour>());
    source->SetScript(PPtr<MonoScript>(script));
    // Each case runs one transfer and lists the keys it must produce. The target is used only by
    // the cases that read.
    const struct
    {
        const char* transfer;
        std::function<void(MonoBehaviour&, MonoBehaviour&)> run;
        Seen keys;
    } cases[] = {
        {"writer", [](MonoBehaviour& from, MonoBehaviour&) { WriteObjectFields(from); }, {"0x3 Lifecycle"}},
        {"reader",
         [](MonoBehaviour& from, MonoBehaviour& to)
         {
             dynamic_array<uint8_t> bytes = WriteObjectFields(from);
             // Writing has itself recorded "0x3 Lifecycle". It is dropped here so that only the
             // read is compared.
             s_FieldTransfers.clear();
             ReadObjectFields<BinaryStreamReader>(to, bytes, kNoTransferOptions);
         },
         {"0x1 Lifecycle"}},
        {"swapped reader",
         [](MonoBehaviour& from, MonoBehaviour& to)
         {
             // The game object (12 bytes of 0), the enabled flag and its
             // padding, then the script's 32-bit ID.
             dynamic_array<uint8_t> bytes = WriteObjectFields(from);
             // The flag is at byte 12 and its padding ends at 16, so the script ID fills bytes 16
             // to 19 and at least 20 bytes are needed. A failed ASSERT leaves only this lambda;
             // the checks in the loop still run.
             ASSERT_GE(bytes.size(), 20u);
             // Only this word has to be turned round. What comes before it is zeros and a
             // single-byte flag, which read the same in either byte order.
             std::reverse(bytes.begin() + 16, bytes.begin() + 20);
             s_FieldTransfers.clear();
             ReadObjectFields<BinaryStreamReaderSwapped>(to, bytes, kNoTransferOptions);
         },
         {"0x2 Lifecycle"}},
        {"remapper",
         [](MonoBehaviour& from, MonoBehaviour&)
         {
             // Declared before the remapper, which is given only its address, so it has to stay
             // alive until the transfer is done.
             KeepIDs keep;
             PPtrRemapper remapper(kNoTransferOptions, false);
             remapper.SetGenerateIDFunctor(&keep);
             from.VirtualTransfer(remapper);
         },
         {"0x107 Lifecycle"}},
        {"converting reader",
         [](MonoBehaviour& from, MonoBehaviour& to) { CopyObjectConverted(from, to); },
         {"0x6 Lifecycle", "0x3 Lifecycle", "0x5 Lifecycle"}},
    };
    for (const auto& c : cases)
    {
        MonoBehaviour* target = Track(NewTestObject<MonoBehaviour>());
        // Set-up and earlier cases share this list, so each case starts with an empty one.
        s_FieldTransfers.clear();
        c.run(*source, *target);
        EXPECT_EQ(s_FieldTransfers, c.keys) << c.transfer;
        // Each reader binds the behaviour to the script it read before the fields.
        if (std::string(c.transfer).find("reader") != std::string::npos)
        {
            // "reader" is found in "reader", "swapped reader" and "converting reader". The writer
            // and the remapper leave the target alone, so nothing can be expected of it there.
            EXPECT_EQ(target->GetScriptInstanceID(), script->GetInstanceID()) << c.transfer;
            EXPECT_NE(target->GetInstance(), nullptr) << c.transfer;
        }
    }

    // Without an instance the transfer ends after "m_Name".
    MonoBehaviour* empty = Track(NewTestObject<MonoBehaviour>());
    s_FieldTransfers.clear();
    WriteObjectFields(*empty);
    EXPECT_TRUE(s_FieldTransfers.empty());
}

// Remaps the script reference of one behaviour twice, first without and then with write-back. Only
// the second run may change the script, and the class has to change with it.
TEST_F(AssignmentTest, TheRemapperStoresAnotherScriptBackOnRequest)
{
    class ToScript : public GenerateIDFunctor
    {
    public:
        explicit ToScript(int32_t script) : m_Script(script) {}
        int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override
        {
            // m_GameObject is 0 in this test, so the rule comes down to this: 0 stays 0, and any
            // other ID becomes m_Script. The behaviour has no game object, so its script is the
            // reference that changes.
            return instanceID != 0 && instanceID != m_GameObject ? m_Script : instanceID;
        }
        int32_t m_Script;
        int32_t m_GameObject = 0;
    };
    MonoScript* first = ScriptFor(Lifecycle::StaticClass());
    MonoScript* second = ScriptFor(MainThenStart::StaticClass());
    MonoBehaviour* behaviour = Track(NewTestObject<MonoBehaviour>());
    behaviour->SetScript(PPtr<MonoScript>(first));
    // The order matters because both runs use the same behaviour: after a run with write-back the
    // first script would be gone and the other expectation could not hold.
    for (bool writeBack : {false, true})
    {
        ToScript remap(second->GetInstanceID());
        PPtrRemapper remapper(kNoTransferOptions, writeBack);
        remapper.SetGenerateIDFunctor(&remap);
        behaviour->VirtualTransfer(remapper);
        EXPECT_EQ(behaviour->GetScriptInstanceID(), writeBack ? second->GetInstanceID() : first->GetInstanceID());
        EXPECT_EQ(behaviour->GetClass(), writeBack ? MainThenStart::StaticClass() : Lifecycle::StaticClass());
    }
}

// Goes through the table of functions that loading uses, not through the methods of the behaviour.
// The script must be bound as soon as the call returns, so that the class name is known.
TEST_F(AssignmentTest, LoadingBindsABehaviourToItsScriptAndNamesItsClass)
{
    MonoScript* script = ScriptFor(Lifecycle::StaticClass());
    const ScriptingLoadInterface& loading = GetScriptingLoadInterface();
    MonoBehaviour* behaviour = Track(NewTestObject<MonoBehaviour>());
    EXPECT_EQ(std::string(loading.getLoadedScriptClassName(behaviour).c_str()), "");
    loading.setBehaviourScript(behaviour, script->GetInstanceID(), script);
    EXPECT_EQ(behaviour->GetClass(), Lifecycle::StaticClass());
    EXPECT_EQ(std::string(loading.getLoadedScriptClassName(behaviour).c_str()), "Lifecycle");
    // Lifecycle is registered without an execution order attribute, so it reports 0.
    EXPECT_EQ(loading.getExecutionOrder(behaviour), 0);

    // A reference that is no loaded script is left to the behaviour's read.
    MonoBehaviour* unbound = Track(NewTestObject<MonoBehaviour>());
    // The ID 77 comes without an object and is not stored. This differs from SetScriptResolved,
    // where an object that names no class still leaves its ID behind.
    loading.setBehaviourScript(unbound, 77, nullptr);
    EXPECT_EQ(unbound->GetScriptInstanceID(), 0);
}

// Checks the interface through which the component code asks about scripts: the state of an asset,
// the class of a behaviour, and the search for an asset by name or by class.
TEST_F(AssignmentTest, TheComponentRulesSeeScriptStates)
{
    IComponentScripting* scripting = GetComponentScripting();
    ASSERT_NE(scripting, nullptr);
    MonoScript* missing = Track(NewTestObject<MonoScript>());
    missing->SetNames("Gone", "Scripts", kScriptImageName);
    missing->AfterLoad(0);
    // The last two rows end in the same state by different ways: one asset names a class that does
    // not exist, the other was never given a name.
    const struct
    {
        MonoScript* script;
        int32_t state;
    } cases[] = {
        {ScriptFor(Lifecycle::StaticClass()), kScriptUsable},
        {ScriptFor(ScriptObject::StaticClass()), -2},
        {ScriptFor(AbstractScript::StaticClass()), kScriptAbstractClass},
        {missing, kScriptNoCompiledClass},
        {Track(NewTestObject<MonoScript>()), kScriptNoCompiledClass},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scripting->GetScriptState(*c.script), c.state) << c.script->GetScriptClassName().c_str();

    MonoScript* ordered = ScriptFor(OrderedScript::StaticClass());
    GameObject* gameObject = NewGameObject();
    core::string error;
    EXPECT_EQ(AddComponent(*gameObject, &TypeRecords::MonoBehaviour, AsClass(ScriptObject::StaticClass()), &error),
              nullptr);
    // Looks for a part of the text, so the error may carry more around this sentence.
    EXPECT_NE(std::string(error.c_str()).find("The script needs to derive from MonoBehaviour!"), std::string::npos);
    MonoBehaviour* added = AddScript(*gameObject, OrderedScript::StaticClass());
    // The class of the behaviour and the class of its instance are asked for separately. They
    // agree here because the instance was made.
    EXPECT_EQ(scripting->GetBehaviourClass(*added), AsClass(OrderedScript::StaticClass()));
    EXPECT_EQ(scripting->GetBehaviourInstanceClass(*added), AsClass(OrderedScript::StaticClass()));
    EXPECT_EQ(added->GetScriptInstanceID(), ordered->GetInstanceID());
    EXPECT_EQ(scripting->FindScriptByClassName("Scripts.OrderedScript"), ordered);
    EXPECT_EQ(scripting->FindScriptByClass(AsClass(OrderedScript::StaticClass())), ordered);
}

// ---------------------------------------------------------------------------
// Finding script assets

TEST_F(AssignmentTest, FindByNameSplitsAtTheLastDot)
{
    // Two of the namespaces end alike, "Other.Game" and "Game", so a search that compared only the
    // end of the full name would confuse them.
    MonoScript* other = NamedScript("Player", "Other.Game");
    MonoScript* game = NamedScript("Player", "Game");
    MonoScript* nested = NamedScript("C", "A.B");
    MonoScript* plain = NamedScript("Player", "");
    const ScriptingManager& manager = *mono.manager;
    // The split gives "Game" and "Player", and the namespace is compared as a whole, so the asset
    // in "Other.Game" does not match.
    EXPECT_EQ(manager.FindMonoScriptByName("Game.Player"), game);
    EXPECT_EQ(manager.FindMonoScriptByName("Other.Game.Player"), other);
    EXPECT_EQ(manager.FindMonoScriptByName("A.B.C"), nested);
    // This asks for "C" in namespace "B". The only "C" is in "A.B", so nothing is found.
    EXPECT_EQ(manager.FindMonoScriptByName("B.C"), nullptr);
    EXPECT_EQ(manager.FindMonoScriptByName("Enemy"), nullptr);
    EXPECT_EQ(manager.FindMonoScriptByName(nullptr), nullptr);

    // A bare name takes the first listed, in ascending instance IDs, in any namespace.
    MonoScript* firstListed = other;
    // Works out the lowest ID by comparison, so the test does not depend on IDs rising in the
    // order in which the assets were made.
    for (MonoScript* candidate : {game, plain})
        if (candidate->GetInstanceID() < firstListed->GetInstanceID())
            firstListed = candidate;
    EXPECT_EQ(manager.FindMonoScriptByName("Player"), firstListed);
}

// The manager lists instance IDs, not pointers, so an entry can outlive its object. Both searches
// have to step over such entries.
TEST_F(AssignmentTest, FindsSkipListedObjectsThatAreGone)
{
    MonoScript* doomed = NamedScript("Player", "Game");
    MonoScript* kept = NamedScript("Player", "Game");
    // An ID that was handed out but never given to an object: the entry is listed and leads to
    // nothing.
    mono.manager->RegisterMonoScript(AllocateRunTimeInstanceID());
    MonoScript* resolved = ScriptFor(Lifecycle::StaticClass());
    DestroySingleObject(doomed);
    // Both assets had the same full name, so only the live one may be returned, whichever of the
    // two is listed first.
    EXPECT_EQ(mono.manager->FindMonoScriptByName("Game.Player"), kept);
    EXPECT_EQ(mono.manager->FindMonoScriptByClass(Lifecycle::StaticClass()), resolved);
    EXPECT_EQ(mono.manager->FindMonoScriptByClass(MainThenStart::StaticClass()), nullptr);
}
} // namespace ScriptBehaviourTests
