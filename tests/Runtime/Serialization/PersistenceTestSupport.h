#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Core/ObjectTable.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Serialization/ScriptingLoadInterface.h"
#include "Runtime/Serialization/TransferObject.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"
#include "tests/Runtime/VirtualFileSystem/VirtualFileSystemTestSupport.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Classes of the persistence tests, registered beside the build's classes.
// They derive from Object directly and their names sort after every other
// child of Object, so numbering them leaves every existing class's runtime
// type index (and what is keyed by it) as it was.
namespace PersistenceTest
{
// What the test objects saw: (instance ID, after-load mode) in call order.
inline std::vector<std::pair<int32_t, int32_t>> g_AfterLoadCalls;
// Each threaded after-load hook: the instance ID and the count of after-load
// calls seen by then.
inline std::vector<std::pair<int32_t, size_t>> g_AfterLoadThreadedCalls;
// A loading thread's AfterLoadThreaded records while the main thread
// integrates earlier objects: both take this around the two lists.
inline std::mutex g_AfterLoadRecordMutex;
// The restriction flags and the scripting context during each after-load call.
inline std::vector<uint32_t> g_AfterLoadRestrictionFlags;
inline std::vector<void*> g_AfterLoadContexts;
inline std::vector<int32_t> g_ConsistencyChecks;
inline int g_PrepareAfterLoadCalls = 0;
inline TransferOptionFlags g_LastReadFlags = 0;
// Instance IDs of the assets in the order they were read.
inline std::vector<int32_t> g_ReadOrder;
// While set, reading an asset resolves its reference (a load inside a load).
inline bool g_ResolveReferenceWhileReading = false;
inline Object* g_ResolvedWhileReading = nullptr;
// Called while an asset is being read, with the asset.
inline std::function<void(Object&)> g_DuringRead;

// The scripting context slot of the tests' scripting layer.
inline void* g_ScriptingContext = nullptr;
inline void* ExchangeTestContext(void* context)
{
    void* previous = g_ScriptingContext;
    g_ScriptingContext = context;
    return previous;
}

template <class Derived> class TestObject : public Object
{
public:
    typedef Object Super;
    explicit TestObject(MemLabel label) : Object(label) {}
    const TypeRecord* GetType() const override { return Derived::GetTypeStatic(); }

    void AfterLoad(int32_t mode) override
    {
        {
            std::lock_guard<std::mutex> lock(g_AfterLoadRecordMutex);
            g_AfterLoadCalls.push_back(std::make_pair(GetInstanceID(), mode));
        }
        g_AfterLoadRestrictionFlags.push_back(GetCallbackRestrictionFlags());
        g_AfterLoadContexts.push_back(g_ScriptingContext);
    }
    void CheckConsistency() override { g_ConsistencyChecks.push_back(GetInstanceID()); }
    void PrepareAfterLoad() override { ++g_PrepareAfterLoadCalls; }
    void AfterLoadThreaded() override
    {
        std::lock_guard<std::mutex> lock(g_AfterLoadRecordMutex);
        g_AfterLoadThreadedCalls.push_back({GetInstanceID(), g_AfterLoadCalls.size()});
    }

    void VirtualTransfer(BinaryStreamWriter& transfer) override { TransferObjectRoot(Self(), transfer); }
    void VirtualTransfer(BinaryStreamReader& transfer) override { TransferObjectRoot(Self(), transfer); }
    void VirtualTransfer(TypeTreeBuilder& transfer) override { TransferObjectRoot(Self(), transfer); }
    void VirtualTransfer(BinaryStreamReaderSwapped& transfer) override { TransferObjectRoot(Self(), transfer); }
    void VirtualTransfer(TypeTreeConvertingReader& transfer) override { TransferObjectRoot(Self(), transfer); }

private:
    Derived& Self() { return static_cast<Derived&>(*this); }
};

inline TypeRecord g_AssetRecord;
inline TypeRecord g_OrderedRecord;

// An asset with a scalar, a string, a reference and an array.
class Asset : public TestObject<Asset>
{
public:
    static constexpr int32_t kClassID = 900;
    static const TypeRecord* GetTypeStatic() { return &g_AssetRecord; }
    Asset(MemLabel label, ObjectCreationMode) : TestObject(label), m_Text(label), m_Numbers(label) {}

    void Reset() override { m_Value = -1; }

    int32_t m_Value = 0;
    core::string m_Text;
    PPtr<Object> m_Reference;
    dynamic_array<int32_t> m_Numbers;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Value);
        TRANSFER(m_Text);
        TRANSFER(m_Reference);
        TRANSFER(m_Numbers);
        if constexpr (TransferFunction::IsReading())
        {
            g_LastReadFlags = transfer.GetFlags();
            g_ReadOrder.push_back(GetInstanceID());
            if (g_ResolveReferenceWhileReading)
                g_ResolvedWhileReading = m_Reference.Resolve();
            if (g_DuringRead)
                g_DuringRead(*this);
        }
    }
};

