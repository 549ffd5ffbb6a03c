#pragma once

#include "Runtime/Services/Threads/Mutex.h"

#include <cstddef>
#include <cstdint>
#include <new>

// What a block of memory is for. Labels 0 to 137 are the rows of the memory
// manager's label table; labels from 138 up address custom-allocator slots.
typedef int32_t MemLabel;

constexpr MemLabel kMemTempLabels = 0;
constexpr MemLabel kMemTempAlloc = 1;
constexpr MemLabel kMemTempJobAlloc = 2;
constexpr MemLabel kMemTempOverflow = 3;
constexpr MemLabel kMemRegularLabels = 4;
constexpr MemLabel kMemDefault = 5;
constexpr MemLabel kMemPermanent = 6;
constexpr MemLabel kMemLog = 7;
constexpr MemLabel kMemNewDelete = 8;
constexpr MemLabel kMemMallocFree = 9;
constexpr MemLabel kMemThread = 10;
constexpr MemLabel kMemPVS = 11;
constexpr MemLabel kMemManager = 12;
constexpr MemLabel kMemDynamicGeometry = 13;
constexpr MemLabel kMemVertexData = 14;
constexpr MemLabel kMemImmediateGeometry = 15;
constexpr MemLabel kMemGeometry = 16;
constexpr MemLabel kMemBatchedGeometry = 17;
constexpr MemLabel kMemParticles = 18;
constexpr MemLabel kMemTexture = 19;
constexpr MemLabel kMemShader = 20;
constexpr MemLabel kMemMaterial = 21;
constexpr MemLabel kMemTextureCache = 22;
constexpr MemLabel kMemGfxDevice = 23;
constexpr MemLabel kMemGfxThread = 24;
constexpr MemLabel kMemAnimation = 25;
constexpr MemLabel kMemAudio = 26;
constexpr MemLabel kMemAudioData = 27;
constexpr MemLabel kMemAudioProcessing = 28;
constexpr MemLabel kMemAudioTemp = 29;
constexpr MemLabel kMemFMOD = 30;
constexpr MemLabel kMemFMODStream = 31;
constexpr MemLabel kMemFMODSample = 32;
constexpr MemLabel kMemFMODExtraDSP = 33;
constexpr MemLabel kMemFont = 34;
constexpr MemLabel kMemPhysics = 35;
constexpr MemLabel kMemPhysics2D = 36;
constexpr MemLabel kMemSerialization = 37;
constexpr MemLabel kMemInput = 38;
constexpr MemLabel kMemIO = 39;
constexpr MemLabel kMemIO2 = 40;
constexpr MemLabel kMemThreadStack = 41;
constexpr MemLabel kMemJobScheduler = 42;
constexpr MemLabel kMemTextAsset = 43;
constexpr MemLabel kMemGarbageCollector = 44;
constexpr MemLabel kMemGLib = 45;
constexpr MemLabel kMemGLibImage = 46;
constexpr MemLabel kMemMono = 47;
constexpr MemLabel kMemMonoCode = 48;
constexpr MemLabel kMemScriptingNativeRuntime = 49;
constexpr MemLabel kMemBaseObject = 50;
constexpr MemLabel kMemResource = 51;
constexpr MemLabel kMemRenderer = 52;
constexpr MemLabel kMemTransform = 53;
constexpr MemLabel kMemFile = 54;
constexpr MemLabel kMemNetwork = 55;
constexpr MemLabel kMemWebCam = 56;
constexpr MemLabel kMemProfiler = 57;
constexpr MemLabel kMemMemoryProfiler = 58;
constexpr MemLabel kMemMemoryProfilerString = 59;
constexpr MemLabel kMemCulling = 60;
constexpr MemLabel kMemSkinning = 61;
constexpr MemLabel kMemTerrain = 62;
constexpr MemLabel kMemTerrainPhysics = 63;
constexpr MemLabel kMemShadow = 64;
constexpr MemLabel kMemSTL = 65;
constexpr MemLabel kMemString = 66;
constexpr MemLabel kMemStaticString = 67;
constexpr MemLabel kMemDynamicArray = 68;
constexpr MemLabel kMemHashMap = 69;
constexpr MemLabel kMemUTF16String = 70;
constexpr MemLabel kMemUtility = 71;
constexpr MemLabel kMemCurl = 72;
constexpr MemLabel kMemPoolAlloc = 73;
constexpr MemLabel kMemAI = 74;
constexpr MemLabel kMemTypeTree = 75;
constexpr MemLabel kMemScriptManager = 76;
constexpr MemLabel kMemSubstance = 77;
constexpr MemLabel kMemSprites = 78;
constexpr MemLabel kMemSpriteAtlas = 79;
constexpr MemLabel kMemGI = 80;
constexpr MemLabel kMemLinkra = 81;
constexpr MemLabel kMemClusterRenderer = 82;
constexpr MemLabel kMemClusterInput = 83;
constexpr MemLabel kMemDirector = 84;
constexpr MemLabel kMemGPUMemory = 85;
constexpr MemLabel kMemCloudService = 86;
constexpr MemLabel kMemWebRequest = 87;
constexpr MemLabel kMemVR = 88;
constexpr MemLabel kMemSceneManager = 89;
constexpr MemLabel kMemVideo = 90;
constexpr MemLabel kMemLazyScriptCache = 91;
constexpr MemLabel kMemSpeech = 92;
constexpr MemLabel kMemSceneLoad = 93;
constexpr MemLabel kMemManagedAttributeManager = 94;
constexpr MemLabel kMemiOSReplayKit = 95;
constexpr MemLabel kMemNativeArray = 96;
constexpr MemLabel kMemScreenCapture = 97;
constexpr MemLabel kMemCamera = 98;
constexpr MemLabel kMemTest = 99;
constexpr MemLabel kMemEditorGui = 100;
constexpr MemLabel kMemEditorUtility = 101;
constexpr MemLabel kMemVersionControl = 102;
constexpr MemLabel kMemUndoBuffer = 103;
constexpr MemLabel kMemUndo = 104;
constexpr MemLabel kMemAssetDatabase = 105;
constexpr MemLabel kMemAssetUsage = 106;
constexpr MemLabel kMemStreamingManager = 107;
constexpr MemLabel kMemPreviewImage = 108;
constexpr MemLabel kMemAssetImporter = 109;
constexpr MemLabel kMemRestService = 110;
constexpr MemLabel kMemFBXImporter = 111;
constexpr MemLabel kMemEditorGi = 112;
constexpr MemLabel kMemYaml = 113;
constexpr MemLabel kMemReserved114 = 114;
constexpr MemLabel kMemCorvaConnect = 115;
constexpr MemLabel kMemWebViewCallback = 116;
constexpr MemLabel kMemReserved117 = 117;
constexpr MemLabel kMemDrivenProperties = 118;
constexpr MemLabel kMemReserved119 = 119;
constexpr MemLabel kMemWebSocketClient = 120;
constexpr MemLabel kMemBootstrap = 121;
constexpr MemLabel kMemPSP2GXMBuffers = 122;
constexpr MemLabel kMemPSP2GXMVertexData = 123;
constexpr MemLabel kMemPS4ShaderUcode = 124;
constexpr MemLabel kMemWinRTTLS = 125;
constexpr MemLabel kMemXboxOneGpuOnionMemory = 126;
constexpr MemLabel kMemXboxOneGpuGarlicMemory = 127;
constexpr MemLabel kMemWiiUMP4 = 128;
constexpr MemLabel kMemCafeOSDynLoad = 129;
constexpr MemLabel kMemInvalidAlloc = 130;
constexpr MemLabel kMemSketchUp = 131;
constexpr MemLabel kMemSpatialMapping = 132;
constexpr MemLabel kMemGestureRecognition = 133;
constexpr MemLabel kMemHolographicPersistence = 134;
constexpr MemLabel kMemHolographicSharing = 135;
constexpr MemLabel kMemHolographicAnchors = 136;
constexpr MemLabel kMemAssetReference = 137;

