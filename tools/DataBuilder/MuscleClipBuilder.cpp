/*
 * Fills a ClipMuscleConstant from a plain description, taking the storage for the clip and its
 * arrays from the caller's allocator. BuildMuscleClip creates the clip, sets counts and timing,
 * fills the index array and then copies each list through Store. The first refused allocation ends
 * the work with false and leaves the constant partly filled; what was taken before is not given
 * back here.
 */
#include "tools/DataBuilder/MuscleClipBuilder.h"

#include <cstring>
#include <memory>
#include <new>

namespace
{
template <class T>
bool Store(kinova::BlobArray<T>& array, const std::vector<T>& elements, kinova::memory::Allocator& allocator)
{
    // An empty list is a count of 0 with null data, and succeeds without an allocation.
    array.m_Count = 0;
    array.m_Data.Set(nullptr);
    if (elements.empty())
        return true;
    T* data = static_cast<T*>(allocator.Allocate(elements.size() * sizeof(T), alignof(T)));
    if (data == nullptr)
        return false;
    // The storage is raw, so the elements are constructed in place, not assigned.
    std::uninitialized_copy(elements.begin(), elements.end(), data);
    array.m_Count = uint32_t(elements.size());
    array.m_Data.Set(data);
    return true;
}

uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

std::vector<uint32_t> EncodeStreamedKeys(const std::vector<MuscleClipFrame>& frames)
{
    std::vector<uint32_t> words;
    // A frame takes 2 words plus 5 a key, so two keys make 12.
    for (const MuscleClipFrame& frame : frames)
    {
        words.push_back(Bits(frame.time));
        words.push_back(uint32_t(frame.keys.size()));
        for (const MuscleClipSegment& key : frame.keys)
            for (uint32_t word : {key.curve, Bits(key.a), Bits(key.b), Bits(key.c), Bits(key.d)})
                words.push_back(word);
    }
    return words;
}

bool BuildMuscleClip(ClipMuscleConstant& constant, const MuscleClipDescription& description,
                     kinova::memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(kinova::Clip), 8);
    if (memory == nullptr)
        return false;
    kinova::Clip* clip = new (memory) kinova::Clip();
    constant.m_Clip.Set(clip);
    clip->m_StreamedClip.curveCount = description.streamedCurveCount;
    kinova::DenseClip& dense = clip->m_DenseClip;
    dense.m_CurveCount = description.denseCurveCount;
    // 12 samples of 3 curves make 4 frames; the test avoids dividing by zero.
    dense.m_FrameCount =
        description.denseCurveCount != 0 ? int32_t(description.denseSamples.size() / description.denseCurveCount) : 0;
    dense.m_SampleRate = description.sampleRate;
    dense.m_BeginTime = description.beginTime;
    std::vector<kinova::ValueDelta> deltas = description.deltas;
    // One for each clip value: 6 streamed, 3 dense and 2 constant ones make 11.
    if (deltas.empty())
        deltas.resize(description.streamedCurveCount + description.denseCurveCount + description.constants.size());
    for (int32_t& index : constant.m_IndexArray)
        index = -1;
    for (const auto& [slot, index] : description.slots)
        constant.m_IndexArray[slot] = index;
    return Store(clip->m_StreamedClip.data, EncodeStreamedKeys(description.frames), allocator) &&
           Store(dense.m_SampleArray, description.denseSamples, allocator) &&
           Store(clip->m_ConstantClip.data, description.constants, allocator) &&
           Store(constant.m_ValueArrayDelta, deltas, allocator) &&
           Store(constant.m_ValueArrayReferencePose, description.referencePose, allocator);
}