// A second class whose awake bucket the tests choose.
class Ordered : public TestObject<Ordered>
{
public:
    static constexpr int32_t kClassID = 901;
    static const TypeRecord* GetTypeStatic() { return &g_OrderedRecord; }
    Ordered(MemLabel label, ObjectCreationMode) : TestObject(label) {}

    int32_t m_Order = 0;

    template <class TransferFunction> void Transfer(TransferFunction& transfer) { TRANSFER(m_Order); }
};

inline void RegisterClass(TypeRecord& record, const char* name, int32_t classID, TypeFactoryFunction factory,
                          int32_t size)
{
    TypeRegistration registration;
    registration.record.base = &TypeRecords::Object;
    registration.record.className = name;
    registration.record.persistentTypeID = classID;
    registration.record.size = size;
    registration.record.factory = factory;
    registration.destination = &record;
    GetTypeRegistry().RegisterType(registration);
}

inline void EnsureClassesRegistered()
{
    EnsureObjectModelStarted();
    static const bool registered = []
    {
        RegisterClass(g_AssetRecord, "PersistTestAsset", Asset::kClassID, &ProduceObject<Asset>, sizeof(Asset));
        RegisterClass(g_OrderedRecord, "PersistTestOrdered", Ordered::kClassID, &ProduceObject<Ordered>,
                      sizeof(Ordered));
        GetTypeRegistry().AssignRuntimeTypeIndices();
        return true;
    }();
    (void)registered;
}

// A game object's worth of engine set-up for one test: the file system, a
// scratch folder and a fresh persistent manager; every object loaded from a
// file is destroyed afterwards.
class Fixture : public FileSystemTest
{
protected:
    void SetUp() override
    {
        EnsureClassesRegistered();
        FileSystemTest::SetUp();
        CreateAsyncReadManager();
        InitPersistentManager();
        g_AfterLoadCalls.clear();
        g_AfterLoadThreadedCalls.clear();
        g_AfterLoadRestrictionFlags.clear();
        g_AfterLoadContexts.clear();
        g_ConsistencyChecks.clear();
        g_PrepareAfterLoadCalls = 0;
        g_ReadOrder.clear();
        g_ResolveReferenceWhileReading = false;
        g_ResolvedWhileReading = nullptr;
        g_DuringRead = nullptr;
        g_ScriptingContext = nullptr;
        SetScriptingLoadInterface(ScriptingLoadInterface());
    }

    void TearDown() override
    {
        for (int32_t id : m_Made)
            DestroySingleObject(GetObjectTable()->Find(id));
        m_Made.clear();
        DestroyLoadedObjects();
        CleanupPersistentManager();
        SetScriptingLoadInterface(ScriptingLoadInterface());
        g_DuringRead = nullptr;
        DestroyAsyncReadManager();
        FileSystemTest::TearDown();
    }

    static PersistentManager& Manager() { return GetPersistentManager(); }
    static StreamNameSpace& Open(const std::string& path)
    {
        return Manager().GetStream(Manager().InsertPathName(path.c_str(), true));
    }
    static int32_t IDOf(const std::string& path, int64_t localIdentifier)
    {
        return Manager().InstanceIDFromPathAndLocalID(path.c_str(), localIdentifier);
    }
    static Object* Live(int32_t instanceID) { return GetObjectTable()->Find(instanceID); }

    std::string Write(SerializedFileWriter& writer, const std::string& name) const
    {
        const std::string path = PathTo(name);
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        return path;
    }
    std::string WriteBytes(const std::vector<uint8_t>& bytes, const std::string& name) const
    {
        const std::string path = PathTo(name);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

    // Objects made in memory for the writer, destroyed with the test.
    template <class T> T& Make()
    {
        T* object = static_cast<T*>(CreateObjectFromType(T::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Made.push_back(object->GetInstanceID());
        return *object;
    }

    static void DestroyLoadedObjects()
    {
        std::vector<int32_t> ids;
        if (ObjectTable* table = GetObjectTable())
            table->ForEach([&](int32_t id, Object*) { ids.push_back(id); });
        for (int32_t id : ids)
            if (id > 0)
                DestroySingleObject(GetObjectTable()->Find(id));
    }

    std::vector<int32_t> m_Made;
};

// The instance IDs of the after-load calls, in call order.
inline std::vector<int32_t> AfterLoadOrder()
{
    std::vector<int32_t> ids;
    for (const std::pair<int32_t, int32_t>& call : g_AfterLoadCalls)
        ids.push_back(call.first);
    return ids;
}
} // namespace PersistenceTest
