/*
 * Produce copies finished frames out of m_Ready and, whenever that runs dry, has AddWindow make
 * 512 more. AddWindow slides m_Input up to the window's start, pulls what is missing and adds 1024
 * weighted frames into m_Sum, whose first half is then complete. Position and overlap carry over
 * between calls, so Reset must come before an unrelated input or a new channel count.
 */
#include "Platform/Media/AudioTimeStretcher.h"

#include <algorithm>
#include <cmath>

namespace media
{
void AudioTimeStretcher::Reset(int channels)
{
    m_Channels = channels > 0 ? channels : 1;
    m_Input.clear();
    m_InputStart = 0;
    m_InputEnd = 0;
    m_Position = 0.0;
    m_Sum.assign(size_t(kWindowFrames * m_Channels), 0.0f);
    m_Ready.clear();
    m_ReadyOffset = 0;
    if (m_Window.empty())
    {
        m_Window.resize(size_t(kWindowFrames));
        const double pi = std::acos(-1.0);
        for (int64_t k = 0; k < kWindowFrames; ++k)
            m_Window[size_t(k)] = float(0.5 - 0.5 * std::cos(2.0 * pi * double(k) / double(kWindowFrames)));
    }
}

void AudioTimeStretcher::AddWindow(double speed, const Pull& pull)
{
    const size_t channels = size_t(m_Channels);
    const int64_t start = int64_t(std::floor(m_Position));
    // Input before the window is no longer needed.
    if (start > m_InputStart)
    {
        // At speed 1.5 the second window starts at 768: 768 frames are dropped, 256 stay and 768
        // are pulled. At speed 3 it starts at 1536, so all 1024 go and 512 more must be skipped.
        const int64_t drop = std::min(start, m_InputEnd) - m_InputStart;
        m_Input.erase(m_Input.begin(), m_Input.begin() + drop * int64_t(channels));
        m_InputStart += drop;
        if (m_InputStart < start)
        {
            // A fast speed skips input it never keeps.
            std::vector<float> skipped(size_t(start - m_InputStart) * channels);
            pull(skipped.data(), start - m_InputStart);
            m_InputStart = start;
            m_InputEnd = start;
        }
    }
    if (m_InputEnd < start + kWindowFrames)
    {
        const int64_t more = start + kWindowFrames - m_InputEnd;
        const size_t old = m_Input.size();
        m_Input.resize(old + size_t(more) * channels);
        pull(m_Input.data() + old, more);
        m_InputEnd += more;
    }
    const float* in = m_Input.data() + size_t(start - m_InputStart) * channels;
    for (int64_t k = 0; k < kWindowFrames; ++k)
        for (size_t c = 0; c < channels; ++c)
            m_Sum[size_t(k) * channels + c] += in[size_t(k) * channels + c] * m_Window[size_t(k)];
    // The first hop has every window it will get.
    m_Ready.insert(m_Ready.end(), m_Sum.begin(), m_Sum.begin() + kHopFrames * int64_t(channels));
    // The half still waiting for its second window moves to the front; the back is zeroed because
    // the next window adds to it.
    std::copy(m_Sum.begin() + kHopFrames * int64_t(channels), m_Sum.end(), m_Sum.begin());
    std::fill(m_Sum.begin() + kHopFrames * int64_t(channels), m_Sum.end(), 0.0f);
    // The position keeps its fraction, so a speed of 1.001 advances 512.512 frames and rounding
    // down never accumulates.
    m_Position += double(kHopFrames) * speed;
}

void AudioTimeStretcher::Produce(float* output, int64_t frames, double speed, const Pull& pull)
{
    if (m_Channels == 0)
        Reset(1);
    const size_t channels = size_t(m_Channels);
    while (frames > 0)
    {
        if (m_ReadyOffset >= m_Ready.size())
        {
            m_Ready.clear();
            m_ReadyOffset = 0;
            AddWindow(speed, pull);
        }
        const int64_t available = int64_t((m_Ready.size() - m_ReadyOffset) / channels);
        const int64_t take = std::min(available, frames);
        std::copy_n(m_Ready.begin() + int64_t(m_ReadyOffset), size_t(take) * channels, output);
        m_ReadyOffset += size_t(take) * channels;
        output += size_t(take) * channels;
        frames -= take;
    }
}
} // namespace media
