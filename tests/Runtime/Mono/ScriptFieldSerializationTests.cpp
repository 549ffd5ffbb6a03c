/*
 * Checks how script classes are turned into serialization commands and how those commands carry
 * field values to and from bytes. The first tests build command lists, directly or through a
 * MonoScriptCache, and compare their names, flags, offsets and depth-limit warnings. The transfer
 * tests write an instance with WriteFields, compare the result with bytes put together by hand,
 * then read bytes into another instance with ReadFields. Reported messages are counted through a
 * LogEntries object, which has to exist before the step whose messages it counts. The last test
 * lets two threads ask one cache for the same list at once.
 */
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingThreads.h"
#include "tests/Runtime/Mono/ScriptFieldSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ScriptFieldTests
{
namespace
{
// Field names in command order; a callback as <before> or <after>, a command
// with sub-commands followed by their count.
std::vector<std::string> CommandNames(const Nakri::ClassInfo* klass,
                                      SerializationCommandKey key = kCommandKeyStreamWriter)
{
    SerializationCommandList list;
    // The second argument is the starting depth, so 0 treats the class as the outermost object.
    BuildSerializationCommandList(klass, 0, key, list, false, nullptr);
    std::vector<std::string> names;
    for (const SerializationCommand& command : list.commands)
    {
        // The callback test comes first because a callback command is shown by its kind and not by
        // a field name.
        std::string name =
            command.callbackMethod != nullptr ? (command.beforeSerialize ? "<before>" : "<after>") : command.fieldName;
        // The count covers every nested entry, not just direct fields: "inner+5" is followed by
        // number, pair+2, a, b and label, where pair's own two are part of the five.
        if (command.subCommandCount > 0)
            name += "+" + std::to_string(command.subCommandCount);
        names.push_back(name);
    }
    return names;
}

using Names = std::vector<std::string>;
} // namespace

TEST_F(ScriptFieldTest, FieldsAreChosenRuleByRuleInDeclarationOrder)
{
    ScriptingTests::LogEntries log;
    // Expected names are in the flat order of the list. In the Holders row a class array such as
    // inners expands its element class in place, just as the single field inner does, while ints
    // and strings are one command each. The fixed buffer "values" is also a single command, so
    // "buffered+2" covers it and "before".
    const struct
    {
        const Nakri::ClassInfo* klass;
        Names names;
    } cases[] = {
        // Private without SerializeField, static, readonly, not-serialized, a
        // dotted name, a delegate, System.Object, a self-reference inside
        // SelfRef, an array of arrays and a 64-bit enum give nothing.
        {Selection::StaticClass(), {"shown", "kept", "selfRef+1", "value", "tiny", "mood", "after"}},
        {PrivateAll::StaticClass(), {"secret"}},
        // Base fields first; the callbacks once, around everything.
        {DerivedFields::StaticClass(), {"<before>", "a", "b", "c", "<after>"}},
        {Holders::StaticClass(),
         {"inner+5", "number",  "pair+2",  "a",        "b",          "label",  "brittle+1", "value",
          "ints",    "intList", "strings", "inners+5", "number",     "pair+2", "a",         "b",
          "label",   "pairs+2", "a",       "b",        "buffered+2", "before", "values"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.klass->GetName());
        EXPECT_EQ(CommandNames(c.klass), c.names);
    }
    // The 64-bit enum was refused each time its class was built, and nothing else was reported.
    EXPECT_EQ(log.Count("Unsupported enum type 'System.Int64' used for field 'huge' in class 'Selection'"), 1);
    // A total of one also shows that the other left-out fields of Selection, and all of the other
    // classes, are passed over without a message.
    EXPECT_EQ(log.entries.size(), 1u);
    // The checks above let the test go on after a failure, so this one stops it before entries[0]
    // is read from an empty log.
    ASSERT_FALSE(log.entries.empty());
    // Only the error bits are compared, because mode is a mask that may hold further bits.
    EXPECT_EQ(log.entries[0].mode & kLogModeError, kLogModeError);
}

TEST_F(ScriptFieldTest, CommandsCarryTheirRowsMetaFlagsAndLayoutArguments)
{
    SerializationCommandList list;
    BuildSerializationCommandList(AllFields::StaticClass(), 0, kCommandKeyStreamWriter, list, false, nullptr);
    // Returns the first command with the name, or null. The pointer leads into list.commands, so
    // it stays valid only while the list is left unchanged, and the commands after it can be
    // reached by indexing from it.
    auto find = [&](const char* name) -> const SerializationCommand*
    {
        for (const SerializationCommand& command : list.commands)
            if (std::strcmp(command.fieldName, name) == 0)
                return &command;
        return nullptr;
    };
    // Neither column follows from the other. "values" and "tiny" share a type code but differ in
    // flags, while "flag" and "bools" share 0x100 under different type codes, so both are
    // compared.
    const struct
    {
        const char* name;
        uint32_t metaFlags;
        uint32_t typeCode;
    } cases[] = {
        {"flag", 0x100, Nakri::kTypeCodeBoolean},
        {"charValue", 0x2000000, Nakri::kTypeCodeChar},
        {"intValue", 0, Nakri::kTypeCodeI4},
        {"values", 0x8000000, Nakri::kTypeCodeValueType},
        {"tiny", 0, Nakri::kTypeCodeValueType},
        {"bools", 0x100, Nakri::kTypeCodeSZArray},
        {"refList", 0, Nakri::kTypeCodeGenericInstance},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SerializationCommand* command = find(c.name);
        // A missing command ends the whole test here, which is why the code after the loop can use
        // refList without a null check.
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->metaFlags, c.metaFlags);
        EXPECT_EQ(command->typeCode, c.typeCode);
    }
    // The inline struct's fields are addressed as the boxed value has them.
    const SerializationCommand* pair = find("pair");
    ASSERT_NE(pair, nullptr);
    EXPECT_TRUE(pair->isValueType);
    // Sub-commands directly follow their parent, so pair[1] and pair[2] are the struct's two
    // fields. Offsets count from the start of the boxed object: the first field is at 16, not 0,
    // and the second four bytes later.
    EXPECT_EQ(pair[1].fieldOffset, 16);
    EXPECT_EQ(pair[2].fieldOffset, 20);
    // The type code of refList only says generic instance; the class its references have is found
    // in valueClass.
    EXPECT_EQ(find("refList")->valueClass, CorvaEngine::Object::StaticClass());
}

TEST_F(ScriptFieldTest, TheDepthLimitIsReportedOncePerClassWithItsHierarchy)
{
    // Made for Level8, not for Deep, because Level8 declares the field that goes over the limit.
    // It must exist before any list is built, or the warning would have no script to name, and it
    // is kept until the end of the test.
    MonoScript* script = MonoScript::InitFromClass(Level<8>::StaticClass());
    // Deep.next is level 0 and each nested class adds one, so Level7.next is the last field within
    // the limit and Level8.next, at 8, is the first beyond it. The hierarchy is printed from the
    // innermost field outwards.
    const std::string expected =
        "Serialization depth limit 7 exceeded at 'Fields::Level8.next'. There may be an object composition cycle in "
        "one or more of your serialized classes.\n\nSerialization hierarchy:\n"
        "8: Fields::Level8.next\n7: Fields::Level7.next\n6: Fields::Level6.next\n5: Fields::Level5.next\n"
        "4: Fields::Level4.next\n3: Fields::Level3.next\n2: Fields::Level2.next\n1: Fields::Level1.next\n"
        "0: Fields::Deep.next\n";
    {
        // Each block opens its own log, so its count of one does not include warnings from an
        // earlier block.
        ScriptingTests::LogEntries log;
        MonoScriptCache* cache = MonoScriptCache::Create(Deep::StaticClass(), 0);
        const SerializationCommandList* list = GetCachedSerializationCommandList(cache, kCommandKeyStreamWriter);
        ASSERT_NE(list, nullptr);
        // Five lists built, one warning, naming the script of the class that declares the field.
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message, expected);
        EXPECT_EQ(log.entries[0].mode & kLogModeWarning, kLogModeWarning);
        EXPECT_EQ(log.entries[0].instanceID, script->GetInstanceID());
        EXPECT_TRUE(list->depthLimitReported);
        // Level8's value is still serialized: the chain ends "next+2", "value", "value".
        ASSERT_GE(list->commands.size(), 3u);
        EXPECT_STREQ(list->commands[list->commands.size() - 1].fieldName, "value");
        EXPECT_STREQ(list->commands[list->commands.size() - 2].fieldName, "value");
        // Key 2 is never cached: a temporary list reports again.
        EXPECT_EQ(GetCachedSerializationCommandList(cache, kCommandKeyStreamReaderSwapped), nullptr);
        // The list belongs to the cache, so the release comes after the last look at it.
        cache->Release();
    }
    {
        // Off the main thread the warning names no object.
        ScriptingTests::LogEntries log;
        std::thread builder(
            []
            {
                // A thread that the runtime did not start has to be attached to the domain before
                // it works with script classes.
                AttachCurrentThreadToScripting(GetScriptingRootDomain());
                SerializationCommandList list;
                BuildSerializationCommandList(Deep::StaticClass(), 0, kCommandKeyStreamWriter, list, false, nullptr);
            });
        // The log is read only after the join, when the builder can no longer add to it.
        builder.join();
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message, expected);
        // The script for Level8 still exists at this point, so the 0 comes from the calling thread
        // and not from a lookup that found nothing.
        EXPECT_EQ(log.entries[0].instanceID, 0);
    }
    // Built at the limit. Bridged's two structs each hold a refused class
    // field, walked one level deeper: the hierarchy still counts down from 8,
    // and a references-only list that drops both structs warns once too. A
    // class without a namespace is named without one.
    const struct
    {
        const Nakri::ClassInfo* klass;
        SerializationCommandKey key;
        const char* field;
        const char* hierarchy;
        // Size of the finished list. For Bridged it depends on the key alone: 4 commands for the
        // writer, none for the references-only remapper, with the same warning in both cases.
        size_t commands;
    } limits[] = {
        {Bridged::StaticClass(), kCommandKeyStreamWriter, "Fields::Span.deeper",
         "8: Fields::Span.deeper\n7: Fields::Bridged.first\n", 4},
        {Bridged::StaticClass(), kCommandKeyRemapperReferences, "Fields::Span.deeper",
         "8: Fields::Span.deeper\n7: Fields::Bridged.first\n", 0},
        {Loose::StaticClass(), kCommandKeyStreamWriter, "Loose.next", "8: Loose.next\n", 1},
    };
    for (const auto& c : limits)
    {
        SCOPED_TRACE(std::string(c.klass->GetName()) + " " + std::to_string(c.key));
        ScriptingTests::LogEntries log;
        SerializationCommandList list;
        // Starting at depth 8 puts a class field of the outermost class over the limit of 7 at
        // once, so Loose.next is refused without any nesting.
        BuildSerializationCommandList(c.klass, 8, c.key, list, false, nullptr);
        ASSERT_EQ(log.entries.size(), 1u);
        EXPECT_EQ(log.entries[0].message, std::string("Serialization depth limit 7 exceeded at '") + c.field +
                                              "'. There may be an object composition cycle in one or more of your "
                                              "serialized classes.\n\nSerialization hierarchy:\n" +
                                              c.hierarchy);
        EXPECT_TRUE(list.depthLimitReported);
        EXPECT_EQ(list.commands.size(), c.commands);
    }
    DestroySingleObject(script);
}

