/*
 * Tests how engine messages get their numbers and how a handler finds the callback for a type and
 * message pair. The numbering tests build small identifier lists and check sort order, IDs and
 * logged conflicts, while one test reads the engine's own list. The handler tests share a fixture
 * with a private type registry, four messages and a handler; callbacks are registered first, then
 * resolved into one row for each type, then queried or called. Calls leave a line of text in a
 * vector reached through a file-level pointer, so a test compares whole call histories.
 */
#include "Runtime/Core/Messages/MessageHandler.h"

#include "Runtime/Core/Messages/MessageIdentifiers.h"
#include "Runtime/Core/Object.h"
#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Pins the engine's real message list. IDs are positions in that list, so adding, renaming or
// re-flagging a message shifts the ones behind it, and the counts and names here have to be
// changed with it.
TEST(EngineMessages, NumberingOfTheDefinitions)
{
    // The list and the handler read below are the engine's shared ones, so the object model has to
    // be running before either is used.
    EnsureObjectModelStarted();
    const MessageIdentifierList& messages = GetMessageIdentifiers();
    // An assertion that ends the test, because the loop below indexes the first thirteen entries
    // without checking the size.
    ASSERT_EQ(67u, messages.size());
    EXPECT_EQ(12, GetSupportedMaskMessageCount());

    // The first twelve names are the messages with the supported-mask option, in name order. The
    // thirteenth opens the second group, where the name order starts again.
    const char* first[] = {"OnAnimatorIK",         "OnAnimatorMove",     "OnCollisionEnter", "OnCollisionEnter2D",
                           "OnCollisionExit",      "OnCollisionExit2D",  "OnCollisionStay",  "OnCollisionStay2D",
                           "OnDidVelocityChange",  "OnTransformChanged", "OnTriggerStay",    "OnWillRenderObject",
                           "ForceRecreateCollider"};
    for (int i = 0; i < 13; ++i)
        EXPECT_STREQ(first[i], messages[i]->name) << i;
    EXPECT_EQ(12, kForceRecreateCollider.messageID);
    EXPECT_EQ(0, kOnAnimatorIK.messageID);
    EXPECT_EQ(9, kOnTransformChanged.messageID);

    // Three things must agree for each message: its place in the list, its stored ID, and the
    // object the handler returns for that ID. The handler has to return the very same object, not
    // an equal one.
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ(int32_t(i), messages[i]->messageID);
        EXPECT_EQ(messages[i], &GetMessageHandler().GetMessageIdentifier(int32_t(i)));
        EXPECT_EQ(i < 12, messages[i]->HasOption(kSupportedMask)) << messages[i]->name;
        // Index 12 is left out because the order restarts there: OnWillRenderObject at 11 sorts
        // after ForceRecreateCollider at 12. Within a group the comparison is strict, so two
        // neighbours with the same name would fail as well.
        if (i > 0 && i != 12)
        {
            EXPECT_LT(std::strcmp(messages[i - 1]->name, messages[i]->name), 0) << messages[i]->name;
        }
    }

    // A sample that covers the option values and parameter types in use. The rows with options of
    // 8 and above are all among the first twelve names, and the rows below 8 are not. Parameter
    // types are compared by address, so each message must point at the shared record itself.
    struct Case
    {
        const MessageId* message;
        int32_t options;
        const TypeRecord* parameterType;
        const char* scriptParameterTypeName;
    } cases[] = {
        {&kOnDidAddComponent, 0, &TypeRecords::Corva_Component, nullptr},
        {&kOnDidModifyMeshDelete, 0, &TypeRecords::Mesh, nullptr},
        {&kOnCompositeColliderAdded, 0, &TypeRecords::CompositeCollider2D, nullptr},
        {&kOnParticleCollision, 1, &TypeRecords::GameObject, nullptr},
        {&kOnJointBreak, 1, &TypeRecords::Float, nullptr},
        {&kOnApplicationPause, 1, &TypeRecords::Bool, nullptr},
        {&kOnFailedToConnect, 1, &TypeRecords::Int, "NetworkConnectionError"},
        {&kOnTerrainChanged, 1, &TypeRecords::Int, "TerrainChangedFlags"},
        {&kOnJointBreak2D, 1, &TypeRecords::Joint2D, nullptr},
        {&kOnPreRender, 5, nullptr, nullptr},
        {&kOnTransformChanged, 8, &TypeRecords::Int, nullptr},
        {&kOnCollisionEnter2D, 9, &TypeRecords::Collision2D, nullptr},
        {&kOnDidVelocityChange, 12, &TypeRecords::Vector3f, nullptr},
        {&kOnAnimatorIK, 13, &TypeRecords::Int, nullptr},
        {&kOnWillRenderObject, 13, nullptr, nullptr},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.options, c.message->options) << c.message->name;
        EXPECT_EQ(c.parameterType, c.message->parameterType) << c.message->name;
        // A null name means the message has no script-side type name, and then the field itself
        // must be null, not an empty string.
        if (c.scriptParameterTypeName == nullptr)
        {
            EXPECT_EQ(nullptr, c.message->scriptParameterTypeName) << c.message->name;
        }
        else
        {
            EXPECT_STREQ(c.scriptParameterTypeName, c.message->scriptParameterTypeName) << c.message->name;
        }
    }
    // A class this build does not register is still a class of its own.
    EXPECT_NE(kOnSpriteTilingPropertyChange.parameterType, kOnCompositeColliderAdded.parameterType);
    // The added and removed messages share one record, so comparing parameter types by address
    // treats them as equal.
    EXPECT_EQ(kOnCompositeColliderAdded.parameterType, kOnCompositeColliderRemoved.parameterType);
}

