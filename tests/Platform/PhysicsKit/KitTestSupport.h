/*
 * Supplies the collaborators PhysicsKit needs in a test, and a gtest fixture that joins them into
 * one working scene. The fixture gives its allocator and error recorder to the foundation and
 * builds physics, extensions, a material and a scene on top, so memory, errors, pair filtering and
 * events pass through objects a test can inspect. The dispatcher decides where tasks run: inline
 * on the calling thread by default, or on a pool when a test builds another scene. Filter calls
 * are recorded in static state that SetUp clears, while errors and events are fixture members and
 * start empty in each test.
 */
#pragma once

#include "Platform/PhysicsKit/PxPhysicsAPI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kittest
{
using namespace physicskit;

// Seconds per step, so step(50) advances one simulated second.
constexpr PxReal kStep = 0.02f;

// Aligned blocks from the C library, counted; any thread.
class CountingAllocator : public PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        // Relaxed order is enough: the counter guards no other data, so only the atomic add
        // matters.
        m_live.fetch_add(1, std::memory_order_relaxed);
        size_t largest = m_largest.load(std::memory_order_relaxed);
        // A failed exchange reloads largest, so the loop ends either with this size stored or with
        // another thread's size, at least as big, already there.
        while (size > largest && !m_largest.compare_exchange_weak(largest, size, std::memory_order_relaxed))
        {
        }
        // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 1
        // becomes 16, 16 stays 16, 17 becomes 32. m_largest keeps the size as it was asked for.
        return std::aligned_alloc(16, (size + 15) & ~size_t(15));
    }
    void deallocate(void* ptr) override
    {
        // Freeing null is legal and matches no counted block, so it must not lower the count.
        if (ptr != nullptr)
            m_live.fetch_sub(1, std::memory_order_relaxed);
        std::free(ptr);
    }
    long live() const { return m_live.load(); }
    // The largest block asked for since the last reset.
    size_t largest() const { return m_largest.load(); }
    // Leaves the live count alone, so one phase of a test can be measured without upsetting the
    // leak check in TearDown.
    void resetLargest() { m_largest = 0; }

private:
    std::atomic<long> m_live{0};
    std::atomic<size_t> m_largest{0};
};

// Keeps codes and messages in step: both are appended under one lock, so index i in one list
// belongs to index i in the other even when pool workers report.
class RecordingErrors : public PxErrorCallback
{
public:
    void reportError(PxErrorCode::Enum code, const char* message, const char*, int) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes.push_back(code);
        // Stored as a std::string, so the text outlives the buffer the caller passed in.
        m_messages.push_back(message);
    }
    // Returns a copy, which the test can walk while further reports come in.
    std::vector<PxErrorCode::Enum> codes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes;
    }
    std::string last()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages.empty() ? std::string() : m_messages.back();
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_codes.size();
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_codes.clear();
        m_messages.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<PxErrorCode::Enum> m_codes;
    std::vector<std::string> m_messages;
};

// Runs each task at once on the submitting thread.
class InlineDispatcher : public PxCpuDispatcher
{
public:
    // Run and release both finish before this returns, so a task that submits more work nests
    // deeper on the same stack. The task is not touched after release().
    void submitTask(PxBaseTask& task) override
    {
        task.run();
        task.release();
    }
    PxU32 getWorkerCount() const override { return 0; }
};

// A small pool of worker threads; holding it keeps tasks queued.
class PoolDispatcher : public PxCpuDispatcher
{
public:
    // The workers start in the constructor's body, when the queue and flags already have their
    // initial values, so work() cannot read an unset flag.
    explicit PoolDispatcher(int threads = 2)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }
    // Stopping drops no work: a worker leaves only when m_stop is set and the queue is empty, so
    // tasks still queued run before the joins return.
    ~PoolDispatcher() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            m_held = false;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    // Queues the bare pointer and takes no ownership; the task has to stay alive until a worker
    // has released it.
    void submitTask(PxBaseTask& task) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(&task);
        }
        m_wake.notify_one();
    }
    PxU32 getWorkerCount() const override { return static_cast<PxU32>(m_threads.size()); }
    // Affects only tasks still in the queue; one already running finishes. Letting go wakes all
    // workers, because notifications sent during the hold were spent on workers that went back to
    // sleep.
    void hold(bool held)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held = held;
        }
        m_wake.notify_all();
    }
    // Waits until the queue is empty and no task runs.
    bool waitIdle()
    {
        // Gives up with false after 30 seconds, for example when the pool is held with tasks
        // queued. Both conditions count, since a task leaves the queue before it runs.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_idle.wait_for(lock, std::chrono::seconds(30), [this] { return m_queue.empty() && m_running == 0; });
    }
    // For comparison with the thread ids that TestFilter and Events record. The list is filled
    // only in the constructor, so reading it needs no lock.
    std::vector<std::thread::id> ids() const
    {
        std::vector<std::thread::id> out;
        for (const std::thread& t : m_threads)
            out.push_back(t.get_id());
        return out;
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [this] { return m_stop || (!m_held && !m_queue.empty()); });
            // With m_stop set and tasks left, the wait falls through and the loop goes on draining
            // the queue.
            if (m_queue.empty() && m_stop)
                return;
            PxBaseTask* task = m_queue.front();
            m_queue.pop_front();
            // Raised before the lock is dropped, so waitIdle cannot mistake a task that is popped
            // but not yet run for an idle pool.
            ++m_running;
            // The task must run unlocked: it may submit more work, and submitTask would deadlock
            // on this mutex.
            lock.unlock();
            task->run();
            task->release();
            lock.lock();
            // Lowered after release(), so follow-up tasks submitted by run() or release() are
            // already queued and waitIdle sees the chain unbroken.
            --m_running;
            m_idle.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake, m_idle;
    std::deque<PxBaseTask*> m_queue;
    std::vector<std::thread> m_threads;
    int m_running = 0;
    bool m_held = false;
    bool m_stop = false;
};

