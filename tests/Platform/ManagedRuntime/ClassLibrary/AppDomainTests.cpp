/*
 * Checks that an exception passed to Nakri::ReportUnhandledException, or raised under
 * RunReportingUnhandled on another thread, reaches the handlers added to the current AppDomain.
 * Each handler is bound to a boxed integer tag; Record unboxes it and appends one entry to the
 * shared s_Received list under s_ReceivedMutex. The fixture creates the list before a test and
 * deletes it afterwards, and Record uses the pointer unchecked, so a test removes its handlers
 * before it ends.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassLibrary/AppDomain.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/GCAllocator.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <mutex>
#include <vector>

using System::AppDomain;
using System::UnhandledExceptionEventArgs;
using System::UnhandledExceptionEventHandler;

namespace
{
struct Received
{
    int tag;
    System::Object* sender;
    System::Object* exception;
    bool terminating;
};

// Managed references the collector must see while the test looks at them.
std::vector<Received, Nakri::GCAllocator<Received>>* s_Received = nullptr;
std::mutex s_ReceivedMutex;

void Record(System::Object* target, System::Object* sender, UnhandledExceptionEventArgs* args)
{
    std::lock_guard<std::mutex> lock(s_ReceivedMutex);
    s_Received->push_back(Received{Nakri::Unbox<int32_t>(target), sender, args->get_ExceptionObject(),
                                   args->get_IsTerminating()});
}

class UnhandledEvent : public testing::Test
{
protected:
    void SetUp() override { s_Received = new std::vector<Received, Nakri::GCAllocator<Received>>(); }
    void TearDown() override
    {
        delete s_Received;
        s_Received = nullptr;
    }

    // The boxed tag becomes the delegate's target and comes back to Record as its first argument,
    // so Handler(2) leaves entries with tag 2.
    static UnhandledExceptionEventHandler* Handler(int32_t tag)
    {
        return UnhandledExceptionEventHandler::New(Nakri::Box<int32_t>::New(tag), &Record);
    }
};
} // namespace

TEST_F(UnhandledEvent, SubscribersReceiveTheExceptionOfTheRuntimeNotice)
{
    AppDomain* domain = AppDomain::get_CurrentDomain();
    ASSERT_NE(domain, nullptr);
    EXPECT_EQ(AppDomain::get_CurrentDomain(), domain);
    UnhandledExceptionEventHandler* first = Handler(1);
    UnhandledExceptionEventHandler* second = Handler(2);
    domain->add_UnhandledException(first);
    domain->add_UnhandledException(second);

    System::Exception* exception = System::InvalidOperationException::New("unhandled for the event");
    Nakri::ReportUnhandledException(exception);
    {
        // Record locks this same non-recursive mutex, so the lock is taken only once the report
        // has returned.
        std::lock_guard<std::mutex> lock(s_ReceivedMutex);
        ASSERT_EQ(s_Received->size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            // Handlers run in the order they were added: entry 0 has tag 1 and entry 1 has tag 2.
            EXPECT_EQ((*s_Received)[i].tag, int(i) + 1);
            EXPECT_EQ((*s_Received)[i].sender, domain);
            EXPECT_EQ((*s_Received)[i].exception, exception);
            EXPECT_FALSE((*s_Received)[i].terminating);
        }
        s_Received->clear();
    }

    domain->remove_UnhandledException(first);
    Nakri::ReportUnhandledException(exception);
    {
        std::lock_guard<std::mutex> lock(s_ReceivedMutex);
        ASSERT_EQ(s_Received->size(), 1u);
        EXPECT_EQ((*s_Received)[0].tag, 2);
        s_Received->clear();
    }
    domain->remove_UnhandledException(second);
    // The capture has to exist before the report is made. With no handler left, the list stays
    // empty but the message must still appear as an error.
    ManagedTests::ReportCapture capture;
    Nakri::ReportUnhandledException(exception);
    std::lock_guard<std::mutex> lock(s_ReceivedMutex);
    EXPECT_TRUE(s_Received->empty());
    EXPECT_TRUE(capture.HasError("unhandled for the event"));
}

TEST_F(UnhandledEvent, ExceptionsFromOtherThreadsReachTheSubscribers)
{
    AppDomain* domain = AppDomain::get_CurrentDomain();
    UnhandledExceptionEventHandler* handler = Handler(5);
    domain->add_UnhandledException(handler);
    ManagedTests::RunOnShortLivedThread([] {
        Nakri::RunReportingUnhandled("test thread",
                                     [] { Nakri::RaiseInvalidOperationException("from a thread"); });
    });
    domain->remove_UnhandledException(handler);
    std::lock_guard<std::mutex> lock(s_ReceivedMutex);
    // The entry has to be present as soon as the thread helper returns; there is no further wait
    // here.
    ASSERT_EQ(s_Received->size(), 1u);
    EXPECT_EQ((*s_Received)[0].tag, 5);
    ASSERT_NE((*s_Received)[0].exception, nullptr);
    EXPECT_EQ((*s_Received)[0].exception->GetClass(), &System::InvalidOperationException::s_Class);
}
