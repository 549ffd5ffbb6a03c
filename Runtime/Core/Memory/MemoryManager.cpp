/*
 * Routes labelled allocations, and the global operator new and delete, to one of several
 * allocators picked from a label table. The manager and the allocators it builds live in a static
 * arena, so creating them needs no heap. Before the main thread's set-up and after its shutdown,
 * requests go to a fallback allocator; in between, m_Active opens the table, the per-thread
 * temporary allocator and the custom slots. Freeing asks the label's allocator first and, for
 * labels past the temporary ones, searches by address if that allocator refuses the block.
 * StartMemoryManager and StopMemoryManager bracket the active period and belong on the main
 * thread.
 */
#include "Runtime/Core/Memory/MemoryManager.h"

#include "Runtime/Core/Allocator/BaseAllocator.h"
#include "Runtime/Core/Allocator/CorvaDefaultAllocator.h"
#include "Runtime/Core/Allocator/DebugAllocator.h"
#include "Runtime/Core/Allocator/DynamicHeapAllocator.h"
#include "Runtime/Core/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Core/Allocator/LowLevelAllocator.h"
#include "Runtime/Core/Allocator/StackAllocator.h"
#include "Runtime/Core/Allocator/TLSAllocator.h"
#include "Runtime/Core/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Threads/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// GetMemLabelName indexes this directly by label value, so the order has to match the label
// enumeration. Inserting a label in one and not the other shifts the names of those after it.
const char* const kMemLabelNames[kMemLabelCount] = {"TempLabels",
                                                    "TempAlloc",
                                                    "TempJobAlloc",
                                                    "TempOverflow",
                                                    "RegularLabels",
                                                    "Default",
                                                    "Permanent",
                                                    "Log",
                                                    "NewDelete",
                                                    "MallocFree",
                                                    "Thread",
                                                    "PVS",
                                                    "Manager",
                                                    "DynamicGeometry",
                                                    "VertexData",
                                                    "ImmediateGeometry",
                                                    "Geometry",
                                                    "BatchedGeometry",
                                                    "Particles",
                                                    "Texture",
                                                    "Shader",
                                                    "Material",
                                                    "TextureCache",
                                                    "GfxDevice",
                                                    "GfxThread",
                                                    "Animation",
                                                    "Audio",
                                                    "AudioData",
                                                    "AudioProcessing",
                                                    "AudioTemp",
                                                    "FMOD",
                                                    "FMODStream",
                                                    "FMODSample",
                                                    "FMODExtraDSP",
                                                    "Font",
                                                    "Physics",
                                                    "Physics2D",
                                                    "Serialization",
                                                    "Input",
                                                    "IO",
                                                    "IO2",
                                                    "ThreadStack",
                                                    "JobScheduler",
                                                    "TextAsset",
                                                    "GarbageCollector",
                                                    "GLib",
                                                    "GLibImage",
                                                    "Mono",
                                                    "MonoCode",
                                                    "ScriptingNativeRuntime",
                                                    "BaseObject",
                                                    "Resource",
                                                    "Renderer",
                                                    "Transform",
                                                    "File",
                                                    "Network",
                                                    "WebCam",
                                                    "Profiler",
                                                    "MemoryProfiler",
                                                    "MemoryProfilerString",
                                                    "Culling",
                                                    "Skinning",
                                                    "Terrain",
                                                    "TerrainPhysics",
                                                    "Shadow",
                                                    "STL",
                                                    "String",
                                                    "StaticString",
                                                    "DynamicArray",
                                                    "HashMap",
                                                    "UTF16String",
                                                    "Utility",
                                                    "Curl",
                                                    "PoolAlloc",
                                                    "AI",
                                                    "TypeTree",
                                                    "ScriptManager",
                                                    "Substance",
                                                    "Sprites",
                                                    "SpriteAtlas",
                                                    "GI",
                                                    "Linkra",
                                                    "ClusterRenderer",
                                                    "ClusterInput",
                                                    "Director",
                                                    "GPUMemory",
                                                    "CloudService",
                                                    "WebRequest",
                                                    "VR",
                                                    "SceneManager",
                                                    "Video",
                                                    "LazyScriptCache",
                                                    "Speech",
                                                    "SceneLoad",
                                                    "ManagedAttributeManager",
                                                    "iOSReplayKit",
                                                    "NativeArray",
                                                    "ScreenCapture",
                                                    "Camera",
                                                    "Test",
                                                    "EditorGui",
                                                    "EditorUtility",
                                                    "VersionControl",
                                                    "UndoBuffer",
                                                    "Undo",
                                                    "AssetDatabase",
                                                    "AssetUsage",
                                                    "StreamingManager",
                                                    "PreviewImage",
                                                    "AssetImporter",
                                                    "RestService",
                                                    "FBXImporter",
                                                    "EditorGi",
                                                    "Yaml",
                                                    "Reserved114",
                                                    "CorvaConnect",
                                                    "WebViewCallback",
                                                    "Reserved117",
                                                    "DrivenProperties",
                                                    "Reserved119",
                                                    "WebSocketClient",
                                                    "Bootstrap",
                                                    "PSP2GXMBuffers",
                                                    "PSP2GXMVertexData",
                                                    "PS4ShaderUcode",
                                                    "WinRTTLS",
                                                    "XboxOneGpuOnionMemory",
                                                    "XboxOneGpuGarlicMemory",
                                                    "WiiUMP4",
                                                    "CafeOSDynLoad",
                                                    "InvalidAlloc",
                                                    "SketchUp",
                                                    "SpatialMapping",
                                                    "GestureRecognition",
                                                    "HolographicPersistence",
                                                    "HolographicSharing",
                                                    "HolographicAnchors",
                                                    "AssetReference"};