// The tests' filter: word0 >> 8 adds requested pair flags, word2 bit 0 asks
// continuous contact, shapes sharing a bit of word3 are kept apart.
struct TestFilter
{
    // Static because the scene takes the shader as a plain function pointer with no object behind
    // it; scenes in one test therefore share these records.
    static std::atomic<int> calls;
    static std::mutex mutex;
    static std::vector<std::thread::id> threads;

    static PxFilterFlags Shader(PxFilterObjectAttributes a0, PxFilterData d0, PxFilterObjectAttributes a1,
                                PxFilterData d1, PxPairFlags& flags, const void*, PxU32)
    {
        calls.fetch_add(1);
        {
            std::lock_guard<std::mutex> lock(mutex);
            threads.push_back(std::this_thread::get_id());
        }
        // Values 2 and 3 share a bit and are suppressed; 1 and 2 are not, and a zero word3 never
        // matches. flags is left unwritten on this path.
        if (d0.word3 & d1.word3)
            return PxFilterFlag::eSUPPRESS;
        const bool trigger = PxFilterObjectIsTrigger(a0) || PxFilterObjectIsTrigger(a1);
        // Either shape can ask. With word0 0x400 on one of them, a pair without a trigger gets 0x4
        // | 0x401 = 0x405; the low eight bits of word0 are shifted out.
        flags = ((d0.word0 | d1.word0) >> 8) | (trigger ? 0x414u : 0x401u);
        if ((d0.word2 | d1.word2) & 1)
            flags |= 0x801u;
        return PxFilterFlag::eDEFAULT;
    }
    static void Reset()
    {
        calls = 0;
        std::lock_guard<std::mutex> lock(mutex);
        threads.clear();
    }
};
// Inline lets several test sources include this header and still share one definition of each
// static.
inline std::atomic<int> TestFilter::calls{0};
inline std::mutex TestFilter::mutex;
inline std::vector<std::thread::id> TestFilter::threads;

// Every report, copied.
struct Events : PxSimulationEventCallback
{
    struct Contact
    {
        PxContactPairHeader header;
        // Plain pointers, good for comparing; they must not be followed once the shape is
        // released.
        PxShape* shapes[2];
        PxU16 flags;
        PxPairFlags events;
        std::vector<PxContactPairPoint> points;
    };
    std::vector<PxTriggerPair> triggers;
    std::vector<Contact> contacts;
    std::vector<PxActor*> woken, slept;
    std::vector<PxConstraintInfo> breaks;
    // One entry per contact, trigger or break callback; wake and sleep add none.
    std::vector<std::thread::id> threads;

    void onConstraintBreak(PxConstraintInfo* c, PxU32 n) override
    {
        breaks.insert(breaks.end(), c, c + n);
        threads.push_back(std::this_thread::get_id());
    }
    void onWake(PxActor** a, PxU32 n) override { woken.insert(woken.end(), a, a + n); }
    void onSleep(PxActor** a, PxU32 n) override { slept.insert(slept.end(), a, a + n); }
    void onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 n) override
    {
        threads.push_back(std::this_thread::get_id());
        for (PxU32 i = 0; i < n; ++i)
        {
            Contact c{header, {pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].flags, pairs[i].events, {}};
            // Sized for the announced count first, then cut to the number extractContacts says it
            // wrote.
            c.points.resize(pairs[i].contactCount);
            c.points.resize(pairs[i].extractContacts(c.points.data(), pairs[i].contactCount));
            contacts.push_back(c);
        }
    }
    void onTrigger(PxTriggerPair* p, PxU32 n) override
    {
        threads.push_back(std::this_thread::get_id());
        triggers.insert(triggers.end(), p, p + n);
    }
    void clear()
    {
        triggers.clear();
        contacts.clear();
        woken.clear();
        slept.clear();
        breaks.clear();
        threads.clear();
    }
    // Counts pairs that carry at least one bit of event. With a shape given, it may be on either
    // side of the pair.
    int count(PxPairFlags event, const PxShape* shape = nullptr) const
    {
        int n = 0;
        for (const Contact& c : contacts)
            if ((c.events & event) && (shape == nullptr || c.shapes[0] == shape || c.shapes[1] == shape))
                ++n;
        return n;
    }
};