// Sorting has two keys: messages with kSupportedMask go first, then names ascend in byte order,
// where capitals come before small letters. So A, a, b form the masked group, and Z precedes c in
// the other group even though Z was defined first.
TEST(MessageIdentifiers, SupportedMaskMessagesComeFirstThenNames)
{
    MessageIdentifierList list;
    MessageId plainZ(list, "Z", kScriptMessage);
    MessageId maskB(list, "b", kSupportedMask);
    MessageId plainC(list, "c", kNoMessageOptions);
    MessageId maskUpperA(list, "A", kScriptMessage | kSupportedMask);
    MessageId maskA(list, "a", kEnabledOnly | kSupportedMask);
    // A definition joins the list when it is constructed but holds -1 until the list is numbered,
    // so an ID must not be used before that.
    EXPECT_EQ(-1, plainZ.messageID);

    // The return value is the size of the masked group: A, a and b make 3. It is also the first ID
    // of the messages without the mask.
    EXPECT_EQ(3, NumberMessageIdentifiers(list));
    const MessageId* expected[] = {&maskUpperA, &maskA, &maskB, &plainZ, &plainC};
    // Numbering reorders the list itself, so afterwards a message's position and its ID are the
    // same number.
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i], list[i]);
        EXPECT_EQ(i, expected[i]->messageID);
    }
}

// Two definitions of one name must agree in options, parameter type and script type name. A
// disagreement is only logged; numbering still goes on and gives IDs to both.
TEST(MessageIdentifiers, ConflictingDefinitionsOfOneName)
{
    const char* const kDefinitions = "There are conflicting definitions of the message: OnFoo. The parameter of one "
                                     "message has to be the same across all definitions of that message.";
    const char* const kOptions = "There are conflicting options of the message: OnFoo";
    // Neither record is registered or filled in, so the two types can be told apart only by their
    // addresses.
    TypeRecord intType, boolType;
    struct Definition
    {
        int32_t options;
        const TypeRecord* parameterType;
        const char* scriptParameterTypeName;
    };
    // The parameter type and the script type name are checked separately but log the same text. In
    // the last row both differ, which gives two definition errors, and the options 1 and 8 differ
    // too, which adds one option error.
    struct Case
    {
        Definition first, second;
        int definitionErrors;
        int optionErrors;
    } cases[] = {
        {{0, &intType, nullptr}, {1, &intType, nullptr}, 0, 1}, {{0, &intType, nullptr}, {0, &boolType, nullptr}, 1, 0},
        {{0, &intType, "A"}, {0, &intType, nullptr}, 1, 0},     {{0, &intType, "A"}, {0, &intType, "B"}, 1, 0},
        {{0, &intType, "A"}, {0, &intType, "A"}, 0, 0},         {{1, nullptr, nullptr}, {8, &boolType, "B"}, 2, 1},
    };
    for (const Case& c : cases)
    {
        MessageIdentifierList list;
        // A message with a single definition, whose parameter type differs from that of OnFoo in
        // several rows. It must never appear in the log, which shows that only equal names are
        // compared.
        MessageId other(list, "OnOther", 0, &boolType);
        MessageId first(list, "OnFoo", c.first.options, c.first.parameterType, c.first.scriptParameterTypeName);
        MessageId second(list, "OnFoo", c.second.options, c.second.parameterType, c.second.scriptParameterTypeName);
        // A new capture for each row keeps the counts of one row from leaking into the next.
        LogCapture capture;
        NumberMessageIdentifiers(list);
        const std::string text = capture.Text();
        EXPECT_EQ(c.definitionErrors, CountOccurrences(text, kDefinitions)) << text;
        EXPECT_EQ(c.optionErrors, CountOccurrences(text, kOptions)) << text;
        EXPECT_EQ(0, CountOccurrences(text, "OnOther"));
        // Each definition keeps an ID of its own.
        EXPECT_NE(first.messageID, second.messageID);
        EXPECT_GE(first.messageID, 0);
        EXPECT_GE(second.messageID, 0);
    }
}

