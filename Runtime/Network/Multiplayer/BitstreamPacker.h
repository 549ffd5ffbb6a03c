#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Platform/Transport/BitStream.h"
#include "Runtime/Network/Multiplayer/NetworkViewID.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// Reads or writes a sequence of values over a kit bit stream, optionally
// delta-compressed against the previous state of the same object. The
// states are in-memory copies of the values in packing order (1 byte for a
// bool or byte, 4 for an int or float, 12 for a view ID, a 4-byte length and
// the bytes for a block) and never travel. Without a next-state array there
// is no delta compression.
class BitstreamPacker
{
public:
    BitstreamPacker(transport::BitStream& stream, const uint8_t* prevData, int32_t prevSize,
                    dynamic_array<uint8_t>* nextState, bool reading)
        : m_BitStream(stream), m_PrevPos(0), m_PrevData(prevSize > 0 ? prevData : nullptr),
          m_PrevSize(prevData != nullptr && prevSize > 0 ? prevSize : 0), m_NextState(nextState),
          m_NextPos(nextState ? int32_t(nextState->size()) : 0), m_IsDifferent(false), m_IsReading(reading),
          m_NoErrors(true)
    {
    }

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    // maxDelta -1 counts every value as changed.
    void Serialize(float& value, float maxDelta);
    void Serialize(NetworkViewID& value);
    // The same as one float after another.
    void Serialize(Vector3f& value, float maxDelta)
    {
        float* const components[] = {&value.x, &value.y, &value.z};
        SerializeFloats(components, maxDelta);
    }
    void Serialize(Quaternionf& value, float maxDelta)
    {
        float* const components[] = {&value.x, &value.y, &value.z, &value.w};
        SerializeFloats(components, maxDelta);
    }
    // A block of `length` bytes, compared with the previous one as text.
    void Serialize(char* data, int32_t length);

    bool IsReading() const { return m_IsReading; }
    bool IsWriting() const { return !m_IsReading; }
    bool HasChanged() const { return m_IsDifferent; }
    bool HasReadOrWriteErrors() const { return !m_NoErrors; }

    transport::BitStream& m_BitStream;
    int32_t m_PrevPos;
    const uint8_t* m_PrevData;
    int32_t m_PrevSize;
    dynamic_array<uint8_t>* m_NextState;
    int32_t m_NextPos;
    bool m_IsDifferent;
    bool m_IsReading;
    bool m_NoErrors;

private:
    // size bytes of the previous state (zeros past its end); advances.
    void TakePrevious(void* out, int32_t size)
    {
        uint8_t* bytes = static_cast<uint8_t*>(out);
        if (m_PrevPos >= 0 && m_PrevPos <= m_PrevSize - size)
        {
            std::memcpy(bytes, m_PrevData + m_PrevPos, size_t(size));
        }
        else
        {
            std::memset(bytes, 0, size_t(size));
            if (m_PrevPos >= 0 && m_PrevPos < m_PrevSize)
                std::memcpy(bytes, m_PrevData + m_PrevPos, size_t(m_PrevSize - m_PrevPos));
        }
        m_PrevPos += size;
    }
    void AppendNext(const void* data, int32_t size)
    {
        const size_t at = m_NextState->size();
        m_NextState->resize_uninitialized(at + size_t(size));
        if (size > 0)
            std::memcpy(m_NextState->data() + at, data, size_t(size));
        m_NextPos += size;
    }
    // The delta flag of a read; false when the old value stands.
    bool ReadChangedFlag();
    void SerializeFloatOtherModes(float& value);
    template <int N> void SerializeFloats(float* const (&values)[N], float maxDelta);
    template <class T> void SerializeExact(T& value);
};

// Delta writing, the common case, stays inline; the other modes are out of
// line.
inline void BitstreamPacker::Serialize(float& value, float maxDelta)
{
    if (m_NextState == nullptr || m_IsReading)
        return SerializeFloatOtherModes(value);
    float old;
    TakePrevious(&old, 4);
    // Within the maximum difference the old value stays in the next state,
    // so that creep is measured from the last value sent.
    if (maxDelta >= 0.0f && std::fabs(value - old) <= maxDelta)
    {
        m_BitStream.Write0();
        AppendNext(&old, 4);
        return;
    }
    m_BitStream.Write1();
    m_BitStream.Write(value);
    AppendNext(&value, 4);
    m_IsDifferent = true;
}

// Delta writing of a vector's or a rotation's components with the previous
// state wholly there: one bounds check and one growth of the next state for
// all of them, the values and positions held in locals (every byte the stream
// stores could alias the packer's members), and a run of unchanged values'
// 0 bits written as one field with the 1 bit of the value that ends it. The
// bits and states are those of one float after another.
template <int N> void BitstreamPacker::SerializeFloats(float* const (&values)[N], float maxDelta)
{
    constexpr int32_t kBytes = 4 * N;
    if (m_NextState == nullptr || m_IsReading || m_PrevPos < 0 || m_PrevPos > m_PrevSize - kBytes)
    {
        for (float* value : values)
            Serialize(*value, maxDelta);
        return;
    }
    float now[N], old[N];
    for (int i = 0; i < N; ++i)
        now[i] = *values[i];
    std::memcpy(old, m_PrevData + m_PrevPos, sizeof(old));
    dynamic_array<uint8_t>& nextState = *m_NextState;
    const size_t at = nextState.size();
    nextState.resize_uninitialized(at + size_t(kBytes));
    // Each value is stored where it goes as it is decided: gathered first and
    // copied as one block, the copy would wait on the separate stores.
    uint8_t* const next = nextState.data() + at;
    transport::BitStream& stream = m_BitStream;
    uint32_t unchangedRun = 0;
    bool different = false;
    for (int i = 0; i < N; ++i)
    {
        if (maxDelta >= 0.0f && std::fabs(now[i] - old[i]) <= maxDelta)
        {
            ++unchangedRun;
            std::memcpy(next + 4 * i, &old[i], 4);
            continue;
        }
        // The run's 0 bits, then this value's 1 bit.
        stream.WriteBitsOf(1u, unchangedRun + 1);
        unchangedRun = 0;
        stream.Write(now[i]);
        std::memcpy(next + 4 * i, &now[i], 4);
        different = true;
    }
    if (unchangedRun != 0)
        stream.WriteBitsOf(0u, unchangedRun);
    m_PrevPos += kBytes;
    m_NextPos += kBytes;
    if (different)
        m_IsDifferent = true;
}
