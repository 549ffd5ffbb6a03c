#include "Runtime/Animation/Kinova/ClipSampling.h"

#include "Runtime/Animation/Kinova/Math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace kinova
{

namespace
{
constexpr uint32_t kFrameHeaderWords = StreamedClip::kFrameHeaderWords;
constexpr uint32_t kKeyWords = StreamedClip::kKeyWords;

float StreamWordAsFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

// A header and count elements after it in one block; the elements are
// zeroed. Null when the allocator refuses.
template <class Header, class Element>
Header* CreateSamplingRecord(uint32_t count, OffsetPtr<Element> Header::*array, memory::Allocator& allocator)
{
    // The elements start on a 16-byte boundary for vector loads.
    constexpr size_t kElementsAt = (sizeof(Header) + 15) / 16 * 16;
    void* memory = allocator.Allocate(kElementsAt + size_t(count) * sizeof(Element), 16);
    if (memory == nullptr)
        return nullptr;
    Header* header = new (memory) Header();
    if (count != 0)
    {
        Element* elements = reinterpret_cast<Element*>(static_cast<unsigned char*>(memory) + kElementsAt);
        std::memset(static_cast<void*>(elements), 0, size_t(count) * sizeof(Element));
        (header->*array).Set(elements);
    }
    return header;
}

// Where the stream begins: the first frame's time, 0 for an empty stream or
// a first time that is not finite.
float StreamedStartTime(const StreamedClip& stream)
{
    if (stream.data.size() < kFrameHeaderWords)
        return 0.0f;
    const float time = StreamWordAsFloat(stream.data.begin()[0]);
    return std::isfinite(time) ? time : 0.0f;
}

// The five rows of the cache: times, a, b, c, d.
constexpr uint32_t kSegmentRows = 5;

uint32_t SegmentCacheFloats(uint32_t entryCount)
{
    return kSegmentRows * ClipSegmentStride(entryCount);
}

// The first count curves of the cache at time x, in groups of four as
// vectors (the remaining one to three with the same arithmetic).
void EvaluateStreamed(const ClipMemory& memory, uint32_t count, float x, float* __restrict output)
{
    // The output never overlaps the cache: both are separate records.
    const uint32_t stride = ClipSegmentStride(memory.m_EntryCount);
    // Each row starts on a 16-byte boundary (the block does and the stride
    // counts whole groups of four).
    const float* __restrict time = static_cast<const float*>(__builtin_assume_aligned(memory.m_Entries.Get(), 16));
    const float* __restrict a = time + stride;
    const float* __restrict b = a + stride;
    const float* __restrict c = b + stride;
    const float* __restrict d = c + stride;
    for (uint32_t i = 0; i < count; ++i)
    {
        const float u = x - time[i];
        output[i] = ((a[i] * u + b[i]) * u + c[i]) * u + d[i];
    }
}

// The first count streamed curves (no more than the memory caches).
void SampleStreamedCurves(const Clip& clip, ClipMemory& memory, float* output, uint32_t count, float time)
{
    if (!std::isfinite(time))
        time = StreamedStartTime(clip.m_StreamedClip);
    SeekStreamedClip(clip, memory, time);
    EvaluateStreamed(memory, std::min(count, memory.m_EntryCount), time, output);
}
} // namespace

uint32_t ClipCurveCount(const Clip& clip)
{
    return uint32_t(clip.GetValueCount());
}

ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator)
{
    const uint32_t count = ClipCurveCount(clip);
    ClipOutput* output = CreateSamplingRecord(count, &ClipOutput::m_Values, allocator);
    if (output != nullptr)
        output->m_Count = count;
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output != nullptr)
        allocator.Deallocate(output);
}

ClipMemory* CreateClipMemory(const Clip& clip, uint32_t curveCount, memory::Allocator& allocator)
{
    const uint32_t streamed = clip.m_StreamedClip.curveCount;
    ClipMemory* memory = CreateSamplingRecord(SegmentCacheFloats(streamed), &ClipMemory::m_Entries, allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_EntryCount = streamed;
    memory->m_CachedTime = -std::numeric_limits<float>::infinity();
    // A curve count short of the streamed and dense curves leaves no
    // constants; one past the clip's curves samples only those it has.
    const uint64_t sampled = uint64_t(streamed) + clip.m_DenseClip.m_CurveCount;
    const uint64_t constants = curveCount > sampled ? curveCount - sampled : 0;
    memory->m_ConstantCount = uint32_t(std::min<uint64_t>(constants, clip.m_ConstantClip.data.size()));
    return memory;
}

ClipMemory* CloneClipMemory(const ClipMemory& source, memory::Allocator& allocator)
{
    ClipMemory* memory =
        CreateSamplingRecord(SegmentCacheFloats(source.m_EntryCount), &ClipMemory::m_Entries, allocator);
    if (memory == nullptr)
        return nullptr;
    memory->m_EntryCount = source.m_EntryCount;
    memory->m_CachedTime = -std::numeric_limits<float>::infinity();
    memory->m_ConstantCount = source.m_ConstantCount;
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory != nullptr)
        allocator.Deallocate(memory);
}

