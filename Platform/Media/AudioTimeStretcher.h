#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace media
{
// Plays interleaved float audio faster or slower with its pitch kept, by
// overlap-add: windows of the input are taken at the speed's spacing and
// laid at a fixed spacing in the output. Half-overlapping periodic Hann
// windows sum to exactly one, so a steady input keeps its level.
class AudioTimeStretcher
{
public:
    // Fills frames interleaved input frames (zeros past the end).
    typedef std::function<void(float* destination, int64_t frames)> Pull;

    static constexpr int64_t kWindowFrames = 1024;
    static constexpr int64_t kHopFrames = kWindowFrames / 2;

    // Forgets everything, for a new input of this many channels.
    void Reset(int channels);
    // Writes frames output frames at speed (input frames per output frame,
    // above 0), pulling the input it needs.
    void Produce(float* output, int64_t frames, double speed, const Pull& pull);

private:
    void AddWindow(double speed, const Pull& pull);

    int m_Channels = 0;
    // Input from frame m_InputStart on, and where the next window starts.
    std::vector<float> m_Input;
    int64_t m_InputStart = 0;
    int64_t m_InputEnd = 0;
    double m_Position = 0.0;
    // The overlapping sum of the last window, and output ready to give.
    std::vector<float> m_Sum;
    std::vector<float> m_Ready;
    size_t m_ReadyOffset = 0;
    std::vector<float> m_Window;
};
} // namespace media
