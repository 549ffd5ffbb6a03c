#pragma once

#include "Platform/Media/ClipReader.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"

#include <memory>
#include <mutex>

namespace media
{
class PlayerItem;

// The frames of an item's first enabled video track as 32-bit BGRA pixel
// buffers, by item time. It decodes with a reader of its own, forward from
// the last frame (or from the key frame before an earlier time). A read
// that fails (a lost connection) stalls the item: the stall is posted and
// the next copy starts again at its time; three stalls without a frame
// between them fail the item.
class PlayerItemVideoOutput
{
public:
    PlayerItemVideoOutput() = default;

    // The frame showing at the item time when it differs from the one last
    // copied; null otherwise, before the item is ready and past a failure.
    // The copy is the caller's.
    std::shared_ptr<PixelBuffer> CopyPixelBufferForItemTime(PlayerItem& item, const MediaTime& itemTime);
    bool HasFailed() const;

    static constexpr int kMaxStallsWithoutFrame = 3;

private:
    bool Open(PlayerItem& item, const MediaTime& target);
    void Stall(PlayerItem& item, const std::string& error);

    mutable std::mutex m_Mutex;
    std::unique_ptr<ClipReader> m_Reader;
    size_t m_Track = 0;
    DecodedSample m_Current;
    DecodedSample m_Next;
    bool m_HasCurrent = false;
    bool m_HasNext = false;
    bool m_Ended = false;
    bool m_Failed = false;
    int m_Stalls = 0;
    MediaTime m_LastCopied;
};
} // namespace media
