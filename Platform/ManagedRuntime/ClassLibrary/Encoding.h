#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System
{
class String;
}

namespace Nakri
{
class ImageBuilder;
}

namespace System::Text
{
// Text to bytes and back. Units an encoding cannot hold are replaced, never
// refused: UTF-8 writes U+FFFD for a lone surrogate and reads it for a
// malformed sequence; ASCII uses '?' both ways.
class Encoding : public Object
{
    NAKRI_CLASS(Encoding, Object)

public:
    // One object each, made on first use.
    static Encoding* get_UTF8();
    static Encoding* get_ASCII();

    // A null string raises ArgumentNullException.
    virtual Nakri::Array<uint8_t>* GetBytes(String* s) = 0;
    // A null array raises ArgumentNullException; a range outside it
    // ArgumentOutOfRangeException.
    virtual String* GetString(Nakri::Array<uint8_t>* bytes, int32_t index, int32_t count) = 0;
    String* GetAllAsString(Nakri::Array<uint8_t>* bytes);

    static void Register(Nakri::ImageBuilder& image);

protected:
    static void CheckRange(const Nakri::Array<uint8_t>* bytes, int32_t index, int32_t count);
};

class UTF8Encoding : public Encoding
{
    NAKRI_CLASS(UTF8Encoding, Encoding)

public:
    Nakri::Array<uint8_t>* GetBytes(String* s) override;
    String* GetString(Nakri::Array<uint8_t>* bytes, int32_t index, int32_t count) override;
};

class ASCIIEncoding : public Encoding
{
    NAKRI_CLASS(ASCIIEncoding, Encoding)

public:
    Nakri::Array<uint8_t>* GetBytes(String* s) override;
    String* GetString(Nakri::Array<uint8_t>* bytes, int32_t index, int32_t count) override;
};
} // namespace System::Text
