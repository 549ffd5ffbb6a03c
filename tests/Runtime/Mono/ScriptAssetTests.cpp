/*
 * Checks the stored layout of text and script assets, how they read older or reordered data, and
 * how a script asset finds its managed class. Objects are written to bytes and read back through a
 * plain or byte-swapping reader, or converted from a struct that describes another layout by its
 * own Transfer. Layouts are compared as lines of text made from the type tree. Objects made with
 * New belong to the fixture, which destroys them after the test body.
 */
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ScriptBehaviourTests
{
namespace
{
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array;
    array.assign(bytes.begin(), bytes.end());
    return array;
}

std::string Text(const core::string& text)
{
    // Built from pointer and size, so zero bytes inside the text are kept.
    return std::string(text.data(), text.size());
}

// "name: type meta" per node down to the fields, without the alignment
// flags; the root also shows its version.
std::vector<std::string> DescribeTreeWithFlags(Object& object)
{
    TypeTree tree;
    // The builder writes into the tree while the object transfers its fields, so the tree is
    // complete only after VirtualTransfer.
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    object.VirtualTransfer(builder);
    std::vector<std::string> lines;
    for (size_t i = 0; i < tree.GetNodes().size(); ++i)
    {
        const TypeTreeCursor node(&tree, static_cast<int32_t>(i));
        // Deeper nodes, such as the parts that make up a string, are left out, so a line stands
        // for the root or for one of its direct fields.
        if (node.Node().m_Level > 1)
            continue;
        // Two spaces per level: the root gives "Base: TextAsset 0 v1" and a field "  m_Name:
        // string 0".
        std::string line(2 * node.Node().m_Level, ' ');
        line += std::string(node.Name()) + ": " + node.Type() + " " +
                std::to_string(node.Node().m_MetaFlag & ~(kAlignBytesFlag | kAnyChildUsesAlignBytesFlag));
        if (i == 0)
            line += " v" + std::to_string(node.Node().m_Version);
        lines.push_back(line);
    }
    return lines;
}

// A text asset stored with its fields in another order and one more.
struct StoredText
{
    // The order of the calls in Transfer sets the stored layout, here text, extra number and name,
    // where the real asset has the name before the text.
    core::string script;
    int32_t extra = 9;
    core::string name;
    // Gives the data the real asset's type name, so it passes for a stored TextAsset.
    static const char* GetTypeString() { return "TextAsset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(script, "m_Script");
        transfer.Transfer(extra, "m_Extra");
        transfer.Transfer(name, "m_Name");
    }
};

class ScriptAssetTest : public ScriptSceneTest
{
protected:
    template <class T> T* New()
    {
        T* object = NewTestObject<T>();
        // The fixture takes ownership here, so a test must not destroy the object itself.
        m_Objects.push_back(object);
        return object;
    }
    ~ScriptAssetTest() override
    {
        // A derived destructor runs before its base's, so the objects go while the scene set up by
        // the base still stands.
        for (Object* object : m_Objects)
            DestroySingleObject(object);
    }

private:
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(ScriptAssetTest, ATextIsStoredAsItsCountItsBytesAndPaddingToFour)
{
    TextAsset* asset = New<TextAsset>();
    asset->SetScript(core::string("hello"));
    // The text takes 4 bytes for the count and 5 for "hello", and 3 more bring those 9 to 12. With
    // the 4 bytes of the empty name the whole is 16 bytes.
    const std::vector<uint8_t> expected = {0, 0, 0, 0,                          // the empty name
                                           5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', // the text
                                           0, 0, 0};
    EXPECT_EQ(Bytes(WriteObjectFields(*asset)), expected);

    asset->SetScript(core::string());
    // Both strings shrink to a count of zero, and 4 bytes each need no padding.
    EXPECT_EQ(Bytes(WriteObjectFields(*asset)), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0}));
    TextAsset* read = New<TextAsset>();
    // The old text shows that reading a count of zero clears the string and does not leave it
    // untouched.
    read->SetScript(core::string("old"));
    dynamic_array<uint8_t> empty = WriteObjectFields(*asset);
    ReadObjectFields<BinaryStreamReader>(*read, empty);
    EXPECT_TRUE(read->GetScript().empty());
}

