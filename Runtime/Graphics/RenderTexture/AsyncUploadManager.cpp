/*
 * Streams texture data from files to the graphics device without blocking on each read. A request
 * is queued, given space in a ring buffer and a read slot, read, converted by a job if its format
 * needs it, moved to the ready queue and finally uploaded by Update within a time budget. Slots
 * are filled and collected in the same circular order, and ring space also goes back in the order
 * it was taken. Completion is signalled by advancing the request's fence, so a holder compares the
 * value it got when queuing with the current one. A mutex keeps cancellation apart from read
 * set-up and upload, and hook functions at the end connect the manager to texture and loading
 * code.
 */
#include "Runtime/Graphics/RenderTexture/AsyncUploadManager.h"

#include "Runtime/Core/Utilities/File.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureModuleHooks.h"
#include "Runtime/Graphics/Image/EnlargedImage.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Graphics/Texture/TextureFormatRules.h"
#include "Runtime/SceneManager/LoadingServices.h"
#include "Runtime/SceneManager/PreloadManager.h"
#include "Runtime/Services/Jobs/Jobs.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr uint64_t kMiB = 1024 * 1024;
// Reservations are 32-bit; anything near that is no texture's.
constexpr uint64_t kMaxReservation = uint64_t(1) << 31;
// With this lightmap format value only the second target is converted, and UploadCommand uploads
// it under the main texture id.
constexpr int32_t kPaddedOnlyUsage = 6;

AsyncUploadManager* s_Manager = nullptr;

uint64_t DefaultClock()
{
    return TicksToNanoseconds(GetTicks());
}
// Replaceable through SetClock; Update measures its budget with it, so a replacement must also
// count nanoseconds.
AsyncUploadManager::ClockFunction s_Clock = &DefaultClock;

// Doubles from 1 until it reaches value, so 5 gives 8 and 0 gives 1. The bound on capacity stops
// the shift at 2^31, before it could overflow to 0 and loop forever.
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    uint32_t capacity = 1;
    while (capacity < value && capacity < (1u << 31))
        capacity <<= 1;
    return capacity;
}

bool IsPowerOfTwoSide(int32_t side)
{
    // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 leaves 64.
    return side > 0 && (side & (side - 1)) == 0;
}

uint32_t LoadFence(const AsyncUploadRequest& command)
{
    // The acquire pairs with the release store in AdvanceFence: whoever sees the new value also
    // sees what was written before it.
    return std::atomic_ref<const uint32_t>(command.fence).load(std::memory_order_acquire);
}

void AdvanceFence(AsyncUploadRequest& command)
{
    std::atomic_ref<uint32_t> fence(command.fence);
    // Zero is skipped on wrap-around, so 0xFFFFFFFF is followed by 1. The load and the store are
    // separate steps, so two threads must not advance the same fence at once.
    uint32_t next = fence.load(std::memory_order_relaxed) + 1;
    if (next == 0)
        next = 1;
    fence.store(next, std::memory_order_release);
}

// The bytes a target takes in the reservation.
uint64_t TargetBytes(const AsyncUploadTarget& target)
{
    // A negative image count adds nothing, and the format's padding is added once per target, not
    // once per image.
    return target.imageSize * uint64_t(std::max(target.imageCount, 0)) +
           uint64_t(GetTextureFormatPadding(TextureFormat(target.format)));
}

// One level of a conversion target from the best-fitting level of the read image.
void ConvertLevel(const AsyncUploadRequest& command, const uint8_t* image, const AsyncUploadTarget& target,
                  int32_t targetImage, int32_t level, bool second)
{
    const TextureFormat sourceFormat = TextureFormat(command.format);
    const int32_t sourceWidth = command.width;
    const int32_t sourceHeight = command.height;
    if (sourceWidth <= 0 || sourceHeight <= 0 || target.data == nullptr)
        return;
    const TextureFormat targetFormat = TextureFormat(target.format);
    const int32_t tw = std::max(1, target.width >> level);
    const int32_t th = std::max(1, target.height >> level);
    const int32_t sourceLevels = std::max(1, UploadDescriptionMipCount(command.description));
    // The chosen level is capped at the last one the read image holds; a file with 3 levels never
    // yields more than level 2.
    const int32_t sourceLevel = std::min(ChooseSourceMipLevel(sourceWidth, sourceHeight, tw, th), sourceLevels - 1);
    const int32_t sw = std::max(1, sourceWidth >> sourceLevel);
    const int32_t sh = std::max(1, sourceHeight >> sourceLevel);
    // Levels lie one after another, so a level starts after the summed size of the larger ones.
    // The destination adds the offset of its image first.
    const uint8_t* source = image + CalculateMipMapsSize(sourceWidth, sourceHeight, sourceFormat, sourceLevel);
    uint8_t* destination = target.data + uint64_t(targetImage) * target.imageSize +
                           CalculateMipMapsSize(target.width, target.height, targetFormat, level);

    // A compressed second target is filled by copying the compressed source with padding, so it is
    // neither decoded nor scaled.
    if (second && IsCompressedTextureFormat(targetFormat))
    {
        CopyCompressedImagePadded(sourceFormat, source, sw, sh, destination, tw, th, true);
        return;
    }
    // The main target is scaled to its size with bilinear filtering, whereas the second keeps the
    // source's texels one to one and has its remaining area filled below.
    const int32_t mode = second ? kImageBlitCopy : kImageBlitBilinear;
    ImageReference target2D(tw, th, GetRowBytesFromWidthAndFormat(tw, targetFormat), targetFormat, destination);
    if (!IsCompressedTextureFormat(sourceFormat))
        BlitImage(target2D,
                  ImageReference(sw, sh, GetRowBytesFromWidthAndFormat(sw, sourceFormat), sourceFormat,
                                 const_cast<uint8_t*>(source)),
                  mode);
    else
    {
        const TextureFormat decoded =
            sourceFormat == kTexFormatBC6H && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf]
                ? kTexFormatRGBAHalf
                : kTexFormatRGBA32;
        // The scratch image is rounded up to whole 4x4 blocks, so a 5x3 level decodes into 8x4.
        Image scratch((sw + 3) & ~3, (sh + 3) & ~3, decoded);
        const uint64_t available = CalculateImageSize(sw, sh, sourceFormat);
        if (DecompressTextureImage(sourceFormat, decoded, sw, sh, source, size_t(available), scratch.GetWidth(),
                                   scratch.GetHeight(), scratch.GetImageData()) == 0)
            return;
        // Only sw by sh texels are offered to the blit, with the scratch image's row size, so the
        // block padding does not bleed into the result.
        BlitImage(target2D, ImageReference(sw, sh, scratch.GetRowBytes(), decoded, scratch.GetImageData()), mode);
    }
    // A plain copy covers only the area both images share. With a 100 texel wide source level and
    // a 128 wide target, the remaining 28 columns come from repeated edges.
    if (mode == kImageBlitCopy)
        RepeatImageEdges(target2D, std::min(sw, tw), std::min(sh, th));
}

