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
                    dynamic_array<uint8_t>* nextState, bool reading);

    void Serialize(bool& value);
    void Serialize(uint8_t& value);
    void Serialize(int32_t& value);
    // maxDelta -1 counts every value as changed.
    void Serialize(float& value, float maxDelta);
    void Serialize(NetworkViewID& value);
    void Serialize(Vector3f& value, float maxDelta)
    {
        Serialize(value.x, maxDelta);
        Serialize(value.y, maxDelta);
        Serialize(value.z, maxDelta);
    }
    void Serialize(Quaternionf& value, float maxDelta)
    {
        Serialize(value.x, maxDelta);
        Serialize(value.y, maxDelta);
        Serialize(value.z, maxDelta);
        Serialize(value.w, maxDelta);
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
