/*
 * Packs values into a bit stream or reads them back, one call per value, so both ends must make
 * the same calls in the same order. With a next state, a value equal to its previous one travels
 * as a single 0 bit, and a changed one as a 1 bit followed by the value; a bool is just its own
 * bit. Each such call takes its old value from the previous state and appends the current one to
 * the next, when reading as well as when writing. A failure clears m_NoErrors and packing goes on,
 * so the flag has to be checked once the values are done.
 */
#include "Runtime/Network/Multiplayer/BitstreamPacker.h"

#include "Platform/Transport/BitStream.h"

#include <cstring>

namespace
{
bool PackerWireWrite(transport::BitStream& stream, uint8_t value)
{
    stream.Write(value);
    return true;
}
bool PackerWireWrite(transport::BitStream& stream, int32_t value)
{
    stream.Write(value);
    return true;
}
bool PackerWireWrite(transport::BitStream& stream, const NetworkViewID& value)
{
    return value.Write(stream);
}
bool PackerWireRead(transport::BitStream& stream, uint8_t& value)
{
    return stream.Read(value);
}
bool PackerWireRead(transport::BitStream& stream, int32_t& value)
{
    return stream.Read(value);
}
bool PackerWireRead(transport::BitStream& stream, NetworkViewID& value)
{
    // Read into a local first, so that a failed read leaves the caller's ID untouched.
    NetworkViewID read;
    if (!read.Read(stream))
        return false;
    value = read;
    return true;
}

// View IDs go into the states as their three fields.
void PackerToState(const NetworkViewID& value, uint8_t (&out)[12])
{
    std::memcpy(out, &value.levelPrefix, 4);
    std::memcpy(out + 4, &value.id, 4);
    std::memcpy(out + 8, &value.type, 4);
}
// For a view ID the plain overload above is preferred over this template; other types are copied
// byte for byte in memory order.
template <class T> void PackerToState(const T& value, uint8_t (&out)[sizeof(T)])
{
    std::memcpy(out, &value, sizeof(T));
}
void PackerFromState(NetworkViewID& value, const uint8_t (&in)[12])
{
    std::memcpy(&value.levelPrefix, in, 4);
    std::memcpy(&value.id, in + 4, 4);
    std::memcpy(&value.type, in + 8, 4);
}
template <class T> void PackerFromState(T& value, const uint8_t (&in)[sizeof(T)])
{
    std::memcpy(&value, in, sizeof(T));
}
} // namespace

bool BitstreamPacker::ReadChangedFlag()
{
    bool changed = false;
    // A missing flag counts as unchanged, so the caller keeps the old value and does not go on to
    // read one that cannot be there.
    if (!m_BitStream.ReadBit(changed))
    {
        m_NoErrors = false;
        return false;
    }
    return changed;
}

// Example of delta writing: old 5 and new 5 give one 0 bit, old 5 and new 7 give a 1 bit and then
// 7. Without a next state the value goes out bare and always counts as different.
template <class T> void BitstreamPacker::SerializeExact(T& value)
{
    if (m_NextState == nullptr)
    {
        if (m_IsReading)
        {
            if (!PackerWireRead(m_BitStream, value))
                m_NoErrors = false;
            return;
        }
        if (!PackerWireWrite(m_BitStream, value))
            m_NoErrors = false;
        m_IsDifferent = true;
        return;
    }
    uint8_t state[sizeof(T)];
    // Done before the direction or any change is looked at: m_PrevPos must pass this value in
    // every case, or all later values would be compared with the wrong bytes.
    TakePrevious(state, sizeof(state));
    T old{};
    PackerFromState(old, state);
    if (m_IsReading)
    {
        T result = old;
        if (ReadChangedFlag() && !PackerWireRead(m_BitStream, result))
        {
            m_NoErrors = false;
            result = old;
        }
        value = result;
        PackerToState(value, state);
        AppendNext(state, sizeof(state));
        return;
    }
    if (value == old)
    {
        m_BitStream.Write0();
        // The state bytes still hold the old value, which equals the new one here.
        AppendNext(state, sizeof(state));
        return;
    }
    m_BitStream.Write1();
    // A view ID no wire form holds fails the packer: the caller drops the
    // message rather than send a stream the reader would misread.
    if (!PackerWireWrite(m_BitStream, value))
        m_NoErrors = false;
    PackerToState(value, state);
    AppendNext(state, sizeof(state));
    m_IsDifferent = true;
}

void BitstreamPacker::Serialize(uint8_t& value)
{
    SerializeExact(value);
}

void BitstreamPacker::Serialize(int32_t& value)
{
    SerializeExact(value);
}

