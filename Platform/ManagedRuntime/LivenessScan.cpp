/*
 * Walks the managed heap from given roots while the other threads are stopped and hands the
 * matching objects to a callback in batches. Begin makes the state and stops the world, the two
 * ScanFrom calls push roots and drain the work lists, and End delivers the rest and restarts the
 * world. Class records decide how an object's fields are read, and words without a record go
 * through the collector's own block lookup. One visited set serves the whole scan, so overlapping
 * roots and cycles cost nothing extra.
 */
#include "Platform/ManagedRuntime/LivenessScan.h"

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/BoehmGC.h"
#include "Platform/ManagedRuntime/ClassInfo.h"
#include "Platform/ManagedRuntime/ClassMetadata.h"
#include "Platform/ManagedRuntime/FieldInfo.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedHeap.h"
#include "Platform/ManagedRuntime/Object.h"
#include "Platform/ManagedRuntime/Report.h"

#include <sys/mman.h>

#include <cstring>
#include <memory_resource>
#include <unordered_set>
#include <vector>

namespace Nakri
{
namespace
{
// Copies the bytes instead of casting the address, so the read makes no assumption about alignment
// or about the type stored there.
void* ReadWord(const std::byte* address)
{
    void* word;
    std::memcpy(&word, address, sizeof(word));
    return word;
}

// While the world is stopped a stopped thread may hold the allocator's
// locks: the scan's own bookkeeping takes its memory from the system
// directly.
class MappedMemoryResource final : public std::pmr::memory_resource
{
private:
    // The alignment argument can be ignored because a mapping starts on a page boundary.
    void* do_allocate(std::size_t bytes, std::size_t) override
    {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            throw std::bad_alloc();
        return memory;
    }
    void do_deallocate(void* memory, std::size_t bytes, std::size_t) override { munmap(memory, bytes); }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// The first chunk; later ones grow geometrically.
constexpr std::size_t kInitialArenaSize = 1 << 20;
} // namespace

struct LivenessScan::State
{
    // Declaration order matters here: members are destroyed in reverse, so the containers go
    // first, then the arena, which gives its chunks back through mapped. The arena frees nothing
    // before that, so memory dropped by a growing set or vector stays mapped until the state is
    // destroyed.
    MappedMemoryResource mapped;
    std::pmr::monotonic_buffer_resource arena{kInitialArenaSize, &mapped};

    const ClassInfo* filter = nullptr;
    int32_t maxCount = 1;
    LivenessCallback callback = nullptr;
    void* userData = nullptr;
    WorldStopHook afterStart = nullptr;
    bool ended = false;

    // Reserved before the world stops.
    std::vector<System::Object*> batch;
    // Objects and other collector blocks already taken. The allocator is
    // spelled out: a bare &arena would make a set holding that address.
    std::pmr::unordered_set<const void*> visited{std::pmr::polymorphic_allocator<const void*>(&arena)};
    std::pmr::vector<System::Object*> pendingObjects{&arena};
    std::pmr::vector<const std::byte*> pendingBlocks{&arena};

    // Flushing as soon as the batch reaches maxCount keeps it within the reserved capacity, so
    // push_back never reallocates while the world is stopped. With maxCount 3 and 7 matching
    // objects, the callback gets 3 and 3 during the scan and the last 1 from End.
    void Report(System::Object* object)
    {
        batch.push_back(object);
        if (int32_t(batch.size()) >= maxCount)
            Flush();
    }

    void Flush()
    {
        if (batch.empty())
            return;
        // The array is the batch's own storage and is reused after the call, so the callback has
        // to copy any pointers it wants to keep.
        callback(batch.data(), int32_t(batch.size()), userData);
        batch.clear();
    }

    // Marks the object when it is pushed, not when it is scanned, so it enters the list at most
    // once even if many fields refer to it before its turn comes.
    void PushObject(System::Object* object)
    {
        if (object != nullptr && visited.insert(object).second)
            pendingObjects.push_back(object);
    }