typedef DynamicHeapAllocator<LowLevelAllocator> FallbackAllocator;
typedef CorvaDefaultAllocator<LowLevelAllocator> DefaultAllocator;
typedef TLSAllocator<StackAllocator> ThreadTempAllocator;

// Rounds up to a multiple of 64, the alignment of s_Arena, so each object starts on a 64-byte
// boundary. A size of 100 gives (100 + 63) & ~63 = 128, while 64 stays 64.
constexpr size_t ArenaSlot(size_t size)
{
    return (size + 63) & ~size_t(63);
}

// The manager and every allocator it builds itself, one after another.
constexpr size_t kArenaSize = ArenaSlot(sizeof(MemoryManager)) + ArenaSlot(sizeof(FallbackAllocator)) +
                              ArenaSlot(sizeof(DebugAllocator)) + 4 * ArenaSlot(sizeof(DefaultAllocator)) +
                              ArenaSlot(sizeof(ThreadsafeLinearAllocator)) +
                              ArenaSlot(sizeof(IphoneNewLabelAllocator)) + ArenaSlot(sizeof(ThreadTempAllocator));

// Constant-initialised together with the two variables below, so operator new already works when
// static initialisers of other files call it.
alignas(64) constinit unsigned char s_Arena[kArenaSize] = {};
// Bytes handed out so far. It only grows: a slot is not reused even after ThreadCleanup has
// destroyed the allocator in it.
constinit size_t s_ArenaUsed = 0;
// Null until the first GetMemoryManager call and never cleared later, so deletes that come after
// shutdown still find a manager.
constinit MemoryManager* s_Manager = nullptr;

// Hands out the next slot by moving s_ArenaUsed forward. kArenaSize must have a term for each
// object built here, such as the four DefaultAllocator slots; an extra allocator without its own
// term can end in the trap.
void* ArenaAllocate(size_t size)
{
    const size_t slot = ArenaSlot(size);
    if (s_ArenaUsed + slot > kArenaSize)
        __builtin_trap();
    void* p = s_Arena + s_ArenaUsed;
    s_ArenaUsed += slot;
    return p;
}

// The result must not be passed to delete, as it does not come from a heap; ThreadCleanup calls
// the destructors by hand.
template <class T, class... Args> T* ArenaNew(Args... args)
{
    return new (ArenaAllocate(sizeof(T))) T(args...);
}

// Gives at least 16 and otherwise rounds up to a multiple of 16: 1 gives (0 | 15) + 1 = 16, 17
// gives (16 | 15) + 1 = 32, and 32 stays 32.
inline size_t RoundAlignment(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}

// Room for the largest alignment and header any allocator adds.
inline bool SizeOverflows(size_t size, size_t alignment, uint32_t options)
{
    size_t total;
    // The first sum adds the worst-case padding: size 100 with alignment 32 gives 131. An
    // alignment of 0 wraps to all ones here, so with any non-zero size it is refused as an
    // overflow; callers have to pass at least 1.
    if (__builtin_add_overflow(size, (alignment - 1) | 15, &total) || __builtin_add_overflow(total, 65537, &total))
    {
        // The option changes only the flags of the report; the caller sees a refusal either way.
        LogReport((options & kAllocateOptionReturnNullIfOutOfMemory) ? 0x200 : 0x11, "Overflow in memory allocator.");
        return true;
    }
    return false;
}
} // namespace

