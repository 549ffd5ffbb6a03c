/*
 * Tests the queue that carries text messages to script methods by object name, and the direct send
 * to one game object. Messages may be queued from any point, even another thread, but run only
 * when the queue is delivered, and failures go to the log. A fake scripting runtime stands in for
 * the managed side: it builds values, calls methods on fake script components and records each
 * call as text. The fixture installs that runtime, empties the queue before a test and destroys
 * the test's objects afterwards.
 */
#include "Runtime/Core/Messages/NativeScriptMessageQueue.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/GameObjects/GameObjectUtility.h"
#include "Runtime/Services/Threads/Thread.h"

#include "tests/Runtime/Core/ObjectModelTestSupport.h"
#include "tests/Runtime/Services/Logging/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
// Managed values of the fake scripting runtime.
struct FakeValue
{
    enum Kind
    {
        kInt,
        kSingle,
        kString,
        kArray
    } kind = kInt;
    int32_t intValue = 0;
    float singleValue = 0.0f;
    std::string text;
    std::vector<FakeValue*> elements;
};

// The scripting handles in these tests are disguised FakeValue pointers. The cast is valid only
// for handles made by FakeScripting, or for null.
FakeValue* AsValue(ScriptingObjectPtr object)
{
    return reinterpret_cast<FakeValue*>(object);
}

// Turns a value into text so that nested results can be compared in one step. Strings get quotes,
// floats six decimals and an f, and arrays recurse: -7 next to an array holding 1.5 reads [-7,
// [1.500000f]].
std::string Describe(ScriptingObjectPtr object)
{
    const FakeValue* value = AsValue(object);
    if (value == nullptr)
        return "null";
    switch (value->kind)
    {
    case FakeValue::kInt:
        return std::to_string(value->intValue);
    case FakeValue::kSingle:
        return std::to_string(value->singleValue) + "f";
    case FakeValue::kString:
        return "\"" + value->text + "\"";
    case FakeValue::kArray:
    {
        std::string text = "[";
        for (size_t i = 0; i < value->elements.size(); ++i)
            text += (i != 0 ? ", " : "") + Describe(reinterpret_cast<ScriptingObjectPtr>(value->elements[i]));
        return text + "]";
    }
    }
    return "?";
}

// A script component: which methods its script has and what each call does.
class FakeScript : public Corva::Component
{
public:
    FakeScript(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}
    const TypeRecord* GetType() const override { return &TypeRecords::MeshFilter; }
    bool IsScriptComponent() const override { return true; }

    std::set<std::string> methods;
    std::function<void(const std::string& method, ScriptingObjectPtr argument)> onCall;
};

// A plain component: never a receiver.
class FakeEngineComponent : public Corva::Component
{
public:
    FakeEngineComponent(MemLabel label, ObjectCreationMode mode) : Corva::Component(label, mode) {}
    const TypeRecord* GetType() const override { return &TypeRecords::MeshFilter; }
};

// Each factory returns a handle into this object's own storage, so handles stay valid as long as
// this object lives and are never freed one by one.
class FakeScripting : public ScriptMessageScripting
{
public:
    ScriptingObjectPtr NewInt32(int32_t value) override
    {
        FakeValue& v = New(FakeValue::kInt);
        v.intValue = value;
        return Object(v);
    }
    ScriptingObjectPtr NewSingle(float value) override
    {
        FakeValue& v = New(FakeValue::kSingle);
        v.singleValue = value;
        return Object(v);
    }
    ScriptingObjectPtr NewString(const char* utf8, int32_t length) override
    {
        FakeValue& v = New(FakeValue::kString);
        v.text.assign(utf8, static_cast<size_t>(length));
        return Object(v);
    }
    ScriptingObjectPtr NewObjectArray(int32_t length) override
    {
        FakeValue& v = New(FakeValue::kArray);
        // Every slot starts as null, so an element that is never set is described as null.
        v.elements.assign(static_cast<size_t>(length), nullptr);
        return Object(v);
    }
    void SetArrayElement(ScriptingObjectPtr array, int32_t index, ScriptingObjectPtr element) override
    {
        // A checked access: an index outside the array throws and fails the test instead of
        // writing past the end.
        AsValue(array)->elements.at(static_cast<size_t>(index)) = AsValue(element);
    }
    // Returning false means the script has no such method, and nothing is recorded. The call is
    // recorded before onCall runs, so anything the hook sets off appears later in the list.
    bool InvokeScriptMethod(Corva::Component& component, const char* methodName, ScriptingObjectPtr argument) override
    {
        // The cast is unchecked. It holds because messages are offered only to components that
        // report themselves as scripts, and FakeScript is the only such class here.
        FakeScript& script = static_cast<FakeScript&>(component);
        if (script.methods.count(methodName) == 0)
            return false;
        calls.push_back(std::string(script.GetName()) + "." + methodName + "(" + Describe(argument) + ")");
        if (script.onCall)
            script.onCall(methodName, argument);
        return true;
    }