    // A word that may point into the collector's heap.
    void PushWord(void* word)
    {
        if (word == nullptr)
            return;
        // GC_base turns a pointer into the middle of a block into the block's start, so interior
        // pointers count as references and all of them meet at one address in visited.
        const std::byte* base = static_cast<const std::byte*>(GC_base(word));
        if (base == nullptr)
            return;
        switch (Detail::GetHeapBlockKind(base, nullptr))
        {
        case Detail::HeapBlockKind::ManagedObject:
        {
            // A free slot starts with the free-list link (or null), a live
            // object with its vtable, which is never collector memory.
            void* first = ReadWord(base);
            if (first != nullptr && GC_base(first) == nullptr)
                PushObject(reinterpret_cast<System::Object*>(const_cast<std::byte*>(base)));
            break;
        }
        // Not a managed object, so it is never reported, but its words may lead to objects and are
        // read later by Drain.
        case Detail::HeapBlockKind::Scanned:
            if (visited.insert(base).second)
                pendingBlocks.push_back(base);
            break;
        case Detail::HeapBlockKind::PointerFree:
        case Detail::HeapBlockKind::None:
            break;
        }
    }

    void ScanWords(const std::byte* start, std::size_t size)
    {
        // Reads whole words only: with 8-byte pointers, a size of 20 gives the words at 0 and 8
        // and leaves out the last 4 bytes.
        for (std::size_t offset = 0; offset + sizeof(void*) <= size; offset += sizeof(void*))
            PushWord(ReadWord(start + offset));
    }

    // A value of a value type at its (unboxed) address.
    void ScanValue(const ClassInfo* valueClass, const std::byte* value)
    {
        if (valueClass->IsReferenceFree())
            return;
        if (valueClass->GetImage() == nullptr)
        {
            ScanWords(value, valueClass->GetElementSize());
            return;
        }
        // Field offsets count from the start of a boxed object, header included. An unboxed value
        // has no header, so the base is moved back by its size; with a 16-byte header, a field at
        // offset 16 lands on the value's first byte. Nothing is read at the shifted base itself.
        const std::byte* boxed = value - System::Object::kHeaderSize;
        for (const FieldInfo* field : valueClass->GetFields())
        {
            if (!field->IsStatic())
                ScanField(field->GetType(), boxed + field->GetOffset());
        }
        ScanUnregistered(valueClass, boxed);
    }

    // A value type lies in place and is scanned at once, recursing only as deep as value types
    // nest. A reference is trusted to point at an object's start, so it skips the block lookup
    // that PushWord makes.
    void ScanField(const ClassInfo* type, const std::byte* address)
    {
        if (type->IsValueType())
            ScanValue(type, address);
        else
            PushObject(static_cast<System::Object*>(ReadWord(address)));
    }

    void ScanUnregistered(const ClassInfo* klass, const std::byte* object);

    void ScanObject(System::Object* object)
    {
        const ClassInfo* klass = object->GetClass();
        // Comes before the reference-free test, since an object with nothing to follow may still
        // match the filter.
        if (filter == nullptr || klass->IsSubclassOf(filter))
            Report(object);
        if (klass->IsReferenceFree())
            return;
        const std::byte* bytes = reinterpret_cast<const std::byte*>(object);
        if (klass->IsArray())
        {
            const System::Array* array = static_cast<const System::Array*>(object);
            const ClassInfo* element = klass->GetElementClass();
            const std::size_t elementSize = element->GetElementSize();
            const std::byte* elements = array->GetElements();
            // Elements lie elementSize bytes apart, so with a size of 24 the element at index 2
            // starts 48 bytes in.
            for (int32_t i = 0; i < array->GetLength(); ++i)
                ScanField(element, elements + std::size_t(i) * elementSize);
            return;
        }
        if (klass->IsValueType())
        {
            ScanValue(klass, bytes + System::Object::kHeaderSize);
            return;
        }
        if (klass->GetImage() == nullptr)
        {
            // Nothing registered: every word after the header.
            std::size_t size = 0;
            // No record gives the extent of the instance, so the collector's block size is used,
            // which may include rounding at the end.
            Detail::GetHeapBlockKind(bytes, &size);
            ScanWords(bytes + System::Object::kHeaderSize, size - System::Object::kHeaderSize);
            return;
        }
        // Each class lists just its own fields, so the parents are walked too. The unregistered
        // words already take the parents into account and are read once, after the loop.
        for (const ClassInfo* owner = klass; owner != nullptr; owner = owner->GetParent())
        {
            for (const FieldInfo* field : owner->GetFields())
            {
                if (!field->IsStatic())
                    ScanField(field->GetType(), bytes + field->GetOffset());
            }
        }
        ScanUnregistered(klass, bytes);
    }

