#pragma once

#include "Platform/Media/ClipReader.h"
#include "Platform/Media/DispatchQueue.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/PixelBuffer.h"

#include <deque>
#include <memory>
#include <string>
#include <mutex>

namespace media
{
class PlayerItem;

// The frames of an item's first enabled video track as 32-bit BGRA pixel
// buffers, by item time. It decodes with a reader of its own, forward from
// the last frame (or from the key frame before an earlier time); after each
// copy the next frames are decoded ahead on a layer thread of its own (a
// stalled source holds up no other work of the layer). A read that
// fails (a lost connection) stalls the item: the stall is posted and the
// next copy starts again at its time; three stalls without a frame between
// them fail the item.
class PlayerItemVideoOutput
{
public:
    PlayerItemVideoOutput();
    // Waits for a decode ahead that is under way.
    ~PlayerItemVideoOutput();
    PlayerItemVideoOutput(const PlayerItemVideoOutput&) = delete;
    PlayerItemVideoOutput& operator=(const PlayerItemVideoOutput&) = delete;

    // The frame showing at the item time when it differs from the one last
    // copied; null otherwise, before the item is ready and past a failure.
    // The copy is the caller's.
    std::shared_ptr<PixelBuffer> CopyPixelBufferForItemTime(PlayerItem& item, const MediaTime& itemTime);
    bool HasFailed() const;

    static constexpr int kMaxStallsWithoutFrame = 3;
    // Frames decoded ahead of the one due next.
    static constexpr size_t kFramesAhead = 2;

private:
    // What a queued decode ahead reaches the output through: cleared when
    // the output goes.
    struct AheadGate
    {
        std::mutex mutex;
        PlayerItemVideoOutput* output = nullptr;
    };
    void DecodeAhead();
    void ScheduleDecodeAhead();
    void ForgetAhead();
    // The next frame: decoded ahead, or read now. False at the end or on an
    // error (then set).
    bool TakeNext(DecodedSample& sample, std::string& error);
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
    std::deque<DecodedSample> m_Ahead;
    bool m_AheadEnded = false;
    std::string m_AheadError;
    bool m_AheadQueued = false;
    std::shared_ptr<AheadGate> m_Gate;
    // Last: it goes first, running what is queued (which finds the gate shut).
    DispatchQueue m_AheadQueue{"MediaVideoOutput"};
};
} // namespace media