void BitstreamPacker::Serialize(NetworkViewID& value)
{
    SerializeExact(value);
}

// A bool needs no changed flag, since the flag would cost as much as the value. The old state only
// decides whether m_IsDifferent is set and what a failed read falls back to.
void BitstreamPacker::Serialize(bool& value)
{
    uint8_t old = 0;
    if (m_NextState != nullptr)
        TakePrevious(&old, 1);
    if (m_IsReading)
    {
        bool bit = old != 0;
        if (!m_BitStream.ReadBit(bit))
        {
            m_NoErrors = false;
            bit = old != 0;
        }
        value = bit;
    }
    else
    {
        m_BitStream.WriteBit(value);
        if (m_NextState == nullptr || (old != 0) != value)
            m_IsDifferent = true;
    }
    if (m_NextState != nullptr)
    {
        const uint8_t state = value ? 1 : 0;
        AppendNext(&state, 1);
    }
}

// Covers plain reading, plain writing and delta reading; delta writing is handled inline by
// Serialize.
void BitstreamPacker::SerializeFloatOtherModes(float& value)
{
    if (m_NextState == nullptr)
    {
        if (m_IsReading)
        {
            if (!m_BitStream.Read(value))
                m_NoErrors = false;
            return;
        }
        m_BitStream.Write(value);
        m_IsDifferent = true;
        return;
    }
    // Delta reading.
    float old = 0.0f;
    TakePrevious(&old, 4);
    float result = old;
    if (ReadChangedFlag() && !m_BitStream.Read(result))
    {
        m_NoErrors = false;
        result = old;
    }
    value = result;
    // This matches what the writer appended. With a maxDelta of 0.5, old 1.0 and new 1.3, the
    // writer sends a 0 bit and both ends keep 1.0.
    AppendNext(&value, 4);
}

// The length itself is not put into the stream, so the reader has to pass the same length as the
// writer. Null data is accepted only with length 0.
void BitstreamPacker::Serialize(char* data, int32_t length)
{
    if (length < 0 || (data == nullptr && length > 0))
    {
        m_NoErrors = false;
        return;
    }
    if (m_NextState == nullptr)
    {
        if (m_IsReading)
        {
            if (!m_BitStream.ReadBytes(data, size_t(length)))
                m_NoErrors = false;
            return;
        }
        m_BitStream.WriteBytes(data, size_t(length));
        m_IsDifferent = true;
        return;
    }
    int32_t oldLength = 0;
    TakePrevious(&oldLength, 4);
    // The old block as far as the previous state holds it: a length past the
    // state's end takes what is there, and whatever follows reads as zeros.
    const int32_t oldStart = m_PrevPos;
    // Example: a previous state of 10 bytes with the block starting at 8 leaves 2, so a stored
    // length of 5 is cut to 2.
    const int32_t remaining = oldStart < m_PrevSize ? m_PrevSize - oldStart : 0;
    if (oldLength < 0)
        oldLength = 0;
    if (oldLength > remaining)
        oldLength = remaining;
    const int32_t oldAvailable = oldLength;
    const char* oldBytes = oldAvailable > 0 ? reinterpret_cast<const char*>(m_PrevData + oldStart) : "";
    m_PrevPos = oldStart + oldLength;

    if (m_IsReading)
    {
        if (ReadChangedFlag())
        {
            if (!m_BitStream.ReadBytes(data, size_t(length)))
                m_NoErrors = false;
        }
        else if (length > 0)
        {
            // Zeros first, so that a shorter old block is padded: with length 8 and 3 old bytes,
            // the last 5 stay zero.
            std::memset(data, 0, size_t(length));
            std::memcpy(data, oldBytes, size_t(oldAvailable < length ? oldAvailable : length));
        }
        AppendNext(&length, 4);
        AppendNext(data, length);
        return;
    }
    // Compared as NUL-terminated texts, each bounded by its own length.
    const size_t newText = strnlen(data, size_t(length));
    const size_t oldText = strnlen(oldBytes, size_t(oldAvailable));
    // Bytes behind the first NUL do not count as a change, so a buffer with leftovers after its
    // text is not sent again.
    const bool same = newText == oldText && std::memcmp(data, oldBytes, newText) == 0;
    if (same)
    {
        m_BitStream.Write0();
        AppendNext(&oldLength, 4);
        AppendNext(oldBytes, oldLength);
        return;
    }
    m_BitStream.Write1();
    m_BitStream.WriteBytes(data, size_t(length));
    AppendNext(&length, 4);
    AppendNext(data, length);
    m_IsDifferent = true;
}
