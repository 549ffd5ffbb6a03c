/*
 * Appends bytes to a managed array that is replaced by a larger one when it fills up. WriteByte
 * and Write both call Reserve before they store, which keeps m_Length within the buffer; ToArray
 * copies out just the written part.
 */
#include "Platform/ManagedRuntime/ClassLibrary/MemoryStream.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace System::IO
{
constinit Nakri::ClassInfo MemoryStream::s_Class{Nakri::DescribeClass<MemoryStream>("System.IO", "MemoryStream")};

namespace
{
// Raises when the allocation fails, so callers use the result without a null check.
Nakri::Array<uint8_t>* NewBytes(int32_t length)
{
    Nakri::Array<uint8_t>* bytes = Nakri::Array<uint8_t>::New(length);
    if (bytes == nullptr)
        Nakri::Raise(nullptr);
    return bytes;
}
} // namespace

MemoryStream* MemoryStream::New(int32_t capacity)
{
    if (capacity < 0)
        Nakri::RaiseArgumentOutOfRangeException("capacity", "Non-negative number required.");
    MemoryStream* stream = static_cast<MemoryStream*>(s_Class.New());
    stream->m_Buffer = NewBytes(capacity);
    return stream;
}

void MemoryStream::Reserve(int64_t length)
{
    if (length > std::numeric_limits<int32_t>::max())
        Nakri::RaiseArgumentOutOfRangeException("value", "Stream was too long.");
    if (length <= m_Buffer->GetLength())
        return;
    // At least doubling keeps repeated small writes cheap: a full 256-byte buffer that needs 257
    // grows to 512, one that needs 600 grows to 600. Doubling can pass INT32_MAX, so it is done in
    // 64 bits and then capped.
    const int64_t grown = std::max<int64_t>({length, int64_t(m_Buffer->GetLength()) * 2, 256});
    Nakri::Array<uint8_t>* larger = NewBytes(int32_t(std::min<int64_t>(grown, std::numeric_limits<int32_t>::max())));
    if (m_Length > 0)
        std::memcpy(larger->GetData(), m_Buffer->GetData(), size_t(m_Length));
    m_Buffer = larger;
}

void MemoryStream::WriteByte(uint8_t value)
{
    Reserve(int64_t(m_Length) + 1);
    m_Buffer->GetData()[m_Length++] = value;
}

void MemoryStream::Write(Nakri::Array<uint8_t>* buffer, int32_t offset, int32_t count)
{
    if (buffer == nullptr)
        Nakri::RaiseArgumentNullException("buffer");
    if (offset < 0 || count < 0)
        Nakri::RaiseArgumentOutOfRangeException(offset < 0 ? "offset" : "count", "Non-negative number required.");
    // Subtracting in 64 bits avoids an overflow of offset + count. For 10 bytes, offset 8 with
    // count 3 raises since 2 < 3; offset 10 with count 0 passes.
    if (int64_t(buffer->GetLength()) - offset < count)
        Nakri::RaiseArgumentException("Offset and length were out of bounds for the array.");
    Reserve(int64_t(m_Length) + count);
    // buffer may be the stream's own array, where source and target can overlap, hence memmove.
    if (count > 0)
        std::memmove(m_Buffer->GetData() + m_Length, buffer->GetData() + offset, size_t(count));
    m_Length += count;
}

Nakri::Array<uint8_t>* MemoryStream::ToArray() const
{
    Nakri::Array<uint8_t>* bytes = NewBytes(m_Length);
    if (m_Length > 0)
        std::memcpy(bytes->GetData(), m_Buffer->GetData(), size_t(m_Length));
    return bytes;
}
} // namespace System::IO
