/*
 * Finds or makes a GL framebuffer for a set of texture attachments and remembers it per thread.
 * GetFramebuffer and GetEmptyFramebuffer first go through CacheFor, which empties the thread's map
 * when the device has changed or a texture has been released since the last use. The attachments
 * are then turned into a key of serials, levels and layers, and Make runs only when the map lacks
 * that key. The cache is thread-local and takes no lock; what threads share is the release count
 * and the flag of the one-time error report.
 */
#include "Platform/Metal/MetalFramebufferCache.h"

#include "Platform/Metal/MTLDevice.h"
#include "Platform/Metal/MTLTexture.h"
#include "Runtime/Core/Containers/StlAllocator.h"
#include "Runtime/Core/Hashing/CityHash.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <GLES3/gl32.h>

#include <atomic>
#include <cstring>
#include <unordered_map>

namespace metal
{
namespace
{
// Eight colour slots, then depth at index 8 and stencil at index 9.
constexpr int kSlotCount = FramebufferAttachments::kMaxColorAttachments + 2;

// Serial 0 marks an empty slot. The fields take 8, 4 and 4 bytes with no padding, which the hash
// and comparison of raw bytes below depend on: indeterminate padding could make equal keys differ.
struct SlotKey
{
    uint64_t serial;
    uint32_t level;
    uint32_t layer;
};

struct FramebufferKey
{
    SlotKey slots[kSlotCount];
};

struct KeyHash
{
    size_t operator()(const FramebufferKey& key) const { return size_t(CityHash64(&key, sizeof(key))); }
};

struct KeyEqual
{
    bool operator()(const FramebufferKey& a, const FramebufferKey& b) const
    {
        return std::memcmp(&a, &b, sizeof(FramebufferKey)) == 0;
    }
};

typedef std::unordered_map<FramebufferKey, GLuint, KeyHash, KeyEqual,
                           stl_allocator<std::pair<const FramebufferKey, GLuint>, kMemGfxDevice>>
    FramebufferMap;

// One thread's framebuffers, of one device's context. The names go with
// the context when the thread ends: nothing is deleted then.
struct ThreadFramebuffers
{
    uint64_t deviceSerial = 0;
    uint64_t releaseCount = 0;
    // Kept outside the map, so ForgetAll leaves it alone: having no attachments, it does not go
    // stale when a texture is released.
    GLuint empty = 0;
    FramebufferMap map;
};
thread_local ThreadFramebuffers t_Framebuffers;

std::atomic<bool> s_IncompleteReported{false};

// Pass deleteNames only while the context that made the names is current; in another context the
// same numbers could belong to unrelated framebuffers.
void ForgetAll(ThreadFramebuffers& cache, bool deleteNames)
{
    if (deleteNames)
        for (const auto& entry : cache.map)
            if (entry.second != 0)
                glDeleteFramebuffers(1, &entry.second);
    cache.map.clear();
}

ThreadFramebuffers& CacheFor(const MTLDevice& device)
{
    ThreadFramebuffers& cache = t_Framebuffers;
    if (cache.deviceSerial != device.Serial())
    {
        // Another device's names died with its context.
        ForgetAll(cache, false);
        cache.empty = 0;
        cache.deviceSerial = device.Serial();
        cache.releaseCount = GetTextureReleaseCount();
    }
    // Read once and stored below as read: a release that arrives while the map is being emptied
    // still differs from the stored count and empties it again at the next use.
    const uint64_t released = GetTextureReleaseCount();
    if (cache.releaseCount != released)
    {
        ForgetAll(cache, true);
        cache.releaseCount = released;
    }
    return cache;
}

SlotKey KeyOf(const FramebufferAttachment& attachment)
{
    if (attachment.texture == nullptr)
        return SlotKey{0, 0, 0};
    return SlotKey{attachment.texture->Serial(), uint32_t(attachment.level), uint32_t(attachment.layer)};
}

GLuint Make(const FramebufferAttachments& attachments)
{
    // The draw and read bindings can differ, so each is saved and put back on its own; a cache
    // miss then leaves the caller's bindings as they were.
    GLint previousDraw = 0, previousRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previousDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    glBindFramebuffer(GL_FRAMEBUFFER, name);
    GLenum drawBuffers[FramebufferAttachments::kMaxColorAttachments];
    int drawBufferCount = 0;
    int firstColor = -1;
    for (int i = 0; i < FramebufferAttachments::kMaxColorAttachments; ++i)
    {
        const FramebufferAttachment& color = attachments.color[i];
        drawBuffers[i] = GL_NONE;
        if (color.texture == nullptr)
            continue;
        color.texture->AttachTo(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, color.level, color.layer);
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + i;
        // The count reaches past holes to the last colour in use. With textures at 0 and 2 the
        // array starts attachment 0, GL_NONE, attachment 2, and the count ends at 3; GL ES wants
        // entry i to be attachment i or GL_NONE.
        drawBufferCount = i + 1;
        if (firstColor < 0)
            firstColor = i;
    }
    if (attachments.depth.texture != nullptr)
        attachments.depth.texture->AttachTo(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, attachments.depth.level,
                                            attachments.depth.layer);
    if (attachments.stencil.texture != nullptr)
        attachments.stencil.texture->AttachTo(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, attachments.stencil.level,
                                              attachments.stencil.layer);
    // Draw and read buffers are state of the framebuffer object, so setting them here serves every
    // later bind. With depth alone the count is 0.
    glDrawBuffers(drawBufferCount, drawBuffers);
    // Reads and blits come from the first colour attachment there is.
    glReadBuffer(firstColor >= 0 ? GL_COLOR_ATTACHMENT0 + firstColor : GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(previousDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previousRead));
    if (status == GL_FRAMEBUFFER_COMPLETE)
        return name;
    glDeleteFramebuffers(1, &name);
    if (!s_IncompleteReported.exchange(true))
        LogReportFormat(kLogModeError, 0,
                        "Metal layer: a render pass's attachments do not form a complete framebuffer (0x%x); its "
                        "passes draw nothing",
                        status);
    return 0;
}
} // namespace

uint32_t GetFramebuffer(const MTLDevice& device, const FramebufferAttachments& attachments)
{
    ThreadFramebuffers& cache = CacheFor(device);
    FramebufferKey key;
    for (int i = 0; i < FramebufferAttachments::kMaxColorAttachments; ++i)
        key.slots[i] = KeyOf(attachments.color[i]);
    key.slots[kSlotCount - 2] = KeyOf(attachments.depth);
    key.slots[kSlotCount - 1] = KeyOf(attachments.stencil);
    bool none = true;
    for (const SlotKey& slot : key.slots)
        none = none && slot.serial == 0;
    // An empty set returns before the map is touched. This relies on real textures having nonzero
    // serials.
    if (none)
        return 0;
    auto found = cache.map.find(key);
    // A failed Make is stored too, as 0, so an incomplete set is not built and checked again on
    // each pass until the cache is next emptied.
    if (found == cache.map.end())
        found = cache.map.emplace(key, Make(attachments)).first;
    return found->second;
}

uint32_t GetEmptyFramebuffer(const MTLDevice& device)
{
    ThreadFramebuffers& cache = CacheFor(device);
    if (cache.empty == 0)
        glGenFramebuffers(1, &cache.empty);
    return cache.empty;
}

uint32_t GetFramebufferOf(const MTLDevice& device, const MTLTexture& texture, NSUInteger level, NSUInteger layer)
{
    FramebufferAttachments attachments;
    const FramebufferAttachment attachment{&texture, level, layer};
    switch (texture.GLFormat().kind)
    {
    case kPixelKindDepth:
    case kPixelKindDepthStencil:
        attachments.depth = attachment;
        break;
    case kPixelKindStencil:
        attachments.stencil = attachment;
        break;
    default:
        attachments.color[0] = attachment;
        break;
    }
    return GetFramebuffer(device, attachments);
}

size_t GetCachedFramebufferCount()
{
    // Reads the map without CacheFor, so entries made stale by a texture release still count until
    // the next lookup.
    return t_Framebuffers.map.size();
}
} // namespace metal
