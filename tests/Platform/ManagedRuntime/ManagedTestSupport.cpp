/*
 * Backs the managed runtime's tests with class records, logs that finalizers and handlers fill
 * from whatever thread they run on, and helpers that force collections. Finalizers, the report
 * handler and the unhandled-exception handler append under a mutex, and tests read under the same
 * one. The two WaitFor methods sleep on a condition variable that the writers notify after
 * unlocking. The stack helpers near the end keep a liveness check from leaving behind an address
 * that the conservative collector could find.
 */
#include "tests/Platform/ManagedRuntime/ManagedTestSupport.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>
#include <atomic>
#include <pthread.h>

namespace
{
constexpr std::chrono::seconds kGenerousWait{30};

// Serves Finalizable and RaisingFinalizable alike; the downcast holds because the latter derives
// from the former. Any other class given this finalizer must derive from Finalizable too.
void RecordFinalizer(System::Object* object)
{
    // Zeroed first because the result of the name lookup is not checked.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    ManagedTests::FinalizerLog::Get().Add(
        {static_cast<ManagedTests::Finalizable*>(object)->tag, name, std::this_thread::get_id()});
}

void RecordThenRaise(System::Object* object)
{
    // Recording comes first because Raise does not come back, so a test can wait for the tag even
    // though the finalizer fails.
    RecordFinalizer(object);
    Nakri::Raise(System::Exception::New(&ManagedTests::TestException::s_Class, "raised by a finalizer"));
}
} // namespace

namespace ManagedTests
{
// constinit makes the compiler reject a record that needs code to run at startup, so the records
// are usable from other static initializers whatever the order of the files.
constinit Nakri::ClassInfo Point::s_Class{Nakri::DescribeClass<Point>("Test", "Point")};
constinit Nakri::ClassInfo Holder::s_Class{Nakri::DescribeClass<Holder>("Test", "Holder")};
constinit Nakri::ClassInfo DerivedHolder::s_Class{Nakri::DescribeClass<DerivedHolder>("Test", "DerivedHolder")};
constinit Nakri::ClassInfo Other::s_Class{Nakri::DescribeClass<Other>("Test", "Other", Nakri::kClassReferenceFree)};
constinit Nakri::ClassInfo Flat::s_Class{Nakri::DescribeClass<Flat>("Test", "Flat", Nakri::kClassReferenceFree)};
constinit Nakri::ClassInfo Finalizable::s_Class{
    Nakri::DescribeClass<Finalizable>("Test", "Finalizable", Nakri::kClassReferenceFree, &RecordFinalizer)};
constinit Nakri::ClassInfo RaisingFinalizable::s_Class{Nakri::DescribeClass<RaisingFinalizable>(
    "Test", "RaisingFinalizable", Nakri::kClassReferenceFree, &RecordThenRaise)};
constinit Nakri::ClassInfo TestException::s_Class{Nakri::DescribeClass<TestException>("Test", "TestException")};

// The logs are never destroyed: finalizers may still run while the process exits.
FinalizerLog& FinalizerLog::Get()
{
    static FinalizerLog* log = new FinalizerLog;
    return *log;
}

void FinalizerLog::Add(const FinalizerRecord& record)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Records.push_back(record);
    }
    m_Changed.notify_all();
}

// Searches before looking at the clock, so a tag already logged returns at once and a last search
// follows the final wait. False means the deadline passed; record is then left untouched.
bool FinalizerLog::WaitFor(int32_t tag, FinalizerRecord* record)
{
    const auto deadline = std::chrono::steady_clock::now() + kGenerousWait;
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;)
    {
        const auto found = std::find_if(m_Records.begin(), m_Records.end(),
                                        [&](const FinalizerRecord& entry) { return entry.tag == tag; });
        if (found != m_Records.end())
        {
            if (record != nullptr)
                *record = *found;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // A conservative collector may need more than one collection to find
        // the object unreachable; each one wakes the finalizer thread.
        lock.unlock();
        // Runs without the mutex: a finalizer needs it in Add, and would otherwise block for as
        // long as the collection is in progress.
        Nakri::CollectGarbage();
        lock.lock();
        // A notification sent while the mutex was free can be missed, so the wait is bounded: at
        // worst the loop searches again 50 ms later.
        m_Changed.wait_for(lock, std::chrono::milliseconds(50));
    }
}

bool FinalizerLog::Contains(int32_t tag)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::any_of(m_Records.begin(), m_Records.end(),
                       [&](const FinalizerRecord& entry) { return entry.tag == tag; });
}

// fetch_add returns the value before the addition, so callers get 1, 2, 3 and so on, and two
// threads never share one.
int32_t NewTag()
{
    static std::atomic<int32_t> next{1};
    return next.fetch_add(1);
}