// Each further definition is reported as the walk over the list meets it,
// against the first definition of its name.
TEST(MessageIdentifiers, ConflictsAreReportedInListOrder)
{
    // The definitions are interleaved and OnZed comes before OnAlpha, so definition order and name
    // order give different logs. Reports that followed the sorted list would name OnAlpha first.
    MessageIdentifierList list;
    MessageId zed(list, "OnZed", kNoMessageOptions);
    MessageId alpha(list, "OnAlpha", kNoMessageOptions);
    MessageId zedAgain(list, "OnZed", kScriptMessage);
    MessageId alphaAgain(list, "OnAlpha", kScriptMessage);
    MessageId zedThird(list, "OnZed", kNoMessageOptions, nullptr, "Named");
    LogCapture capture;
    NumberMessageIdentifiers(list);
    const std::string text = capture.Text();
    // Expected sequence: the third entry conflicts with the first in options, the fourth with the
    // second in options, and the fifth with the first in its script type name.
    const size_t zedOptions = text.find("There are conflicting options of the message: OnZed");
    const size_t alphaOptions = text.find("There are conflicting options of the message: OnAlpha");
    const size_t zedDefinitions = text.find("There are conflicting definitions of the message: OnZed.");
    ASSERT_NE(std::string::npos, zedOptions) << text;
    ASSERT_NE(std::string::npos, alphaOptions) << text;
    ASSERT_NE(std::string::npos, zedDefinitions) << text;
    EXPECT_LT(zedOptions, alphaOptions) << text;
    EXPECT_LT(alphaOptions, zedDefinitions) << text;
    // The third OnZed has the first one's options: only its type name conflicts.
    EXPECT_EQ(1, CountOccurrences(text, "There are conflicting options of the message: OnZed")) << text;
}

// Where the callbacks below write. They are plain functions with no argument for a test's own
// data, so the target has to be a global. It must point at a live vector whenever one of them can
// run, and it is reset to null afterwards because those vectors are locals.
std::vector<std::string>* s_Calls = nullptr;
// N tells one registration from another in the recorded text, so a test can see which callback
// won. A null data pointer is written as -1, which keeps it apart from a real value of 0.
template <int N> void Callback(Object*, int32_t messageID, MessageData* data)
{
    s_Calls->push_back("callback " + std::to_string(N) + " message " + std::to_string(messageID) + " data " +
                       std::to_string(data != nullptr ? data->GetData<int32_t>() : -1));
}
// Leaves out the callback number and the data, so its entries cannot be confused with those of an
// ordinary callback.
void ScriptDispatcher(Object*, int32_t messageID, MessageData*)
{
    s_Calls->push_back("script message " + std::to_string(messageID));
}
// Says yes to even message IDs only, which ties the answer to the ID it was given. It also records
// whether it received a MessageData with every field cleared; a null pointer counts as dirty.
bool ScriptWillHandle(Object*, int32_t messageID, MessageData* data)
{
    const bool zeroed = data != nullptr && data->type == nullptr && data->data == 0 && data->reserved == 0;
    s_Calls->push_back("will handle " + std::to_string(messageID) + (zeroed ? " zeroed" : " dirty"));
    return messageID % 2 == 0;
}

