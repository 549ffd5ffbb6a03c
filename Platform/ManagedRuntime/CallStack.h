#pragma once

#include <cstdint>
#include <vector>

namespace Nakri
{
class MethodInfo;

// The calling thread's stack of entered managed methods, pushed by invoker
// thunks and API wrappers: what stack traces are made from. Frames past the
// capacity are counted but not recorded.
class CallStack
{
public:
    static constexpr uint32_t kCapacity = 256;

    // Innermost last.
    static std::vector<const MethodInfo*> GetEnteredMethods();
    static uint32_t GetDepth();

    static void Push(const MethodInfo* method)
    {
        Frames& frames = s_Frames;
        if (frames.depth < kCapacity)
            frames.methods[frames.depth] = method;
        ++frames.depth;
    }
    static void Pop() { --s_Frames.depth; }

private:
    friend class EnteredMethodRun;
    struct Frames
    {
        uint32_t depth;
        // One more than recorded: where EnteredMethodRun writes a frame past
        // the capacity, never read.
        const MethodInfo* methods[kCapacity + 1];
    };
    // Initial-exec: the runtime is linked into the program, and the hot path
    // of every managed call reads this.
    static thread_local constinit Frames s_Frames __attribute__((tls_model("initial-exec")));
};

// A method entered for the scope's lifetime, also when it is left by a raise.
class EnteredMethod
{
public:
    explicit EnteredMethod(const MethodInfo* method) { CallStack::Push(method); }
    ~EnteredMethod() { CallStack::Pop(); }
    EnteredMethod(const EnteredMethod&) = delete;
    EnteredMethod& operator=(const EnteredMethod&) = delete;
};

// Methods entered one after another at the same depth, each for one call
// (the listeners an event calls in turn), cheaper than a push and pop around
// each: Enter puts the method in place of the run's previous one, Leave takes
// it off; a call that enters methods of its own comes after a Leave. The run
// leaves the depth as found, also when a call raises.
class EnteredMethodRun
{
public:
    EnteredMethodRun()
        : m_Frames(CallStack::s_Frames), m_Depth(m_Frames.depth),
          m_Slot(&m_Frames.methods[m_Depth < CallStack::kCapacity ? m_Depth : CallStack::kCapacity])
    {
    }
    ~EnteredMethodRun() { m_Frames.depth = m_Depth; }
    EnteredMethodRun(const EnteredMethodRun&) = delete;
    EnteredMethodRun& operator=(const EnteredMethodRun&) = delete;

    void Enter(const MethodInfo* method)
    {
        *m_Slot = method;
        m_Frames.depth = m_Depth + 1;
    }
    void Leave() { m_Frames.depth = m_Depth; }

private:
    CallStack::Frames& m_Frames;
    uint32_t m_Depth;
    const MethodInfo** m_Slot;
};
} // namespace Nakri
