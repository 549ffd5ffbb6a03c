/*
 * Checks how a script instance's fields are described, written, read back and remapped by
 * TransferScriptFields and the binary readers and writers. Most tests take one path: a script is
 * filled, Store turns it into a type tree and bytes, the test may edit either, and ReadConverting
 * or ReadFields loads the result into a second script whose fields are compared. Tree and bytes
 * are separate, so renaming or reshaping a node imitates data of a class with other fields while
 * the bytes stay as written. The fixtures put all scripts of a test on one game object and free
 * the native handles of Values scripts at the end. FieldEvents is shared between tests and
 * therefore cleared around each one.
 */
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Math/Vector4f.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/Bindings/MathBindings.h"
#include "Runtime/Mono/ScriptValueTransferCommands.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"
#include "tests/Runtime/Mono/ScriptFieldSupport.h"
#include "tests/Runtime/Mono/ScriptTreeTestImage.h"
#include "tests/Runtime/Mono/ScriptingTestSupport.h"
#include "tools/DataBuilder/SerializedFileWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <utility>

namespace ScriptTreeTests
{
namespace
{
using namespace ScriptFieldTests;

// The script fields' tree under a "Base" root, offsets inside the instance.
TypeTree BuildScriptTree(System::Object* instance)
{
    TypeTree tree(kMemTempAlloc);
    TypeTreeBuilder builder(tree, kNoTransferOptions);
    // Fields inside the instance's memory get offsets counted from its start with the top bit set;
    // the offset tests below expect 0x80000000 | distance.
    builder.SetSecondRange(instance, int32_t(instance->GetClass()->GetInstanceSize()));
    // ReadConverting opens a field of the same name and type, so the two calls must change
    // together.
    builder.BeginField("Base", instance->GetClass()->GetName(), nullptr, kNoTransferMetaFlags);
    TransferScriptFields(kCommandKeyTypeTreeBuilder, &builder, instance, instance->GetClass(), nullptr);
    builder.EndField();
    return tree;
}

// A tree and the bytes laid out by it. The byte order is not recorded, so whoever reads a swapped
// Stored must pass the swap flag or argument as well.
struct Stored
{
    TypeTree tree{kMemTempAlloc};
    std::vector<uint8_t> bytes;
};

// What a file holds for the instance: its tree and its bytes, in the other
// byte order when swapped.
Stored Store(System::Object* instance, bool swapped = false)
{
    Stored stored;
    stored.tree = BuildScriptTree(instance);
    // Written from the same instance right after its tree, with no change between the two, so the
    // nodes describe exactly these bytes.
    stored.bytes = WriteFields(instance);
    if (swapped)
    {
        // The swap needs the tree to know where each value starts and how wide it is, so it has to
        // happen before a test edits the tree. EXPECT is used because a fatal ASSERT cannot return
        // from a function with a result.
        EXPECT_TRUE(SwapObjectDataByteOrder(stored.tree, stored.bytes));
    }
    return stored;
}

// False when the reader set its error flag.
bool ReadConverting(System::Object* instance, const Stored& stored, TransferOptionFlags flags = kNoTransferOptions,
                    MonoScriptCache* cache = nullptr)
{
    // The reader gets its own copy of the bytes, declared first so that it outlives both the
    // cacher and the converting reader that refer to it.
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(stored.bytes.begin(), stored.bytes.end());
    MemoryCacheReader cacher(data);
    TypeTreeConvertingReader reader;
    // The stored tree drives the read, starting at offset 0 of the data. The flags must include
    // kTransferSwapEndianness exactly when Store was called with swapped set.
    reader.SetupRead(stored.tree.Root(), 0, data.size(), flags, 0).Begin(cacher, 0, data.size());
    reader.BeginField("Base", instance->GetClass()->GetName(), nullptr, 0);
    TransferScriptFields(kCommandKeyConvertingReader, &reader, instance, instance->GetClass(), cache);
    reader.EndField();
    // The cached reader is ended before its error flag is asked for, so the answer covers the
    // whole read.
    reader.GetCacheReader().End();
    return !reader.GetCacheReader().HasError();
}

// Native fields of the types a Values script holds, in its order.
struct NativeValues
{
    // These initial values are the test data of both sides: FilledValues copies them into a
    // script, so a changed value here changes the native and the script bytes alike.
    int32_t i = 7;
    float f = 2.5f;
    // Five characters take 4 bytes of length, 5 of text and 3 of padding, 12 in all. Another
    // length would move the array offsets computed from kPointsAt below.
    core::string s = "seven";
    Vector2f v2{1, 2};
    Vector3f v3{3, 4, 5};
    Vector4f v4{6, 7, 8, 9};
    Quaternionf q{0.5f, 0.25f, 0.125f, 1};
    ColorRGBAf color{0.1f, 0.2f, 0.3f, 0.4f};
    ColorRGBA32 color32{10, 20, 30, 40};
    AABB bounds{Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    Rectf rect{1, 2, 30, 40};
    BitField mask{0x1234};
    RectOffsetRecord offset{1, 2, 3, 4};

    static const char* GetTypeString() { return "Values"; }
    // The order of these lines is the order of the nodes and bytes. It has to follow the leading
    // fields of Values, because the comparison walks both trees in step and compares the bytes as
    // a prefix.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(i);
        TRANSFER(f);
        TRANSFER(s);
        TRANSFER(v2);
        TRANSFER(v3);
        TRANSFER(v4);
        TRANSFER(q);
        TRANSFER(color);
        TRANSFER(color32);
        TRANSFER(bounds);
        TRANSFER(rect);
        TRANSFER(mask);
        TRANSFER(offset);
    }
};

// Copies the bits of a native value into its managed counterpart, or the other way round, without
// converting any member.
template <class To, class From> To As(const From& from)
{
    // Equal size is all that is checked here; the members must also lie in the same order for the
    // result to mean the same value.
    static_assert(sizeof(To) == sizeof(From));
    To to;
    std::memcpy(static_cast<void*>(&to), &from, sizeof(To));
    return to;
}

// Writes the native record behind the managed object, not a managed field. The handle must be one
// that already has a record, such as the result of RectOffset::New().
void SetRectOffset(CorvaEngine::RectOffset* offset, RectOffsetRecord value)
{
    *GetScriptingHandleNativePointer<RectOffsetRecord>(offset) = value;
}
// Returns a copy, so the result stays valid after the handle is changed or released.
RectOffsetRecord GetRectOffset(CorvaEngine::RectOffset* offset)
{
    return *GetScriptingHandleNativePointer<RectOffsetRecord>(offset);
}
// Used inside EXPECT_TRUE, so a failure shows the expression but not the four numbers of either
// side.
bool operator==(const RectOffsetRecord& a, const RectOffsetRecord& b)
{
    return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom;
}

// Makes a managed array as long as the list, with the element class taken from T. The tests use it
// for value elements; arrays of class instances are made from the class directly, and their
// elements are null until set.
template <class T> Array<T>* NewArray(std::initializer_list<T> values)
{
    // The qualified name matters: it picks the runtime's function, which takes a class and a
    // length, over this template.
    auto* array = static_cast<Array<T>*>(Nakri::NewArray(Nakri::ClassOf<T>::Get(), int32_t(values.size())));
    int32_t i = 0;
    for (const T& value : values)
        (*array)[i++] = value;
    return array;
}

// The fixture scene, its MonoManager listing the engine assembly and both
// script assemblies.
class ScriptTreeTest : public ScriptBehaviourTests::ScriptSceneTest
{
protected:
    ScriptTreeTest() : ScriptSceneTest(std::vector<std::string>{kCorvaEngineImageName, kFieldImageName, kTreeImageName})
    {
        // The log outlives a single test, so entries left by an earlier one would otherwise be
        // counted here.
        FieldEvents().clear();
        // Done before any script is made or read, so every converting read of a test finds the
        // conversions in place.
        RegisterBuiltinTypeTreeConversions();
        m_GameObject = NewGameObject();
    }
    // Runs before the base fixture's destructor, so the components still hold their scripts while
    // the native parts are freed. It reaches only handles the fields hold at that moment; a test
    // whose read replaces handles has to release the old ones itself.
    ~ScriptTreeTest() override
    {
        FieldEvents().clear();
        // Handle records go with their finalizers, which need not run before the process ends.
        for (Values* values : m_Values)
        {
            ReleaseHandle(values->offset);
            // The null test in the condition covers scripts whose array was never set, and
            // ReleaseHandle covers null elements inside an array.
            for (int32_t i = 0; values->offsets != nullptr && i < values->offsets->GetLength(); ++i)
                ReleaseHandle((*values->offsets)[i]);
            // Their clean-up leaves the field set: cleared here, the collector's finalizer frees nothing again.
            if (values->curve != nullptr)
            {
                // Called directly instead of waiting for the collector. The pointer has to be
                // cleared after this call and not before, since the call needs it to find what to
                // free.
                CorvaEngine::AnimationCurve::Finalize(values->curve);
                values->curve->m_Ptr.value = nullptr;
            }
            if (values->gradient != nullptr)
            {
                CorvaEngine::Gradient::Finalize(values->gradient);
                values->gradient->m_Ptr.value = nullptr;
            }
        }
    }

