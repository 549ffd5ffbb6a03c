/*
 * Checks how multicast delegates are combined, taken apart and bound to methods, by recording
 * which handlers run. Each handler has a boxed tag as its target, and Record appends that tag to
 * s_Calls. CallsOf invokes a delegate and returns the tags in call order, so its contents can be
 * compared with a list such as {1, 2}. Refused operations run inside RunGuarded, and the raised
 * exception is compared by its exact class.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/AppDomain.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"
#include "Platform/ManagedRuntime/MethodInfo.h"

#include <string>
#include <vector>

using System::MulticastDelegate;
using System::UnhandledExceptionEventArgs;
using System::UnhandledExceptionEventHandler;

namespace
{
std::vector<int32_t> s_Calls;

void Record(System::Object* target, System::Object*, UnhandledExceptionEventArgs*)
{
    s_Calls.push_back(Nakri::Unbox<int32_t>(target));
}

// Another delegate class with the same shape: combining across the two fails.
class OtherHandler : public MulticastDelegate
{
    NAKRI_CLASS(OtherHandler, MulticastDelegate)
};
// constinit requires the class record to be initialised before any dynamic initialisation, so it
// does not depend on the order in which static objects are set up.
constinit Nakri::ClassInfo OtherHandler::s_Class{Nakri::DescribeClass<OtherHandler>("Test", "OtherHandler")};

UnhandledExceptionEventHandler* Handler(int32_t tag)
{
    return UnhandledExceptionEventHandler::New(Nakri::Box<int32_t>::New(tag), &Record);
}

// Clears the shared list first, so the result covers this invocation alone. A null delegate gives
// an empty list. The cast assumes an UnhandledExceptionEventHandler, so a delegate of OtherHandler
// must not be passed in.
std::vector<int32_t> CallsOf(MulticastDelegate* delegate)
{
    s_Calls.clear();
    if (delegate != nullptr)
        static_cast<UnhandledExceptionEventHandler*>(delegate)->Invoke(nullptr, nullptr);
    return s_Calls;
}

// Folds from the left, starting at null. Combining null with a delegate gives that delegate
// itself, so a single part comes back unchanged and an empty list gives null.
MulticastDelegate* Combined(std::initializer_list<MulticastDelegate*> parts)
{
    MulticastDelegate* result = nullptr;
    for (MulticastDelegate* part : parts)
        result = MulticastDelegate::Combine(result, part);
    return result;
}
} // namespace

TEST(Delegate, CombinedDelegatesCallInOrder)
{
    UnhandledExceptionEventHandler* a = Handler(1);
    UnhandledExceptionEventHandler* b = Handler(2);
    UnhandledExceptionEventHandler* c = Handler(3);
    EXPECT_EQ(MulticastDelegate::Combine(nullptr, nullptr), nullptr);
    EXPECT_EQ(MulticastDelegate::Combine(a, nullptr), a);
    EXPECT_EQ(MulticastDelegate::Combine(nullptr, a), a);
    MulticastDelegate* ab = Combined({a, b});
    EXPECT_EQ(CallsOf(ab), (std::vector<int32_t>{1, 2}));
    // Adding a delegate that has several parts appends them in their order, and a handler may
    // occur more than once: {1, 2} and {3, 1} give {1, 2, 3, 1}.
    EXPECT_EQ(CallsOf(MulticastDelegate::Combine(ab, MulticastDelegate::Combine(c, a))),
              (std::vector<int32_t>{1, 2, 3, 1}));
    EXPECT_EQ(ab->GetClass(), &UnhandledExceptionEventHandler::s_Class);
    // The parts are unchanged.
    EXPECT_EQ(CallsOf(a), (std::vector<int32_t>{1}));
}

TEST(Delegate, RemoveTakesTheLastRunAndGivesTheRestOrNull)
{
    UnhandledExceptionEventHandler* a = Handler(1);
    UnhandledExceptionEventHandler* b = Handler(2);
    UnhandledExceptionEventHandler* c = Handler(3);
    struct Case
    {
        const char* what;
        MulticastDelegate* source;
        MulticastDelegate* value;
        std::vector<int32_t> rest;
    };
    // Remove looks for the calls of the value as one unbroken run in the source and drops the last
    // match. Taking {1} from {1, 2, 1} leaves {1, 2}, not {2, 1}. The run {3, 1} does not occur in
    // {1, 2, 3}, so all three calls remain.
    const Case cases[] = {
        {"the only one", a, a, {}},
        {"the last of a run", Combined({a, b, a}), a, {1, 2}},
        {"a sublist", Combined({a, b, c}), Combined({a, b}), {3}},
        {"all", Combined({a, b}), Combined({a, b}), {}},
        {"absent", Combined({a, b}), c, {1, 2}},
        {"not in order", Combined({a, b, c}), Combined({c, a}), {1, 2, 3}},
        {"null value", Combined({a, b}), nullptr, {1, 2}},
        {"null source", nullptr, a, {}},
    };
    for (const Case& testCase : cases)
    {
        MulticastDelegate* rest = MulticastDelegate::Remove(testCase.source, testCase.value);
        EXPECT_EQ(CallsOf(rest), testCase.rest) << testCase.what;
        // CallsOf gives an empty list both for null and for a delegate that calls nothing, so the
        // null result needs a check of its own.
        if (testCase.rest.empty())
        {
            EXPECT_EQ(rest, nullptr) << testCase.what;
        }
    }
}

TEST(Delegate, CombiningTwoDelegateClassesRaisesArgumentException)
{
    // Uses the same function as Handler, so the delegate class is what sets the two apart. Combine
    // has to refuse before anything is called; this delegate is never invoked.
    MulticastDelegate* other = MulticastDelegate::NewWithFunction(&OtherHandler::s_Class, nullptr,
                                                                  reinterpret_cast<void*>(&Record));
    ASSERT_NE(other, nullptr);
    System::Exception* raised = Nakri::RunGuarded([&] { MulticastDelegate::Combine(Handler(1), other); });
    ASSERT_NE(raised, nullptr);
    EXPECT_EQ(raised->GetClass(), &System::ArgumentException::s_Class);
}

TEST(Delegate, CreateDelegateBindsAFittingMethod)
{
    // A handler's own Invoke fits the handler class's shape.
    UnhandledExceptionEventHandler* inner = Handler(7);
    const Nakri::MethodInfo* invoke = Nakri::FindMethod(&UnhandledExceptionEventHandler::s_Class, "Invoke", 2);
    ASSERT_NE(invoke, nullptr);
    // The target is itself a delegate, and the bound method is its Invoke. Calling the new
    // delegate therefore runs inner, which records 7. Combining it with Handler(8) shows that a
    // delegate bound to a method and one bound to a plain function can share a call list.
    MulticastDelegate* bound =
        MulticastDelegate::CreateDelegate(&UnhandledExceptionEventHandler::s_Class, inner, invoke);
    EXPECT_EQ(bound->GetTarget(), inner);
    EXPECT_EQ(bound->GetMethod(), invoke);
    EXPECT_EQ(CallsOf(MulticastDelegate::Combine(bound, Handler(8))), (std::vector<int32_t>{7, 8}));
}

TEST(Delegate, CreateDelegateRefusesWhatDoesNotFit)
{
    const Nakri::MethodInfo* invoke = Nakri::FindMethod(&UnhandledExceptionEventHandler::s_Class, "Invoke", 2);
    // These two methods differ in shape from the handler's Invoke: the first takes one parameter
    // instead of two, and the second is static and takes none.
    const Nakri::MethodInfo* add = Nakri::FindMethod(&System::AppDomain::s_Class, "add_UnhandledException", 1);
    const Nakri::MethodInfo* current = Nakri::FindMethod(&System::AppDomain::s_Class, "get_CurrentDomain", 0);
    ASSERT_NE(add, nullptr);
    ASSERT_NE(current, nullptr);
    System::Object* handler = Handler(1);
    struct Case
    {
        const char* what;
        const Nakri::ClassInfo* delegateClass;
        System::Object* target;
        const Nakri::MethodInfo* method;
        const Nakri::ClassInfo* raised;
    };
    // Only the null method raises ArgumentNullException; the other rows raise plain
    // ArgumentException. In the row on other parameters the target does belong to the method's
    // class, so the parameters are what fails to fit. OtherHandler derives from MulticastDelegate
    // but declares no Invoke, which leaves no signature to compare the method with.
    const Case cases[] = {
        {"null method", &UnhandledExceptionEventHandler::s_Class, handler, nullptr,
         &System::ArgumentNullException::s_Class},
        {"other parameters", &UnhandledExceptionEventHandler::s_Class, System::AppDomain::get_CurrentDomain(), add,
         &System::ArgumentException::s_Class},
        {"no target for an instance method", &UnhandledExceptionEventHandler::s_Class, nullptr, invoke,
         &System::ArgumentException::s_Class},
        {"a target of another class", &UnhandledExceptionEventHandler::s_Class, ManagedTests::Point::s_Class.New(),
         invoke, &System::ArgumentException::s_Class},
        {"a target for a static method", &UnhandledExceptionEventHandler::s_Class, handler, current,
         &System::ArgumentException::s_Class},
        {"no delegate class", &ManagedTests::Point::s_Class, handler, invoke, &System::ArgumentException::s_Class},
        {"a class without Invoke", &OtherHandler::s_Class, handler, invoke, &System::ArgumentException::s_Class},
    };
    for (const Case& c : cases)
    {
        System::Exception* raised =
            Nakri::RunGuarded([&] { MulticastDelegate::CreateDelegate(c.delegateClass, c.target, c.method); });
        ASSERT_NE(raised, nullptr) << c.what;
        EXPECT_EQ(raised->GetClass(), c.raised) << c.what;
    }
}
