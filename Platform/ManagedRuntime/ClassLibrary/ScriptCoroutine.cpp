/*
 * Drives a C++ coroutine through a managed iterator. Calling the coroutine allocates its frame
 * through promise_type, get_return_object ties that frame to a new CoroutineIterator, and each
 * MoveNext resumes it by one step. The initial suspend holds the body back, so none of it runs
 * before the first MoveNext.
 */
#include "Platform/ManagedRuntime/ClassLibrary/ScriptCoroutine.h"

#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/Thread.h"

namespace Nakri
{
constinit ClassInfo CoroutineIterator::s_Class{DescribeClass<CoroutineIterator>(
    "Nakri.CompilerServices", "CoroutineIterator", kClassNoFlags, &CoroutineIterator::Finalize)};

namespace
{
using Frame = std::coroutine_handle<ScriptCoroutine::promise_type>;

// Destroys the frame once, whoever gets there first.
void DestroyFrame(void*& frame)
{
    void* address = frame;
    frame = nullptr;
    if (address != nullptr)
        Frame::from_address(address).destroy();
}
} // namespace

bool CoroutineIterator::MoveNext()
{
    if (m_Frame == nullptr)
        return false;
    const Frame frame = Frame::from_address(m_Frame);
    // The guard also acts when resume throws: an exception leaving unhandled_exception puts the
    // coroutine at its final suspend point, so done() is true and the frame is destroyed on that
    // path too.
    struct EndGuard
    {
        CoroutineIterator* self;
        Frame frame;
        ~EndGuard()
        {
            if (frame.done())
                DestroyFrame(self->m_Frame);
        }
    } guard{this, frame};
    frame.resume();
    // The result is computed before the guard's destructor runs, so done() still reads a live
    // frame.
    return !frame.done();
}

void CoroutineIterator::Finalize(System::Object* object)
{
    DestroyFrame(static_cast<CoroutineIterator*>(object)->m_Frame);
}

void CoroutineIterator::Register(ImageBuilder& image)
{
    image.Class<CoroutineIterator>()
        .TypeAttributes(kTypeNotPublic | kTypeSealed)
        .Method<&CoroutineIterator::MoveNext>("MoveNext", kMethodPublic | kMethodVirtual)
        .Method<&CoroutineIterator::get_Current>("get_Current", kMethodPublic | kMethodVirtual);
}

void* ScriptCoroutine::promise_type::operator new(std::size_t size) noexcept
{
    // A null result makes the coroutine call return get_return_object_on_allocation_failure(),
    // which carries a null iterator.
    return Nakri::Detail::AttachBeforeAllocation() ? GC_MALLOC(size) : nullptr;
}

void ScriptCoroutine::promise_type::operator delete(void* frame) noexcept
{
    GC_FREE(frame);
}

ScriptCoroutine ScriptCoroutine::promise_type::get_return_object() noexcept
{
    iterator = static_cast<CoroutineIterator*>(CoroutineIterator::StaticClass()->New());
    if (iterator != nullptr)
        iterator->m_Frame = Frame::from_promise(*this).address();
    return ScriptCoroutine(iterator);
}
} // namespace Nakri