constexpr MemLabel kMemLabelCount = 138;
constexpr MemLabel kMemFirstCustomLabel = 138;
constexpr int kMaxCustomAllocators = 512;
constexpr int kMaxRegisteredAllocators = 16;

constexpr size_t kDefaultMemoryAlignment = 16;

enum AllocateOptions : uint32_t
{
    kAllocateOptionNone = 0,
    // The caller accepts null: no out-of-memory report.
    kAllocateOptionReturnNullIfOutOfMemory = 1,
};

class BaseAllocator;
class StackAllocator;
template <class T> class TLSAllocator;

// The name the out-of-memory report prints for a label ("Custom" above 137).
const char* GetMemLabelName(MemLabel label);

class MemoryManager
{
public:
    void* Allocate(size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file, int32_t line);
    void* Reallocate(void* p, size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file,
                     int32_t line);
    void Deallocate(void* p, MemLabel label);

    // Above 137 the custom slot's allocator (null while free); in debug mode
    // the first registered allocator; otherwise the label's row.
    BaseAllocator* GetAllocator(MemLabel label) const;
    BaseAllocator* GetAllocatorContainingPtr(const void* p);
    // Frees a block whose allocator the caller does not know.
    void DeallocateByPointer(void* p);
    // The label long-lived memory of an object with this label is taken
    // under (TempAlloc resolves to TempJobAlloc once set up).
    MemLabel ResolveLabel(MemLabel label) const;

