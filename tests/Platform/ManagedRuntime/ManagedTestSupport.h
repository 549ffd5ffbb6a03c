#pragma once

// What the managed runtime's tests share: a few small managed classes, the
// capture of the runtime's reports, short-lived attached threads (the
// collector is conservative: objects that must die are made where no stale
// copy of their address stays behind) and waits on collections and
// finalizers.

#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/GCHandle.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Report.h"
#include "Platform/ManagedRuntime/String.h"
#include "Platform/ManagedRuntime/Thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ManagedTests
{
// 32 bytes: the header, two integers and a reference.
class Point : public System::Object
{
    NAKRI_CLASS(Point, System::Object)

public:
    int32_t x;
    int32_t y = 7;
    System::String* label;
};

class Holder : public System::Object
{
    NAKRI_CLASS(Holder, System::Object)

public:
    System::Object* target;
};

class DerivedHolder : public Holder
{
    NAKRI_CLASS(DerivedHolder, Holder)

public:
    int32_t extra = -1;
};

class Other : public System::Object
{
    NAKRI_CLASS(Other, System::Object)

public:
    int64_t value;
};

// Reference-free: an address kept in it hides nothing from the collector.
class Flat : public System::Object
{
    NAKRI_CLASS(Flat, System::Object)

public:
    int64_t address;
};

// Its finalizer records the tag in the finalizer log.
class Finalizable : public System::Object
{
    NAKRI_CLASS(Finalizable, System::Object)

public:
    int32_t tag;
};

// A finalizer that records its tag, then raises.
class RaisingFinalizable : public Finalizable
{
    NAKRI_CLASS(RaisingFinalizable, Finalizable)
};

class TestException : public System::Exception
{
    NAKRI_CLASS(TestException, System::Exception)
};

struct Vector3
{
    float x, y, z;
};

// What the finalizers of the test classes recorded.
struct FinalizerRecord
{
    int32_t tag;
    std::string threadName;
    std::thread::id thread;
};

class FinalizerLog
{
public:
    static FinalizerLog& Get();

    void Add(const FinalizerRecord& record);
    // Collects and waits (generously) until the tag's finalizer has run.
    bool WaitFor(int32_t tag, FinalizerRecord* record = nullptr);
    bool Contains(int32_t tag);

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<FinalizerRecord> m_Records;
};

// A tag no other test uses in this process.
int32_t NewTag();

// The runtime's reports while it lives.
class ReportCapture
{
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::vector<std::string> Errors();
    // Whether an error contains the text.
    bool HasError(const std::string& text);

private:
    static void Handler(Nakri::ReportKind kind, const char* message, const char* file, int line);
    static ReportCapture* s_Active;

    Nakri::ReportHandler m_Previous;
    std::mutex m_Mutex;
    std::vector<std::string> m_Errors;
};

// Runs body on a new thread attached to the runtime; the thread has ended
// (and detached) when this returns.
void RunOnShortLivedThread(const std::function<void()>& body);

// Collects until done() answers true, a bounded number of times.
bool CollectUntil(const std::function<bool()>& done);

// Whether the handle's target is alive, without leaving its address behind.
bool IsAlive(Nakri::GCHandle handle);

// The messages of the exceptions that reached the unhandled notice in this
// process (tests use messages of their own).
class UnhandledLog
{
public:
    // Registers the log's handler (once per process) and returns the log.
    static UnhandledLog& Get();

    // Waits (generously) until an exception with the message arrived.
    bool WaitFor(const std::string& message);
    size_t CountOf(const std::string& message);

private:
    static void Handler(System::Exception* exception, void* log);

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Messages;
};
} // namespace ManagedTests

NAKRI_DECLARE_VALUE_TYPE(ManagedTests::Vector3);