    // Adds a component of the script class to the shared game object and returns its managed
    // instance. Values scripts are also remembered, because the destructor finds the handles to
    // free through that list.
    template <class T> T* Script()
    {
        T* script = static_cast<T*>(AddScript(*m_GameObject, T::StaticClass())->GetInstance());
        // Decided at compile time: for another T the push_back would not compile, since m_Values
        // holds Values pointers only.
        if constexpr (std::is_same_v<T, Values>)
            m_Values.push_back(script);
        return script;
    }
    // Accepts null, as fields and array elements may never have received a handle. A released
    // handle must not be used again.
    static void ReleaseHandle(CorvaEngine::RectOffset* offset)
    {
        if (offset != nullptr)
            CorvaEngine::RectOffset::Finalize(offset);
    }

    // Sets just the fields that NativeValues has. The matrix, the property, all arrays, the curve
    // and the gradient stay as the new script has them, so each array is null and is written with
    // a count of 0, which the offset tests rely on.
    Values* FilledValues()
    {
        const NativeValues native;
        Values* values = Script<Values>();
        values->i = native.i;
        values->f = native.f;
        values->s = NewString(native.s.c_str());
        values->v2 = As<CorvaEngine::Vector2>(native.v2);
        values->v3 = As<CorvaEngine::Vector3>(native.v3);
        values->v4 = As<CorvaEngine::Vector4>(native.v4);
        values->q = As<CorvaEngine::Quaternion>(native.q);
        values->color = As<CorvaEngine::Color>(native.color);
        values->color32 = As<CorvaEngine::Color32>(native.color32);
        values->bounds = As<CorvaEngine::Bounds>(native.bounds);
        values->rect = As<CorvaEngine::Rect>(native.rect);
        values->mask = As<CorvaEngine::LayerMask>(native.mask);
        // The handle has to exist before SetRectOffset, which writes through its native pointer.
        values->offset = CorvaEngine::RectOffset::New();
        SetRectOffset(values->offset, native.offset);
        return values;
    }

