/*
 * Checks how an object's state is written to bytes, read back, and copied from one object to
 * another. The probe classes describe their fields in one Transfer template, which serves both
 * writing and reading, and CopyProbe logs the callbacks it receives. The fixture creates the
 * objects through their type records and destroys them after each test. A copy must be refused
 * when the types differ, or when two instances of one type have different layouts.
 */
#include "Runtime/Serialization/CopySerializedState.h"

#include "Runtime/Core/PPtr.h"
#include "Runtime/Serialization/TransferObject.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Serialization/SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

template <class T> TypeRecord MakeRecord(const char* name)
{
    TypeRecord record;
    record.className = name;
    record.factory = &ProduceObject<T>;
    record.size = static_cast<int32_t>(sizeof(T));
    return record;
}

class CopyProbe;
// Declared ahead because the class's inline methods call it, while its body needs the complete
// class for sizeof and the factory.
TypeRecord& CopyProbeRecord();

class CopyProbe : public Object
{
public:
    typedef Object Super;
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    CopyProbe(MemLabel label, ObjectCreationMode) : Object(label) {}
    static const TypeRecord* GetTypeStatic() { return &CopyProbeRecord(); }
    const TypeRecord* GetType() const override { return &CopyProbeRecord(); }
    void CheckConsistency() override { calls.push_back("CheckConsistency"); }
    void AfterLoad(int32_t mode) override { calls.push_back("AfterLoad " + std::to_string(mode)); }

    float m_Speed = 0;
    core::string m_Name;
    dynamic_array<PPtr<Object>> m_Links;
    // A link that cloning does not copy.
    PPtr<Object> m_Owner;
    std::vector<std::string> calls;
};

// The order of these lines is the order of the bytes. m_Owner is left out when cloning and the
// bytes carry no mark of that, so a reader must use the same cloning flag as the writer.
template <class TransferFunction> void CopyProbe::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Speed);
    TRANSFER(m_Name);
    TRANSFER(m_Links);
    if ((transfer.GetFlags() & kTransferCloning) == 0)
        TRANSFER(m_Owner);
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(CopyProbe)

TypeRecord& CopyProbeRecord()
{
    // A function-local static gives the class one record at a fixed address, built on the first
    // call.
    static TypeRecord record = MakeRecord<CopyProbe>("CopyProbe");
    return record;
}

// Another class with the same fields.
class OtherProbe;
TypeRecord& OtherProbeRecord();
// Inherits Transfer, so its bytes match CopyProbe's and the type record alone sets the two apart.
class OtherProbe : public CopyProbe
{
public:
    OtherProbe(MemLabel label, ObjectCreationMode mode) : CopyProbe(label, mode) {}
    static const TypeRecord* GetTypeStatic() { return &OtherProbeRecord(); }
    const TypeRecord* GetType() const override { return &OtherProbeRecord(); }
};
TypeRecord& OtherProbeRecord()
{
    static TypeRecord record = MakeRecord<OtherProbe>("OtherProbe");
    return record;
}

// A script-like class whose layout is a property of each instance.
class ScriptProbe;
TypeRecord& ScriptProbeRecord();
class ScriptProbe : public Object
{
public:
    typedef Object Super;
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    ScriptProbe(MemLabel label, ObjectCreationMode) : Object(label) {}
    static const TypeRecord* GetTypeStatic() { return &ScriptProbeRecord(); }
    const TypeRecord* GetType() const override { return &ScriptProbeRecord(); }
    bool IsScriptComponentInstance() const override { return true; }

    // Must stay within 0 to 3, the size of values and kNames. Transfer does not store it, so a
    // reader goes by its own count.
    int fieldCount = 1;
    int32_t values[3] = {0, 0, 0};
};

template <class TransferFunction> void ScriptProbe::Transfer(TransferFunction& transfer)
{
    static const char* const kNames[3] = {"a", "b", "c"};
    for (int i = 0; i < fieldCount; ++i)
        transfer.Transfer(values[i], kNames[i]);
}

CORVA_IMPLEMENT_OBJECT_SERIALIZE(ScriptProbe)

TypeRecord& ScriptProbeRecord()
{
    static TypeRecord record = MakeRecord<ScriptProbe>("ScriptProbe");
    return record;
}

class CopySerializedStateTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureObjectModelStarted(); }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }
    template <class T> T* Make(TypeRecord& record)
    {
        // The cast is unchecked: the record passed in must be the one whose factory produces T.
        T* object = static_cast<T*>(CreateObjectFromType(&record, 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(object);
        return object;
    }
    CopyProbe* MakeSample()
    {
        CopyProbe* probe = Make<CopyProbe>(CopyProbeRecord());
        probe->m_Speed = 3.5f;
        probe->m_Name = "sample";
        probe->m_Links.push_back(PPtr<Object>(-40));
        probe->m_Links.push_back(PPtr<Object>(-42));
        probe->m_Owner.SetInstanceID(-44);
        return probe;
    }

    std::vector<Object*> m_Objects;
};

TEST_F(CopySerializedStateTest, TheBytesAreTheWritersLayout)
{
    CopyProbe* probe = MakeSample();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // A leftover byte, to prove that writing replaces the array's contents and does not append.
    bytes.push_back(0xEE);
    WriteObjectToBytes(*probe, bytes, kTransferCloning);
    Bytes expected;
    // The speed takes 4 bytes; the name takes 4 for its length, 6 for its characters and 2 of
    // padding, reaching 16. The link count brings it to 20, and two 12-byte references to 44.
    expected.F32(3.5f).String("sample").Align().U32(2).U32(uint32_t(-40)).U64(0).U32(uint32_t(-42)).U64(0);
    EXPECT_EQ(expected.data, ToVector(bytes));

    WriteObjectToBytes(*probe, bytes, kNoTransferOptions);
    expected.U32(uint32_t(-44)).U64(0);
    EXPECT_EQ(expected.data, ToVector(bytes));

    CopyProbe* back = Make<CopyProbe>(CopyProbeRecord());
    ReadObjectFromBytes(*back, bytes, kNoTransferOptions);
    EXPECT_EQ(-44, back->m_Owner.GetInstanceID());
    EXPECT_STREQ("sample", back->m_Name.c_str());
}

TEST_F(CopySerializedStateTest, TheCopyKeepsReferencesAndLeavesOutWhatCloningSkips)
{
    CopyProbe* source = MakeSample();
    CopyProbe* destination = Make<CopyProbe>(CopyProbeRecord());
    destination->m_Owner.SetInstanceID(-7);
    LogEntries log;
    CopySerializedState(*source, *destination);
    EXPECT_TRUE(log.entries.empty());

    EXPECT_EQ(3.5f, destination->m_Speed);
    EXPECT_STREQ("sample", destination->m_Name.c_str());
    ASSERT_EQ(2u, destination->m_Links.size());
    EXPECT_EQ(-42, destination->m_Links[1].GetInstanceID());
    EXPECT_EQ(-7, destination->m_Owner.GetInstanceID());
    // The callbacks run on the destination alone, with the consistency check before AfterLoad.
    EXPECT_EQ((std::vector<std::string>{"CheckConsistency", "AfterLoad 0"}), destination->calls);
    EXPECT_TRUE(source->calls.empty());
}

TEST_F(CopySerializedStateTest, DifferentTypesAreRefused)
{
    CopyProbe* source = MakeSample();
    OtherProbe* destination = Make<OtherProbe>(OtherProbeRecord());
    destination->m_Speed = 1.0f;
    LogEntries log;
    CopySerializedState(*source, *destination);
    EXPECT_EQ(1u, log.Count("Source and Destination Types do not match"));
    EXPECT_EQ(1.0f, destination->m_Speed);
    EXPECT_TRUE(destination->calls.empty());
}

TEST_F(CopySerializedStateTest, PerInstanceLayoutsMustAgree)
{
    ScriptProbe* source = Make<ScriptProbe>(ScriptProbeRecord());
    source->fieldCount = 2;
    source->values[0] = 5;
    source->values[1] = 6;
    // Keeps the default single field against the source's two. Both share one type record, so the
    // refusal has to come from comparing the instances' layouts.
    ScriptProbe* narrower = Make<ScriptProbe>(ScriptProbeRecord());
    {
        LogEntries log;
        CopySerializedState(*source, *narrower);
        EXPECT_EQ(1u, log.Count("Source and Destination Types do not match"));
        EXPECT_EQ(0, narrower->values[0]);
    }

    ScriptProbe* same = Make<ScriptProbe>(ScriptProbeRecord());
    same->fieldCount = 2;
    LogEntries log;
    CopySerializedState(*source, *same);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(5, same->values[0]);
    EXPECT_EQ(6, same->values[1]);
}

TEST_F(CopySerializedStateTest, ReadingShortDataReportsTheMemoryStreamOnce)
{
    CopyProbe* probe = MakeSample();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(*probe, bytes, kTransferCloning);
    // Cuts the 44 bytes to 32, which removes exactly the second reference. The link count still
    // says 2, so the array keeps two elements and the missing one reads as 0.
    bytes.resize(bytes.size() - 12);

    CopyProbe* back = Make<CopyProbe>(CopyProbeRecord());
    LogEntries log;
    ReadObjectFromBytes(*back, bytes, kTransferCloning);
    EXPECT_EQ(1u, log.Count("The file 'MemoryStream' is corrupted!"));
    ASSERT_EQ(2u, back->m_Links.size());
    EXPECT_EQ(-40, back->m_Links[0].GetInstanceID());
    // The second reference lay past the end.
    EXPECT_EQ(0, back->m_Links[1].GetInstanceID());
}

TEST_F(CopySerializedStateTest, AReadThatEndsPastTheDataIsReported)
{
    CopyProbe* probe = MakeSample();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(*probe, bytes, kTransferCloning);
    // The speed and the name's six characters: the alignment after them lands past the end.
    bytes.resize(4 + 4 + 6);

    CopyProbe* back = Make<CopyProbe>(CopyProbeRecord());
    LogEntries log;
    ReadObjectFromBytes(*back, bytes, kTransferCloning);
    // The name itself was read in full, so it survives; the 14 bytes end before the aligned
    // position 16, where the link count would start.
    EXPECT_EQ(1u, log.Count("Error while reading serialized data."));
    EXPECT_STREQ("sample", back->m_Name.c_str());
    EXPECT_TRUE(back->m_Links.empty());
}

} // namespace