    // Works from explicit lists instead of recursing from object to object, so a long linked list
    // cannot exhaust the native stack. Scanning an entry may add to either list, hence the test of
    // both on each round.
    void Drain()
    {
        while (!pendingObjects.empty() || !pendingBlocks.empty())
        {
            if (!pendingObjects.empty())
            {
                System::Object* object = pendingObjects.back();
                pendingObjects.pop_back();
                ScanObject(object);
                continue;
            }
            const std::byte* block = pendingBlocks.back();
            pendingBlocks.pop_back();
            std::size_t size = 0;
            Detail::GetHeapBlockKind(block, &size);
            ScanWords(block, size);
        }
    }
};

// The words of the instance that no registered field of the class or its
// parents covers; what lies past the instance size in the block is the
// collector's rounding and holds nothing.
void LivenessScan::State::ScanUnregistered(const ClassInfo* klass, const std::byte* object)
{
    for (uint32_t offset : klass->GetUnregisteredWords())
        PushWord(ReadWord(object + offset));
}

LivenessScan::LivenessScan(std::unique_ptr<State> state) : m_State(std::move(state)) {}

LivenessScan::~LivenessScan()
{
    // May still call the callback for the last batch, so the callback's user data must outlive the
    // scan object.
    End();
}

std::unique_ptr<LivenessScan> LivenessScan::Begin(const ClassInfo* filter, int32_t maxCount,
                                                  LivenessCallback callback, void* userData,
                                                  WorldStopHook beforeStop, WorldStopHook afterStart)
{
    // Checked before anything is set up: a negative count would become a huge size in the reserve
    // below.
    if (maxCount < 1 || callback == nullptr)
        NAKRI_ERROR_RETURN(nullptr, "A heap scan needs a callback and a maximum count of at least 1 (got %d)",
                           int(maxCount));
    auto state = std::make_unique<State>();
    state->filter = filter;
    state->maxCount = maxCount;
    state->callback = callback;
    state->userData = userData;
    state->afterStart = afterStart;
    state->batch.reserve(std::size_t(maxCount));
    // Made before the world stops, as a stopped thread may hold malloc's
    // lock; it counts as ended (nothing to restart) until the world stops.
    state->ended = true;
    std::unique_ptr<LivenessScan> scan(new LivenessScan(std::move(state)));
    if (beforeStop != nullptr)
        beforeStop();
    GC_stop_world_external();
    // From here on End has a stopped world to restart. Had anything thrown earlier, the destructor
    // would have found the scan ended and left the world alone.
    scan->m_State->ended = false;
    return scan;
}

// May be called repeatedly between Begin and End; objects reached from an earlier root are not
// reported again. A null root adds nothing, and matches that do not fill a batch wait for a later
// call or End.
void LivenessScan::ScanFromObject(System::Object* root)
{
    if (m_State->ended)
        return;
    m_State->PushObject(root);
    m_State->Drain();
}

void LivenessScan::ScanFromStatics()
{
    if (m_State->ended)
        return;
    for (const Image* image : GetLoadedImages())
    {
        for (const ClassInfo* klass : image->GetClasses())
        {
            for (const FieldInfo* field : klass->GetFields())
            {
                if (field->IsStatic())
                    m_State->ScanField(field->GetType(), static_cast<const std::byte*>(field->GetStaticAddress()));
            }
        }
    }
    // One drain after all static fields are pushed is enough, as the order of the roots does not
    // change what is reached.
    m_State->Drain();
}

void LivenessScan::End()
{
    if (m_State == nullptr || m_State->ended)
        return;
    // Set before the flush, so a callback that calls back into the scan finds it ended, and a
    // second End does nothing.
    m_State->ended = true;
    // The last batch goes out while the world is still stopped, so the callback sees the objects
    // under the same conditions as in earlier batches.
    m_State->Flush();
    GC_start_world_external();
    if (m_State->afterStart != nullptr)
        m_State->afterStart();
}
} // namespace Nakri