const char* GetMemLabelName(MemLabel label)
{
    // Custom labels lie past the table and share one name with negative values.
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemLabelNames[label];
}

// Leaves the manager able to serve requests at once through the fallback allocator alone; the
// other allocators come later, in InitializeMainThreadAllocators. Nothing in here may allocate
// through operator new, because s_Manager is still null and GetMemoryManager would start building
// another manager.
MemoryManager::MemoryManager()
    : m_NumAllocators(0), m_AllocatorsInitialized(false), m_Active(false), m_DebugMode(false),
      m_ThreadTempAllocator(nullptr), m_FallbackAllocator(nullptr), m_NextFreeCustomAllocator(0)
{
    for (BaseAllocator*& allocator : m_Allocators)
        allocator = nullptr;
    for (LabelRow& row : m_Labels)
        row = LabelRow{nullptr, 0};
    m_FallbackAllocator = ArenaNew<FallbackAllocator>(size_t(0x100000), size_t(0), true,
                                                      static_cast<LowLevelAllocator*>(nullptr), "ALLOC_FALLBACK");
    // Each free slot holds the index of the next one, so slot 0 holds 1 and slot 1 holds 2. These
    // values never exceed kMaxCustomAllocators, which lets a larger value be recognised as an
    // allocator's address.
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomAllocators[i] = static_cast<uintptr_t>(i + 1);
    // With no null row left, a label looked up before set-up still yields an allocator.
    for (LabelRow& row : m_Labels)
        row.allocator = m_FallbackAllocator;
}

// Builds the manager on first use, which may be the first operator new of the program. It is not a
// static object with a destructor, so it outlives the static destructors that still free memory at
// exit.
MemoryManager& GetMemoryManager()
{
    if (__builtin_expect(s_Manager == nullptr, 0))
    {
        // The manager's slot is taken before its constructor runs, because the constructor takes
        // the next one for the fallback allocator.
        void* storage = ArenaAllocate(sizeof(MemoryManager));
        s_Manager = new (storage) MemoryManager();
    }
    return *s_Manager;
}

namespace
{
// For the allocation wrappers below: the made manager without a call, as
// code built position-independent does not inline an exported function.
inline MemoryManager& Manager()
{
    if (__builtin_expect(s_Manager != nullptr, 1))
        return *s_Manager;
    return GetMemoryManager();
}
} // namespace

// Registration order has meaning: debug mode expects its allocator at index 0, the address search
// goes from the front, and shutdown destroys from the back. The fallback allocator is deliberately
// handled outside this list.
void MemoryManager::RegisterAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators >= kMaxRegisteredAllocators)
        __builtin_trap();
    m_Allocators[m_NumAllocators++] = allocator;
}