// Root > {Base > Derived > Leaf, Other, Script > ScriptChild}, with its own
// registry, messages and handler.
struct HandlerFixture
{
    // Indices are assigned only after all types are registered, and the handler is initialized
    // last, since it needs the root's range of types. The messages already exist by then, because
    // members are built before the constructor body runs. In sorted order masked gets ID 0,
    // engineOnly 1, scriptOnly 2 and withBool 3.
    HandlerFixture() : types(std::make_unique<RuntimeTypeArray>()), registry(*types)
    {
        Register(root, "Root", 0, nullptr);
        Register(base, "Base", 1, &root);
        Register(derived, "Derived", 2, &base);
        Register(leaf, "Leaf", 3, &derived);
        Register(other, "Other", 4, &root);
        Register(script, "Script", 5, &root);
        Register(scriptChild, "ScriptChild", 6, &script);
        registry.RegisterNonObjectType(100000, &intType, "int", "");
        registry.RegisterNonObjectType(100001, &boolType, "bool", "");
        registry.AssignRuntimeTypeIndices();
        handler.Initialize(registry, &root, messages);
    }
    // The destination is the fixture's own record, so tests can read the runtime index from it
    // later. The base pointer also refers to a fixture record, which links the classes into one
    // tree.
    void Register(TypeRecord& record, const char* name, int32_t id, const TypeRecord* baseType)
    {
        TypeRegistration registration;
        registration.record.className = name;
        registration.record.persistentTypeID = id;
        registration.record.base = baseType;
        registration.destination = &record;
        registry.RegisterType(registration);
    }
    bool Supported(const TypeRecord& type, const MessageId& message) const
    {
        return handler.IsMessageSupported(type.runtimeTypeIndex, message.messageID);
    }
    // Sends one message with an int in it and returns what the callbacks recorded. The global
    // points at the local vector only for the length of the call, so nothing may call a recording
    // function after this returns.
    std::vector<std::string> Handle(const TypeRecord& type, const MessageId& message, int32_t value = 0)
    {
        std::vector<std::string> calls;
        s_Calls = &calls;
        MessageData data;
        data.SetData(value, &intType);
        handler.HandleMessage(type.runtimeTypeIndex, nullptr, message, &data);
        s_Calls = nullptr;
        return calls;
    }

    // Declaration order matters, since members are built from top to bottom: the type array must
    // exist before the registry that refers to it, and the message list before the four messages
    // that add themselves to it.
    TypeRecord root, base, derived, leaf, other, script, scriptChild, intType, boolType;
    std::unique_ptr<RuntimeTypeArray> types;
    TypeRegistry registry;
    MessageIdentifierList messages;
    MessageId engineOnly{messages, "OnEngineOnly", kNoMessageOptions};
    MessageId scriptOnly{messages, "OnScriptOnly", kScriptMessage};
    MessageId masked{messages, "OnMasked", kScriptMessage | kSupportedMask};
    MessageId withBool{messages, "OnWithBool", kNoMessageOptions, &boolType};
    MessageHandler handler;
};

// Resolving copies callbacks down the tree, never up. Leaf gets callback 3 for engineOnly from
// Derived, not 1 from the more distant Base, but callback 2 for scriptOnly from Base, because
// Derived has none of its own.
TEST(MessageHandler, CallbacksAreInheritedFromTheNearestAncestor)
{
    HandlerFixture f;
    f.handler.RegisterCallback(&f.base, f.engineOnly, &Callback<1>, nullptr);
    f.handler.RegisterCallback(&f.base, f.scriptOnly, &Callback<2>, nullptr);
    f.handler.RegisterCallback(&f.derived, f.engineOnly, &Callback<3>, nullptr);
    // Registering again replaces.
    f.handler.RegisterCallback(&f.root, f.masked, &Callback<4>, nullptr);
    f.handler.RegisterCallback(&f.root, f.masked, &Callback<5>, nullptr);
    f.handler.ResolveCallbacks();

    // Rows cover the whole Object range: the root's seven classes.
    EXPECT_EQ(7, f.handler.GetTypeCount());
    // The four messages of the fixture; the engine's own list plays no part here.
    EXPECT_EQ(4, f.handler.GetMessageCount());

    // The value 7 passed to Handle returns as "data 7", which shows that the parameter reaches the
    // callback. Unsupported pairs are only queried and never sent.
    struct Case
    {
        const TypeRecord* type;
        const MessageId* message;
        bool supported;
        std::vector<std::string> calls;
    } cases[] = {
        {&f.base, &f.engineOnly, true, {"callback 1 message 1 data 7"}},
        {&f.base, &f.scriptOnly, true, {"callback 2 message 2 data 7"}},
        {&f.derived, &f.engineOnly, true, {"callback 3 message 1 data 7"}},
        {&f.derived, &f.scriptOnly, true, {"callback 2 message 2 data 7"}},
        {&f.leaf, &f.engineOnly, true, {"callback 3 message 1 data 7"}},
        {&f.leaf, &f.scriptOnly, true, {"callback 2 message 2 data 7"}},
        {&f.leaf, &f.masked, true, {"callback 5 message 0 data 7"}},
        {&f.other, &f.masked, true, {"callback 5 message 0 data 7"}},
        {&f.other, &f.engineOnly, false, {}},
        {&f.root, &f.scriptOnly, false, {}},
        {&f.leaf, &f.withBool, false, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.supported, f.Supported(*c.type, *c.message)) << c.type->className << " " << c.message->name;
        if (c.supported)
        {
            EXPECT_EQ(c.calls, f.Handle(*c.type, *c.message, 7)) << c.type->className << " " << c.message->name;
        }
    }
    // Outside the rows nothing is supported.
    EXPECT_FALSE(f.handler.IsMessageSupported(f.intType.runtimeTypeIndex, f.masked.messageID));
    // A type without an assigned index and a message ID beyond the four must both give false, not
    // read outside the table.
    EXPECT_FALSE(f.handler.IsMessageSupported(Object::kRuntimeTypeIndexNotAssigned, f.masked.messageID));
    EXPECT_FALSE(f.handler.IsMessageSupported(f.leaf.runtimeTypeIndex, 99));
}