float ComputeClipTime(bool loop, float& normalizedTime, float& cycles, bool negativeTime, float t, float start,
                      float stop, float cycleOffset, float speed)
{
    const float shifted = loop ? t + cycleOffset : t;
    if (!std::isfinite(shifted))
    {
        // A time a script set to infinity or not a number.
        normalizedTime = 0.0f;
        cycles = 0.0f;
        return start;
    }
    float normalized;
    if (loop)
    {
        normalized = std::modf(shifted, &cycles);
        if (negativeTime)
            normalized += 1.0f;
    }
    else
    {
        normalized = std::clamp(t, 0.0f, 1.0f);
        cycles = 0.0f;
    }
    if (std::signbit(speed))
        normalized = 1.0f - normalized;
    normalizedTime = normalized;
    return start + (stop - start) * normalized;
}

void SampleClip(const Clip& clip, float time, ClipMemory& memory, ClipOutput& output)
{
    float* values = output.m_Values.Get();
    uint32_t room = output.m_Count;
    const uint32_t streamed = std::min(clip.m_StreamedClip.curveCount, room);
    if (streamed != 0)
        SampleStreamedCurves(clip, memory, values, streamed, time);
    values += streamed;
    room -= streamed;
    const DenseClip& dense = clip.m_DenseClip;
    if (dense.m_CurveCount != 0 && dense.m_CurveCount <= room)
        SampleDenseClip(dense, values, time);
    const uint32_t denseCount = std::min(dense.m_CurveCount, room);
    values += denseCount;
    room -= denseCount;
    const uint32_t constants = std::min({memory.m_ConstantCount, clip.m_ConstantClip.data.size(), room});
    if (constants != 0)
        std::memcpy(values, clip.m_ConstantClip.data.begin(), constants * sizeof(float));
}

void SeekStreamedClip(const Clip& clip, ClipMemory& memory, float time)
{
    const StreamedClip& stream = clip.m_StreamedClip;
    if (!std::isfinite(time))
        time = StreamedStartTime(stream);
    if (time == memory.m_CachedTime)
        return;
    float* segments = memory.m_Entries.Get();
    const uint32_t stride = ClipSegmentStride(memory.m_EntryCount);
    if (time < memory.m_CachedTime)
    {
        // Backwards: rescan from a cache as a fresh memory has it.
        memory.m_CachedTime = -std::numeric_limits<float>::infinity();
        memory.m_StreamPosition = 0;
        if (memory.m_EntryCount != 0)
            std::memset(segments, 0, SegmentCacheFloats(memory.m_EntryCount) * sizeof(float));
    }
    const uint32_t* words = stream.data.begin();
    const uint64_t wordCount = stream.data.size();
    uint64_t at = memory.m_StreamPosition / sizeof(uint32_t);
    while (at + kFrameHeaderWords <= wordCount)
    {
        const float frameTime = StreamWordAsFloat(words[at]);
        if (!(time >= frameTime))
            break;
        const uint32_t keys = words[at + 1];
        // The clip's check refuses a frame that runs past the stream.
        if (keys > (wordCount - at - kFrameHeaderWords) / kKeyWords)
            break;
        const uint32_t* key = words + at + kFrameHeaderWords;
        for (uint32_t k = 0; k < keys; ++k, key += kKeyWords)
        {
            if (key[0] >= memory.m_EntryCount)
                continue;
            float* entry = segments + key[0];
            entry[0] = frameTime;
            entry[stride] = StreamWordAsFloat(key[1]);
            entry[2 * stride] = StreamWordAsFloat(key[2]);
            entry[3 * stride] = StreamWordAsFloat(key[3]);
            entry[4 * stride] = StreamWordAsFloat(key[4]);
        }
        at += kFrameHeaderWords + uint64_t(keys) * kKeyWords;
    }
    memory.m_StreamPosition = uint32_t(at * sizeof(uint32_t));
    memory.m_CachedTime = time;
}

void SampleStreamedClip(const Clip& clip, ClipMemory& memory, float* output, float time)
{
    SampleStreamedCurves(clip, memory, output, clip.m_StreamedClip.curveCount, time);
}

void SampleDenseClip(const DenseClip& clip, float* output, float time)
{
    if (clip.m_FrameCount <= 0 || clip.m_CurveCount == 0)
        return;
    const uint32_t curves = clip.m_CurveCount;
    const uint64_t rows = uint64_t(clip.m_FrameCount);
    if (rows * curves > clip.m_SampleArray.size())
        return;
    if (!std::isfinite(time))
        time = clip.m_BeginTime;
    float f = (time - clip.m_BeginTime) * clip.m_SampleRate;
    // Past one row outside the table the result no longer changes: clamping
    // there keeps the row index representable (a rate that is not finite
    // gives the first row).
    const float end = float(clip.m_FrameCount);
    if (!(f >= -1.0f))
        f = -1.0f;
    else if (f > end)
        f = end;
    float whole;
    const float w = std::modf(f, &whole);
    const int64_t i = int64_t(whole);
    const int64_t last = int64_t(rows) - 1;
    // The output is a record of its own, never the clip's samples.
    const float* __restrict p = clip.m_SampleArray.begin() + std::clamp<int64_t>(i, 0, last) * curves;
    const float* __restrict q = clip.m_SampleArray.begin() + std::clamp<int64_t>(i + 1, 0, last) * curves;
    float* __restrict out = output;
    for (uint32_t k = 0; k < curves; ++k)
        out[k] = p[k] + w * (q[k] - p[k]);
}
} // namespace kinova