// Builds the allocators and fills the label table. Requests made meanwhile, for instance by the
// command line lookups, still go to the fallback allocator because m_Active is false; blocks
// obtained that way are later found again by address.
void MemoryManager::InitializeMainThreadAllocators()
{
    if (HasCommandLineArgument("debugallocator"))
    {
        DebugAllocator* debug = ArenaNew<DebugAllocator>("ALLOC_DEBUG");
        debug->SetProtectionMode(
            DebugAllocator::ProtectionModeFromOption(GetFirstCommandLineValue("debugallocator").c_str()));
        // Must be the first registration, since in debug mode the label lookups return
        // m_Allocators[0] without consulting the table.
        RegisterAllocator(debug);
        for (LabelRow& row : m_Labels)
            row.allocator = debug;
        m_DebugMode = true;
    }
    else if (!m_DebugMode)
    {
        // Every row first gets the default allocator, and the blocks below then override single
        // labels. A label not named below therefore stays with the default one.
        BaseAllocator* defaultAllocator = ArenaNew<DefaultAllocator>("ALLOC_DEFAULT");
        RegisterAllocator(defaultAllocator);
        for (LabelRow& row : m_Labels)
            row.allocator = defaultAllocator;

        // Serves the label that ThreadInitialize also gives to the main thread's stack allocator
        // for its overflow.
        BaseAllocator* tempJob = ArenaNew<ThreadsafeLinearAllocator>(int32_t(0x40000), int32_t(64), "ALLOC_TEMP_JOB");
        RegisterAllocator(tempJob);
        m_Labels[kMemTempJobAlloc].allocator = tempJob;

        BaseAllocator* newDelete = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete");
        RegisterAllocator(newDelete);
        m_Labels[kMemNewDelete].allocator = newDelete;

        BaseAllocator* gameObject = ArenaNew<DefaultAllocator>("ALLOC_GAMEOBJECT");
        RegisterAllocator(gameObject);
        m_Labels[kMemBaseObject].allocator = gameObject;

        BaseAllocator* gfx = ArenaNew<DefaultAllocator>("ALLOC_GFX");
        RegisterAllocator(gfx);
        for (MemLabel label : {kMemDynamicGeometry, kMemVertexData, kMemImmediateGeometry, kMemGeometry,
                               kMemBatchedGeometry, kMemTexture})
            m_Labels[label].allocator = gfx;

        BaseAllocator* profiler = ArenaNew<DefaultAllocator>("ALLOC_PROFILER");
        RegisterAllocator(profiler);
        for (MemLabel label : {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString})
            m_Labels[label].allocator = profiler;

        // Undoes the loop above for this label, so outside debug mode its blocks come from the
        // fallback allocator before, during and after the active period.
        m_Labels[kMemBootstrap].allocator = m_FallbackAllocator;
    }

    // Built in debug mode too, because Allocate and Deallocate call it for TempAlloc without
    // testing the mode.
    m_ThreadTempAllocator = ArenaNew<ThreadTempAllocator>("ALLOC_TEMP_THREAD");
    // The second value is the substitute that ResolveLabel returns, so resolving TempAlloc yields
    // TempJobAlloc.
    m_Labels[kMemTempAlloc] = LabelRow{m_ThreadTempAllocator, kMemTempJobAlloc};
    // Registered last, which keeps the debug allocator at index 0 and makes this the first one
    // destroyed at shutdown.
    RegisterAllocator(m_ThreadTempAllocator);

    // Set only when the table is complete, as m_Active sends requests to it. This first flag stays
    // true after shutdown, so the set is built once and the arena needs room for one set only.
    m_AllocatorsInitialized = true;
    m_Active = true;
}

// True only if the label maps to a slot inside the array and that slot holds an address. A free
// slot holding the index 4, for example, fails the last comparison.
bool MemoryManager::IsCustomSlotAllocator(MemLabel label) const
{
    const int slot = label - kMemFirstCustomLabel;
    return slot >= 0 && slot < kMaxCustomAllocators && m_CustomAllocators[slot] > uintptr_t(kMaxCustomAllocators);
}

// Unlike RoutedAllocator, this answers null for a negative label or an empty custom slot and logs
// nothing, so callers have to test the result.
BaseAllocator* MemoryManager::GetAllocator(MemLabel label) const
{
    if (label < 0)
        return nullptr;
    if (label >= kMemLabelCount)
    {
        if (!IsCustomSlotAllocator(label))
            return nullptr;
        return reinterpret_cast<BaseAllocator*>(m_CustomAllocators[label - kMemFirstCustomLabel]);
    }
    // Debug mode replaces the table only; a custom label has already returned its own allocator
    // above.
    if (m_DebugMode)
        return m_Allocators[0];
    return m_Labels[label].allocator;
}

// The allocator a request under label (above 3) goes to. A label whose
// custom slot holds no allocator is served by the default row instead of
// reading the slot's free-list index as a pointer.
inline BaseAllocator* MemoryManager::RoutedAllocator(MemLabel label) const
{
    // The unsigned cast folds two tests into one: label -1 becomes 4294967295 and fails the same
    // comparison as a label past the table. Callers check m_Active first, because after shutdown
    // m_Allocators[0] is null.
    if (__builtin_expect(static_cast<uint32_t>(label) >= uint32_t(kMemLabelCount), 0))
        return OutOfTableAllocator(label);
    if (m_DebugMode)
        return m_Allocators[0];
    return m_Labels[label].allocator;
}