    // Set in the constructor body, so Script can be used from the member initialisers of derived
    // fixtures but not from those of this class.
    GameObject* m_GameObject = nullptr;
    // Kept alive by their components until the scene goes.
    std::vector<Values*> m_Values;
};

// Builds one tree from native fields and one from script fields and compares them node by node,
// then does the same with the bytes. Data written for either side can then be read by the other.
TEST_F(ScriptTreeTest, ValueAndHandleFieldsShareTheNativeFieldsTreesAndBytes)
{
    NativeValues native;
    TypeTree nativeTree(kMemTempAlloc);
    {
        TypeTreeBuilder builder(nativeTree, kNoTransferOptions);
        // The root has the name and type that BuildScriptTree gives the script's root, so the two
        // trees start alike.
        builder.BeginField("Base", "Values", nullptr, kNoTransferMetaFlags);
        native.Transfer(builder);
        builder.EndField();
    }
    Values* values = FilledValues();
    const TypeTree scriptTree = BuildScriptTree(values);

    TypeTreeCursor script = scriptTree.Root().FirstChild();
    // Runs over the native children only. Values has more fields, from the matrix on, and these
    // are left out of the comparison.
    for (TypeTreeCursor child = nativeTree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
    {
        // Fatal, because the cursor is dereferenced next and would have no node if the script tree
        // were shorter.
        ASSERT_TRUE(script.IsValid()) << child.Name();
        EXPECT_TRUE(IsTypeTreeEqual(child, script)) << child.Name();
        // Compared on its own for the top node of each field, so a differing flag is reported
        // apart from a differing structure.
        EXPECT_EQ(child.Node().m_MetaFlag, script.Node().m_MetaFlag) << child.Name();
        script = script.NextSibling();
    }

    dynamic_array<uint8_t> nativeBytes(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(nativeBytes);
        BinaryStreamWriter writer(kNoTransferOptions);
        writer.GetCacheWriter().Begin(cacher);
        native.Transfer(writer);
        writer.GetCacheWriter().CompleteWriting();
    }
    const std::vector<uint8_t> scriptBytes = WriteFields(values);
    // The std::equal call below reads as many script bytes as there are native ones, so the script
    // data must be at least that long.
    ASSERT_GE(scriptBytes.size(), nativeBytes.size());
    EXPECT_TRUE(std::equal(nativeBytes.begin(), nativeBytes.end(), scriptBytes.begin()));
}

// Looks up single nodes by path in the trees of two scripts and compares type, flags, size and
// version with a table. The instances are fresh, so this also shows that null arrays and null
// handles are described in full.
TEST_F(ScriptTreeTest, TheTreeDescribesEveryShapeWithItsNamesAndFlags)
{
    Shapes* shapes = Script<Shapes>();
    const TypeTree shapesTree = BuildScriptTree(shapes);
    const TypeTree valuesTree = BuildScriptTree(Script<Values>());
    const struct
    {
        const TypeTree* tree;
        // Field names joined by dots. An array adds two steps of its own, \"Array\" and then
        // \"data\" for the element, as in inners.Array.data.pair.a.
        const char* path;
        const char* type;
        // The whole mask is compared, so an extra flag on one of these nodes fails too.
        // kAlignBytesFlag stands on the aligned node itself, kAnyChildUsesAlignBytesFlag on the
        // nodes above it: flag has the first, inners only the second.
        uint32_t metaFlags;
        // A node of fixed size has the sum of its children, for example 4 + 8 = 12 for target; a
        // node with an array below it has -1, since its size depends on the data.
        int32_t byteSize;
        // The version decides how stored data is read: mask has 2 here, and a test below sets it
        // to 1 to get the older reading.
        int32_t version;
    } cases[] = {
        {&shapesTree, "flag", "UInt8", 0x100 | kAlignBytesFlag, 1, 1},
        {&shapesTree, "letter", "UInt16", 0x2000000 | kAlignBytesFlag, 2, 1},
        {&shapesTree, "target", "PPtr<$Target>", 0, 12, 1},
        {&shapesTree, "target.m_FileID", "int", 1, 4, 1},
        {&shapesTree, "target.m_PathID", "SInt64", 1, 8, 1},
        {&shapesTree, "inners", "Inner", kAnyChildUsesAlignBytesFlag, -1, 1},
        {&shapesTree, "inners.Array", "Array", kAlignBytesFlag | kAnyChildUsesAlignBytesFlag, -1, 1},
        {&shapesTree, "inners.Array.data", "Inner", kAnyChildUsesAlignBytesFlag, -1, 1},
        {&shapesTree, "inners.Array.data.pair.a", "int", 0, 4, 1},
        {&shapesTree, "buffered.values", "vector", kAnyChildUsesAlignBytesFlag | 0x8000000, -1, 1},
        {&shapesTree, "buffered.values.Array.data", "int", 0x8000000, 4, 1},
        {&shapesTree, "bytes", "vector", kAlignBytesFlag | kAnyChildUsesAlignBytesFlag, -1, 1},
        {&shapesTree, "bytes.Array", "Array", kAlignBytesFlag, -1, 1},
        {&valuesTree, "v3", "Vector3f", 0x200000, 12, 1},
        {&valuesTree, "color", "ColorRGBA", 0x200000, 16, 1},
        {&valuesTree, "color.a", "float", 0x200001, 4, 1},
        {&valuesTree, "color32", "ColorRGBA", 0, 4, 2},
        {&valuesTree, "color32.rgba", "unsigned int", 1, 4, 1},
        {&valuesTree, "rect", "Rectf", 0, 16, 2},
        {&valuesTree, "mask", "BitField", 0, 4, 2},
        {&valuesTree, "mask.m_Bits", "unsigned int", 0x400001, 4, 1},
        {&valuesTree, "bounds.m_Extent.z", "float", 0x200000, 4, 1},
        {&valuesTree, "matrix", "Matrix4x4f", 0, 64, 1},
        {&valuesTree, "property", "string", kAnyChildUsesAlignBytesFlag, 4, 1},
        {&valuesTree, "property.id", "int", kAlignBytesFlag, 4, 1},
        {&valuesTree, "offset", "RectOffset", 0, 16, 1},
        {&valuesTree, "offset.m_Bottom", "int", 0, 4, 1},
        {&valuesTree, "points.Array.data", "Vector3f", 0x200000, 12, 1},
        {&valuesTree, "offsets.Array.data", "RectOffset", 0, 16, 1},
        {&valuesTree, "curve", "AnimationCurve", 0, -1, 2},
        {&valuesTree, "curve.m_Curve", "vector", 1, -1, 1},
        {&valuesTree, "curve.m_Curve.Array.data", "Keyframe", 1, 16, 2},
        {&valuesTree, "curve.m_PreInfinity", "int", 1, 4, 1},
        {&valuesTree, "curve.m_RotationOrder", "int", 1, 4, 1},
        {&valuesTree, "gradient", "Gradient", kAnyChildUsesAlignBytesFlag, 166, 2},
        {&valuesTree, "gradient.key0", "ColorRGBA", 0x200001, 16, 1},
        {&valuesTree, "gradient.atime7", "UInt16", 1, 2, 1},
        {&valuesTree, "gradient.m_Mode", "int", 1, 4, 1},
        {&valuesTree, "gradient.m_NumAlphaKeys", "UInt8", 1 | kAlignBytesFlag, 1, 1},
    };
    for (const auto& each : cases)
    {
        const TypeTreeCursor node = each.tree->Root().FindByPath(each.path);
        // Fatal for the same reason as in the comparison of trees: the node is dereferenced in the
        // next checks.
        ASSERT_TRUE(node.IsValid()) << each.path;
        EXPECT_STREQ(node.Type(), each.type) << each.path;
        EXPECT_EQ(node.Node().m_MetaFlag, each.metaFlags) << each.path;
        EXPECT_EQ(node.Node().m_ByteSize, each.byteSize) << each.path;
        EXPECT_EQ(node.Node().m_Version, each.version) << each.path;
    }
    // The matrix row by row, the fixed buffer's capacity nowhere.
    const TypeTreeCursor matrix = valuesTree.Root().FindByPath("matrix");
    EXPECT_STREQ(matrix.FirstChild().Name(), "e00");
    EXPECT_STREQ(matrix.FirstChild().NextSibling().Name(), "e01");
    // The buffer is stored as an array with a count, so the struct around it has no fixed size,
    // although its size in memory is fixed.
    EXPECT_EQ(shapesTree.Root().FindByPath("buffered").Node().m_ByteSize, -1);
    // Script field nodes have their offsets inside the instance.
    const TypeTreeCursor letter = shapesTree.Root().FindByPath("letter");
    // Compared as unsigned numbers because the top bit is part of the expected value. The distance
    // is taken from the live object, so the check holds for whatever layout the compiler chose.
    EXPECT_EQ(uint32_t(letter.ByteOffset()),
              0x80000000u | uint32_t(reinterpret_cast<uint8_t*>(&shapes->letter) - reinterpret_cast<uint8_t*>(shapes)));
}

// Goes through the native behaviour instead of BuildScriptTree, so here GenerateTypeTree itself
// must tell the builder where the managed instance lies.
TEST_F(ScriptTreeTest, GenerateTypeTreeGivesScriptFieldsOffsetsInTheInstance)
{
    Values* values = Script<Values>();
    // Leads from the managed instance to the native component that owns it, which is what
    // GenerateTypeTree takes.
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(GetCachedNativePointer(values));
    TypeTree tree(kMemTempAlloc);
    GenerateTypeTree(*behaviour, tree, kNoTransferOptions);
    const TypeTreeCursor field = tree.Root().FindByPath("v4");
    ASSERT_TRUE(field.IsValid());
    EXPECT_EQ(uint32_t(field.ByteOffset()),
              0x80000000u | uint32_t(reinterpret_cast<uint8_t*>(&values->v4) - reinterpret_cast<uint8_t*>(values)));
    // A field of the native component, found in the same tree as the script's v4: the two parts
    // are joined under one root.
    EXPECT_TRUE(tree.Root().FindByPath("m_Script").IsValid());
}

// A tree describes types, so building one must leave the instance untouched. BaseFields would log
// a callback, and the null elements would show an instance created for them.
TEST_F(ScriptTreeTest, BuildingATreeCallsNoCallbackAndVisitsNoElement)
{
    BaseFields* base = Script<BaseFields>();
    BuildScriptTree(base);
    Shapes* shapes = Script<Shapes>();
    shapes->inners = static_cast<Array<Inner*>*>(Nakri::NewArray(Inner::StaticClass(), 2));
    BuildScriptTree(shapes);
    EXPECT_TRUE(FieldEvents().empty());
    EXPECT_EQ((*shapes->inners)[0], nullptr);
    EXPECT_EQ((*shapes->inners)[1], nullptr);
}

// The parameter tells whether the stored bytes are in the other byte order.
class ConvertingReadTest : public ScriptTreeTest, public testing::WithParamInterface<bool>
{
protected:
    // Fills a Written script whose fields share names with those of Reading but differ from them
    // in type, length or members. Each value is chosen so that the result of its conversion can be
    // told from a default or from a value kept.
    Written* FilledWritten()
    {
        Written* written = Script<Written>();
        written->a = 41;
        written->word = NewString("not a number");
        written->gone = 5;
        written->v4 = CorvaEngine::Vector4(1, 2, 3, 4);
        written->v2 = CorvaEngine::Vector2(5, 6);
        written->number = 77;
        written->wide = NewArray<int32_t>({10, 20, 30});
        written->narrow = NewArray<int16_t>({-1, 2});
        // An instance with an ordinary array in the place where Reading has a struct with a fixed
        // buffer. It gets six elements, two more than the buffer's four.
        written->buffered = NewInstance<StoredBuffer>();
        written->buffered->before = 9;
        written->buffered->values = NewArray<int32_t>({1, 2, 3, 4, 5, 6});
        written->target = m_Target;
        // The transform is a valid object and is written as such; only the narrower class of the
        // field in Reading turns it into null on reading.
        written->wrong =
            static_cast<CorvaEngine::Component*>(GetOrCreateScriptingWrapper(m_GameObject->GetTransformPtr()));
        written->inner = NewInstance<Inner>();
        written->inner->number = 3;
        written->inners = static_cast<Array<Inner*>*>(Nakri::NewArray(Inner::StaticClass(), 2));
        for (int32_t i = 0; i < 2; ++i)
        {
            (*written->inners)[i] = NewInstance<Inner>();
            (*written->inners)[i]->number = 100 + i;
            (*written->inners)[i]->label = NewString(i == 0 ? "first" : "second");
        }
        written->packed = CorvaEngine::Color32(1, 2, 3, 4);
        written->swapped = 1.5f;
        // Four different bytes, so a missing or doubled swap changes the number.
        written->mask.m_Mask = 0x01020304;
        return written;
    }

    // Initialised after the base constructor has made the game object that Script needs.
    ScriptFieldTests::Target* m_Target = Script<ScriptFieldTests::Target>();
};

// Reads a Written script's data into a Reading script and checks for each field whether it was
// converted, cut short, newly made or left alone.
TEST_P(ConvertingReadTest, FieldsAreMatchedByNameConvertedOrLeftAlone)
{
    const bool swapped = GetParam();
    const Stored stored = Store(FilledWritten(), swapped);
    Reading* reading = Script<Reading>();
    // The values set from here on are markers. Those for which nothing usable is stored, such as
    // the 99 in z, must survive, while the -1 and -4 in the buffer must be overwritten.
    reading->v2 = CorvaEngine::Vector3(0, 0, 99);
    reading->word = 12;
    reading->added = 13;
    reading->number = NewString("kept?");
    reading->buffered.values.FixedElementField = -1;
    reading->buffered.values.more[2] = -4;
    reading->inner = nullptr;
    FieldEvents().clear();
    // The flag has to agree with the argument given to Store above, as the data itself does not
    // tell its byte order.
    ASSERT_TRUE(ReadConverting(reading, stored, swapped ? kTransferSwapEndianness : kNoTransferOptions));

    EXPECT_EQ(reading->a, 41.0f) << "an int stored where a float is expected";
    EXPECT_EQ(reading->word, 12) << "a string stored where an int is expected keeps the int";
    EXPECT_EQ(Text(reading->number), "") << "an int stored where a string is expected reads as empty";
    EXPECT_EQ(reading->added, 13) << "an added field keeps its value";
    EXPECT_EQ(reading->v4.x, 1);
    EXPECT_EQ(reading->v4.y, 2);
    EXPECT_EQ(reading->v4.z, 3);
    EXPECT_EQ(reading->v2.x, 5);
    EXPECT_EQ(reading->v2.y, 6);
    EXPECT_EQ(reading->v2.z, 99) << "a member the stored value lacks keeps its value";
    ASSERT_NE(reading->wide, nullptr);
    ASSERT_EQ(reading->wide->GetLength(), 3);
    EXPECT_EQ((*reading->wide)[2], 30);
    ASSERT_NE(reading->narrow, nullptr);
    ASSERT_EQ(reading->narrow->GetLength(), 2);
    EXPECT_EQ((*reading->narrow)[0], -1) << "elements converted one by one";
    EXPECT_EQ((*reading->narrow)[1], 2);
    EXPECT_EQ(reading->buffered.before, 9);
    // Stored are 1 to 6 and the buffer holds four, so it ends as 1, 2, 3, 4, with the last in
    // more[2]. The checks of the later fields show that the two surplus elements do not disturb
    // them.
    EXPECT_EQ(reading->buffered.values.FixedElementField, 1) << "a fixed buffer takes the stored prefix";
    EXPECT_EQ(reading->buffered.values.more[2], 4);
    EXPECT_EQ(reading->target, m_Target);
    EXPECT_EQ(reading->wrong, nullptr) << "an object the field's class cannot hold is stored as null";
    ASSERT_NE(reading->inner, nullptr);
    EXPECT_EQ(reading->inner->number, 3);
    ASSERT_NE(reading->inners, nullptr);
    ASSERT_EQ(reading->inners->GetLength(), 2);
    EXPECT_EQ((*reading->inners)[1]->number, 101);
    EXPECT_EQ(Text((*reading->inners)[1]->label), "second");
    // The colour is stored as one unsigned int although it is four separate bytes. Taken in the
    // wrong order, r would come out as 4 and a as 1.
    EXPECT_EQ(reading->packed.r, 1) << "a packed colour keeps its byte order";
    EXPECT_EQ(reading->packed.a, 4);
    EXPECT_EQ(reading->swapped, 1.5f);
    EXPECT_EQ(reading->mask.m_Mask, 0x01020304);
    EXPECT_EQ(reading->afterCount, 1);

    // Reads the same data into the filled script again. The count of 1 from the first read would
    // become 2 if the callback ran.
    ASSERT_TRUE(
        ReadConverting(reading, stored, kTransferNoSerializationCallbacks | (swapped ? kTransferSwapEndianness : 0)));
    EXPECT_EQ(reading->afterCount, 1) << "no callback under 0x80";
}

// testing::Bool() gives false and true, so each test of the suite runs once with native and once
// with swapped bytes.
INSTANTIATE_TEST_SUITE_P(ByteOrders, ConvertingReadTest, testing::Bool());

// A field the stored tree lacks keeps what it holds: a reference, an array,
// a value, a handle with its native value, a null handle field; only a null
// nested class field gets a new instance.
TEST_F(ScriptTreeTest, FieldsTheStoredTreeLacksKeepWhatTheyHold)
{
    // Renames nodes so that the reader finds no field of the wanted name, while the bytes and all
    // other nodes stay in place. The ASSERT inside leaves only the lambda, not the test.
    auto hide = [](Stored& stored, std::initializer_list<const char*> paths)
    {
        for (const char* path : paths)
        {
            const TypeTreeCursor node = stored.tree.Root().FindByPath(path);
            ASSERT_TRUE(node.IsValid()) << path;
            stored.tree.SetFieldName(node, "elsewhere");
        }
    };
    ScriptFieldTests::Target* other = Script<ScriptFieldTests::Target>();
    ScriptFieldTests::Target* kept = Script<ScriptFieldTests::Target>();
    Written* written = Script<Written>();
    written->target = other;
    written->wide = NewArray<int32_t>({1, 2});
    written->inner = NewInstance<Inner>();
    written->inner->number = 5;
    Stored fields = Store(written);
    hide(fields, {"target", "wide", "inner"});
    Reading* reading = Script<Reading>();
    // Differs from the stored array in length and content, so both a replacement and a read into
    // the same array would show.
    Array<int32_t>* wide = NewArray<int32_t>({7});
    reading->target = kept;
    reading->wide = wide;
    reading->inner = nullptr;
    ASSERT_TRUE(ReadConverting(reading, fields));
    EXPECT_EQ(reading->target, kept);
    EXPECT_EQ(reading->wide, wide);
    EXPECT_EQ((*reading->wide)[0], 7);
    ASSERT_NE(reading->inner, nullptr);
    // 0 is the value of a fresh Inner; the 5 that was stored must not arrive, because its field is
    // hidden.
    EXPECT_EQ(reading->inner->number, 0);

    Values* values = FilledValues();
    values->points = NewArray<CorvaEngine::Vector3>({CorvaEngine::Vector3(1, 2, 3)});
    Stored stored = Store(values);
    // The gradient is deliberately not in this list. It is null in the reading script just like
    // the curve, so the two show the difference between a stored and a missing handle field.
    hide(stored, {"v3", "offset", "points", "curve"});
    Values* read = Script<Values>();
    read->v3 = CorvaEngine::Vector3(7, 8, 9);
    read->offset = CorvaEngine::RectOffset::New();
    CorvaEngine::RectOffset* handle = read->offset;
    // Unlike the stored record 1, 2, 3, 4, so a read through the handle would be noticed even
    // though the handle itself stayed the same.
    SetRectOffset(handle, {9, 9, 9, 9});
    Array<CorvaEngine::Vector3>* points = NewArray<CorvaEngine::Vector3>({CorvaEngine::Vector3(4, 5, 6)});
    read->points = points;
    ASSERT_TRUE(ReadConverting(read, stored));
    EXPECT_EQ(read->v3.z, 9);
    EXPECT_EQ(read->offset, handle);
    EXPECT_TRUE(GetRectOffset(handle) == (RectOffsetRecord{9, 9, 9, 9}));
    EXPECT_EQ(read->points, points);
    EXPECT_EQ((*read->points)[0].x, 4);
    EXPECT_EQ(read->curve, nullptr);
    ASSERT_NE(read->gradient, nullptr) << "a stored handle field makes the handle";
}

// Two elements, 7 and 8, are stored for a buffer of four. The buffer starts as 0, 0, 55, 66 and
// must end as 7, 8, 55, 66: the rest is neither cleared nor touched.
TEST_F(ScriptTreeTest, AFixedBufferFromAShortStoredArrayChangesOnlyItsPrefix)
{
    Written* written = Script<Written>();
    written->buffered = NewInstance<StoredBuffer>();
    written->buffered->values = NewArray<int32_t>({7, 8});
    const Stored stored = Store(written);
    Reading* reading = Script<Reading>();
    reading->buffered.values.more[1] = 55;
    reading->buffered.values.more[2] = 66;
    ASSERT_TRUE(ReadConverting(reading, stored));
    EXPECT_EQ(reading->buffered.values.FixedElementField, 7);
    EXPECT_EQ(reading->buffered.values.more[0], 8);
    EXPECT_EQ(reading->buffered.values.more[1], 55);
    EXPECT_EQ(reading->buffered.values.more[2], 66);
}

// Each case breaks one property by which the reader recognises an array: the child's name, its
// array mark or the type of its size. The field must then keep its old array, as it does when the
// name is missing.
TEST_F(ScriptTreeTest, AStoredArrayWhoseShapeLiesIsReadAsAbsent)
{
    const struct
    {
        const char* what;
        // A function pointer suffices because the lambdas capture nothing; each gets the tree of
        // its own case to edit.
        void (*edit)(TypeTree& tree);
    } cases[] = {
        {"vector without Array",
         [](TypeTree& tree) { tree.SetFieldName(tree.Root().FindByPath("wide.Array"), "Other"); }},
        {"Array that is no array",
         [](TypeTree& tree) { tree.GetNode(tree.Root().FindByPath("wide.Array")).m_IsArray = 0; }},
        {"size of another type",
         [](TypeTree& tree) { tree.SetTypeName(tree.Root().FindByPath("wide.Array.size"), "UInt8"); }},
    };
    for (const auto& each : cases)
    {
        Written* written = Script<Written>();
        written->wide = NewArray<int32_t>({1, 2, 3});
        Stored stored = Store(written);
        each.edit(stored.tree);
        Reading* reading = Script<Reading>();
        Array<int32_t>* before = NewArray<int32_t>({4});
        reading->wide = before;
        // The result is not checked. This test is about the field, which must still hold the very
        // array it held before.
        ReadConverting(reading, stored);
        EXPECT_EQ(reading->wide, before) << each.what;
        EXPECT_EQ((*reading->wide)[0], 4) << each.what;
    }
}

// An aligned element is no plain run: each is then looked up by name. Only
// for elements of 4 bytes or more, whose places the alignment keeps.
void ReadElementByElement(Stored& stored, const char* path)
{
    // Changes the description only, not the bytes. Elements of 4, 8 or 12 bytes already end on a
    // multiple of 4 and stay put; 2-byte elements stored at 0, 2, 4 would be looked for at 0, 4,
    // 8.
    stored.tree.GetNode(stored.tree.Root().FindByPath(path)).m_MetaFlag |= kAlignBytesFlag;
}

// Copies the elements out so that two arrays can be compared by content. Null and empty arrays
// both give an empty vector, so the caller compares against arrays known to have elements.
template <class T> std::vector<T> Elements(const Array<T>* array)
{
    std::vector<T> out;
    for (int32_t i = 0; array != nullptr && i < array->GetLength(); ++i)
        out.push_back((*array)[i]);
    return out;
}

// Runs the four combinations of byte order and reading method over the same values. All must give
// the same result, so the quicker path for plain runs cannot drift from the general one.
TEST_F(ScriptTreeTest, FixedSizeArraysReadTheSameByStrideAndElementByElement)
{
    // Aligning a 1- or 2-byte element would move the elements after it, so
    // bools and shorts are read by stride only.
    const char* const arrays[] = {"ints", "longs", "pairs"};
    for (const bool swapped : {false, true})
        for (const bool elementwise : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "swapped " << swapped << ", one by one " << elementwise);
            AllFields* written = Script<AllFields>();
            written->bools = NewArray<bool>({true, false, true});
            // The limits and -1 test the sign, and 0x0102 tests the order: -1 has the same bytes
            // both ways, while 0x0102 would turn into 0x0201.
            written->shorts = NewArray<int16_t>({INT16_MIN, -1, 0x0102, INT16_MAX});
            written->ints = NewArray<int32_t>({INT32_MIN, -1, 0, 0x01020304, INT32_MAX});
            written->longs = NewArray<int64_t>({INT64_MIN, 0x0102030405060708, INT64_MAX});
            written->pairs = NewArray<Pair>({Pair{1, -2}, Pair{0x01020304, INT32_MIN}});
            Stored stored = Store(written, swapped);
            if (elementwise)
                for (const char* name : arrays)
                    ReadElementByElement(stored, (std::string(name) + ".Array.data").c_str());
            AllFields* reading = Script<AllFields>();
            // One element against five stored ones, so this array cannot simply be filled in
            // place; the other arrays start as null.
            reading->ints = NewArray<int32_t>({4});
            ASSERT_TRUE(ReadConverting(reading, stored, swapped ? kTransferSwapEndianness : kNoTransferOptions));
            EXPECT_EQ(Elements(reading->bools), Elements(written->bools));
            EXPECT_EQ(Elements(reading->shorts), Elements(written->shorts));
            EXPECT_EQ(Elements(reading->ints), Elements(written->ints));
            EXPECT_EQ(Elements(reading->longs), Elements(written->longs));
            // Pair has no comparison operator, so its members are checked one at a time.
            const std::vector<Pair> pairs = Elements(reading->pairs);
            ASSERT_EQ(pairs.size(), 2u);
            EXPECT_EQ(pairs[1].a, 0x01020304);
            EXPECT_EQ(pairs[1].b, INT32_MIN);
            EXPECT_EQ(pairs[0].b, -2);

            // The same check for elements of an engine value type, three floats and 12 bytes each,
            // instead of a struct of the script.
            Values* values = FilledValues();
            values->points =
                NewArray<CorvaEngine::Vector3>({CorvaEngine::Vector3(1, 2, 3), CorvaEngine::Vector3(-4, 5, 6)});
            Stored valueData = Store(values, swapped);
            if (elementwise)
                ReadElementByElement(valueData, "points.Array.data");
            Values* readValues = FilledValues();
            ASSERT_TRUE(ReadConverting(readValues, valueData, swapped ? kTransferSwapEndianness : kNoTransferOptions));
            ASSERT_NE(readValues->points, nullptr);
            ASSERT_EQ(readValues->points->GetLength(), 2);
            EXPECT_EQ((*readValues->points)[1].x, -4);
            EXPECT_EQ((*readValues->points)[1].z, 6);
        }
}

// Overwrites the count of a stored array with a negative and a far too large number. Both reading
// methods must log something and leave an empty array.
TEST_F(ScriptTreeTest, AStoredCountBeyondTheDataIsReportedAndReadEmpty)
{
    for (const bool elementwise : {false, true})
        for (const int32_t count : {-3, 1000000})
        {
            Written* written = Script<Written>();
            written->wide = NewArray<int32_t>({1, 2, 3});
            Stored stored = Store(written);
            if (elementwise)
                ReadElementByElement(stored, "wide.Array.data");
            // After a, an empty word, gone, v4, v2 and number.
            constexpr size_t kCountAt = 4 + 4 + 4 + 16 + 8 + 4;
            // The offset adds up to 40. Finding the 3 there proves that it hits the count of wide;
            // a field added before wide would fail here and not corrupt some other value.
            int32_t stored3 = 0;
            std::memcpy(&stored3, stored.bytes.data() + kCountAt, 4);
            ASSERT_EQ(stored3, 3);
            std::memcpy(stored.bytes.data() + kCountAt, &count, 4);
            Reading* reading = Script<Reading>();
            // Created just before the read, so the entries it holds come from that read and not
            // from the set-up.
            ScriptingTests::LogEntries log;
            ReadConverting(reading, stored);
            // Unlike an array whose shape is wrong, which is treated as missing, an array with a
            // bad count gives the null field a new, empty array.
            ASSERT_NE(reading->wide, nullptr) << count << elementwise;
            EXPECT_EQ(reading->wide->GetLength(), 0) << count << elementwise;
            EXPECT_FALSE(log.entries.empty()) << count << elementwise;
        }
}

// The counterpart for the binary reader, which has no tree to consult and takes each count
// straight from the bytes, for value elements and for handle elements.
TEST_F(ScriptTreeTest, ABinaryCountOfMoreElementsThanTheDataHoldsIsReportedAndReadEmpty)
{
    // Where FilledValues' fields put each array's count (its string "seven"
    // takes 12 bytes), the other arrays left null.
    constexpr size_t kPointsAt = 4 + 4 + 12 + 8 + 12 + 16 + 16 + 16 + 4 + 24 + 16 + 4 + 16 + 64 + 4;
    // The sum for kPointsAt is 220. The count of points and that of one more null array take 4
    // bytes each, which puts the count of offsets at 228.
    constexpr size_t kOffsetsAt = kPointsAt + 4 + 4;
    const struct
    {
        const char* field;
        size_t countAt;
        int32_t count;
    } cases[] = {
        // 100 elements fit the bytes left at one byte each, not at their size.
        {"points", kPointsAt, 100},   {"points", kPointsAt, -3},   {"points", kPointsAt, 1000000},
        {"offsets", kOffsetsAt, 100}, {"offsets", kOffsetsAt, -3},
    };
    for (const bool swapped : {false, true})
        for (const auto& each : cases)
        {
            SCOPED_TRACE(testing::Message() << each.field << " " << each.count << " swapped " << swapped);
            Values* values = FilledValues();
            // A marker that lies directly before the count of points, so that the offset can be
            // checked in the data.
            values->property.id = 0x0A0B0C0D;
            Stored stored = Store(values, swapped);
            // Reads four bytes at an offset and returns them in native order, whichever order the
            // data has.
            auto word = [&](size_t at)
            {
                uint32_t value = 0;
                std::memcpy(&value, stored.bytes.data() + at, 4);
                return swapped ? __builtin_bswap32(value) : value;
            };
            // These two checks guard the computed offsets: the marker must stand just before the
            // first count, and the count about to be replaced must be the 0 of a null array.
            ASSERT_EQ(word(kPointsAt - 4), 0x0A0B0C0Du);
            ASSERT_EQ(word(each.countAt), 0u);
            // The false count is stored in the byte order of the data; otherwise the reader would
            // see another number, and -3 might no longer be negative.
            const uint32_t count = swapped ? __builtin_bswap32(uint32_t(each.count)) : uint32_t(each.count);
            std::memcpy(stored.bytes.data() + each.countAt, &count, 4);

            Values* read = Script<Values>();
            ScriptingTests::LogEntries log;
            // Here the failure must also show in the result, not only in the log.
            EXPECT_FALSE(ReadFields(read, stored.bytes, swapped));
            // The two fields have different array types, so each is cast to the common base before
            // the conditional can choose between them.
            const System::Array* array = std::strcmp(each.field, "points") == 0
                                             ? static_cast<const System::Array*>(read->points)
                                             : static_cast<const System::Array*>(read->offsets);
            ASSERT_NE(array, nullptr);
            EXPECT_EQ(array->GetLength(), 0);
            EXPECT_FALSE(log.entries.empty());
        }
}

// Stores an OldNames script whose fields have the former names of fields in the Renamed classes.
// The two ints differ, points being 1 and tally 2, so the value read tells which name was used.
class FormerNameTest : public ScriptTreeTest
{
protected:
    // "tally" is stored before "points": a name leaking from one class to
    // the other would be found first.
    Stored StoreOldNames(bool swapped = false)
    {
        OldNames* old = Script<OldNames>();
        old->tally = 2;
        old->points = 1;
        old->oldWord = NewString("word");
        old->oldList = NewArray<int32_t>({5, 6});
        old->oldInner = NewInstance<Inner>();
        old->oldInner->number = 9;
        old->oldTarget = m_Target;
        old->oldPoint = CorvaEngine::Vector3(1, 2, 3);
        return Store(old, swapped);
    }

