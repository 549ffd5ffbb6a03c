#pragma once

// Immutable text: UTF-8 bytes, ended by a NUL that is not part of the length.

#include "Platform/Metal/NSObject.h"

#include <cstddef>

namespace metal
{
enum NSStringEncoding : NSUInteger
{
    NSASCIIStringEncoding = 1,
};

class NSString final : public NSObject
{
    METAL_DECLARE_CLASS()
public:
    // alloc and initWithBytes:length:encoding:: nil for an encoding other
    // than ASCII or for bytes outside it.
    static StrongRef<NSString> allocInitWithBytes(const void* bytes, NSUInteger length, NSStringEncoding encoding);
    // Autoreleased; nil for null or for text that is not UTF-8.
    static NSString* stringWithUTF8String(const char* text);
    // The same, owned by the caller (for threads without a pool to drain).
    static StrongRef<NSString> allocInitWithUTF8String(const char* text);

    // The text up to its first NUL; alive as long as the string.
    const char* UTF8String() const { return m_Text; }
    // Bytes of UTF-8.
    NSUInteger lengthOfBytes() const { return m_Length; }
    bool isEqualToString(const NSString* other) const;

    NSString() = default;

protected:
    ~NSString() override;

private:
    static StrongRef<NSString> Make(const char* bytes, size_t length);

    char* m_Text = nullptr;
    size_t m_Length = 0;
};
} // namespace metal