// Job entry point, also called directly when there are no workers. It reads the file data and
// writes the two targets, all within the command's one ring reservation, so that reservation must
// outlive the job.
void ConvertCommand(void* userData)
{
    const AsyncUploadRequest& command = *static_cast<const AsyncUploadRequest*>(userData);
    const int32_t mips = std::max(1, UploadDescriptionMipCount(command.description));
    const bool paddedOnly = UploadDescriptionLightmapFormat(command.description) == kPaddedOnlyUsage;
    // The two targets may hold different numbers of images and levels, so the loops run to the
    // larger bounds and each target is checked on its own.
    const int32_t images = std::max(command.mainTarget.imageCount, command.secondTarget.imageCount);
    for (int32_t i = 0; i < images; ++i)
    {
        const uint8_t* image = command.data + uint64_t(i) * command.dataSize;
        for (int32_t level = 0; level < mips; ++level)
        {
            if (!paddedOnly && level < command.mainTarget.mipCount && i < command.mainTarget.imageCount)
                ConvertLevel(command, image, command.mainTarget, i, level, false);
            if (level < command.secondTarget.mipCount && i < command.secondTarget.imageCount)
                ConvertLevel(command, image, command.secondTarget, i, level, true);
        }
    }
}

void ApplyCommandSettings(GfxDevice& device, const AsyncUploadRequest& command, TextureID id, int32_t dimension,
                          bool npot)
{
    GLTextureSettings settings;
    const uint32_t d = command.description;
    settings.m_FilterMode = UploadDescriptionFilter(d);
    settings.m_Aniso = UploadDescriptionAniso(d);
    settings.m_MipBias = command.mipBias;
    settings.m_WrapU = UploadDescriptionWrap(d, 0);
    settings.m_WrapV = UploadDescriptionWrap(d, 1);
    settings.m_WrapW = UploadDescriptionWrap(d, 2);
    // Clamped before the settings are applied, as the stored filter mode may be one the device
    // cannot use with this format.
    ClampFilteringToCaps(settings.m_FilterMode, TextureFormat(command.format));
    ApplyTextureSettings(settings, device, id, dimension, (command.flags & kAsyncUploadHasMipMaps) != 0,
                         int32_t(command.colorSpace), 2, npot);
}
} // namespace

// ---------------------------------------------------------------------------