    ScriptFieldTests::Target* m_Target = Script<ScriptFieldTests::Target>();
};

// Two classes named Renamed, in different namespaces, both have a field score but different former
// names for it. Each must use its own name only, and neither may use the rename registered by bare
// class name.
TEST_F(FormerNameTest, FormerNamesApplyOnlyToTheFieldOfTheClassThatDeclaresThem)
{
    // A rename registered for an engine class of the same bare name.
    RegisterRenamedField("Renamed", "tally", "score");
    for (const bool swapped : {false, true})
    {
        const Stored data = StoreOldNames(swapped);
        const TransferOptionFlags flags = swapped ? kTransferSwapEndianness : kNoTransferOptions;
        Renamed* renamed = Script<Renamed>();
        ASSERT_TRUE(ReadConverting(renamed, data, flags));
        // A 2 here would mean that the former name of the other class, or the registered one, had
        // been applied.
        EXPECT_EQ(renamed->score, 1) << "Trees.Renamed.score was \"points\", never \"tally\"";
        EXPECT_EQ(Text(renamed->word), "word");
        ASSERT_NE(renamed->list, nullptr);
        ASSERT_EQ(renamed->list->GetLength(), 2);
        EXPECT_EQ((*renamed->list)[1], 6);
        ASSERT_NE(renamed->inner, nullptr);
        EXPECT_EQ(renamed->inner->number, 9);
        EXPECT_EQ(renamed->target, m_Target);
        EXPECT_EQ(renamed->point.z, 3);

        // The same class and field names in another namespace.
        OtherRenamed* other = Script<OtherRenamed>();
        ASSERT_TRUE(ReadConverting(other, data, flags));
        EXPECT_EQ(other->score, 2) << "OtherTrees.Renamed.score was \"tally\"";
    }
}

// TwiceRenamed gives score two former names. Hiding tally leaves points with 1, hiding points
// leaves tally with 2, and hiding both must leave the -1 set before the read.
TEST_F(FormerNameTest, AFieldIsFoundUnderEachOfItsFormerNames)
{
    const struct
    {
        const char* hidden; // stored under another name
        int32_t expected;
    } cases[] = {{"tally", 1}, {"points", 2}};
    for (const auto& each : cases)
    {
        Stored stored = StoreOldNames();
        stored.tree.SetFieldName(stored.tree.Root().FindByPath(each.hidden), "unrelated");
        TwiceRenamed* twice = Script<TwiceRenamed>();
        twice->score = -1;
        ASSERT_TRUE(ReadConverting(twice, stored));
        EXPECT_EQ(twice->score, each.expected) << "with " << each.hidden << " hidden";
    }
    // With both names gone the field counts as missing, so the read still succeeds.
    Stored neither = StoreOldNames();
    neither.tree.SetFieldName(neither.tree.Root().FindByPath("tally"), "unrelated");
    neither.tree.SetFieldName(neither.tree.Root().FindByPath("points"), "unrelatedToo");
    TwiceRenamed* twice = Script<TwiceRenamed>();
    twice->score = -1;
    ASSERT_TRUE(ReadConverting(twice, neither));
    EXPECT_EQ(twice->score, -1) << "absent under every name";
}

// Lets two threads read with two fresh caches at the same time. Former names belong to a class, so
// they must not mix while the lists of both classes are being built.
TEST_F(FormerNameTest, ListsBuiltOnTheLoadingThreadKeepEachClassesFormerNames)
{
    const Stored stored = StoreOldNames();
    // One cache for each class, both made before the thread starts; neither has served a read yet,
    // so the first read on each side has to build its lists.
    MonoScriptCache* renamedCache = MonoScriptCache::Create(Renamed::StaticClass(), 0);
    MonoScriptCache* otherCache = MonoScriptCache::Create(OtherRenamed::StaticClass(), 0);
    Renamed* renamed = Script<Renamed>();
    OtherRenamed* other = Script<OtherRenamed>();
    // Both classes' first converting reads, so both builds, at once.
    std::atomic<int> ready{0};
    // A meeting point for two threads: each adds one and spins until the count is 2, so the reads
    // start as close together as possible. It works once, as the count is never reset.
    auto wait = [&]
    {
        ready.fetch_add(1);
        while (ready.load() < 2)
        {
        }
    };
    // A plain bool is enough, because it is read only after join, which orders the thread's write
    // before that read.
    bool threadRead = false;
    std::thread loader(
        [&]
        {
            // The thread touches managed objects and therefore has to be known to the scripting
            // runtime first. Attaching before the wait keeps its cost from delaying this read
            // behind the other.
            AttachCurrentThreadToScripting(GetScriptingRootDomain());
            wait();
            threadRead = ReadConverting(renamed, stored, kTransferThreadedResolve, renamedCache);
        });
    wait();
    // Not an ASSERT: returning here would destroy a thread that is not yet joined, and that ends
    // the process.
    EXPECT_TRUE(ReadConverting(other, stored, kNoTransferOptions, otherCache));
    loader.join();
    EXPECT_TRUE(threadRead);
    EXPECT_EQ(renamed->score, 1);
    EXPECT_EQ(renamed->target, m_Target);
    EXPECT_EQ(other->score, 2);

    // The lists built there serve the main thread.
    renamed->score = 0;
    // Uses the cache filled by the other thread. The score was set to 0 just before, so the 1 must
    // come from this read.
    ASSERT_TRUE(ReadConverting(renamed, stored, kNoTransferOptions, renamedCache));
    EXPECT_EQ(renamed->score, 1);
    // Both caches are given back only after the last read with them and after the thread has
    // ended.
    renamedCache->Release();
    otherCache->Release();
}

// Records each reference it sees with the meta flags, answers from a map.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    // An id without an entry in answers is returned as it came, so a test lists only the
    // references it wants changed.
    int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags metaFlags) override
    {
        seen.emplace_back(instanceID, metaFlags);
        const auto answer = answers.find(instanceID);
        return answer != answers.end() ? answer->second : instanceID;
    }
    // In the order of the calls, with repeated and null references kept, so a test can check both
    // the number and the position.
    std::vector<std::pair<int32_t, uint32_t>> seen;
    std::map<int32_t, int32_t> answers;
};

