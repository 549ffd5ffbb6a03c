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
    struct Frames
    {
        uint32_t depth;
        const MethodInfo* methods[kCapacity];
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
} // namespace Nakri
