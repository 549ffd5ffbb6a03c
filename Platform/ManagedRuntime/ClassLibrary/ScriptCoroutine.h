#pragma once

// Script coroutines: a C++20 coroutine whose frame lives in scanned
// collector memory, seen by managed code as an IEnumerator. A script writes
//
//     Nakri::ScriptCoroutine Blink() { co_yield WaitForSeconds::New(1.0f); ... }
//     System::Collections::IEnumerator* Start() { return Blink(); }
//
// MoveNext resumes the body up to its next co_yield (false once it has
// returned); Current is the last yielded object. Locals hold only managed
// references and plain values: the frame is destroyed when the body ends or
// by the iterator's finalizer on the finalizer thread.

#include "Platform/ManagedRuntime/ClassLibrary/Enumerator.h"

#include <coroutine>
#include <cstddef>

namespace Nakri
{
class ImageBuilder;

class CoroutineIterator : public System::Collections::IEnumerator
{
    NAKRI_CLASS(CoroutineIterator, System::Collections::IEnumerator)

public:
    // An exception raised by the body ends it and goes on to the caller.
    bool MoveNext() override;
    System::Object* get_Current() override { return m_Current; }

    static void Finalize(System::Object* object);
    static void Register(ImageBuilder& image);

private:
    friend class ScriptCoroutine;

    // The frame's address keeps the frame reachable; null once destroyed.
    void* m_Frame = nullptr;
    System::Object* m_Current = nullptr;
};

class ScriptCoroutine
{
public:
    struct promise_type
    {
        CoroutineIterator* iterator = nullptr;

        static void* operator new(std::size_t size) noexcept;
        static void operator delete(void* frame) noexcept;
        static ScriptCoroutine get_return_object_on_allocation_failure() noexcept { return ScriptCoroutine(nullptr); }

        ScriptCoroutine get_return_object() noexcept;
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(System::Object* value) noexcept
        {
            if (iterator != nullptr)
                iterator->m_Current = value;
            return {};
        }
        void return_void() noexcept {}
        // The exception leaves through the resuming MoveNext.
        void unhandled_exception() { throw; }
    };

    // Null when the frame or the iterator could not be allocated.
    operator System::Collections::IEnumerator*() const { return m_Iterator; }
    CoroutineIterator* GetIterator() const { return m_Iterator; }

private:
    explicit ScriptCoroutine(CoroutineIterator* iterator) : m_Iterator(iterator) {}

    CoroutineIterator* m_Iterator;
};
} // namespace Nakri