// Sends the references of one script through the functor. A non-zero outer is pushed around the
// whole transfer, as if the script lay inside a field with these flags, and popped again to keep
// the calls paired.
void Remap(System::Object* instance, RecordingFunctor& functor, bool writeBack,
           TransferOptionFlags flags = kNoTransferOptions, TransferMetaFlags outer = 0)
{
    PPtrRemapper remapper(flags, writeBack);
    remapper.SetGenerateIDFunctor(&functor);
    if (outer != 0)
        remapper.PushMetaFlag(outer);
    TransferScriptFields(kCommandKeyRemapperReferences, &remapper, instance, instance->GetClass(), nullptr);
    if (outer != 0)
        remapper.PopMetaFlag();
}

// Shows that each reference reaches the functor with or without write-back, and that the answer
// reaches the field only with it.
TEST_F(ScriptTreeTest, TheRemapperPassesEveryReferenceAndWritesBackOnlyWhenAsked)
{
    ScriptFieldTests::Target* first = Script<ScriptFieldTests::Target>();
    ScriptFieldTests::Target* second = Script<ScriptFieldTests::Target>();
    const int32_t firstID = ScriptingObjectToInstanceID(first);
    const int32_t secondID = ScriptingObjectToInstanceID(second);
    for (const bool writeBack : {false, true})
    {
        Refs* refs = Script<Refs>();
        refs->target = first;
        refs->many = nullptr;
        RecordingFunctor functor;
        // The functor answers with another live object of the same class, so the changed reference
        // is one that the field can hold.
        functor.answers[firstID] = secondID;
        Remap(refs, functor, writeBack, kNoTransferOptions, kStrongPPtrMask);
        // The three are component, target and any. The null references among them are passed too,
        // while the null array adds nothing.
        ASSERT_EQ(functor.seen.size(), 3u) << writeBack;
        for (const auto& [id, metaFlags] : functor.seen)
            EXPECT_EQ(metaFlags, kStrongPPtrMask) << "the functor sees the flags around it";
        // Index 1 because target is the second field of Refs.
        EXPECT_EQ(functor.seen[1].first, firstID);
        EXPECT_EQ(refs->target, writeBack ? second : first);
        // With write-back a null array field becomes an empty one.
        if (writeBack)
        {
            ASSERT_NE(refs->many, nullptr);
            EXPECT_EQ(refs->many->GetLength(), 0);
        }
        else
            EXPECT_EQ(refs->many, nullptr);
    }

    // A destroyed object's reference is null after any pass.
    Refs* refs = Script<Refs>();
    ScriptFieldTests::Target* doomed = Script<ScriptFieldTests::Target>();
    refs->target = doomed;
    DestroyObjectChecked(static_cast<Object*>(GetCachedNativePointer(doomed)));
    RecordingFunctor functor;
    // Runs without write-back, so the null below does not come from the functor's answer.
    Remap(refs, functor, false);
    EXPECT_EQ(refs->target, nullptr);
}