    // Per-thread set-up and clean-up: the thread entry runs them around the
    // body, StartMemoryManager and StopMemoryManager on the main thread.
    void ThreadInitialize(size_t temporarySize);
    void ThreadCleanup();

    void FrameMaintenance(bool cleanup);
    // The calling thread's stack allocator only.
    void ThreadTempAllocFrameMaintenance();

    // Entered and left by the unused-asset collection around its marking;
    // this platform has nothing to do there.
    static void BeginObjectMarking() {}
    static void EndObjectMarking() {}

    void OutOfMemoryError(size_t size, size_t alignment, MemLabel label, int32_t line, const char* file);

    bool AreAllocatorsInitialized() const { return m_AllocatorsInitialized; }
    bool IsActive() const { return m_Active; }
    bool IsDebugMode() const { return m_DebugMode; }
    int GetAllocatorCount() const { return m_NumAllocators; }
    BaseAllocator* GetRegisteredAllocator(int index) const { return m_Allocators[index]; }
    BaseAllocator* GetFallbackAllocator() const { return m_FallbackAllocator; }

private:
    friend MemoryManager& GetMemoryManager();
    MemoryManager();
    ~MemoryManager() = delete;
    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;

    void InitializeMainThreadAllocators();
    void RegisterAllocator(BaseAllocator* allocator);
    BaseAllocator* RoutedAllocator(MemLabel label) const;
    __attribute__((noinline, cold)) BaseAllocator* OutOfTableAllocator(MemLabel label) const;
    bool IsCustomSlotAllocator(MemLabel label) const;

    struct LabelRow
    {
        BaseAllocator* allocator;
        MemLabel substitute;
    };

    BaseAllocator* m_Allocators[kMaxRegisteredAllocators];
    int32_t m_NumAllocators;
    bool m_AllocatorsInitialized;
    bool m_Active;
    bool m_DebugMode;
    TLSAllocator<StackAllocator>* m_ThreadTempAllocator;
    BaseAllocator* m_FallbackAllocator;
    mutable Mutex m_CustomAllocatorMutex;
    // A free slot holds the index of the next free one (1 to 512), so no
    // value of 512 or less is ever taken for an allocator.
    uintptr_t m_CustomAllocators[kMaxCustomAllocators];
    uintptr_t m_NextFreeCustomAllocator;
    LabelRow m_Labels[kMemLabelCount];
};

// The one manager; the first call builds it in static storage.
MemoryManager& GetMemoryManager();
// Main-thread start and stop of the memory system.
void StartMemoryManager();
void StopMemoryManager();

void* AllocateWithLabel(size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file,
                        int32_t line);
// Options 0; note the order: label before alignment.
void* NewWithLabel(size_t size, MemLabel label, size_t alignment, const char* file, int32_t line);
void* ReallocateWithLabel(void* p, size_t size, size_t alignment, MemLabel label, uint32_t options, const char* file,
                          int32_t line);
// Null is ignored. The label need not be the one the block was taken with.
void FreeWithLabel(void* p, MemLabel label) noexcept;

// Placement into labelled storage: a null block skips the constructor.
struct CorvaPlacementTag
{
};
inline void* operator new(size_t, CorvaPlacementTag, void* p) noexcept
{
    return p;
}
inline void operator delete(void*, CorvaPlacementTag, void*) noexcept {}

template <class T> inline void DeleteWithLabel(T* p, MemLabel label)
{
    if (p != nullptr)
    {
        p->~T();
        FreeWithLabel(const_cast<void*>(static_cast<const volatile void*>(p)), label);
    }
}

#define CORVA_MALLOC(label, size) AllocateWithLabel(size, kDefaultMemoryAlignment, label, 0, "", 0)
#define CORVA_MALLOC_ALIGNED(label, size, align) AllocateWithLabel(size, align, label, 0, "", 0)
#define CORVA_MALLOC_NULL(label, size)                                                                                 \
    AllocateWithLabel(size, kDefaultMemoryAlignment, label, kAllocateOptionReturnNullIfOutOfMemory, "", 0)
#define CORVA_REALLOC(label, ptr, size) ReallocateWithLabel(ptr, size, kDefaultMemoryAlignment, label, 0, "", 0)
#define CORVA_FREE(label, ptr) FreeWithLabel(ptr, label)
#define CORVA_NEW(Type, label) new (CorvaPlacementTag(), NewWithLabel(sizeof(Type), label, alignof(Type), "", 0)) Type
#define CORVA_DELETE(ptr, label) DeleteWithLabel(ptr, label)