    std::vector<std::string> calls;

private:
    // The reference stays good after later additions, because a deque does not move its elements
    // when it grows at the end. With a vector, the handles already given out would dangle.
    FakeValue& New(FakeValue::Kind kind)
    {
        values.emplace_back();
        values.back().kind = kind;
        return values.back();
    }
    static ScriptingObjectPtr Object(FakeValue& value) { return reinterpret_cast<ScriptingObjectPtr>(&value); }

    std::deque<FakeValue> values;
};

// Builds a component by hand in a fixed order: produce it, give it an instance ID, then attach it.
// From then on it is destroyed together with the game object, so the returned pointer must not
// outlive that.
template <class T> T* AddTestComponent(GameObject& gameObject)
{
    T* component = static_cast<T*>(ProduceObject<T>(kMemBaseObject, kCreateObjectDefault));
    Object::AllocateInstanceID(component);
    gameObject.AddComponentInternal(component);
    return component;
}

class ScriptMessageQueueTest : public testing::Test
{
protected:
    // The queue is shared by the whole process. Emptying it before any receiver exists keeps a
    // leftover message from reaching the objects of this test.
    void SetUp() override
    {
        EnsureObjectModelStarted();
        SetScriptMessageScripting(&scripting);
        // Whatever an earlier test left behind.
        DeliverQueuedScriptMessages();
    }
    void TearDown() override
    {
        // Children were made after their parents.
        for (auto it = gameObjects.rbegin(); it != gameObjects.rend(); ++it)
            DestroyGameObjectHierarchy(**it);
        // The fake runtime is a member of the fixture and is about to be destroyed, so the global
        // pointer to it must be cleared.
        SetScriptMessageScripting(nullptr);
    }

    // Creates an active game object with a plain component in front of the script, so every
    // delivery also has to pass over a component that is not a receiver. The object is listed for
    // TearDown, and the returned script belongs to it.
    FakeScript& MakeReceiver(const char* name, std::set<std::string> methods)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        gameObjects.push_back(gameObject);
        AddTestComponent<FakeEngineComponent>(*gameObject);
        FakeScript* script = AddTestComponent<FakeScript>(*gameObject);
        script->methods = std::move(methods);
        return *script;
    }

    FakeScripting scripting;
    std::vector<GameObject*> gameObjects;
};

// Two different failures are covered: no object of that name, and an object whose scripts lack the
// method. Neither stops the messages behind it, so Reload still arrives.
TEST_F(ScriptMessageQueueTest, DeliversNextFrameInQueueOrderAndReportsWhatIsNotFound)
{
    MakeReceiver("iCloudUtility", {"OnCloudUpdate", "Reload"});
    MakeReceiver("Silent", {});
    QueueScriptMessage("iCloudUtility", "OnCloudUpdate", "filename.txt");
    QueueScriptMessage("Missing", "OnCloudUpdate", "x");
    QueueScriptMessage("Silent", "OnCloudUpdate", "y");
    QueueScriptMessage("iCloudUtility", "Reload", "second");
    EXPECT_TRUE(scripting.calls.empty()) << "nothing runs before the frame delivers";

    LogCapture log;
    DeliverQueuedScriptMessages();
    EXPECT_EQ(
        (std::vector<std::string>{"iCloudUtility.OnCloudUpdate(\"filename.txt\")", "iCloudUtility.Reload(\"second\")"}),
        scripting.calls);
    EXPECT_EQ("SendMessage: object Missing not found!\n"
              "SendMessage: object Silent does not have receiver for function OnCloudUpdate!\n",
              log.Text());

    // Each frame empties the queue.
    scripting.calls.clear();
    DeliverQueuedScriptMessages();
    EXPECT_TRUE(scripting.calls.empty());
    // The log still holds two lines, so messages that could not be delivered were dropped, not
    // kept for another try.
    EXPECT_EQ(2u, log.lines.size());
}