// The two callbacks follow different rules: OnBeforeSerialize runs unless the flag forbids it, and
// OnAfterDeserialize runs exactly when values are written back, whatever the flag says.
TEST_F(ScriptTreeTest, TheRemapperRunsTheCallbacksItsRulesAllow)
{
    const struct
    {
        bool writeBack;
        TransferOptionFlags flags;
        std::vector<std::string> events;
    } cases[] = {
        {true, kNoTransferOptions, {"OnBeforeSerialize", "OnAfterDeserialize"}},
        {false, kNoTransferOptions, {"OnBeforeSerialize"}},
        {true, kTransferNoSerializationCallbacks, {"OnAfterDeserialize"}},
        {false, kTransferNoSerializationCallbacks, {}},
    };
    for (const auto& each : cases)
    {
        BaseFields* base = Script<BaseFields>();
        // Cleared after the script is made, so the list compared below holds only what the
        // remapper caused.
        FieldEvents().clear();
        RecordingFunctor functor;
        Remap(base, functor, each.writeBack, each.flags);
        EXPECT_EQ(FieldEvents(), each.events) << each.writeBack << " " << each.flags;
    }
    // Of ints and callbacks only the callbacks are in the references list.
    SerializationCommandList list;
    BuildSerializationCommandList(BaseFields::StaticClass(), 0, kCommandKeyRemapperReferences, list, false, nullptr);
    // BaseFields has two ints and two callbacks; the ints hold no reference, so just the callbacks
    // are left.
    ASSERT_EQ(list.commands.size(), 2u);
    for (const SerializationCommand& command : list.commands)
        EXPECT_TRUE(command.beforeSerialize || command.afterDeserialize);
}