BaseAllocator* MemoryManager::OutOfTableAllocator(MemLabel label) const
{
    // The range test comes first so that a negative label goes straight to the report.
    if (label >= kMemLabelCount && IsCustomSlotAllocator(label))
        return reinterpret_cast<BaseAllocator*>(m_CustomAllocators[label - kMemFirstCustomLabel]);
    LogReportFormat(0x1, 0, "Memory label %d has no allocator; using the default allocator.", label);
    // This cannot recurse further, since kMemDefault lies inside the table.
    return RoutedAllocator(kMemDefault);
}

// A substitute of 0 means there is none, so label 0 can never be a substitute. Custom and negative
// labels come back unchanged.
MemLabel MemoryManager::ResolveLabel(MemLabel label) const
{
    if (label >= 0 && label < kMemLabelCount && m_Labels[label].substitute != 0)
        return m_Labels[label].substitute;
    return label;
}

// Normalises size and alignment, then picks the allocator by state and label. It returns null on
// overflow or exhaustion; without the return-null option, exhaustion is also reported through
// OutOfMemoryError.
void* MemoryManager::Allocate(size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file,
                              int32_t line)
{
    // A zero-byte request still gets a real block that can be freed like any other.
    if (size == 0)
        size = 1;
    if (__builtin_expect(SizeOverflows(size, alignment, options), 0))
        return nullptr;
    // Done after the overflow check, which has already established that the rounding cannot wrap.
    alignment = RoundAlignment(alignment);
    if (__builtin_expect(!m_Active, 0))
        return m_FallbackAllocator->Allocate(size, alignment);

    if (label == kMemTempAlloc)
    {
        // Null from the temporary allocator is not an error yet: the request starts over as
        // TempOverflow, which goes through the table. Deallocate follows the same two steps, so
        // both have to change together.
        if (void* p = m_ThreadTempAllocator->Allocate(size, alignment))
            return p;
        return Allocate(size, alignment, kMemTempOverflow, options, file, line);
    }
    void* p = RoutedAllocator(label)->Allocate(size, alignment);
    // With the option set, the caller handles the failure and nothing is logged. OutOfMemoryError
    // relies on this for its own buffer.
    if (__builtin_expect(p == nullptr, 0) && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
        OutOfMemoryError(size, alignment, label, line, file);
    return p;
}

// Frees p under the label it was allocated with. For labels past TempOverflow a wrong label still
// works, at the cost of an address search; the first four labels get no such second chance.
void MemoryManager::Deallocate(void* p, MemLabel label)
{
    if (p == nullptr)
        return;
    // Outside the active period labels say nothing about the owner, so the block is looked up by
    // address.
    if (__builtin_expect(!m_Active, 0))
    {
        DeallocateByPointer(p);
        return;
    }
    if (label == kMemTempAlloc)
    {
        // A refusal means the block did not fit the temporary allocator when it was requested and
        // went to TempOverflow, as in Allocate.
        if (m_ThreadTempAllocator->TryDeallocate(p))
            return;
        label = kMemTempOverflow;
    }
    // The temporary labels skip the ownership question and hand p straight to their allocator, so
    // p must really belong to it.
    if (label >= 0 && label <= kMemTempOverflow)
    {
        (m_DebugMode ? m_Allocators[0] : m_Labels[label].allocator)->Deallocate(p);
        return;
    }
    // The block can belong elsewhere, for example one allocated with operator new before set-up
    // and deleted after it: it came from the fallback allocator, while NewDelete now has its own.
    if (!RoutedAllocator(label)->TryDeallocate(p))
        DeallocateByPointer(p);
}

// Follows realloc, with labels: a null p allocates and size 0 frees. When p belongs to a different
// allocator than the label's, the contents move to a new block under the label.
void* MemoryManager::Reallocate(void* p, size_t size, size_t alignment, MemLabel label, uint32_t options,
                                const char* file, int32_t line)
{
    // Tested before the size, so a null p with size 0 yields a small block rather than null.
    if (p == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(p, label);
        return nullptr;
    }
    // Refused before p is touched, so the old block remains valid and still belongs to the caller.
    if (SizeOverflows(size, alignment, options))
        return nullptr;
    alignment = RoundAlignment(alignment);
    if (!m_Active)
        return m_FallbackAllocator->Reallocate(p, size, alignment);

    if (label >= 0 && label <= kMemTempOverflow)
    {
        const bool threadHasStack = m_ThreadTempAllocator->IsAssigned();
        BaseAllocator* allocator = label == kMemTempAlloc ? m_ThreadTempAllocator
                                   : m_DebugMode          ? m_Allocators[0]
                                                          : m_Labels[label].allocator;
        if (void* q = allocator->Reallocate(p, size, alignment))
            return q;
        // The retry happens at most once, since TempOverflow matches neither test. For TempAlloc
        // it applies only if the thread had no stack allocator when asked above; with one, null is
        // the final answer.
        if (label == kMemTempLabels || (label == kMemTempAlloc && !threadHasStack))
            return Reallocate(p, size, alignment, kMemTempOverflow, options, file, line);
        if ((options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            OutOfMemoryError(size, alignment, label, line, file);
        return nullptr;
    }

    BaseAllocator* allocator = RoutedAllocator(label);
    // Ownership is checked because an allocator can resize only its own blocks, and p may date
    // from before set-up or from another label.
    if (allocator->Contains(p))
    {
        void* q = allocator->Reallocate(p, size, alignment);
        if (q == nullptr && (options & kAllocateOptionReturnNullIfOutOfMemory) == 0)
            OutOfMemoryError(size, alignment, label, line, file);
        return q;
    }

    // The block belongs to another allocator.
    void* q = Allocate(size, alignment, label, options, file, line);
    // The old block has not been freed yet, so after a failure the caller still owns p and its
    // contents.
    if (q == nullptr)
        return nullptr;
    if (BaseAllocator* owner = GetAllocatorContainingPtr(p))
    {
        const size_t oldSize = owner->GetBlockSize(p);
        // Copies the smaller of the two sizes: going from 100 to 40 bytes copies 40, going from 40
        // to 100 copies 40 and leaves the rest unset.
        memcpy(q, p, oldSize < size ? oldSize : size);
    }
    // Only after the copy, which reads from p.
    DeallocateByPointer(p);
    return q;
}

// Finds an owner by asking the allocators in turn: registered ones, the fallback, custom slots,
// and the thread temporary allocator. It is the slow path, used when a label cannot tell. Null
// means that none of them claims p.
BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* p)
{
    for (int i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* allocator = m_Allocators[i];
        if (allocator->IsAssigned() && allocator->Contains(p))
            return allocator;
    }
    // Asked separately because the fallback allocator is never registered.
    if (m_FallbackAllocator->Contains(p))
        return m_FallbackAllocator;
    {
        ScopedLock lock(m_CustomAllocatorMutex);
        for (int slot = 0; slot < kMaxCustomAllocators; ++slot)
        {
            // The same test as in IsCustomSlotAllocator; without it a free-list index would be
            // called as an allocator.
            if (m_CustomAllocators[slot] > uintptr_t(kMaxCustomAllocators))
            {
                BaseAllocator* allocator = reinterpret_cast<BaseAllocator*>(m_CustomAllocators[slot]);
                if (allocator->Contains(p))
                    return allocator;
            }
        }
    }
    // The loop above passes over this allocator when IsAssigned is false, so it is asked once more
    // without that condition.
    if (m_ThreadTempAllocator != nullptr && m_ThreadTempAllocator->Contains(p))
        return m_ThreadTempAllocator;
    return nullptr;
}

void MemoryManager::DeallocateByPointer(void* p)
{
    if (p == nullptr)
        return;
    // A block without an owner goes to the C library's free, but only while active. Otherwise it
    // is left alone, as it may come from an allocator that shutdown has already destroyed, and
    // free accepts only pointers from the C heap.
    if (BaseAllocator* owner = GetAllocatorContainingPtr(p))
        owner->Deallocate(p);
    else if (m_Active)
        free(p);
}

// Prepares the calling thread, giving it a stack allocator of temporarySize bytes for TempAlloc.
// On the main thread the first call also builds all allocators, so it has to come before other
// threads ask for a stack.
void MemoryManager::ThreadInitialize(size_t temporarySize)
{
    if (CurrentThreadIsMainThread() && !m_AllocatorsInitialized)
        InitializeMainThreadAllocators();
    // In debug mode threads get no stack allocator; before set-up and after
    // shutdown there is no temporary allocator to hand one to.
    if (m_DebugMode || m_ThreadTempAllocator == nullptr)
        return;
    // Comes from the Manager label, not the arena, because the number of threads is not known in
    // advance. If this fails, the thread simply goes on without a stack allocator.
    void* storage = Allocate(sizeof(StackAllocator), 16, kMemManager, 0, "", 0);
    if (storage == nullptr)
        return;
    // The main thread's stack gets TempJobAlloc for its overflow; other threads get TempOverflow,
    // the label Allocate also turns to.
    const MemLabel overflowLabel = CurrentThreadIsMainThread() ? kMemTempJobAlloc : kMemTempOverflow;
    StackAllocator* stack = new (storage) StackAllocator(temporarySize, overflowLabel, "ALLOC_TEMP_THREAD");
    m_ThreadTempAllocator->ThreadInitialize(stack);
}

// Called by each thread as it ends. For a worker only the first loop runs; on the main thread the
// call goes on to shut down the whole set, so that one should come last.
void MemoryManager::ThreadCleanup()
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!CurrentThreadIsMainThread())
        return;

    // Cleared before any destructor runs: from here on Allocate uses the fallback allocator
    // instead of one that is being destroyed.
    m_ThreadTempAllocator = nullptr;
    m_Active = false;
    // Destroys in reverse order of registration. The destructor is called directly because the
    // objects sit in the arena, whose storage is not released.
    for (int i = m_NumAllocators - 1; i >= 0; --i)
    {
        m_Allocators[i]->~BaseAllocator();
        m_Allocators[i] = nullptr;
    }
    m_NumAllocators = 0;
    // Leaves no row pointing at a destroyed allocator. The fallback allocator is not registered,
    // so it survives the loop above and serves whatever is requested later.
    for (LabelRow& row : m_Labels)
        row.allocator = m_FallbackAllocator;
}

