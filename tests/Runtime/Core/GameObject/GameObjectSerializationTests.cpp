/*
 * Checks what game objects and components write to and read from serialized bytes, and how they
 * repair themselves after a bad read. Expected streams are built by hand with Bytes and compared
 * with the writer's output or fed to a reader. The later tests go through the converting reader,
 * which is driven by a stored type tree and so can take older layouts. Reading fills in a
 * component list without making the components belong to the reader, so these lists have to be
 * emptied again before teardown.
 */
#include "tests/Runtime/Core/GameObject/GameObjectTestSupport.h"

#include "Runtime/Serialization/CopySerializedState.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "tests/Runtime/Serialization/ConvertingReaderTestSupport.h"

namespace
{
// Adds byte-level helpers to the game object fixture, which still destroys whatever is tracked.
class GameObjectTransfer : public GameObjectTest
{
protected:
    static void SetUpTestSuite()
    {
        // This static function hides the base one, so the base set-up has to be called by hand or
        // the engine parts would not be started.
        GameObjectTest::SetUpTestSuite();
        EnsureConvertingReaderReady();
    }

    // Appends one object reference: the 4-byte instance ID and 8 zero bytes, 12 in all, the size
    // the type tree gives for PPtr. It works on a copy, so callers must assign the result.
    static Bytes Reference(Bytes bytes, int32_t instanceID)
    {
        bytes.U32(uint32_t(instanceID)).U64(0);
        return bytes;
    }
    static void Read(Object& object, const Bytes& bytes, TransferOptionFlags flags = kNoTransferOptions)
    {
        dynamic_array<uint8_t> data = bytes.Array();
        ReadObjectFromBytes(object, data, flags);
    }
    // A read copy lists another game object's components; an empty stored
    // list takes them off again before the objects are destroyed.
    static void ForgetComponents(GameObject& gameObject)
    {
        Bytes empty;
        // The fields in stored order: no components, layer 0, empty name, padding, tag 0, not
        // active.
        empty.U32(0).U32(0).String("").Align().U16(0).U8(0);
        Read(gameObject, empty);
    }
};

TEST_F(GameObjectTransfer, TypeTreeOfVersionFive)
{
    GameObject& gameObject = Make("tree");
    TypeTree tree;
    GenerateTypeTree(gameObject, tree, kNoTransferOptions);
    TypeTreeCursor root = tree.Root();
    EXPECT_STREQ(root.Type(), "GameObject");
    EXPECT_EQ(root.Node().m_Version, 5);
    // A byte size of -1 marks data of variable length. A component entry is 12 bytes because it
    // holds nothing but one reference.
    const struct
    {
        const char* path;
        const char* type;
        int32_t byteSize;
    } cases[] = {
        {"m_Component", "vector", -1},
        {"m_Component.Array.data", "ComponentPair", 12},
        {"m_Component.Array.data.component", "PPtr<Component>", 12},
        {"m_Layer", "unsigned int", 4},
        {"m_Name", "string", -1},
        {"m_Tag", "UInt16", 2},
        {"m_IsActive", "bool", 1},
    };
    for (const auto& c : cases)
    {
        TypeTreeCursor node = root.FindByPath(c.path);
        ASSERT_TRUE(node.IsValid()) << c.path;
        EXPECT_STREQ(node.Type(), c.type) << c.path;
        EXPECT_EQ(node.Node().m_ByteSize, c.byteSize) << c.path;
    }
    EXPECT_EQ(root.FindByPath("m_Component").Node().m_MetaFlag & 0x41u, 0x41u);
    EXPECT_NE(root.FindByPath("m_Component").Node().m_MetaFlag & kAlignBytesFlag, 0u);

    // When cloning, the component list is left out of the layout altogether, while the plain
    // fields stay.
    TypeTree cloning;
    GenerateTypeTree(gameObject, cloning, kTransferCloning);
    EXPECT_FALSE(cloning.Root().FindByPath("m_Component").IsValid());
    EXPECT_TRUE(cloning.Root().FindByPath("m_Name").IsValid());
}

TEST_F(GameObjectTransfer, WrittenFieldsReadBack)
{
    GameObject& source = Make("hero", {&g_TestPlainComponentType});
    source.SetLayer(3);
    source.SetTag(2);
    // The stream expected for "hero": a count of 2, the transform's reference, the plain
    // component's reference, layer 3, the name with its padding, tag 2 and active 1.
    Bytes expected;
    expected.U32(2);
    expected = Reference(expected, TransformOf(source).GetInstanceID());
    expected = Reference(expected, source.GetComponentPtrAtIndex(1)->GetInstanceID());
    expected.U32(3).String("hero").Align().U16(2).U8(1);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBytes(source, bytes, kNoTransferOptions);
    EXPECT_EQ(ToVector(bytes), expected.data);

    // Starts with an empty name and no transform, so whatever it shows after the read came from
    // the bytes.
    GameObject& copy = Track(NewLooseGameObject("", false));
    ReadObjectFromBytes(copy, bytes, kNoTransferOptions);
    EXPECT_STREQ(copy.GetName(), "hero");
    EXPECT_EQ(copy.GetLayer(), 3u);
    EXPECT_EQ(copy.GetTag(), 2u);
    EXPECT_TRUE(copy.IsSelfActive());
    ASSERT_EQ(copy.GetComponentCount(), 2);
    EXPECT_EQ(copy.GetComponentPtrAtIndex(0), &TransformOf(source));
    EXPECT_EQ(copy.GetComponentTypeIndexAtIndex(0), int32_t(TypeRecords::Transform.runtimeTypeIndex));
    EXPECT_EQ(copy.GetComponentTypeIndexAtIndex(1), int32_t(g_TestPlainComponentType.runtimeTypeIndex));
    // Reading only lists the components; they stay with their game object.
    EXPECT_EQ(TransformOf(source).GetGameObjectPtr(), &source);

    ForgetComponents(copy);
    EXPECT_EQ(copy.GetComponentCount(), 0);

    // The same fields without the list: the stream starts directly with the layer.
    Bytes cloned;
    cloned.U32(3).String("hero").Align().U16(2).U8(1);
    WriteObjectToBytes(source, bytes, kTransferCloning);
    EXPECT_EQ(ToVector(bytes), cloned.data);
    GameObject& clone = Track(NewLooseGameObject("", false));
    ReadObjectFromBytes(clone, bytes, kTransferCloning);
    EXPECT_EQ(clone.GetComponentCount(), 0);
    EXPECT_STREQ(clone.GetName(), "hero");
}

TEST_F(GameObjectTransfer, UnloadableReferencesBecomeEmptyEntriesThatTheCheckRemoves)
{
    GameObject& gameObject = Track(NewLooseGameObject("broken", false));
    GameObject& other = Make("other");
    Bytes bytes;
    // Four references that cannot yield a component: an unknown ID, a live object that is a game
    // object, the unknown ID again, and null.
    bytes.U32(4);
    bytes = Reference(bytes, -777777);
    bytes = Reference(bytes, other.GetInstanceID());
    bytes = Reference(bytes, -777777);
    bytes = Reference(bytes, 0);
    bytes.U32(0).String("broken").Align().U16(0).U8(0);
    Read(gameObject, bytes);
    // Reading keeps the count and puts empty entries with type index 0 in place; nothing is
    // removed until the consistency check.
    ASSERT_EQ(gameObject.GetComponentCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(gameObject.GetComponentPtrAtIndex(i), nullptr);
        EXPECT_EQ(gameObject.GetComponentTypeIndexAtIndex(i), 0);
    }

    LogCapture log;
    gameObject.CheckConsistency();
    const std::string text = log.Text();
    // The four entries are all null by now, and equal nulls must not be reported as duplicates.
    EXPECT_EQ(CountOccurrences(text, "multiple entries"), 0);
    EXPECT_EQ(CountOccurrences(text, "Component could not be loaded when loading game object. Cleaning up!"), 4);
    EXPECT_EQ(CountOccurrences(text, "Transform component could not be found on game object. Adding one!"), 1);
    // All four entries are gone and the one left is the transform that the check added.
    ASSERT_EQ(gameObject.GetComponentCount(), 1);
    EXPECT_EQ(gameObject.GetComponentPtrAtIndex(0)->GetType(), &TypeRecords::Transform);
}

TEST_F(GameObjectTransfer, ComponentNamingAGameObjectThatLacksItIsAppended)
{
    GameObject& gameObject = Make("owner");
    Corva::Component& component = NewDetachedComponent(&g_TestPlainComponentType);
    // Sets only one side of the link: the component names its game object, but the game object's
    // list does not know the component.
    Read(component, Reference(Bytes(), gameObject.GetInstanceID()));
    ASSERT_EQ(component.GetGameObjectPtr(), &gameObject);
    ASSERT_EQ(gameObject.GetComponentIndex(&component), -1);

    LogCapture log;
    component.CheckConsistency();
    EXPECT_EQ(CountOccurrences(log.Text(),
                               "CheckConsistency: GameObject does not reference component TestPlainComponent. Fixing."),
              1);
    // The transform holds index 0, so the appended component gets 1.
    EXPECT_EQ(gameObject.GetComponentIndex(&component), 1);
}

TEST_F(GameObjectTransfer, ConvertingReaderTakesTheOldComponentPairs)
{
    GameObject& owner = Make("owner", {&g_TestPlainComponentType});
    Corva::Component* plain = owner.GetComponentPtrAtIndex(1);
    for (int version : {4, 3})
    {
        // Describes the older layout, in which each list entry was a pair of an int and a
        // reference instead of a reference alone.
        StoredTree stored("GameObject");
        stored.Version(version)
            .BeginArray("m_Component")
            .Begin("data", "pair")
            .Field("first", "int", 4)
            .Begin("second", "PPtr<Component>")
            .Field("m_FileID", "int", 4)
            .Field("m_PathID", "SInt64", 8)
            .End()
            .End()
            .EndArray()
            .Align()
            .Field("m_Layer", "unsigned int", 4)
            .String("m_Name")
            .Field("m_Tag", "UInt16", 2)
            .Field("m_IsActive", "bool", 1);
        TypeTree& tree = stored.Finish();
        Bytes bytes;
        // The ints 12345, 99 and 777 match no type. The type indices checked below come from the
        // components themselves, so the stored ints have no effect.
        bytes.U32(3).U32(12345);
        bytes = Reference(bytes, TransformOf(owner).GetInstanceID());
        bytes.U32(99);
        // A null reference in the old layout is dropped, so three stored pairs give two
        // components. The current layout keeps an empty entry instead.
        bytes = Reference(bytes, 0);
        bytes.U32(777);
        bytes = Reference(bytes, plain->GetInstanceID());
        bytes.U32(5).String("old").Align().U16(1).U8(0);

        GameObject& gameObject = Track(NewLooseGameObject("", false));
        // Set only around the transfer, because the rule for version 3 depends on the object being
        // persistent while it is read.
        gameObject.SetIsPersistent(true);
        // The cloning flag does not keep the old component list from being read.
        ConvertingRead read(tree, bytes.Array(), kTransferCloning);
        static_cast<Object&>(gameObject).VirtualTransfer(read.reader);
        gameObject.SetIsPersistent(false);
        ASSERT_EQ(gameObject.GetComponentCount(), 2) << version;
        EXPECT_EQ(gameObject.GetComponentPtrAtIndex(0), &TransformOf(owner));
        EXPECT_EQ(gameObject.GetComponentTypeIndexAtIndex(0), int32_t(TypeRecords::Transform.runtimeTypeIndex));
        EXPECT_EQ(gameObject.GetComponentPtrAtIndex(1), plain);
        EXPECT_EQ(gameObject.GetLayer(), 5u);
        EXPECT_STREQ(gameObject.GetName(), "old");
        // Version 3 and older: a game object of an asset file counts as active.
        EXPECT_EQ(gameObject.IsSelfActive(), version == 3) << version;
        // The list still names components of owner, so it has to be emptied before teardown
        // destroys either object.
        ForgetComponents(gameObject);
    }
}
TEST_F(GameObjectTransfer, ConvertingReaderReadsTheCurrentForms)
{
    GameObject& source = Make("current", {&g_TestPlainComponentType});
    source.SetLayer(7);
    Transform& transform = TransformOf(source);
    transform.SetLocalPositionAndNotify(Vector3f(1, 2, 3));
    // The game object and its transform take the same route: tree and bytes come from the object
    // itself, so the stored layout equals the current one.
    for (Object* object : {static_cast<Object*>(&source), static_cast<Object*>(&transform)})
    {
        TypeTree tree;
        GenerateTypeTree(*object, tree, kNoTransferOptions);
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToBytes(*object, bytes, kNoTransferOptions);
        ConvertingRead read(tree, std::move(bytes));
        if (object == &source)
        {
            GameObject& copy = Track(NewLooseGameObject("", false));
            static_cast<Object&>(copy).VirtualTransfer(read.reader);
            // The reader must stop exactly at the end of the data; a field skipped or read twice
            // would show here.
            EXPECT_EQ(read.End(), read.Size());
            EXPECT_STREQ(copy.GetName(), "current");
            EXPECT_EQ(copy.GetLayer(), 7u);
            ASSERT_EQ(copy.GetComponentCount(), 2);
            EXPECT_EQ(copy.GetComponentPtrAtIndex(1), source.GetComponentPtrAtIndex(1));
            ForgetComponents(copy);
        }
        else
        {
            Transform& copy = static_cast<Transform&>(NewDetachedComponent(&TypeRecords::Transform));
            static_cast<Object&>(copy).VirtualTransfer(read.reader);
            EXPECT_EQ(read.End(), read.Size());
            EXPECT_EQ(copy.GetSerializedLocalPosition(), Vector3f(1, 2, 3));
            // The copy names source as its game object, though the list of source does not contain
            // it.
            EXPECT_EQ(copy.GetGameObjectPtr(), &source);
            EXPECT_EQ(copy.GetParent(), nullptr);
            // The copy is neither tracked nor in any component list, so nothing else would destroy
            // it.
            DestroySingleObject(&copy);
        }
    }
}
} // namespace
