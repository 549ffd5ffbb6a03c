#include "Platform/Media/AudioProcessingTap.h"

namespace media
{
std::shared_ptr<AudioProcessingTap> AudioProcessingTap::Create(const AudioProcessingTapCallbacks& callbacks)
{
    if (callbacks.process == nullptr || callbacks.init == nullptr)
        return nullptr;
    std::shared_ptr<AudioProcessingTap> tap(new AudioProcessingTap());
    tap->m_Callbacks = callbacks;
    callbacks.init(tap.get(), callbacks.clientInfo, &tap->m_Storage);
    return tap;
}

AudioProcessingTap::~AudioProcessingTap()
{
    if (m_Callbacks.unprepare != nullptr)
        m_Callbacks.unprepare(this);
    if (m_Callbacks.finalize != nullptr)
        m_Callbacks.finalize(this);
}

void AudioProcessingTap::Prepare(int64_t maxFrames, const AudioStreamDescription& format)
{
    if (m_Callbacks.prepare != nullptr)
        m_Callbacks.prepare(this, maxFrames, format);
}

void AudioProcessingTap::Process(int64_t frames, AudioBufferList& bufferList, int64_t& framesOut, const Source& source)
{
    m_Source = &source;
    uint32_t flagsOut = 0;
    framesOut = frames;
    m_Callbacks.process(this, frames, 0, bufferList, &framesOut, &flagsOut);
    m_Source = nullptr;
}

bool AudioProcessingTap::GetSourceAudio(int64_t frames, AudioBufferList& bufferList, int64_t* framesOut)
{
    int64_t produced = 0;
    const bool ok = m_Source != nullptr && (*m_Source)(frames, bufferList, produced);
    if (framesOut != nullptr)
        *framesOut = ok ? produced : 0;
    return ok;
}
} // namespace media