// A leading slash demands an object without a parent. So /Menu is found but /Button is not,
// because Button sits below Menu and is reached as Menu/Button.
TEST_F(ScriptMessageQueueTest, FindsObjectsByPathAmongActiveOnesOnly)
{
    FakeScript& parentScript = MakeReceiver("Menu", {"Show"});
    FakeScript& childScript = MakeReceiver("Button", {"Show"});
    // Menu was created first, so TearDown destroys Button before it. In the other order,
    // destroying Menu would take Button along and leave a dead pointer in the list.
    childScript.GetGameObject().GetTransformPtr()->SetParent(parentScript.GetGameObject().GetTransformPtr(), false);
    FakeScript& hidden = MakeReceiver("Hidden", {"Show"});
    hidden.GetGameObject().SetActive(false);

    LogCapture log;
    // The path is also sent as the text, so each recorded call shows which path led to it.
    for (const char* path : {"Menu/Button", "/Menu", "/Button", "Hidden", "Menu"})
        QueueScriptMessage(path, "Show", path);
    DeliverQueuedScriptMessages();
    EXPECT_EQ((std::vector<std::string>{"Button.Show(\"Menu/Button\")", "Menu.Show(\"/Menu\")", "Menu.Show(\"Menu\")"}),
              scripting.calls);
    EXPECT_EQ("SendMessage: object /Button not found!\nSendMessage: object Hidden not found!\n", log.Text());
}

// The receiver has a method with an empty name, so a null method name can be seen arriving as an
// empty one. A null object name matches nothing, and the log then shows two spaces where the name
// would be.
TEST_F(ScriptMessageQueueTest, NullTextsAreTakenAsEmpty)
{
    MakeReceiver("Receiver", {"OnMessage", ""});
    LogCapture log;
    QueueScriptMessage("Receiver", "OnMessage", nullptr);
    QueueScriptMessage(nullptr, "OnMessage", "a");
    QueueScriptMessage("Receiver", nullptr, "b");
    DeliverQueuedScriptMessages();
    EXPECT_EQ((std::vector<std::string>{"Receiver.OnMessage(\"\")", "Receiver.(\"b\")"}), scripting.calls);
    EXPECT_EQ("SendMessage: object  not found!\n", log.Text());
}

// Each text is a temporary that is gone when its queueing statement ends, so the queue has to keep
// a copy of its own.
TEST_F(ScriptMessageQueueTest, MessagesQueuedFromAnotherThreadArriveInOrder)
{
    MakeReceiver("Receiver", {"OnMessage"});
    struct Producer
    {
        static void* Run(void*)
        {
            for (int i = 0; i < 100; ++i)
                QueueScriptMessage("Receiver", "OnMessage", std::to_string(i).c_str());
            return nullptr;
        }
    };
    Thread thread;
    thread.Run(&Producer::Run, nullptr);
    // Waiting here guarantees that all hundred messages are queued before delivery starts, which
    // makes the count exact.
    thread.WaitForExit(false);

    DeliverQueuedScriptMessages();
    // Ends the test on a wrong count, since the loop below indexes all hundred entries.
    ASSERT_EQ(100u, scripting.calls.size());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ("Receiver.OnMessage(\"" + std::to_string(i) + "\")", scripting.calls[i]);
}

// Expected calls: two for First, one from each script, then forty for Echo, which only the first
// script has, 42 in all. The last has index 41 and carries the text 39.
TEST_F(ScriptMessageQueueTest, MessageQueuedDuringDeliveryArrivesInTheSamePass)
{
    FakeScript& receiver = MakeReceiver("Receiver", {"First", "Echo"});
    // The hook runs for Echo too. Without its check of the method name every Echo would queue
    // forty more, and since new messages join the running pass, delivery would never end.
    receiver.onCall = [](const std::string& method, ScriptingObjectPtr)
    {
        // Enough entries for the queue's storage to move while a delivery reads it.
        if (method == "First")
            for (int i = 0; i < 40; ++i)
                QueueScriptMessage("Receiver", "Echo", std::to_string(i).c_str());
    };
    // A second script reads the message's texts after the first one queued.
    AddTestComponent<FakeScript>(receiver.GetGameObject())->methods = {"First"};
    QueueScriptMessage("Receiver", "First", "go");
    DeliverQueuedScriptMessages();
    ASSERT_EQ(42u, scripting.calls.size());
    EXPECT_EQ("Receiver.First(\"go\")", scripting.calls[0]);
    EXPECT_EQ("Receiver.First(\"go\")", scripting.calls[1]);
    EXPECT_EQ("Receiver.Echo(\"39\")", scripting.calls[41]);

    // A second pass has nothing to do, so the late messages were removed from the queue as well as
    // delivered.
    scripting.calls.clear();
    DeliverQueuedScriptMessages();
    EXPECT_TRUE(scripting.calls.empty());
}