TEST_F(ScriptAssetTest, BytesThatAreNotUtf8SurviveAReadAndAWrite)
{
    // The length is given because the third byte is zero and would end a plain literal. The last
    // two bytes start a UTF-8 sequence that "(" does not continue.
    const std::string raw("\xff\xfe\x00\x80\xc3(", 6);
    TextAsset* asset = New<TextAsset>();
    asset->SetScript(core::string(raw.data(), raw.size()));
    dynamic_array<uint8_t> bytes = WriteObjectFields(*asset);
    TextAsset* copy = New<TextAsset>();
    ReadObjectFields<BinaryStreamReader>(*copy, bytes);
    EXPECT_EQ(Text(copy->GetScript()), raw);
    // Writing the copy must give the very bytes it was read from, lengths and padding included.
    EXPECT_EQ(Bytes(WriteObjectFields(*copy)), Bytes(bytes));
}

TEST_F(ScriptAssetTest, TheTextsTypeTreeAndItsReadByName)
{
    TextAsset* asset = New<TextAsset>();
    EXPECT_EQ(DescribeTreeWithFlags(*asset),
              (std::vector<std::string>{"Base: TextAsset 0 v1", "  m_Name: string 0", "  m_Script: string 67108865"}));

    StoredText stored;
    stored.script = core::string("line\n");
    stored.name = core::string("Notes");
    // Fields are matched by name, so the changed order does not matter, and m_Extra, which the
    // asset does not have, is dropped.
    ReadObjectConverted(*asset, stored);
    EXPECT_EQ(Text(asset->GetScript()), "line\n");
    EXPECT_STREQ(asset->GetName(), "Notes");
}

TEST_F(ScriptAssetTest, AScriptAssetsLayoutIsVersionFourWithItsMetaFlags)
{
    MonoScript* script = New<MonoScript>();
    // Order and types matter as much as the flags: the byte-by-byte data of the next test follows
    // this list.
    EXPECT_EQ(DescribeTreeWithFlags(*script), (std::vector<std::string>{
                                                  "Base: MonoScript 0 v4",
                                                  "  m_Name: string 0",
                                                  "  m_ExecutionOrder: int 16",
                                                  "  m_PropertiesHash: Hash128 16",
                                                  "  m_ClassName: string 16",
                                                  "  m_Namespace: string 16",
                                                  "  m_AssemblyName: string 16",
                                                  "  m_IsEditorScript: bool 1",
                                              }));
}

TEST_F(ScriptAssetTest, TheSwappedReaderSwapsTheOrderAndTheLengthsNotTheHash)
{
    // Lengths and the execution order have their high byte first. Strings are still padded to
    // four: "Me" and "Shp" get two and one zero bytes, "Game" none.
    const std::vector<uint8_t> bigEndian = {
        0,    0,    0,    2,    'M', 'e', 0,   0,                                  // m_Name
        0x01, 0x02, 0x03, 0x04,                                                    // m_ExecutionOrder
        1,    2,    3,    4,    5,   6,   7,   8,   9, 10, 11, 12, 13, 14, 15, 16, // m_PropertiesHash
        0,    0,    0,    3,    'S', 'h', 'p', 0,                                  // m_ClassName
        0,    0,    0,    4,    'G', 'a', 'm', 'e',                                // m_Namespace
        0,    0,    0,    0,                                                       // m_AssemblyName
        1,                                                                         // m_IsEditorScript
    };
    MonoScript* script = New<MonoScript>();
    dynamic_array<uint8_t> bytes = ToArray(bigEndian);
    ReadObjectFields<BinaryStreamReaderSwapped>(*script, bytes);
    EXPECT_STREQ(script->GetName(), "Me");
    // Read without swapping on a little-endian machine, these bytes would give 0x04030201.
    EXPECT_EQ(script->GetExecutionOrder(), 0x01020304);
    uint8_t hash[16];
    // The hash is copied out as raw bytes, so the comparison sees the storage order: 1 to 16, just
    // as in the input.
    std::memcpy(hash, &script->GetPropertiesHash(), sizeof(hash));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(hash[i], i + 1);
    EXPECT_EQ(Text(script->GetScriptClassName()), "Shp");
    EXPECT_EQ(Text(script->GetNamespace()), "Game");
    EXPECT_TRUE(script->GetAssemblyName().empty());
    EXPECT_TRUE(script->IsEditorScript());
}

