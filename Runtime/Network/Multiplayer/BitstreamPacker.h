#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Network/Multiplayer/NetworkViewID.h"

#include <cstdint>

namespace transport
{
class BitStream;
}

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
    void Serialize(Vector3f& value, float maxDelta);
    void Serialize(Quaternionf& value, float maxDelta);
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
    void TakePrevious(void* out, int32_t size);
    void AppendNext(const void* data, int32_t size);
    // The delta flag of a read; false when the old value stands.
    bool ReadChangedFlag();
    template <class T> void SerializeExact(T& value);
};