// Follows a handle field through writing, binary reading and converting reading. Only the native
// record is stored; the managed objects are made on reading where they are missing.
TEST_F(ScriptTreeTest, HandleFieldsAreReadAndWrittenThroughTheirNativeValues)
{
    Values* values = FilledValues();
    values->offsets =
        static_cast<Array<CorvaEngine::RectOffset*>*>(Nakri::NewArray(CorvaEngine::RectOffset::StaticClass(), 2));
    (*values->offsets)[1] = CorvaEngine::RectOffset::New();
    SetRectOffset((*values->offsets)[1], {5, 6, 7, 8});
    const std::vector<uint8_t> bytes = WriteFields(values);
    EXPECT_EQ((*values->offsets)[0], nullptr) << "the writer makes no handle for a null element";

    Values* read = Script<Values>();
    ASSERT_TRUE(ReadFields(read, bytes));
    ASSERT_NE(read->offset, nullptr) << "reading into a null field makes the handle";
    EXPECT_TRUE(GetRectOffset(read->offset) == (RectOffsetRecord{1, 2, 3, 4}));
    ASSERT_NE(read->offsets, nullptr);
    ASSERT_EQ(read->offsets->GetLength(), 2);
    ASSERT_NE((*read->offsets)[0], nullptr) << "after reading no element is null";
    // The null element was written as a default record, so it comes back as a handle with four
    // zeros and not as null.
    EXPECT_TRUE(GetRectOffset((*read->offsets)[0]) == (RectOffsetRecord{0, 0, 0, 0}));
    EXPECT_TRUE(GetRectOffset((*read->offsets)[1]) == (RectOffsetRecord{5, 6, 7, 8}));

    // A null field is written as the default and stays null.
    Values* empty = Script<Values>();
    const std::vector<uint8_t> defaults = WriteFields(empty);
    EXPECT_EQ(empty->offset, nullptr);

    // A converting read starts from the default: members the data lacks are zero.
    Stored stored = Store(values);
    // The bytes of the third member stay in the data but can no longer be found by name.
    stored.tree.SetFieldName(stored.tree.Root().FindByPath("offset.m_Top"), "m_Elsewhere");
    Values* converted = Script<Values>();
    converted->offset = CorvaEngine::RectOffset::New();
    // The nines show where the read starts: the missing top must become 0, the default, and not
    // stay 9 as a missing member of a plain value would.
    SetRectOffset(converted->offset, {9, 9, 9, 9});
    ASSERT_TRUE(ReadConverting(converted, stored));
    EXPECT_TRUE(GetRectOffset(converted->offset) == (RectOffsetRecord{1, 2, 0, 4}));
}