// Bytes written, then read back from the start.
class MemoryStream : public PxOutputStream, public PxInputStream
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<unsigned char> data) : bytes(std::move(data)) {}
    PxU32 write(const void* src, PxU32 count) override
    {
        const unsigned char* p = static_cast<const unsigned char*>(src);
        bytes.insert(bytes.end(), p, p + count);
        return count;
    }
    PxU32 read(void* dest, PxU32 count) override
    {
        // A read at the end comes up short: with 10 bytes and position 8, asking for 4 yields 2.
        // position stays within the size as long as bytes is not shrunk, so the subtraction cannot
        // wrap.
        const size_t n = std::min<size_t>(count, bytes.size() - position);
        std::copy_n(bytes.data() + position, n, static_cast<unsigned char*>(dest));
        position += n;
        return static_cast<PxU32>(n);
    }
    void rewind() { position = 0; }
    std::vector<unsigned char> bytes;
    size_t position = 0;
};

// Foundation, physics, extensions and one scene at 50 Hz with the test
// filter; torn down in reverse order, checking that nothing leaked.
class KitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The filter's statics outlive a test, so the previous test's calls would otherwise be
        // counted in this one.
        TestFilter::Reset();
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        ASSERT_NE(foundation, nullptr);
        physics = PxCreateBasePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        ASSERT_NE(physics, nullptr);
        ASSERT_TRUE(PxInitExtensions(*physics));
        material = physics->createMaterial(0.6f, 0.6f, 0.0f);
        scene = createScene(inlineDispatcher);
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        // A step still in flight has to be collected before the objects it works on are released.
        if (scene != nullptr && scene->isSimulating())
            scene->fetchResults(true);
        // Scene and material are not released by name; the zero live count below holds only if
        // releasing physics and foundation returns their memory as well.
        PxCloseExtensions();
        physics->release();
        foundation->release();
        EXPECT_EQ(allocator.live(), 0) << "kit memory left over";
    }

    // A test may pass a PoolDispatcher here; it has to outlive the scene's last step. Scenes made
    // this way report into the same events object.
    PxScene* createScene(PxCpuDispatcher& dispatcher)
    {
        PxSceneDesc desc(physics->getTolerancesScale());
        desc.gravity = PxVec3(0.0f, -9.81f, 0.0f);
        desc.filterShader = &TestFilter::Shader;
        desc.cpuDispatcher = &dispatcher;
        desc.flags = PxSceneFlag::eENABLE_CCD | PxSceneFlag::eENABLE_PCM;
        desc.simulationEventCallback = &events;
        return physics->createScene(desc);
    }

    void step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            // ASSERT leaves only this function, so a failed step ends the loop while the calling
            // test carries on, marked as failed.
            ASSERT_TRUE(scene->simulate(kStep));
            ASSERT_TRUE(scene->fetchResults(true));
        }
    }

    PxRigidStatic* addFloor(PxReal top = 0.0f, PxMaterial* floorMaterial = nullptr)
    {
        // The slab is 1 high and its centre lies 0.5 below top, so its upper face is exactly at
        // top.
        PxRigidStatic* floor = physics->createRigidStatic(PxTransform(0.0f, top - 0.5f, 0.0f));
        floor->createShape(PxBoxGeometry(50.0f, 0.5f, 50.0f), floorMaterial ? *floorMaterial : *material);
        scene->addActor(*floor);
        return floor;
    }

    PxRigidDynamic* addBox(const PxVec3& position, PxReal half = 0.5f, PxReal mass = 1.0f, PxU32 word0 = 0)
    {
        PxRigidDynamic* box = physics->createRigidDynamic(PxTransform(position));
        PxShape* shape = box->createShape(PxBoxGeometry(half, half, half), *material);
        // Contacts begin once the gap is below the sum of both shapes' offsets; a small one keeps
        // boxes from reporting contact well before they touch.
        shape->setContactOffset(0.01f);
        shape->setSimulationFilterData(PxFilterData(word0, 0, 0, 0));
        // Comes after createShape because the inertia is worked out from the attached shapes.
        PxRigidBodyExt::setMassAndUpdateInertia(*box, mass);
        scene->addActor(*box);
        return box;
    }

    static PxShape* firstShape(PxRigidActor* actor)
    {
        // Stays null when the actor has no shape.
        PxShape* shape = nullptr;
        actor->getShapes(&shape, 1);
        return shape;
    }

    // These objects are destroyed only after TearDown, which matters because the kit uses them
    // until the foundation is released.
    CountingAllocator allocator;
    RecordingErrors errors;
    InlineDispatcher inlineDispatcher;
    Events events;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxMaterial* material = nullptr;
    PxScene* scene = nullptr;
};
} // namespace kittest