// A dispatcher is registered once for a class and answers for the messages that carry
// kScriptMessage. A callback registered for a single message takes precedence over it, and classes
// outside the branch are unaffected.
TEST(MessageHandler, ScriptDispatchHandlesScriptMessagesOnly)
{
    HandlerFixture f;
    f.handler.RegisterScriptDispatch(&f.script, &ScriptDispatcher, &ScriptWillHandle);
    f.handler.RegisterCallback(&f.script, f.engineOnly, &Callback<9>, nullptr);
    f.handler.RegisterCallback(&f.scriptChild, f.masked, &Callback<8>, nullptr);
    f.handler.ResolveCallbacks();

    struct Case
    {
        const TypeRecord* type;
        const MessageId* message;
        bool supported;
        std::vector<std::string> calls;
    } cases[] = {
        {&f.script, &f.scriptOnly, true, {"script message 2"}},
        {&f.script, &f.masked, true, {"script message 0"}},
        {&f.script, &f.withBool, false, {}},
        {&f.script, &f.engineOnly, true, {"callback 9 message 1 data 0"}},
        // The child inherits the dispatcher; its own callback wins for its message.
        {&f.scriptChild, &f.scriptOnly, true, {"script message 2"}},
        {&f.scriptChild, &f.masked, true, {"callback 8 message 0 data 0"}},
        {&f.other, &f.scriptOnly, false, {}},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.supported, f.Supported(*c.type, *c.message)) << c.type->className << " " << c.message->name;
        if (c.supported)
        {
            EXPECT_EQ(c.calls, f.Handle(*c.type, *c.message)) << c.type->className << " " << c.message->name;
        }
    }

    // The row functions take a row that was looked up once, so a caller can ask about several
    // messages without passing the type index again.
    const MessageCallbackRow* scriptRow = f.handler.GetRow(f.script.runtimeTypeIndex);
    const MessageCallbackRow* otherRow = f.handler.GetRow(f.other.runtimeTypeIndex);
    ASSERT_NE(nullptr, scriptRow);
    ASSERT_NE(nullptr, otherRow);
    // This message has no callback of its own in the row and counts as present only through the
    // dispatcher. withBool lacks the script option, so the dispatcher does not cover it.
    EXPECT_TRUE(f.handler.HasMessageCallback(*scriptRow, f.scriptOnly));
    EXPECT_FALSE(f.handler.HasMessageCallback(*scriptRow, f.withBool));
    EXPECT_FALSE(f.handler.HasMessageCallback(*otherRow, f.scriptOnly));

    std::vector<std::string> calls;
    s_Calls = &calls;
    // Message 2 is even: the will-handle test says yes; message 0 (masked) too.
    EXPECT_TRUE(f.handler.WillHandleMessage(*scriptRow, nullptr, f.scriptOnly));
    EXPECT_TRUE(f.handler.WillHandleMessage(*scriptRow, nullptr, f.engineOnly)); // its own callback
    EXPECT_FALSE(f.handler.WillHandleMessage(*scriptRow, nullptr, f.withBool));  // not a script message
    EXPECT_FALSE(f.handler.WillHandleMessage(*otherRow, nullptr, f.scriptOnly));
    s_Calls = nullptr;
    // Only one of the four questions reached the script's test. The direct callback, the message
    // that is not for scripts and the row without a dispatcher were all decided before it. The
    // test is given a cleared MessageData, not null.
    EXPECT_EQ(std::vector<std::string>{"will handle 2 zeroed"}, calls);
}