// A stored array of another length gives the field a new array (of new
// handles); one of the same length is read into the array and handles the
// field holds.
TEST_F(ScriptTreeTest, ArraysOfValuesAndHandlesAreReplacedOnlyWhenTheLengthDiffers)
{
    Values* values = FilledValues();
    values->points = NewArray<CorvaEngine::Vector3>({CorvaEngine::Vector3(1, 2, 3), CorvaEngine::Vector3(4, 5, 6)});
    values->offsets =
        static_cast<Array<CorvaEngine::RectOffset*>*>(Nakri::NewArray(CorvaEngine::RectOffset::StaticClass(), 2));
    for (int32_t i = 0; i < 2; ++i)
    {
        (*values->offsets)[i] = CorvaEngine::RectOffset::New();
        // Different for each element, with the last member 10 or 11, so exchanged elements would
        // be noticed.
        SetRectOffset((*values->offsets)[i], {i, i, i, 10 + i});
    }
    const Stored stored = Store(values);
    for (const bool converting : {false, true})
        for (const int32_t held : {3, 2})
        {
            SCOPED_TRACE(testing::Message() << (converting ? "converting" : "binary") << ", holding " << held);
            Values* read = Script<Values>();
            read->points = static_cast<Array<CorvaEngine::Vector3>*>(
                Nakri::NewArray(Nakri::ClassOf<CorvaEngine::Vector3>::Get(), held));
            read->offsets = static_cast<Array<CorvaEngine::RectOffset*>*>(
                Nakri::NewArray(CorvaEngine::RectOffset::StaticClass(), held));
            // Remembers the handles the array held before the read, both to compare them
            // afterwards and to free those the field no longer holds.
            std::vector<CorvaEngine::RectOffset*> handles;
            for (int32_t i = 0; i < held; ++i)
            {
                handles.push_back(CorvaEngine::RectOffset::New());
                (*read->offsets)[i] = handles.back();
            }
            Array<CorvaEngine::Vector3>* points = read->points;
            Array<CorvaEngine::RectOffset*>* offsets = read->offsets;
            ASSERT_TRUE(converting ? ReadConverting(read, stored) : ReadFields(read, stored.bytes));

            // Two elements are stored. Holding two keeps the arrays and handles; holding three
            // must give new ones, and then all three old handles are released at the end of the
            // loop.
            const bool same = held == 2;
            EXPECT_EQ(read->points == points, same);
            EXPECT_EQ(read->offsets == offsets, same);
            ASSERT_EQ(read->points->GetLength(), 2);
            ASSERT_EQ(read->offsets->GetLength(), 2);
            EXPECT_EQ((*read->points)[1].z, 6);
            for (int32_t i = 0; i < 2; ++i)
            {
                CorvaEngine::RectOffset* handle = (*read->offsets)[i];
                ASSERT_NE(handle, nullptr);
                EXPECT_EQ(handle == handles[size_t(i)], same);
                EXPECT_TRUE(GetRectOffset(handle) == (RectOffsetRecord{i, i, i, 10 + i}));
            }
            // The fixture frees the handles the field holds; these others here.
            for (CorvaEngine::RectOffset* handle : handles)
                if (!same)
                    ReleaseHandle(handle);
        }
}

// Writes a filled Values script and reads it with the binary reader in native and in swapped
// order. The matrix is first checked in the bytes themselves.
TEST_F(ScriptTreeTest, ValueFieldsRoundTripInBothBinaryOrders)
{
    Values* values = FilledValues();
    values->matrix.m00 = 1;
    values->matrix.m01 = 2;
    values->property.id = 0x0A0B0C0D;
    values->points = NewArray<CorvaEngine::Vector3>({CorvaEngine::Vector3(1, 2, 3), CorvaEngine::Vector3(4, 5, 6)});
    values->swatches = NewArray<CorvaEngine::Color32>({CorvaEngine::Color32(9, 8, 7, 6)});
    values->curve = static_cast<CorvaEngine::AnimationCurve*>(CorvaEngine::AnimationCurve::StaticClass()->New());
    // The later key is listed first, at time 2 with value 4, then time 0 with value 1. The checks
    // below therefore also need the keys in order of time.
    values->curve->Construct(
        NewArray<CorvaEngine::Keyframe>({CorvaEngine::Keyframe(2, 4), CorvaEngine::Keyframe(0, 1)}));
    const std::vector<uint8_t> bytes = WriteFields(values);
    // e00 then e01: the matrix row by row although memory holds it column by column.
    const NativeValues native;
    // Holds the bytes of the fields before the matrix; its size gives the matrix's offset without
    // a number that has to be kept up to date.
    dynamic_array<uint8_t> prefix(kMemTempAlloc);
    {
        MemoryCacheWriter cacher(prefix);
        BinaryStreamWriter writer(kNoTransferOptions);
        writer.GetCacheWriter().Begin(cacher);
        // Transfer is not a const method, so the const values are written from a copy.
        NativeValues copy = native;
        copy.Transfer(writer);
        writer.GetCacheWriter().CompleteWriting();
    }
    float e00 = 0, e01 = 0;
    std::memcpy(&e00, bytes.data() + prefix.size(), 4);
    std::memcpy(&e01, bytes.data() + prefix.size() + 4, 4);
    EXPECT_EQ(e00, 1);
    EXPECT_EQ(e01, 2);

    for (const bool swapped : {false, true})
    {
        Stored stored = Store(values, swapped);
        Values* read = Script<Values>();
        ASSERT_TRUE(ReadFields(read, stored.bytes, swapped)) << swapped;
        EXPECT_EQ(read->matrix.m01, 2) << swapped;
        EXPECT_EQ(read->property.id, 0x0A0B0C0D) << swapped;
        EXPECT_EQ(read->mask.m_Mask, 0x1234) << swapped;
        EXPECT_EQ(read->color32.g, 20) << swapped;
        EXPECT_EQ(read->bounds.m_Extents.z, 6) << swapped;
        ASSERT_NE(read->points, nullptr);
        ASSERT_EQ(read->points->GetLength(), 2);
        EXPECT_EQ((*read->points)[1].y, 5) << swapped;
        ASSERT_NE(read->swatches, nullptr);
        EXPECT_EQ((*read->swatches)[0].r, 9) << swapped;
        ASSERT_NE(read->curve, nullptr);
        EXPECT_FLOAT_EQ(read->curve->Evaluate(2), 4) << swapped;
        // Time -1 lies before the first key, so the curve gives that key's value, 1.
        EXPECT_FLOAT_EQ(read->curve->Evaluate(-1), 1) << swapped;
        ASSERT_NE(read->gradient, nullptr) << "reading into a null field makes the handle";
    }
}

// The same stored bits mean different layers depending on the version of the node: 0x20 read as
// version 1 becomes 0xFFFF0020, while 0x10 stays 0x10.
TEST_F(ScriptTreeTest, AStoredVersionOneMaskWidensItsUpperHalf)
{
    for (const uint32_t bits : {0x20u, 0x10u})
    {
        Written* written = Script<Written>();
        written->mask.m_Mask = int32_t(bits);
        Stored stored = Store(written);
        // Only the version in the tree is changed; the four bytes stay as the current writer made
        // them.
        stored.tree.GetNode(stored.tree.Root().FindByPath("mask")).m_Version = 1;
        Reading* reading = Script<Reading>();
        ASSERT_TRUE(ReadConverting(reading, stored));
        EXPECT_EQ(uint32_t(reading->mask.m_Mask), bits == 0x20u ? 0xFFFF0020u : 0x10u);
    }
}

TEST_F(ScriptTreeTest, WithoutTheGuiModuleNoTableHasAStyleRow)
{
    // The premise of the test, and fatal: with the module present, the rest would say nothing
    // about its absence.
    ASSERT_EQ(GetIIMGUI(), nullptr);
    for (SerializationCommandKey key :
         {kCommandKeyStreamReader, kCommandKeyStreamReaderSwapped, kCommandKeyStreamWriter, kCommandKeyConvertingReader,
          kCommandKeyTypeTreeBuilder, kCommandKeyRemapper})
    {
        const TransferCommandTable* table = GetTransferCommandTable(key);
        ASSERT_NE(table, nullptr) << key;
        // The exact number catches any row added or lost, so a new kind of field has to be counted
        // here for each of the six keys.
        EXPECT_EQ(table->rows.size(), 27u) << key;
        for (const TransferCommandTableEntry& entry : table->rows)
            EXPECT_FALSE(entry.referencesMark) << key;
    }
}
} // namespace
} // namespace ScriptTreeTests