// Reaches the registered allocators only, which leaves out the fallback and the custom ones.
void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

// Runs the maintenance of the temporary allocator alone. The pointer is null before set-up and
// after shutdown, when there is nothing to do.
void MemoryManager::ThreadTempAllocFrameMaintenance()
{
    if (m_ThreadTempAllocator != nullptr)
        m_ThreadTempAllocator->FrameMaintenance(false);
}

// Reports a failed allocation to the console and the log, with a usage line per registered
// allocator if there is room. It has to work with memory exhausted, so it degrades in steps: full
// report in a heap buffer, first message in the stack buffer, fixed text.
void MemoryManager::OutOfMemoryError(size_t size, size_t alignment, MemLabel label, int32_t line, const char* file)
{
    static const char kShortText[] = "Could not allocate memory: System out of memory!\n";
    constexpr size_t kHeapBufferSize = 32768;
    char stackBuffer[512];
    // The return-null option is essential: without it, a failure here would call OutOfMemoryError
    // again, without end.
    char* heapBuffer =
        static_cast<char*>(Allocate(kHeapBufferSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", 0));
    char* buffer = heapBuffer != nullptr ? heapBuffer : stackBuffer;
    const size_t bufferSize = heapBuffer != nullptr ? kHeapBufferSize : sizeof(stackBuffer);

    const int length = snprintf(buffer, bufferSize,
                                "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu "
                                "alignment. MemoryLabel: %s\nAllocation happend at: Line:%d in %s\n",
                                size, alignment, GetMemLabelName(label), line, file);
    // snprintf returns the length it would have needed, so a value equal to bufferSize already
    // means truncation. The fixed text needs no buffer and replaces the cut message.
    if (length < 0 || static_cast<size_t>(length) >= bufferSize)
    {
        PrintfConsole("%s", kShortText);
        ReportLogEntry(kShortText, 0, "", 0, 0x8011, 0, 0, 0);
    }
    else if (heapBuffer == nullptr)
    {
        PrintfConsole("%s", buffer);
        ReportLogEntry(buffer, 0, "", 0, 0x8011, 0, 0, 0);
        return;
    }
    else
    {
        size_t used = static_cast<size_t>(length);
        static const char kOverview[] = "Memory overview\n\n";
        // sizeof counts the terminator, so the heading needs 18 bytes. The copy starts on the old
        // terminator and brings a new one, and used advances by 17 to stand on it.
        if (bufferSize - used >= sizeof(kOverview))
        {
            memcpy(buffer + used, kOverview, sizeof(kOverview));
            used += sizeof(kOverview) - 1;
            for (int i = 0; i < m_NumAllocators; ++i)
            {
                BaseAllocator* allocator = m_Allocators[i];
                char lineBuffer[256];
                const int lineLength =
                    snprintf(lineBuffer, sizeof(lineBuffer), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                             allocator->GetName(), allocator->GetUsedBytes(), allocator->GetPeakUsedBytes(),
                             allocator->GetReservedBytes());
                // A line too long for its buffer is left out, and the next allocator is still
                // tried.
                if (lineLength < 0 || static_cast<size_t>(lineLength) >= sizeof(lineBuffer))
                    continue;
                // Keeps a byte for the terminator: with 32700 bytes used, a line of 67 still fits
                // and one of 68 ends the list.
                if (used + static_cast<size_t>(lineLength) >= bufferSize)
                    break;
                memcpy(buffer + used, lineBuffer, static_cast<size_t>(lineLength) + 1);
                used += static_cast<size_t>(lineLength);
            }
        }
        PrintfConsole("%s", buffer);
        ReportLogEntry(buffer, 0, "", 0, 0x8011, 0, 0, 0);
    }
    // heapBuffer is null here if the stack buffer was too small for the message; Deallocate
    // ignores null.
    Deallocate(heapBuffer, kMemTempAlloc);
}

// Call it on the main thread, as ThreadInitialize builds the allocators only there. The size,
// 1048576 bytes, is for the main thread's temporary stack. Calling it again does nothing, even
// after StopMemoryManager.
void StartMemoryManager()
{
    MemoryManager& manager = GetMemoryManager();
    if (!manager.AreAllocatorsInitialized())
        manager.ThreadInitialize(0x100000);
}

// On the main thread this ends the active period; the manager itself stays and keeps answering
// through the fallback allocator.
void StopMemoryManager()
{
    GetMemoryManager().ThreadCleanup();
}

void* AllocateWithLabel(size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file, int32_t line)
{
    return Manager().Allocate(size, alignment, label, options, file, line);
}

// Passes no options, so running out of memory is reported before null comes back.
void* NewWithLabel(size_t size, MemLabel label, size_t alignment, const char* file, int32_t line)
{
    return Manager().Allocate(size, alignment, label, 0, file, line);
}

void* ReallocateWithLabel(void* p, size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file,
                          int32_t line)
{
    return Manager().Reallocate(p, size, alignment, label, options, file, line);
}

// The label should be the one used for the allocation, above all for the temporary labels, whose
// blocks are not searched for by address.
void FreeWithLabel(void* p, MemLabel label) noexcept
{
    Manager().Deallocate(p, label);
}

// The global operator new and delete: label NewDelete, never throwing.
void* operator new(size_t size)
{
    // Works before StartMemoryManager too, since Manager creates the manager on demand and the
    // fallback allocator serves the request. Size 0 is raised to 4 here, ahead of the raise to 1
    // in Allocate.
    return Manager().Allocate(size == 0 ? 4 : size, kDefaultMemoryAlignment, kMemNewDelete, 0, "Overloaded New", 0);
}

void* operator new[](size_t size)
{
    return Manager().Allocate(size == 0 ? 4 : size, kDefaultMemoryAlignment, kMemNewDelete, 0, "Overloaded New[]", 0);
}

// The nothrow forms pass size 0 through and leave it to Allocate, which turns it into 1.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Manager().Allocate(size, kDefaultMemoryAlignment, kMemNewDelete, 0, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Manager().Allocate(size, kDefaultMemoryAlignment, kMemNewDelete, 0, "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t alignment)
{
    // The requested alignment is passed on and rounded in Allocate, so anything below 16 becomes
    // 16.
    return Manager().Allocate(size == 0 ? 4 : size, static_cast<size_t>(alignment), kMemNewDelete, 0, "Overloaded New",
                              0);
}

void* operator new[](size_t size, std::align_val_t alignment)
{
    return Manager().Allocate(size == 0 ? 4 : size, static_cast<size_t>(alignment), kMemNewDelete, 0,
                              "Overloaded New[]", 0);
}

void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Manager().Allocate(size, static_cast<size_t>(alignment), kMemNewDelete, 0, "Overloaded New", 0);
}

void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return Manager().Allocate(size, static_cast<size_t>(alignment), kMemNewDelete, 0, "Overloaded New[]", 0);
}

// All the delete forms end in this same call with the label that the new forms use, so any of them
// can free a block from any new above.
void operator delete(void* p) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete[](void* p) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

// The size is ignored: the allocator is found from the label or the address, not from the size.
void operator delete(void* p, size_t) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete[](void* p, size_t) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

// The alignment is not needed either, as over-aligned blocks use the same label and allocator as
// ordinary ones.
void operator delete(void* p, std::align_val_t) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeWithLabel(p, kMemNewDelete);
}
