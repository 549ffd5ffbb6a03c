#pragma once

#include "Platform/Media/AudioProcessingTap.h"
#include "Platform/Media/AudioTimeStretcher.h"
#include "Platform/Media/ClipReader.h"
#include "Platform/Media/MediaTime.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace media
{
class Player;
class PlayerItem;
class PlayerDirectAudioOutput;

// The audio thread of one player: as the player's time moves on, it decodes
// the current item's audio tracks up to that time, runs the taps of the
// item's audio mix on them, and plays what the taps leave (and the tracks
// without a tap) through SDL2's audio at the mix's volumes. Audio of other
// speeds than 1 is stretched with its pitch kept, and is silent beyond four
// times or backwards.
class PlayerAudioRenderer
{
public:
    // The audio device's format.
    static constexpr int kOutputRate = 48000;
    static constexpr int kOutputChannels = 2;
    // The most frames a tap is given at once.
    static constexpr int64_t kMaxBufferFrames = 1024;

    explicit PlayerAudioRenderer(Player& player);
    // Stops the thread and closes the device.
    ~PlayerAudioRenderer();
    PlayerAudioRenderer(const PlayerAudioRenderer&) = delete;
    PlayerAudioRenderer& operator=(const PlayerAudioRenderer&) = delete;

    // The player's state changed: starts the thread the first time.
    void Wake();

private:
    struct Track
    {
        size_t readerIndex = 0;
        int32_t trackID = 0;
        int channels = 0;
        int sampleRate = 0;
        // Decoded interleaved samples from frame queueStart on.
        std::deque<float> queue;
        int64_t queueStart = 0;
        bool ended = false;
        bool reportedBrokenSamples = false;
        int64_t produced = 0;
        AudioTimeStretcher stretcher;
        std::vector<float> chunk;
        std::vector<std::vector<float>> planes;
    };

    void Run();
    // One pass over what fell due; false when nothing plays (no polling).
    bool RenderPass();
    void OpenItem(const std::shared_ptr<PlayerItem>& item);
    void Resync(const MediaTime& time, float rate);
    // Renders every track from where it stands to the item time.
    void RenderUpTo(const MediaTime& time);
    void PullTrack(Track& track, float* destination, int64_t frames);
    void RenderTrack(Track& track, int64_t frames, double speed, float volume,
                     const std::shared_ptr<AudioProcessingTap>& tap, bool enabled);

    Player& m_Player;
    std::mutex m_WakeMutex;
    std::condition_variable m_WakeCondition;
    bool m_Woken = false;
    bool m_Stopping = false;
    std::thread m_Thread;

    // The audio thread's own.
    std::shared_ptr<PlayerItem> m_Item;
    std::unique_ptr<ClipReader> m_Reader;
    std::vector<Track> m_Tracks;
    uint64_t m_Generation = 0;
    bool m_Synced = false;
    MediaTime m_AnchorTime;
    float m_Rate = 0.0f;
    std::vector<std::shared_ptr<AudioProcessingTap>> m_PreparedTaps;
    std::unique_ptr<PlayerDirectAudioOutput> m_Direct;
};
} // namespace media
