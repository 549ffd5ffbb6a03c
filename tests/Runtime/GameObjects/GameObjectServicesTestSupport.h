#pragma once

#include "Runtime/Core/Behaviour.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Mono/ComponentScripting.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// What a stand-in component was asked to do.
struct StandInCalls
{
    virtual ~StandInCalls() {}
    int resets = 0;
    // Holds the mode of each AfterLoad call in call order, so its size is the number of calls.
    std::vector<int32_t> afterLoads;
};

// Runs at the end of every stand-in component's AfterLoad, as a script's
// awake would; it may destroy the component.
inline std::function<void(Corva::Component&, int32_t)> g_StandInAfterLoadHook;

// Stand-ins for component classes whose modules come later: their own
// records, so the rule tables apply to them, with a factory for the test.
template <TypeRecord& Record> class StandInComponent : public Corva::Component, public StandInCalls
{
public:
    // The record's address is the identity of the instantiation: Install and ComponentOf start
    // from this function, and GetType has to return the same record.
    static const TypeRecord* GetTypeStatic() { return &Record; }
    const TypeRecord* GetType() const override { return &Record; }
    StandInComponent(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

    void Reset() override
    {
        ++resets;
        Corva::Component::Reset();
    }
    void AfterLoad(int32_t mode) override
    {
        // The mode is noted before the base class runs, and the hook comes last. Since the hook
        // may destroy this component, no member may be touched after it returns.
        afterLoads.push_back(mode);
        Corva::Component::AfterLoad(mode);
        if (g_StandInAfterLoadHook)
            g_StandInAfterLoadHook(*this, mode);
    }
};

// Unlike StandInComponent this one keeps no call records and does not run the hook; a dynamic_cast
// from it to StandInCalls gives null.
template <TypeRecord& Record> class StandInBehaviour : public Behaviour
{
public:
    static const TypeRecord* GetTypeStatic() { return &Record; }
    const TypeRecord* GetType() const override { return &Record; }
    StandInBehaviour(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Gives the records factories for one test and takes them back after it.
class StandInFactories
{
public:
    StandInFactories()
    {
        Install<StandInBehaviour<TypeRecords::Camera>>();
        Install<StandInBehaviour<TypeRecords::FlareLayer>>();
        Install<StandInBehaviour<TypeRecords::GUILayer>>();
        Install<StandInComponent<TypeRecords::Rigidbody>>();
        Install<StandInComponent<TypeRecords::Rigidbody2D>>();
        Install<StandInBehaviour<TypeRecords::SpringJoint2D>>();
        Install<StandInComponent<TypeRecords::BoxCollider>>();
        Install<StandInComponent<TypeRecords::SphereCollider>>();
        Install<StandInComponent<TypeRecords::CapsuleCollider>>();
        Install<StandInComponent<TypeRecords::MeshCollider>>();
        Install<StandInBehaviour<TypeRecords::BoxCollider2D>>();
        Install<StandInBehaviour<TypeRecords::AudioSource>>();
        Install<StandInComponent<TypeRecords::MeshFilter>>();
        Install<StandInComponent<TypeRecords::MeshRenderer>>();
        Install<StandInBehaviour<TypeRecords::MonoBehaviour>>();
    }
    ~StandInFactories()
    {
        // This also undoes Remove, because the factories saved here were read before the test
        // could clear any.
        for (const auto& [record, factory] : m_Previous)
            record->factory = factory;
    }
    StandInFactories(const StandInFactories&) = delete;
    StandInFactories& operator=(const StandInFactories&) = delete;

    // Takes one factory away again (a class that cannot be created).
    void Remove(TypeRecord& record) { record.factory = nullptr; }

private:
    template <class T> void Install()
    {
        // The cast is well defined: the template parameter is a TypeRecord&, so the record itself
        // is not const, and GetTypeStatic merely adds the const.
        TypeRecord& record = const_cast<TypeRecord&>(*T::GetTypeStatic());
        // The old factory has to be saved before the next line overwrites it.
        m_Previous.emplace_back(&record, record.factory);
        record.factory = &ProduceObject<T>;
    }

    std::vector<std::pair<TypeRecord*, TypeFactoryFunction>> m_Previous;
};

// A script asset as the scripting layer would describe it.
class FakeScript : public Object
{
public:
    // In name(name) the outer name is the member and the inner one the parameter. The text is
    // copied into the string, so the caller's buffer need not outlive the call.
    FakeScript(const char* name, int32_t state) : Object(kMemDefault), name(name), state(state) {}
    const char* GetName() const override { return name.c_str(); }

    std::string name;
    int32_t state;
    bool editorScript = false;
};

struct FakeClass
{
    // Name and namespace are kept apart, as FindScriptByClassName compares them separately.
    std::string name;
    std::string classNamespace;
    // Null ends the chain. The walks in FakeScripting follow this pointer until null, so a cycle
    // would keep them from ending.
    FakeClass* parent = nullptr;
    bool onePerGameObject = false;
    std::vector<FakeClass*> required;
};

// The handle is the object's own address, so two handles are equal exactly when they mean the same
// FakeClass.
inline ScriptingClassPtr AsClass(FakeClass& klass)
{
    return reinterpret_cast<ScriptingClassPtr>(&klass);
}

// Valid for handles that came from AsClass; null must not be passed, since the result is a
// reference.
inline FakeClass& AsFake(ScriptingClassPtr klass)
{
    return *reinterpret_cast<FakeClass*>(klass);
}

// The scripting layer of the tests: script assets per class, the classes'
// attributes, the behaviours' classes and instances.
class FakeScripting : public IComponentScripting
{
public:
    // The layer is registered by address, so one instance should be alive at a time and it must
    // outlive the calls made through it.
    FakeScripting() { SetComponentScripting(this); }
    ~FakeScripting() override { SetComponentScripting(nullptr); }

    FakeClass& NewClass(const char* name, const char* classNamespace = "", FakeClass* parent = nullptr)
    {
        // Each class gets its own allocation, so the references and handles already given out stay
        // valid when the vector grows.
        m_Classes.push_back(std::make_unique<FakeClass>());
        FakeClass& klass = *m_Classes.back();
        klass.name = name;
        klass.classNamespace = classNamespace;
        klass.parent = parent;
        return klass;
    }
    // A managed class that stands for a native one.
    FakeClass& NewNativeClass(const TypeRecord& type)
    {
        FakeClass& klass = NewClass(type.className, "CorvaEngine");
        // The record's address is the key, so GetManagedClassOfNativeType finds the class for this
        // very record and returns null for types not announced here.
        m_NativeClasses[&type] = &klass;
        return klass;
    }
    // The class is registered with the new script, which makes both lookups below find it. The
    // script takes its name from the class at this moment; renaming the class later does not
    // change it.
    FakeScript& LoadScript(FakeClass& klass, int32_t state = kScriptUsable)
    {
        m_Scripts.push_back(std::make_unique<FakeScript>(klass.name.c_str(), state));
        m_ScriptClasses[m_Scripts.back().get()] = &klass;
        return *m_Scripts.back();
    }

    Object* FindScriptByClassName(const char* name) override
    {
        const std::string text(name);
        // Splitting at the last dot keeps nested namespaces whole: "A.B.C" gives class "C" in
        // namespace "A.B", while "C" alone matches a class with an empty namespace.
        const size_t dot = text.rfind('.');
        const std::string className = dot == std::string::npos ? text : text.substr(dot + 1);
        const std::string classNamespace = dot == std::string::npos ? "" : text.substr(0, dot);
        for (const auto& [script, klass] : m_ScriptClasses)
            if (klass->name == className && klass->classNamespace == classNamespace)
                return script;
        return nullptr;
    }
    Object* FindScriptByClass(ScriptingClassPtr klass) override
    {
        for (const auto& [script, scriptClass] : m_ScriptClasses)
            if (AsClass(*scriptClass) == klass)
                return script;
        return nullptr;
    }
    // The cast relies on the script being a FakeScript, as those from LoadScript are.
    int32_t GetScriptState(Object& script) override { return static_cast<FakeScript&>(script).state; }
    bool IsEditorScript(Object& script) override { return static_cast<FakeScript&>(script).editorScript; }
    // Uses at(), so a script that did not come from LoadScript throws instead of getting an empty
    // entry.
    const char* GetScriptClassName(Object& script) override { return m_ScriptClasses.at(&script)->name.c_str(); }
    ScriptingClassPtr GetScriptClass(Object& script) override { return AsClass(*m_ScriptClasses.at(&script)); }

    void SetScript(Corva::Component& behaviour, Object*, ScriptingClassPtr klass) override
    {
        // The class is recorded before the optional destruction. With destroyOnSetScript set, the
        // behaviour may be gone on return, which lets a test check that the caller notices.
        m_BehaviourClasses[&behaviour] = klass;
        if (destroyOnSetScript)
            DestroyObjectChecked(&behaviour);
    }
    ScriptingClassPtr GetBehaviourClass(const Corva::Component& behaviour) override
    {
        auto found = m_BehaviourClasses.find(&behaviour);
        return found != m_BehaviourClasses.end() ? found->second : nullptr;
    }
    ScriptingClassPtr GetBehaviourInstanceClass(const Corva::Component& behaviour) override
    {
        // Lets a behaviour have a class but no instance: GetBehaviourClass still answers while
        // this returns null.
        return withoutInstance.count(&behaviour) != 0 ? nullptr : GetBehaviourClass(behaviour);
    }
    bool IsBehaviourBeingDestroyed(const Corva::Component& behaviour) override
    {
        return beingDestroyed.count(&behaviour) != 0;
    }

    ScriptingClassPtr GetManagedClassOfNativeType(const TypeRecord* type) override
    {
        auto found = m_NativeClasses.find(type);
        return found != m_NativeClasses.end() ? AsClass(*found->second) : nullptr;
    }
    bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent) override
    {
        // The walk starts at klass itself, so a class counts as a subclass of itself.
        for (FakeClass* each = &AsFake(klass); each != nullptr; each = each->parent)
            if (AsClass(*each) == parent)
                return true;
        return false;
    }
    const char* GetClassName(ScriptingClassPtr klass) override { return AsFake(klass).name.c_str(); }
    const char* GetClassNamespace(ScriptingClassPtr klass) override { return AsFake(klass).classNamespace.c_str(); }

    ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass) override
    {
        // Returns the nearest marked class, starting with klass. If B derives from a marked A, the
        // answer for B is A, so all classes below A share one limit.
        for (FakeClass* each = &AsFake(klass); each != nullptr; each = each->parent)
            if (each->onePerGameObject)
                return AsClass(*each);
        return nullptr;
    }
    void GetRequiredComponents(ScriptingClassPtr klass, dynamic_array<ScriptingClassPtr>& out) override
    {
        // Appends to out without clearing it, and lists the class's own requirements, not those of
        // its parents.
        for (FakeClass* required : AsFake(klass).required)
            out.push_back(AsClass(*required));
    }

    bool destroyOnSetScript = false;
    std::set<const Corva::Component*> withoutInstance;
    std::set<const Corva::Component*> beingDestroyed;

private:
    std::vector<std::unique_ptr<FakeClass>> m_Classes;
    std::vector<std::unique_ptr<FakeScript>> m_Scripts;
    std::map<Object*, FakeClass*> m_ScriptClasses;
    std::map<const TypeRecord*, FakeClass*> m_NativeClasses;
    std::map<const Corva::Component*, ScriptingClassPtr> m_BehaviourClasses;
};

// Every reported error's message with the instance ID it carries.
class EntryCapture
{
public:
    EntryCapture()
    {
        // The provider is a plain function without a context argument, so it finds its capture
        // through this pointer. Captures must therefore not overlap.
        s_Current = this;
        // The settings are read before they are all replaced, otherwise the destructor would
        // restore the replacement.
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            m_Previous[i] = GetStackTraceLogType(i);
        SetStackTraceLogTypeForAll(kStackTraceLogScriptOnly);
        SetScriptStackTraceProvider(&Provide);
    }
    ~EntryCapture()
    {
        // The provider goes first, so nothing reaches this capture while it is being taken down.
        SetScriptStackTraceProvider(nullptr);
        for (int i = 0; i < kStackTraceLogTypeCount; ++i)
            SetStackTraceLogType(i, m_Previous[i]);
        s_Current = nullptr;
    }
    EntryCapture(const EntryCapture&) = delete;
    EntryCapture& operator=(const EntryCapture&) = delete;

    std::vector<std::pair<std::string, int32_t>> entries;

private:
    static void Provide(const core::string& message, core::string&, core::string&, int32_t, core::string&, int32_t*,
                        int32_t, int32_t instanceID)
    {
        if (s_Current != nullptr)
            s_Current->entries.emplace_back(message.c_str(), instanceID);
    }

    inline static EntryCapture* s_Current = nullptr;
    StackTraceLogType m_Previous[kStackTraceLogTypeCount];
    LogCapture m_Quiet;
};

// The game-object tests with the stand-in classes available.
class GameObjectServicesTest : public GameObjectTest
{
protected:
    // The game object must have such a component, as the query result is dereferenced unchecked.
    // The static_cast also needs it to have been made by T's factory.
    template <class T> T& ComponentOf(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponent(T::GetTypeStatic()));
    }
    // Lists the records in component order, so a test can compare both the set and the sequence.
    static std::vector<const TypeRecord*> ClassesOf(const GameObject& gameObject)
    {
        std::vector<const TypeRecord*> classes;
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            classes.push_back(gameObject.GetComponentAtIndex(i).GetType());
        return classes;
    }

    // As a fixture member it is set up before the test body runs and put back before the base
    // fixture's destructor.
    StandInFactories m_Factories;
};
