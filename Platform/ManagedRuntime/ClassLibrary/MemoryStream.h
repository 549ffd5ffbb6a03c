#pragma once

// A growable stream of bytes in a managed array.

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System::IO
{
class MemoryStream : public Object
{
    NAKRI_CLASS(MemoryStream, Object)

public:
    // A negative capacity raises ArgumentOutOfRangeException.
    static MemoryStream* New(int32_t capacity);

    void WriteByte(uint8_t value);
    // A null array raises ArgumentNullException, a range outside it
    // ArgumentException.
    void Write(Nakri::Array<uint8_t>* buffer, int32_t offset, int32_t count);
    // A new array of exactly the bytes written.
    Nakri::Array<uint8_t>* ToArray() const;
    int32_t get_Length() const { return m_Length; }

    Nakri::Array<uint8_t>* m_Buffer = nullptr;
    int32_t m_Length = 0;

private:
    void Reserve(int64_t length);
};
} // namespace System::IO