TEST_F(ScriptAssetTest, VersionOneDataNamesTheAssemblyByItsIdentifier)
{
    // The two special identifiers select an engine assembly and also replace the namespace, so
    // "Old" becomes "CorvaEditor". Any other identifier is put between "Assembly - " and ".dll"
    // and the namespace stays, even when the identifier is empty.
    const struct
    {
        const char* identifier;
        const char* nameSpace;
        const char* assembly;
        const char* convertedNamespace;
    } cases[] = {
        {"Corva Engine Special", "", "CorvaEngine.dll", "CorvaEngine"},
        {"Corva Editor Special", "Old", "CorvaEditor.dll", "CorvaEditor"},
        {"Game", "Ships", "Assembly - Game.dll", "Ships"},
        {"", "", "Assembly - .dll", ""},
    };
    for (const auto& c : cases)
    {
        StoredScriptVersion1 stored;
        stored.name = core::string("Mover");
        stored.executionOrder = 12;
        stored.className = core::string("Mover");
        stored.nameSpace = core::string(c.nameSpace);
        stored.assemblyIdentifier = core::string(c.identifier);
        // A new script for each case, so no name from the case before can satisfy a check.
        MonoScript* script = New<MonoScript>();
        ReadObjectConverted(*script, stored);
        EXPECT_EQ(Text(script->GetAssemblyName()), c.assembly) << c.identifier;
        EXPECT_EQ(Text(script->GetNamespace()), c.convertedNamespace) << c.identifier;
        EXPECT_EQ(script->GetExecutionOrder(), 12);
        EXPECT_EQ(Text(script->GetScriptClassName()), "Mover");
    }
}

TEST_F(ScriptAssetTest, AfterLoadResolvesTheClassUnlessModeBitTwo)
{
    // Modes 0, 4 and 8 lack the bit of value 2. Mode 2 is that bit alone and 6 is 4 + 2, which
    // shows that the bit is tested and not the whole number.
    const struct
    {
        int32_t mode;
        bool resolved;
    } cases[] = {{0, true}, {4, true}, {8, true}, {2, false}, {6, false}};
    for (const auto& c : cases)
    {
        MonoScript* script = New<MonoScript>();
        script->SetNames("Lifecycle", "Scripts", kScriptImageName);
        script->AfterLoad(c.mode);
        EXPECT_EQ(script->GetClass(), c.resolved ? Lifecycle::StaticClass() : nullptr) << c.mode;
        // Without the lookup the kind stays at not initialized, which differs from the missing
        // kind below, where the lookup ran and found nothing.
        EXPECT_EQ(script->GetScriptKind(), c.resolved ? kScriptKindMonoBehaviour : kScriptKindNotInitialized);
    }

    // A class that does not exist still gets a cache, of kind -7.
    MonoScript* missing = New<MonoScript>();
    missing->SetNames("Gone", "Scripts", kScriptImageName);
    missing->PrepareAfterLoad();
    EXPECT_EQ(missing->GetClass(), nullptr);
    EXPECT_EQ(missing->GetScriptKind(), kScriptKindMissing);
}

TEST_F(ScriptAssetTest, InitFromClassNamesANestedClassByItsOuterClasses)
{
    MonoScript* script = ScriptFor(Holder::InnerScript::StaticClass());
    ASSERT_NE(script, nullptr);
    // Outer and inner class are joined by a slash, and the namespace is that of the outer class.
    EXPECT_EQ(Text(script->GetScriptClassName()), "Holder/InnerScript");
    EXPECT_EQ(Text(script->GetNamespace()), "Scripts");
    EXPECT_EQ(Text(script->GetAssemblyName()), kScriptImageName);
    EXPECT_EQ(script->GetClass(), Holder::InnerScript::StaticClass());
    // The asset is made from a class and not from a source file, so it has no text.
    EXPECT_TRUE(script->GetScript().empty());
    const dynamic_array<int32_t>& listed = mono.manager->GetScriptList();
    // The manager's list holds instance IDs, so the script is searched for by its ID and not by
    // its pointer.
    EXPECT_NE(std::find(listed.begin(), listed.end(), script->GetInstanceID()), listed.end());
    EXPECT_EQ(MonoScript::InitFromClass(nullptr), nullptr);
}

TEST_F(ScriptAssetTest, TheFullNameJoinsNamespaceAndClass)
{
    // An empty namespace must not leave a leading dot: "Player" stays "Player", while "A.B" and
    // "C" give "A.B.C". The assembly name has no part in the result.
    const struct
    {
        const char* nameSpace;
        const char* className;
        const char* fullName;
    } cases[] = {{"Game", "Player", "Game.Player"}, {"", "Player", "Player"}, {"A.B", "C", "A.B.C"}};
    for (const auto& c : cases)
    {
        MonoScript* script = New<MonoScript>();
        script->SetNames(c.className, c.nameSpace, "Game.dll");
        EXPECT_EQ(Text(script->GetScriptFullName()), c.fullName);
    }
}
} // namespace ScriptBehaviourTests