UploadRingBuffer::UploadRingBuffer(uint32_t bufferSize)
    : m_Label(kMemGfxDevice), m_Capacity(RoundUpToPowerOfTwo(std::max(bufferSize, 1u))), m_Reservations(kMemGfxDevice)
{
    m_Data = static_cast<uint8_t*>(
        AllocateWithLabel(m_Capacity, 16, m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    // Without memory the capacity becomes 0, and Reserve then refuses every request instead of
    // handing out a bad pointer.
    if (m_Data == nullptr)
        m_Capacity = 0;
    // A reservation outlives its read slot, lasting until the upload, so there can be more
    // reservations than slots.
    m_Reservations.reserve(AsyncUploadManager::kReadSlotCount * 2);
}

UploadRingBuffer::~UploadRingBuffer()
{
    if (m_Owned && m_Data != nullptr)
        FreeWithLabel(m_Data, m_Label);
}

uint32_t UploadRingBuffer::GetBytesInUse() const
{
    const uint32_t read = m_Read.load();
    const uint32_t write = m_Write.load();
    // After a wrap the used bytes are in two pieces. With read 600, end marker 900 and write 100,
    // they are 300 at the back plus 100 at the front, 400 in all.
    if (m_WrapCount.load() != 0)
        return (m_EndMarker - read) + write;
    return write - read;
}

// Hands out one contiguous block or null, never a block split across the end of the buffer. The
// tail is tried first, then the front. The reservation list has no lock of its own, so Reserve and
// Release must not run at the same time.
uint8_t* UploadRingBuffer::Reserve(uint32_t n)
{
    if (m_Data == nullptr || n == 0 || n > m_Capacity)
        return nullptr;
    const uint32_t read = m_Read.load(std::memory_order_acquire);
    const uint32_t write = m_Write.load(std::memory_order_relaxed);
    uint32_t position = write;
    if (m_WrapCount.load(std::memory_order_relaxed) == 1)
    {
        // One byte is kept free so that write never catches up with read, because equal positions
        // without a wrap mean an empty ring.
        const uint32_t free = read > write ? read - write - 1 : 0;
        if (free < n)
            return nullptr;
    }
    else
    {
        if (read > write)
            return nullptr;
        const uint32_t tail = m_Capacity - write;
        // In an empty ring the whole buffer counts as front space, even when both positions stand
        // in the middle.
        const uint32_t front = read < write ? read : m_Capacity;
        if (tail >= n || front < n)
        {
            if (tail < n)
                return nullptr;
        }
        else
            position = 0;
        // The front must stay short of the read position.
        if (position == 0 && write != 0 && read < write && n >= read)
            return nullptr;
    }
    // Starting again at 0 leaves the tail unused, so its start is recorded for the reader. With
    // capacity 1024, read 300 and write 900, a request for 200 does not fit the 124 byte tail. It
    // lands at 0, the end marker becomes 900 and write becomes 200.
    if (position == 0 && write != 0)
    {
        m_EndMarker = write;
        m_WrapCount.fetch_add(1, std::memory_order_relaxed);
    }
    m_Write.store(position + n, std::memory_order_release);
    m_Reservations.push_back({m_Data + position, n, false});
    return m_Data + position;
}

void UploadRingBuffer::GiveBack(uint32_t m)
{
    uint32_t read = m_Read.load(std::memory_order_relaxed);
    // The reader follows the writer to the front only once everything up to the end marker is
    // returned. The move happens at the start of the next call, before the amount in use is
    // computed.
    if (m_WrapCount.load(std::memory_order_relaxed) == 1 && read == m_EndMarker)
    {
        read = 0;
        m_WrapCount.fetch_sub(1, std::memory_order_relaxed);
    }
    const uint32_t write = m_Write.load(std::memory_order_acquire);
    const uint32_t inUse = m_WrapCount.load(std::memory_order_relaxed) != 0 ? m_EndMarker - read : write - read;
    // Capped at the bytes in use, so read cannot pass write or the end marker.
    read += std::min(m, inUse);
    m_Read.store(read, std::memory_order_release);
}

// Marks a reservation as finished and returns whatever has become free at the old end. With A, B
// and C taken in that order, releasing B returns nothing yet, and releasing A then returns both. A
// null pointer, from a command that got no space, is ignored. Release a pointer once only, since
// its address may later belong to a newer reservation.
void UploadRingBuffer::Release(const uint8_t* data)
{
    if (data == nullptr)
        return;
    for (Reservation& r : m_Reservations)
        if (r.data == data && !r.released)
        {
            r.released = true;
            break;
        }
    // Only the oldest reservations go back, in the order they were taken.
    size_t done = 0;
    while (done < m_Reservations.size() && m_Reservations[done].released)
        GiveBack(m_Reservations[done++].size);
    if (done != 0)
        m_Reservations.erase(m_Reservations.begin(), m_Reservations.begin() + done);
}

// ---------------------------------------------------------------------------

struct AsyncUploadManager::CommandNode
{
    // Must stay the first member: nodes popped from the free stack are cast from LockFreeNode back
    // to CommandNode.
    LockFreeNode link;
    AsyncUploadRequest command;
    JobWaitHandle job;
};

AsyncUploadManager::AsyncUploadManager()
{
    m_CommandQueue = CreateLockFreeQueue(kMemThread);
    m_ReadyQueue = CreateLockFreeQueue(kMemThread);
    m_FreeQueueNodes = CreateLockFreeStack();
    m_FreeReadyNodes = CreateLockFreeStack();
    m_FreeCommands = CreateLockFreeStack();
    for (ReadSlot& slot : m_ReadSlots)
        slot.read.status.store(kSlotIdle);
    for (int i = 0; i < kPreallocatedCount; ++i)
    {
        // Passing null skips the reuse path and forces a fresh allocation, filling the free stacks
        // before any request arrives.
        m_FreeQueueNodes->Push(reinterpret_cast<LockFreeNode*>(NewQueueNode(nullptr)));
        m_FreeReadyNodes->Push(reinterpret_cast<LockFreeNode*>(NewQueueNode(nullptr)));
        CommandNode* node = CORVA_NEW(CommandNode, kMemGfxDevice)();
        // The way back from a command to its node, needed for its job handle and for returning it
        // to the free stack.
        node->command.node = node;
        m_FreeCommands->Push(&node->link);
    }
}

AsyncUploadManager::~AsyncUploadManager()
{
    // Reads in flight write into the ring: they finish first.
    if (AsyncReadManager* reader = GetAsyncReadManager())
        for (ReadSlot& slot : m_ReadSlots)
            if (slot.read.status.load() == AsyncReadCommand::kStatusInProgress)
                reader->WaitForCompletion(slot.read);
    // Commands still in flight go back to the free stack and are freed with it.
    for (ReadSlot& slot : m_ReadSlots)
        if (slot.command != nullptr)
        {
            // A conversion job still uses the command and its ring memory, so it has to end before
            // either is given up.
            WaitForConversion(*slot.command);
            FreeCommand(slot.command);
            slot.command = nullptr;
        }
    // At any time a command sits in just one place, be it a queue, the pending node or a read
    // slot, so emptying each place in turn frees it once.
    auto drainQueue = [this](LockFreeQueue* queue)
    {
        while (LockFreeQueueNode* node = queue->Dequeue())
        {
            auto* command = static_cast<AsyncUploadRequest*>(node->payload[0]);
            WaitForConversion(*command);
            FreeCommand(command);
            FreeWithLabel(node, kMemGfxDevice);
        }
    };
    // The pending node has already left the command queue, so draining would miss it. Its read
    // never started, so there is no conversion to wait for.
    if (m_PendingNode != nullptr)
    {
        FreeCommand(static_cast<AsyncUploadRequest*>(m_PendingNode->payload[0]));
        FreeWithLabel(m_PendingNode, kMemGfxDevice);
    }
    drainQueue(m_CommandQueue);
    drainQueue(m_ReadyQueue);
    DestroyLockFreeQueue(m_CommandQueue, kMemThread);
    DestroyLockFreeQueue(m_ReadyQueue, kMemThread);
    for (LockFreeStack* stack : {m_FreeQueueNodes, m_FreeReadyNodes})
    {
        while (LockFreeNode* node = stack->Pop())
            FreeWithLabel(node, kMemGfxDevice);
        DestroyLockFreeStack(stack);
    }
    while (LockFreeNode* node = m_FreeCommands->Pop())
        CORVA_DELETE(reinterpret_cast<CommandNode*>(node), kMemGfxDevice);
    DestroyLockFreeStack(m_FreeCommands);
    // Deleted after the reads and conversions above have ended, because both write into its
    // memory.
    CORVA_DELETE(m_Ring, kMemGfxDevice);
}

// A reused node comes back with its old contents, so callers set payload[0] before enqueuing it;
// only a newly allocated one is zeroed.
LockFreeQueueNode* AsyncUploadManager::NewQueueNode(LockFreeStack* freeNodes)
{
    if (freeNodes != nullptr)
        if (LockFreeNode* node = freeNodes->Pop())
            return reinterpret_cast<LockFreeQueueNode*>(node);
    auto* node = static_cast<LockFreeQueueNode*>(
        AllocateWithLabel(sizeof(LockFreeQueueNode), 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__));
    std::memset(static_cast<void*>(node), 0, sizeof(LockFreeQueueNode));
    return node;
}

AsyncUploadRequest* AsyncUploadManager::GetCommand()
{
    CommandNode* node = nullptr;
    if (LockFreeNode* free = m_FreeCommands->Pop())
        node = reinterpret_cast<CommandNode*>(free);
    else
        node = CORVA_NEW(CommandNode, kMemGfxDevice)();
    // A recycled command keeps its fence, which only moves forward.
    const uint32_t fence = node->command.fence;
    // The assignment resets every field, so the fence is saved before it and restored after. A
    // command completed at fence 7 is reused with 8, and a holder of 7 still sees its upload as
    // done. A new node's 0 becomes 1.
    node->command = AsyncUploadRequest();
    node->command.fence = fence == 0 ? 1 : fence;
    node->command.node = node;
    node->job = JobWaitHandle();
    return &node->command;
}

// Recycles the command without freeing its memory. Holders may therefore still read the fence
// through an old pointer until the manager is destroyed.
void AsyncUploadManager::FreeCommand(AsyncUploadRequest* command)
{
    auto* node = static_cast<CommandNode*>(command->node);
    command->texture = nullptr;
    m_FreeCommands->Push(&node->link);
}

uint32_t AsyncUploadManager::QueueCommand(AsyncUploadRequest* command)
{
    // Read before the command is enqueued: afterwards it may be processed, completed and even
    // reused, and the value would no longer stand for this request.
    const uint32_t fence = LoadFence(*command);
    LockFreeQueueNode* node = NewQueueNode(m_FreeQueueNodes);
    node->payload[0] = command;
    m_CommandQueue->Enqueue(node);
    m_QueuedCount.fetch_add(1);
    return fence;
}

bool AsyncUploadManager::IsCommandDone(const AsyncUploadRequest* command, uint32_t fence)
{
    // Any difference counts as done, not just a larger value, which keeps the test right when the
    // fence wraps. A null command has nothing to wait for.
    return command == nullptr || LoadFence(*command) != fence;
}

void AsyncUploadManager::CancelCommand(AsyncUploadRequest* command, uint32_t fence)
{
    if (command == nullptr)
        return;
    ScopedLock lock(m_Mutex);
    // A different fence means the request is finished and the command may already serve another
    // texture, which must not be cancelled.
    if (LoadFence(*command) != fence)
        return;
    // Only marks the command. It still passes through the remaining stages, where its read,
    // conversion or upload is skipped if not yet begun, and its ring space and fence are handled
    // as usual.
    command->cancelled = true;
    command->texture = nullptr;
}

int32_t AsyncUploadManager::GetReadsInFlight() const
{
    int32_t count = 0;
    // Finished reads that have not been collected count too, as their slots become idle only in
    // ClearSlot.
    for (const ReadSlot& slot : m_ReadSlots)
        count += slot.read.status.load() != kSlotIdle;
    return count;
}

void AsyncUploadManager::SetClock(ClockFunction clock)
{
    s_Clock = clock != nullptr ? clock : &DefaultClock;
}

void AsyncUploadManager::StartConversion(AsyncUploadRequest& command)
{
    // CollectFinishedReads comes back here on each call while the job is running, and the job must
    // be scheduled only once.
    if (command.conversionStarted)
        return;
    command.conversionStarted = true;
    auto* node = static_cast<CommandNode*>(command.node);
    // Without workers the conversion runs right here and the job handle stays empty, which the
    // waiting code takes as nothing left to wait for.
    if (GetJobQueue() != nullptr && GetJobQueueWorkerCount() > 0)
        ScheduleJob(node->job, &ConvertCommand, &command);
    else
        ConvertCommand(&command);
}

void AsyncUploadManager::WaitForConversion(AsyncUploadRequest& command)
{
    auto* node = static_cast<CommandNode*>(command.node);
    if (!node->job.IsEmpty())
        WaitForJobs(node->job);
}

void AsyncUploadManager::ClearSlot(ReadSlot& slot)
{
    ScopedLock lock(m_Mutex);
    slot.read.path.clear();
    slot.read.buffer = nullptr;
    slot.read.size = 0;
    slot.read.offset = 0;
    slot.read.skip = false;
    slot.command = nullptr;
    // Stored last and with release order, because StartRead may refill the slot as soon as it sees
    // the idle status.
    slot.read.status.store(kSlotIdle, std::memory_order_release);
}

// Collects finished reads strictly in the order they were started. With slot 0 done, slot 1 still
// reading and slot 2 done, only slot 0 is taken and slot 2 waits for a later call. Successful
// commands go to the ready queue, while failed ones are completed here.
void AsyncUploadManager::CollectFinishedReads()
{
    for (int i = 0; i < kReadSlotCount; ++i)
    {
        ReadSlot& slot = m_ReadSlots[m_CompletionSlot];
        const int32_t status = slot.read.status.load(std::memory_order_acquire);
        if (status == AsyncReadCommand::kStatusInProgress || status == kSlotIdle)
            return;
        AsyncUploadRequest& command = *slot.command;
        if (status == AsyncReadCommand::kStatusDone)
        {
            // A command cancelled before its conversion skips it. If cancelled while the job runs,
            // it moves on at once, and Update waits for the job before touching the command.
            if ((command.flags & kAsyncUploadNeedsConversion) != 0 && !command.cancelled)
            {
                StartConversion(command);
                auto* node = static_cast<CommandNode*>(command.node);
                // The slot is left as it is, so the next call finds the same finished read and
                // checks the job again.
                if (!node->job.IsEmpty() && !IsJobDone(node->job))
                    return;
            }
            LockFreeQueueNode* node = NewQueueNode(m_FreeReadyNodes);
            node->payload[0] = &command;
            m_ReadyQueue->Enqueue(node);
        }
        else
        {
            // A failed read still returns its space and advances its fence, or anyone waiting for
            // the texture would wait forever.
            WaitForConversion(command);
            PrintfConsole("async texture load: failed to load %s from %s\n", command.name.c_str(),
                          command.filePath.c_str());
            if (m_Ring != nullptr)
                m_Ring->Release(command.data);
            ++m_CompletedCount;
            AdvanceFence(command);
            FreeCommand(&command);
        }
        ClearSlot(slot);
        m_CompletionSlot = (m_CompletionSlot + 1) % kReadSlotCount;
    }
}

void AsyncUploadManager::UploadCommand(GfxDevice& device, AsyncUploadRequest& command)
{
    {
        // A texture destroyed meanwhile cancels under the same lock: it never
        // gets a device texture after its clean-up.
        ScopedLock lock(m_Mutex);
        // A cancelled command skips the device work but still reaches the clean-up and completion
        // below.
        if (!command.cancelled)
        {
            const GraphicsCaps& caps = GetGraphicsCaps();
            const uint32_t d = command.description;
            const int32_t dimension = UploadDescriptionDimension(d);
            const int32_t mipCount = UploadDescriptionMipCount(d);
            const TextureFormat format = TextureFormat(command.format);
            const int32_t colorSpace = int32_t(command.colorSpace);
            const int graphicsFormat = int(GraphicsFormatForTexture(format, colorSpace));
            // Separate temporary data takes precedence over what was read into the ring.
            const uint8_t* data = command.temporaryData != nullptr ? command.temporaryData : command.data;
            const TextureID id = command.textureID;
            bool ok = true;
            switch (dimension)
            {
            case kTexDim2D:
            {
                device.DeleteTexture(id);
                const int32_t usage = UploadDescriptionLightmapFormat(d);
                const int32_t limit = Texture::GetMasterTextureLimit();
                auto upload = [&](TextureID target, const uint8_t* pixels, uint64_t imageSize, int32_t width,
                                  int32_t height, TextureFormat f, int32_t mips)
                {
                    Texture2D::UploadTextureData(target, pixels, imageSize, width, height, f, mips,
                                                 command.uploadOptions, usage, colorSpace, limit);
                };
                if (data == nullptr)
                    ok = false;
                else if ((command.flags & kAsyncUploadNeedsConversion) == 0)
                {
                    // Without conversion the bytes go up in their stored format, and a requested
                    // padded copy is made from the same data under the second id.
                    upload(id, data, command.dataSize, command.width, command.height, format, mipCount);
                    const bool npot = !IsPowerOfTwoSide(command.width) || !IsPowerOfTwoSide(command.height);
                    ApplyCommandSettings(device, command, id, kTexDim2D, npot);
                    if ((command.flags & kAsyncUploadPaddedCopy) != 0)
                    {
                        upload(command.secondTextureID, data, command.dataSize, command.width, command.height, format,
                               mipCount);
                        ApplyCommandSettings(device, command, command.secondTextureID, kTexDim2D, npot);
                    }
                }
                else
                {
                    const AsyncUploadTarget& main = command.mainTarget;
                    const AsyncUploadTarget& second = command.secondTarget;
                    // In this mode the main target was never filled, so the second target's pixels
                    // become the main texture.
                    if (usage == kPaddedOnlyUsage)
                    {
                        upload(id, second.data, second.imageSize, second.width, second.height,
                               TextureFormat(second.format), second.mipCount);
                        ApplyCommandSettings(device, command, id, kTexDim2D, false);
                    }
                    else
                    {
                        upload(id, main.data, main.imageSize, main.width, main.height, TextureFormat(main.format),
                               main.mipCount);
                        ApplyCommandSettings(device, command, id, kTexDim2D, false);
                        if ((command.flags & kAsyncUploadPaddedCopy) != 0)
                        {
                            device.DeleteTexture(command.secondTextureID);
                            upload(command.secondTextureID, second.data, second.imageSize, second.width, second.height,
                                   TextureFormat(second.format), second.mipCount);
                            ApplyCommandSettings(device, command, command.secondTextureID, kTexDim2D, false);
                        }
                    }
                }
                break;
            }
            case kTexDim3D:
                // On a device without this texture type the upload is skipped without an error,
                // and the command still completes. The two array types below behave alike.
                if (caps.has3DTextures)
                {
                    device.UploadTexture3D(id, data, int(command.dataSize), command.width, command.height,
                                           command.slices, int(GraphicsFormatForTexture(format, 0)), mipCount,
                                           command.uploadOptions);
                    ApplyCommandSettings(device, command, id, dimension, false);
                }
                break;
            case kTexDimCUBE:
                device.DeleteTexture(id);
                device.UploadTextureCube(id, data, int(command.dataSize), int(command.imageSize), command.width,
                                         graphicsFormat, mipCount, command.uploadOptions);
                ApplyCommandSettings(device, command, id, dimension, false);
                break;
            case kTexDim2DArray:
                if ((caps.shaderCaps & kShaderCaps2DArray) != 0)
                {
                    device.UploadTexture2DArray(id, data, size_t(command.sliceSize), command.width, command.height,
                                                command.slices, graphicsFormat, mipCount, command.uploadOptions);
                    ApplyCommandSettings(device, command, id, dimension, false);
                }
                break;
            case kTexDimCubeArray:
                if ((caps.shaderCaps & kShaderCapsCubeArray) != 0)
                {
                    device.UploadTextureCubeArray(id, data, size_t(command.sliceSize), command.width, command.depth,
                                                  graphicsFormat, mipCount, command.uploadOptions);
                    ApplyCommandSettings(device, command, id, dimension, false);
                }
                break;
            default:
                ok = false;
                break;
            }
            // Reached with ok false for a 2D texture without data or for an unknown dimension.
            if (!ok)
                LogReport(kLogModeError, "AsyncResourceUpload failed.", 0);
            if (!command.name.empty())
                device.SetTextureName(id, command.name.c_str());
        }
    }
    // Done outside the lock and for cancelled commands too, so the temporary memory is freed
    // whichever way the upload went.
    if (command.temporaryData != nullptr)
        FreeWithLabel(command.temporaryData, kMemGfxDevice);
    command.temporaryData = nullptr;
    CompleteCommand(command);
}

// The order matters: the ring space is released while command.data is still valid, the fence is
// advanced next, and the command goes to the free stack last, since another request may take it
// from then on.
void AsyncUploadManager::CompleteCommand(AsyncUploadRequest& command)
{
    if (m_Ring != nullptr)
        m_Ring->Release(command.data);
    ++m_CompletedCount;
    AdvanceFence(command);
    FreeCommand(&command);
}

void AsyncUploadManager::SizeRing(int32_t bufferSizeMB)
{
    // Started commands may still have data in the ring, so it is neither replaced nor deleted
    // until all of them are completed.
    if (m_SubmittedCount != m_CompletedCount)
        return;
    // Succeeds only if nothing waits beyond the commands already started. With 5 queued, 5 started
    // and 5 completed, the counters restart at 0 and the ring is freed. With 6 queued the exchange
    // fails and the ring is kept or enlarged for the sixth.
    int32_t started = m_SubmittedCount;
    if (m_QueuedCount.compare_exchange_strong(started, 0))
    {
        CORVA_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = nullptr;
        m_BufferSize = 0;
        m_LargestRequest = 0;
        m_SubmittedCount = 0;
        m_CompletedCount = 0;
        return;
    }
    // The larger of the setting and the biggest request noted by StartRead. With a 16 MB setting
    // and a 20 MiB request, need is 20 MiB, which the ring itself rounds up to 32 MiB.
    const int64_t need = std::max<int64_t>(int64_t(std::max(bufferSizeMB, 0)) * int64_t(kMiB), m_LargestRequest);
    m_LargestRequest = int32_t(need);
    if (m_BufferSize < need)
    {
        CORVA_DELETE(m_Ring, kMemGfxDevice);
        m_Ring = CORVA_NEW(UploadRingBuffer, kMemGfxDevice)(uint32_t(need));
        m_BufferSize = int32_t(need);
        m_PeakBufferSize = std::max(m_PeakBufferSize, m_BufferSize);
    }
}

// False means try again later, because the next slot is busy or the ring has no room, and neither
// the slot nor the counters have changed. True means the slot is taken, even by a request that
// cannot be read, so that it is completed in its turn.
bool AsyncUploadManager::StartRead(AsyncUploadRequest& command)
{
    ReadSlot& slot = m_ReadSlots[m_SubmissionSlot];
    if (slot.read.status.load(std::memory_order_acquire) != kSlotIdle)
        return false;
    const uint64_t loaded = command.dataSize * uint64_t(std::max(command.imageCount, 0));
    uint64_t total = loaded + uint64_t(GetTextureFormatPadding(TextureFormat(command.format)));
    const bool converts = (command.flags & kAsyncUploadNeedsConversion) != 0;
    // One reservation holds the file data with its padding, then the main target, then the second.
    // Without padding, sizes of 1000, 500 and 501 give offsets 1000 and 1500 and a total of 2001,
    // rounded up to 2004.
    const uint64_t mainOffset = total;
    if (converts)
        total += TargetBytes(command.mainTarget);
    const uint64_t secondOffset = total;
    if (converts)
        total += TargetBytes(command.secondTarget);
    total = (total + 3) & ~uint64_t(3);

    // The stored sizes are outside input: a read past the file's end (or of
    // a missing file) fails without taking ring space for it.
    const uint64_t fileLength = GetFileLength(command.filePath.c_str());
    // The offset is compared with the file length first, so the subtraction after it cannot wrap
    // below zero.
    const bool fits = !command.cancelled && loaded != 0 && total < kMaxReservation &&
                      command.fileOffset <= fileLength && loaded <= fileLength - command.fileOffset;
    uint8_t* data = nullptr;
    if (fits)
    {
        // Notes the size for SizeRing, which can enlarge the ring once the commands in flight are
        // done. The cast holds because total is below 2^31.
        if (total >= uint64_t(m_BufferSize))
            m_LargestRequest = std::max<int32_t>(m_LargestRequest, int32_t(total));
        data = m_Ring->Reserve(uint32_t(total));
        if (data == nullptr)
            return false;
    }
    {
        // Cancelling writes to the same command from outside, so the command and slot are filled
        // under the lock.
        ScopedLock lock(m_Mutex);
        command.reservedBytes = fits ? total : 0;
        command.data = data;
        if (converts && data != nullptr)
        {
            command.mainTarget.data = data + mainOffset;
            command.secondTarget.data = data + secondOffset;
        }
        slot.read.buffer = data;
        slot.read.size = loaded;
        slot.read.offset = command.fileOffset;
        slot.read.path = command.filePath;
        slot.read.skip = !fits;
        slot.command = &command;
        if (AsyncReadManager* reader = GetAsyncReadManager())
            reader->Request(slot.read);
        else
            slot.read.status.store(AsyncReadCommand::kStatusFailed, std::memory_order_release);
    }
    ++m_SubmittedCount;
    m_SubmissionSlot = (m_SubmissionSlot + 1) % kReadSlotCount;
    return true;
}

void AsyncUploadManager::StartReads()
{
    if (m_Ring == nullptr)
        return;
    // The command that could not start last time goes first, which keeps requests in the order
    // they were queued.
    LockFreeQueueNode* node = m_PendingNode;
    m_PendingNode = nullptr;
    if (node == nullptr)
        node = m_CommandQueue->Dequeue();
    while (node != nullptr)
    {
        auto* command = static_cast<AsyncUploadRequest*>(node->payload[0]);
        // Stops at the first command that cannot start. Smaller ones behind it do not overtake, so
        // a large request is not starved of space.
        if (!StartRead(*command))
        {
            m_PendingNode = node;
            return;
        }
        // The queue node is free for reuse now; the command itself lives on in its read slot.
        m_FreeQueueNodes->Push(reinterpret_cast<LockFreeNode*>(node));
        node = m_CommandQueue->Dequeue();
    }
}

// One step of the whole process. Uploads come before new reads because they return ring space, and
// the ring is resized between the two, when it may be empty. An awaitedTextureID of 0 means no
// texture is awaited; otherwise uploading stops right after that one.
void AsyncUploadManager::Update(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, uint32_t awaitedTextureID)
{
    const uint64_t start = s_Clock();
    const uint64_t budget = uint64_t(std::max(timeSliceMs, 0)) * 1000000ull;
    CollectFinishedReads();
    // The budget is checked before each upload, so the last one may run past it. A slice of 2 ms
    // is 2,000,000 ns; with 0 or less nothing is uploaded, but reads are still collected and
    // started.
    while (s_Clock() - start < budget)
    {
        LockFreeQueueNode* node = m_ReadyQueue->Dequeue();
        if (node == nullptr)
            break;
        auto* command = static_cast<AsyncUploadRequest*>(node->payload[0]);
        m_FreeReadyNodes->Push(reinterpret_cast<LockFreeNode*>(node));
        WaitForConversion(*command);
        // Worked out before the upload, which recycles the command and may let another request
        // overwrite its texture id.
        const bool awaited = awaitedTextureID != 0 && command->textureID.m_ID == awaitedTextureID;
        UploadCommand(device, *command);
        if (awaited)
            break;
    }
    SizeRing(bufferSizeMB);
    StartReads();
}

void AsyncUploadManager::WaitForPendingRead()
{
    if (m_QueuedCount.load() == 0)
        return;
    // Waits for the oldest read only, as CollectFinishedReads cannot get past it anyway. Nothing
    // is collected or uploaded here; that takes a later Update.
    ReadSlot& slot = m_ReadSlots[m_CompletionSlot];
    if (slot.read.status.load(std::memory_order_acquire) == AsyncReadCommand::kStatusInProgress)
        if (AsyncReadManager* reader = GetAsyncReadManager())
            reader->WaitForCompletion(slot.read);
    if (slot.command != nullptr)
        WaitForConversion(*slot.command);
}

// ---------------------------------------------------------------------------

namespace
{
AsyncUploadRequest* NewRequest()
{
    return s_Manager != nullptr ? s_Manager->GetCommand() : nullptr;
}

int32_t QueueRequest(AsyncUploadRequest* request)
{
    // The fence passes through a signed type here and is cast back on cancelling. The conversion
    // keeps all 32 bits, so large values that look negative still match.
    return int32_t(s_Manager->QueueCommand(request));
}

void CancelRequest(AsyncUploadRequest* request, int32_t fence)
{
    if (s_Manager != nullptr)
        s_Manager->CancelCommand(request, uint32_t(fence));
}

void TimeSlice(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB, uint32_t awaited)
{
    if (s_Manager != nullptr)
        s_Manager->Update(device, timeSliceMs, bufferSizeMB, awaited);
}

bool IsDone(AsyncUploadRequest* request, uint64_t fence)
{
    // Only the low 32 bits are compared, so a fence that was sign-extended on its way to 64 bits
    // still matches.
    return AsyncUploadManager::IsCommandDone(request, uint32_t(fence));
}

void AdvanceUploads()
{
    if (s_Manager != nullptr)
        s_Manager->WaitForPendingRead();
}

void ApplySettingsForLoading()
{
    if (GfxDevice* device = GetGfxDevice())
        device->SetAsyncUploadSettings(GetAsyncUploadTimeSliceSetting(), GetAsyncUploadBufferSizeSetting());
}

bool PendingUploadForLoading(Object& object, const void** command, uint64_t* sequence)
{
    AsyncUploadRequest* request = nullptr;
    uint32_t fence = 0;
    // A finished upload is reported as none pending, and the outputs are written only when true is
    // returned.
    if (!GetPendingAsyncUpload(object, &request, &fence) || AsyncUploadManager::IsCommandDone(request, fence))
        return false;
    *command = request;
    *sequence = fence;
    return true;
}

uint64_t UploadSequence(const void* command)
{
    return LoadFence(*static_cast<const AsyncUploadRequest*>(command));
}

// Static because the loading code is given its address, which must stay valid for as long as it is
// registered.
LoadingGraphicsServices s_LoadingServices;

void InitializeManager(void*)
{
    CreateAsyncUploadManager();
}

void CleanupManager(void*)
{
    DestroyAsyncUploadManager();
}

RegisterRuntimeInitializeAndCleanup s_Registration(&InitializeManager, &CleanupManager);
} // namespace

AsyncUploadManager* GetAsyncUploadManager()
{
    return s_Manager;
}

void CreateAsyncUploadManager()
{
    if (s_Manager != nullptr)
        return;
    // Created before the hooks are set, since they reach the manager through s_Manager.
    s_Manager = CORVA_NEW(AsyncUploadManager, kMemDefault)();
    AsyncUploadManagerHooks& hooks = GetAsyncUploadManagerHooks();
    hooks.newRequest = &NewRequest;
    hooks.queueRequest = &QueueRequest;
    hooks.cancelRequest = &CancelRequest;
    TextureModuleHooks& module = GetTextureModuleHooks();
    module.asyncUploadTimeSlice = &TimeSlice;
    module.isAsyncUploadDone = &IsDone;
    module.advanceAsyncUploads = &AdvanceUploads;
    // Starts from a copy of the current services, so those not replaced below keep working.
    s_LoadingServices = GetLoadingGraphicsServices();
    s_LoadingServices.applyAsyncUploadSettings = &ApplySettingsForLoading;
    s_LoadingServices.getPendingUpload = &PendingUploadForLoading;
    s_LoadingServices.getUploadSequence = &UploadSequence;
    SetLoadingGraphicsServices(&s_LoadingServices);
}

void DestroyAsyncUploadManager()
{
    if (s_Manager == nullptr)
        return;
    // The hooks are cleared before the manager is deleted, so no call arrives through them during
    // its destruction.
    AsyncUploadManagerHooks& hooks = GetAsyncUploadManagerHooks();
    hooks.newRequest = nullptr;
    hooks.queueRequest = nullptr;
    hooks.cancelRequest = nullptr;
    TextureModuleHooks& module = GetTextureModuleHooks();
    module.asyncUploadTimeSlice = nullptr;
    module.isAsyncUploadDone = nullptr;
    module.advanceAsyncUploads = nullptr;
    // Services that someone else has registered since then are left in place.
    if (&GetLoadingGraphicsServices() == &s_LoadingServices)
        SetLoadingGraphicsServices(nullptr);
    CORVA_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}

void UpdateAsyncTextureUploads()
{
    if (GfxDevice* device = GetGfxDevice())
        device->AsyncUploadTimeSliced(GetAsyncUploadTimeSliceSetting(), GetAsyncUploadBufferSizeSetting(), 0);
}

bool GetPendingAsyncUpload(Object& object, AsyncUploadRequest** command, uint32_t* fence)
{
    auto* texture = dynamic_cast<Texture*>(&object);
    // Objects that are not textures and textures without an upload give false and leave the
    // outputs alone. The upload may already be finished, so callers compare the fence themselves.
    if (texture == nullptr || texture->GetPendingUpload() == nullptr)
        return false;
    *command = texture->GetPendingUpload();
    *fence = uint32_t(texture->GetPendingUploadFence());
    return true;
}