// A callback may state the parameter type it expects, and resolving compares that with the
// message's type. Int against bool is an error, bool against bool passes, and null states nothing
// and is accepted.
TEST(MessageHandler, ParameterTypeMismatchClearsTheSupportedBit)
{
    HandlerFixture f;
    f.handler.RegisterCallback(&f.derived, f.withBool, &Callback<1>, &f.intType);
    f.handler.RegisterCallback(&f.other, f.withBool, &Callback<2>, &f.boolType);
    f.handler.RegisterCallback(&f.script, f.withBool, &Callback<3>, nullptr);
    // Capturing starts after registration, so the errors counted below come from resolving.
    LogCapture capture;
    f.handler.ResolveCallbacks();

    // Derived and Leaf (which inherits the callback) each report once.
    const std::string text = capture.Text();
    EXPECT_EQ(2, CountOccurrences(text, "uses a parameter type that is different"));
    for (const TypeRecord* type : {&f.derived, &f.leaf})
    {
        const std::string expected =
            "The message: OnWithBool in the class with type index: " + std::to_string(type->runtimeTypeIndex) +
            " uses a parameter type that is different from the message's parameter type: "
            "int != bool.";
        EXPECT_EQ(1, CountOccurrences(text, expected)) << text;
        EXPECT_FALSE(f.Supported(*type, f.withBool));
        // The callback stays in the row.
        EXPECT_NE(nullptr, f.handler.GetRow(type->runtimeTypeIndex)->GetCallback(f.withBool.messageID));
    }
    // ScriptChild inherits the callback without a stated type and is accepted like its parent.
    // Base lies above Derived, so it has no callback for this message at all.
    EXPECT_TRUE(f.Supported(f.other, f.withBool));
    EXPECT_TRUE(f.Supported(f.script, f.withBool));
    EXPECT_TRUE(f.Supported(f.scriptChild, f.withBool));
    EXPECT_FALSE(f.Supported(f.base, f.withBool));
}

// Here the message has no parameter type while the callback expects an int. That is also a
// mismatch, and the error text must cope with the missing type by printing null.
TEST(MessageHandler, MessageWithoutParameterTypeNamesNullInTheError)
{
    HandlerFixture f;
    f.handler.RegisterCallback(&f.base, f.engineOnly, &Callback<1>, &f.intType);
    LogCapture capture;
    f.handler.ResolveCallbacks();
    // Base and the two classes that inherit its callback.
    EXPECT_EQ(3, CountOccurrences(capture.Text(), "message's parameter type: int != null."));
}

// The supported query is true before the cleanup, so the false after it comes from the dropped
// table and not from a failed registration.
TEST(MessageHandler, CleanupForgetsEverything)
{
    HandlerFixture f;
    f.handler.RegisterCallback(&f.base, f.engineOnly, &Callback<1>, nullptr);
    f.handler.ResolveCallbacks();
    EXPECT_TRUE(f.Supported(f.base, f.engineOnly));
    f.handler.Cleanup();
    EXPECT_EQ(0, f.handler.GetTypeCount());
    EXPECT_FALSE(f.Supported(f.base, f.engineOnly));
    EXPECT_EQ(nullptr, f.handler.GetRow(f.base.runtimeTypeIndex));
}

// One word carries every kind of value, and the reader has to ask for the type that was stored.
// The type record travels beside it and may be null.
TEST(MessageData, ScalarsAndPointersTravelInTheDataWord)
{
    TypeRecord floatType;
    MessageData data;
    data.SetData(2.5f, &floatType);
    EXPECT_EQ(&floatType, data.type);
    // 2.5 is exact in binary, so plain equality holds if the bits come back unchanged.
    EXPECT_EQ(2.5f, data.GetData<float>());
    EXPECT_EQ(0, data.reserved);
    int target = 0;
    data.SetData(&target, nullptr);
    EXPECT_EQ(&target, data.GetData<int*>());
    data.SetData(true, nullptr);
    EXPECT_TRUE(data.GetData<bool>());
    // The pointer stored before must leave no bits behind: a bool has to rewrite the whole word,
    // not just its lowest byte.
    EXPECT_EQ(1, data.data);
}
} // namespace
