#pragma once

// Per-thread autorelease pools. A pool pushed on a thread collects the
// objects that the thread autoreleases until it is popped, which releases
// them (newest first; objects autoreleased while it pops are released with
// it). Popping a pool pops the pools pushed after it too. Objects
// autoreleased with no pool pushed go to the thread's base pool, which
// drains when the thread ends.

#include <cstddef>
#include <cstdint>

namespace metal
{
class NSObject;

class AutoreleasePool
{
public:
    // The RAII form: pushes a pool, pops it when it goes.
    AutoreleasePool() : m_Token(Push()) {}
    ~AutoreleasePool() { Pop(m_Token); }
    AutoreleasePool(const AutoreleasePool&) = delete;
    AutoreleasePool& operator=(const AutoreleasePool&) = delete;

    typedef size_t Token;
    static Token Push();
    // A token of a pool already popped does nothing.
    static void Pop(Token token);

    // The calling thread's innermost pool takes one reference of the object.
    static void Add(NSObject* object);
    // Objects waiting in the calling thread's pools (tests).
    static size_t PendingCount();
    // Pools pushed and popped by every thread of the process so far (tests).
    static uint64_t PushedCount();
    static uint64_t PoppedCount();

private:
    Token m_Token;
};
} // namespace metal
