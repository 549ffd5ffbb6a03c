// What the started scripting runtime answers for the engine: messages that
// native code queues for scripts, and the rect transform's notice that its
// driven properties must be applied again.

#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"
#include "Runtime/Core/Transform/RectTransform.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "tests/Runtime/Mono/ScriptBehaviourTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include "Platform/ManagedRuntime/ManagedException.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ScriptBehaviourTests
{
namespace
{
using Seen = std::vector<std::string>;

// One object carries two Inbox scripts with a script of another class between them. A message that
// is heard therefore shows up twice, and the script in the middle proves that a script without the
// method does not stop the delivery to the next one.
class ScriptMessageTest : public ScriptSceneTest
{
protected:
    ScriptMessageTest()
    {
        mailbox = NewGameObject("Mailbox");
        AddScript(*mailbox, Inbox::StaticClass());
        // Has no such method: skipped.
        AddScript(*mailbox, Messages::StaticClass());
        AddScript(*mailbox, Inbox::StaticClass());
        // Taking the events also empties the list, so whatever the setup recorded cannot mix with
        // what a test expects.
        TakeEvents();
    }

    GameObject* mailbox;
};

TEST_F(ScriptMessageTest, AQueuedMessageReachesEveryScriptWithTheMethodAtTheNextDelivery)
{
    // The engine's message code needs this interface from the runtime, so there is no point in
    // going on without it.
    ASSERT_NE(GetScriptMessageScripting(), nullptr);
    // The plain name and the path with a leading slash both find the same object. The empty string
    // is still an argument and must be heard as one, while the third message names a method that
    // none of the scripts has.
    QueueScriptMessage("Mailbox", "Hear", "hello");
    QueueScriptMessage("/Mailbox", "Hear", "");
    QueueScriptMessage("Mailbox", "Missing", "lost");
    EXPECT_TRUE(TakeEvents().empty()) << "nothing before the delivery";

    LogCapture console;
    DeliverQueuedScriptMessages();
    // Messages are delivered in the order they were queued, and each goes to both Inbox scripts
    // before the next one starts: two messages make four events.
    EXPECT_EQ(TakeEvents(), (Seen{"Inbox.Hear string \"hello\"", "Inbox.Hear string \"hello\"",
                                  "Inbox.Hear string \"\"", "Inbox.Hear string \"\""}));
    // An unheard message gives one line for the object, not one for each script.
    EXPECT_EQ(console.Text(), "SendMessage: object Mailbox does not have receiver for function Missing!\n");

    // A script that queues during the delivery is answered in the same pass.
    Actions()["Inbox.Hear"] = [](MonoBehaviour*)
    {
        // The action removes itself before it queues. The first Inbox that hears "first" runs it,
        // the second finds no action, so exactly one "again" is queued and heard twice. Left in
        // place, the action would queue another message for each one heard and the pass would not
        // end.
        Actions().erase("Inbox.Hear");
        QueueScriptMessage("Mailbox", "Hear", "again");
    };
    QueueScriptMessage("Mailbox", "Hear", "first");
    DeliverQueuedScriptMessages();
    EXPECT_EQ(TakeEvents(), (Seen{"Inbox.Hear string \"first\"", "Inbox.Hear string \"first\"",
                                  "Inbox.Hear string \"again\"", "Inbox.Hear string \"again\""}));
    // Another delivery finds an empty queue, so the message added during the pass was not kept for
    // later.
    DeliverQueuedScriptMessages();
    EXPECT_TRUE(TakeEvents().empty());
}

ScriptMessageArgument Number(int32_t value)
{
    ScriptMessageArgument argument;
    argument.type = ScriptMessageArgument::kInt;
    argument.intValue = value;
    return argument;
}

// The elements are copied into an array made with new[], which the argument then holds. An empty
// list has a null pointer and count 0, and still converts to an empty managed array, "[]", rather
// than to null.
ScriptMessageArgument List(std::vector<ScriptMessageArgument> elements)
{
    ScriptMessageArgument argument;
    argument.type = ScriptMessageArgument::kArray;
    argument.arrayCount = int32_t(elements.size());
    argument.arrayValue = elements.empty() ? nullptr : new ScriptMessageArgument[elements.size()];
    for (size_t i = 0; i < elements.size(); ++i)
        argument.arrayValue[i] = elements[i];
    return argument;
}

// Nested(1) is an empty list and each further level wraps it once, so Nested(3) reads "[[[]]]".
// The depth must be at least 1, or the recursion has no end.
ScriptMessageArgument Nested(int depth)
{
    return depth == 1 ? List({}) : List({Nested(depth - 1)});
}

TEST_F(ScriptMessageTest, ArgumentsBecomeManagedValuesOfTheirType)
{
    ScriptMessageArgument single;
    single.type = ScriptMessageArgument::kFloat;
    single.floatValue = 2.5f;
    ScriptMessageArgument unknown;
    unknown.type = 9;
    // The stored length counts, not the terminator.
    ScriptMessageArgument cut = ScriptMessageArgument::String("");
    // The length counts bytes, not characters: "caf" takes three and the accented letter two,
    // which makes 5. A conversion that ran on to the terminator would also give " au lait".
    cut.stringValue = ScriptMessageString("caf\xc3\xa9 au lait", 5);

    // Ten levels are the deepest nesting that converts in full. At eleven, the innermost list
    // becomes null inside ten pairs of brackets.
    const std::string ten(10, '[');
    const std::string tenClosed(10, ']');
    const struct Case
    {
        const char* name;
        ScriptMessageArgument argument;
        // Empty: no value, which a method with a parameter cannot take.
        std::string heard;
    } cases[] = {
        {"int", Number(-7), "int -7"},
        {"float", single, "float 2.500000"},
        {"string", ScriptMessageArgument::String("w\xc3\xa4hlen"), "string \"w\xc3\xa4hlen\""},
        {"string cut to its length", cut, "string \"caf\xc3\xa9\""},
        {"null", ScriptMessageArgument(), ""},
        {"unknown type", unknown, ""},
        {"array", List({Number(1), ScriptMessageArgument::String("two"), List({}), ScriptMessageArgument()}),
         "[int 1, string \"two\", [], null]"},
        {"ten levels", Nested(10), ten + tenClosed},
        {"eleven levels: the innermost is null", Nested(11), ten + "null" + tenClosed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptingTests::LogEntries log;
        ScriptingObjectPtr value = ConvertScriptMessageArgument(c.argument);
        // The result says that a script with the method was found, not that the method ran: it is
        // true for null values too, although Hear cannot be called without its parameter.
        EXPECT_TRUE(SendScriptMessageByName(*mailbox, "Hear", value));
        if (c.heard.empty())
        {
            EXPECT_EQ(value, nullptr);
            EXPECT_TRUE(TakeEvents().empty());
            // Each of the two Inbox scripts logs its own refusal; the text of the first stands for
            // both.
            ASSERT_EQ(log.entries.size(), 2u);
            EXPECT_NE(
                log.entries[0].message.find("Calling function Hear with no parameters but the function requires 1."),
                std::string::npos)
                << log.entries[0].message;
            continue;
        }
        EXPECT_EQ(TakeEvents(), (Seen{"Inbox.Hear " + c.heard, "Inbox.Hear " + c.heard}));
        EXPECT_TRUE(log.entries.empty());
    }

    // A count below zero makes no array (copies drop such arrays already).
    ScriptMessageArgument negative = List({Number(1)});
    // The element pointer stays set, so the null result comes from the count alone.
    negative.arrayCount = -3;
    EXPECT_EQ(ConvertScriptMessageArgument(negative), nullptr);
}

TEST_F(ScriptMessageTest, ScriptsWithoutAnInstanceOrOnAnInactiveObjectAreNotReached)
{
    LogCapture console;
    GameObject* loose = NewGameObject("Loose");
    // This behaviour is added without a script class, so it has no managed instance to receive the
    // call and the send reports false.
    loose->AddComponentNoAttach(NewTestObject<MonoBehaviour>());
    EXPECT_FALSE(SendScriptMessageByName(*loose, "Hear", nullptr));

    // The queue looks objects up by name, and an inactive one is not found. The console line
    // therefore speaks of the object and not of a receiver.
    mailbox->SetActive(false);
    QueueScriptMessage("Mailbox", "Hear", "hello");
    DeliverQueuedScriptMessages();
    EXPECT_TRUE(TakeEvents().empty());
    EXPECT_EQ(console.Text(), "SendMessage: object Mailbox not found!\n");
}

// ---------------------------------------------------------------------------
// Driven properties

std::vector<std::string> s_Reapplied;

// Goes from the managed wrapper back to the native object and notes its name. A wrapper without a
// native object is noted as "null", so it would show up as a wrong entry in the list.
void RecordReapply(System::Object*, CorvaEngine::RectTransform* driven)
{
    Object* transform = GetCachedNativePointer(driven);
    s_Reapplied.push_back(transform != nullptr ? transform->GetName() : "null");
}

void RaiseOnReapply(System::Object*, CorvaEngine::RectTransform*)
{
    Nakri::RaiseArgumentException("reapply raised");
}

using DrivenPropertiesTest = ScriptSceneTest;

TEST_F(DrivenPropertiesTest, TheEngineReachesTheManagedHandlerWithTheTransformsWrapper)
{
    using Handler = CorvaEngine::RectTransform::ReapplyDrivenProperties;
    // The cast below is valid because the object is created with a RectTransform as its transform.
    GameObject* panel = Track(CreateGameObject("Panel", "RectTransform", nullptr));
    auto& rect = static_cast<UI::RectTransform&>(*panel->GetTransformPtr());
    // The list is a global, so names from an earlier run have to go first.
    s_Reapplied.clear();

    Handler* record = Handler::New(nullptr, &RecordReapply);
    // The event belongs to the class and not to one transform. Each handler is removed again after
    // use, or it would also be called in the later steps and tests.
    CorvaEngine::RectTransform::add_reapplyDrivenProperties(record);
    // Three routes lead to the handler, the direct call, the load and the deactivation, and each
    // notifies once, which gives three entries.
    rect.SendReapplyDrivenProperties();
    rect.AfterLoad(0);
    rect.Deactivate(kNormalDeactivate);
    CorvaEngine::RectTransform::remove_reapplyDrivenProperties(record);
    EXPECT_EQ(s_Reapplied, (Seen{"Panel", "Panel", "Panel"}));

    // What the handler raises is logged against the transform.
    ScriptingTests::LogEntries log;
    Handler* raise = Handler::New(nullptr, &RaiseOnReapply);
    CorvaEngine::RectTransform::add_reapplyDrivenProperties(raise);
    rect.SendReapplyDrivenProperties();
    CorvaEngine::RectTransform::remove_reapplyDrivenProperties(raise);
    // The exception stops at the engine's call: it becomes a single log entry with the transform's
    // instance ID, and the native caller goes on.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_NE(log.entries[0].message.find("reapply raised"), std::string::npos) << log.entries[0].message;
    EXPECT_EQ(log.entries[0].instanceID, rect.GetInstanceID());

    // Without a handler the call does nothing.
    log.entries.clear();
    rect.SendReapplyDrivenProperties();
    EXPECT_TRUE(log.entries.empty());
    // The count is still three, because the recording handler was removed before the later calls.
    EXPECT_EQ(s_Reapplied.size(), 3u);
}
} // namespace
} // namespace ScriptBehaviourTests