TEST_F(ScriptFieldTest, ScalarsAndStringsHaveTheNativeLayoutInBothByteOrders)
{
    Layout* layout = NewInstance<Layout>();
    layout->b = true;
    // All four bytes differ, so a wrong byte order shows: 04 03 02 01 in little-endian, 01 02 03
    // 04 in big-endian.
    layout->i = 0x01020304;
    layout->s = -2;
    layout->l = 0x1122334455667788;
    // The accented letter takes two bytes in UTF-8, so this text has five characters but six
    // bytes, and a length counted in characters would not match.
    layout->t = NewString("h\xc3\xa9llo");
    for (bool big : {false, true})
    {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        // The bool is at byte 0 and is padded to 4, the int takes 4 to 7, the short 8 and 9, and
        // padding leads to 12. The 64-bit value starts right there, so it is aligned to 4 bytes
        // and not to 8, and the text begins at 20.
        const std::vector<uint8_t> expected = Bytes(big)
                                                  .Add(uint8_t(1))
                                                  .Pad()
                                                  .Add(int32_t(0x01020304))
                                                  .Add(int16_t(-2))
                                                  .Pad()
                                                  .Add(int64_t(0x1122334455667788))
                                                  .Text("h\xc3\xa9llo")
                                                  .data;
        // Only little-endian output is compared; the big-endian bytes are used for reading alone.
        if (!big)
        {
            EXPECT_EQ(WriteFields(layout), expected);
        }
        // A new instance is read into, so the values checked below can only come from the bytes.
        Layout* read = NewInstance<Layout>();
        EXPECT_TRUE(ReadFields(read, expected, big));
        EXPECT_TRUE(read->b);
        EXPECT_EQ(read->i, 0x01020304);
        EXPECT_EQ(read->s, -2);
        EXPECT_EQ(read->l, 0x1122334455667788);
        EXPECT_EQ(Text(read->t), "h\xc3\xa9llo");
    }

    // Each bool is padded on its own; a stored byte other than 0 or 1 is stored as true (1).
    TwoBools* bools = NewInstance<TwoBools>();
    bools->b = true;
    EXPECT_EQ(WriteFields(bools), (std::vector<uint8_t>{0, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_TRUE(ReadFields(bools, {194, 0, 0, 0, 0, 0, 0, 0}));
    uint8_t stored = 0;
    // The raw byte is copied out because a comparison as bool could not tell 1 from another
    // nonzero value.
    std::memcpy(&stored, &bools->a, 1);
    EXPECT_EQ(stored, 1);
    // b was set to true before the write, so false shows that the read replaced it.
    EXPECT_FALSE(bools->b);

    // A null string is written empty and read back empty, not null; bad UTF-8 becomes U+FFFD.
    layout->t = nullptr;
    const std::vector<uint8_t> written = WriteFields(layout);
    // The string is the last field, so its empty form, a zero length, is the last four bytes.
    EXPECT_EQ(std::vector<uint8_t>(written.end() - 4, written.end()), (std::vector<uint8_t>{0, 0, 0, 0}));
    Layout* read = NewInstance<Layout>();
    EXPECT_TRUE(ReadFields(read, written));
    ASSERT_NE(read->t, nullptr);
    EXPECT_EQ(Text(read->t), "");
    // Drops the empty string's four bytes and puts a malformed text in their place, leaving the
    // fields before it as they were.
    std::vector<uint8_t> bad(written.begin(), written.end() - 4);
    const std::vector<uint8_t> badText = Bytes().Text("a\xff").data;
    bad.insert(bad.end(), badText.begin(), badText.end());
    // Malformed text is not a read error: the call still returns true and only the bad byte is
    // replaced.
    EXPECT_TRUE(ReadFields(read, bad));
    EXPECT_EQ(Text(read->t), "a\xef\xbf\xbd");
}

TEST_F(ScriptFieldTest, ArraysListsAndFixedBuffersKeepTheirShapes)
{
    Holders* holders = NewInstance<Holders>();
    holders->ints = Array<int32_t>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        holders->ints->GetData()[i] = 10 + i;
    // The second element stays null, to be written as an empty string.
    holders->strings = Array<System::String*>::New(2);
    holders->strings->GetData()[0] = NewString("one");
    holders->pairs = Array<Pair>::New(1);
    holders->pairs->GetData()[0] = Pair{7, 8};
    holders->buffered.before = 9;
    // A fixed buffer of four ints is declared as its first element plus the three in "more", so
    // element 3, the value 4, is more[2].
    holders->buffered.values = FixedInts{1, {2, 3, 4}};

    const std::vector<uint8_t> written = WriteFields(holders);
    // Nested classes and the null list are written as defaults; the null class array as empty.
    const std::vector<uint8_t> expected = Bytes()
                                              .Add(int32_t(0)) // inner.number
                                              .Add(int32_t(0)) // inner.pair
                                              .Add(int32_t(0))
                                              .Text("")        // inner.label
                                              .Add(int32_t(5)) // brittle.value
                                              .Add(int32_t(3)) // ints
                                              .Add(int32_t(10))
                                              .Add(int32_t(11))
                                              .Add(int32_t(12))
                                              .Add(int32_t(0)) // intList
                                              .Add(int32_t(2)) // strings, the null one empty
                                              .Text("one")
                                              .Text("")
                                              .Add(int32_t(0)) // inners
                                              .Add(int32_t(1)) // pairs
                                              .Add(int32_t(7))
                                              .Add(int32_t(8))
                                              .Add(int32_t(9)) // buffered.before
                                              .Add(int32_t(4)) // the fixed buffer at its capacity
                                              .Add(int32_t(1))
                                              .Add(int32_t(2))
                                              .Add(int32_t(3))
                                              .Add(int32_t(4))
                                              .data;
    EXPECT_EQ(written, expected);
    // The writer filled the null class fields but left the null list and array null.
    EXPECT_NE(holders->inner, nullptr);
    EXPECT_NE(holders->brittle, nullptr);
    EXPECT_EQ(holders->intList, nullptr);
    EXPECT_EQ(holders->inners, nullptr);

    Holders* read = NewInstance<Holders>();
    // Three stored ints fit this array, so the reader must fill it in place and keep the same
    // pointer. The other array has four elements where one pair is stored, so it has to be
    // replaced by a new one.
    Array<int32_t>* sameLength = Array<int32_t>::New(3);
    Array<Pair>* otherLength = Array<Pair>::New(4);
    read->ints = sameLength;
    read->pairs = otherLength;
    EXPECT_TRUE(ReadFields(read, written));
    EXPECT_EQ(read->ints, sameLength);
    EXPECT_EQ(read->ints->GetData()[2], 12);
    ASSERT_NE(read->pairs, otherLength);
    ASSERT_EQ(read->pairs->GetLength(), 1);
    EXPECT_EQ(read->pairs->GetData()[0].b, 8);
    // Empty and null stored arrays come back empty, not null; the null list is made and stored.
    ASSERT_NE(read->inners, nullptr);
    EXPECT_EQ(read->inners->GetLength(), 0);
    ASSERT_NE(read->intList, nullptr);
    EXPECT_EQ(read->intList->Count(), 0);
    EXPECT_EQ(Text(read->strings->GetData()[1]), "");
    EXPECT_EQ(read->buffered.values.more[2], 4);

    // Stored counts other than the capacity: extra elements dropped, missing ones left.
    const struct
    {
        // Six stored values fill the buffer with 1, 2, 3, 4 and the last two are skipped. Two
        // stored values over the preset 10, 20, 30, 40 give 7, 8, 30, 40.
        std::vector<int32_t> stored;
        FixedInts expected;
    } buffers[] = {
        {{1, 2, 3, 4, 5, 6}, {1, {2, 3, 4}}},
        {{7, 8}, {7, {8, 30, 40}}},
    };
    for (const auto& c : buffers)
    {
        // The buffer is the last 20 bytes: its count and four ints.
        const std::vector<uint8_t> prefix(written.begin(), written.end() - 20);
        Bytes tail;
        tail.Add(int32_t(c.stored.size()));
        for (int32_t value : c.stored)
            tail.Add(value);
        std::vector<uint8_t> bytes = prefix;
        bytes.insert(bytes.end(), tail.data.begin(), tail.data.end());
        Holders* target = NewInstance<Holders>();
        // Nonzero values are set first, so that an element left alone can be told from one that
        // was cleared.
        target->buffered.values = FixedInts{10, {20, 30, 40}};
        EXPECT_TRUE(ReadFields(target, bytes));
        EXPECT_EQ(target->buffered.values.FixedElementField, c.expected.FixedElementField);
        EXPECT_EQ(std::vector<int32_t>(target->buffered.values.more, target->buffered.values.more + 3),
                  std::vector<int32_t>(c.expected.more, c.expected.more + 3));
    }

    // A list read with elements gets its array and count.
    const std::vector<uint8_t> listBytes = [&]
    {
        // The list's count follows inner (16 bytes), brittle (4) and ints (16).
        std::vector<uint8_t> bytes(written.begin(), written.begin() + 36);
        // Takes the place of the zero count in bytes 36 to 39 with a count of 2 and the elements 5
        // and 6; the copy then goes on from byte 40.
        const std::vector<uint8_t> list = Bytes().Add(int32_t(2)).Add(int32_t(5)).Add(int32_t(6)).data;
        bytes.insert(bytes.end(), list.begin(), list.end());
        bytes.insert(bytes.end(), written.begin() + 40, written.end());
        return bytes;
    }();
    Holders* withList = NewInstance<Holders>();
    EXPECT_TRUE(ReadFields(withList, listBytes));
    ASSERT_NE(withList->intList, nullptr);
    ASSERT_EQ(withList->intList->Count(), 2);
    EXPECT_EQ((*withList->intList)[1], 6);
}

TEST_F(ScriptFieldTest, ImpossibleCountsAndTruncatedDataReadEmptyWithTheErrorFlag)
{
    Holders* source = NewInstance<Holders>();
    const std::vector<uint8_t> written = WriteFields(source);
    // The ints count sits after inner (16 bytes) and brittle (4 bytes).
    for (int32_t count : {-1, 1000000, INT32_MAX})
    {
        SCOPED_TRACE(count);
        std::vector<uint8_t> bytes = written;
        // Overwrites just the count, leaving the bytes around it intact. -1 is negative, 1000000
        // ints would need 4000000 bytes that are not there, and INT32_MAX times four does not fit
        // in 32 bits.
        std::memcpy(bytes.data() + 20, &count, 4);
        ScriptingTests::LogEntries log;
        Holders* read = NewInstance<Holders>();
        // Set beforehand so that the transfer need not create a Brittle, whose raising constructor
        // would log a second entry.
        read->brittle = NewInstance<Brittle>();
        EXPECT_FALSE(ReadFields(read, bytes));
        ASSERT_NE(read->ints, nullptr);
        // A refused count gives an empty array, not null and not one of the claimed length.
        EXPECT_EQ(read->ints->GetLength(), 0);
        EXPECT_EQ(log.entries.size(), 1u);
    }
    // Cut short: what is missing reads as zeros, never past the data.
    for (size_t size : {size_t(0), size_t(3), size_t(30)})
    {
        // Size 0 has no data at all, 3 ends inside the first int, and 30 ends inside the strings
        // count, which takes bytes 28 to 31 when the arrays before it are empty.
        ScriptingTests::LogEntries log;
        Holders* read = NewInstance<Holders>();
        read->brittle = NewInstance<Brittle>();
        // This field lies beyond all three cuts, so turning 77 into 0 shows that missing data
        // overwrites the old value instead of leaving it.
        read->buffered.before = 77;
        EXPECT_FALSE(ReadFields(read, std::vector<uint8_t>(written.begin(), written.begin() + long(size))));
        EXPECT_EQ(read->buffered.before, 0);
        EXPECT_EQ(log.entries.size(), 1u);
    }
}

TEST_F(ScriptFieldTest, CallbacksRunForTheirKindUnlessTheTransferForbidsThem)
{
    const struct
    {
        bool write;
        TransferOptionFlags flags;
        Names events;
    } cases[] = {
        {true, kNoTransferOptions, {"OnBeforeSerialize"}},
        {false, kNoTransferOptions, {"OnAfterDeserialize"}},
        {true, kTransferNoSerializationCallbacks, {}},
        {false, kTransferNoSerializationCallbacks, {}},
    };
    DerivedFields* fields = NewInstance<DerivedFields>();
    const std::vector<uint8_t> bytes = WriteFields(fields, kTransferNoSerializationCallbacks);
    for (const auto& c : cases)
    {
        // The events collect in one shared list, so without clearing it a case would also see
        // those of the cases before it.
        FieldEvents().clear();
        if (c.write)
            WriteFields(fields, c.flags);
        else
            ReadFields(fields, bytes, false, c.flags);
        EXPECT_EQ(FieldEvents(), c.events);
    }

    // A raising callback or constructor is logged and the transfer goes on.
    ScriptingTests::LogEntries log;
    Throwing* throwing = NewInstance<Throwing>();
    EXPECT_TRUE(ReadFields(throwing, Bytes().Add(int32_t(3)).Add(int32_t(4)).data));
    // The second int has its stored value even though the callback raised, and the read above
    // still returned true.
    EXPECT_EQ(throwing->second, 4);
    Holders* holders = NewInstance<Holders>();
    WriteFields(holders);
    ASSERT_NE(holders->brittle, nullptr);
    // The object whose constructor raised is kept in the field with the value it already had, not
    // dropped back to null.
    EXPECT_EQ(holders->brittle->value, 5);
    // The list is not cleared here: the last table row leaves it empty, so it holds just the two
    // constructors, in field order.
    EXPECT_EQ(FieldEvents(), (Names{"Inner.ctor", "Brittle.ctor"}));
    // One entry comes from reading Throwing and one from the Brittle constructor.
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(ScriptFieldTest, ReferencesTravelAsInstanceIDsAndResolveToTheirWrappers)
{
    GameObject* gameObject = NewGameObject();
    Target* target = AddScript<Target>(*gameObject);
    Refs* refs = AddScript<Refs>(*gameObject);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(refs, nullptr);
    System::Object* transform = GetOrCreateScriptingWrapper(gameObject->GetTransformPtr());
    ASSERT_NE(transform, nullptr);
    GameObject* doomed = NewGameObject("Doomed");
    // The wrapper is taken while the object is alive, so after the destruction the field below
    // holds a reference that is not null but has no object behind it.
    System::Object* destroyed = GetOrCreateScriptingWrapper(doomed);
    DestroyObjectChecked(doomed);

    refs->component = static_cast<CorvaEngine::Component*>(transform);
    refs->target = target;
    refs->any = static_cast<CorvaEngine::Object*>(destroyed);
    // The second element stays null. It is written as the same zeros as the destroyed object, so
    // both read back as null.
    refs->many = Array<CorvaEngine::Component*>::New(2);
    refs->many->GetData()[0] = static_cast<CorvaEngine::Component*>(transform);
    const int32_t transformID = gameObject->GetTransformPtr()->GetInstanceID();
    const int32_t targetID = ScriptingObjectToInstanceID(target);
    // Outside file data the instance ID travels in the file-ID slot; a destroyed object is 0.
    const std::vector<uint8_t> expected = Bytes()
                                              .Add(transformID)
                                              .Add(int64_t(0))
                                              .Add(targetID)
                                              .Add(int64_t(0))
                                              .Add(int32_t(0))
                                              .Add(int64_t(0))
                                              .Add(int32_t(2))
                                              .Add(transformID)
                                              .Add(int64_t(0))
                                              .Add(int32_t(0))
                                              .Add(int64_t(0))
                                              .data;
    const std::vector<uint8_t> written = WriteFields(refs);
    EXPECT_EQ(written, expected);

    // Compares pointers, so a reference has to resolve to the existing wrapper and not to a new
    // one. A failed ASSERT inside the lambda only leaves the lambda; the test itself continues.
    auto check = [&](const Refs* read)
    {
        EXPECT_EQ(read->component, transform);
        EXPECT_EQ(read->target, target);
        EXPECT_EQ(read->any, nullptr);
        ASSERT_NE(read->many, nullptr);
        ASSERT_EQ(read->many->GetLength(), 2);
        EXPECT_EQ(read->many->GetData()[0], transform);
        EXPECT_EQ(read->many->GetData()[1], nullptr);
    };
    Refs* read = NewInstance<Refs>();
    // Set to a live object first, so that a null afterwards must come from the read.
    read->any = static_cast<CorvaEngine::Object*>(transform);
    EXPECT_TRUE(ReadFields(read, written));
    check(read);
    // On another thread, through the object table under its lock.
    Refs* threaded = NewInstance<Refs>();
    std::thread loader([&] { EXPECT_TRUE(ReadFields(threaded, written, false, kTransferThreadedResolve)); });
    // The thread uses locals by reference and fills the instance, so it must have ended before the
    // fields are checked.
    loader.join();
    check(threaded);

    // A Transform in the Target field would be a wrongly typed object: it reads as null, reported once.
    std::vector<uint8_t> wrong = written;
    // Each reference takes 12 bytes, a 4-byte ID and an 8-byte zero, so the ID of the second
    // field, target, is at byte 12.
    std::memcpy(wrong.data() + 12, &transformID, 4);
    // One log spans both rounds, so the second read of the same wrong ID has to add nothing to it.
    ScriptingTests::LogEntries log;
    for (int i = 0; i < 2; ++i)
    {
        Refs* mistyped = NewInstance<Refs>();
        // A wrong type does not fail the read: it returns true, and the component in front still
        // resolves.
        EXPECT_TRUE(ReadFields(mistyped, wrong));
        EXPECT_EQ(mistyped->target, nullptr);
        EXPECT_EQ(mistyped->component, transform);
    }
    EXPECT_EQ(log.entries.size(), 1u);
}

TEST_F(ScriptFieldTest, TwoThreadsFirstTransfersShareOneCache)
{
    for (int round = 0; round < 20; ++round)
    {
        // Every round needs a new cache, because only the first request for a list can race; later
        // ones would find it already built.
        MonoScriptCache* cache = MonoScriptCache::Create(DerivedFields::StaticClass(), 0);
        const SerializationCommandList* seen[2] = {};
        std::atomic<int> ready{0};
        auto run = [&](int index)
        {
            AttachCurrentThreadToScripting(GetScriptingRootDomain());
            // Attaching is done before the thread reports ready, so its cost does not separate the
            // two requests. Both then spin until the count is 2 and ask at nearly the same moment.
            ready.fetch_add(1);
            while (ready.load() < 2)
            {
            }
            // Each thread writes only its own slot, and the joins make both slots visible to the
            // main thread, so no lock is needed.
            seen[index] = GetCachedSerializationCommandList(cache, kCommandKeyStreamReader);
        };
        std::thread first(run, 0);
        std::thread second(run, 1);
        first.join();
        second.join();
        ASSERT_NE(seen[0], nullptr);
        // Equal pointers, not just equal contents: both threads must be given the one list the
        // cache keeps.
        EXPECT_EQ(seen[0], seen[1]);
        // Two callbacks and the three fields a, b and c; more would mean that both threads had
        // added their commands to one list.
        EXPECT_EQ(seen[0]->commands.size(), 5u);
        // Comes last because both seen pointers lead into lists that the cache owns.
        cache->Release();
    }
}
} // namespace ScriptFieldTests