// The handler is a plain function without a context argument, so it finds its capture here. Only
// one capture may live at a time: the destructor resets this to null, not to an earlier capture.
ReportCapture* ReportCapture::s_Active = nullptr;

ReportCapture::ReportCapture()
{
    // Set before the handler is installed, so that the first report already finds its capture. The
    // destructor goes the other way round.
    s_Active = this;
    m_Previous = Nakri::SetReportHandler(&Handler);
}

ReportCapture::~ReportCapture()
{
    Nakri::SetReportHandler(m_Previous);
    s_Active = nullptr;
}

// Keeps errors only and drops other kinds of report. The text is copied into a std::string, so the
// caller's buffer need not outlive the call.
void ReportCapture::Handler(Nakri::ReportKind kind, const char* message, const char*, int)
{
    if (kind != Nakri::ReportKind::Error || s_Active == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_Active->m_Mutex);
    s_Active->m_Errors.push_back(message);
}

std::vector<std::string> ReportCapture::Errors()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Errors;
}

bool ReportCapture::HasError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return std::any_of(m_Errors.begin(), m_Errors.end(),
                       [&](const std::string& error) { return error.find(text) != std::string::npos; });
}

void RunOnShortLivedThread(const std::function<void()>& body)
{
    std::thread thread(
        [&]
        {
            // A failed ASSERT returns from this lambda only: the body is skipped, the test is
            // marked as failed, and the caller carries on after the join.
            ASSERT_NE(Nakri::AttachCurrentThread(Nakri::GetRootDomain()), nullptr);
            body();
        });
    thread.join();
}

// Collects before the first question, so done() is never asked without a fresh collection. If it
// first answers true on its third call, three collections have run; after 20 the result is false.
bool CollectUntil(const std::function<bool()>& done)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        Nakri::CollectGarbage();
        if (done())
            return true;
    }
    return false;
}

namespace
{
__attribute__((noinline)) bool TargetIsSet(Nakri::GCHandle handle)
{
    return Nakri::GetGCHandleTarget(handle) != nullptr;
}

// The collector scans the whole of a stack frame, so the target's address
// left behind in a dead frame by the read above would keep the object alive
// once a later collection's frames grow over it. Wipe what lies below.
__attribute__((noinline)) void WipeStackBelow()
{
    // volatile keeps the compiler from dropping writes that nothing reads.
    volatile char area[16384];
    for (size_t i = 0; i < sizeof(area); ++i)
        area[i] = 0;
}
} // namespace

// Neither helper may be inlined: the target's address then stays in TargetIsSet's frame, below
// this one, where the 16 KiB wipe passes over it. Only a bool comes back up.
__attribute__((noinline)) bool IsAlive(Nakri::GCHandle handle)
{
    const bool alive = TargetIsSet(handle);
    WipeStackBelow();
    return alive;
}

UnhandledLog& UnhandledLog::Get()
{
    // The initializer of a function-local static runs once even when threads race here. Exceptions
    // that went unhandled before the first call are not in the log, so a test calls Get before it
    // provokes one.
    static UnhandledLog* log = []
    {
        UnhandledLog* created = new UnhandledLog;
        Nakri::AddUnhandledExceptionHandler(&Handler, created);
        return created;
    }();
    return *log;
}

void UnhandledLog::Handler(System::Exception* exception, void* data)
{
    UnhandledLog* log = static_cast<UnhandledLog*>(data);
    const std::string message = exception != nullptr ? System::String::ToUtf8(exception->GetMessage()) : "";
    {
        std::lock_guard<std::mutex> lock(log->m_Mutex);
        log->m_Messages.push_back(message);
    }
    log->m_Changed.notify_all();
}

// The predicate is tested before sleeping, so a message that arrived earlier counts. The whole
// text must match, unlike in HasError, and no collection is forced.
bool UnhandledLog::WaitFor(const std::string& message)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_Changed.wait_for(lock, kGenerousWait,
                              [&]
                              { return std::find(m_Messages.begin(), m_Messages.end(), message) != m_Messages.end(); });
}

size_t UnhandledLog::CountOf(const std::string& message)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return size_t(std::count(m_Messages.begin(), m_Messages.end(), message));
}
} // namespace ManagedTests

namespace Nakri
{
// An explicit specialization must stand in a namespace enclosing its template, hence the return to
// Nakri.
template <>
constinit ClassInfo ValueTypeClass<ManagedTests::Vector3>::s_Class{
    DescribeValueType<ManagedTests::Vector3>("Test", "Vector3", kClassReferenceFree)};
}
