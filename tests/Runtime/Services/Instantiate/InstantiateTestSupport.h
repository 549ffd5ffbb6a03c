#pragma once

#include "Runtime/Core/NamedObject.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Services/Instantiate/Instantiate.h"
#include "tests/Runtime/Core/Transform/RectTransformTestSupport.h"

#include <vector>

// More stand-ins for classes of the build without an implementation here.
inline TypeRecord g_TestScriptType;
inline TypeRecord g_TestAssetType;
inline TypeRecord g_TestUncopyableType;

// The transfer flags that each kind of transfer met, most recent last.
struct SeenTransferFlags
{
    std::vector<TransferOptionFlags> writer;
    std::vector<TransferOptionFlags> reader;
    std::vector<TransferOptionFlags> remapper;

    static SeenTransferFlags& Get()
    {
        // One store serves the whole process, because a transfer has no way to reach the running
        // test. It keeps its content between tests until Clear is called.
        static SeenTransferFlags flags;
        return flags;
    }
    void Clear() { *this = SeenTransferFlags(); }
};

// A script-like component: a value and references to a transform, any
// object and a game object.
class TestScript : public Corva::Component
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_TestScriptType; }
    const TypeRecord* GetType() const override { return &g_TestScriptType; }

    TestScript(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

    // Answering true puts this class among the script components, for which the prepare hook is
    // expected to run when they are cloned.
    bool IsScriptComponent() const override { return true; }

    void VirtualTransfer(BinaryStreamWriter& transfer) override
    {
        SeenTransferFlags::Get().writer.push_back(transfer.GetFlags());
        TransferObjectRoot(*this, transfer);
    }
    void VirtualTransfer(BinaryStreamReader& transfer) override
    {
        SeenTransferFlags::Get().reader.push_back(transfer.GetFlags());
        // The hook runs after the flags are recorded and before any field is read, so a test can
        // look at the engine's state in the middle of a copy.
        if (onRead)
            onRead();
        TransferObjectRoot(*this, transfer);
    }
    void VirtualTransfer(PPtrRemapper& transfer) override
    {
        SeenTransferFlags::Get().remapper.push_back(transfer.GetFlags());
        TransferObjectRoot(*this, transfer);
    }

    // One body serves the writer, the reader and the remapper, so the three passes meet the same
    // fields in the same order. A field added here is copied and remapped at once, while one left
    // out keeps its default in the copy.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Corva::Component::Transfer(transfer);
        transfer.Transfer(value, "value");
        transfer.Transfer(target, "target", kStrongPPtrMask);
        transfer.Transfer(asset, "asset");
        transfer.Transfer(owner, "owner");
    }

    int32_t value = 0;
    PPtr<Transform> target;
    PPtr<Object> asset;
    PPtr<GameObject> owner;
    // This is a plain function pointer, so a hook cannot capture anything and has to reach its
    // data through statics.
    static inline void (*onRead)() = nullptr;
};

// An asset with a payload and a reference.
class TestAsset : public NamedObject
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_TestAssetType; }
    const TypeRecord* GetType() const override { return &g_TestAssetType; }

    TestAsset(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    void VirtualTransfer(BinaryStreamWriter& transfer) override { TransferObjectRoot(*this, transfer); }
    void VirtualTransfer(BinaryStreamReader& transfer) override { TransferObjectRoot(*this, transfer); }
    void VirtualTransfer(PPtrRemapper& transfer) override { TransferObjectRoot(*this, transfer); }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(payload, "payload");
        transfer.Transfer(reference, "reference");
    }

    int32_t payload = 0;
    PPtr<Object> reference;
};

// A component whose class stops producing objects while failing is set.
class TestUncopyable : public Corva::Component
{
public:
    static const TypeRecord* GetTypeStatic() { return &g_TestUncopyableType; }
    const TypeRecord* GetType() const override { return &g_TestUncopyableType; }

    TestUncopyable(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}

    static Object* Produce(MemLabel label, ObjectCreationMode mode)
    {
        // The switch is read on every call, so a test can build its source normally and make
        // creation fail just for the copy.
        return failing ? nullptr : ProduceObject<TestUncopyable>(label, mode);
    }
    static inline bool failing = false;
};

inline void EnsureInstantiateTestEngine()
{
    // The initializer of a local static runs once, so types are not registered again by later
    // suites. The object model is started before the types are made.
    static const bool started = []
    {
        EnsureObjectModelStarted();
        MakeStandInType(g_TestScriptType, TypeRecords::MeshFilter, "TestScript", &ProduceObject<TestScript>);
        MakeStandInType(g_TestAssetType, TypeRecords::TextAsset, "TestAsset", &ProduceObject<TestAsset>);
        MakeStandInType(g_TestUncopyableType, TypeRecords::Rigidbody2D, "TestUncopyable", &TestUncopyable::Produce);
        EnsureRectTransformTestEngine();
        return true;
    }();
    (void)started;
}

class InstantiateTest : public RectTransformTest
{
protected:
    static void SetUpTestSuite() { EnsureInstantiateTestEngine(); }

    void SetUp() override
    {
        RectTransformTest::SetUp();
        SeenTransferFlags::Get().Clear();
    }

    void TearDown() override
    {
        // The hooks are static and would otherwise stay in force for the next test. They go first,
        // so that the destruction below runs without them.
        TestScript::onRead = nullptr;
        TestUncopyable::failing = false;
        SetPrepareScriptCloneFunction(nullptr);
        RectTransformTest::TearDown();
        // Assets are remembered by instance ID and looked up again, so one that a test has already
        // destroyed is skipped and not freed twice.
        for (int32_t id : m_Assets)
            if (Object* object = GetObjectTable()->Find(id))
                DestroySingleObject(object);
        m_Assets.clear();
    }

    TestAsset& MakeAsset(const char* name, int32_t payload)
    {
        TestAsset* asset =
            static_cast<TestAsset*>(CreateObjectFromType(&g_TestAssetType, 0, kMemBaseObject, kCreateObjectDefault));
        asset->SetName(name);
        asset->payload = payload;
        m_Assets.push_back(asset->GetInstanceID());
        return *asset;
    }

    // Copies are destroyed with the test's own objects.
    Object* TrackClone(Object* clone)
    {
        // Null passes through, so a caller can wrap the clone call directly and check the answer
        // afterwards.
        if (clone == nullptr)
            return nullptr;
        // A component is tracked through its game object, since a clone of a component brings a
        // whole game object with it. Anything else stands alone and joins the assets.
        if (clone->Is<GameObject>())
            Track(*static_cast<GameObject*>(clone));
        else if (clone->Is<Corva::Component>())
            Track(static_cast<Corva::Component*>(clone)->GetGameObject());
        else
            m_Assets.push_back(clone->GetInstanceID());
        return clone;
    }

    // The query result is dereferenced unchecked, so the game object must have a TestScript.
    static TestScript& ScriptOf(GameObject& gameObject) { return *gameObject.QueryComponent<TestScript>(); }

    std::vector<int32_t> m_Assets;
};
