#pragma once

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/String.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Game
{
// The save file's bytes: a fixed block of 717 bytes, whose first 8 are the
// signature, then the JSON text in UTF-8. A file without the signature is
// taken as bare JSON text.
class SaveFileCodec
{
public:
    static constexpr size_t kPrefixSize = 717;
    static constexpr size_t kSignatureSize = 8;
    static const std::array<uint8_t, kPrefixSize>& SaveFilePrefix();

    static Nakri::Array<uint8_t>* Encode(System::String* text);
    // Never fails: invalid UTF-8 becomes U+FFFD. A null array raises
    // NullReferenceException.
    static System::String* Decode(Nakri::Array<uint8_t>* bytes);
    static System::String* Decode(const uint8_t* bytes, size_t size);
    // Whether the bytes carry the signature but no text after the prefix.
    static bool IsSignedWithoutText(const uint8_t* bytes, size_t size);
};
} // namespace Game
