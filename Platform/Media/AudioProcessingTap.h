#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace media
{
// One channel's buffer of 32-bit float samples.
struct AudioBuffer
{
    uint32_t numberChannels = 1;
    uint32_t dataByteSize = 0;
    float* data = nullptr;
};

struct AudioBufferList
{
    std::vector<AudioBuffer> buffers;
};

// The format a tap processes: non-interleaved 32-bit floats.
struct AudioStreamDescription
{
    double sampleRate = 0.0;
    uint32_t channelsPerFrame = 0;
    uint32_t bitsPerChannel = 32;
};

class AudioProcessingTap;

struct AudioProcessingTapCallbacks
{
    int version = 0;
    void* clientInfo = nullptr;
    void (*init)(AudioProcessingTap* tap, void* clientInfo, void** tapStorage) = nullptr;
    void (*finalize)(AudioProcessingTap* tap) = nullptr;
    void (*prepare)(AudioProcessingTap* tap, int64_t maxFrames, const AudioStreamDescription& format) = nullptr;
    void (*unprepare)(AudioProcessingTap* tap) = nullptr;
    void (*process)(AudioProcessingTap* tap, int64_t numberFrames, uint32_t flags, AudioBufferList& bufferList,
                    int64_t* numberFramesOut, uint32_t* flagsOut) = nullptr;
};

// A hook into the audio of one track of an item's mix, after its effects:
// the audio thread that renders the track prepares it, and calls process
// once per buffer, where the tap fetches the source audio and may change or
// silence it.
class AudioProcessingTap
{
public:
    typedef std::function<bool(int64_t frames, AudioBufferList& bufferList, int64_t& framesOut)> Source;

    // Runs the init callback; null when a callback the host needs is missing.
    static std::shared_ptr<AudioProcessingTap> Create(const AudioProcessingTapCallbacks& callbacks);
    // Runs the finalize callback.
    ~AudioProcessingTap();
    AudioProcessingTap(const AudioProcessingTap&) = delete;
    AudioProcessingTap& operator=(const AudioProcessingTap&) = delete;

    void* GetStorage() const { return m_Storage; }

    // The host's side, on its audio thread.
    void Prepare(int64_t maxFrames, const AudioStreamDescription& format);
    void Process(int64_t frames, AudioBufferList& bufferList, int64_t& framesOut, const Source& source);

    // The tap's side, inside process: fills the list with the source audio;
    // false (and 0 frames) when there is none.
    bool GetSourceAudio(int64_t frames, AudioBufferList& bufferList, int64_t* framesOut);

private:
    AudioProcessingTap() = default;

    AudioProcessingTapCallbacks m_Callbacks;
    void* m_Storage = nullptr;
    const Source* m_Source = nullptr;
};
} // namespace media
