/*
 * Turns save text into file bytes and back. Encoding puts a fixed block, computed at compile time,
 * in front of the UTF-8 text; decoding looks at the block's leading signature to tell such a file
 * from bare text. On reading only the signature is compared, so a difference in the rest of the
 * block does not stop the text from being found.
 */
#include "Game/Scripts/Data/SaveFileCodec.h"

#include "Platform/ManagedRuntime/ClassLibrary/ArrayAllocation.h"
#include "Platform/ManagedRuntime/ManagedException.h"

#include <cstring>
#include <string>

namespace Game
{
namespace
{
constexpr std::array<uint8_t, SaveFileCodec::kPrefixSize> MakePrefix()
{
    std::array<uint8_t, SaveFileCodec::kPrefixSize> prefix{};
    // The literal holds 9 chars with its terminator; the loop copies 8, so the terminator stays
    // out of the block.
    constexpr char kSignature[] = "CORVASV\x01";
    for (size_t i = 0; i < SaveFileCodec::kSignatureSize; ++i)
        prefix[i] = uint8_t(kSignature[i]);
    // The rest is the game's fixed block: a simple generator's bytes.
    uint32_t state = 0x2545F491u;
    for (size_t i = SaveFileCodec::kSignatureSize; i < prefix.size(); ++i)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        prefix[i] = uint8_t(state >> 24);
    }
    return prefix;
}

constexpr std::array<uint8_t, SaveFileCodec::kPrefixSize> kPrefix = MakePrefix();

bool HasSignature(const uint8_t* bytes, size_t size)
{
    // The size is tested before each byte is read, so a null pointer with size 0 is not
    // dereferenced.
    for (size_t i = 0; i < SaveFileCodec::kSignatureSize; ++i)
    {
        if (i >= size || bytes[i] != kPrefix[i])
            return false;
    }
    // Exactly 8 matching bytes do not count as signed and decode as bare text; 9 to 717 bytes are
    // signed without text, and 718 carry one byte of it.
    return size > SaveFileCodec::kSignatureSize;
}
} // namespace

const std::array<uint8_t, SaveFileCodec::kPrefixSize>& SaveFileCodec::SaveFilePrefix()
{
    return kPrefix;
}

Nakri::Array<uint8_t>* SaveFileCodec::Encode(System::String* text)
{
    const std::string utf8 = System::String::ToUtf8(text);
    auto* bytes = Nakri::NewArrayOrRaise<uint8_t>(int32_t(kPrefixSize + utf8.size()));
    std::memcpy(bytes->GetData(), kPrefix.data(), kPrefixSize);
    std::memcpy(bytes->GetData() + kPrefixSize, utf8.data(), utf8.size());
    return bytes;
}

System::String* SaveFileCodec::Decode(Nakri::Array<uint8_t>* bytes)
{
    if (bytes == nullptr)
        Nakri::RaiseNullReferenceException();
    return Decode(bytes->GetData(), size_t(bytes->GetLength()));
}

System::String* SaveFileCodec::Decode(const uint8_t* bytes, size_t size)
{
    const char* text = reinterpret_cast<const char*>(bytes);
    if (!HasSignature(bytes, size))
        return System::String::New(text != nullptr ? text : "", size);
    // Also keeps the unsigned subtraction below from wrapping, as 700 - 717 would.
    if (size <= kPrefixSize)
        return System::String::New("", 0);
    return System::String::New(text + kPrefixSize, size - kPrefixSize);
}

bool SaveFileCodec::IsSignedWithoutText(const uint8_t* bytes, size_t size)
{
    return HasSignature(bytes, size) && size <= kPrefixSize;
}
} // namespace Game