// Wraps a value in the given number of one-element arrays: with 2 levels, 7 becomes [[7]]. The
// count must not be negative, because the recursion stops only at exactly zero. Each new array is
// handed over to its argument, and the test does not free it.
ScriptMessageArgument Nested(int levels, const ScriptMessageArgument& innermost)
{
    if (levels == 0)
        return innermost;
    ScriptMessageArgument array;
    array.type = ScriptMessageArgument::kArray;
    array.arrayCount = 1;
    array.arrayValue = new ScriptMessageArgument[1];
    array.arrayValue[0] = Nested(levels - 1, innermost);
    return array;
}

// Checks the conversion for each argument type and its limit on depth. An argument type the
// converter does not know becomes null and leaves its neighbours in an array untouched.
TEST_F(ScriptMessageQueueTest, ConvertsArgumentsToManagedValues)
{
    ScriptMessageArgument integer;
    integer.type = ScriptMessageArgument::kInt;
    integer.intValue = -7;
    ScriptMessageArgument single;
    single.type = ScriptMessageArgument::kFloat;
    single.floatValue = 1.5f;
    ScriptMessageArgument unknown;
    unknown.type = 6;
    ScriptMessageArgument empty = ScriptMessageArgument::String(nullptr);
    ScriptMessageArgument mixed;
    mixed.type = ScriptMessageArgument::kArray;
    mixed.arrayCount = 4;
    mixed.arrayValue = new ScriptMessageArgument[4];
    mixed.arrayValue[0] = integer;
    mixed.arrayValue[1] = ScriptMessageArgument::String("two");
    mixed.arrayValue[2] = unknown;
    // A float inside an inner array, so one row covers all the known types as well as recursion.
    mixed.arrayValue[3] = Nested(1, single);
    ScriptMessageArgument noElements;
    noElements.type = ScriptMessageArgument::kArray;

    struct Case
    {
        const char* what;
        const ScriptMessageArgument* argument;
        std::string managed;
    };
    // The innermost value counts as a level. Nine arrays around an int put it at level ten, which
    // is still converted; ten arrays put it at level eleven, where null takes its place while the
    // arrays around it remain.
    const ScriptMessageArgument ten = Nested(9, integer);
    const ScriptMessageArgument eleven = Nested(10, integer);
    // The copy must have elements of its own, nested ones included, since both arguments are live
    // and converted separately.
    const ScriptMessageArgument copied = mixed;
    const Case cases[] = {
        {"int", &integer, "-7"},
        {"float", &single, "1.500000f"},
        {"unknown type", &unknown, "null"},
        {"string without text", &empty, "\"\""},
        {"array", &mixed, "[-7, \"two\", null, [1.500000f]]"},
        {"deep copy of the array", &copied, "[-7, \"two\", null, [1.500000f]]"},
        {"array without elements", &noElements, "[]"},
        {"ten levels", &ten, "[[[[[[[[[-7]]]]]]]]]"},
        {"eleven levels: null at the eleventh", &eleven, "[[[[[[[[[[null]]]]]]]]]]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.managed, Describe(ConvertScriptMessageArgument(*c.argument))) << c.what;

    // The nesting count is back at zero afterwards.
    EXPECT_EQ("[[[[[[[[[-7]]]]]]]]]", Describe(ConvertScriptMessageArgument(ten)));

    // Without a runtime there is nothing that could create a value, so even a plain int converts
    // to null.
    SetScriptMessageScripting(nullptr);
    EXPECT_EQ(nullptr, ConvertScriptMessageArgument(integer)) << "no scripting runtime, no managed values";
}

// A length of -1 means the whole text up to its terminator, while any other length cuts it: abcdef
// with 3 is stored as abc. Null text, empty text and length 0 all store a null pointer with length
// 0, even when null comes with a length of 5.
TEST(ScriptMessageStringTest, CopiesTheTextOrHoldsNone)
{
    struct Case
    {
        const char* text;
        int32_t length;
        int32_t storedLength;
        const char* stored;
    };
    const Case cases[] = {
        {nullptr, -1, 0, nullptr}, {nullptr, 5, 0, nullptr}, {"", -1, 0, nullptr},
        {"abc", -1, 3, "abc"},     {"abcdef", 3, 3, "abc"},  {"abc", 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        const ScriptMessageString string(c.text, c.length);
        // Each row is checked on the original and on its copy, so copying has to keep the no-text
        // state as well as the text.
        const ScriptMessageString copy = string;
        for (const ScriptMessageString* s : {&string, &copy})
        {
            EXPECT_EQ(c.storedLength, s->GetLength()) << (c.text ? c.text : "null") << " " << c.length;
            if (c.stored == nullptr)
                EXPECT_EQ(nullptr, s->GetText());
            else
                EXPECT_STREQ(c.stored, s->GetText());
        }
        EXPECT_TRUE(c.stored == nullptr || copy.GetText() != string.GetText()) << "a copy owns its text";
    }
    const ScriptMessageArgument argument = ScriptMessageArgument::String("x");
    EXPECT_EQ(ScriptMessageArgument::kString, argument.type);
    // The number fields that a string argument does not use hold -1, not zero.
    EXPECT_EQ(-1, argument.intValue);
    EXPECT_EQ(-1.0f, argument.floatValue);
}

// The direct send skips the queue and calls at once. It returns true if at least one script took
// the message; scripts without the method are passed over, and the third script is not called for
// Hit.
TEST_F(ScriptMessageQueueTest, SendMessageByNameCallsEveryScriptWithTheMethod)
{
    FakeScript& first = MakeReceiver("Target", {"Hit"});
    GameObject& target = first.GetGameObject();
    FakeScript* second = AddTestComponent<FakeScript>(target);
    second->methods = {"Hit"};
    FakeScript* third = AddTestComponent<FakeScript>(target);
    third->methods = {"Miss"};

    EXPECT_TRUE(SendScriptMessageByName(target, "Hit", nullptr));
    EXPECT_EQ((std::vector<std::string>{"Target.Hit(null)", "Target.Hit(null)"}), scripting.calls);
    EXPECT_FALSE(SendScriptMessageByName(target, "Nothing", nullptr));

    // Delivered during Awake too, with a warning.
    const uint32_t previous = SetCallbackRestrictionFlags(GetCallbackRestrictionFlags() | 4);
    {
        // The capture lives in a block of its own, so it ends before the flags are put back.
        LogCapture log;
        EXPECT_TRUE(SendScriptMessageByName(target, "Miss", nullptr));
        EXPECT_NE(std::string::npos,
                  log.Text().find("SendMessage cannot be called during Awake, CheckConsistency, or OnValidate."));
    }
    // The flags are global state. Left changed, they would add the warning to sends in later
    // tests.
    SetCallbackRestrictionFlags(previous);

    scripting.calls.clear();
    // An inactive object receives nothing even though its scripts have the method, and the send
    // reports false.
    target.SetActive(false);
    EXPECT_FALSE(SendScriptMessageByName(target, "Hit", nullptr));
    EXPECT_TRUE(scripting.calls.empty());
}

// The second script has the method too but dies with the object during the first call. The send
// must notice this and not touch the component list again; it still returns true, because the
// first script was reached.
TEST_F(ScriptMessageQueueTest, SendMessageStopsWhenAScriptDestroysItsGameObject)
{
    FakeScript& first = MakeReceiver("Doomed", {"Die"});
    GameObject& doomed = first.GetGameObject();
    FakeScript* second = AddTestComponent<FakeScript>(doomed);
    second->methods = {"Die"};
    first.onCall = [this, &doomed](const std::string&, ScriptingObjectPtr)
    {
        // The object is about to be destroyed here, so it has to leave the fixture's list first,
        // or TearDown would destroy it a second time.
        gameObjects.clear();
        DestroyGameObjectHierarchy(doomed);
    };
    EXPECT_TRUE(SendScriptMessageByName(doomed, "Die", nullptr));
    EXPECT_EQ(1u, scripting.calls.size());
}

// The object is still looked up and found, but with no runtime no method can be called. The log
// therefore reports a missing receiver, not a missing object.
TEST_F(ScriptMessageQueueTest, WithoutScriptingEveryMessageLacksAReceiver)
{
    MakeReceiver("Receiver", {"OnMessage"});
    SetScriptMessageScripting(nullptr);
    LogCapture log;
    QueueScriptMessage("Receiver", "OnMessage", "lost");
    DeliverQueuedScriptMessages();
    EXPECT_EQ("SendMessage: object Receiver does not have receiver for function OnMessage!\n", log.Text());
}
} // namespace
